#pragma once

#include <cstddef>
#include <cstdint>

struct ZSTD_DCtx_s;

namespace zstd
{
/** Expands one zstd frame while its bytes arrive in chunks (a download), into one block of the
    size its header records, so the expansion is done when the last chunk is in.

    Only the plain case is judged here: one frame that records a content size within the limit,
    expands to exactly that size and ends with the last byte written. Everything else (no size,
    bytes after the frame, a library error, a window larger than streaming allows, an empty
    compressed block, no memory)
    leaves the expander undecided: the caller then checks the whole data the one-shot way, which
    names the error. The block grows with what the frame really gives, never to a claimed size
    up front. Not copyable; one thread at a time.
*/
class ZstdFrameExpander
{
public:
    /** sizeHint: the compressed length when known (0 when not); it sizes the first block. */
    explicit ZstdFrameExpander(uint64_t maxContentSize, uint64_t sizeHint = 0);
    ~ZstdFrameExpander();

    /** Takes the next bytes of the frame. */
    void write(const void* data, size_t numBytes);

    /** True when the bytes written so far were one whole frame that expanded to its recorded size. */
    bool isComplete() const noexcept { return state == State::ended && produced == contentSize; }

    /** True once the data left the plain case: nothing more is expanded. */
    bool hasGivenUp() const noexcept { return state == State::givenUp; }

    const void* getData() const noexcept { return output; }
    size_t getSize() const noexcept { return produced; }

    /** Lets go of the expanded bytes and the library's context early. */
    void release() noexcept;

private:
    enum class State { header, expanding, ended, givenUp };

    void giveUp() noexcept;
    void takeHeaderBytes(const char*& data, size_t& numBytes);
    void expand(const void* data, size_t numBytes);
    bool grow() noexcept;
    bool walkBlocks(const char* data, size_t numBytes) noexcept;

    static constexpr size_t maxHeaderSize = 18;

    const uint64_t limit, hint;
    State state = State::header;
    ZSTD_DCtx_s* context = nullptr;
    char header[maxHeaderSize];
    size_t headerUsed = 0;
    size_t contentSize = 0;
    char* output = nullptr;
    size_t capacity = 0, produced = 0;

    // Where the block walk stands: bytes of a block header seen, bytes of the block still to pass.
    uint8_t blockHeader[3];
    size_t blockHeaderUsed = 0;
    size_t blockBytesLeft = 0;
    bool lastBlockSeen = false;

    ZstdFrameExpander(const ZstdFrameExpander&) = delete;
    ZstdFrameExpander& operator=(const ZstdFrameExpander&) = delete;
};
} // namespace zstd

#define ZSTD_STATIC_LINKING_ONLY // frame-header parsing
#include "toolkit/compression/ZstdFrameExpander.h"

#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zstd
{
namespace
{
constexpr size_t minimumBlock = size_t(1) << 20;
} // namespace

ZstdFrameExpander::ZstdFrameExpander(uint64_t maxContentSize, uint64_t sizeHint) : limit(maxContentSize), hint(sizeHint)
{
}

ZstdFrameExpander::~ZstdFrameExpander()
{
    release();
}

void ZstdFrameExpander::release() noexcept
{
    ZSTD_freeDCtx(context);
    context = nullptr;
    std::free(output);
    output = nullptr;
    capacity = 0;
    produced = 0;
}

void ZstdFrameExpander::giveUp() noexcept
{
    release();
    state = State::givenUp;
}

void ZstdFrameExpander::write(const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*>(data);

    if (numBytes == 0 || state == State::givenUp)
        return;

    if (state == State::ended)
        return giveUp(); // bytes after the frame: only the one-shot check knows what they are

    if (state == State::header)
    {
        takeHeaderBytes(bytes, numBytes);

        if (state != State::expanding)
            return;
    }

    if (! walkBlocks(bytes, numBytes))
        return giveUp();

    expand(bytes, numBytes);
}

void ZstdFrameExpander::takeHeaderBytes(const char*& data, size_t& numBytes)
{
    const auto taken = std::min(numBytes, maxHeaderSize - headerUsed);
    std::memcpy(header + headerUsed, data, taken);
    headerUsed += taken;
    data += taken;
    numBytes -= taken;

    ZSTD_frameHeader frame;
    const auto missing = ZSTD_getFrameHeader(&frame, header, headerUsed);

    if (missing != 0)
    {
        // Short of bytes is waited for (a header is at most maxHeaderSize); a bad header is no plain case.
        if (ZSTD_isError(missing) || headerUsed == maxHeaderSize)
            giveUp();

        return;
    }

    if (frame.frameType != ZSTD_frame || frame.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN
        || frame.frameContentSize > limit || frame.frameContentSize > SIZE_MAX)
        return giveUp();

    contentSize = size_t(frame.frameContentSize);
    context = ZSTD_createDCtx();

    // The compressed length sizes the first block: a false size in the header allocates nothing.
    const auto first = std::max<uint64_t>(minimumBlock, hint);
    capacity = size_t(std::min<uint64_t>(contentSize, first));
    output = static_cast<char*>(std::malloc(std::max<size_t>(1, capacity)));

    if (context == nullptr || output == nullptr)
        return giveUp();

    state = State::expanding;

    if (! walkBlocks(header + frame.headerSize, headerUsed - frame.headerSize))
        return giveUp();

    expand(header, headerUsed);
}

bool ZstdFrameExpander::walkBlocks(const char* data, size_t numBytes) noexcept
{
    // The streaming decoder passes over a compressed block of no bytes that the one-shot
    // expansion calls corrupt; such a frame is left to the whole-data check, which refuses it.
    while (numBytes > 0 && ! (lastBlockSeen && blockBytesLeft == 0))
    {
        if (blockBytesLeft > 0)
        {
            const auto skipped = std::min(numBytes, blockBytesLeft);
            data += skipped;
            numBytes -= skipped;
            blockBytesLeft -= skipped;
            continue;
        }

        blockHeader[blockHeaderUsed++] = static_cast<uint8_t>(*data++);
        --numBytes;

        if (blockHeaderUsed < sizeof(blockHeader))
            continue;

        blockHeaderUsed = 0;
        const auto bits = uint32_t(blockHeader[0]) | uint32_t(blockHeader[1]) << 8 | uint32_t(blockHeader[2]) << 16;
        const auto type = (bits >> 1) & 3;
        const size_t size = bits >> 3;
        constexpr uint32_t rle = 1, compressed = 2;

        if (type == compressed && size == 0)
            return false;

        blockBytesLeft = type == rle ? 1 : size;
        lastBlockSeen = (bits & 1) != 0;
    }

    return true; // what follows the last block (a checksum, stray bytes) the decoder judges
}

bool ZstdFrameExpander::grow() noexcept
{
    const auto wanted = std::min(contentSize, std::max(capacity * 2, minimumBlock));
    auto* larger = static_cast<char*>(std::realloc(output, wanted));

    if (larger == nullptr)
        return false;

    output = larger;
    capacity = wanted;
    return true;
}

void ZstdFrameExpander::expand(const void* data, size_t numBytes)
{
    ZSTD_inBuffer in { data, numBytes, 0 };

    while (state == State::expanding)
    {
        if (produced == capacity && capacity < contentSize && ! grow())
            return giveUp();

        ZSTD_outBuffer out { output, capacity, produced };
        const auto inBefore = in.pos;
        const auto result = ZSTD_decompressStream(context, &out, &in);

        if (ZSTD_isError(result))
            return giveUp();

        const bool progressed = out.pos != produced || in.pos != inBefore;
        produced = out.pos;

        if (result == 0)
        {
            if (in.pos != in.size)
                return giveUp();

            state = State::ended;
            ZSTD_freeDCtx(context);
            context = nullptr;
            return;
        }

        if (in.pos == in.size)
            return; // the rest of the frame comes with the next bytes

        // Input left but nothing moved: the frame holds more than its recorded size.
        if (! progressed)
            return giveUp();
    }
}
} // namespace zstd

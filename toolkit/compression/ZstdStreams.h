#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zstd
{
/** Throws the library's name of an error code as a juce::String, as every zstd wrapper reports errors. */
[[noreturn]] void throwLibraryError(size_t code);

/** Compresses what is written to it into a wrapped stream.

    Every write is flushed through the library, so what was written so far can be read back from
    the wrapped stream; flush() ends the frame. Frames written here do not record their content
    size. Library errors are thrown as a juce::String with the library's error name.
*/
class ZstdOutputStream : public juce::OutputStream
{
public:
    explicit ZstdOutputStream(std::unique_ptr<juce::OutputStream> destination, int compressionLevel = 19);

    /** Does not end the frame: call flush() first. */
    ~ZstdOutputStream() override;

    void flush() override;
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override;
    bool write(const void* data, size_t numBytes) override;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE(ZstdOutputStream)
};

/** Expands what it reads from a wrapped stream of one or more zstd frames.

    Length and position are those of the wrapped (compressed) stream. Input that one library step
    did not take and output beyond what a read asked for are kept for the next read. Library errors
    are thrown as a juce::String with the library's error name.
*/
class ZstdInputStream : public juce::InputStream
{
public:
    explicit ZstdInputStream(std::unique_ptr<juce::InputStream> source);
    ~ZstdInputStream() override;

    juce::int64 getTotalLength() override;

    /** True once the wrapped stream is used up and no expanded byte is left to deliver. */
    bool isExhausted() override;

    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64) override { return false; }

    /** True when the last frame read was complete. */
    bool isFrameComplete() const noexcept;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE(ZstdInputStream)
};
} // namespace zstd

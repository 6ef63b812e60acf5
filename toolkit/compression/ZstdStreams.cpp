/*
 * Wraps the zstd streaming API in a pair of JUCE streams, one compressing into a stream it owns
 * and one expanding from a stream it owns. On the way out, write() and flush() both go through
 * drive(), which hands each piece of compressed output to the destination as soon as the library
 * yields it. On the way in, read() copies from an output buffer that produce() refills step by
 * step. Each stream keeps one library context for its whole life, so state carries over from call
 * to call.
 */
#include "toolkit/compression/ZstdStreams.h"

#include <zstd.h>

#include <cstring>

namespace zstd
{
[[noreturn]] void throwLibraryError(size_t code)
{
    // What is thrown is a juce::String and not a std::exception, so a handler for the latter does
    // not catch it. A context that cannot be allocated is reported as std::bad_alloc instead.
    throw juce::String(ZSTD_getErrorName(code));
}

//==============================================================================
struct ZstdOutputStream::Pimpl
{
    Pimpl(std::unique_ptr<juce::OutputStream> dest, int level)
        : outputBuffer(ZSTD_CStreamOutSize()), destination(std::move(dest)), context(ZSTD_createCCtx())
    {
        if (context == nullptr)
            throw std::bad_alloc();

        // The level stays set in the context, so frames begun after a flush() use it too.
        ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    }

    ~Pimpl()
    {
        ZSTD_freeCCtx(context);
        context = nullptr;

        if (destination != nullptr)
            destination->flush();
    }

    // Runs the library until it has taken all input and, for flush and end, emptied its buffers.
    bool drive(ZSTD_inBuffer& input, ZSTD_EndDirective directive)
    {
        bool ok = true;

        for (;;)
        {
            ZSTD_outBuffer output { outputBuffer.getData(), outputBuffer.getSize(), 0 };
            const auto remainingToFlush = ZSTD_compressStream2(context, &output, &input, directive);

            if (ZSTD_isError(remainingToFlush))
                throwLibraryError(remainingToFlush);

            // The write stands before "&& ok" so that it runs even after an earlier one failed;
            // one failure still makes the final result false.
            if (output.pos > 0)
                ok = destination->write(output.dst, output.pos) && ok;

            // With ZSTD_e_continue the library may keep data inside, so having taken the input is
            // enough. Flush and end also need a return value of 0, meaning nothing is left to
            // flush; until then the loop goes round with an emptied output buffer.
            const bool inputTaken = input.pos == input.size;

            if (directive == ZSTD_e_continue ? inputTaken : (inputTaken && remainingToFlush == 0))
                return ok;
        }
    }

    juce::MemoryBlock outputBuffer;
    std::unique_ptr<juce::OutputStream> destination;
    ZSTD_CCtx* context;
};

ZstdOutputStream::ZstdOutputStream(std::unique_ptr<juce::OutputStream> destination, int compressionLevel)
    : pimpl(std::make_unique<Pimpl>(std::move(destination), compressionLevel))
{
}

ZstdOutputStream::~ZstdOutputStream() = default;

void ZstdOutputStream::flush()
{
    // Empty input with the end directive closes the frame; a later write() begins a new one in the
    // same context.
    ZSTD_inBuffer nothing { nullptr, 0, 0 };
    pimpl->drive(nothing, ZSTD_e_end);
    pimpl->destination->flush();
}

juce::int64 ZstdOutputStream::getPosition()
{
    return pimpl->destination->getPosition();
}

bool ZstdOutputStream::write(const void* data, size_t numBytes)
{
    // Tested before the pointer, so an empty write succeeds even with a null pointer.
    if (numBytes == 0)
        return true;

    if (data == nullptr)
        return false;

    ZSTD_inBuffer input { data, numBytes, 0 };
    const bool continued = pimpl->drive(input, ZSTD_e_continue);

    // Flush so that everything written so far can be expanded from the wrapped stream.
    ZSTD_inBuffer nothing { nullptr, 0, 0 };
    // The flush is the left operand so that it runs even when the first pass reported a failed
    // write.
    return pimpl->drive(nothing, ZSTD_e_flush) && continued;
}

//==============================================================================
struct ZstdInputStream::Pimpl
{
    explicit Pimpl(std::unique_ptr<juce::InputStream> src)
        : inputBuffer(ZSTD_DStreamInSize()), outputBuffer(ZSTD_DStreamOutSize()), context(ZSTD_createDCtx()),
          source(std::move(src))
    {
        if (context == nullptr)
            throw std::bad_alloc();
    }

    ~Pimpl()
    {
        ZSTD_freeDCtx(context);
    }

    bool hasBufferedOutput() const noexcept { return outputPosition < outputFilled; }
    bool hasBufferedInput() const noexcept { return inputPosition < inputFilled; }

    // One library step; false when nothing more can be produced.
    bool produce()
    {
        // While the library may still hold output, it is called again with the input as it stands,
        // even if empty, and the source is left alone.
        if (! hasBufferedInput() && ! libraryMayHoldOutput)
        {
            if (source->isExhausted())
                return false;

            const auto numRead = source->read(inputBuffer.getData(), int(inputBuffer.getSize()));

            if (numRead <= 0)
                return false;

            inputFilled = size_t(numRead);
            inputPosition = 0;
        }

        ZSTD_inBuffer input { inputBuffer.getData(), inputFilled, inputPosition };
        ZSTD_outBuffer output { outputBuffer.getData(), outputBuffer.getSize(), 0 };
        const auto hint = ZSTD_decompressStream(context, &output, &input);

        if (ZSTD_isError(hint))
            throwLibraryError(hint);

        const bool tookInput = input.pos > inputPosition;
        inputPosition = input.pos;
        outputPosition = 0;
        outputFilled = output.pos;
        frameComplete = hint == 0;

        // A full output buffer may leave more in the library even when all input was taken.
        libraryMayHoldOutput = output.pos == output.size;

        // Taking input without giving output counts as progress too, as when a step has only seen
        // part of a block, so read() keeps looping.
        return output.pos > 0 || tookInput;
    }

    juce::MemoryBlock inputBuffer, outputBuffer;
    ZSTD_DCtx* context;
    size_t inputPosition = 0, inputFilled = 0;
    size_t outputPosition = 0, outputFilled = 0;
    bool libraryMayHoldOutput = false;
    bool frameComplete = false;
    std::unique_ptr<juce::InputStream> source;
};

ZstdInputStream::ZstdInputStream(std::unique_ptr<juce::InputStream> source)
    : pimpl(std::make_unique<Pimpl>(std::move(source)))
{
}

ZstdInputStream::~ZstdInputStream() = default;

juce::int64 ZstdInputStream::getTotalLength()
{
    return pimpl->source->getTotalLength();
}

bool ZstdInputStream::isExhausted()
{
    auto& p = *pimpl;

    if (p.hasBufferedOutput() || p.hasBufferedInput() || p.libraryMayHoldOutput)
        return false;

    return p.source->isExhausted();
}

int ZstdInputStream::read(void* destBuffer, int maxBytesToRead)
{
    auto& p = *pimpl;
    auto* dest = static_cast<char*>(destBuffer);
    int delivered = 0;

    while (delivered < maxBytesToRead)
    {
        if (p.hasBufferedOutput())
        {
            // With 100 bytes asked for, 30 delivered and 50 buffered, this copies 50; the loop
            // then calls produce() for the last 20.
            const auto n = std::min(size_t(maxBytesToRead - delivered), p.outputFilled - p.outputPosition);
            std::memcpy(dest + delivered, static_cast<const char*>(p.outputBuffer.getData()) + p.outputPosition, n);
            p.outputPosition += n;
            delivered += int(n);
            continue;
        }

        if (! p.produce())
        {
            p.libraryMayHoldOutput = false;
            break;
        }
    }

    return delivered;
}

juce::int64 ZstdInputStream::getPosition()
{
    // Runs ahead of the bytes delivered, because produce() fetches up to a whole input buffer at a
    // time.
    return pimpl->source->getPosition();
}

bool ZstdInputStream::isFrameComplete() const noexcept
{
    return pimpl->frameComplete;
}
} // namespace zstd

#pragma once

#include "codec/BitCompressors.h"
#include "codec/MlacHeader.h"
#include "codec/SampleBuffer.h"

#include <vector>

namespace mlac
{
/** Encodes floating-point audio into mlac channel blocks, frame by frame. */
class MlacEncoder
{
public:
    struct Options
    {
        bool useCompression = true;
        juce::int16 fixedBlockLength = 1024;
        juce::uint8 normalisationMode = 0;
        juce::uint8 normalisationThreshold = 4;
        int rawWidthThreshold = 4;
        bool useDecimation = true;
    };

    /** The offset table holds at most this many frames. */
    static constexpr size_t maxNumFrames = 1u << 20;

    MlacEncoder();
    explicit MlacEncoder (Options o);

    void setOptions (const Options& o) noexcept { options = o; }
    const Options& getOptions() const noexcept { return options; }

    /** Appends the frames of the samples to the stream and one offset per frame; false when a write fails. */
    bool encode (const float* const* channels, int numChannels, int numSamples,
                 juce::OutputStream& output, std::vector<juce::uint32>& offsets);

    juce::uint32 getBytesWritten() const noexcept { return bytesWritten; }
    juce::uint32 getBlockAmount() const noexcept { return blockAmount; }

    /** Rounds and limits floats to sample words; with normalisation mode 2 returns the packed shifts. */
    juce::uint32 convertToWords (const float* source, juce::int16* dest, int numSamples) const noexcept;

private:
    bool encodeBlock (const float* source, int numSamples, juce::OutputStream& output);
    void writeSubBlocks (const juce::int16* words, int numSamples);
    void writeTemplateSubBlock (const juce::int16* words, int n);
    void writeDecimatedSubBlock (const juce::int16* words, int n);
    int getEstimatedDecimatedSize (const juce::int16* words, int n, int widthIndex);

    void appendByte (juce::uint8 b) { scratch.push_back (b); }
    void appendWord (juce::uint16 w) { scratch.push_back ((juce::uint8) (w & 0xFF)); scratch.push_back ((juce::uint8) (w >> 8)); }
    void appendInt (juce::uint32 v);
    juce::uint8* appendZeros (int numBytes);

    BitCompressors::Collection compressors;
    Options options;
    juce::uint32 bytesWritten = 0;
    juce::uint32 blockAmount = 0;
    int bufferPosition = 0;
    std::vector<juce::int16> templateBuffer, differenceBuffer, wordBuffer;
    std::vector<juce::uint8> scratch, subBlocks;
};

/** Decodes whole mlac blocks from a positioned stream into a sample buffer. Allocates only at construction. */
class MlacDecoder
{
public:
    MlacDecoder();

    void setVersion (juce::uint8 v) noexcept { version = v; }
    juce::uint8 getVersion() const noexcept { return version; }

    /** Positions the stream at the frame holding the start sample unless the decoder already stands there.
        Frame k lies at (offset k + frameBase) in the stream. False when the frame is not in the file. */
    bool setupForRead (juce::InputStream& input, const MlacHeader& header, juce::int64 frameBase, juce::int64 startSample);

    /** Forgets where the stream stands, so the next read seeks. */
    void invalidateReadPosition() noexcept { readPosition = -1; }

    juce::int64 getReadPosition() const noexcept { return readPosition; }

    /** Decodes until the target holds count samples from the start sample on; returns the samples written.
        Target samples that could not be decoded (damaged or truncated data) are cleared. */
    int decode (mivo::SampleBuffer& target, bool twoChannels, juce::InputStream& input, juce::int64 startSample, int count);

    /** The same from bytes in memory that begin with the frame holding the start sample, read in place; the
        decoder then stands nowhere, so the next stream read seeks. */
    int decodeFromMemory (mivo::SampleBuffer& target, bool twoChannels, const juce::uint8* data, size_t size,
                          juce::int64 startSample, int count);

private:
    enum class BlockResult { ok, damaged, exhausted };

    template <class Source>
    int decodeFrom (Source& source, mivo::SampleBuffer& target, bool twoChannels, juce::int64 startSample, int count);
    template <class Source>
    BlockResult decodeBlock (Source& source, mivo::SampleBuffer& target, int channel, int blockIndex);
    void output (mivo::SampleBuffer& target, int channel, const juce::int16* words, int n, int positionInBlock, const juce::uint8* shifts);

    juce::int16* getDirectOutput (mivo::SampleBuffer& target, int channel, int n, int positionInBlock) noexcept;
    void keepTemplateIn (const juce::int16* words, int n) noexcept;
    void settleTemplate() noexcept;

    BitCompressors::Collection compressors;
    juce::uint8 version = 3;
    juce::int64 readPosition = 0;
    std::vector<juce::int16> templateBuffer;

    // The latest template words when they were decoded straight into the target: copied into the template
    // buffer only when something needs them there.
    const juce::int16* pendingTemplate = nullptr;
    int pendingTemplateLength = 0;
    bool directAllowed = false;

    int writeLimit = 0;
    int toDrop[2] = {};
    int written[2] = {};
};

/** Rebuilds n words from n / 4 + 1 anchors (n a power of two, at least 32). */
void interpolateAnchors (const juce::int16* anchors, juce::int16* dest, int n) noexcept;
} // namespace mlac

#pragma once

#include "codec/MlacCodec.h"
#include "codec/PositionalInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace mlac
{
/** One decoded frame of a file with its normalisation shifts. A decoding state keeps the last frame it decoded
    in one; a reader that reads a file's frames in order (a stream of one voice) may keep its own, so its next
    read, which mostly starts in that frame, finds it whichever state decodes and whoever else read meanwhile.
    Used by one thread at a time; its first decode allocates the samples. */
struct MlacDecodedFrame
{
    /** Forgets the frame, so the next read decodes. */
    void forget() noexcept { index = -1; }

    mivo::SampleBuffer samples { false, 1, 0 };
    juce::int64 index = -1;
    juce::uint32 shifts[2] = {};

    // The file the frame is of: its header (held, so no other file's header takes the address) and base.
    std::shared_ptr<const MlacHeader> header;
    juce::int64 frameBase = 0;
};

/** What a reader needs to decode: the stream, the header, the decoder and where frames lie in the stream.
    It keeps the last frame it decoded, so small or unaligned reads decode each frame once. */
struct MlacDecodingState
{
    MlacDecodingState (juce::InputStream* stream, MlacHeader h);

    /** A state of its own over another stream of the same data: shares the source's header and frame positions. */
    MlacDecodingState (juce::InputStream* stream, const MlacDecodingState& source);

    /** Decodes count samples from the start sample into a sample buffer (either form), clearing what it cannot fill.
        With a kept frame the read starts from it when it holds the first frame needed, and leaves the last
        frame decoded in it instead of in this state. */
    bool readCompressed (mivo::SampleBuffer& target, juce::int64 startSample, int count, MlacDecodedFrame* kept = nullptr);

    /** The AudioFormatReader form: the first two destination channels are decoded (as floats or
        16-bit words, as the reader is set up), further channels are cleared. */
    void readIntoReaderChannels (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                 juce::int64 startSampleInFile, int numSamples);

    /** Forgets the kept frame and where the stream stands, for a new stream or a new map. */
    void invalidate() noexcept;

    const MlacHeader& getHeader() const noexcept { return *header; }

    juce::InputStream* input = nullptr;
    MlacDecoder decoder;
    std::shared_ptr<const MlacHeader> header;
    bool floatOutput = true;
    bool offsetsFromHeaderEnd = true;

    /** Stream position of frame k is offset k + frameBase. */
    juce::int64 frameBase = 0;

    /** Held while the input is used, when other states read the same stream; may be null. */
    juce::CriticalSection* streamLock = nullptr;

private:
    bool loadFrame (juce::int64 frameIndex);
    bool loadFrameFromOneRead (juce::int64 frameIndex, int numFileChannels);
    int decodeFrameFromOneRead (mivo::SampleBuffer& samples, juce::int64 frameIndex, int numFileChannels);
    bool decodeFrameInPlace (mivo::SampleBuffer& target, int targetStart, juce::int64 frameIndex, int frameNumberInRead, bool setMaps);
    void takeFrameShifts (int numFileChannels) noexcept;
    void copyFromFrame (mivo::SampleBuffer& target, int targetStart, int frameStart, int numSamples,
                        int frameNumberInRead, bool setMaps) const;

    MlacDecodedFrame ownFrame;
    // The frame decoded into: the state's own, or a reader's kept one while readCompressed runs.
    MlacDecodedFrame* frame = &ownFrame;
    /** Learns what the input is (memory, read at positions) once per input rather than at every frame. */
    void refreshInputKind() noexcept;

    juce::InputStream* inputKindOf = nullptr;
    juce::MemoryInputStream* memoryInput = nullptr;
    const PositionalInput* positionalInput = nullptr;
    juce::int64 streamPositionAfterFrame = -1;

    // While readCompressed runs: the bytes of the frames it needs, read at once (see readCompressed).
    const juce::uint8* spanBytes = nullptr;
    juce::int64 spanBegin = 0;
    int spanSize = 0;

    JUCE_DECLARE_NON_COPYABLE (MlacDecodingState)
};

/** Reads mlac files from a stream, which it owns. */
class MivoLosslessAudioFormatReader : public juce::AudioFormatReader
{
public:
    explicit MivoLosslessAudioFormatReader (juce::InputStream* stream);
    ~MivoLosslessAudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** True when the header was read and names a layout this reader can decode. */
    bool isValid() const noexcept;

    bool isRawFormat() const noexcept { return rawFormat; }
    MlacDecodingState& getDecodingState() noexcept { return state; }

    /** 16-bit output writes sample words (2 bytes per sample) into the destination memory. */
    void setFloatOutput (bool shouldUseFloat) noexcept { state.floatOutput = shouldUseFloat; }

    /** Held around every use of the stream, which sub-section readers on other threads share. */
    juce::CriticalSection& getStreamLock() noexcept { return streamLock; }

private:
    friend class MlacSubSectionReader;
    bool readRaw (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                  juce::int64 startSampleInFile, int numSamples);

    juce::CriticalSection streamLock;
    MlacDecodingState state;
    bool rawFormat = false;
};

/** Encodes into a temporary data stream and writes the finished file when it is flushed. */
class MivoLosslessAudioFormatWriter : public juce::AudioFormatWriter
{
public:
    MivoLosslessAudioFormatWriter (juce::OutputStream* output, double sampleRate, int numChannels);
    ~MivoLosslessAudioFormatWriter() override;

    /** Encodes the samples as new frames; false when encoding or writing failed. */
    bool write (const int** samplesToWrite, int numSamples) override;

    /** Writes header and data to the output once; false when anything could not be written. */
    bool flush() override;

    /** Reserves memory for the encoded data, or switches to a temporary file for very large input. */
    void preallocate (juce::int64 numSamples);

    /** Without compression the file is written in the plain layout (interleaved 16-bit words). Set before the first write. */
    void setOptions (const MlacEncoder::Options& o) noexcept { encoder.setOptions (o); options = encoder.getOptions(); }
    const MlacEncoder::Options& getOptions() const noexcept { return options; }

    bool isUsingTemporaryFile() const noexcept { return usesTemporaryFile; }

private:
    void switchToTemporaryFile();
    bool writeRaw (const float* const* channels, int numSamples);

    std::unique_ptr<juce::OutputStream> dataStream;
    std::unique_ptr<juce::TemporaryFile> tempFile;
    bool usesTemporaryFile = false;
    bool isFlushed = false;
    bool hasFailed = false;
    juce::int64 rawBytesWritten = 0;
    std::vector<juce::uint32> offsets;
    MlacEncoder encoder;
    MlacEncoder::Options options;
};

class MlacMemoryMappedAudioFormatReader;

/** The engine's lossless format, registered beside WAV, AIFF, FLAC and Ogg. */
class MivoLosslessAudioFormat : public juce::AudioFormat
{
public:
    MivoLosslessAudioFormat();
    ~MivoLosslessAudioFormat() override;

    /** ".mlac", or ".ch" with a channel number and an optional part letter (".ch1", ".ch2b", ".ch12"). */
    bool canHandleFile (const juce::File& file) override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    juce::StringArray getQualityOptions() override { return { "EncodeMode" }; }

    /** Null for streams that are not mlac data, so other formats get their turn. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File& file) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* fin) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues, int qualityOptionIndex) override;
};

/** Decodes a whole file with the basic formats and returns the real-time factor; throws juce::String on failure. */
double loadFileAndMeasureSpeed (juce::AudioBuffer<float>& buffer, const juce::File& file);
} // namespace mlac

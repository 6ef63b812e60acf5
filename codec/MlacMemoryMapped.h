#pragma once

#include "codec/MlacAudioFormat.h"

namespace mlac
{
/** A monolith opened once and mapped whole; samples inside it are read through sub-section readers. */
class MlacMemoryMappedAudioFormatReader : public juce::MemoryMappedAudioFormatReader
{
public:
    MlacMemoryMappedAudioFormatReader (const juce::File& file, const juce::AudioFormatReader& details, juce::int64 length);
    ~MlacMemoryMappedAudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    bool mapSectionOfFile (juce::Range<juce::int64> samplesToMap) override;

    void getSample (juce::int64, float* result) const noexcept override { result[0] = 0.0f; }

    bool isRawFormat() const noexcept { return rawFormat; }
    void setFloatOutput (bool shouldUseFloat) noexcept { state.floatOutput = shouldUseFloat; }
    MlacDecodingState& getDecodingState() noexcept { return state; }
    bool isMapped() const noexcept { return map != nullptr; }

    /** The raw form's interleaved words of a sample, or null outside the map. */
    const juce::uint8* getRawFramePointer (juce::int64 sample) const noexcept;

    /** Bytes of the file that the current map covers. */
    juce::Range<juce::int64> getMappedByteRange() const noexcept { return mappedBytes; }

    /** A stream of its own over the mapped bytes (null without a map); the map must outlive it. */
    std::unique_ptr<juce::MemoryInputStream> createMappedStream() const;

    /** Changes whenever the file is mapped again, so streams made over an older map can be replaced. */
    int getMapGeneration() const noexcept { return mapGeneration; }

private:
    std::unique_ptr<juce::MemoryInputStream> mappedStream;
    MlacDecodingState state;
    bool rawFormat = false;
    juce::int64 fileSize = 0;
    juce::Range<juce::int64> mappedBytes;
    int mapGeneration = 0;
};

/** Presents a range of an mlac reader as a file of its own. Each sub-section reader decodes with a state of its
    own and keeps its last decoded frame, so readers of one monolith can be used on different threads. */
class MlacSubSectionReader : public juce::AudioFormatReader
{
public:
    /** The source (an mlac memory-mapped or stream reader) is not owned and must outlive this reader. */
    MlacSubSectionReader (juce::AudioFormatReader* source, juce::int64 start, juce::int64 length);

    void readMaxLevels (juce::int64 startSample, juce::int64 numSamples,
                        juce::Range<float>* results, int numChannelsToRead) override;
    using juce::AudioFormatReader::readMaxLevels;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Fills a sample buffer (usually 16-bit) directly, without conversion to float. With onThisThread, a
        compressed section decodes through a state of the calling thread's own, so several threads may read
        the section at once (only over a file read at positions: see canReadOnAnyThread). True when every sample
        asked for was written (past the section's ends as silence); false may leave some untouched. A reader
        that reads on in order passes a frame it keeps (see MlacDecodedFrame); raw sections ignore it. */
    bool readIntoSampleBuffer (mivo::SampleBuffer& target, int numChannelsToFill, int targetOffset,
                               juce::int64 startSample, int numSamples, bool onThisThread = false,
                               MlacDecodedFrame* kept = nullptr);

    /** True when the source is a file read at positions: readIntoSampleBuffer then needs no lock around it
        (raw sections always, compressed ones with onThisThread). */
    bool canReadOnAnyThread() const noexcept;

    juce::int64 getStart() const noexcept { return start; }
    juce::int64 getLength() const noexcept { return length; }

private:
    /** This reader's decoding state over the source's data, made at the first compressed read. */
    MlacDecodingState* getOwnState();

    /** A decoding state of the calling thread over the source's data (made at its first use on the thread). */
    MlacDecodingState* getThreadState();

    bool rawFormat = false;
    MlacMemoryMappedAudioFormatReader* memorySource = nullptr;
    MivoLosslessAudioFormatReader* streamSource = nullptr;
    MlacDecodingState* sourceState = nullptr;
    // The stream source's file when it is read at positions (known once: a reader keeps its stream).
    const PositionalInput* positionalSource = nullptr;
    juce::int64 start = 0;
    juce::int64 length = 0;

    std::unique_ptr<juce::MemoryInputStream> ownStream;
    std::unique_ptr<MlacDecodingState> ownState;
    int ownStateGeneration = -1;
};
} // namespace mlac

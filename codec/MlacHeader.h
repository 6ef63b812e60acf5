#pragma once

#include <juce_core/juce_core.h>

namespace mlac
{
/** A fresh check word: a random r in 2..65534 with the low 16 bits of (r >> 8) * (r & 0xFF) above it. */
juce::uint32 createCheckWord();

/** Builds the check word for a given r (used by tests and by createCheckWord). */
juce::uint32 makeCheckWord (juce::uint16 r) noexcept;

/** True when the word is non-zero and its upper half matches the product of the bytes of its lower half. */
bool isValidCheckWord (juce::uint32 word) noexcept;

/** Sample rate code of bits 6-7 of the format byte. */
juce::uint8 getSampleRateCode (double sampleRate) noexcept;

/** The header of an mlac file: either the one-byte raw form or the compressed form with frame offsets. */
struct MlacHeader
{
    static constexpr int samplesPerFrame = 4096;
    static constexpr juce::uint8 currentVersion = 3;

    /** For writing. */
    MlacHeader (bool flag, juce::uint8 fourBitNumber, double sampleRate, int numChannels,
                int bitsPerSample, bool formatBit0, juce::uint32 blockAmount);

    /** For reading, from a stream positioned at the start of the file. */
    explicit MlacHeader (juce::InputStream& input);

    /** For reading, from a file. */
    explicit MlacHeader (const juce::File& file);

    MlacHeader (MlacHeader&&) = default;
    MlacHeader& operator= (MlacHeader&&) = default;

    bool write (juce::OutputStream& output) const;

    double getSampleRate() const noexcept;
    int getBitsPerSample() const noexcept;
    int getNumChannels() const noexcept;

    /** Offset of the frame that holds the sample, with the header size added on request; 0 beyond the last frame. */
    juce::uint32 getOffsetForReadPosition (juce::int64 sample, bool addHeaderSize) const noexcept;

    /** Offset plus header size of the frame after the one holding the sample; 0 when there is none. */
    juce::uint32 getOffsetForNextBlock (juce::int64 sample) const noexcept;

    juce::int64 getLengthInSamples() const noexcept { return (juce::int64) blockAmount * samplesPerFrame; }

    juce::uint8 version = 0;
    juce::uint8 flagByte = 0;
    juce::uint8 formatByte = 0;
    juce::uint32 blockAmount = 0;
    juce::HeapBlock<juce::uint32> blockOffsets;
    bool isValid = false;
    bool isOldFormat = false;
    juce::uint32 headerSize = 0;

private:
    void readFrom (juce::InputStream& input);
};
} // namespace mlac

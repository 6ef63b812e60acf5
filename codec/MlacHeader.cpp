/*
 * Reads, checks, writes and queries the header in front of mlac audio. A version byte below 2
 * means raw samples follow at once; higher versions carry a check word, two packed bytes, a block
 * count and a table of frame offsets. Reading such a header sets isValid last, after its
 * plausibility tests, so callers must look at it before relying on the other fields. The lookups
 * then turn a sample position into a byte position, with 4096 samples per frame.
 */
#include "codec/MlacHeader.h"

namespace mlac
{
juce::uint32 makeCheckWord (juce::uint16 r) noexcept
{
    // Two bytes multiply to at most 255 * 255 = 65025, so the product fits the upper half. For r =
    // 0x1234 it is 18 * 52 = 936 = 0x03A8, which gives the word 0x03A81234.
    const auto product = (juce::uint32) ((r >> 8) * (r & 0xFF)) & 0xFFFFu;
    return (product << 16) | r;
}

juce::uint32 createCheckWord()
{
    // All callers share one generator, which is not thread-safe by itself, hence the lock.
    // Starting r at 2 also keeps the word from being the zero that isValidCheckWord rejects.
    static juce::Random random;
    static juce::SpinLock lock;
    const juce::SpinLock::ScopedLockType sl (lock);
    return makeCheckWord ((juce::uint16) (2 + random.nextInt (65533)));
}

bool isValidCheckWord (juce::uint32 word) noexcept
{
    // Zero would pass the product test, since 0 * 0 = 0, so a zero-filled field has to be turned
    // away here.
    if (word == 0)
        return false;

    return makeCheckWord ((juce::uint16) (word & 0xFFFF)) == word;
}

juce::uint8 getSampleRateCode (double sampleRate) noexcept
{
    if (sampleRate == 48000.0) return 1;
    if (sampleRate == 88200.0) return 2;
    if (sampleRate == 96000.0) return 3;
    return 0;
}

// Packs the format into one byte: 48000 Hz, two channels and 24 bits give 64 | 8 | 2 = 0x4A. The
// offsets start as zeros and must be filled in before write.
MlacHeader::MlacHeader (bool flag, juce::uint8 fourBitNumber, double sampleRate, int numChannels,
                        int bitsPerSample, bool formatBit0, juce::uint32 numBlocks)
    : version (currentVersion),
      flagByte ((juce::uint8) ((flag ? 0x80 : 0) | (fourBitNumber & 0x0F))),
      formatByte ((juce::uint8) ((getSampleRateCode (sampleRate) << 6) | ((numChannels & 0xF) << 2)
                                 | (bitsPerSample == 24 ? 2 : 0) | (formatBit0 ? 1 : 0))),
      blockAmount (numBlocks),
      isValid (true)
{
    blockOffsets.calloc (juce::jmax ((size_t) 1, (size_t) numBlocks));
    // Version byte, check word, two packed bytes and count make 11 bytes, then four per offset: 10
    // blocks give 51.
    headerSize = 11 + 4 * numBlocks;
}

MlacHeader::MlacHeader (juce::InputStream& input)
{
    readFrom (input);
}

MlacHeader::MlacHeader (const juce::File& file)
{
    juce::FileInputStream fis (file);

    if (fis.openedOk())
        readFrom (fis);
}

void MlacHeader::readFrom (juce::InputStream& input)
{
    const auto start = input.getPosition();
    const auto total = input.getTotalLength();
    juce::uint8 v = 0;

    if (input.read (&v, 1) != 1)
        return;

    version = v;

    if (version < 2)
    {
        isValid = true;
        isOldFormat = true;
        headerSize = (juce::uint32) input.getPosition();
        return;
    }

    // No version above 3 exists; anything else is a foreign file.
    if (version > currentVersion)
        return;

    juce::uint32 check = 0;

    if (input.read (&check, 4) != 4)
        return;

    check = juce::ByteOrder::swapIfBigEndian (check);

    if (! isValidCheckWord (check))
        return;

    juce::uint8 bytes[2] = {};
    juce::uint32 n = 0;

    if (input.read (bytes, 2) != 2 || input.read (&n, 4) != 4)
        return;

    n = juce::ByteOrder::swapIfBigEndian (n);

    // The offset table must fit in the stream; a larger count is damage, not a reason to allocate gigabytes.
    constexpr juce::uint32 maxBlocks = 1u << 20;

    if (n > maxBlocks)
        return;

    // Every frame needs its offset and, per channel, at least a block's words and one sub-block header:
    // a count the stream cannot hold is a lie that would make readers report (and callers allocate) far too much.
    const juce::int64 minBlockBytes = (v >= 3 ? 4 : 0) + 4 + 3;
    // A version 3 stereo frame needs at least 4 + 11 * 2 = 26 bytes, so 1000 frames need 26000
    // after the 11 fixed bytes. A channel count of 0 is reckoned as one.
    const juce::int64 minFrameBytes = 4 + minBlockBytes * juce::jmax (1, (bytes[1] >> 2) & 0xF);

    if (total >= 0 && (juce::int64) n * minFrameBytes > total - (start + 11))
        return;

    flagByte = bytes[0];
    formatByte = bytes[1];
    blockAmount = n;
    blockOffsets.calloc (juce::jmax ((size_t) 1, (size_t) n));

    if (n > 0)
    {
        const auto numRead = input.read (blockOffsets.get(), (int) (n * 4));

        // A short or failed read leaves zero offsets for the missing entries, and the header still
        // counts as valid.
        if (numRead < (int) (n * 4))
            juce::zeromem (reinterpret_cast<char*> (blockOffsets.get()) + juce::jmax (0, numRead),
                     (size_t) ((int) (n * 4) - juce::jmax (0, numRead)));

        for (juce::uint32 i = 0; i < n; ++i)
            blockOffsets[i] = juce::ByteOrder::swapIfBigEndian (blockOffsets[i]);
    }

    headerSize = (juce::uint32) (input.getPosition() - start);
    isValid = true;
}

bool MlacHeader::write (juce::OutputStream& output) const
{
    if (! output.writeByte ((char) version))
        return false;

    if (version < 2)
        return true;

    if (! output.writeInt ((int) createCheckWord()))
        return false;

    if (! output.writeByte ((char) flagByte) || ! output.writeByte ((char) formatByte))
        return false;

    if (! output.writeInt ((int) blockAmount))
        return false;

    for (juce::uint32 i = 0; i < blockAmount; ++i)
        if (! output.writeInt ((int) blockOffsets[i]))
            return false;

    return true;
}

double MlacHeader::getSampleRate() const noexcept
{
    if (isOldFormat)
        return 44100.0;

    switch ((formatByte >> 6) & 3)
    {
        case 1: return 48000.0;
        case 2: return 88200.0;
        case 3: return 96000.0;
        default: return 44100.0;
    }
}

int MlacHeader::getBitsPerSample() const noexcept
{
    if (isOldFormat)
        return 16;

    return (formatByte & 2) != 0 ? 24 : 16;
}

int MlacHeader::getNumChannels() const noexcept
{
    if (isOldFormat)
        return version == 0 ? 2 : 1;

    if (! isValid)
        return 0;

    return (formatByte >> 2) & 0xF;
}

juce::uint32 MlacHeader::getOffsetForReadPosition (juce::int64 sample, bool addHeaderSize) const noexcept
{
    const auto frame = sample >> 12;

    // Sample 10000 lies in frame 2. Without the header size, a result of 0 can also be the real
    // offset of the first frame.
    if (sample < 0 || frame >= (juce::int64) blockAmount)
        return 0;

    return blockOffsets[(size_t) frame] + (addHeaderSize ? headerSize : 0);
}

juce::uint32 MlacHeader::getOffsetForNextBlock (juce::int64 sample) const noexcept
{
    // Samples 0 to 4095 give frame 1. For the last frame mapSectionOfFile takes the 0 as a sign to
    // run to the end of the file.
    const auto frame = (sample >> 12) + 1;

    if (sample < 0 || frame >= (juce::int64) blockAmount)
        return 0;

    return blockOffsets[(size_t) frame] + headerSize;
}
} // namespace mlac

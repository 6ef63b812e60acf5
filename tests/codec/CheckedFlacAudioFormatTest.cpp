#include "codec/CheckedFlacAudioFormat.h"
#include "common/HostileChild.h"
#include "sampler/streaming/StreamingSamplerSoundPool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace mivo;

namespace
{
constexpr int numFrames = 20000;

/** A 16-bit value that names its channel and frame. */
int sampleValue (int channel, int frame)
{
    return ((frame * 7 + channel * 3001) % 60000) - 30000;
}

/** A FLAC file of JUCE's writer (frames of 4,096 samples); numHeaderChannels > 0 then claims that
    many channels in the stream header while the frames keep their own. */
juce::MemoryBlock writeFlac (int numChannels, int numHeaderChannels = 0)
{
    juce::MemoryBlock block;

    {
        // Left-justified 32-bit words, as JUCE's writers take and its readers give them.
        std::vector<std::vector<int>> words ((size_t) numChannels, std::vector<int> ((size_t) numFrames));
        std::vector<const int*> pointers;

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numFrames; ++i)
                words[(size_t) c][(size_t) i] = (int) ((juce::uint32) sampleValue (c, i) << 16);

            pointers.push_back (words[(size_t) c].data());
        }

        pointers.push_back (nullptr);

        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, (unsigned int) numChannels, 16, {}, 0));

        if (writer == nullptr || ! writer->write (pointers.data(), numFrames))
            return {};
    }

    // The stream header's channel count: 3 bits after the 20 of the rate, in the 8 bytes that start
    // 10 bytes into the first metadata block's body.
    if (numHeaderChannels > 0 && block.getSize() > 26)
    {
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        auto& b = bytes[8 + 12];
        b = (juce::uint8) ((b & ~0x0e) | (((numHeaderChannels - 1) & 7) << 1));
    }

    return block;
}

std::unique_ptr<juce::AudioFormatReader> readerFor (juce::AudioFormatManager& formats, const juce::MemoryBlock& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (file, false)));
}

/** How many of the read samples differ from what the file holds (zeros where it has no channel). */
int countWrongSamples (juce::AudioFormatReader& reader, int numFileChannels, juce::int64 start, int length)
{
    const int numChannels = (int) reader.numChannels;
    std::vector<std::vector<int>> words ((size_t) numChannels, std::vector<int> ((size_t) length, 12345));
    std::vector<int*> pointers;

    for (auto& w : words)
        pointers.push_back (w.data());

    if (! reader.read (pointers.data(), numChannels, start, length, false))
        return length;

    int wrong = 0;

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < length; ++i)
        {
            const auto frame = start + i;
            const int expected = c < numFileChannels && frame < numFrames ? sampleValue (c, (int) frame) : 0;
            wrong += (words[(size_t) c][(size_t) i] >> 16) != expected ? 1 : 0;
        }
    }

    return wrong;
}

struct ReadCase
{
    const char* what;
    juce::int64 start;
    int length;
};

// Reads in an order that makes the reader decode on, seek back, seek into a frame and run past the end.
const ReadCase readCases[] = {
    { "the start", 0, 1000 },
    { "on from there", 1000, 5000 },
    { "back into a frame", 700, 300 },
    { "far ahead into a frame", 13000, 2500 },
    { "across two frames", 8100, 200 },
    { "past the end", numFrames - 100, 400 },
};
} // namespace

TEST (CheckedFlacAudioFormat, ReadsWhatJucesWriterWroteAtEveryPositionAsJucesReaderDoes)
{
    juce::AudioFormatManager checked;
    CheckedFlacAudioFormat::registerBasicFormats (checked);
    ASSERT_NE (dynamic_cast<CheckedFlacAudioFormat*> (checked.findFormatForFileExtension (".flac")), nullptr);
    EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (checked.getDefaultFormat()), nullptr);

    juce::AudioFormatManager juces;
    juces.registerBasicFormats();

    for (int numChannels : { 1, 2 })
    {
        const auto file = writeFlac (numChannels);
        ASSERT_GT (file.getSize(), 0u);

        auto ours = readerFor (checked, file);
        auto theirs = readerFor (juces, file);
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (theirs, nullptr);

        EXPECT_EQ (ours->lengthInSamples, theirs->lengthInSamples);
        EXPECT_EQ (ours->numChannels, theirs->numChannels);
        EXPECT_EQ (ours->bitsPerSample, theirs->bitsPerSample);
        EXPECT_EQ (ours->sampleRate, theirs->sampleRate);
        EXPECT_EQ (ours->lengthInSamples, numFrames);

        for (const auto& c : readCases)
        {
            EXPECT_EQ (countWrongSamples (*ours, numChannels, c.start, c.length), 0) << numChannels << " channels, " << c.what;
            EXPECT_EQ (countWrongSamples (*theirs, numChannels, c.start, c.length), 0) << numChannels << " channels, " << c.what;
        }
    }

    juce::MemoryBlock notFlac ("fLaC and nothing else", 21);
    EXPECT_EQ (readerFor (checked, notFlac), nullptr);
}

namespace
{
/** A stream that moves back to its start but nowhere else, as one read from a network. */
struct StartOnlyStream : juce::MemoryInputStream
{
    using juce::MemoryInputStream::MemoryInputStream;
    bool setPosition (juce::int64 position) override { return position == 0 && juce::MemoryInputStream::setPosition (0); }
};
} // namespace

// A stream without its length in the header is counted once; a seek that fails starts the decoder
// again from the top, which must keep the counted length and read on from there.
TEST (CheckedFlacAudioFormat, AFailedSeekKeepsTheCountedLengthAndReadsOnFromTheStart)
{
    auto file = writeFlac (1);
    ASSERT_GT (file.getSize(), 26u);

    // The 36 bits of the total after the rate, channels and bits.
    auto* bytes = static_cast<juce::uint8*> (file.getData());
    bytes[8 + 13] &= 0xf0;

    for (int i = 14; i < 18; ++i)
        bytes[8 + i] = 0;

    CheckedFlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new StartOnlyStream (file, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, numFrames);

    countWrongSamples (*reader, 1, 13000, 2500);
    EXPECT_EQ (reader->lengthInSamples, numFrames);
    EXPECT_EQ (countWrongSamples (*reader, 1, 0, 1000), 0);
}

namespace
{
/** 0 when the sampler's formats read a file whose frames have fewer channels than its header
    names, after seeks into its frames, as the frames' channels and silence. */
int readFramesWithFewerChannelsThanTheHeader()
{
    test::limitHostileChild (size_t (1) << 30, 20);

    StreamingSamplerSoundPool pool;
    const auto file = writeFlac (2, 6);
    auto reader = readerFor (pool.afm, file);

    if (reader == nullptr || reader->numChannels != 6)
        return 2;

    for (const auto& c : readCases)
        if (countWrongSamples (*reader, 2, c.start, c.length) != 0)
            return 3;

    return 0;
}
} // namespace

// A damaged file whose header names more channels than its frames have: JUCE's reader took the
// missing channels' pointers from the decoder's uninitialised copy after a seek into a frame.
TEST (CheckedFlacAudioFormat, FramesWithFewerChannelsThanTheHeaderReadAsTheirChannelsAndSilence)
{
    EXPECT_EXIT (std::_Exit (readFramesWithFewerChannelsThanTheHeader()), ::testing::ExitedWithCode (0), "");
}

#include "CodecTestHelpers.h"
#include "codec/MlacMemoryMapped.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace mivo::test;

namespace
{
/** A stereo monolith with quiet (normalised), smooth (decimated) and loud (raw) stretches. */
juce::AudioBuffer<float> makeMonolithAudio (int numSamples)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    juce::Random r (7);

    for (int i = 0; i < numSamples; ++i)
    {
        const int stretch = (i / 5000) % 3;
        const float gain = stretch == 0 ? 0.003f : (stretch == 1 ? 0.6f : 0.9f);
        const float noise = stretch == 2 ? r.nextFloat() - 0.5f : 0.0f;
        audio.setSample (0, i, gain * std::sin ((float) i * 0.013f) + noise);
        audio.setSample (1, i, gain * std::cos ((float) i * 0.007f) - 0.5f * noise);
    }

    return audio;
}

juce::MemoryBlock makeMonolith (const juce::AudioBuffer<float>& audio)
{
    mlac::MlacEncoder::Options options;
    options.normalisationMode = 2;
    return encodeToFile (audio, options, 0, 48000.0);
}

/** The whole file decoded in one go by a reader of its own. */
juce::AudioBuffer<float> decodeWhole (const juce::MemoryBlock& file)
{
    mlac::MivoLosslessAudioFormatReader reader (new juce::MemoryInputStream (file, true));
    juce::AudioBuffer<float> all (2, (int) reader.lengthInSamples);
    reader.read (&all, 0, all.getNumSamples(), 0, true, true);
    return all;
}

/** Counts the bytes a reader takes from its stream. */
struct CountingStream : juce::MemoryInputStream
{
    explicit CountingStream (const juce::MemoryBlock& data) : juce::MemoryInputStream (data, true) {}

    int read (void* dest, int numBytes) override
    {
        const int n = juce::MemoryInputStream::read (dest, numBytes);
        bytesRead += juce::jmax (0, n);
        return n;
    }

    std::atomic<juce::int64> bytesRead { 0 };
};

/** A stream over bytes in memory that is not a memory stream, so a decoder reads every frame it decodes through
    read(); counts the bytes. */
struct PlainCountingStream : juce::InputStream
{
    explicit PlainCountingStream (const juce::MemoryBlock& data) : source (data, true) {}

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 p) override { return source.setPosition (p); }

    int read (void* dest, int numBytes) override
    {
        const int n = source.read (dest, numBytes);
        bytesRead += juce::jmax (0, n);
        return n;
    }

    juce::MemoryInputStream source;
    juce::int64 bytesRead = 0;
};

/** Checks 16-bit samples read from a section at a start against the whole decode. */
void expectWords (const mivo::SampleBuffer& words, int n, const juce::AudioBuffer<float>& expected, juce::int64 fileStart,
                  const std::string& what)
{
    juce::AudioBuffer<float> converted (2, n);
    words.convertToFloat (converted.getArrayOfWritePointers(), 2, 0, n);

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (converted.getSample (c, k), expected.getSample (c, (int) fileStart + k)) << what << " sample " << fileStart + k;
}

struct Section
{
    juce::int64 start, length;
};

const Section sections[] = { { 0, 20000 }, { 12345, 30001 }, { 40000, 4096 }, { 44099, 15000 }, { 12345, 9000 }, { 50001, 9999 } };

/** Reads small blocks of random size at random places of every section, 16-bit and float, and compares them. */
void readRandomBlocks (juce::AudioFormatReader& source, const juce::AudioBuffer<float>& expected, int seed, int numReads,
                       std::atomic<int>& failures, std::string& firstFailure, std::mutex& failureLock)
{
    std::vector<std::unique_ptr<mlac::MlacSubSectionReader>> readers;

    for (const auto& s : sections)
        readers.push_back (std::make_unique<mlac::MlacSubSectionReader> (&source, s.start, s.length));

    juce::Random r (seed);
    mivo::SampleBuffer words (false, 2, 800);
    juce::AudioBuffer<float> converted (2, 800), floats (2, 800);

    auto fail = [&] (const std::string& what)
    {
        if (failures++ == 0)
        {
            const std::lock_guard<std::mutex> lock (failureLock);
            firstFailure = what;
        }
    };

    for (int i = 0; i < numReads && failures.load() == 0; ++i)
    {
        const int sectionIndex = r.nextInt ((int) readers.size());
        auto& reader = *readers[(size_t) sectionIndex];
        const auto& section = sections[sectionIndex];
        const int n = i % 3 == 0 ? 64 : 1 + r.nextInt (700);
        const juce::int64 start = i % 5 == 0 ? section.length - n / 2 : r.nextInt ((int) section.length);
        const int offset = r.nextInt (100);

        // Sequential runs are part of streaming too: sometimes continue where the last read of this reader ended.
        words.clear();
        reader.readIntoSampleBuffer (words, 2, offset, start, n);
        words.convertToFloat (converted.getArrayOfWritePointers(), 2, 0, 800);

        floats.clear();
        reader.read (&floats, offset, n, start, true, true);

        for (int k = 0; k < n && offset + k < 800; ++k)
        {
            const auto pos = start + k;
            const bool inside = pos < section.length;

            for (int c = 0; c < 2; ++c)
            {
                const float want = inside ? expected.getSample (c, (int) (section.start + pos)) : 0.0f;

                if (converted.getSample (c, offset + k) != want || floats.getSample (c, offset + k) != want)
                {
                    fail ("section " + std::to_string (sectionIndex) + " sample " + std::to_string (pos) + " channel " + std::to_string (c)
                          + ": 16-bit " + std::to_string (converted.getSample (c, offset + k)) + ", float "
                          + std::to_string (floats.getSample (c, offset + k)) + ", expected " + std::to_string (want));
                    return;
                }
            }
        }
    }
}
} // namespace

TEST (MlacSubSectionReader, ManyThreadsReadSmallUnalignedBlocksOfOneMonolith)
{
    ScopedTempFolder temp;
    const auto audio = makeMonolithAudio (60000);
    const auto file = makeMonolith (audio);
    const auto expected = decodeWhole (file);
    ASSERT_EQ (expected.getNumSamples(), 15 * 4096);

    const auto monolith = temp.folder.getChildFile ("Threads.ch1");
    ASSERT_TRUE (monolith.replaceWithData (file.getData(), file.getSize()));

    mlac::MivoLosslessAudioFormat format;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (monolith));
    ASSERT_NE (mapped, nullptr);
    ASSERT_TRUE (mapped->mapEntireFile());
    mlac::MivoLosslessAudioFormatReader streamed (new juce::MemoryInputStream (file, true));

    struct Case { const char* name; juce::AudioFormatReader* source; };
    const Case cases[] = { { "memory-mapped source", mapped.get() }, { "stream source", &streamed } };

    for (const auto& tc : cases)
    {
        std::atomic<int> failures { 0 };
        std::string firstFailure;
        std::mutex failureLock;
        std::vector<std::thread> threads;

        for (int t = 0; t < 8; ++t)
            threads.emplace_back ([&, t] { readRandomBlocks (*tc.source, expected, 100 + t, 400, failures, firstFailure, failureLock); });

        for (auto& t : threads)
            t.join();

        EXPECT_EQ (failures.load(), 0) << tc.name << ": " << firstFailure;
    }
}

TEST (MlacSubSectionReader, SmallReadsFromAlternatingReadersDecodeEachFrameOnce)
{
    const auto audio = makeMonolithAudio (3 * 4096);
    const auto file = makeMonolith (audio);
    const auto expected = decodeWhole (file);

    auto* counting = new CountingStream (file);
    mlac::MivoLosslessAudioFormatReader source (counting);
    mlac::MlacSubSectionReader a (&source, 4096 + 7, 4000), b (&source, 4096 + 11, 4000);

    // Frame 1 alone, as the whole-file decode's reader takes it from its stream.
    juce::MemoryInputStream in (file, false);
    mlac::MlacHeader header (in);
    const auto frameBytes = (juce::int64) (header.blockOffsets[2] - header.blockOffsets[1]);
    const auto before = counting->bytesRead.load();

    // Two voices stream 64-sample blocks from the same frame, taking turns.
    juce::AudioBuffer<float> block (2, 64);

    for (int pos = 0; pos + 64 <= 4000 - 11; pos += 64)
        for (auto* reader : { &a, &b })
        {
            reader->read (&block, 0, 64, pos, true, true);
            const auto start = reader->getStart() + pos;

            for (int k = 0; k < 64; ++k)
                ASSERT_EQ (block.getSample (1, k), expected.getSample (1, (int) (start + k))) << start + k;
        }

    // Each reader decodes the frame (and the start of the next, which both reach) once.
    EXPECT_LE (counting->bytesRead.load() - before, 2 * 2 * frameBytes + 1024);
}

TEST (MlacSubSectionReader, StreamsThatKeepTheirFrameDecodeEachFrameOnceWhileOthersReadBetween)
{
    const auto audio = makeMonolithAudio (12 * 4096);
    const auto file = makeMonolith (audio);
    const auto expected = decodeWhole (file);

    auto* counting = new PlainCountingStream (file);
    mlac::MivoLosslessAudioFormatReader source (counting);
    ASSERT_TRUE (source.isValid());

    // Two voices of one sound: one section reader, whose decoder both use, at positions a frame apart.
    constexpr juce::int64 sectionStart = 1000;
    mlac::MlacSubSectionReader section (&source, sectionStart, 11 * 4096 - 1000);
    mlac::MlacDecodedFrame kept[2];
    const juce::int64 voiceStart[2] = { 0, 4096 + 300 };
    mivo::SampleBuffer words (false, 2, 4096);

    juce::MemoryInputStream in (file, false);
    mlac::MlacHeader header (in);
    juce::int64 bytesOfFramesRead = 0;

    for (int v = 0; v < 2; ++v)
    {
        const auto first = (sectionStart + voiceStart[v]) / 4096;
        const auto last = (sectionStart + voiceStart[v] + 8 * 4096 - 1) / 4096;

        for (auto f = first; f <= last; ++f)
            bytesOfFramesRead += (juce::int64) (header.blockOffsets[(size_t) f + 1] - header.blockOffsets[(size_t) f]);
    }

    const auto before = counting->bytesRead;

    // Each reads stream buffers of a frame's length at unaligned places, taking turns.
    for (int refill = 0; refill < 8; ++refill)
        for (int v = 0; v < 2; ++v)
        {
            const auto start = voiceStart[v] + refill * 4096;
            words.clear();
            ASSERT_TRUE (section.readIntoSampleBuffer (words, 2, 0, start, 4096, false, &kept[v]));
            expectWords (words, 4096, expected, sectionStart + start, "voice " + std::to_string (v));
        }

    // Every frame a voice spans is read once for it; the frames it shares with the other voice again for that one.
    EXPECT_EQ (counting->bytesRead - before, bytesOfFramesRead);
}

TEST (MlacSubSectionReader, AFrameKeptFromOneFileIsNotTakenForTheSameFrameOfAnother)
{
    const auto audio = makeMonolithAudio (4 * 4096);
    juce::AudioBuffer<float> louder (2, audio.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            louder.setSample (c, i, juce::jlimit (-1.0f, 1.0f, -0.7f * audio.getSample (c, i)));

    const juce::MemoryBlock files[] = { makeMonolith (audio), makeMonolith (louder) };
    mlac::MivoLosslessAudioFormatReader sourceA (new juce::MemoryInputStream (files[0], true));
    mlac::MivoLosslessAudioFormatReader sourceB (new juce::MemoryInputStream (files[1], true));
    mlac::MlacSubSectionReader a (&sourceA, 0, 4 * 4096), b (&sourceB, 0, 4 * 4096), bFromLater (&sourceB, 5, 4 * 4096 - 5);
    const juce::AudioBuffer<float> expected[] = { decodeWhole (files[0]), decodeWhole (files[1]) };

    // A stream moves on to another sample: the same frame numbers, another file, then another place in it.
    mlac::MlacDecodedFrame kept;
    mivo::SampleBuffer words (false, 2, 3000);

    struct Step { mlac::MlacSubSectionReader* reader; int file; juce::int64 start, fileStart; };
    const Step steps[] = { { &a, 0, 4096 + 100, 4096 + 100 }, { &b, 1, 4096 + 200, 4096 + 200 },
                           { &a, 0, 4096 + 300, 4096 + 300 }, { &bFromLater, 1, 4096 + 400, 4096 + 405 } };

    for (const auto& step : steps)
    {
        words.clear();
        ASSERT_TRUE (step.reader->readIntoSampleBuffer (words, 2, 0, step.start, 3000, false, &kept));
        expectWords (words, 3000, expected[step.file], step.fileStart, "file " + std::to_string (step.file));
    }
}

// Raw stereo sections split their frames into the two channels of a stream buffer: long runs (past the cache)
// and short ones, at every alignment of the target and with odd lengths, give each frame's words, signs and
// all, and leave the words around the run alone.
TEST (MlacSubSectionReader, RawStereoRunsSplitIntoBothChannelsAtEveryAlignmentAndLength)
{
    ScopedTempFolder temp;
    constexpr int numFrames = 20000;
    std::vector<juce::int16> left (numFrames), right (numFrames);
    juce::Random r (21);
    juce::MemoryOutputStream raw;
    raw.writeByte (0); // stereo raw form

    for (int i = 0; i < numFrames; ++i)
    {
        left[(size_t) i] = (juce::int16) (r.nextInt (65536) - 32768);
        right[(size_t) i] = (juce::int16) (r.nextInt (65536) - 32768);
        raw.writeShort (left[(size_t) i]);
        raw.writeShort (right[(size_t) i]);
    }

    const auto file = temp.folder.getChildFile ("Split.ch1");
    ASSERT_TRUE (file.replaceWithData (raw.getData(), raw.getDataSize()));

    mlac::MivoLosslessAudioFormat format;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
    ASSERT_NE (mapped, nullptr);
    ASSERT_TRUE (mapped->mapEntireFile());
    mlac::MlacSubSectionReader section (mapped.get(), 300, numFrames - 300);

    constexpr juce::int16 untouched = 0x5a5a;

    for (int n : { 15, 16, 17, 1023, 1024, 1031, 1040, 4096, 4101 })
        for (int offset = 0; offset < 12; ++offset)
        {
            mivo::SampleBuffer words (false, 2, 4200);

            for (int c = 0; c < 2; ++c)
                std::fill_n (words.getInt16Channel (c).getData(), 4200, untouched);

            const juce::int64 start = 1000 + 37 * offset;
            ASSERT_TRUE (section.readIntoSampleBuffer (words, 2, offset, start, n));

            for (int c = 0; c < 2; ++c)
            {
                const auto& expected = c == 0 ? left : right;
                const auto* got = words.getInt16Channel (c).getData();

                for (int i = 0; i < 4200; ++i)
                {
                    const bool inRun = i >= offset && i < offset + n;
                    const auto want = inRun ? expected[(size_t) (300 + start + i - offset)] : untouched;
                    ASSERT_EQ (got[i], want) << "length " << n << ", offset " << offset << ", channel " << c << ", word " << i;
                }
            }
        }
}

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

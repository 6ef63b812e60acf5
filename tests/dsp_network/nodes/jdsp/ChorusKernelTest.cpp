#include "common/RealtimeGuard.h"
#include "dsp_network/nodes/jdsp/ChorusKernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using scriptnode::jdsp::ChorusKernel;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace chorus_kernel_test
{
/** A setting applied to both choruses before the sample at `at`. */
struct Change
{
    int at;
    int parameter; // 0 centre delay, 1 depth, 2 feedback, 3 rate, 4 mix, 5 reset
    float value;
};

template <typename Chorus>
void apply(Chorus& c, const Change& ch)
{
    switch (ch.parameter)
    {
    case 0: c.setCentreDelay(ch.value); break;
    case 1: c.setDepth(ch.value); break;
    case 2: c.setFeedback(ch.value); break;
    case 3: c.setRate(ch.value); break;
    case 4: c.setMix(ch.value); break;
    default: c.reset(); break;
    }
}

std::vector<std::vector<float>> noise(int numChannels, int numSamples)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<std::vector<float>> d((size_t) numChannels, std::vector<float>((size_t) numSamples));

    for (auto& ch : d)
        for (auto& s : ch)
            s = dist(rng);

    return d;
}

/** Runs from change to change in pieces of at most maxBlock samples; process(start, length) runs
    one piece. Changes at the same position apply in order. */
void runPieces(int numSamples, int maxBlock, const std::vector<Change>& changes, const std::function<void(const Change&)>& change,
               const std::function<void(int, int)>& process)
{
    size_t next = 0;

    for (int pos = 0; pos < numSamples;)
    {
        while (next < changes.size() && changes[next].at <= pos)
            change(changes[next++]);

        int end = juce::jmin(numSamples, pos + maxBlock);

        if (next < changes.size())
            end = juce::jmin(end, changes[next].at);

        process(pos, end - pos);
        pos = end;
    }
}

struct Case
{
    double sampleRate;
    int numChannels, blockSize;
    std::vector<Change> changes;
};
} // namespace chorus_kernel_test

using namespace chorus_kernel_test;

// The kernel gives juce::dsp::Chorus's samples, in blocks and in frames, from the settings at
// prepare through changes while the ramps of earlier changes still run, a reset mid-stream, the
// clamped extremes and a swing past the line's end.
TEST(ChorusKernel, GivesTheSamplesOfJucesChorusInBlocksAndFrames)
{
    const std::vector<Change> moves {
        { 0, 0, 7.0f },    { 0, 1, 0.3f },     { 0, 2, 0.3f },    { 0, 3, 0.45f },  { 0, 4, 0.5f },
        { 1000, 3, 5.0f }, { 1500, 1, 1.0f },  { 1700, 4, 0.9f }, { 1800, 2, -0.95f }, // ramps overlap
        { 4100, 0, 30.0f }, { 4100, 3, 0.0f }, { 6000, 5, 0.0f },  { 6001, 4, 0.0f },  { 7300, 0, 100.0f },
        { 7300, 1, 1.0f },  { 7300, 3, 99.0f }, { 9000, 0, 1.0f },  { 9000, 1, 0.0f },  { 9500, 2, 1.0f },
    };

    const std::vector<Case> cases {
        { 48000.0, 2, 512, moves },
        { 44100.0, 2, 256, moves },
        { 96000.0, 1, 333, moves },
        { 22050.0, 4, 64, moves },
        { 3000.0, 2, 64, moves }, // 1 ms is three samples: a tap can be the sample written three before
        { 48000.0, 2, 512, {} }, // JUCE's defaults: rate 1 Hz, depth 0.25, centre 7 ms, no feedback, mix 0.5
        // A depth past 1 (the kernel takes it unclamped) swings past the line's end: the delay
        // stops at the top as JUCE's line stops it, at rest and while the depth ramps.
        { 48000.0, 2, 512, { { 0, 0, 100.0f }, { 0, 1, 2.0f }, { 0, 3, 3.0f }, { 5000, 1, 1.0f }, { 8000, 1, 3.0f } } },
    };

    constexpr int numSamples = 12000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, " << c.numChannels << " channels, blocks of " << c.blockSize);
        const auto input = noise(c.numChannels, numSamples);

        auto expected = input;
        juce::dsp::Chorus<float> reference;

        // Settings at position 0 come before prepare, as the node's parameters do.
        size_t first = 0;

        while (first < c.changes.size() && c.changes[first].at == 0)
            apply(reference, c.changes[first++]);

        reference.prepare({ c.sampleRate, (juce::uint32) c.blockSize, (juce::uint32) c.numChannels });
        const std::vector<Change> later(c.changes.begin() + (long) first, c.changes.end());

        runPieces(numSamples, c.blockSize, later, [&](const Change& ch) { apply(reference, ch); }, [&](int start, int len)
        {
            std::vector<float*> ptrs;

            for (auto& ch : expected)
                ptrs.push_back(ch.data() + start);

            juce::dsp::AudioBlock<float> block(ptrs.data(), (size_t) c.numChannels, (size_t) len);
            reference.process(juce::dsp::ProcessContextReplacing<float>(block));
        });

        for (bool frames : { false, true })
        {
            SCOPED_TRACE(frames ? "frames" : "blocks");
            ChorusKernel kernel;

            for (size_t i = 0; i < first; ++i)
                apply(kernel, c.changes[i]);

            kernel.prepare(c.sampleRate, c.numChannels);
            auto actual = input;
            std::vector<float*> ptrs((size_t) c.numChannels);
            const std::function<void(const Change&)> set = [&](const Change& ch) { apply(kernel, ch); };
            const std::function<void(int, int)> run = [&](int start, int len)
            {
                if (frames)
                {
                    float frame[4];

                    for (int ch = 0; ch < c.numChannels; ++ch)
                        frame[ch] = actual[(size_t) ch][(size_t) start];

                    kernel.processFrame(frame, c.numChannels);

                    for (int ch = 0; ch < c.numChannels; ++ch)
                        actual[(size_t) ch][(size_t) start] = frame[ch];
                }
                else
                {
                    for (int ch = 0; ch < c.numChannels; ++ch)
                        ptrs[(size_t) ch] = actual[(size_t) ch].data() + start;

                    kernel.process(ptrs.data(), c.numChannels, len);
                }
            };

            // Blocks longer than JUCE's (the kernel has no block limit) except where changes cut them.
            RealtimeGuard guard;
            runPieces(numSamples, frames ? 1 : c.blockSize * 3, later, set, run);
            EXPECT_EQ(guard.report(), RealtimeReport {});

            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_EQ(actual[(size_t) ch][(size_t) i], expected[(size_t) ch][(size_t) i]) << "channel " << ch << ", sample " << i;
        }
    }
}

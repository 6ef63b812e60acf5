#include "toolkit/dsp/TimestretchWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace mivo;

namespace
{
/** Records what the wrapper asks of an engine; its latency is 2048 + 2048 x ratio. */
struct MockEngine : public timestretch_engine_base
{
    struct Call
    {
        int numInput, numOutput;
        bool outputEnabled;
    };

    juce::Identifier getEngineId() const override { return "mock"; }

    void process (const float* const*, int numInput, float* const* output, int numOutput) override
    {
        calls.push_back ({ numInput, numOutput, enabled });

        if (enabled)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numOutput; ++i)
                    output[c][i] = (float) i;
    }

    void reset() override { ++resets; }
    void configure (int, double) override { ++configures; }
    void setTransposeSemitones (double, double) override {}
    void setTransposeFactor (double, double) override {}
    void setEnableOutput (bool shouldOutput) override { enabled = shouldOutput; }
    double getLatency (double ratio) const override { return 2048.0 + 2048.0 * ratio; }

    std::vector<Call> calls;
    bool enabled = true;
    int resets = 0, configures = 0;
};

MockEngine* useMock (timestretch_wrapper& w)
{
    static thread_local MockEngine* created = nullptr;
    w.registerEngine ([] (const juce::Identifier& id) -> std::unique_ptr<timestretch_engine_base>
    {
        if (id != juce::Identifier ("mock"))
            return nullptr;

        auto e = std::make_unique<MockEngine>();
        created = e.get();
        return e;
    });

    w.setEngine (true, "mock");
    return created;
}
} // namespace

TEST (TimestretchWrapper, UnknownEnginesFallBackToTheDefaultAndOldIdsStillResolve)
{
    timestretch_wrapper w;
    EXPECT_FALSE (w.isEnabled());

    w.setEngine (true, "other");
    ASSERT_TRUE (w.isEnabled());
    EXPECT_EQ (w.getEngine()->getEngineId(), timestretch_wrapper::getDefaultEngineId());

    timestretch_wrapper old;
    old.setEngine (true, "signalsmith");
    ASSERT_TRUE (old.isEnabled());
    EXPECT_EQ (old.getEngine()->getEngineId(), rubberband_stretcher::engineId);

    old.setEngine (false, {});
    EXPECT_FALSE (old.isEnabled());
}

TEST (TimestretchWrapper, SkipLatencyFeedsTheLatencyInChunksAndSwitchesOutputBackOn)
{
    timestretch_wrapper w;
    w.prepare (2, 44100.0);
    auto* mock = useMock (w);
    ASSERT_NE (mock, nullptr);

    std::vector<float> input (8192, 0.5f);
    const float* in[2] = { input.data(), input.data() };
    const auto consumed = w.skipLatency (in, 1.0);

    EXPECT_EQ (consumed, 4096.0);
    ASSERT_EQ (mock->calls.size(), 8u);

    for (size_t i = 0; i < mock->calls.size(); ++i)
    {
        EXPECT_EQ (mock->calls[i].numInput, 512);
        EXPECT_EQ (mock->calls[i].numOutput, 512);
        EXPECT_EQ (mock->calls[i].outputEnabled, i >= 3) << "output comes back after the third chunk";
    }
}

TEST (TimestretchWrapper, ResamplesTheEngineOutputAndSkipsBlocksWhileTheEngineIsBusy)
{
    timestretch_wrapper w;
    w.prepare (2, 44100.0);
    useMock (w);

    std::vector<float> memory (2 * 512);
    w.setResampleRatio (2.0, memory.data(), (int) memory.size());

    std::vector<float> input (512), left (512, -1.0f), right (512, -1.0f);
    const float* in[2] = { input.data(), input.data() };
    float* out[2] = { left.data(), right.data() };
    w.process (in, 512, out, 512);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (left[(size_t) i], (float) (2 * i)) << i;

    EXPECT_EQ (left[256], -1.0f) << "only numOutput / ratio samples are written";

    // While another thread holds the engine, the block is skipped and the outputs stay untouched.
    std::fill (left.begin(), left.end(), -1.0f);
    juce::WaitableEvent held, done;
    std::thread holder ([&] { const juce::ScopedLock sl (w.getLock()); held.signal(); done.wait (5000); });
    held.wait (5000);
    w.process (in, 512, out, 512);
    done.signal();
    holder.join();
    EXPECT_EQ (left[0], -1.0f);
}

TEST (TimestretchEngine, StretchingASineByOneAndAHalfKeepsItsPitchAndLengthensIt)
{
    constexpr double rate = 44100.0;
    constexpr double frequency = 440.0;
    constexpr int toneLength = 44100;
    constexpr int blockIn = 512;
    constexpr int blockOut = 768;

    rubberband_stretcher engine;
    engine.configure (2, rate);

    std::vector<float> input ((size_t) toneLength * 3, 0.0f);

    for (int i = 0; i < toneLength; ++i)
        input[(size_t) i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);

    std::vector<float> output, scratchRight ((size_t) blockOut);

    for (size_t start = 0; start + blockIn <= input.size(); start += blockIn)
    {
        std::vector<float> block ((size_t) blockOut);
        const float* in[2] = { input.data() + start, input.data() + start };
        float* out[2] = { block.data(), scratchRight.data() };
        engine.process (in, blockIn, out, blockOut);
        output.insert (output.end(), block.begin(), block.end());
    }

    EXPECT_EQ (output.size(), input.size() / blockIn * blockOut);

    // The length between the half-level points of the tone's envelope (the window smears both edges alike).
    constexpr int hop = 256;
    std::vector<double> envelope;

    for (size_t i = 0; i + hop <= output.size(); i += hop)
    {
        double sum = 0.0;

        for (size_t j = i; j < i + hop; ++j)
            sum += (double) output[j] * output[j];

        envelope.push_back (std::sqrt (sum / hop));
    }

    const double steady = 0.5 / std::sqrt (2.0);
    int first = -1, last = -1;

    for (int i = 0; i < (int) envelope.size(); ++i)
    {
        if (envelope[(size_t) i] > steady * 0.5)
        {
            if (first < 0)
                first = i;

            last = i;
        }
    }

    ASSERT_GE (first, 0);
    const double length = (double) (last - first + 1) * hop;
    EXPECT_NEAR (length / toneLength, 1.5, 0.03) << "the tone lasts 1.5 times as long";

    // The pitch: the strongest frequency near the tone's over the steady middle of the stretched tone.
    const int from = first * hop + (int) (length * 0.25), to = first * hop + (int) (length * 0.75);
    double bestMagnitude = 0.0, measured = 0.0;

    for (double f = 400.0; f < 480.0; f += 0.1)
    {
        double re = 0.0, im = 0.0;

        for (int i = from; i < to; ++i)
        {
            re += output[(size_t) i] * std::cos (juce::MathConstants<double>::twoPi * f * i / rate);
            im += output[(size_t) i] * std::sin (juce::MathConstants<double>::twoPi * f * i / rate);
        }

        if (re * re + im * im > bestMagnitude)
        {
            bestMagnitude = re * re + im * im;
            measured = f;
        }
    }

    EXPECT_NEAR (measured / frequency, 1.0, 0.01) << measured << " Hz";
}

/*
 * Tests the convolution code from the bottom up: the real FFT, the two-stage convolver, the choice
 * of block sizes, the preparation of impulse responses, the engine that crossfades between
 * impulses, and the convolver that hands tail work to a background thread. Results are compared
 * with slow direct sums in double precision. Audio calls run inside a real-time guard in the
 * engine and background-thread tests, since loading and freeing belong to another thread. Seeds
 * are fixed, so signals repeat from run to run.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/nodes/convolution/ConvolutionEngine.h"
#include "dsp_network/nodes/convolution/ImpulseResponse.h"
#include "dsp_network/nodes/convolution/MultithreadedConvolver.h"
#include "dsp_network/nodes/convolution/PartitionedConvolver.h"
#include "dsp_network/nodes/convolution/RealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

using namespace mivo;

namespace
{
// Uniform in -amplitude..amplitude. Different seeds give unrelated signals, which the tests use to
// keep input, left and right impulse apart.
std::vector<float> noise(int n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v((size_t) n);

    for (auto& x : v)
        x = d(rng);

    return v;
}

/** A reverb-like impulse: noise under an exponential decay. */
std::vector<float> decayingNoise(int n, unsigned seed)
{
    auto v = noise(n, seed, 0.5f);

    // The envelope falls from 1 to about e^-3 = 0.05, so the end stays far above the 1e-6 below
    // which a convolver drops the end of an impulse.
    for (int i = 0; i < n; ++i)
        v[(size_t) i] *= std::exp(-3.0f * (float) i / (float) n);

    return v;
}

std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<float>& h)
{
    // The output is cut to the input's length, as a running convolver delivers it. For x = {1, 2}
    // and h = {3, 4} it is {3, 10}: the second value is 3 x 2 + 4 x 1. The cost grows with the
    // product of both lengths, so the tests keep them short.
    std::vector<double> y(x.size(), 0.0);

    for (size_t i = 0; i < x.size(); ++i)
        for (size_t k = 0; k < h.size() && k <= i; ++k)
            y[i] += (double) h[k] * (double) x[i - k];

    return y;
}

/** Runs the input through process() in calls of callSize samples (the last one shorter). */
template <class Process>
std::vector<float> renderInCalls(const std::vector<float>& input, int callSize, Process&& process)
{
    std::vector<float> out(input.size(), 0.0f);

    for (size_t pos = 0; pos < input.size(); pos += (size_t) callSize)
    {
        // The last call takes what is left: 1000 samples in calls of 333 end with a call of 1.
        const int n = (int) std::min((size_t) callSize, input.size() - pos);
        process(input.data() + pos, out.data() + pos, n);
    }

    return out;
}

std::vector<float> sine(int n, double freq, double sr, float amplitude)
{
    std::vector<float> v((size_t) n);

    // The phase is computed from i in double precision each time, so no rounding error builds up
    // along the signal.
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * freq * i / sr);

    return v;
}

juce::AudioBuffer<float> impulseBuffer(std::vector<std::vector<float>> channels)
{
    size_t length = 0;

    for (auto& c : channels)
        length = std::max(length, c.size());

    juce::AudioBuffer<float> b((int) channels.size(), (int) length);
    // A new AudioBuffer holds undefined samples. Clearing it pads the channels that are shorter
    // than the longest one with zeros.
    b.clear();

    for (int c = 0; c < b.getNumChannels(); ++c)
        b.copyFrom(c, 0, channels[(size_t) c].data(), (int) channels[(size_t) c].size());

    return b;
}

float largestStep(const std::vector<float>& v, size_t from, size_t to)
{
    float m = 0.0f;

    // Starts at 1 at the earliest, because each step looks at the sample before it. A click shows
    // up as a step larger than the signal itself can make.
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        m = std::max(m, std::abs(v[i] - v[i - 1]));

    return m;
}
} // namespace

//==============================================================================
// The half-size real transform against a direct DFT, and its inverse back to the input, at the
// smallest size and at sizes the convolvers use; without allocating.
TEST(RealFFT, MatchesTheDirectTransformAndInvertsItself)
{
    for (int order : { 2, 3, 6, 10 })
    {
        RealFFT fft(order);
        const int n = fft.getSize();
        const int bins = fft.getNumBins();
        // The spectrum of a real signal is symmetric, so n / 2 + 1 bins describe it completely.
        ASSERT_EQ(bins, n / 2 + 1);

        const auto x = noise(n, (unsigned) order);
        std::vector<float> re((size_t) bins), im((size_t) bins), back((size_t) n);

        {
            // The guard has its own scope so that it ends before the checks; the vectors above are
            // allocated before it begins.
            mivo::test::RealtimeGuard guard;
            fft.forward(x.data(), re.data(), im.data());
            fft.inverse(re.data(), im.data(), back.data());
            EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
        }

        for (int k = 0; k < bins; ++k)
        {
            double dr = 0.0, di = 0.0;

            for (int i = 0; i < n; ++i)
            {
                // The negative sign and the missing scale factor fix the convention: forward is a
                // plain sum, so the division by n has to happen in inverse for the input to come
                // back.
                const double w = -2.0 * juce::MathConstants<double>::pi * (double) k * (double) i / (double) n;
                dr += x[(size_t) i] * std::cos(w);
                di += x[(size_t) i] * std::sin(w);
            }

            // The tolerance grows with n because each bin is a sum of n rounded products.
            EXPECT_NEAR(re[(size_t) k], dr, 1.0e-4 * n) << order << " bin " << k;
            EXPECT_NEAR(im[(size_t) k], di, 1.0e-4 * n) << order << " bin " << k;
        }

        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(back[(size_t) i], x[(size_t) i], 1.0e-5f) << order << " sample " << i;
    }
}

//==============================================================================
struct DelayedImpulseCase
{
    int delay;
    int callSize;
};

class ConvolverUnitImpulse : public ::testing::TestWithParam<DelayedImpulseCase>
{
};

// A unit impulse at d gives the input delayed by d plus the reported latency, whether the 1 lies
// in the head or in the tail.
TEST_P(ConvolverUnitImpulse, GivesTheInputDelayed)
{
    const auto [delay, callSize] = GetParam();
    // The impulse is just long enough to hold its 1 at index delay, so the delay also sets how
    // many samples the convolver has to cover.
    std::vector<float> ir((size_t) delay + 1, 0.0f);
    ir.back() = 1.0f;

    TwoStageConvolver conv;
    ASSERT_TRUE(conv.init(callSize, 512, ir.data(), (int) ir.size()));
    // Zero latency is required even though the convolver works in blocks; the shift below still
    // adds the reported value.
    EXPECT_EQ(conv.getLatencySamples(), 0);

    const auto input = noise(delay + 3000, 7);
    const auto out = renderInCalls(input, callSize, [&](const float* in, float* o, int n) { conv.process(in, o, n); });
    const size_t shift = (size_t) (delay + conv.getLatencySamples());

    // Before the shifted input arrives the output has to be silent, so stray energy ahead of the
    // impulse is caught too.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], i >= shift ? input[i - shift] : 0.0f, 1e-5f) << "sample " << i;
}

// Delays 1023 and 1024 give impulses of 1024 and 1025 samples. With a tail block of 512, they lie
// on either side of the length above which a tail is used, 2 x 512.
INSTANTIATE_TEST_SUITE_P(HeadAndTail, ConvolverUnitImpulse,
                         ::testing::Values(DelayedImpulseCase { 0, 64 }, DelayedImpulseCase { 37, 1 },
                                           DelayedImpulseCase { 1023, 100 }, DelayedImpulseCase { 1024, 512 },
                                           DelayedImpulseCase { 5000, 333 }));

//==============================================================================
struct RandomImpulseCase
{
    // Samples per process call. It may be smaller than the head block, as in the case of 37
    // against 512, where the output must still come without delay.
    int callSize;
    int headBlock;
    int tailBlock;
    int irLength;
};

class ConvolverMatchesDirect : public ::testing::TestWithParam<RandomImpulseCase>
{
};

TEST_P(ConvolverMatchesDirect, WithinOneInTenThousand)
{
    const auto c = GetParam();
    const auto ir = decayingNoise(c.irLength, 11);
    // Three impulse lengths let the convolver run well past the point where its whole history is
    // in use, and the odd 777 makes the run end away from a block boundary.
    const auto input = noise(3 * c.irLength + 777, 13);
    const auto expected = directConvolution(input, ir);

    TwoStageConvolver conv;
    ASSERT_TRUE(conv.init(c.headBlock, c.tailBlock, ir.data(), (int) ir.size()));
    // A tail exists only when the impulse is longer than two tail blocks. The case with 6000
    // samples and tail blocks of 8192 thus runs on the head alone.
    EXPECT_EQ(conv.hasTail(), c.irLength > 2 * conv.getTailBlockSize());

    const auto out = renderInCalls(input, c.callSize, [&](const float* in, float* o, int n) { conv.process(in, o, n); });
    double worst = 0.0;

    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::abs((double) out[i] - expected[i]));

    EXPECT_LT(worst, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, ConvolverMatchesDirect,
                         ::testing::Values(RandomImpulseCase { 1, 1, 256, 2000 }, RandomImpulseCase { 7, 7, 256, 3001 },
                                           RandomImpulseCase { 64, 64, 1024, 5000 }, RandomImpulseCase { 100, 100, 512, 4321 },
                                           RandomImpulseCase { 999, 999, 2048, 9000 }, RandomImpulseCase { 512, 512, 8192, 6000 },
                                           RandomImpulseCase { 37, 512, 512, 4000 }));

TEST(TwoStageConvolver, ClearsHistoryKeepsImpulseAndSilentWhenEmpty)
{
    const auto ir = decayingNoise(3000, 3);
    TwoStageConvolver conv;
    ASSERT_TRUE(conv.init(64, 256, ir.data(), (int) ir.size()));

    const auto input = noise(4000, 5);
    const auto first = renderInCalls(input, 64, [&](const float* in, float* o, int n) { conv.process(in, o, n); });
    // Drops the past input but keeps the impulse. Without it the decay of the first run, up to
    // 3000 samples long, would leak into the start of the second.
    conv.clearHistory();
    const auto second = renderInCalls(input, 64, [&](const float* in, float* o, int n) { conv.process(in, o, n); });

    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_FLOAT_EQ(first[i], second[i]) << i;

    // Unlike clearHistory, this discards the impulse too, and processing then yields zeros instead
    // of failing.
    conv.reset();
    const auto silent = renderInCalls(input, 64, [&](const float* in, float* o, int n) { conv.process(in, o, n); });
    EXPECT_EQ(juce::FloatVectorOperations::findMaximum(silent.data(), (int) silent.size()), 0.0f);
    // A head block of 0 is refused through the return value.
    EXPECT_FALSE(conv.init(0, 256, ir.data(), (int) ir.size()));
}

TEST(TwoStageConvolver, DropsTheQuietEndOfTheImpulse)
{
    std::vector<float> ir(1000, 0.0f);
    ir[10] = 0.5f;
    ir[500] = 1.0e-7f; // below the 1e-6 threshold

    TwoStageConvolver conv;
    ASSERT_TRUE(conv.init(64, 256, ir.data(), (int) ir.size()));
    // The last sample above the threshold is at index 10, which makes the length 11. The quiet one
    // at 500 does not count, and neither do the zeros between them.
    EXPECT_EQ(conv.getImpulseLength(), 11);
}

TEST(ConvolverBlockSizes, FollowTheHostBlockAndCapTheTail)
{
    // The first argument is the host's block size, the second the impulse length. A block of 300
    // rounds up to the power of two 512, and 20000 is capped at 8192. In each pair tested here the
    // tail is at least as large as the head.
    EXPECT_EQ(ConvolverBlockSizes::forImpulse(512, 96000).head, 512);
    EXPECT_EQ(ConvolverBlockSizes::forImpulse(512, 96000).tail, 8192);
    EXPECT_EQ(ConvolverBlockSizes::forImpulse(300, 1000).head, 512);
    EXPECT_EQ(ConvolverBlockSizes::forImpulse(300, 1000).tail, 512);
    EXPECT_EQ(ConvolverBlockSizes::forImpulse(64, 3000).tail, 4096);
    EXPECT_EQ(ConvolverBlockSizes::forImpulse(20000, 200000).head, 8192);
    EXPECT_EQ(ConvolverBlockSizes::forImpulse(20000, 200000).tail, 8192);
}

//==============================================================================
TEST(ImpulseResponse, ResamplesFrom48To44100)
{
    juce::AudioBuffer<float> mono(1, 48000);
    const auto s = sine(48000, 1000.0, 48000.0, 0.5f);
    mono.copyFrom(0, 0, s.data(), 48000);

    const auto r = ImpulseResponse::copyAndResample(mono, 48000.0, 44100.0);
    EXPECT_EQ(r.getNumChannels(), 2);
    EXPECT_EQ(r.getNumSamples(), 44100); // 0.91875 of 48000

    // A mono file fills both channels, and the tone keeps its pitch and level at the new rate.
    int upwardCrossings = 0;
    float peak = 0.0f;

    for (int i = 1; i < r.getNumSamples(); ++i)
    {
        ASSERT_FLOAT_EQ(r.getSample(0, i), r.getSample(1, i));
        upwardCrossings += (r.getSample(0, i - 1) < 0.0f && r.getSample(0, i) >= 0.0f) ? 1 : 0;
        peak = std::max(peak, std::abs(r.getSample(0, i)));
    }

    // One second of a 1000 Hz tone crosses zero upwards 1000 times; one crossing may be won or
    // lost at the ends.
    EXPECT_NEAR(upwardCrossings, 1000, 1);
    EXPECT_NEAR(peak, 0.5f, 0.01f);

    // 1000 x 0.91875 is 918.75, which becomes 919 samples. These calls check lengths only, so the
    // contents of the buffers do not matter.
    EXPECT_EQ(ImpulseResponse::copyAndResample(juce::AudioBuffer<float>(1, 1000), 48000.0, 44100.0).getNumSamples(), 919);
    EXPECT_EQ(ImpulseResponse::copyAndResample(juce::AudioBuffer<float>(2, 1000), 44100.0, 44100.0).getNumSamples(), 1000);
    EXPECT_EQ(ImpulseResponse::copyAndResample(juce::AudioBuffer<float>(), 44100.0, 48000.0).getNumSamples(), 0);
    // Absurd rates do not allocate absurd buffers.
    EXPECT_EQ(ImpulseResponse::copyAndResample(juce::AudioBuffer<float>(1, 1000), 1.0, 1.0e9).getNumSamples(), 0);
}

TEST(ImpulseResponse, DampingAndSanitising)
{
    juce::AudioBuffer<float> b(1, 4);
    for (int i = 0; i < 4; ++i)
        b.setSample(0, i, 1.0f);

    // A damping of 1.0 leaves the samples as they are, so the next call still starts from a buffer
    // of ones.
    ImpulseResponse::applyDamping(b, 1.0f);
    EXPECT_EQ(b.getSample(0, 3), 1.0f);
    ImpulseResponse::applyDamping(b, 0.5f);
    EXPECT_FLOAT_EQ(b.getSample(0, 0), 1.0f);
    // The gain falls from 1 at the first sample towards the damping value, not towards zero: at
    // sample 2 it is 0.5 x e^-2 + 0.5, about 0.568.
    EXPECT_FLOAT_EQ(b.getSample(0, 2), 0.5f * std::exp(-2.0f) + 0.5f);

    b.setSample(0, 0, std::numeric_limits<float>::quiet_NaN());
    b.setSample(0, 1, std::numeric_limits<float>::infinity());
    // 1.0e-40 is below the smallest normal float, about 1.2e-38. Such values can slow arithmetic
    // down badly and are set to zero, while 1.0e-5 is small but normal and has to survive.
    b.setSample(0, 2, 1.0e-40f);
    b.setSample(0, 3, 1.0e-5f);
    ImpulseResponse::sanitise(b);
    EXPECT_EQ(b.getSample(0, 0), 0.0f);
    EXPECT_EQ(b.getSample(0, 1), 0.0f);
    EXPECT_EQ(b.getSample(0, 2), 0.0f);
    EXPECT_EQ(b.getSample(0, 3), 1.0e-5f);
}

//==============================================================================
namespace
{
/** Renders a stereo signal through the engine in blocks, inside a real-time guard. */
std::array<std::vector<float>, 2> renderEngine(ConvolutionEngine& engine, const std::array<std::vector<float>, 2>& input, int blockSize,
                                               const std::function<void(int)>& beforeBlock = {})
{
    // The output starts as a copy of the input because the engine works in place; the caller's
    // signal stays available for comparison.
    std::array<std::vector<float>, 2> out { input[0], input[1] };
    mivo::test::RealtimeGuard guard;

    for (size_t pos = 0, b = 0; pos < input[0].size(); pos += (size_t) blockSize, ++b)
    {
        if (beforeBlock)
        {
            // The inner guard covers the callback on its own, so allocations made by a load do not
            // appear in the outer report checked at the end.
            mivo::test::RealtimeGuard messageThread; // the loader may allocate; it is not the audio thread
            beforeBlock((int) b);
        }

        const int n = (int) std::min((size_t) blockSize, input[0].size() - pos);
        float* ch[] = { out[0].data() + pos, out[1].data() + pos };
        engine.process(ch, ch, 2, n); // in place
    }

    EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
    return out;
}
} // namespace

TEST(ConvolutionEngine, UnitImpulseGivesTheInputAfterTheCrossfade)
{
    ConvolutionEngine engine;
    // Prepared before the load, so the impulse fades in from silence; the comparison with the
    // input therefore starts only after the fade.
    engine.prepare(48000.0, 512);
    ASSERT_TRUE(engine.loadImpulseResponse(impulseBuffer({ { 1.0f } }), 48000.0));

    const auto x = sine(9600, 440.0, 48000.0, 0.5f);
    const auto out = renderEngine(engine, { x, x }, 512);
    const size_t fadeEnd = 960; // 20 ms

    for (size_t i = fadeEnd; i < x.size(); ++i)
    {
        ASSERT_NEAR(out[0][i], x[i], 1e-6f) << i;
        ASSERT_NEAR(out[1][i], x[i], 1e-6f) << i;
    }

    // A 440 Hz sine of 0.5 moves at most about 0.029 per sample at 48000 Hz. The limit leaves a
    // little room for the fade but none for a jump.
    EXPECT_LT(largestStep(out[0], 0, x.size()), 0.05f);
    EXPECT_FALSE(engine.isCrossfading());
}

TEST(ConvolutionEngine, PerChannelImpulsesMatchDirectConvolutionAtOddBlockSizes)
{
    const auto left = decayingNoise(20000, 21);
    const auto right = decayingNoise(17000, 22);
    const auto inL = noise(30000, 23), inR = noise(30000, 24);
    const auto expectedL = directConvolution(inL, left), expectedR = directConvolution(inR, right);

    // A block of 20000 is above the 8192 at which ConvolverBlockSizes caps the head, and 1 is the
    // smallest possible call. Neither may change the result.
    for (const int blockSize : { 1, 333, 512, 20000 })
    {
        ConvolutionEngine engine;
        ASSERT_TRUE(engine.loadImpulseResponse(impulseBuffer({ left, right }), 44100.0)); // before prepare: no fade
        engine.prepare(44100.0, blockSize);
        // The channels have different lengths, and the longer one counts.
        EXPECT_EQ(engine.getImpulseLength(), 20000);

        const auto out = renderEngine(engine, { inL, inR }, blockSize);
        double worst = 0.0;

        for (size_t i = 0; i < inL.size(); ++i)
            worst = std::max({ worst, std::abs(out[0][i] - expectedL[i]), std::abs(out[1][i] - expectedR[i]) });

        EXPECT_LT(worst, 1e-4) << "block size " << blockSize;
    }
}

TEST(ConvolutionEngine, SwitchingImpulsesCrossfadesWithoutClickAndFreesOffTheAudioThread)
{
    ConvolutionEngine engine;
    engine.prepare(48000.0, 256);
    ASSERT_TRUE(engine.loadImpulseResponse(impulseBuffer({ { 1.0f } }), 48000.0));

    const auto x = sine(48000, 440.0, 48000.0, 0.5f);
    const int switchBlock = 40; // 10240 samples in
    const auto out = renderEngine(engine, { x, x }, 256, [&](int block) {
        if (block == switchBlock)
        {
            // Two loads before the audio thread looks: the first set is freed here, never heard.
            ASSERT_TRUE(engine.loadImpulseResponse(impulseBuffer({ { 0.25f } }), 48000.0));
            ASSERT_TRUE(engine.loadImpulseResponse(impulseBuffer({ { -1.0f } }), 48000.0));
            // The impulse of 0.25 was replaced before any block could take it, so it needs no fade
            // and can be freed right here on the loading thread.
            EXPECT_EQ(engine.getNumWaitingSets(), 1); // only the pending one
        }
    });

    const size_t switchAt = (size_t) switchBlock * 256;

    // Without a fade the sign flip would jump by up to 1.0; a 440 Hz sine of 0.5 moves at most ~0.03.
    EXPECT_LT(largestStep(out[0], 1000, out[0].size()), 0.05f);

    for (size_t i = 1000; i < switchAt; ++i)
        ASSERT_NEAR(out[0][i], x[i], 1e-6f) << i;

    // Another 960 samples after the switch the new impulse of -1 plays alone, so the output is the
    // negated input.
    for (size_t i = switchAt + 960; i < x.size(); ++i)
        ASSERT_NEAR(out[1][i], -x[i], 1e-6f) << i;

    // The old convolvers wait for the message thread.
    EXPECT_EQ(engine.getNumWaitingSets(), 1);
    // The audio thread only sets the old convolvers aside. They stay in memory until this call,
    // which has to come from a thread that may free memory.
    engine.releaseRetired();
    EXPECT_EQ(engine.getNumWaitingSets(), 0);
}

TEST(ConvolutionEngine, MonoBlockRunsTheLeftImpulseAndEmptyImpulseFadesToSilence)
{
    ConvolutionEngine engine;
    // The left impulse delays by 1 sample with gain 2, the right one by 2 samples with gain 3, so
    // the output tells which of them ran.
    ASSERT_TRUE(engine.loadImpulseResponse(impulseBuffer({ { 0.0f, 2.0f, 0.0f }, { 0.0f, 0.0f, 3.0f } }), 48000.0));
    engine.prepare(48000.0, 128);

    auto x = noise(1000, 31);
    std::vector<float> y(x.size());
    const float* in[] = { x.data() };
    float* out[] = { y.data() };
    // All 1000 samples go in at once although the engine was prepared for blocks of 128, so a
    // longer call has to be handled as well.
    engine.process(in, out, 1, (int) x.size());

    for (size_t i = 1; i < x.size(); ++i)
        ASSERT_NEAR(y[i], 2.0f * x[i - 1], 1e-5f);

    // An empty buffer is a valid load that means silence. It fades in like any other impulse, and
    // after 960 samples the output is exactly 0.
    ASSERT_TRUE(engine.loadImpulseResponse(juce::AudioBuffer<float>(), 48000.0));
    const auto z = renderEngine(engine, { x, x }, 128);

    for (size_t i = 960; i < x.size(); ++i)
        ASSERT_EQ(z[0][i], 0.0f);
}

TEST(ConvolutionEngine, RefusesAnImpulseTooLongToLoad)
{
    ConvolutionEngine engine;
    engine.prepare(48000.0, 128);
    ASSERT_TRUE(engine.loadImpulseResponse(impulseBuffer({ { 1.0f } }), 48000.0));
    // 1000 samples at a rate of 1 Hz would become 48 million at 48000 Hz. The load is refused, and
    // the impulse of length 1 loaded before stays in use.
    EXPECT_FALSE(engine.loadImpulseResponse(juce::AudioBuffer<float>(1, 1000), 1.0));
    EXPECT_EQ(engine.getImpulseLength(), 1);
}

//==============================================================================
TEST(MultithreadedConvolver, TailWorkOnTheBackgroundThreadMatchesDirectConvolution)
{
    const auto ir = decayingNoise(6000, 41);
    const auto input = noise(20000, 42);
    const auto expected = directConvolution(input, ir);

    // Declared before the convolver, so it is destroyed after it; the convolver may still refer to
    // the thread until its own end.
    MultithreadedConvolver::BackgroundThread thread;
    MultithreadedConvolver conv;
    ASSERT_TRUE(conv.init(128, 1024, ir.data(), (int) ir.size()));
    // 6000 samples exceed two tail blocks of 1024. Without a tail there would be no work to hand
    // over, and the test would prove nothing.
    ASSERT_TRUE(conv.hasTail());
    conv.setBackgroundThread(&thread);
    // Registering the first convolver starts the thread; the test itself makes no start call.
    EXPECT_TRUE(thread.isThreadRunning());
    EXPECT_EQ(thread.getNumUsers(), 1);

    std::vector<float> out(input.size());

    for (size_t pos = 0; pos < input.size(); pos += 128)
    {
        {
            // A new guard for each block keeps the sleep below out of the measurement. Queueing a
            // job and waiting for one both have to pass it.
            mivo::test::RealtimeGuard guard;
            conv.process(input.data() + pos, out.data() + pos, (int) std::min<size_t>(128, input.size() - pos));
            ASSERT_EQ(guard.report(), mivo::test::RealtimeReport {});
        }

        // Like a real audio callback, leave the thread time between blocks.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }

    double worst = 0.0;

    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::abs((double) out[i] - expected[i]));

    EXPECT_LT(worst, 1e-4);
    // Correct output alone would not show this, because the audio thread can run the jobs itself.
    EXPECT_GT(thread.getNumJobsDone(), 0);

    conv.setBackgroundThread(nullptr);
    EXPECT_EQ(thread.getNumUsers(), 0);
}

TEST(MultithreadedConvolver, AudioThreadTakesBackJobsTheThreadHasNotStartedAndDestructionWaits)
{
    const auto ir = decayingNoise(3000, 43);
    const auto input = noise(4096, 44);
    const auto expected = directConvolution(input, ir);

    // A thread that was never started: the jobs run where they are awaited.
    {
        MultithreadedConvolver::BackgroundThread idle;
        MultithreadedConvolver conv;
        ASSERT_TRUE(conv.init(64, 256, ir.data(), (int) ir.size()));
        conv.setBackgroundThread(&idle);
        // The thread is stopped before the first block, so jobs are queued but not picked up. When
        // process needs a result it has to take the job back and run it, or it would wait forever.
        idle.signalThreadShouldExit();
        idle.stopThread(1000);

        const auto out = renderInCalls(input, 64, [&](const float* in, float* o, int n) { conv.process(in, o, n); });

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-4) << i;

        EXPECT_EQ(idle.getNumJobsDone(), 0);
        conv.setBackgroundThread(nullptr);
    }

    // Convolvers destroyed right after queueing a job, many times over: nothing is touched after
    // the memory is gone (the sanitizer builds check that).
    MultithreadedConvolver::BackgroundThread thread;

    // Many rounds on one shared thread vary the timing, so destruction meets jobs that are still
    // queued, running or already finished.
    for (int round = 0; round < 200; ++round)
    {
        auto conv = std::make_unique<MultithreadedConvolver>();
        ASSERT_TRUE(conv->init(64, 256, ir.data(), (int) ir.size()));
        conv->setBackgroundThread(&thread);
        std::vector<float> out(256);
        conv->process(input.data(), out.data(), 256); // one tail block: a job is queued
        // Destroys the convolver without detaching it first. The destructor has to withdraw or
        // await its job and sign off from the thread, which the user count of 0 confirms after the
        // loop.
        conv.reset();
    }

    EXPECT_EQ(thread.getNumUsers(), 0);
}

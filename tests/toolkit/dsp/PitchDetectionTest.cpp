/*
 * Checks the pitch detector from window size to whole buffers. Generated sines, harmonic waves,
 * noise, silence and constant signals go through the single-window call, the search over many
 * windows, and the forms that take a buffer or a range of it. The octave-correcting tracker is
 * driven step by step with raw pitches from a table. The forms differ in how they report a missing
 * pitch: most give 0, while detectPitchOfBuffer gives a negative number.
 */
#include <gtest/gtest.h>

#include "PitchTestSignals.h"
#include "toolkit/dsp/PitchDetection.h"

#include <cmath>
#include <vector>

using mivo::PitchDetection;
using mivo::test::makeSine;

namespace
{
// Uniform noise between -1 and 1. The seed fixes the sequence, so a failing seed can be run again.
std::vector<float> makeNoise(int numSamples, int seed)
{
    juce::Random r(seed);
    std::vector<float> v((size_t) numSamples);

    for (auto& s : v)
        s = r.nextFloat() * 2.0f - 1.0f;

    return v;
}
} // namespace

TEST(PitchDetection, WindowSizeFollowsTheSampleRate)
{
    struct Case { double rate; int window; };
    // In the rows' comments fmin is 2205000 / rate without its fraction, and the number after the
    // arrow is 132300 / fmin, which is then rounded up to a power of two. For 48000 that is 45.9,
    // so 45, then 2940 and a window of 4096.
    const Case cases[] = {
        { 44100.0, 4096 },  // fmin 50 -> 2646
        { 88200.0, 8192 },  // fmin 25 -> 5292
        { 48000.0, 4096 },  // fmin 45 -> 2940
        { 22050.0, 2048 },  // fmin 100 -> 1323
        { 6615000.0, 262144 },  // fmin 0 is taken as 1
        { 1.0, 2 },         // a window of 0 becomes the smallest power of two
        { 0.0, 4096 },      // unusable rates analyse at the nominal rate
        { -5.0, 4096 },
        { std::nan(""), 4096 },
    };

    for (const auto& c : cases)
        EXPECT_EQ(PitchDetection::getWindowSize(c.rate), c.window) << c.rate;
}

TEST(PitchDetection, FindsThePitchOfSteadySines)
{
    struct Case { double frequency; double rate; };
    const Case cases[] = {
        { 220.0, 44100.0 }, { 110.0, 44100.0 }, { 440.0, 44100.0 }, { 1000.0, 44100.0 },
        { 220.0, 48000.0 }, { 220.0, 88200.0 }, { 330.0, 96000.0 },
    };

    for (const auto& c : cases)
    {
        const auto sine = makeSine(c.frequency, c.rate, (int) c.rate); // one second: many windows
        const auto pitch = PitchDetection::detectPitch(sine.data(), (int) sine.size(), c.rate);
        EXPECT_NEAR(pitch, c.frequency, c.frequency * 0.01) << c.frequency << " Hz at " << c.rate;
    }
}

TEST(PitchDetection, NoPitchWithoutAFullWindowOrSignal)
{
    const auto sine = makeSine(220.0, 44100.0, 4096);
    // The signal is exactly one window long, and 0 + 4096 is not below 4096, so no window is
    // analysed at all.
    EXPECT_EQ(PitchDetection::detectPitch(sine.data(), 4096, 44100.0), 0.0); // offset + n must stay below count
    EXPECT_GT(PitchDetection::detectPitch(sine.data(), 4096, 22050.0), 0.0); // a 2048 window fits

    const std::vector<float> silence(44100, 0.0f);
    EXPECT_EQ(PitchDetection::detectPitch(silence.data(), (int) silence.size(), 44100.0), 0.0);
    EXPECT_EQ(PitchDetection::computePitch(silence.data(), 0, 4096), 0.0);

    // A constant has energy but no period, so a check for silence alone would not reject it.
    const std::vector<float> dc(44100, 0.25f);
    EXPECT_EQ(PitchDetection::detectPitch(dc.data(), (int) dc.size(), 44100.0), 0.0);

    EXPECT_EQ(PitchDetection::detectPitch(nullptr, 100000, 44100.0), 0.0);
    // A rate of 0 falls back to the nominal rate and its window of 4096, which meets the same
    // strict limit as above.
    EXPECT_EQ(PitchDetection::detectPitch(sine.data(), 4096, 0.0), 0.0);
    EXPECT_EQ(PitchDetection::computePitch(sine.data(), 0, 3), 0.0);
}

TEST(PitchDetection, ComputePitchUsesThePowerOfTwoPrefix)
{
    // 5000 samples are analysed as 4096: a tail of silence beyond them changes nothing.
    auto signal = makeSine(220.0, 44100.0, 5000);
    const auto withSine = PitchDetection::computePitch(signal.data(), 0, 5000);
    std::fill(signal.begin() + 4096, signal.end(), 0.0f);
    // Exact equality is fair because both calls must analyse the same 4096 samples.
    EXPECT_EQ(PitchDetection::computePitch(signal.data(), 0, 5000), withSine);
    EXPECT_NEAR(withSine, 220.0, 2.2);
}

TEST(PitchDetection, TrackerFollowsAndCorrectsOctaveJumps)
{
    // The pitch fed in, the pitch answered, and the confidence left after the step.
    struct Step { double raw; double expected; int confidence; };
    struct Case { const char* name; std::vector<Step> steps; };

    // After three steps at 200 the confidence is 3, so a raw 100 counts as an octave slip: the
    // answer stays 200 and the confidence stays 3. At confidence 1 the same 100 costs the last
    // point, and the answer is 0. A new pitch is taken only once the confidence is at 0.
    const Case cases[] = {
        { "first pitch is taken", { { 200.0, 200.0, 1 } } },
        { "nothing stays nothing", { { 0.0, 0.0, 0 }, { -3.0, 0.0, 0 } } },
        { "confidence grows to 5", { { 200, 200, 1 }, { 201, 201, 2 }, { 199, 199, 3 }, { 200, 200, 4 }, { 200, 200, 5 }, { 200, 200, 5 } } },
        { "half pitch corrected at confidence 3",
          { { 200, 200, 1 }, { 200, 200, 2 }, { 200, 200, 3 }, { 100, 200, 3 } } },
        { "double pitch corrected at confidence 3",
          { { 200, 200, 1 }, { 200, 200, 2 }, { 200, 200, 3 }, { 400, 200, 3 } } },
        { "a jump at low confidence costs confidence",
          { { 200, 200, 1 }, { 100, 0, 0 }, { 0, 0, 0 } } },
        { "a lost pitch is held while confidence lasts",
          { { 200, 200, 1 }, { 200, 200, 2 }, { 0, 200, 1 }, { 0, 0, 0 }, { 0, 0, 0 }, { 210, 210, 1 } } },
        { "a new pitch after confidence ran out is taken", { { 200, 200, 1 }, { 300, 0, 0 }, { 300, 300, 1 } } },
    };

    for (const auto& c : cases)
    {
        // One state serves all steps of a case, since each result depends on the steps before it,
        // and a fresh one keeps cases apart.
        PitchDetection::TrackerState state;
        int i = 0;

        for (const auto& s : c.steps)
        {
            EXPECT_DOUBLE_EQ(PitchDetection::trackerStep(state, s.raw), s.expected) << c.name << " step " << i;
            EXPECT_EQ(state.confidence, s.confidence) << c.name << " step " << i;
            ++i;
        }
    }
}

TEST(PitchDetection, RangeOfAStereoBufferIsAveragedAndScaled)
{
    const auto sine = makeSine(220.0, 48000.0, 8192);
    juce::AudioSampleBuffer stereo(2, 8192);
    stereo.copyFrom(0, 0, sine.data(), 8192);
    stereo.copyFrom(1, 0, sine.data(), 8192);

    // Analysed as if at 44100 Hz, this tone would read about 202.1 Hz; scaling by 48000 / 44100
    // brings it back to 220.
    EXPECT_NEAR(PitchDetection::detectPitchOfRange(stereo, 0, 8192, 48000.0), 220.0, 2.2);
    // A range of exactly one window is enough here, unlike in detectPitch, which needs more
    // samples than the window holds.
    EXPECT_NEAR(PitchDetection::detectPitchOfRange(stereo, 1000, 4096, 48000.0), 220.0, 2.2);

    // Opposite channels cancel to silence.
    stereo.applyGain(1, 0, 8192, -1.0f);
    EXPECT_EQ(PitchDetection::detectPitchOfRange(stereo, 0, 8192, 48000.0), 0.0);

    // Ranges are clipped to the buffer.
    juce::AudioSampleBuffer mono(1, 8192);
    mono.copyFrom(0, 0, sine.data(), 8192);
    EXPECT_NEAR(PitchDetection::detectPitchOfRange(mono, -50, 100000, 48000.0), 220.0, 2.2);
    // Starting past the last sample leaves an empty range, and the buffer below has no channels;
    // both mean no pitch.
    EXPECT_EQ(PitchDetection::detectPitchOfRange(mono, 9000, 4096, 48000.0), 0.0);
    EXPECT_EQ(PitchDetection::detectPitchOfRange(juce::AudioSampleBuffer(), 0, 4096, 48000.0), 0.0);
}

TEST(PitchDetection, BufferFormGivesMinusOneScaledWithoutPitch)
{
    const auto noise = makeNoise(8192, 42);
    juce::AudioSampleBuffer buffer(1, 8192);
    buffer.copyFrom(0, 0, noise.data(), 8192);
    EXPECT_DOUBLE_EQ(mivo::detectPitchOfBuffer(buffer, 0, 8192, 44100.0), -1.0);

    buffer.clear();
    EXPECT_DOUBLE_EQ(mivo::detectPitchOfBuffer(buffer, 0, 8192, 44100.0), -1.0);
    // The -1 is scaled by the rate like a real pitch, here to about -1.088, so a caller must test
    // for a negative result and not for -1 itself.
    EXPECT_DOUBLE_EQ(mivo::detectPitchOfBuffer(buffer, 0, 8192, 48000.0), -48000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(mivo::detectPitchOfBuffer(buffer, 0, 8192, 0.0), -1.0);

    const auto sine = makeSine(440.0, 44100.0, 8192);
    buffer.copyFrom(0, 0, sine.data(), 8192);
    EXPECT_NEAR(mivo::detectPitchOfBuffer(buffer, 0, 8192, 44100.0), 440.0, 4.4);
}

TEST(PitchDetection, FirstChannelOfAView)
{
    auto sine = makeSine(220.0, 44100.0, 20000);
    float* channels[] = { sine.data() };
    // The view refers to the vector's memory without copying it, so the vector must outlive it.
    const juce::AudioSampleBuffer view(channels, 1, 20000);
    EXPECT_NEAR(PitchDetection::detectPitch(view, 44100.0), 220.0, 2.2);
    EXPECT_EQ(PitchDetection::detectPitch(juce::AudioSampleBuffer(), 44100.0), 0.0);
}

TEST(PitchDetection, HarmonicWavesUpToTheTopOfTheRange)
{
    using Wave = double (*)(double phase);
    // The wave takes a phase from 0 up to 1 for one period. It is a plain function pointer, so the
    // lambdas below can't capture anything.
    struct Shape { const char* name; Wave wave; };
    const Shape shapes[] = {
        { "sine", [](double ph) { return std::sin(2.0 * juce::MathConstants<double>::pi * ph); } },
        { "saw", [](double ph) { return 2.0 * ph - 1.0; } },
        { "square", [](double ph) { return ph < 0.5 ? 1.0 : -1.0; } },
        { "three partials", [](double ph) {
              // The second and third partials are strong, and the third is shifted in phase, which
              // tempts a detector to answer a multiple of the pitch.
              const auto w = 2.0 * juce::MathConstants<double>::pi * ph;
              return std::sin(w) + 0.5 * std::sin(2.0 * w) + 0.3 * std::sin(3.0 * w + 1.0);
          } },
    };

    // Periods shorter than twice the minimum distance (above ~1500 Hz) included.
    for (const auto& shape : shapes)
        for (double f : { 55.0, 261.6, 987.8, 1600.0, 2000.0, 2800.0 })
        {
            std::vector<float> v(4096);

            // fmod keeps the phase below 1, as saw and square need. At 2800 Hz a period is only
            // 15.75 samples, so it also falls between whole samples.
            for (int i = 0; i < 4096; ++i)
                v[(size_t) i] = 0.5f * (float) shape.wave(std::fmod(f * i / 44100.0, 1.0));

            EXPECT_NEAR(PitchDetection::computePitch(v.data(), 0, 4096), f, f * 0.01) << shape.name << " " << f;
        }
}

TEST(PitchDetection, WhiteNoiseHasNoPitch)
{
    // Many seeds, because a single noise could pass by chance.
    for (int seed = 1; seed <= 50; ++seed)
    {
        const auto noise = makeNoise(4096, seed);
        EXPECT_EQ(PitchDetection::computePitch(noise.data(), 0, 4096), 0.0) << "seed " << seed;
    }

    // About a second of noise gives detectPitch several windows, and none of them may bring in a
    // pitch.
    const auto longNoise = makeNoise(44100, 99);
    EXPECT_EQ(PitchDetection::detectPitch(longNoise.data(), 44100, 44100.0), 0.0);
}

#include "tests/scripting/dsp/DspModuleRig.h"

#include "scripting/dsp/modules/Allpass.h"
#include "scripting/dsp/modules/Biquad.h"
#include "scripting/dsp/modules/MidSideEncoder.h"
#include "scripting/dsp/modules/StereoWidener.h"

#include <limits>

using namespace mivo;
using namespace mivo::test;
using namespace mivo::ScriptingDsp;

namespace
{
Samples sine(int n, double frequency, double sampleRate = 44100.0, double amplitude = 0.5)
{
    return generate(n, [=](int i) { return (float) (amplitude * std::sin(juce::MathConstants<double>::twoPi * frequency * i / sampleRate)); });
}

Samples throughJuceFilter(const juce::IIRCoefficients& c, Samples data)
{
    juce::IIRFilter f;
    f.setCoefficients(c);
    f.processSamples(data.data(), (int) data.size());
    return data;
}

double rms(const Samples& s)
{
    double sum = 0.0;

    for (float v : s)
        sum += (double) v * v;

    return std::sqrt(sum / (double) s.size());
}

/** A first-order allpass over a channel whose coefficient is gs[b] in block b. */
Samples referenceAllpass(const Samples& input, int blockSize, const std::vector<float>& gs)
{
    Samples out;
    float s = 0.0f;

    for (size_t i = 0; i < input.size(); ++i)
    {
        const float g = gs[i / (size_t) blockSize];
        const float y = s - g * input[i];
        s = g * y + input[i];
        out.push_back(y);
    }

    return out;
}

/** Dyadic samples, so that halving and summing are exact. */
Samples dyadic(int n, int seed)
{
    return generate(n, [=](int i) { return (float) (((i * 37 + seed * 11) % 64) - 32) / 64.0f; });
}
} // namespace

TEST(BiquadModule, ANewFilterPassesTheBlockUnchanged)
{
    ModuleRig rig("biquad");
    const auto input = sine(512, 1000.0);
    const auto out = rig.process(input, input);
    expectSamples(out[0], input, "left");
    expectSamples(out[1], input, "right");

    EXPECT_EQ(rig.get(Biquad::Frequency), 20000.0);
    EXPECT_EQ(rig.get(Biquad::Q), 1.0);
    EXPECT_EQ(rig.get(Biquad::Gain), 0.0);
    EXPECT_EQ(rig.get(Biquad::Mode), 0.0);

    // An unknown mode as the first change keeps the signal too.
    ModuleRig unknown("biquad");
    unknown.set(Biquad::Mode, 7.0);
    expectSamples(unknown.process(input)[0], input, "mode 7 first");
}

TEST(BiquadModule, ModesUseTheStandardCoefficients)
{
    struct Case
    {
        const char* what;
        int mode;
        double frequency, q, gain;
        juce::IIRCoefficients expected;
    };

    const Case cases[] = {
        { "low pass ignores Q", 0, 1000.0, 5.0, 1.0, juce::IIRCoefficients::makeLowPass(44100.0, 1000.0) },
        { "high pass", 1, 3000.0, 1.0, 1.0, juce::IIRCoefficients::makeHighPass(44100.0, 3000.0) },
        { "low shelf", 2, 500.0, 0.7, 4.0, juce::IIRCoefficients::makeLowShelf(44100.0, 500.0, 0.7, 4.0f) },
        { "high shelf", 3, 5000.0, 1.2, 0.25, juce::IIRCoefficients::makeHighShelf(44100.0, 5000.0, 1.2, 0.25f) },
        { "peak", 4, 2000.0, 0.7, 2.0, juce::IIRCoefficients::makePeakFilter(44100.0, 2000.0, 0.7, 2.0f) },
    };

    const auto input = generate(2048, [](int i) { return (float) std::sin(i * 0.05) * 0.3f + (float) std::sin(i * 1.3) * 0.3f; });

    for (const auto& c : cases)
    {
        ModuleRig rig("biquad");
        rig.set(Biquad::Frequency, c.frequency);
        rig.set(Biquad::Q, c.q);
        rig.set(Biquad::Gain, c.gain);
        rig.set(Biquad::Mode, c.mode);

        Samples left, right;

        for (int block = 0; block < 4; ++block)
        {
            const Samples part(input.begin() + block * 512, input.begin() + (block + 1) * 512);
            const auto out = rig.process(part, part);
            left.insert(left.end(), out[0].begin(), out[0].end());
            right.insert(right.end(), out[1].begin(), out[1].end());
        }

        // JUCE's filter snaps its state at block ends: the reference runs the same blocks.
        Samples expected;
        juce::IIRFilter f;
        f.setCoefficients(c.expected);

        for (int block = 0; block < 4; ++block)
        {
            Samples part(input.begin() + block * 512, input.begin() + (block + 1) * 512);
            f.processSamples(part.data(), 512);
            expected.insert(expected.end(), part.begin(), part.end());
        }

        expectSamples(left, expected, c.what);
        expectSamples(right, expected, c.what);

        // An unknown mode keeps the coefficients.
        rig.set(Biquad::Mode, 7.0);
        const Samples part(input.begin(), input.begin() + 512);
        auto cont = part;
        f.processSamples(cont.data(), 512);
        expectSamples(rig.process(part)[0], cont, c.what);
    }
}

TEST(BiquadModule, SettingsOutOfRangeNeverMakeNaNOrSilence)
{
    struct Case
    {
        const char* what;
        int mode;
        double frequency, q, gain;
        double minimumGain; // of the output RMS against the input RMS
    };

    // A 3 kHz sine through settings that would divide by zero or pass Nyquist. A gain of 0 becomes
    // a deep cut, not silence.
    const Case cases[] = {
        { "peak with gain 0", 4, 200.0, 1.0, 0.0, 0.01 },
        { "low shelf with gain 0", 2, 200.0, 1.0, 0.0, 0.5 },
        { "high shelf with gain 0", 3, 15000.0, 1.0, 0.0, 0.1 },
        { "peak with Q 0", 4, 200.0, 0.0, 1.0, 0.99 },
        { "shelf with a negative Q", 2, 200.0, -1.0, 1.0, 0.99 },
        { "low pass at 0 Hz", 0, 0.0, 1.0, 1.0, 0.0 },
        { "low pass above Nyquist", 0, 30000.0, 1.0, 1.0, 0.9 },
        { "high pass at a negative frequency", 1, -50.0, 1.0, 1.0, 0.9 },
    };

    const auto input = sine(4096, 3000.0);

    for (const auto& c : cases)
    {
        ModuleRig rig("biquad", 44100.0, 4096);
        rig.set(Biquad::Frequency, c.frequency);
        rig.set(Biquad::Q, c.q);
        rig.set(Biquad::Gain, c.gain);
        rig.set(Biquad::Mode, c.mode);

        // The module's own output, before the instance would sanitise a NaN away.
        Biquad direct;
        direct.prepareToPlay(44100.0, 4096);

        for (int i = 0; i < Biquad::numParameters; ++i)
            direct.setParameter(i, (float) rig.get(i));

        Samples data = input;
        float* channels[] = { data.data() };
        direct.processBlock(channels, 1, 4096);

        for (float v : data)
            ASSERT_TRUE(std::isfinite(v)) << c.what;

        EXPECT_GE(rms(data), rms(input) * c.minimumGain) << c.what;
        expectSamples(rig.process(input)[0], data, c.what);
    }

    // Non-finite values are ignored.
    Biquad b;
    b.setParameter(Biquad::Frequency, std::numeric_limits<float>::quiet_NaN());
    b.setParameter(Biquad::Q, std::numeric_limits<float>::infinity());
    EXPECT_EQ(b.getParameter(Biquad::Frequency), 20000.0f);
    EXPECT_EQ(b.getParameter(Biquad::Q), 1.0f);
    EXPECT_EQ(b.getParameter(7), -1.0f);
}

TEST(AllpassModule, MonoUsesTheCoefficientAtOnceStereoRampsOverBlocks)
{
    const int blockSize = 512;
    const int rampBlocks = (int) std::floor(0.3 * 44100.0 / blockSize); // 25
    const auto input = sine(blockSize * 30, 700.0);

    {
        ModuleRig rig("allpass");
        rig.set(Allpass::DelayLeft, 2.0);
        EXPECT_EQ(rig.get(Allpass::DelayLeft), 2.0);
        const Samples part(input.begin(), input.begin() + blockSize);
        expectSamples(rig.process(part)[0], referenceAllpass(part, blockSize, { 0.999f }), "mono, limited to 0.999");
    }

    ModuleRig rig("allpass");
    rig.set(Allpass::DelayLeft, 0.5);
    rig.set(Allpass::DelayRight, -3.0);

    // The coefficients per block, as the linear ramps step them, used within +-0.999.
    auto left = linearRamp(0.0f, 0.5f, rampBlocks, 30);
    auto right = linearRamp(0.0f, -3.0f, rampBlocks, 30);

    for (auto* gs : { &left, &right })
        for (auto& g : *gs)
            g = juce::jlimit(-0.999f, 0.999f, g);

    Samples outL, outR;

    for (int b = 0; b < 30; ++b)
    {
        const Samples part(input.begin() + b * blockSize, input.begin() + (b + 1) * blockSize);
        const auto out = rig.process(part, part);
        outL.insert(outL.end(), out[0].begin(), out[0].end());
        outR.insert(outR.end(), out[1].begin(), out[1].end());
    }

    expectSamples(outL, referenceAllpass(input, blockSize, left), "left ramps to 0.5");
    expectSamples(outR, referenceAllpass(input, blockSize, right), "right ramps to -3, used as -0.999");
}

TEST(AllpassModule, ACoefficientOfZeroIsAOneSampleDelay)
{
    ModuleRig rig("allpass");
    const auto out = rig.process({ 1, 2, 3, 4 }, { 5, 6, 7, 8 });
    expectSamples(out[0], { 0, 1, 2, 3 }, "left");
    expectSamples(out[1], { 0, 5, 6, 7 }, "right");
}

TEST(MidSideModule, WidthSetsTheStereoImage)
{
    struct Case
    {
        float width;
        float l, r, expectedL, expectedR;
    };

    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f, 0.5f, 0.5f },   { 1.0f, 1.0f, 0.0f, 1.0f, 0.0f },  { 2.0f, 1.0f, 0.0f, 1.5f, -0.5f },
        { 0.5f, 0.25f, -0.75f, 0.0f, -0.5f }, { 0.0f, -1.0f, 1.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ModuleRig rig("ms_encoder");
        rig.set(0, c.width);
        EXPECT_EQ(rig.get(0), c.width);
        const auto out = rig.process(constant(8, c.l), constant(8, c.r));
        expectSamples(out[0], constant(8, c.expectedL), "left");
        expectSamples(out[1], constant(8, c.expectedR), "right");
    }

    // Width 1 returns any input; one channel is left alone.
    ModuleRig rig("ms_encoder");
    const auto a = dyadic(256, 1), b = dyadic(256, 2);
    const auto out = rig.process(a, b);
    expectSamples(out[0], a, "left");
    expectSamples(out[1], b, "right");
    rig.set(0, 0.0);
    expectSamples(rig.process(a)[0], a, "mono");
}

TEST(StereoModule, WithoutPseudoStereoItDelaysByThreeSamples)
{
    ModuleRig rig("stereo");
    EXPECT_EQ(rig.get(StereoWidener::Width), 1.0);
    EXPECT_EQ(rig.get(StereoWidener::PseudoStereoAmount), 0.0);

    const auto a = dyadic(512, 3), b = dyadic(512, 4);
    const auto out = rig.process(a, b);
    const auto delayed = [](const Samples& s) { return generate(512, [&](int i) { return i < 3 ? 0.0f : s[(size_t) i - 3]; }); };
    expectSamples(out[0], delayed(a), "left");
    expectSamples(out[1], delayed(b), "right");

    rig.set(StereoWidener::PseudoStereoAmount, 3.0);
    EXPECT_EQ(rig.get(StereoWidener::PseudoStereoAmount), 1.0);

    // Width 0 after the stages: both channels carry the same signal.
    rig.set(StereoWidener::Width, 0.0);

    for (int block = 0; block < 40; ++block)
    {
        const auto mono = rig.process(sine(512, 440.0), sine(512, 220.0));
        ASSERT_EQ(mono[0], mono[1]) << block;
    }

    // A channel with a NaN is cleared before the stages.
    StereoWidener direct;
    direct.prepareToPlay(44100.0, 8);
    Samples l = constant(8, 0.5f), r = constant(8, 0.25f);
    l[4] = std::numeric_limits<float>::quiet_NaN();
    float* channels[] = { l.data(), r.data() };
    direct.processBlock(channels, 2, 8);
    expectSamples(l, constant(8, 0.0f), "cleared left");
    expectSamples(r, { 0.0f, 0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f }, "right, three samples late");
}

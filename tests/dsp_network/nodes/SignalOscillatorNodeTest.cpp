/*
 * Renders the oscillator and FM nodes and compares them with waveforms calculated from frequency
 * and sample rate. The oscillator adds to its input, so most tests feed it silence to see the bare
 * waveform. Phase, gate and mode persist in the rig between renders; tests that check exact sample
 * positions therefore start from a new rig or call reset first. Polyphonic state is selected
 * through a PolyHandler, whose scoped voice setter decides which voice a render or parameter
 * change reaches. Some tests read the voice state directly to check phase and gain.
 */
#include "SignalNodeRig.h"
#include "common/RealtimeGuard.h"
#include "dsp_network/nodes/oscillators/OscillatorNodes.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
std::vector<std::vector<float>> silence(int channels, int length)
{
    return std::vector<std::vector<float>>((size_t) channels, std::vector<float>((size_t) length, 0.0f));
}
} // namespace

TEST(SignalOscillatorNodes, SineFollowsTheSineFunctionInBlocksAndFrames)
{
    const double sr = 44100.0;

    for (bool frames : { false, true })
    {
        auto rig = SignalNodeRig::make<core::oscillator<1>>();
        // 441 Hz at 44100 Hz gives a period of exactly 100 samples, so the run covers 441 periods
        // and a drifting phase would break the tolerance.
        rig.set("Frequency", 441.0);
        rig.prepare(sr, 2);

        auto d = silence(2, 44100);
        rig.run(d, frames);

        for (size_t i = 0; i < d[0].size(); ++i)
        {
            const double expected = std::sin(2.0 * juce::MathConstants<double>::pi * 441.0 * (double) i / sr);
            ASSERT_NEAR(d[0][i], expected, 2.0e-6) << i;
            // The second channel of a stereo signal must equal the first bit for bit.
            ASSERT_EQ(d[1][i], d[0][i]);
        }
    }
}

TEST(SignalOscillatorNodes, WaveformsAddToTheInputWithTheirShapes)
{
    auto rig = SignalNodeRig::make<core::oscillator<1>>();
    // 48000 / 100 = 480 samples per period, so each buffer holds one period: index 120 is a
    // quarter, 240 the middle and 360 three quarters.
    rig.set("Frequency", 100.0);
    rig.prepare(48000.0, 1);

    // A constant input stays under the waveform.
    std::vector<std::vector<float>> d { std::vector<float>(480, 0.5f) };
    rig.processBlocks(d);
    EXPECT_FLOAT_EQ(d[0][0], 0.5f);
    // The sine's peak of 1 on top of the constant 0.5.
    EXPECT_NEAR(d[0][120], 1.5f, 1.0e-5f);

    // Square: exactly -1 for the first half of the period, +1 for the second.
    rig.set("Mode", 3.0);
    // Without the reset the phase would continue from the previous render; the indices below count
    // from the start of a period.
    rig.reset();
    auto sq = silence(1, 480);
    rig.processBlocks(sq);

    // The jumps lie at 0, 240 and 480. Two samples on either side of each are left out, because
    // only the flat parts have to be exact.
    for (size_t i = 2; i < 238; ++i)
        ASSERT_EQ(sq[0][i], -1.0f) << i;

    for (size_t i = 242; i < 478; ++i)
        ASSERT_EQ(sq[0][i], 1.0f) << i;

    // Triangle (2.9 truncates to 2): 0 at the start, +1 a quarter in, -1 at three quarters
    // (less the corner rounding of 4/3 of a step).
    rig.set("Mode", 2.9);
    EXPECT_EQ(rig.object<core::oscillator<1>>().getMode(), 2);
    rig.reset();
    auto tri = silence(1, 480);
    rig.processBlocks(tri);
    // One step is 100 / 48000 = 0.00208 of a period, so the corner takes off 0.00278 and the peak
    // is about 0.9972.
    const float corner = 4.0f / 3.0f * (100.0f / 48000.0f);
    EXPECT_NEAR(tri[0][120], 1.0f - corner, 1.0e-5f);
    EXPECT_NEAR(tri[0][360], -1.0f + corner, 1.0e-5f);
    EXPECT_NEAR(tri[0][60], 0.5f, 1.0e-5f);

    // Saw rises from -1 to +1 over the period.
    rig.set("Mode", 1.0);
    rig.reset();
    auto saw = silence(1, 480);
    rig.processBlocks(saw);
    EXPECT_NEAR(saw[0][240], 0.0f, 1.0e-5f);
    // On the line from -1 to +1, index 10 is -1 + 2 * 10 / 480 = -0.958; index 470 mirrors it at
    // 0.958.
    EXPECT_LT(saw[0][10], -0.9f);
    EXPECT_GT(saw[0][470], 0.9f);

    // Noise stays in -1..1 and is not constant.
    rig.set("Mode", 4.0);
    auto noise = silence(1, 480);
    rig.processBlocks(noise);
    // Rules out silence; the loop below checks the range, with +1 itself excluded.
    EXPECT_GT(rms(noise[0]), 0.3);

    for (float s : noise[0])
        ASSERT_TRUE(s >= -1.0f && s < 1.0f);
}

TEST(SignalOscillatorNodes, ChannelCountsGateAndNyquist)
{
    auto rig = SignalNodeRig::make<core::oscillator<1>>();
    rig.set("Frequency", 1000.0);
    rig.prepare(44100.0, 3);

    auto three = silence(3, 64);
    rig.processBlocks(three);
    EXPECT_GT(rms(three[0]), 0.1);
    // With three channels only the first gets the waveform, unlike the stereo case, where both do.
    EXPECT_EQ(rms(three[1]), 0.0);
    EXPECT_EQ(rms(three[2]), 0.0);

    rig.set("Gate", 0.0);
    auto closed = silence(2, 64);
    rig.processBlocks(closed);
    EXPECT_EQ(rms(closed[0]), 0.0);

    // Opening the gate restarts the waveform at its start.
    rig.set("Gate", 1.0);
    auto opened = silence(1, 4);
    rig.processBlocks(opened);
    // A sine starts at exactly 0, and the input is silent, so an exact comparison works.
    EXPECT_EQ(opened[0][0], 0.0f);

    // 20 kHz with ratio 2 lies above half the rate: silence.
    rig.set("Frequency", 20000.0);
    rig.set("Freq Ratio", 2.0);
    // 20000 * 2 = 40000 Hz against half the rate of 22050 Hz: the product counts, not the
    // frequency parameter alone.
    auto high = silence(2, 64);
    rig.processBlocks(high);
    EXPECT_EQ(rms(high[0]), 0.0);
}

TEST(SignalOscillatorNodes, NoteOnSetsTheFrequencyAndVoicesKeepTheirOwnPhase)
{
    snex::Types::PolyHandler handler(true);
    auto rig = SignalNodeRig::make<core::oscillator<256>>();
    rig.prepare(44100.0, 1, 512, &handler);
    auto& osc = rig.object<core::oscillator<256>>();

    // Note 69 is the A at 440 Hz, which must replace the frequency from the parameter defaults.
    mivo::MivoEvent on(mivo::MivoEvent::Type::NoteOn, 69, 100);
    rig.node->handleMivoEvent(on);
    EXPECT_DOUBLE_EQ(osc.getFrequency(), 440.0);

    // Frames rendered for voice 3 advance voice 3 only (each frame resolves its voice).
    {
        snex::Types::PolyHandler::ScopedVoiceSetter v(handler, 3);
        auto d = silence(1, 100);
        rig.processFrames(d);
    }

    EXPECT_GT(osc.voiceData.data.getVoice(3).uptime, 0.0);
    // Voice 4 was never rendered, so its phase must still be at the start.
    EXPECT_EQ(osc.voiceData.data.getVoice(4).uptime, 0.0);

    {
        // A parameter set while a voice is active changes that voice alone: voice 3 keeps its gain
        // of 1.
        snex::Types::PolyHandler::ScopedVoiceSetter v(handler, 4);
        rig.set("Gain", 0.25);
    }

    EXPECT_EQ(osc.voiceData.data.getVoice(4).gain, 0.25f);
    EXPECT_EQ(osc.voiceData.data.getVoice(3).gain, 1.0f);
}

TEST(SignalOscillatorNodes, PhaseStaysInRangeOverLongRuns)
{
    // At the largest increment the position would pass 2^31 table units after about 48 s.
    auto rig = SignalNodeRig::make<core::oscillator<1>>();
    rig.set("Frequency", 20000.0);
    rig.set("Freq Ratio", 1.0);
    rig.prepare(40000.0, 1);
    auto& v = rig.object<core::oscillator<1>>().voiceData.data.getVoice(0);
    // Puts the phase 648 units short of 2^31 by hand instead of rendering for that long. A single
    // advance must bring it back into the table range of 0 to 2048.
    v.uptime = 2147483000.0;
    v.advance(0.0);
    EXPECT_LT(v.uptime, 2048.0);
    EXPECT_GE(v.uptime, 0.0);

    auto fmRig = SignalNodeRig::make<core::fm>();
    fmRig.prepare(44100.0, 1);
    fmRig.set("Frequency", 20000.0);
    fmRig.set("FreqMultiplier", 12.0);
    fmRig.set("Modulator", 1.0);

    // Ten seconds of strong FM with negative excursions.
    auto d = sine(1, 441000, 50.0, 44100.0, -1.0f);
    fmRig.processBlocks(d);

    // The input itself is full scale, so the bound also shows that the FM output replaces it
    // instead of adding to it.
    for (float s : d[0])
        ASSERT_TRUE(s >= -1.0001f && s <= 1.0001f);

    const auto& state = fmRig.object<core::fm>().state.getVoice(0).osc;
    // Downward modulation can move the phase backwards, so it has to wrap at the lower end as well
    // as the upper.
    EXPECT_GE(state.uptime, 0.0);
    EXPECT_LT(state.uptime, 2048.0);
}

TEST(SignalOscillatorNodes, FmWithoutModulationIsASineAtFrequencyTimesMultiplier)
{
    auto rig = SignalNodeRig::make<core::fm>();
    rig.prepare(44100.0, 2);
    rig.set("Frequency", 441.0);
    rig.set("FreqMultiplier", 2.0);

    auto d = silence(2, 1000);
    RealtimeGuard guard;
    rig.processBlocks(d);
    EXPECT_EQ(guard.report(), RealtimeReport {});

    // 441 * 2 = 882 Hz; silence as input means no frequency modulation.
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_NEAR(d[0][i], std::sin(2.0 * juce::MathConstants<double>::pi * 882.0 * (double) i / 44100.0), 2.0e-6) << i;

    EXPECT_EQ(rms(d[1]), 0.0) << "channel 1 is not touched";

    // A closed gate passes the input and resets the phase.
    rig.set("Gate", 0.0);
    auto in = sine(1, 64, 1000.0, 44100.0);
    const auto copy = in;
    rig.processBlocks(in);
    // The comparison is exact: with the gate closed, the signal must leave the node unaltered.
    EXPECT_EQ(in, copy);
    EXPECT_EQ(rig.object<core::fm>().state.getVoice(0).osc.uptime, 0.0);
}

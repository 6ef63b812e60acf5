/*
 * Exercises the convolution node from file loading to rendered audio, mostly through
 * ConvolutionRig, which binds an impulse file the way a data slot would. A file bound before
 * prepare() is resampled to the host rate and becomes the engine's prepared impulse. Later changes
 * of damping or high cut only request a rebuild, which then runs on the message thread, while a
 * file bound later is crossfaded in during processing. The wet signal comes out at half level,
 * hence the factor 0.5 in the expected values. Most tests compare the output with a known delay,
 * gain or direct convolution.
 */
#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "dsp_network/convolution/ConvolutionReference.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/AudioFileRig.h"
#include "dsp_network/nodes/SignalNodeRig.h"
#include "dsp_network/nodes/convolution/ConvolutionNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
mivo::MultiChannelAudioBuffer::Ptr makeFile(std::vector<std::vector<float>> channels, double rate, const juce::String& name = "ir.wav")
{
    return makeAudioFile(channels, rate, name);
}

std::vector<float> noise(int n, unsigned seed, float amplitude = 0.5f)
{
    return mivo::test::uniformNoise(n, seed, amplitude);
}

using mivo::test::directConvolution;

/** A convolution node with its file bound, as a data slot binds it. */
struct ConvolutionRig
{
    // Binding in the constructor means that the file is already known when a test calls prepare().
    explicit ConvolutionRig(mivo::MultiChannelAudioBuffer::Ptr f) : rig(SignalNodeRig::make<filters::convolution>()), file(f)
    {
        bind();
    }

    // Passes a raw pointer to the node, while the file member keeps the buffer alive. After
    // assigning another file, bind() has to be called again, or the node is never told about it.
    void bind() { rig.node->bindExternalData(snex::ExternalData(file.get()), 0); }

    filters::convolution& node() { return rig.object<filters::convolution>(); }

    SignalNodeRig rig;
    mivo::MultiChannelAudioBuffer::Ptr file;
};

constexpr int fadeSamples(double rate) { return (int) (rate * 0.02) + 1; }
} // namespace

TEST(ConvolutionNode, UnitImpulseGivesHalfTheInputAfterTheCrossfade)
{
    // An impulse of a single 1.0 returns its input unchanged by the convolution, so the output
    // shows just the node's own level.
    ConvolutionRig r(makeFile({ { 1.0f } }, 44100.0));
    r.rig.prepare(44100.0, 2, 512);

    auto x = sine(2, 44100, 440.0, 44100.0, 0.8f);
    auto expected = x;
    r.rig.run(x, false, 512);

    for (int c = 0; c < 2; ++c)
        for (size_t i = (size_t) fadeSamples(44100.0); i < x[0].size(); ++i)
            ASSERT_NEAR(x[(size_t) c][i], 0.5f * expected[(size_t) c][i], 1e-5f) << "channel " << c << " sample " << i;
}

TEST(ConvolutionNode, ImpulseOfAnotherRateIsResampledAndAMonoFileFeedsBothChannels)
{
    struct Case
    {
        double fileRate, hostRate;
        int fileLength, expectedLength;
    };

    // 48 kHz at 44.1 kHz is 0.91875 of the length; a file without a usable rate is taken as it is.
    for (const auto& c : { Case { 48000.0, 44100.0, 48000, 44100 }, Case { 44100.0, 44100.0, 1000, 1000 },
                           Case { 0.0, 44100.0, 1000, 1000 }, Case { -1.0, 48000.0, 777, 777 } })
    {
        auto ir = noise(c.fileLength, 3);
        ConvolutionRig r(makeFile({ ir }, c.fileRate));
        r.rig.prepare(c.hostRate, 2, 256);
        EXPECT_EQ(r.node().getEngine().getImpulseLength(), c.expectedLength) << c.fileRate;

        const auto& prepared = r.node().getEngine().getPreparedImpulse();
        // The file has one channel but the node was prepared with two, so the impulse has to be
        // spread to both.
        ASSERT_EQ(prepared.getNumChannels(), 2);

        for (int i = 0; i < prepared.getNumSamples(); ++i)
            ASSERT_EQ(prepared.getSample(0, i), prepared.getSample(1, i));
    }
}

TEST(ConvolutionNode, FrameContextIsRefusedWithErrorFive)
{
    ConvolutionRig r(makeFile({ { 1.0f } }, 44100.0));

    try
    {
        // SignalNodeRig takes rate, channels, block size, so the 1 is the block size, which means
        // processing frame by frame.
        r.rig.prepare(44100.0, 2, 1);
        // Reached only if prepare() did not throw; FAIL() then leaves the test at once.
        FAIL() << "no error";
    }
    catch (Error& e)
    {
        EXPECT_EQ(e.error, (uint32_t) Error::IllegalFrameCall);
    }

    // In a network the error is kept for the node.
    NetworkRig net(networkTree("net", node("container.chain", "net", { node("filters.convolution", "conv") })));
    auto* n = net.network->getNodeWithId("conv");
    ASSERT_NE(n, nullptr) << net.network->getLastCreationError();
    EXPECT_EQ(n->getNodeDescription(), "A convolution reverb node");
    // NetworkRig takes the block size before the channel count, the other way round from
    // SignalNodeRig. Here the exception does not escape: the network catches it and stores it for
    // the node.
    net.prepare(44100.0, 1, 2);
    EXPECT_FALSE(net.network->getExceptionHandler().isEmpty());
    // A valid block size has to clear the stored error, so that a node can recover without being
    // created again.
    net.prepare(44100.0, 512, 2);
    EXPECT_TRUE(net.network->getExceptionHandler().isEmpty());

    auto params = n->getParameterTree();
    const juce::StringArray ids { "Gate", "Predelay", "Damping", "HiCut", "Multithread" };
    // The loop below indexes both lists by position, so equal sizes come first. The order of the
    // parameters is part of the check.
    ASSERT_EQ(params.getNumChildren(), ids.size());

    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(params.getChild(i)[GraphIds::ID].toString(), ids[i]);
}

TEST(ConvolutionNode, LongImpulseMatchesDirectConvolutionWithAndWithoutTheBackgroundThread)
{
    // Different seeds keep the impulse and the input unrelated. At 20000 samples the impulse spans
    // many blocks of 256, so its late parts are tested too.
    const auto ir = noise(20000, 5, 0.3f);
    const auto input = noise(60000, 6);
    const auto expected = directConvolution(input, ir);

    for (const bool threaded : { false, true })
    {
        SCOPED_TRACE(threaded ? "background thread" : "audio thread");
        ConvolutionRig r(makeFile({ ir }, 48000.0));
        // Set before prepare(), so the engine is built for the chosen mode from the start and both
        // runs can be compared from sample 0.
        r.rig.set("Multithread", threaded ? 1.0 : 0.0);
        r.rig.prepare(48000.0, 1, 256);
        r.rig.reset();
        EXPECT_EQ(r.node().isUsingBackgroundThread(), threaded);

        // The impulse went in at preparation: no crossfade.
        std::vector<std::vector<float>> x { input };
        r.rig.run(x, false, 256);

        double worst = 0.0;

        for (size_t i = 0; i < input.size(); ++i)
            worst = std::max(worst, std::abs((double) x[0][i] - 0.5 * expected[i]));

        // The largest single error counts, not an average, so one misplaced or late partition
        // cannot hide among 60000 correct samples.
        EXPECT_LT(worst, 1e-4);
        auto& thread = r.node().getEngine().getBackgroundThread();
        EXPECT_EQ(thread.isThreadRunning(), threaded);
        // Users must be registered only while the thread is in use. The count returns to 0 further
        // down when offline rendering begins.
        EXPECT_EQ(thread.getNumUsers(), threaded ? 2 : 0);

        if (! threaded)
            EXPECT_EQ(thread.getNumJobsDone(), 0);

        // Offline rendering takes the thread away; the switch itself stays on.
        r.node().nonRealtimeModeChanged(true);
        EXPECT_FALSE(r.node().isUsingBackgroundThread());
        EXPECT_EQ(thread.getNumUsers(), 0);
        r.node().nonRealtimeModeChanged(false);
        // Leaving offline mode restores whatever the Multithread parameter says, so the run
        // without the thread must not gain one here.
        EXPECT_EQ(r.node().isUsingBackgroundThread(), threaded);
    }
}

TEST(ConvolutionNode, GateOffFadesOutOverSixtyMillisecondsThenStopsAndGateOnFadesBackIn)
{
    constexpr double rate = 48000.0;
    ConvolutionRig r(makeFile({ { 1.0f } }, rate));
    r.rig.prepare(rate, 2, 480);

    auto x = sine(2, 48000, 300.0, rate, 0.5f);
    const auto dry = x;
    r.rig.run(x, false, 480); // one second: the impulse is in

    auto y = dry;
    r.rig.set("Gate", 0.0);
    r.rig.run(y, false, 480);
    // The cast applies to the rate alone, and the rest is integer arithmetic: 48000 * 60 / 1000 =
    // 2880, exactly six blocks of 480.
    const int ramp = (int) rate * 60 / 1000; // 2880 samples

    // The wet signal falls as 1 - g^2 over the ramp, then nothing comes out.
    for (int i = 0; i < ramp; i += 480)
    {
        // Checked at the block starts. At i = 1440, g is 0.5, so the wet level is 0.5 * (1 - 0.25)
        // = 0.375 of the dry sample.
        const float g = (float) i / (float) ramp;
        EXPECT_NEAR(y[0][(size_t) i], 0.5f * (1.0f - g * g) * dry[0][(size_t) i], 1e-4f) << i;
    }

    // Exactly 0 is demanded, not just a small value: after the ramp the node has stopped and
    // leaves no residue.
    for (size_t i = (size_t) ramp; i < y[0].size(); ++i)
        ASSERT_EQ(y[0][i], 0.0f) << i;

    auto z = dry;
    r.rig.set("Gate", 1.0);
    r.rig.run(z, false, 480);

    // Rising from silence without a jump, back at half the input after the ramp.
    EXPECT_NEAR(z[0][0], 0.0f, 1e-6f);
    float largestStep = 0.0f;

    for (size_t i = 1; i < (size_t) ramp; ++i)
        largestStep = std::max(largestStep, std::abs(z[0][i] - z[0][i - 1]));

    // At half level this 300 Hz sine moves by at most about 0.0098 per sample (0.25 * 2 * pi * 300
    // / 48000). The limit is about twice that, so the fade itself passes but a click would not.
    EXPECT_LT(largestStep, 0.02f);

    // One extra block of 480 samples after the ramp allows the end of the fade to fall inside a
    // block.
    for (size_t i = (size_t) ramp + 480; i < z[0].size(); ++i)
        ASSERT_NEAR(z[0][i], 0.5f * dry[0][i], 1e-5f) << i;
}

TEST(ConvolutionNode, PredelayDelaysTheWetSignalAndIsLimitedByTheDelayLine)
{
    struct Case
    {
        double ms;
        int expectedDelay;
    };

    // 10 ms at 44.1 kHz is 441 samples; 1000 ms stops at the 4095 samples of the lines.
    for (const auto& c : { Case { 10.0, 441 }, Case { 1000.0, 4095 } })
    {
        ConvolutionRig r(makeFile({ { 1.0f } }, 44100.0));
        r.rig.set("Predelay", c.ms);
        r.rig.prepare(44100.0, 1, 512);
        r.rig.reset();

        // The impulse at 2000 leaves room for the longest delay: 2000 + 4095 = 6095 is still
        // inside the 10000 samples. The first run thus flushes the line before the second one
        // starts.
        auto x = impulse(1, 10000, 2000);
        r.rig.run(x, false, 512);
        EXPECT_EQ(firstNonZero(x[0]), 2000 + c.expectedDelay) << c.ms;
        EXPECT_NEAR(x[0][(size_t) (2000 + c.expectedDelay)], 0.5f, 1e-5f);

        // Back to 0: the wet signal is not delayed any more (a request for 0 is not lost).
        r.rig.set("Predelay", 0.0);
        auto y = impulse(1, 10000, 7000);
        r.rig.run(y, false, 512);
        EXPECT_EQ(firstNonZero(y[0]), 7000) << c.ms;
    }
}

TEST(ConvolutionNode, DampingAndHighCutShapeTheImpulseOnlyWhenSet)
{
    const auto ir = noise(8000, 9);
    ConvolutionRig r(makeFile({ ir }, 44100.0));
    r.rig.prepare(44100.0, 2, 512);

    // Returns a deep copy, because the engine replaces its prepared impulse on each rebuild and
    // the tests compare the states before and after.
    auto impulseNow = [&]
    {
        juce::AudioBuffer<float> b;
        b.makeCopyOf(r.node().getEngine().getPreparedImpulse());
        return b;
    };

    // 0 dB damping and a 20 kHz high cut leave the file as it is.
    auto plain = impulseNow();
    for (int i = 0; i < 8000; ++i)
        ASSERT_EQ(plain.getSample(0, i), ir[(size_t) i]);

    r.rig.set("Damping", -20.0);
    // The setter only marks the impulse as outdated. This call runs the pending update
    // immediately, so the test needs no message loop.
    r.node().handleUpdateNowIfNeeded(); // the message thread's turn
    auto damped = impulseNow();
    // -20 dB as a factor, the floor that the damping curve falls towards. Halfway through the 8000
    // samples the factor is 0.9 * exp(-2) + 0.1, about 0.222, while the first sample keeps its
    // full level.
    const float g = 0.1f;
    EXPECT_FLOAT_EQ(damped.getSample(0, 0), ir[0]);
    EXPECT_NEAR(damped.getSample(0, 4000), ir[4000] * ((1.0f - g) * std::exp(-2.0f) + g), 1e-6f);

    // Damping goes back to 0 first, so that the smoother tail measured below comes from the high
    // cut alone and not from a lower level.
    r.rig.set("Damping", 0.0);
    r.rig.set("HiCut", 1000.0);
    r.node().handleUpdateNowIfNeeded();
    auto cut = impulseNow();

    // The end of the impulse loses its high frequencies: sample-to-sample changes shrink.
    auto roughness = [](const juce::AudioBuffer<float>& b, int from, int to)
    {
        // Adds up the absolute steps between neighbouring samples. Starting at from + 1 keeps the
        // first difference inside the range.
        double sum = 0.0;
        for (int i = from + 1; i < to; ++i)
            sum += std::abs(b.getSample(0, i) - b.getSample(0, i - 1));
        return sum;
    };

    EXPECT_LT(roughness(cut, 6000, 8000), 0.5 * roughness(plain, 6000, 8000));

    // At a host rate where 20 kHz lies above Nyquist the filter stays stable.
    r.rig.prepare(22050.0, 2, 512);
    // Nyquist is 11025 Hz at this rate, so the requested 15 kHz cannot be realised as it stands.
    // An unstable filter would show up as non-finite or huge samples, which the limit of 10
    // catches.
    r.rig.set("HiCut", 15000.0);
    r.node().handleUpdateNowIfNeeded();
    auto low = impulseNow();

    for (int i = 0; i < low.getNumSamples(); ++i)
        ASSERT_TRUE(std::isfinite(low.getSample(0, i)) && std::abs(low.getSample(0, i)) < 10.0f) << i;
}

TEST(ConvolutionNode, DampingAndHighCutModulatedOnTheAudioThreadAreBuiltOnTheMessageThread)
{
    const auto ir = noise(8000, 9);
    ConvolutionRig r(makeFile({ ir }, 44100.0));
    r.rig.prepare(44100.0, 2, 512);
    auto& engine = r.node().getEngine();
    auto x = sine(2, 512, 440.0, 44100.0, 0.5f);

    struct Change
    {
        const char* parameter;
        double value;
    };

    // Each change between two blocks, as a modulation source sends it on the audio thread.
    for (const auto& c : { Change { "Damping", -20.0 }, Change { "HiCut", 1000.0 }, Change { "Damping", -6.0 } })
    {
        SCOPED_TRACE(c.parameter);
        // Sample 6000 lies late in the impulse, where both damping and high cut have an effect.
        // Sample 0 would not do, as damping leaves it unchanged.
        const float before = engine.getPreparedImpulse().getSample(0, 6000);
        const auto& list = r.rig.node->getParameterList();
        // Looked up before the guard opens, so the guarded section holds only what the audio
        // thread does: a block, the parameter callback and another block.
        const auto* target = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.getId() == c.parameter; });
        ASSERT_NE(target, list.end());

        {
            mivo::test::RealtimeGuard guard;
            r.rig.processBlocks(x, 512);
            target->callback.call(c.value);
            r.rig.processBlocks(x, 512);
            EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
        }

        // The impulse is built afterwards, on the message thread's tick.
        EXPECT_TRUE(r.node().isUpdatePending());
        // The callback must not touch the impulse itself. The old value still stands here because
        // the message loop has not run yet.
        EXPECT_EQ(engine.getPreparedImpulse().getSample(0, 6000), before);
        // Lets the message loop run until the rebuild is done; only then may the impulse differ.
        EXPECT_TRUE(mivo::test::pumpUntil([&] { return ! r.node().isUpdatePending(); }));
        EXPECT_NE(engine.getPreparedImpulse().getSample(0, 6000), before);
    }

    // Damping -6 dB with the 1 kHz high cut still on, as a synchronous build gives it.
    ConvolutionRig reference(makeFile({ ir }, 44100.0));
    // Set before prepare(), so this impulse is built in one go. The exact comparison below also
    // proves that each rebuild starts from the file: nothing of the earlier -20 dB may remain in
    // the engine's impulse.
    reference.rig.set("Damping", -6.0);
    reference.rig.set("HiCut", 1000.0);
    reference.rig.prepare(44100.0, 2, 512);
    const auto& a = engine.getPreparedImpulse();
    const auto& b = reference.node().getEngine().getPreparedImpulse();
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());

    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ(a.getSample(0, i), b.getSample(0, i)) << i;
}

TEST(ConvolutionNode, NewFilesCrossfadeAndRetiredConvolversNeverPileUp)
{
    ConvolutionRig r(makeFile({ { 1.0f } }, 44100.0));
    r.rig.prepare(44100.0, 2, 512);
    auto& engine = r.node().getEngine();

    // Many impulse changes in a row while audio runs: each load frees what the audio thread retired.
    for (int round = 0; round < 40; ++round)
    {
        // The polarity flips each round, starting with -1 because the rig began with +1, so every
        // load really changes the sound and needs a crossfade.
        r.file = makeFile({ { round % 2 == 0 ? -1.0f : 1.0f } }, 44100.0, "ir" + juce::String(round));
        r.bind();

        // 2048 samples are four blocks and longer than the 883-sample crossfade, so each fade can
        // finish before the next file arrives.
        auto x = sine(2, 2048, 440.0, 44100.0, 0.5f);
        r.rig.run(x, false, 512);
        // Checked every round, because a slow build-up would be harder to pin down after all 40
        // loads.
        ASSERT_LE(engine.getNumWaitingSets(), 2);
    }

    // No audio is running now, so whatever was retired last can be freed and the count has to
    // reach 0.
    engine.releaseRetired();
    EXPECT_EQ(engine.getNumWaitingSets(), 0);
}

TEST(ConvolutionNode, NonFiniteInputIsSilencedAndAnEmptyFileGivesSilence)
{
    ConvolutionRig r(makeFile({ { 1.0f } }, 44100.0));
    r.rig.prepare(44100.0, 1, 64);
    r.rig.reset();

    // A whole block of NaN. Since NaN never compares equal, the check for 0 fails if even one of
    // them gets through.
    std::vector<std::vector<float>> x { std::vector<float>(64, std::numeric_limits<float>::quiet_NaN()) };
    r.rig.run(x, false, 64);

    for (auto s : x[0])
        ASSERT_EQ(s, 0.0f);

    // A buffer without any content replaces the loaded impulse, and binding it again makes the
    // node fade to silence.
    r.file = new mivo::MultiChannelAudioBuffer();
    r.bind();
    auto y = sine(1, 4096, 440.0, 44100.0);
    r.rig.run(y, false, 64);

    // The first 2048 samples are skipped, since the old impulse may still be heard during the
    // 883-sample crossfade. After that the output has to be exactly 0.
    for (size_t i = 2048; i < y[0].size(); ++i)
        ASSERT_EQ(y[0][i], 0.0f);
}

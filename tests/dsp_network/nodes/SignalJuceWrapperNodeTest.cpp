/*
 * Checks the nodes that wrap JUCE DSP classes by sending parameters, preparing and rendering
 * impulses and sines, then comparing the output with sample positions worked out by hand, a JUCE
 * object with equal settings, or signal levels. A SignalNodeRig holds one node and sends its
 * default parameters on creation, so settings a test does not name stay at their defaults. Node
 * state carries over between renders within a test, which is why some steps call reset first.
 * Inputs are built before a RealtimeGuard starts, because their vectors allocate.
 */
#include "SignalNodeRig.h"
#include "common/RealtimeGuard.h"
#include "dsp_network/nodes/jdsp/JuceWrapperNodes.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

TEST(SignalJuceWrapperNodes, JDelayConvertsMillisecondsAtThePreparedRate)
{
    for (bool frames : { false, true })
    {
        // A new rig per pass keeps the delay line of the block run out of the frame run.
        auto rig = SignalNodeRig::make<jdsp::jdelay>();

        // Before prepare both values wait; prepare applies them, the limit first.
        rig.set("DelayTime", 10.0);
        rig.set("Limit", 1000.0);
        rig.prepare(48000.0, 2);
        // 10 ms * 48000 / 1000 = 480 samples, well under the limit of 48000.
        EXPECT_EQ(rig.object<jdsp::jdelay>().getDelayInSamples(), 480.0f);

        auto d = impulse(2, 1024);
        // In blocks of 100 the delayed impulse comes out in the fifth block, at offset 80, so it
        // has to survive several block borders.
        rig.run(d, frames, 100);
        EXPECT_EQ(firstNonZero(d[0]), 480);
        EXPECT_EQ(firstNonZero(d[1]), 480);
        EXPECT_FLOAT_EQ(d[0][480], 1.0f);
    }
}

TEST(SignalJuceWrapperNodes, JDelayLimitBoundsTheDelayWithoutReallocating)
{
    auto rig = SignalNodeRig::make<jdsp::jdelay>();
    rig.prepare(48000.0, 1);
    auto& node = rig.object<jdsp::jdelay>();
    EXPECT_GE(node.obj.getMaximumDelayInSamples(), 48000);

    auto d = impulse(1, 512);
    RealtimeGuard guard;

    // Moving the limit while audio runs: no allocation, the delay is held at the limit.
    enum { Limit, DelayTime };
    // The enum values are parameter indices, so their order must match the node's parameter list.
    // Setting by index also avoids the juce::String that rig.set would build inside the guard.
    rig.node->setParameter(DelayTime, 500.0);
    rig.node->setParameter(Limit, 5.0);
    EXPECT_EQ(node.getDelayInSamples(), 240.0f);
    rig.node->setParameter(Limit, 1000.0);
    // The requested 500 ms outlives the lower limit: once the limit rises, the delay returns to
    // 500 * 48 = 24000 samples.
    EXPECT_EQ(node.getDelayInSamples(), 24000.0f);
    rig.node->setParameter(Limit, 2.0);
    rig.processBlocks(d);
    EXPECT_EQ(guard.report(), RealtimeReport {});
    // The 2 ms limit wins over the requested 500 ms: 2 * 48 = 96 samples.
    EXPECT_EQ(firstNonZero(d[0]), 96);

    // Non-finite and negative times count as 0.
    rig.set("Limit", 1000.0);
    rig.set("DelayTime", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(node.getDelayInSamples(), 0.0f);
    rig.set("DelayTime", -5.0);
    EXPECT_EQ(node.getDelayInSamples(), 0.0f);
}

TEST(SignalJuceWrapperNodes, JChorusMatchesTheJuceChorusWithTheClampedSettings)
{
    auto rig = SignalNodeRig::make<jdsp::jchorus>();
    rig.set("CentreDelay", 100.0);
    rig.set("Rate", 100.0);
    rig.prepare(44100.0, 2, 256);

    juce::dsp::Chorus<float> reference;
    reference.setCentreDelay(99.9f);
    reference.setRate(99.99f);
    // The rig never sets depth, feedback or mix, so these three must equal the node's defaults.
    reference.setDepth(0.25f);
    reference.setFeedback(0.0f);
    reference.setMix(0.5f);
    reference.prepare({ 44100.0, 256, 2 });

    auto d = sine(2, 2048, 330.0, 44100.0);
    auto expected = d;
    RealtimeGuard guard;
    rig.processBlocks(d, 700); // longer blocks than prepared run in prepared-size pieces
    EXPECT_EQ(guard.report(), RealtimeReport {});

    juce::AudioBuffer<float> b(2, 2048);

    for (int c = 0; c < 2; ++c)
        b.copyFrom(c, 0, expected[(size_t) c].data(), 2048);

    juce::dsp::AudioBlock<float> block(b);

    for (size_t start = 0; start < 2048; start += 256)
    {
        auto sub = block.getSubBlock(start, 256);
        reference.process(juce::dsp::ProcessContextReplacing<float>(sub));
    }

    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR(d[0][(size_t) i], b.getSample(0, i), 1.0e-6f) << i;
}

TEST(SignalJuceWrapperNodes, JCompressorReportsItsGainReduction)
{
    auto rig = SignalNodeRig::make<jdsp::jcompressor>();
    rig.set("Treshold", -20.0);
    rig.set("Ratio", 0.5); // below 1: no compression
    rig.prepare(44100.0, 2);

    auto loud = sine(2, 4410, 200.0, 44100.0, 0.5f);
    const auto copy = loud;
    rig.processBlocks(loud);
    EXPECT_EQ(loud, copy);

    // A start value outside the expected result shows whether handleModulation really wrote to it.
    double mod = -1.0;
    EXPECT_TRUE(rig.node->handleModulation(mod));
    EXPECT_EQ(mod, 0.0);

    rig.set("Ratio", 4.0);
    auto again = sine(2, 44100, 200.0, 44100.0, 0.5f);
    RealtimeGuard guard;
    rig.processBlocks(again);
    EXPECT_EQ(guard.report(), RealtimeReport {});
    EXPECT_TRUE(rig.node->handleModulation(mod));
    // The sine peaks near -6 dB, about 14 dB above the threshold, so the ratio of 4 has plenty to
    // reduce.
    EXPECT_GT(mod, 0.2);
    // The first half second is skipped so that the attack does not count towards the level.
    EXPECT_LT(rms(again[0], 22050), rms(copy[0]) * 0.7);

    // Quiet input: no reduction.
    rig.reset();
    // An amplitude of 0.01 is -40 dB, 20 dB below the threshold.
    auto quiet = sine(2, 4410, 200.0, 44100.0, 0.01f);
    rig.processBlocks(quiet);
    EXPECT_TRUE(rig.node->handleModulation(mod));
    EXPECT_EQ(mod, 0.0);
    EXPECT_TRUE(rig.node->isNormalisedModulation);
}

TEST(SignalJuceWrapperNodes, JLinkwitzRileyIgnoresLowFrequenciesAndPublishesItsCurve)
{
    auto rig = SignalNodeRig::make<jdsp::jlinkwitzriley>();
    auto& node = rig.object<jdsp::jlinkwitzriley>();
    EXPECT_EQ(node.obj.getCutoffFrequency(), 2000.0f);

    // Too low a frequency is dropped rather than clamped: the cutoff keeps its last valid value.
    rig.set("Frequency", 15.0);
    EXPECT_EQ(node.obj.getCutoffFrequency(), 2000.0f);
    rig.set("Frequency", std::numeric_limits<double>::infinity());
    EXPECT_EQ(node.obj.getCutoffFrequency(), 2000.0f);
    rig.set("Frequency", 1000.0);
    EXPECT_EQ(node.obj.getCutoffFrequency(), 1000.0f);

    mivo::FilterDataObject::Ptr data = new mivo::FilterDataObject();
    rig.prepare(48000.0, 2);
    node.bindFilterData(data.get());
    EXPECT_EQ(data->getSampleRate(), 48000.0);

    rig.set("Type", 1.0);
    EXPECT_EQ(data->getPendingType(), mivo::ComplexDataUIUpdaterBase::EventType::ContentChange);
    // Changing the type only leaves an event pending on the data object. The handler is called by
    // hand here to deliver it before the display coefficients are read.
    node.onComplexDataEvent(mivo::ComplexDataUIUpdaterBase::EventType::ContentChange, 0);
    const auto hp = juce::IIRCoefficients::makeHighPass(48000.0, 1000.0, 1.0);

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(node.getDisplayCoefficients().coefficients[i], hp.coefficients[i]);

    // Low-pass at the crossover: -6.02 dB, frames and blocks alike.
    rig.set("Type", 0.0);
    rig.reset();
    auto blocks = sine(2, 9600, 1000.0, 48000.0);
    auto frames = blocks;
    rig.processBlocks(blocks);
    rig.reset();
    rig.processFrames(frames);
    EXPECT_EQ(blocks, frames);
    // A full-scale sine has an RMS of sqrt(0.5), so the quotient is the filter's gain; half the
    // amplitude is 20 * log10(0.5) = -6.0206 dB. The tail from 4800 skips the settling and spans
    // 100 whole periods of 48 samples.
    EXPECT_NEAR(20.0 * std::log10(rms(blocks[0], 4800) / std::sqrt(0.5)), -6.0206, 0.02);
}

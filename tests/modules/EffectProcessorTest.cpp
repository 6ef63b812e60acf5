/*
 * Exercises the effect base classes: the bypass fade, channel routing, suspension on silence,
 * slicing of voice blocks and modulation values. The MasterEffects fixture puts a gain of 0.5 into
 * the root synth's effect chain and feeds it constant 1.0, so an output sample shows the mix
 * directly: 0.5 is fully wet, 1.0 fully dry. The bypass ramp advances once per rendered block,
 * which is why those tests count blocks. The EffectBases tests build their effects directly and
 * mostly call them without a chain.
 */
#include <gtest/gtest.h>

#include "modules/ModuleTestHelpers.h"
#include "modules/synths/TestSynthFixtures.h"

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 100 ms = 10 blocks

void fill(juce::AudioSampleBuffer& b, float value)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), value, b.getNumSamples());
}

class MasterEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The raw pointer stays valid for the tests while the chain holds the effect. Adding it
        // before the root is prepared lets the preparation reach it, and without preparation a
        // bypass would switch at once instead of fading.
        gain = new TestGain(&mc, "Wet");
        gain->gain = 0.5f;
        mc.root.chains.fxChain.getHandler()->add(gain, nullptr);
        mc.root.prepareToPlay(rate, blockSize);
    }

    /** Renders one block of constant 1.0 through the chain's master stage; returns the first sample. */
    float renderBlock(int numChannels = 2)
    {
        juce::AudioSampleBuffer b(numChannels, blockSize);
        fill(b, 1.0f);
        mc.root.chains.fxChain.renderMasterEffects(b);
        // Keeps the whole result, so that a test can also look at the second channel or the end of
        // the block.
        lastBlock.makeCopyOf(b);
        return b.getSample(0, 0);
    }

    TestModuleRegistrations registrations;
    ModuleTestController mc;
    TestGain* gain = nullptr;
    juce::AudioSampleBuffer lastBlock;
};
} // namespace

TEST_F(MasterEffects, BypassFadesTheWetSignalOutOverOneHundredMilliseconds)
{
    EXPECT_FLOAT_EQ(renderBlock(), 0.5f);

    gain->setBypassed(true, juce::sendNotification);
    EXPECT_TRUE(gain->isFadingOut());

    // Wet (0.5) times the falling ramp plus dry (1.0) times its complement: 0.5 + 0.5 * (1 - g).
    juce::Array<float> starts, ends;
    int blocks = 0;

    // The bound of 100 blocks ends the loop if the fade never completes; the count is checked
    // afterwards.
    while (gain->getSoftBypassState() != MasterEffectProcessor::Bypassed && blocks < 100)
    {
        renderBlock();
        // The start is read from the left channel and the end from the right, so both channels
        // take part in the check.
        starts.add(lastBlock.getSample(0, 0));
        ends.add(lastBlock.getSample(1, blockSize - 1));
        ++blocks;
    }

    EXPECT_EQ(blocks, 10);
    // The effect is reset once over the whole fade.
    EXPECT_EQ(gain->numResets, 1);

    for (int i = 0; i < blocks; ++i)
    {
        // For block 3 the ramp runs from g0 = 0.7 to g1 = 0.6, so the block starts at 0.35 + 0.3 =
        // 0.65 and ends near 0.3 + 0.4 = 0.7. The last sample lies one ramp step before g1, hence
        // the wider tolerance for the end.
        const float g0 = 1.0f - 0.1f * (float) i;
        const float g1 = 1.0f - 0.1f * (float) (i + 1);
        EXPECT_NEAR(starts[i], 0.5f * g0 + (1.0f - g0), 1e-4f) << i;
        EXPECT_NEAR(ends[i], 0.5f * g1 + (1.0f - g1), 2e-3f) << i;
    }

    // Afterwards the effect is not processed at all.
    const int applied = gain->numApplied;
    EXPECT_FLOAT_EQ(renderBlock(), 1.0f);
    // An output of 1.0 alone could also come from a mix with no wet part; the unchanged counter
    // shows that applyEffect was not called.
    EXPECT_EQ(gain->numApplied, applied);
}

TEST_F(MasterEffects, TheBypassRampGivesTheNumbersOfJucesRampsBitForBit)
{
    // Out and back in: each block is the dry copy with the falling (rising) complement, the wet
    // signal with the ramp and their sum, as juce::AudioBuffer's ramp calls compute them, from a
    // ramp stepped like the effect's.
    juce::Random random(3);
    // Random input from a fixed seed: varied enough to expose rounding differences, yet the same
    // on every run.
    juce::AudioSampleBuffer input(2, blockSize);

    for (bool out : { true, false })
    {
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp(out ? 1.0f : 0.0f);
        // Ten steps, one for each block. reset() has to come before setTargetValue(), because it
        // jumps to the current target and would otherwise leave no ramp to step through.
        ramp.reset(10);
        ramp.setTargetValue(out ? 0.0f : 1.0f);
        gain->setBypassed(out);

        for (int block = 0; block < 10; ++block)
        {
            SCOPED_TRACE(testing::Message() << (out ? "out, block " : "in, block ") << block);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    input.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);

            // The current value is read before getNextValue() advances the ramp, so the first
            // block out runs from 1.0 to 0.9 and the next one goes on from there. The limits cut
            // off rounding errors beyond 0 and 1.
            const float g0 = std::min(1.0f, ramp.getCurrentValue());
            const float g1 = std::max(0.0f, ramp.getNextValue());
            juce::AudioSampleBuffer dry(2, blockSize), expected;
            expected.makeCopyOf(input);

            // The dry part takes the complement: in the first block out it rises from 0.0 to 0.1.
            for (int c = 0; c < 2; ++c)
                dry.copyFromWithRamp(c, 0, input.getReadPointer(c), blockSize, 1.0f - g0, 1.0f - g1);

            // The order of gain, ramp and sum is part of the expectation, since another order
            // could round differently and the comparison below is exact.
            expected.applyGain(0.5f);
            expected.applyGainRamp(0, blockSize, g0, g1);

            for (int c = 0; c < 2; ++c)
                expected.addFrom(c, 0, dry, c, 0, blockSize);

            // Rendering works in place, so it gets a copy and the input stays as it was.
            auto b = input;
            mc.root.chains.fxChain.renderMasterEffects(b);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ(b.getSample(c, i), expected.getSample(c, i)) << c << " " << i;
        }
    }
}

TEST_F(MasterEffects, UnbypassFadesBackIn)
{
    gain->setBypassed(true);
    // Ten blocks complete the fade out; the fade in must start from the fully bypassed state.
    for (int i = 0; i < 10; ++i)
        renderBlock();
    ASSERT_TRUE(gain->isSoftBypassed());

    gain->setBypassed(false);
    EXPECT_EQ(gain->getSoftBypassState(), MasterEffectProcessor::Ramping);
    EXPECT_FALSE(gain->isFadingOut());

    EXPECT_NEAR(renderBlock(), 1.0f, 1e-4f); // starts fully dry
    // Counts from 1 because the expectation above already rendered the first of the ten blocks.
    for (int i = 1; i < 10; ++i)
        renderBlock();

    EXPECT_EQ(gain->getSoftBypassState(), MasterEffectProcessor::Active);
    EXPECT_FLOAT_EQ(renderBlock(), 0.5f);
}

TEST(MasterEffectsUnprepared, SwitchAtOnceBeforePreparationAndWithoutAChain)
{
    TestModuleRegistrations registrations;
    ModuleTestController mc;
    TestGain loose(&mc, "Loose"); // no chain: no dry buffer
    loose.gain = 0.5f;

    // Without prepareToPlay() there is no ramp, so both switches are complete as soon as the call
    // returns.
    loose.setBypassed(true);
    EXPECT_TRUE(loose.isSoftBypassed());
    loose.setBypassed(false);
    EXPECT_EQ(loose.getSoftBypassState(), MasterEffectProcessor::Active);

    // Prepared but outside a chain: the ramp runs and only the wet part fades (no dry buffer to mix).
    loose.prepareToPlay(rate, blockSize);
    loose.setBypassed(true);
    juce::AudioSampleBuffer b(2, blockSize);
    fill(b, 1.0f);
    loose.renderWholeBuffer(b);
    // The wet signal goes from 0.5 * 1.0 to about 0.5 * 0.9 = 0.45. With a dry part mixed in, the
    // block would end near 0.55 instead.
    EXPECT_NEAR(b.getSample(0, 0), 0.5f, 1e-5f);
    EXPECT_NEAR(b.getSample(0, blockSize - 1), 0.45f, 2e-3f);
}

TEST_F(MasterEffects, RoutedChannelsBeyondTheFirstPairFadeSafely)
{
    // Set before the new effect is added; the assertion further down confirms that its matrix has
    // four destination channels.
    mc.root.getMatrix().setNumSourceChannels(4);
    auto routed = new TestGain(&mc, "Routed");
    routed->gain = 0.0f;
    mc.root.chains.fxChain.getHandler()->add(routed, nullptr);
    // Takes the fixture's own effect out without a fade, so that it cannot change channels 0 and
    // 1, which are checked at the end.
    gain->setBypassed(true, juce::dontSendNotification);
    gain->setSoftBypass(true, false);

    auto& m = routed->getMatrix();
    ASSERT_EQ(m.getNumDestinationChannels(), 4);
    // Leaves just 2 to 2 and 3 to 3, which makes channel 2 the left source of the effect.
    m.clearAllConnections();
    ASSERT_TRUE(m.addConnection(2, 2));
    ASSERT_TRUE(m.addConnection(3, 3));
    ASSERT_EQ(routed->getLeftSourceChannel(), 2);

    routed->setBypassed(true);
    juce::AudioSampleBuffer b(4, blockSize);
    fill(b, 1.0f);
    mc.root.chains.fxChain.renderMasterEffects(b);

    // Channels 2 and 3 ramp from wet (0) towards dry; 0 and 1 are untouched.
    EXPECT_NEAR(b.getSample(2, 0), 0.0f, 1e-5f);
    // At the end of the first block the ramp is near 0.9: the wet part is 0 and the dry part 1.0 *
    // 0.1.
    EXPECT_NEAR(b.getSample(3, blockSize - 1), 0.1f, 2e-3f);
    EXPECT_FLOAT_EQ(b.getSample(0, 100), 1.0f);
    EXPECT_FLOAT_EQ(b.getSample(1, 100), 1.0f);
}

TEST_F(MasterEffects, OneRoutedChannelIsProcessedOnlyWithoutTheStereoRules)
{
    auto& m = gain->getMatrix();
    // With -1 the stereo rules are off and a single connection is enough for the effect to run.
    m.setNumAllowedConnections(-1);
    m.clearAllConnections();
    m.addConnection(0, 0);
    ASSERT_EQ(gain->getLeftSourceChannel(), 0);
    ASSERT_EQ(gain->getRightSourceChannel(), -1);

    EXPECT_FLOAT_EQ(renderBlock(), 0.5f);
    // Channel 1 has no connection and keeps its input.
    EXPECT_FLOAT_EQ(lastBlock.getSample(1, 0), 1.0f);

    m.setNumAllowedConnections(2); // the stereo rules need both channels
    EXPECT_FLOAT_EQ(renderBlock(), 1.0f);
}

TEST_F(MasterEffects, SuspendedOnSilenceAfterTheLimitAndResumesAtOnce)
{
    gain->suspendOnSilence = true;
    // Prepared again with other values: half a second is 22050 samples, and 22050 / 512 = 43.07
    // gives a limit of 43 blocks.
    gain->prepareToPlay(44100.0, 512);
    ASSERT_EQ(gain->getSilenceBlockLimit(), 43);

    juce::AudioSampleBuffer silent(2, 512);
    silent.clear();
    silent.setSample(0, 0, 0.0f); // written: not marked clear

    int processed = 0;
    for (int i = 0; i < 100; ++i)
    {
        // The difference per call shows whether this block was really processed.
        const int before = gain->numApplied;
        gain->renderWholeBuffer(silent);
        processed += gain->numApplied - before;
    }

    // One block more than the limit is processed; the other 56 of the 100 calls skip the effect.
    EXPECT_EQ(processed, 44);
    EXPECT_TRUE(gain->isCurrentlySuspended());

    juce::AudioSampleBuffer loud(2, 512);
    fill(loud, 1.0f);
    // A single loud block must end the suspension and already be processed itself, without losing
    // its start.
    gain->renderWholeBuffer(loud);
    EXPECT_FALSE(gain->isCurrentlySuspended());
    EXPECT_FLOAT_EQ(loud.getSample(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(gain->getDisplayValues().outL, 0.5f);
}

TEST(EffectBases, SilenceBlockLimitIsHalfASecondOfBlocks)
{
    ModuleTestController mc;

    struct Case
    {
        double rate;
        int block;
        int limit;
    };

    // The first two follow from the half second: 22050 / 512 is 43 and 24000 / 64 is 375. The
    // third would be 24000 / 16 = 1500, but the limit stops at 500.
    for (auto c : { Case { 44100.0, 512, 43 }, Case { 48000.0, 64, 375 }, Case { 48000.0, 16, 500 } })
    {
        TestGain g(&mc, "G");
        g.prepareToPlay(c.rate, c.block);
        EXPECT_EQ(g.getSilenceBlockLimit(), c.limit) << c.rate << "/" << c.block;
    }
}

TEST(EffectBases, SilenceTestLooksAtEverySample)
{
    // A loudChannel of -1 means that no sample is raised above the quiet floor.
    struct Case
    {
        int channels;
        int numSamples;
        int loudChannel;
        int loudIndex;
        float value;
        bool silent;
    };

    // The loud sample sits where a shortcut would miss it: at index 66 of 67, behind the last full
    // group of four, with a negative value, or in a third channel. A buffer without channels
    // counts as silent.
    for (auto c : { Case { 2, 64, 0, 10, 0.0001f, false }, Case { 2, 64, -1, 0, 0.0f, true },
                    Case { 2, 67, 1, 66, 0.5f, false }, Case { 1, 16, 0, 3, -0.2f, false },
                    Case { 3, 16, 2, 5, 0.3f, false }, Case { 0, 16, -1, 0, 0.0f, true } })
    {
        juce::AudioSampleBuffer b(c.channels, c.numSamples);
        // The floor is 0.00003 and not zero, so values this small must pass as silence while
        // 0.0001 must not.
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill(b.getWritePointer(ch), 0.00003f, c.numSamples);

        if (c.loudChannel >= 0)
            b.setSample(c.loudChannel, c.loudIndex, c.value);

        EXPECT_EQ(EffectProcessor::isSilent(b, 0, c.numSamples), c.silent)
            << c.channels << " channels, sample " << c.loudIndex;
    }

    juce::AudioSampleBuffer b(2, 8);
    // The samples were never filled, which does not matter here: a range of length zero is silent
    // whatever the buffer holds.
    EXPECT_TRUE(EffectProcessor::isSilent(b, 0, 0));
}

TEST(EffectBases, VoiceEffectsRenderInSlicesAndTrackTheirVoices)
{
    ModuleTestController mc;

    // Notes the length of each slice before passing it on, and turns on suspension, which the
    // second half of the test needs.
    struct SlicingVoiceFx : public TestVoiceFx
    {
        using TestVoiceFx::TestVoiceFx;
        bool isSuspendedOnSilence() const override { return true; }
        void applyEffect(int v, juce::AudioSampleBuffer& b, int s, int n) override
        {
            slices.add(n);
            TestVoiceFx::applyEffect(v, b, s, n);
        }
        juce::Array<int> slices;
    };

    SlicingVoiceFx fx(&mc, "V", 2);
    juce::AudioSampleBuffer b(2, 130);
    fill(b, 1.0f);
    fx.renderVoice(1, b, 0, 130);
    // 130 samples are cut into pieces of at most 64, with the remainder of 2 last.
    EXPECT_EQ(fx.slices, juce::Array<int>({ 64, 64, 2 }));

    EXPECT_TRUE(fx.isCurrentlySuspended()); // no active voice
    fx.startVoice(0, MivoEvent(MivoEvent::Type::NoteOn, 60, 100));
    EXPECT_FALSE(fx.isCurrentlySuspended());

    juce::AudioSampleBuffer silent(2, 64);
    silent.clear();
    // Runs limit + 1 times. In each round the voice is checked before its tail state is updated,
    // so the last update is the one that takes it past the limit and the check after the loop is
    // the first to return true.
    for (int i = 0; i <= fx.getSilenceBlockLimit(); ++i)
    {
        EXPECT_FALSE(fx.checkVoiceSuspension(0, silent));
        EXPECT_TRUE(fx.updateVoiceTailState(0, silent));
    }

    EXPECT_TRUE(fx.checkVoiceSuspension(0, silent));
    EXPECT_TRUE(fx.isCurrentlySuspended());
    // The effect was built for two voices, so index 5 is out of range and gives false rather than
    // a suspended state.
    EXPECT_FALSE(fx.checkVoiceSuspension(5, silent)); // no such voice
    fx.resetVoice(0);
    // With its one started voice reset, the effect has no active voice and stays suspended, as it
    // was before the first start.
    EXPECT_TRUE(fx.isCurrentlySuspended());
}

namespace
{
/** Multiplies its input by its one gain chain, sample by sample. */
struct ModulatedVoiceFx : public TestVoiceFx
{
    ModulatedVoiceFx(MainController* mc, const juce::String& id, int voices) : TestVoiceFx(mc, id, voices)
    {
        modChains.addChainRecord({ this, "Gain Modulation", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
        finaliseModulationChains();
    }

    // The modulation value is looked up with the same index as the sample, counted from the start
    // of the buffer and not of the slice.
    void applyEffect(int, juce::AudioSampleBuffer& b, int start, int n) override
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = start; i < start + n; ++i)
                b.setSample(c, i, b.getSample(c, i) * getModulationValue(0, i));
    }
};

struct ModulatedMonoFx : public TestMonoFx
{
    ModulatedMonoFx(MainController* mc, const juce::String& id) : TestMonoFx(mc, id)
    {
        modChains.addChainRecord({ this, "Gain Modulation", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
        finaliseModulationChains();
        // The ramp test below reads this effect sample by sample, so the chain has to deliver
        // values between its control points.
        modChains[0]->options.expandToAudioRate = true;
    }

    // Works on channel 0 alone, so the buffer needs at least one channel.
    void applyEffect(juce::AudioSampleBuffer& b, int start, int n) override
    {
        for (int i = start; i < start + n; ++i)
            b.setSample(0, i, b.getSample(0, i) * getModulationValue(0, i));
    }
};
} // namespace

TEST(EffectBases, ChainsAreTheFirstChildrenAndCarryEachVoicesStartValue)
{
    ModuleTestController mc;
    ModulatedVoiceFx fx(&mc, "V", 4);
    ASSERT_EQ(fx.getNumChildProcessors(), 1);
    ASSERT_EQ(fx.getNumInternalChains(), 1);
    ASSERT_NE(fx.getModulationChain(0), nullptr);
    EXPECT_EQ(fx.getChildProcessor(0)->getId(), "Gain Modulation");
    EXPECT_EQ(fx.getChildProcessor(0)->getParentProcessorLink(), &fx);
    EXPECT_EQ(fx.getChildProcessor(1), nullptr);

    // Added before prepareToPlay(), so that the preparation covers the modulator as well.
    fx.getModulationChain(0)->getHandler()->add(new VelocityMod(&mc, "Velocity", 4, Modulation::GainMode), nullptr);
    fx.prepareToPlay(rate, 256);

    fx.startVoice(0, MivoEvent(MivoEvent::Type::NoteOn, 60, 127));
    // Both voices start before either is rendered; if the start value were shared, the second note
    // would overwrite the first.
    fx.startVoice(1, MivoEvent(MivoEvent::Type::NoteOn, 62, 32));

    for (int v : { 0, 1 })
    {
        juce::AudioSampleBuffer b(2, 256);
        fill(b, 1.0f);
        fx.renderVoice(v, b, 0, 256);
        // Velocity 127 gives 1.0 and velocity 32 gives 32 / 127, about 0.252. Checking samples 0
        // and 255 shows that the value holds over the whole block.
        const float expected = v == 0 ? 1.0f : 32.0f / 127.0f;
        EXPECT_NEAR(b.getSample(0, 0), expected, 1e-5f) << v;
        EXPECT_NEAR(b.getSample(1, 255), expected, 1e-5f) << v;
    }

    // A bypassed chain gives its neutral value.
    fx.getModulationChain(0)->setBypassed(true);
    // Voice 1 is used because its velocity would give about 0.252; an output of 1.0 can therefore
    // only be the neutral gain.
    juce::AudioSampleBuffer b(2, 64);
    fill(b, 1.0f);
    fx.renderVoice(1, b, 0, 64);
    EXPECT_FLOAT_EQ(b.getSample(0, 10), 1.0f);
}

TEST(EffectBases, AddedToAnEffectChainItsModulationChainsTakeItsColour)
{
    ModuleTestController mc;
    auto* fx = new ModulatedMonoFx(&mc, "M");
    auto* velocity = new VelocityMod(&mc, "Velocity", 1, Modulation::GainMode);
    // The modulator is in place before the effect joins the chain, so the colour has to travel
    // down to children that already exist.
    fx->getModulationChain(0)->getHandler()->add(velocity, nullptr);
    // If the colours were equal from the start, the check after adding would prove nothing.
    ASSERT_NE(fx->getModulationChain(0)->getColour(), fx->getColour());

    mc.root.chains.fxChain.getHandler()->add(fx, nullptr);
    EXPECT_EQ(fx->getModulationChain(0)->getColour(), fx->getColour());
    // The modulator gets the same colour at an alpha of 255 * 0.8 = 204.
    EXPECT_EQ(velocity->getColour(), fx->getColour().withAlpha((juce::uint8) juce::roundToInt(255 * 0.8f)));
}

TEST(EffectBases, TimeVariantModulationRampsOverEightSamples)
{
    ModuleTestController mc;
    ModulatedMonoFx fx(&mc, "M");
    auto* lfo = new SteppedLfo(&mc, "LFO", Modulation::GainMode);
    // One table entry per control step, repeating: the modulation alternates between silence and
    // full gain.
    lfo->table = { 0.0f, 1.0f };
    fx.getModulationChain(0)->getHandler()->add(lfo, nullptr);
    fx.prepareToPlay(rate, 64);

    juce::AudioSampleBuffer b(1, 64);
    fill(b, 1.0f);
    fx.renderNextBlock(b, 0, 64);

    // Control values 0, 1, 0, 1 ... become linear ramps of eight samples between them.
    EXPECT_NEAR(b.getSample(0, 4), 0.0f, 1e-6f);
    // Samples 0 to 8 stay at 0, then the value climbs to 1 at sample 16 and falls again until 24.
    // Sample 12 is four of eight steps up and sample 20 four of eight steps down, so both read
    // 0.5.
    EXPECT_NEAR(b.getSample(0, 12), 0.5f, 1e-6f);
    EXPECT_NEAR(b.getSample(0, 16), 1.0f, 1e-6f);
    EXPECT_NEAR(b.getSample(0, 20), 0.5f, 1e-6f);
}

// A restore or a script switches the bypass on its thread while the loading thread resumes the
// voices and the blocks go on: each change is whole (the sanitizer of threads reads it), and the
// last one holds once the ramp has run.
TEST_F(MasterEffects, BypassChangesFromTwoThreadsBesideTheBlocksLeaveTheLastOneInForce)
{
    std::atomic<bool> stop { false };

    std::thread restore([&] {
        for (int i = 0; i < 2000; ++i)
            gain->setBypassed(i % 2 == 0, juce::dontSendNotification);

        // The loop ends with i = 1999, which is odd and switches the bypass off. This call is thus
        // a real change, and the one that has to win.
        gain->setBypassed(true, juce::dontSendNotification);
    });

    std::thread loading([&] {
        while (! stop.load())
            mc.root.chains.fxChain.resetMasterEffects();
    });

    std::thread audio([&] {
        while (! stop.load())
        {
            // The block is rendered under the controller's lock; the other two threads make their
            // calls without taking it here.
            const juce::ScopedLock sl(mc.getLock());
            renderBlock();
        }
    });

    // The switching thread is joined first, and stop is set after it, so the other two keep
    // running beside all of its changes. Joining either of them earlier would wait forever.
    restore.join();
    stop = true;
    loading.join();
    audio.join();

    // A full ramp takes ten blocks; twenty leave room for it and still end the loop if the state
    // is never reached.
    for (int i = 0; i < 20 && ! gain->isSoftBypassed(); ++i)
        renderBlock();

    EXPECT_TRUE(gain->isBypassed());
    // The requested bypass and the state of the ramp are separate, so both are checked.
    EXPECT_TRUE(gain->isSoftBypassed());
    EXPECT_FLOAT_EQ(renderBlock(), 1.0f) << "only the dry signal";
}

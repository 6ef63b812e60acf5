/*
 * Runs a polyphonic script effect voice by voice and checks when a network processes a voice, when
 * a voice counts as active and when silent blocks are skipped. The rig creates the effect by its
 * type name and can attach a network with one multiplier node, which makes the expected output a
 * simple product. Tests compile the script first, then prepare the effect, then start voices and
 * render them. Without a network the audio passes unchanged and a started voice is not recorded.
 */
#include "scripting/modules/PolyScriptFX.h"
#include "scripting/modules/ScriptModuleRig.h"

#include "dsp_network/network/GraphIds.h"
#include "modules/synths/TestSynthFixtures.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Covers the two snippets of this effect, onInit and onControl, the latter declared without
// parameters.
const juce::String polyScript = "reg controls = 0;\nfunction onControl()\n{\ncontrols++;\n}\n";

struct PolyRig : public ScriptModuleRigOf<JavascriptPolyphonicEffect>
{
    PolyRig() { module = createEffectByType<JavascriptPolyphonicEffect>(mc, "PolyScriptFX", "poly"); }

    /** Attaches a network that multiplies by the factor, prepared at the rate and block size. */
    scriptnode::DspNetwork* attachMultiplier(float factor, double sampleRate = rate, int block = blockSize)
    {
        auto* net = module->getOrCreate("polynet");
        net->createAndAdd("math.mul", "m", juce::var("polynet"));
        net->getNodeWithId("m")->getParameterFromIndex(0)->setValueSync(factor);
        // Comes last so that the node is already in the network when it is prepared.
        module->prepareToPlay(sampleRate, block);
        return net;
    }

    /** One voice block of the constant value through the effect, in the real-time guard. */
    juce::AudioSampleBuffer renderVoice(int voice, float value, int numSamples = blockSize)
    {
        juce::AudioSampleBuffer b(2, numSamples);
        juce::FloatVectorOperations::fill(b.getWritePointer(0), value, numSamples);
        juce::FloatVectorOperations::fill(b.getWritePointer(1), value, numSamples);
        // The buffer is made and filled before the guarded call, since its own allocation would
        // otherwise count against the effect.
        expectRealtimeSafe([&] { module->renderVoice(voice, b, 0, numSamples); });
        return b;
    }
};
} // namespace

TEST(PolyScriptFX, WithoutANetworkEveryVoicePassesAndCountsAsSuspended)
{
    PolyRig rig;
    ASSERT_NE(rig.module, nullptr);
    EXPECT_EQ(rig.module->getName(), "Polyphonic Script FX");
    EXPECT_EQ(rig.module->getDescription(), "A polyphonic scriptable audio effect.");
    EXPECT_EQ(rig.module->getNumSnippets(), 2);
    EXPECT_EQ(rig.module->getSnippet(1)->getNumArgs(), 0) << "onControl has no parameter names";
    ASSERT_TRUE(rig.compile(polyScript).r.wasOk()) << rig.module->getLastErrorMessage();
    rig.module->prepareToPlay(rate, blockSize);

    EXPECT_TRUE(rig.module->isSuspendedOnSilence());
    EXPECT_FALSE(rig.module->hasTail());

    rig.module->startVoice(0, noteOn(60, 100, 0, 1));
    const auto out = rig.renderVoice(0, 0.5f);
    EXPECT_EQ(out.getSample(0, 0), 0.5f);
    EXPECT_EQ(out.getSample(1, blockSize - 1), 0.5f);
    EXPECT_EQ(rig.module->getNumActiveVoices(), 0) << "nothing recorded without a network";
}

TEST(PolyScriptFX, TheNetworkRendersEachVoiceAndKeepsTheStartedVoices)
{
    PolyRig rig;
    ASSERT_TRUE(rig.compile(polyScript).r.wasOk());
    auto* net = rig.attachMultiplier(0.25f);
    EXPECT_TRUE(net->isPolyphonic());
    EXPECT_EQ(net->getCurrentSpecs().numChannels, 2);

    rig.module->startVoice(2, noteOn(60, 100, 0, 10));
    rig.module->startVoice(5, noteOn(64, 100, 0, 11));
    EXPECT_EQ(rig.module->getNumActiveVoices(), 2);

    rig.renderVoice(2, 0.5f); // warm-up
    // 0.5 times the factor 0.25 is 0.125. These values are exact in binary, so the comparison
    // needs no tolerance.
    const auto out = rig.renderVoice(5, 0.5f);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.125f) << i;

    EXPECT_TRUE(rig.module->getTailActive()) << "voice 5 is on the list";

    // The chain resets a voice; the network ends one; then all.
    rig.module->resetVoice(2);
    EXPECT_FALSE(rig.module->getVoiceList().containsVoice(2));
    // The cast selects the resetVoice() of the VoiceResetter interface, which takes an all-voices
    // flag and an index. (false, 5) ends voice 5 alone, while (true, -1) further down ends
    // whatever is active.
    static_cast<snex::Types::VoiceResetter&>(*rig.module).resetVoice(false, 5);
    EXPECT_EQ(rig.module->getNumActiveVoices(), 0);

    // Voice 5 is rendered once more after its end; as it is off the list, it must not keep the
    // tail alive.
    rig.renderVoice(5, 0.5f);
    EXPECT_FALSE(rig.module->getTailActive()) << "an ended voice no longer keeps the effect tailing";

    rig.module->startVoice(1, noteOn(60, 100, 0, 12));
    rig.module->startVoice(3, noteOn(62, 100, 0, 13));
    static_cast<snex::Types::VoiceResetter&>(*rig.module).resetVoice(true, -1);
    EXPECT_EQ(rig.module->getNumActiveVoices(), 0);
}

TEST(PolyScriptFX, ASilentVoiceIsSkippedOnlyAfterMoreSilentBlocksThanTheThreshold)
{
    PolyRig rig;
    ASSERT_TRUE(rig.compile(polyScript).r.wasOk());

    // 44.1 kHz with 256-sample blocks: a threshold of 86 blocks.
    auto* net = rig.attachMultiplier(0.5f, 44100.0, 256);
    net->getValueTree().setProperty(scriptnode::GraphIds::SuspendOnSilence, true, nullptr);
    // 86 blocks of 256 samples are 22016 samples, just under half a second at 44.1 kHz.
    ASSERT_EQ(rig.module->getSilenceBlockLimit(), 86);

    rig.module->startVoice(0, noteOn(60, 100, 0, 1));

    // A block is skipped once more than 86 silent blocks have gone before it. Block 87 has only 86
    // before it and still runs; block 88 has 87 and is the first to be skipped.
    for (int block = 1; block <= 87; ++block)
    {
        rig.renderVoice(0, 0.0f, 256);
        ASSERT_FALSE(rig.module->isCurrentlySuspended()) << "block " << block;
    }

    rig.renderVoice(0, 0.0f, 256);
    EXPECT_TRUE(rig.module->isCurrentlySuspended()) << "the 88th silent block is skipped";

    // A single loud block is processed and resets the counter: the next silent block runs again.
    EXPECT_EQ(rig.renderVoice(0, 0.5f, 256).getSample(0, 0), 0.25f);
    // Without the reset by the loud block, this one would be skipped like the 88th.
    rig.renderVoice(0, 0.0f, 256);
    EXPECT_FALSE(rig.module->isCurrentlySuspended());
}

TEST(PolyScriptFX, PreparingWithRateMinusOneLeavesTheNetworkAlone)
{
    PolyRig rig;
    ASSERT_TRUE(rig.compile(polyScript).r.wasOk());
    auto* net = rig.attachMultiplier(0.5f);

    // The block size differs from the prepared one too, so a network that took over either value
    // would show it.
    rig.module->prepareToPlay(-1.0, 128);
    EXPECT_EQ(net->getCurrentSpecs().sampleRate, rate);
    EXPECT_EQ(net->getCurrentSpecs().blockSize, blockSize);
}

TEST(PolyScriptFX, AVoiceBufferWithMoreThanSixteenChannelsHandsTheNetworkSixteen)
{
    PolyRig rig;
    ASSERT_TRUE(rig.compile(polyScript).r.wasOk());
    rig.attachMultiplier(0.5f);
    rig.module->startVoice(0, noteOn(60, 100, 0, 1));

    // Built by hand because the rig's renderVoice() makes two channels only. Filled with 1.0, a
    // channel reached by the multiplier would read 0.5.
    juce::AudioSampleBuffer wide(20, 64);

    for (int c = 0; c < 20; ++c)
        juce::FloatVectorOperations::fill(wide.getWritePointer(c), 1.0f, 64);

    rig.module->renderVoice(0, wide, 0, 64);

    // The network was prepared for two channels and processes what it was made for; nothing past
    // the sixteenth channel is touched.
    for (int c = 16; c < 20; ++c)
        EXPECT_EQ(wide.getSample(c, 0), 1.0f) << "channel " << c;
}

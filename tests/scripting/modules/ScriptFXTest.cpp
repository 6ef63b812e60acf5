#include "scripting/modules/ScriptModuleRig.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** onInit makes a "smoothed_gainer" at 0.5 without smoothing; the two audio callbacks use it. */
const juce::String gainerInit = "const var g = Libraries.load(\"core\", \"\").createModule(\"smoothed_gainer\");\n"
                                "g.setParameter(2, 0); g.setParameter(1, 0); g.setParameter(0, 0.5);\n"
                                "reg blocks = 0;\n";

juce::String gainerScript(const juce::String& processBlock = "g.processBlock(channels); blocks++;")
{
    return fxScript(gainerInit, "g.prepareToPlay(sampleRate, blockSize);", processBlock);
}

/** A block of channels, channel c holding sine1k scaled by (c + 1). */
juce::AudioSampleBuffer sines(int numChannels, int numSamples = blockSize)
{
    juce::AudioSampleBuffer b(numChannels, numSamples);
    const auto s = sine1k(numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(c, i, s[(size_t) i] * (float) (c + 1));

    return b;
}

/** Every sample of every channel is the input's times gains[channel]. */
void expectScaled(const juce::AudioSampleBuffer& out, const juce::AudioSampleBuffer& in, const std::vector<float>& gains)
{
    ASSERT_EQ(out.getNumChannels(), (int) gains.size());

    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(c, i), in.getSample(c, i) * gains[(size_t) c]) << "channel " << c << ", sample " << i;
}

/** Routes the first n source channels straight to the same destinations. */
void routeChannels(JavascriptMasterEffect& fx, int n)
{
    auto& m = fx.getMatrix();
    m.setNumSourceChannels(n);
    m.setNumDestinationChannels(n);
    m.clearAllConnections();

    for (int c = 0; c < n; ++c)
        m.addConnection(c, c);
}
} // namespace

TEST(ScriptFX, IsRegisteredWithItsCallbacksAndIdentity)
{
    FxRig rig;
    ASSERT_NE(rig.fx, nullptr);

    EXPECT_EQ(rig.fx->getType().toString(), "ScriptFX");
    EXPECT_EQ(rig.fx->getName(), "Script FX");
    EXPECT_EQ(rig.fx->getDescription(), "A scriptable audio effect.");
    EXPECT_EQ(rig.fx->getNumSnippets(), 4);
    EXPECT_EQ(rig.fx->getControlCallbackIndex(), 3);
    EXPECT_EQ(rig.fx->getNumChildProcessors(), 0);
    EXPECT_EQ(rig.fx->getMatrix().getNumAllowedConnections(), 16);

    const char* names[] = { "onInit", "prepareToPlay", "processBlock", "onControl" };
    const int numArgs[] = { 0, 2, 1, 2 };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rig.fx->getSnippet(i)->getCallbackName().toString(), names[i]);
        EXPECT_EQ(rig.fx->getSnippet(i)->getNumArgs(), numArgs[i]);
    }

    EXPECT_EQ(rig.fx->getSnippet(4), nullptr);
    EXPECT_EQ(rig.fx->getNumRoutedChannels(), 2) << "the matrix starts as a stereo pair";
}

TEST(ScriptFX, ASmoothedGainerInProcessBlockHalvesASineExactly)
{
    FxRig rig;
    ASSERT_TRUE(rig.compile(gainerScript()).r.wasOk()) << rig.fx->getLastErrorMessage();
    rig.prepare(); // prepareToPlay runs the script's callback, which prepares the module

    auto in = sines(2);
    auto out = in;
    rig.render(out, 0); // warm-up block outside the guard

    for (int block = 0; block < 4; ++block)
    {
        out = in;
        rig.render(out);
        expectScaled(out, in, { 0.5f, 0.5f });
    }

    EXPECT_EQ((int) rig.get("blocks"), 5);
}

TEST(ScriptFX, AThrowingProcessBlockPassesTheSignalUntilACallbackOrCompilationSucceeds)
{
    FxRig rig;
    // The module throws while "fail" is set; the knob's control callback sets it (the compilation
    // gives the knob its value 0 again, which keeps it set).
    const auto script = fxScript(gainerInit + "reg fail = true;\nconst var k = Content.addKnob(\"Knob\", 0, 0);\n",
                                 "g.prepareToPlay(sampleRate, blockSize);",
                                 "g.processBlock(fail ? 5 : channels);",
                                 "fail = value < 0.5;");
    ASSERT_TRUE(rig.compile(script).r.wasOk()) << rig.fx->getLastErrorMessage();
    rig.prepare();

    const auto in = sines(2);

    for (int block = 0; block < 3; ++block)
    {
        auto out = in;
        rig.render(out, 0);
        expectScaled(out, in, { 1.0f, 1.0f });
        EXPECT_TRUE(rig.fx->lastResultFailed());
        EXPECT_TRUE(rig.fx->getLastErrorMessage().contains("Data Buffer is not valid")) << rig.fx->getLastErrorMessage();
    }

    // Another callback that succeeds clears the error: the next blocks are processed.
    rig.automate(0, 0.75f);
    EXPECT_FALSE(rig.fx->lastResultFailed()) << rig.fx->getLastErrorMessage();

    auto out = in;
    rig.render(out, 0);
    expectScaled(out, in, { 0.5f, 0.5f });

    // A failed compilation passes the signal too; a good one processes again.
    EXPECT_TRUE(rig.compile(fxScript("undefinedFunction();")).r.failed());
    out = in;
    rig.render(out, 0);
    expectScaled(out, in, { 1.0f, 1.0f });

    ASSERT_TRUE(rig.compile(gainerScript()).r.wasOk());
    rig.prepare();
    out = in;
    rig.render(out, 0);
    expectScaled(out, in, { 0.5f, 0.5f });
}

TEST(ScriptFX, RoutedChannelsReachProcessBlockOneBufferEach)
{
    // Mono goes through the per-channel path with one buffer; 3, 4 and 16 channels likewise.
    for (const int n : { 1, 3, 4, 16 })
    {
        FxRig rig;
        routeChannels(*rig.fx, n);
        ASSERT_EQ(rig.fx->getNumRoutedChannels(), n);

        ASSERT_TRUE(rig.compile(fxScript("reg numChannels = 0;", "", "numChannels = channels.length; for (b in channels) b *= 0.5;")).r.wasOk());
        rig.prepare();

        const auto in = sines(n);
        auto out = in;
        rig.render(out, 0);
        out = in;
        rig.render(out);

        EXPECT_EQ((int) rig.get("numChannels"), n);

        expectScaled(out, in, std::vector<float>((size_t) n, 0.5f));
    }
}

TEST(ScriptFX, UnroutedChannelsAreLeftAloneAndTheRoutingIsLimitedToSixteen)
{
    FxRig rig;
    auto& m = rig.fx->getMatrix();
    m.setNumSourceChannels(4);
    m.setNumDestinationChannels(4);
    m.clearAllConnections();
    m.addConnection(1, 1);
    m.addConnection(3, 3);
    m.addConnection(2, 2);

    ASSERT_EQ(rig.fx->getNumRoutedChannels(), 3);
    EXPECT_EQ(rig.fx->getRoutedChannel(0), 1);
    EXPECT_EQ(rig.fx->getRoutedChannel(1), 2);
    EXPECT_EQ(rig.fx->getRoutedChannel(2), 3);
    EXPECT_EQ(rig.fx->getRoutedChannel(3), -1);

    ASSERT_TRUE(rig.compile(fxScript("", "", "for (b in channels) b *= 0.25;")).r.wasOk());
    rig.prepare();

    const auto in = sines(4);
    auto out = in;
    rig.render(out);
    expectScaled(out, in, { 1.0f, 0.25f, 0.25f, 0.25f });

    // A buffer with fewer channels than routed is passed unchanged, never read past its end.
    auto narrow = sines(2);
    const auto narrowIn = narrow;
    rig.render(narrow);
    expectScaled(narrow, narrowIn, { 1.0f, 1.0f });

    // More source channels than the matrix holds are clamped to its 16.
    m.setNumSourceChannels(40);
    EXPECT_EQ(m.getNumSourceChannels(), 16);
    EXPECT_LE(rig.fx->getNumRoutedChannels(), 16);
}

TEST(ScriptFX, WithANetworkAttachedOnlyTheNetworkRuns)
{
    FxRig rig;
    ASSERT_TRUE(rig.compile(gainerScript()).r.wasOk());

    auto* net = rig.fx->getOrCreate("fxnet");
    ASSERT_NE(net, nullptr);
    net->createAndAdd("math.mul", "m", juce::var("fxnet"));
    auto* mul = net->getNodeWithId("m");
    ASSERT_NE(mul, nullptr);
    mul->getParameterFromIndex(0)->setValueSync(0.25);
    rig.prepare();

    EXPECT_EQ(rig.fx->getProcessingNetwork(), net);
    EXPECT_EQ(net->getCurrentSpecs().numChannels, 2);

    const auto in = sines(2);
    auto out = in;
    rig.render(out, 0);
    out = in;
    rig.render(out);
    expectScaled(out, in, { 0.25f, 0.25f });
    EXPECT_EQ((int) rig.get("blocks"), 0) << "processBlock never ran";

    // Re-routing to four channels prepares the network again with its rate and block size.
    routeChannels(*rig.fx, 4);
    EXPECT_EQ(net->getCurrentSpecs().numChannels, 4);
    EXPECT_EQ(net->getCurrentSpecs().sampleRate, rate);
    EXPECT_EQ(net->getCurrentSpecs().blockSize, blockSize);

    const auto in4 = sines(4);
    auto out4 = in4;
    rig.render(out4);
    expectScaled(out4, in4, { 0.25f, 0.25f, 0.25f, 0.25f });

    // Deleting the network hands the work back to the script.
    rig.fx->clearAllNetworks();
    EXPECT_EQ(rig.fx->getProcessingNetwork(), nullptr);
    routeChannels(*rig.fx, 2);
    out = in;
    rig.render(out);
    expectScaled(out, in, { 0.5f, 0.5f });
}

TEST(ScriptFX, ParametersGoToTheForwardingNetworkOrToTheInterface)
{
    FxRig rig;
    ASSERT_TRUE(rig.compile(fxScript("const var k = Content.addKnob(\"Knob\", 0, 0);\nreg seen = -1;", "", "",
                                     "seen = value;")).r.wasOk());

    // Without network: the interface components.
    EXPECT_EQ(rig.fx->getNumParameters(), 1);
    EXPECT_EQ(rig.fx->getIdentifierForParameterIndex(0).toString(), "Knob");
    EXPECT_EQ(rig.fx->getParameterIndexForIdentifier("Knob"), 0);
    rig.automate(0, 0.75f);
    EXPECT_EQ(rig.fx->getAttribute(0), 0.75f);
    EXPECT_EQ((double) rig.get("seen"), 0.75);

    // A network whose root has no parameters and forwards the controls: its own (empty) list.
    auto* net = rig.fx->getOrCreate("fxnet");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(rig.fx->getNumParameters(), 0);
    EXPECT_EQ(rig.fx->getIdentifierForParameterIndex(0).toString(), "");
    EXPECT_EQ(rig.fx->getParameterIndexForIdentifier("Knob"), -1);

    // Not forwarding: name, value and setter go to the interface again, the lookup stays with the network.
    net->setForwardControlsToParameters(false);
    EXPECT_EQ(rig.fx->getIdentifierForParameterIndex(0).toString(), "Knob");
    EXPECT_EQ(rig.fx->getParameterIndexForIdentifier("Knob"), -1);
    rig.automate(0, 0.25f);
    EXPECT_EQ(rig.fx->getAttribute(0), 0.25f);
    EXPECT_EQ((double) rig.get("seen"), 0.25);
}

TEST(ScriptFX, SwitchingTheEffectOffAndOnResetsTheNetworkState)
{
    FxRig rig;
    ASSERT_TRUE(rig.compile(fxScript("")).r.wasOk());

    // An oscillator carries its phase from block to block.
    auto* net = rig.fx->getOrCreate("fxnet");
    net->createAndAdd("core.oscillator", "f", juce::var("fxnet"));
    ASSERT_NE(net->getNodeWithId("f"), nullptr);
    rig.prepare();

    auto runStep = [&]
    {
        juce::AudioSampleBuffer b(2, blockSize);
        b.clear();
        b.setSample(0, 0, 1.0f);
        b.setSample(1, 0, 1.0f);
        rig.render(b, 0);
        return b;
    };

    const auto fresh = runStep();
    const auto carried = runStep();

    rig.fx->setBypassed(true, juce::dontSendNotification);
    rig.fx->setBypassed(false, juce::dontSendNotification);

    const auto afterReset = runStep();

    bool differs = false;

    for (int i = 0; i < blockSize; ++i)
    {
        differs = differs || carried.getSample(0, i) != fresh.getSample(0, i);
        ASSERT_EQ(afterReset.getSample(0, i), fresh.getSample(0, i)) << "sample " << i;
    }

    EXPECT_TRUE(differs) << "the network keeps state between blocks, so a reset shows";
}

TEST(ScriptFX, PrepareToPlayGetsTheRateAndBlockSizeAndTheStateRoundTrips)
{
    FxRig rig;
    ASSERT_TRUE(rig.compile(fxScript("reg r = 0; reg bs = 0;", "r = sampleRate; bs = blockSize;")).r.wasOk());
    rig.fx->prepareToPlay(44100.0, 256);
    EXPECT_EQ((double) rig.get("r"), 44100.0);
    EXPECT_EQ((int) rig.get("bs"), 256);

    const auto state = rig.fx->exportAsValueTree();
    EXPECT_TRUE(state.getChildWithName("RoutingMatrix").isValid());

    FxRig other;
    other.fx->restoreFromValueTree(state);
    ASSERT_TRUE(other.fx->runCompilation().r.wasOk()); // outside a module tree nothing compiles by itself
    other.fx->prepareToPlay(32000.0, 128);
    EXPECT_EQ((double) other.get("r"), 32000.0);
    EXPECT_EQ((int) other.get("bs"), 128);
}

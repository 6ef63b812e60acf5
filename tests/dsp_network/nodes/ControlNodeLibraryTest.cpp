/*
 * Builds small networks through the interpreted node factory and checks nodes as a network sees
 * them: path, description, parameter list, polyphony, property tree and rendered audio. Each test
 * sets up its own NetworkRig from a value tree. Nodes are then either made by path with create()
 * or loaded as part of that tree. Where a test needs the object behind the node, it unwraps the
 * opaque node and casts to the concrete template type. The render tests call prepare() first and
 * open a RealtimeGuard only afterwards, so just the processing counts towards its report.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/nodes/control/XfaderNode.h"
#include "dsp_network/nodes/envelope/SimpleArNode.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST(ControlNodeLibrary, EveryNodeIsCreatedByItsPathWithItsDescriptionAndParameters)
{
    struct Entry
    {
        const char* path;
        // Says whether the node has a polyphonic variant. It matters only in the polyphonic pass:
        // in a monophonic network every row is expected to report isPolyphonic() as false.
        bool hasPolyInstance;
        const char* description;
        // Compared as a whole with the ids of the created node, so a missing, extra, renamed or
        // reordered parameter fails the row. An empty list demands a node without parameters.
        juce::StringArray parameters;
    };

    const Entry entries[] = {
        { "core.gain", true, "A gain module with decibel range and parameter smoothing", { "Gain", "Smoothing", "ResetValue" } },
        { "core.smoother", true, "Smoothes the input signal using a low pass filter", { "SmoothingTime", "DefaultValue" } },
        { "core.ramp", true, "Creates a ramp signal that can be used as modulation source", { "PeriodTime", "LoopStart", "Gate" } },
        { "core.clock_ramp", true, "Creates a ramp signal that is synced to the MIVO clock",
          { "Tempo", "Multiplier", "AddToSignal", "UpdateMode", "Inactive" } },
        { "core.peak", false, "create a modulation signal from the input peak", {} },
        { "core.table", false, "a (symmetrical) lookup table based waveshaper", {} },
        { "routing.selector", false, "A dynamic router of the first channel (pair)",
          { "ChannelIndex", "NumChannels", "SelectOutput", "ClearOtherChannels" } },
        { "routing.matrix", false, "A dynamic routing matrix for any arbitrary channel routing", {} },
        { "routing.ms_encode", false, "A MS encoder (`L-R -> M-S`)", {} },
        { "routing.ms_decode", false, "A MS decoder (`M-S -> L-R`)", {} },
        { "envelope.ahdsr", true, "The AHDSR envelope from MIVO",
          { "Attack", "AttackLevel", "Hold", "Decay", "Sustain", "Release", "AttackCurve", "Retrigger", "Gate" } },
        { "envelope.simple_ar", true, "A simple attack / release envelope", { "Attack", "Release", "Gate", "AttackCurve" } },
        { "control.xfader", false, "Apply a crossfade to multiple outputs", { "Value" } },
        { "envelope.voice_manager", false, "Sends a voice reset message when `Value > 0.5`", { "Kill Voice" } },
        { "envelope.silent_killer", true, "Send a voice reset message as soon when silence is detected", { "Threshold", "Active" } },
        { "control.tempo_sync", true, "Sends the tempo duration as modulation signal", { "Tempo", "Multiplier", "Enabled", "UnsyncedTime" } },
        { "control.ppq", true, "Sends a modulation signal with the playback position in quarters when the clock starts.",
          { "Tempo", "Multiplier" } },
        { "control.transport", true, "Sends a modulation signal when the transport state changes", {} },
        { "jdsp.jpanner", true, "", { "Pan", "Rule" } },
        { "dynamics.envelope_follower", false, "", { "Attack", "Release", "ProcessSignal" } },
    };

    for (bool poly : { false, true })
    {
        // A fresh network for each pass, because polyphony is fixed when the rig is built. The
        // nodes of one pass then cannot influence the next.
        NetworkRig rig(networkTree("net", node("container.chain", "net")), poly);
        int i = 0;

        for (const auto& e : entries)
        {
            // The counter gives each node an id of its own (n0, n1, ...), so no two rows compete
            // for the same name within the network.
            auto* n = rig.network->create(e.path, "n" + juce::String(i++));
            // Must be an ASSERT, since the following checks dereference the pointer. The path is
            // streamed out because the loop alone would not tell which row failed.
            ASSERT_NE(n, nullptr) << e.path;
            EXPECT_EQ(n->getNodeDescription(), e.description) << e.path;
            EXPECT_EQ(n->isPolyphonic(), poly && e.hasPolyInstance) << e.path;

            EXPECT_EQ(parameterIds(*n), e.parameters) << e.path;
        }
    }
}

namespace
{
/** A node tree with stored parameter values (ranges wide enough for the values). */
juce::ValueTree nodeWithValues(const juce::String& path, const juce::String& id,
                               std::initializer_list<std::tuple<const char*, double, double, double>> values)
{
    // Builds the same tree that a saved network would hold: the plain node plus a Parameters child
    // with one Parameter entry per tuple. The values are therefore present before the network is
    // constructed and no setter has to be called.
    auto t = node(path, id);
    juce::ValueTree params(GraphIds::Parameters);

    // The order inside a tuple is id, minimum, maximum, value. Minimum and maximum have to enclose
    // the value, as with Gain in the test below: -100, 0 and then -6.
    for (const auto& [pid, minValue, maxValue, value] : values)
    {
        juce::ValueTree p(GraphIds::Parameter);
        p.setProperty(GraphIds::ID, pid, nullptr);
        p.setProperty(GraphIds::MinValue, minValue, nullptr);
        p.setProperty(GraphIds::MaxValue, maxValue, nullptr);
        p.setProperty(GraphIds::Value, value, nullptr);
        // Index -1 appends, which keeps the parameters in the order of the list. The null undo
        // manager leaves the change unrecorded.
        params.addChild(p, -1, nullptr);
    }

    t.addChild(params, -1, nullptr);
    return t;
}
} // namespace

TEST(ControlNodeLibrary, MidSideAndGainRenderInsideMonoAndPolyNetworks)
{
    for (bool poly : { false, true })
    {
        // The decoder directly after the encoder restores left and right, which leaves the gain as
        // the only audible change. Smoothing is 0 and ResetValue equals Gain, because the
        // comparison below starts at sample 0 and leaves no room for a ramp towards the target.
        auto root = node("container.chain", "net",
                         { node("routing.ms_encode", "enc"), node("routing.ms_decode", "dec"),
                           nodeWithValues("core.gain", "gain",
                                          { { "Gain", -100.0, 0.0, -6.0 }, { "Smoothing", 0.0, 1000.0, 0.0 }, { "ResetValue", -100.0, 0.0, -6.0 } }) });

        NetworkRig rig(networkTree("net", root), poly);
        // The arguments are sample rate, block size and channel count, in that order. The later
        // loops rely on the same 2 channels and 512 samples.
        rig.prepare(48000.0, 512, 2);
        ASSERT_TRUE(rig.network->isInitialised());

        auto input = rampBuffer(2, 512);
        // Processing works in place, so the untouched input is kept as the reference.
        auto output = input;

        {
            // Opened only after building and preparing, which may allocate. The report is read
            // while the guard is still alive, and a default-constructed report stands for no
            // violation.
            mivo::test::RealtimeGuard guard;
            rig.network->process(output);
            EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
        }

        // Decibels to a linear factor: 10^(-6/20) is about 0.501, so an input of 0.5 should leave
        // as roughly 0.2506.
        const auto g = (float) std::pow(10.0, -6.0 / 20.0);

        // A stride of 17 samples reaches positions all over the block without checking every one.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; i += 17)
                EXPECT_NEAR(output.getSample(c, i), input.getSample(c, i) * g, 1e-5f) << poly << " " << c << " " << i;
    }
}

TEST(ControlNodeLibrary, TheCrossfaderReadsItsModeAndOutputCountFromTheNodeTree)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net")));
    auto* n = rig.network->create("control.xfader", "xf");
    ASSERT_NE(n, nullptr);

    // The dynamic_cast proves that the node is an interpreted wrapper before its object is
    // touched.
    auto* wrapped = dynamic_cast<InterpretedNodeBase<OpaqueNode>*>(n);
    ASSERT_NE(wrapped, nullptr);
    // This cast is unchecked. The template arguments have to name exactly the type the factory
    // creates for this path, otherwise the members read below would be meaningless.
    auto& xf = *static_cast<control::xfader<parameter::dynamic_list>*>(wrapped->obj.getObjectPtr());
    EXPECT_EQ(xf.fader.modeIndex, faders::dynamic::Linear);

    // A juce::ValueTree is a handle to shared data, so writing through this copy, or through the
    // copies in the loop, changes the node's real properties.
    auto props = n->getPropertyTree();

    for (auto p : props)
    {
        if (p[GraphIds::ID].toString() == "Mode")
            p.setProperty(GraphIds::Value, "Threshold", nullptr);

        if (p[GraphIds::ID].toString() == "NumParameters")
            p.setProperty(GraphIds::Value, 3, nullptr);
    }

    // Nothing runs between the property change and this check, so the tree listener has to update
    // the object synchronously. The same holds for the output count.
    EXPECT_EQ(xf.fader.modeIndex, faders::dynamic::Threshold);
    EXPECT_EQ(xf.getParameter().countOutputs(), 3);

    // The outputs keep what was sent to them.
    n->getParameterFromIndex(0)->setValueSync(0.5);
    // Threshold mode sends only 0 or 1. With three outputs and a value of 0.5 the first is on and
    // the last is off; the middle one is left unchecked.
    EXPECT_EQ(xf.getParameter().getLastValue(0), 1.0);
    EXPECT_EQ(xf.getParameter().getLastValue(2), 0.0);
}

TEST(ControlNodeLibrary, ANewCrossfaderGetsTwoOutputsThroughTheUndoManagerAndAStoredOneKeepsItsOwn)
{
    // Reads the stored count, not the live one. If the property does not exist,
    // getChildWithProperty() yields an invalid tree whose value converts to 0, so the lambda can
    // also be used after an undo.
    auto numParametersOf = [](NodeBase* n)
    {
        return (int) n->getPropertyTree().getChildWithProperty(GraphIds::ID, "NumParameters")[GraphIds::Value];
    };

    NetworkRig rig(networkTree("net", node("container.chain", "net")));
    // Has to be on before create(), or the default output count would be written without being
    // recorded and there would be nothing to undo.
    rig.network->setUseUndoManager(true);
    auto* um = rig.network->getUndoManager();
    ASSERT_NE(um, nullptr);
    // Starts a separate transaction, so the creation is not merged with anything recorded earlier.
    um->beginNewTransaction();

    auto* n = rig.network->create("control.xfader", "xf");
    ASSERT_NE(n, nullptr);
    auto& xf = *static_cast<control::xfader<parameter::dynamic_list>*>(dynamic_cast<InterpretedNodeBase<OpaqueNode>*>(n)->obj.getObjectPtr());

    // The count exists in three places that have to agree: the NumParameters property, the
    // children of SwitchTargets and the outputs of the live object.
    EXPECT_EQ(numParametersOf(n), 2);
    EXPECT_EQ(n->getValueTree().getChildWithName(ConnectionIds::SwitchTargets).getNumChildren(), 2);
    EXPECT_EQ(xf.getParameter().countOutputs(), 2);

    // Linear over two outputs.
    n->getParameterFromIndex(0)->setValueSync(0.25);
    // The first output gets 1 - 0.25 = 0.75 and the second gets 0.25, so the two add up to 1.
    EXPECT_DOUBLE_EQ(xf.getParameter().getLastValue(0), 0.75);
    EXPECT_DOUBLE_EQ(xf.getParameter().getLastValue(1), 0.25);

    // The count went through the undo manager: undoing takes it back.
    EXPECT_TRUE(um->canUndo());
    um->beginNewTransaction();
    um->undo();
    // Only the loss of the default 2 is demanded. Whether the property vanishes or falls back to
    // another number is left open.
    EXPECT_NE(numParametersOf(n), 2);

    // A stored cross-fader with three outputs keeps three.
    auto stored = node("control.xfader", "xf3");
    // The targets are put into the tree before the network is built, as with a saved patch. The
    // node then finds them on loading and must not replace them with its default of two.
    stored.getOrCreateChildWithName(ConnectionIds::SwitchTargets, nullptr);

    for (int i = 0; i < 3; ++i)
        stored.getChildWithName(ConnectionIds::SwitchTargets)
            .addChild(juce::ValueTree(ConnectionIds::SwitchTarget).setProperty("dummy", i, nullptr), -1, nullptr);

    NetworkRig restored(networkTree("net", node("container.chain", "net", { stored })));
    auto* n3 = restored.network->getNodeWithId("xf3");
    ASSERT_NE(n3, nullptr);
    EXPECT_EQ(n3->getValueTree().getChildWithName(ConnectionIds::SwitchTargets).getNumChildren(), 3);
    // Checks the live object as well, because a correct tree alone would not prove that the
    // outputs were created from it.
    EXPECT_EQ(static_cast<control::xfader<parameter::dynamic_list>*>(dynamic_cast<InterpretedNodeBase<OpaqueNode>*>(n3)->obj.getObjectPtr())
                  ->getParameter().countOutputs(),
              3);
}

TEST(ControlNodeLibrary, AnEnvelopeInANetworkHasItsTwoOutputs)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net")));
    auto* n = rig.network->create("envelope.simple_ar", "env");
    ASSERT_NE(n, nullptr);

    auto* wrapped = dynamic_cast<InterpretedNodeBase<OpaqueNode>*>(n);
    ASSERT_NE(wrapped, nullptr);
    // Another unchecked cast: both the voice count of 1 and the dynamic output list belong to the
    // type and have to match what the network created.
    auto& env = *static_cast<envelope::simple_ar<1, parameter::dynamic_list>*>(wrapped->obj.getObjectPtr());
    EXPECT_EQ(env.getParameter().countOutputs(), 2);
}

TEST(ControlNodeLibrary, EveryNodeRendersBlocksAndFramesWithoutAllocatingOrLocking)
{
    const char* paths[] = { "routing.selector", "routing.matrix", "routing.ms_encode", "routing.ms_decode", "core.gain",
                            "core.smoother", "core.ramp", "core.clock_ramp", "core.peak", "core.table",
                            "envelope.silent_killer", "envelope.ahdsr", "envelope.simple_ar", "envelope.voice_manager",
                            "jdsp.jpanner", "dynamics.envelope_follower", "control.xfader", "control.tempo_sync",
                            "control.ppq", "control.transport" };

    for (bool poly : { false, true })
    {
        auto root = chainOfNodes(paths);

        NetworkRig rig(networkTree("net", root), poly);
        rig.prepare(48000.0, 256, 2);
        ASSERT_TRUE(rig.network->isInitialised());
        // Without this check a path that failed to load could shrink the chain unnoticed, and the
        // render test would pass without having covered that node.
        ASSERT_EQ(rig.network->getRootNode()->getValueTree().getChildWithName(GraphIds::Nodes).getNumChildren(), (int) std::size(paths));

        auto buffer = rampBuffer(2, 256);

        // One guard spans the block and the frame calls, so a single report covers both ways of
        // processing.
        mivo::test::RealtimeGuard guard;

        // The buffer is reused, so each block takes the previous output as its input. Values that
        // grow or turn invalid get four passes to show up.
        for (int b = 0; b < 4; ++b)
            rig.network->process(buffer);

        for (int s = 0; s < 64; ++s)
        {
            // Filled anew for each frame, since processFrame() writes its result back into the
            // array.
            float frame[2] = { 0.1f, -0.2f };
            rig.network->getRootNode()->processFrame(frame, 2);
        }

        EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {}) << poly;

        // A NaN or infinity from one node would travel down the chain, so checking the final
        // buffer is enough to notice it.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 256; ++s)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, s)));
    }
}

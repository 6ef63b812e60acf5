/*
 * Exercises the control nodes as a network creates them from their path strings. One test compares
 * each table entry with the created node's description, parameter ids, polyphony and scaling;
 * another follows a value from a control node through a connected parameter into the audio. A
 * third renders a chain of control nodes by block and by frame under a realtime guard, and the
 * last compares mode namespaces held in the static registries. Tests that render call prepare on
 * the rig first, and take their guard after the buffers exist.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/nodes/control_logic/ControlPolicies.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST(LogicNodeLibrary, EveryNodeIsCreatedByItsPathWithItsDescriptionAndParameters)
{
    struct Entry
    {
        const char* path;
        // Whether the node turns polyphonic in a polyphonic network. Entries with false must stay
        // monophonic there too.
        bool hasPolyInstance;
        // Expected result of usesScaledModulation(). For instance, control.pma is scaled while
        // control.pma_unscaled, with the same parameters, is not.
        bool scaled;
        const char* description;
        // Compared as a whole array, so the order of the ids counts as well as their names.
        juce::StringArray parameters;
    };

    const Entry entries[] = {
        { "control.bang", true, false, "send the value when the bang input changes", { "Value", "Bang" } },
        { "control.change", true, false, "Filters out repetitions of the same value", { "Value" } },
        { "control.delay_cable", true, false, "Delays the message by a given amount", { "Value", "DelayTimeSamples" } },
        { "control.intensity", true, true, "applies the MIVO modulation intensity to the value", { "Value", "Intensity" } },
        { "control.bipolar", true, true, "Creates a bipolar mod signal from a 0...1 range", { "Value", "Scale", "Gamma" } },
        { "control.pma", true, true, "Scales and offsets a modulation signal", { "Value", "Multiply", "Add" } },
        { "control.pma_unscaled", true, false, "multiplies and adds an offset to an unscaled modulation signal", { "Value", "Multiply", "Add" } },
        { "control.minmax", true, false, "Scales the input value to a modifyable range",
          { "Value", "Minimum", "Maximum", "Skew", "Step", "Polarity" } },
        { "control.logic_op", true, true, "Combines the (binary) input signals using a logic operator", { "Left", "Right", "Operator" } },
        { "control.converter", false, false, "converts a control value", { "Value" } },
        { "control.input_toggle", false, false, "Switch between two input values as modulation signal", { "Input", "Value1", "Value2" } },
        { "control.normaliser", false, true, "normalises the input value", { "Value" } },
        { "control.resetter", false, true, "Sends an inverted impulse (0,1) to reset gate-like parameters", { "Value" } },
        { "control.timer", true, true, "Create a periodic modulation signal if active", { "Active", "Interval" } },
        { "control.clone_cable", false, true, "Send different values to cloned nodes", { "NumClones", "Value", "Gamma" } },
        { "control.clone_pack", false, true, "control cloned parameters with a slider pack", { "NumClones", "Value" } },
    };

    // Both kinds of network are needed: in the monophonic one no entry may report itself
    // polyphonic, whatever its hasPolyInstance says.
    for (bool poly : { false, true })
    {
        NetworkRig rig(networkTree("net", node("container.chain", "net")), poly);
        int i = 0;

        for (const auto& e : entries)
        {
            // The counter gives each node its own id (n0, n1 and so on) within the one network
            // that holds them all.
            auto* n = rig.network->create(e.path, "n" + juce::String(i++));
            ASSERT_NE(n, nullptr) << e.path;
            EXPECT_EQ(n->getNodeDescription(), e.description) << e.path;
            EXPECT_EQ(n->isPolyphonic(), poly && e.hasPolyInstance) << e.path;

            auto* source = dynamic_cast<ModulationSourceNode*>(n);
            ASSERT_NE(source, nullptr) << e.path;
            EXPECT_EQ(source->usesScaledModulation(), e.scaled) << e.path;

            EXPECT_EQ(parameterIds(*n), e.parameters) << e.path;
        }

        // Kept out of the table because it is checked for other things: an empty description and a
        // count of two parameters, with no cast to ModulationSourceNode.
        auto* pad = rig.network->create("control.xy", "pad");
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(pad->getNodeDescription(), "");
        EXPECT_EQ(pad->getNumParameters(), 2);
    }
}

TEST(LogicNodeLibrary, AControlNodeDrivesItsConnectedParameter)
{
    auto root = node("container.chain", "net", { node("control.pma", "pma"), node("control.converter", "conv"), mathNode("add", "add1", 0.0) });
    NetworkRig rig(networkTree("net", root));
    rig.prepare(44100.0, 256, 2);

    auto* pma = dynamic_cast<ModulationSourceNode*>(rig.network->getNodeWithId("pma"));
    auto* target = rig.network->getNodeWithId("add1")->getParameterFromIndex(0);
    ASSERT_NE(pma, nullptr);
    // Connected after prepare, so that the values set below travel straight to the parameter of
    // add1.
    pma->addTargetParameter(target);

    // Add is set before Value, so the last send already includes the offset: 0.5 times the
    // untouched Multiply of 1, plus 0.25, gives 0.75.
    pma->getParameterFromName("Add")->setValueSync(0.25);
    pma->getParameterFromName("Value")->setValueSync(0.5);
    EXPECT_DOUBLE_EQ(target->getValue(), 0.75);

    auto buffer = rampBuffer(2, 256);
    // Processing overwrites the buffer in place, so the input is copied first to compare against.
    juce::AudioBuffer<float> expected(buffer);

    // Constructed after the buffers are allocated, so that their setup does not count; the report
    // is read straight after process.
    mivo::test::RealtimeGuard guard;
    rig.network->process(buffer);
    EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});

    // The control value shows up in the audio: add1 adds 0.75 to each sample, while pma and conv
    // in the same chain leave the signal as it is.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 256; ++s)
            ASSERT_FLOAT_EQ(buffer.getSample(c, s), expected.getSample(c, s) + 0.75f);
}

TEST(LogicNodeLibrary, EveryNodeRendersBlocksAndFramesWithoutAllocatingOrLocking)
{
    const char* paths[] = { "control.bang", "control.change", "control.delay_cable", "control.intensity", "control.bipolar",
                            "control.pma", "control.pma_unscaled", "control.minmax", "control.logic_op", "control.converter",
                            "control.input_toggle", "control.normaliser", "control.resetter", "control.timer",
                            "control.clone_cable", "control.clone_pack", "control.xy" };

    for (bool poly : { false, true })
    {
        // All the listed nodes sit in one chain, so a single render covers them together; the poly
        // flag then repeats it for a polyphonic network.
        auto root = chainOfNodes(paths);

        NetworkRig rig(networkTree("net", root), poly);
        rig.prepare(48000.0, 256, 2);
        ASSERT_TRUE(rig.network->isInitialised());

        auto buffer = rampBuffer(2, 256);
        juce::AudioBuffer<float> expected(buffer);

        mivo::test::RealtimeGuard guard;

        for (int b = 0; b < 4; ++b)
        {
            // Restores the input that the previous block was rendered over. Passing true makes
            // JUCE reuse the buffer's memory where it fits, as a fresh allocation here would be
            // counted by the guard.
            buffer.makeCopyOf(expected, true);
            rig.network->process(buffer);
        }

        // The frame path is separate from the block path, so it is driven by itself, 64 frames
        // under the same guard.
        for (int s = 0; s < 64; ++s)
        {
            float frame[2] = { 0.1f, -0.2f };
            rig.network->getRootNode()->processFrame(frame, 2);
            ASSERT_EQ(frame[0], 0.1f);
        }

        EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {}) << poly;

        // Control nodes leave the audio alone.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 256; ++s)
                ASSERT_EQ(buffer.getSample(c, s), expected.getSample(c, s));
    }
}

TEST(LogicNodeLibrary, NodesWithAModeRecordTheNamespaceTheirModesComeFrom)
{
    // Pairs a node path with the namespace expected in the registry. Several differ from the
    // node's own name, such as control.clone_cable with duplilogic.
    const std::pair<const char*, const char*> cases[] = {
        { "control.xfader", "faders" },
        { "control.midi", "midi_logic" },
        { "control.smoothed_parameter", "smoothers" },
        { "control.converter", "conversion_logic" },
        { "control.timer", "timer_logic" },
        { "control.clone_cable", "duplilogic" },
    };

    NetworkRig rig(networkTree("net", node("container.chain", "net")));
    int i = 0;

    for (const auto& [path, modeNamespace] : cases)
    {
        // The node is created before the registries are queried, and its path must resolve for the
        // case to go on.
        auto* n = rig.network->create(path, "n" + juce::String(i++));
        ASSERT_NE(n, nullptr) << path;

        // The registries are keyed by the bare id without the factory prefix: "control.timer"
        // becomes "timer".
        const auto nodeId = juce::Identifier(juce::String(path).fromFirstOccurrenceOf(".", false, false));
        EXPECT_EQ(ControlNodeRegistry::getModeNamespace(nodeId), modeNamespace) << path;
        EXPECT_TRUE(NodeFlagRegistry::getNodeIds(NodeFlagRegistry::Flags::HasModeTemplateArgument).contains(nodeId)) << path;
    }
}

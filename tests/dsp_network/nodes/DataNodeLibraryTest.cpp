/*
 * Checks the nodes that own a data slot inside a real network: they can be created by path, their
 * slot holds an object from the start, and a change to that object or to a node property reaches
 * the node. Each test builds a small network tree, takes a node from it and goes through getHolder
 * to slot 0 of the wanted data type. The later tests then change the object bound to the slot, or
 * the node's properties, and process audio or set a parameter to see the effect.
 */
#include "DataNodeTestHelpers.h"
#include "dsp_network/data/DataSlots.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/nodes/data/SliderPackNodes.h"
#include "dsp_network/nodes/file/FilePlayerNode.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// The holder is reached through WrapperNode, so another kind of node, or a null pointer, gives
// null.
OpaqueNodeDataHolder* getHolder(NodeBase* n)
{
    auto* w = dynamic_cast<WrapperNode*>(n);
    return w != nullptr ? w->getDataHolder() : nullptr;
}
} // namespace

TEST(DataNodeLibrary, EveryNodeIsCreatedByItsPathWithItsDataSlot)
{
    struct Entry
    {
        const char* path;
        // True where a polyphonic network gets a polyphonic version of the node; in the table this
        // is just core.file_player. In a network that is not polyphonic the flag has no effect.
        bool hasPolyInstance;
        const char* description;
        juce::StringArray parameters;
        // The slot type passed to getSlot: 0 for a table, 1 for a slider pack, 2 for an audio
        // file.
        int dataType;
    };

    const Entry entries[] = {
        { "control.pack2_writer", false, "Writes the values from the parameter sliders into a slider pack", { "Value1", "Value2" }, 1 },
        { "control.pack8_writer", false, "Writes the values from the parameter sliders into a slider pack",
          { "Value1", "Value2", "Value3", "Value4", "Value5", "Value6", "Value7", "Value8" }, 1 },
        { "control.pack_resizer", false, "Dynamically resizes a slider pack", { "NumSliders" }, 1 },
        { "control.sliderbank", false, "Scale a value with a slider pack and send it to multiple targets", { "Value" }, 1 },
        { "control.cable_pack", false, "Uses a slider pack to modify a modulation signal", { "Value" }, 1 },
        { "control.cable_table", false, "Modify a modulation signal using a lookup table", { "Value" }, 0 },
        { "core.file_player", true, "A simple file player with multiple playback modes", { "PlaybackMode", "Gate", "RootFrequency", "FreqRatio" }, 2 },
        { "core.stretch_player", false, "A buffer player with timestretching", { "Gate", "TimeRatio", "Pitch", "Enable", "ClockSync" }, 2 },
        { "core.recorder", false, "Record the signal input into a audio file slot", { "State", "RecordingLength" }, 2 },
        { "core.granulator", false, "A granular synthesiser", { "Position", "Pitch", "GrainSize", "Density", "Spread", "Detune" }, 2 },
    };

    for (bool poly : { false, true })
    {
        NetworkRig rig(networkTree("net", node("container.chain", "net")), poly);
        int i = 0;

        for (const auto& e : entries)
        {
            // The running number gives each node its own id, n0 to n9, since they share one
            // network.
            auto* n = rig.network->create(e.path, "n" + juce::String(i++));
            ASSERT_NE(n, nullptr) << e.path;
            EXPECT_EQ(n->getNodeDescription(), e.description) << e.path;
            EXPECT_EQ(n->isPolyphonic(), poly && e.hasPolyInstance) << e.path;

            // The order counts too: a parameter that moves to another index fails here even if its
            // name is kept.
            EXPECT_EQ(parameterIds(*n), e.parameters) << e.path;

            // The data slot: the same object every time it is asked for.
            auto* holder = getHolder(n);
            ASSERT_NE(holder, nullptr) << e.path;
            auto* slot = holder->getSlot(e.dataType, 0);
            ASSERT_NE(slot, nullptr) << e.path;
            EXPECT_EQ(holder->getSlot(e.dataType, 0), slot);
            // Nothing has been assigned to the slot yet, so it has to bring its own data.
            EXPECT_NE(slot->getBoundData(), nullptr) << e.path;
        }
    }
}

TEST(DataNodeLibrary, AFileLoadedIntoTheSlotIsWhatThePlayerPlays)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net", { node("core.file_player", "player") })));
    rig.prepare(44100.0, 64, 2);

    auto* n = rig.network->getNodeWithId("player");
    ASSERT_NE(n, nullptr);
    auto* slot = getHolder(n)->getSlot(2, 0);
    auto* file = dynamic_cast<mivo::MultiChannelAudioBuffer*>(slot->getBoundData());
    ASSERT_NE(file, nullptr);

    // The buffer goes in cleared, so a zero at sample 10 means that the player puts out nothing
    // while no file is loaded.
    juce::AudioSampleBuffer silent(2, 64);
    silent.clear();
    rig.network->process(silent);
    EXPECT_EQ(silent.getSample(0, 10), 0.0f);

    // Loading through the slot's object rebinds the node.
    auto* provider = new MemoryAudioProvider();
    // The audio must be in the provider before fromBase64String, because loadReference copies it
    // during the load. At scale 1000, sample 10 is 10 / 1000 = 0.01 in the first channel and lies
    // 1 higher, at 1.01, in the second. These values also show that playback begins at the start
    // of the file.
    provider->audio = indexRamp(2, 1000, 1000.0f);
    file->setProvider(provider);
    file->fromBase64String("{MEMORY}ramp");

    juce::AudioSampleBuffer out(2, 64);
    out.clear();
    rig.network->process(out);
    EXPECT_FLOAT_EQ(out.getSample(0, 10), 0.01f);
    EXPECT_FLOAT_EQ(out.getSample(1, 10), 1.01f);
}

TEST(DataNodeLibrary, TheSliderBankPackFollowsTheNumberOfOutputs)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net", { node("control.sliderbank", "bank") })));
    auto* n = rig.network->getNodeWithId("bank");
    ASSERT_NE(n, nullptr);

    auto* slot = getHolder(n)->getSlot(1, 0);
    ASSERT_NE(dynamic_cast<data::dynamic::sliderbank_pack*>(slot), nullptr);
    auto* pack = dynamic_cast<mivo::SliderPackData*>(slot->getBoundData());
    ASSERT_NE(pack, nullptr);

    // The number of outputs is a node property. Setting it is enough to resize the pack, without a
    // call on the pack itself.
    for (auto p : n->getPropertyTree())
        if (p[GraphIds::ID].toString() == "NumParameters")
            p.setProperty(GraphIds::Value, 5, nullptr);

    EXPECT_EQ(pack->getNumSliders(), 5);

    // Each output gets slider k times the value.
    pack->setValue(3, 0.5f, juce::dontSendNotification);
    // Output 3 gets 0.8 * 0.5 = 0.4. Slider 0 was not touched and passes 0.8 on unchanged, so it
    // stands at 1.
    n->getParameterFromIndex(0)->setValueSync(0.8);
    // The static_cast is not checked at run time, so the type named here must be exactly the one
    // the network builds for control.sliderbank.
    auto& bank = *static_cast<control::sliderbank<parameter::dynamic_list>*>(dynamic_cast<InterpretedNodeBase<OpaqueNode>*>(n)->obj.getObjectPtr());
    EXPECT_DOUBLE_EQ(bank.getParameter().getLastValue(0), 0.8);
    EXPECT_DOUBLE_EQ(bank.getParameter().getLastValue(3), 0.4);

    // Other slider-pack nodes keep the plain slot.
    auto* cable = rig.network->create("control.cable_pack", "cable");
    EXPECT_EQ(dynamic_cast<data::dynamic::sliderbank_pack*>(getHolder(cable)->getSlot(1, 0)), nullptr);
}

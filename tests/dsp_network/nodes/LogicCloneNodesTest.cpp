/*
 * Tests the nodes that compute one control value per clone, clone_cable and clone_pack. The simple
 * tests set parameters on a lone node and read the values its output has stored, so no connected
 * target is needed. The network test builds a real clone container and checks that the values
 * arrive at the parameters inside the clones. The pack tests bind slider data to the node and
 * check how slider changes, count changes and a held data lock affect what is sent.
 */
#include "ControlNodeTestHelpers.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/containers/ContainerTestRig.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/nodes/control_logic/CloneValueNodes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scriptnode;
using namespace scriptnode::test;
using namespace scriptnode::control;

namespace
{
using Values = std::vector<double>;

// Reads back the last value stored for each clone, in clone order. The vector has getNumClones()
// entries, so comparing it with an expected list also checks the count.
Values storedValues(pimpl::clone_node_base& n)
{
    Values v;

    for (int i = 0; i < n.getNumClones(); ++i)
        v.push_back(n.getCloneOutput().getStoredCloneValue(i));

    return v;
}
} // namespace

TEST(LogicCloneCable, DistributesTheValueByMode)
{
    struct Case
    {
        const char* mode;
        int numClones;
        double value, gamma;
        Values expected;
    };

    // Examples for clone i of n: Spread is 0.5 + (i / (n - 1) - 0.5) * value, so 0.5 over three
    // clones gives 0.25, 0.5, 0.75, and a single clone sits at 0.5. Scale with gamma 0.5 raises
    // the middle 0.5 to the power 1.5. Harmonics is (i + 1) * value. Ducker does not depend on the
    // value: four clones get 1 / 4 each, or 0.5 with gamma 0.5. Fixed ignores gamma.
    const Case cases[] = {
        { "Spread", 3, 1.0, 0.0, { 0.0, 0.5, 1.0 } },
        { "Spread", 3, 0.5, 0.0, { 0.25, 0.5, 0.75 } },
        { "Spread", 1, 0.8, 0.0, { 0.5 } },
        { "Scale", 3, 1.0, 0.0, { 0.0, 0.5, 1.0 } },
        { "Scale", 3, 1.0, 0.5, { 0.0, std::pow(0.5, 1.5), 1.0 } },
        { "Harmonics", 4, 0.1, 0.0, { 0.1, 0.2, 0.3, 0.4 } },
        { "Triangle", 3, 1.0, 0.0, { 0.0, 1.0, 0.0 } },
        { "Ducker", 4, 0.3, 0.0, { 0.25, 0.25, 0.25, 0.25 } },
        { "Ducker", 4, 0.3, 0.5, { 0.5, 0.5, 0.5, 0.5 } },
        { "Nyquist", 4, 0.3, 0.0, { 0.784, 0.352, 0.028, 0.0 } },
        { "Fixed", 2, 0.3, 0.9, { 0.3, 0.3 } },
    };

    for (const auto& c : cases)
    {
        NodeRig<clone_cable> rig;
        rig.obj().logic.setMode(c.mode);
        rig.set("NumClones", (double) c.numClones);
        rig.set("Gamma", c.gamma);
        // Value is set last, so that its send uses the mode, count and gamma of this case.
        rig.set("Value", c.value);

        const auto v = storedValues(rig.obj());
        // Must stop on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(v.size(), c.expected.size()) << c.mode;

        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-9) << c.mode << " clone " << i;
    }
}

TEST(LogicCloneCable, CountsAreClampedAndNotesSetTheValue)
{
    NodeRig<clone_cable> rig;
    rig.set("NumClones", 200.0);
    // The count is held within 1 to 128 and gamma has an upper limit of 1, whatever is passed in.
    EXPECT_EQ(rig.obj().getNumClones(), 128);
    rig.set("NumClones", 0.0);
    EXPECT_EQ(rig.obj().getNumClones(), 1);
    rig.set("Gamma", 3.0);
    EXPECT_EQ(rig.obj().gamma, 1.0);

    rig.set("NumClones", 3.0);
    rig.obj().logic.setMode("Fixed");

    auto noteOn = mivo::MivoEvent(mivo::MivoEvent::Type::NoteOn, 69, 100);
    rig.node.handleMivoEvent(noteOn);
    // Fixed copies the node's value to each clone, so the value taken from note 69 appears three
    // times.
    EXPECT_EQ(storedValues(rig.obj()), Values({ 0.022, 0.022, 0.022 }));

    // Other modes ignore notes; note-offs are ignored in every mode.
    rig.obj().logic.setMode("Spread");
    // A different note from the first one: had it been taken, the value would no longer be 0.022.
    auto high = mivo::MivoEvent(mivo::MivoEvent::Type::NoteOn, 81, 100);
    rig.node.handleMivoEvent(high);
    EXPECT_EQ(rig.obj().value, 0.022);

    rig.obj().logic.setMode("Harmonics");
    auto off = mivo::MivoEvent(mivo::MivoEvent::Type::NoteOff, 81, 0);
    rig.node.handleMivoEvent(off);
    EXPECT_EQ(rig.obj().value, 0.022);

    EXPECT_TRUE(rig.node.isProcessingMivoEvent);
    EXPECT_TRUE(NodeFlagRegistry::hasFlag(clone_cable::getStaticId(), NodeFlagRegistry::Flags::IsCloneCableNode));
    EXPECT_EQ(ControlNodeRegistry::getModeNamespace(clone_cable::getStaticId()), "duplilogic");
}

namespace
{
/** A clone container of three chains with one "mul" each, and a clone node next to it. */
struct CloneNetworkRig : public ContainerRig
{
    // The order matters: the base builds the network from the tree, then the source is created and
    // its tree appended to the root's node list, behind the box. prepare comes last so that the
    // source is part of the network by then.
    explicit CloneNetworkRig(const juce::String& sourcePath) : ContainerRig(makeTree())
    {
        source = dynamic_cast<ModulationSourceNode*>(network->create(sourcePath, "src"));
        network->getRootNode()->getValueTree().getChildWithName(GraphIds::Nodes).addChild(source->getValueTree(), -1, nullptr);
        prepare(48000.0, 64, 2);
    }

    // Static because it supplies the argument for the base constructor, before this object's own
    // members exist.
    static juce::ValueTree makeTree()
    {
        auto box = node("container.clone", "box");
        juce::ValueTree nodes(GraphIds::Nodes);

        // Chains c1 to c3 hold g1 to g3. The clones have the same structure, so a parameter in one
        // has a counterpart in the others. Each gain starts at 0.
        for (int i = 1; i <= 3; ++i)
            nodes.addChild(node("container.chain", "c" + juce::String(i), { mathNode("mul", "g" + juce::String(i), 0.0) }), -1, nullptr);

        box.addChild(nodes, -1, nullptr);
        return node("container.chain", "net", { box });
    }

    // Clones are counted from 1 here, matching the ids, while stored clone values are counted from
    // 0.
    double gain(int i) { return network->getNodeWithId("g" + juce::String(i))->getParameterFromIndex(0)->getValue(); }

    template <typename T>
    T& obj()
    {
        // The static_cast is unchecked: T must be the node type that the source path created.
        return *static_cast<T*>(dynamic_cast<InterpretedCableNode*>(source)->obj.getObjectPtr());
    }

    void setSourceParameter(int index, double v) { dynamic_cast<InterpretedCableNode*>(source)->obj.setParameter(index, v); }

    ModulationSourceNode* source = nullptr;
};
} // namespace

TEST(LogicCloneCable, DrivesTheSameParameterInEveryCloneOfANetwork)
{
    CloneNetworkRig rig("control.clone_cable");
    ASSERT_NE(rig.source, nullptr);

    rig.box()->getParameterFromName("NumClones")->setValueSync(3.0);
    // Just the parameter in the first clone is connected. The output finds the matching parameter
    // in the other clones itself, hence three targets below.
    rig.source->addTargetParameter(rig.network->getNodeWithId("g1")->getParameterFromIndex(0));

    auto& cable = rig.obj<clone_cable>();
    EXPECT_EQ(cable.getCloneOutput().getNumCloneTargets(), 3);
    EXPECT_EQ(cable.getNumClones(), 3); // taken from the container

    rig.setSourceParameter(1, 1.0); // "Value"
    EXPECT_DOUBLE_EQ(rig.gain(1), 0.0);
    EXPECT_DOUBLE_EQ(rig.gain(2), 0.5);
    EXPECT_DOUBLE_EQ(rig.gain(3), 1.0);

    // The mode is the node's property.
    for (auto p : rig.source->getPropertyTree())
        if (p[GraphIds::ID].toString() == "Mode")
            p.setProperty(GraphIds::Value, "Triangle", nullptr);

    // The value is sent again, unchanged, so that the gains show the new mode: Triangle over three
    // clones is 0, 1, 0.
    rig.setSourceParameter(1, 1.0);
    EXPECT_DOUBLE_EQ(rig.gain(1), 0.0);
    EXPECT_DOUBLE_EQ(rig.gain(2), 1.0);

    // Fewer active clones: the node follows and spreads over two.
    rig.box()->getParameterFromName("NumClones")->setValueSync(2.0);
    EXPECT_EQ(cable.getNumClones(), 2);
    EXPECT_DOUBLE_EQ(rig.gain(1), 0.0);
    // Two clones are the two ends of the triangle, both 0. Clone 2 stood at 1 before, and no value
    // was set since, so the count change alone must have caused a new send.
    EXPECT_DOUBLE_EQ(rig.gain(2), 0.0);

    auto buffer = constantBuffer(2, 64, 1.0f);
    rig.processChecked(buffer);
}

TEST(LogicClonePack, ScalesItsSlidersAndSendsAMovedSliderAlone)
{
    mivo::SliderPackData::Ptr pack(new mivo::SliderPackData());
    ASSERT_EQ(pack->getNumSliders(), 16);

    NodeRig<clone_pack> rig;
    rig.set("NumClones", 2.0);
    rig.node.bindExternalData(snex::ExternalData(pack.get()), 0);
    // Binding resizes the pack from its 16 default sliders to the clone count that was set
    // beforehand.
    EXPECT_EQ(pack->getNumSliders(), 2); // one slider per clone

    // Silent changes, so the sliders are not sent one by one. Setting Value below sends both, each
    // as slider * Value.
    pack->setValue(0, 0.2f, juce::dontSendNotification);
    pack->setValue(1, 0.4f, juce::dontSendNotification);
    rig.set("Value", 0.5);
    // Sliders hold floats, so the expected values start from 0.2f widened to double. With the
    // double literal 0.2 the exact comparison would fail.
    EXPECT_EQ(storedValues(rig.obj()), Values({ (double) 0.2f * 0.5, (double) 0.4f * 0.5 }));

    // Slider 0 changes silently, slider 1 with its event: only clone 1 is sent.
    pack->setValue(0, 0.9f, juce::dontSendNotification);
    pack->setValue(1, 1.0f, juce::sendNotificationSync);
    // Clone 0 keeps the product of its old slider value 0.2 even though the slider now reads 0.9.
    // Clone 1 becomes 1.0 * 0.5.
    EXPECT_EQ(storedValues(rig.obj()), Values({ (double) 0.2f * 0.5, 0.5 }));

    // The pack follows the clone count after binding too, not just at the moment it is bound.
    rig.set("NumClones", 3.0);
    EXPECT_EQ(pack->getNumSliders(), 3);
}

TEST(LogicClonePack, SkipsTheSendWhileThePackIsBeingResized)
{
    mivo::SliderPackData::Ptr pack(new mivo::SliderPackData());
    NodeRig<clone_pack> rig;
    rig.set("NumClones", 2.0);
    rig.node.bindExternalData(snex::ExternalData(pack.get()), 0);
    // With both sliders at 1, the stored clone values equal Value itself, which makes a skipped
    // send easy to see.
    pack->setValue(0, 1.0f, juce::dontSendNotification);
    pack->setValue(1, 1.0f, juce::dontSendNotification);
    rig.set("Value", 0.25);
    ASSERT_EQ(storedValues(rig.obj()), Values({ 0.25, 0.25 }));

    {
        // Another thread holds the write side (as a resize does): the values are not read.
        WriterThread writer(pack->getDataLock());
        // Created after the writer thread, so the report covers the parameter change and not the
        // thread's start.
        mivo::test::RealtimeGuard guard;
        rig.node.setParameter(1, 0.75);
        EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
        // The old values stay: the call neither waits for the lock nor sends values from a pack it
        // could not read.
        EXPECT_EQ(storedValues(rig.obj()), Values({ 0.25, 0.25 }));
    }

    // The writer is gone with its scope, so the same value now reaches both clones.
    rig.set("Value", 0.75);
    EXPECT_EQ(storedValues(rig.obj()), Values({ 0.75, 0.75 }));
}

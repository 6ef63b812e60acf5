/*
 * Tests control nodes that turn an incoming parameter value into values sent to an output. Some
 * tests host the node in a prepared network, where the mode is changed through the node's property
 * tree; others run it bare in a node rig or an opaque node. In nearly all of them a recorder is
 * connected to the output, cleared, and then compared with the exact sequence of values sent. That
 * makes unwanted sends fail a test just as wrong values do.
 */
#include "ControlNodeTestHelpers.h"
#include "dsp_network/compiled/StaticParameters.h"
#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/control_logic/ValueNodes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scriptnode;
using namespace scriptnode::test;
using namespace scriptnode::control;

namespace
{
using Values = std::vector<double>;

/** A node of a network, prepared, with its single output recorded. */
template <typename T>
struct CableRig
{
    // T must be the type that the path creates, because obj() casts to it without a check. If the
    // created node is not an InterpretedCableNode, host stays null and nothing is connected, so a
    // test should assert host before using the rig.
    explicit CableRig(const juce::String& path, double sampleRate = 44100.0)
        : rig(networkTree("net", node("container.chain", "net")))
    {
        n = rig.network->create(path, "n");
        // Adds the node's tree to the root's node list before prepare, so that the node belongs to
        // the chain being prepared.
        rig.network->getRootNode()->getValueTree().getOrCreateChildWithName(GraphIds::Nodes, nullptr).addChild(n->getValueTree(), -1, nullptr);
        rig.prepare(sampleRate, 512, 2);

        host = dynamic_cast<InterpretedCableNode*>(n);

        if (host != nullptr)
        {
            // Connected after prepare: the host installs its (empty) connection list at prepare.
            obj().getParameter().setParameter(recorder.makeTarget());
            // Drops whatever was sent while connecting, so a test sees just the values it causes.
            recorder.values.clear();
        }
    }

    T& obj() { return *static_cast<T*>(host->obj.getObjectPtr()); }

    void set(int index, double v) { host->obj.setParameter(index, v); }

    // Changes the mode the way the network does, by writing the Value of the property child whose
    // ID matches. An unknown id changes nothing.
    void setProperty(const juce::String& id, const juce::var& v)
    {
        for (auto p : n->getPropertyTree())
            if (p[GraphIds::ID].toString() == id)
                p.setProperty(GraphIds::Value, v, nullptr);
    }

    // Returns the values recorded since the last call and empties the recorder, so each call
    // covers one step of a test.
    Values sent()
    {
        auto v = recorder.values;
        recorder.values.clear();
        return v;
    }

    NetworkRig rig;
    NodeBase* n = nullptr;
    InterpretedCableNode* host = nullptr;
    ValueRecorder recorder;
};
} // namespace

TEST(LogicConverter, ConvertsByTheModeProperty)
{
    struct Case
    {
        const char* mode;
        double input, expected;
    };

    // At 44100 Hz, 100 Hz is 441 samples and 10 ms is also 441. Edge cases: 0 ms and 0 Hz give 0
    // instead of a division by zero, 0.5 ms gives the tempo of 1 ms (60000), and 0.001 Hz gives 0
    // samples. Midi2Freq takes the note divided by 127, so 1.0 is note 127, 58 semitones above 440
    // Hz. A gain of 0.000001 would be -120 dB but stops at -100, and -100 dB maps back to exactly
    // 0. An unknown mode passes the input through.
    const Case cases[] = {
        { "Ms2Freq", 500.0, 2.0 },
        { "Ms2Freq", 0.0, 0.0 },
        { "Freq2Ms", 2.0, 500.0 },
        { "Freq2Ms", 0.0, 0.0 },
        { "Ms2Samples", 10.0, 441.0 },
        { "Samples2Ms", 441.0, 10.0 },
        { "Freq2Samples", 100.0, 441.0 },
        { "Freq2Samples", 0.001, 0.0 },
        { "Ms2BPM", 500.0, 120.0 },
        { "Ms2BPM", 0.5, 60000.0 },
        { "St2Pitch", 12.0, 2.0 },
        { "Pitch2St", 2.0, 12.0 },
        { "Cent2Pitch", 1200.0, 2.0 },
        { "Pitch2Cent", 2.0, 1200.0 },
        { "Midi2Freq", 69.0 / 127.0, 440.0 },
        { "Midi2Freq", 1.0, 440.0 * std::pow(2.0, 58.0 / 12.0) },
        { "Gain2dB", 1.0, 0.0 },
        { "Gain2dB", 0.0, -100.0 },
        { "Gain2dB", 0.000001, -100.0 },
        { "db2Gain", -6.0, std::pow(10.0, -0.3) },
        { "db2Gain", -100.0, 0.0 },
        { "NoSuchMode", 0.37, 0.37 },
    };

    CableRig<converter> r("control.converter");
    ASSERT_NE(r.host, nullptr);
    EXPECT_EQ(r.obj().logic.getModeIndex(), 0); // "Ms2Freq" by default

    for (const auto& c : cases)
    {
        r.setProperty("Mode", c.mode);
        // Empties the recorder after the mode change, so that the size check below counts the
        // sends of one parameter change.
        r.sent();
        r.set(0, c.input);
        const auto v = r.sent();
        ASSERT_EQ(v.size(), 1u) << c.mode;
        // The tolerance is absolute up to 1 and grows with the expected value above it, since
        // 60000 cannot be held to 1e-9.
        EXPECT_NEAR(v[0], c.expected, 1e-9 * juce::jmax(1.0, std::abs(c.expected))) << c.mode << " " << c.input;
    }

    // A mode change alone sends nothing.
    r.setProperty("Mode", "Gain2dB");
    EXPECT_TRUE(r.sent().empty());
    EXPECT_FALSE(r.host->obj.isNormalisedModulation);
    EXPECT_EQ(ControlNodeRegistry::getModeNamespace(converter::getStaticId()), "conversion_logic");
    EXPECT_EQ(ControlNodeRegistry::getUnnormalisedParameters(converter::getStaticId()), juce::Array<juce::Identifier>(juce::Identifier("Value")));
}

TEST(LogicConverter, ConvertsWithoutAHostNodeInItsFirstMode)
{
    NodeRig<converter> rig;
    ValueRecorder recorder;
    rig.obj().getParameter().setParameter(recorder.makeTarget());
    recorder.values.clear();

    // Without a node the mode stays at its first entry; the rate is 0 until prepared.
    EXPECT_EQ(rig.obj().logic.getValue(10.0), 100.0);
    // Milliseconds to frequency is 1000 / ms and needs no sample rate, so 500 gives 2 before
    // prepare just as 250 gives 4 after it.
    rig.set("Value", 500.0);
    rig.prepare(48000.0, 64, 1);
    rig.set("Value", 250.0);
    EXPECT_EQ(recorder.values, Values({ 2.0, 4.0 }));
}

TEST(LogicValueNodes, InputToggleSendsTheSelectedValueOnly)
{
    NodeRig<input_toggle> rig;
    ValueRecorder recorder;
    rig.obj().getParameter().setParameter(recorder.makeTarget());
    recorder.values.clear();

    // Value1 is selected and still 0, so this sends 0. The change of Value2 that follows is stored
    // without a send, and comes out as 0.7 once Input selects it.
    rig.set("Input", 0.0); // the first value
    rig.set("Value2", 0.7);
    EXPECT_EQ(recorder.values, Values({ 0.0 }));

    rig.set("Input", 1.0);
    rig.set("Value2", 0.2);
    rig.set("Value1", 0.9); // not selected: kept silently
    EXPECT_EQ(recorder.values, Values({ 0.0, 0.7, 0.2 }));

    recorder.values.clear();
    rig.set("Input", 0.5); // the test is v < 0.5: the second value
    // Selects the first value again and sends 0.9, which shows that the silent change above was
    // kept.
    rig.set("Input", 0.49);
    EXPECT_EQ(recorder.values, Values({ 0.2, 0.9 }));

    const juce::Array<juce::Identifier> unscaled { "Value1", "Value2" };
    EXPECT_EQ(ControlNodeRegistry::getUnnormalisedParameters(input_toggle::getStaticId()), unscaled);
    EXPECT_FALSE(rig.node.isNormalisedModulation);
}

TEST(LogicValueNodes, NormaliserForwardsAndResetterSendsAnImpulse)
{
    NodeRig<normaliser> norm;
    ValueRecorder a;
    norm.obj().getParameter().setParameter(a.makeTarget());
    a.values.clear();
    norm.set("Value", 0.3);
    EXPECT_EQ(a.values, Values({ 0.3 }));

    NodeRig<resetter> reset;
    ValueRecorder b;
    // Room for the four values recorded below, so that the recorder itself does not allocate while
    // the guard is active.
    b.values.reserve(16);
    reset.obj().getParameter().setParameter(b.makeTarget());
    b.values.clear();
    // Taken after setup, so that resets counted during construction and connection do not matter.
    const auto before = reset.obj().resetCounter;

    mivo::test::RealtimeGuard guard;
    reset.node.setParameter(0, 0.8);
    reset.node.setParameter(0, 0.8);
    EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});

    // Each incoming value gives 0 then 1, whatever its size; the second, equal 0.8 triggers
    // another pair.
    EXPECT_EQ(b.values, Values({ 0.0, 1.0, 0.0, 1.0 }));
    EXPECT_EQ(reset.obj().resetCounter, before + 2);
}

TEST(LogicValueNodes, ACompiledResetterCallsItsTargetDirectly)
{
    using Direct = resetter_impl<parameter::plain<&ValueRecorder::receive>>;
    // The variant with a fixed target must not carry the base class of the dynamic parameter,
    // while the plain resetter must. Checked at compile time.
    static_assert(! std::is_base_of_v<pimpl::parameter_node_base, Direct>);
    static_assert(std::is_base_of_v<pimpl::parameter_node_base, resetter>);

    // Connected before any value is sent, as a network's constructor connects.
    OpaqueNode node;
    node.create<Direct>();
    auto& reset = *static_cast<Direct*>(node.getObjectPtr());
    ValueRecorder b;
    b.values.reserve(8);
    // The target is the recorder object itself; the function to call is already fixed in the type.
    reset.getParameter().connect(b);

    mivo::test::RealtimeGuard guard;
    node.setParameter(0, 1.0);
    EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});

    EXPECT_EQ(b.values, Values({ 0.0, 1.0 }));
    // An absolute count works here, since the single setParameter call is the only reset so far.
    EXPECT_EQ(reset.resetCounter, 1);
    EXPECT_EQ(node.getParameterList()[0].getId(), "Value");
}

TEST(LogicValueNodes, XyHasTwoOutputsAndSendsItsCoordinates)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net")));
    auto* n = rig.network->create("control.xy", "pad");
    ASSERT_NE(n, nullptr);

    auto* host = dynamic_cast<InterpretedNodeBase<OpaqueNode>*>(n);
    ASSERT_NE(host, nullptr);
    auto& pad = *static_cast<xy<parameter::dynamic_list>*>(host->obj.getObjectPtr());
    EXPECT_EQ(pad.getParameter().countOutputs(), 2);

    host->obj.setParameter(0, 0.25);
    // A negative coordinate arrives unchanged, so Y is not limited to 0...1.
    host->obj.setParameter(1, -0.5);
    EXPECT_EQ(pad.getParameter().getLastValue(0), 0.25);
    EXPECT_EQ(pad.getParameter().getLastValue(1), -0.5);

    // With fewer outputs, a parameter without its output sends nothing.
    NodeRig<xy<RecordingOutputs>> small;
    // The second output is switched off, so Y at 0.6 must be dropped and not land in the first
    // output, which holds X alone.
    small.obj().getParameter().numOutputs = 1;
    small.obj().getParameter().clear();
    small.set("X", 0.4);
    small.set("Y", 0.6);
    EXPECT_EQ(small.obj().getParameter().values[0], Values({ 0.4 }));
    EXPECT_TRUE(small.obj().getParameter().values[1].empty());
}

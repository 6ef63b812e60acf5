/*
 * Tests the nodes that turn MIDI events into control values. midi_cc and voice_bang push values to
 * an output, so a recorder is connected and its contents compared; the midi node is polled
 * instead, with handleModulation reporting a changed value once. Tests feed events directly to a
 * node, or through network processing where the surrounding container matters. Handling an event
 * for midi_cc and rendering the midi chain are also run under a realtime guard.
 */
#include "ControlNodeTestHelpers.h"
#include "common/RealtimeGuard.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/midi/MidiNodes.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::MivoEvent;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
// Narrows both data values to bytes, so tests can pass plain ints.
MivoEvent event(MivoEvent::Type t, int number, int value)
{
    return MivoEvent(t, (uint8_t) number, (uint8_t) value);
}

// Splits a 14-bit value into two 7-bit halves, low half first: 8192 becomes 0 and 64, 16383
// becomes 127 and 127.
MivoEvent pitchBend(int value14)
{
    return MivoEvent(MivoEvent::Type::PitchBend, (uint8_t) (value14 & 0x7f), (uint8_t) (value14 >> 7));
}

using CC = control::midi_cc<parameter::dynamic_base_holder>;
using Bang = control::voice_bang<parameter::dynamic_base_holder>;
using Midi = control::midi<midi_logic::dynamic>;

/** A control node whose single output is recorded from the start. */
template <typename T>
struct SendingRig : public NodeRig<T>
{
    // The base depends on T, so obj() has to be reached through this. The recorder is cleared
    // after connecting, to leave out anything sent by the connection itself.
    SendingRig()
    {
        this->obj().getParameter().setParameter(recorder.makeTarget());
        recorder.values.clear();
    }

    ValueRecorder recorder;
};
} // namespace

TEST(MidiControlNodes, MidiCcScalesTheEventItFollowsAndIgnoresTheRest)
{
    struct Case
    {
        int ccNumber;
        MivoEvent e;
        bool sends;
        double expected;
    };

    // Numbers below 128 follow that controller; 128 to 131 stand for pitch bend, aftertouch,
    // note-on velocity and note-off velocity. Seven-bit values are divided by 127 and pitch bend
    // by 16384, so 8192 is exactly 0.5 and 16383 stays just below 1. For aftertouch the result
    // comes from the number byte: 127 with value 3 gives 1.0. A controller event numbered 128 must
    // not pass for pitch bend.
    const Case cases[] = {
        { 1, event(MivoEvent::Type::Controller, 1, 64), true, 64.0 / 127.0 },
        { 1, event(MivoEvent::Type::Controller, 7, 64), false, 0.0 },
        { 1, event(MivoEvent::Type::NoteOn, 1, 64), false, 0.0 },
        { 128, pitchBend(8192), true, 0.5 },
        { 128, pitchBend(16383), true, 0.99994 },
        { 128, event(MivoEvent::Type::Controller, 128, 10), false, 0.0 },
        { 129, event(MivoEvent::Type::Aftertouch, 127, 3), true, 1.0 },
        { 130, event(MivoEvent::Type::NoteOn, 60, 127), true, 1.0 },
        { 130, event(MivoEvent::Type::NoteOff, 60, 0), false, 0.0 },
        { 131, event(MivoEvent::Type::NoteOff, 60, 127), true, 1.0 },
        { 131, event(MivoEvent::Type::NoteOn, 60, 127), false, 0.0 },
        { 64, event(MivoEvent::Type::Controller, 64, 127), true, 1.0 },
    };

    for (const auto& c : cases)
    {
        // A new rig for each case, so that no controller number or recorded value carries over.
        SendingRig<CC> rig;
        auto& recorder = rig.recorder;

        rig.set("CCNumber", (double) c.ccNumber);
        // The table is const, so the handler gets a copy that it may modify.
        auto e = c.e;

        RealtimeGuard guard;
        rig.node.handleMivoEvent(e);
        EXPECT_EQ(guard.report(), RealtimeReport {});

        // Checks the count first: an ignored event must send nothing at all, not a zero.
        ASSERT_EQ(recorder.values.size(), c.sends ? 1u : 0u) << "cc " << c.ccNumber << " type " << (int) e.getType();

        if (c.sends)
            EXPECT_NEAR(recorder.values[0], c.expected, 1e-5) << "cc " << c.ccNumber;
    }
}

TEST(MidiControlNodes, MidiCcSendsItsDefaultValueAtOnceAndNamesItsControllers)
{
    SendingRig<CC> rig;
    auto& recorder = rig.recorder;

    // No event is needed: setting the parameter sends the value right away.
    rig.set("DefaultValue", 0.25);
    ASSERT_EQ(recorder.values.size(), 1u);
    EXPECT_EQ(recorder.values[0], 0.25);

    rig.set("EnableMPE", 1.0);
    EXPECT_TRUE(rig.obj().mpeEnabled);

    const auto names = control::getMidiControllerNames();
    // 128 controllers plus the four extra sources at 128 to 131. A controller without a name of
    // its own falls back to "CC" and its number.
    ASSERT_EQ(names.size(), 132);
    EXPECT_EQ(names[0], "CC 0");
    EXPECT_EQ(names[1], "Modwheel");
    EXPECT_EQ(names[3], "CC 3");
    EXPECT_EQ(names[64], "Sustain");
    EXPECT_EQ(names[128], "Pitchbend");
    EXPECT_EQ(names[131], "Release");

    // The same names must be attached to the CCNumber parameter, so that name and number stay in
    // step.
    for (const auto& p : rig.node.getParameterList())
        if (p.getId() == "CCNumber")
            EXPECT_EQ(p.valueNames, names);
}

TEST(MidiControlNodes, VoiceBangSendsItsValueAtEveryNoteOnOnly)
{
    SendingRig<Bang> rig;
    auto& recorder = rig.recorder;

    // Setting the value only stores it; sending waits for a note-on.
    rig.set("Value", 0.3);
    EXPECT_TRUE(recorder.values.empty());

    MivoEvent events[] = { event(MivoEvent::Type::NoteOn, 60, 100), event(MivoEvent::Type::NoteOff, 60, 0),
                           event(MivoEvent::Type::Controller, 1, 10), event(MivoEvent::Type::NoteOn, 62, 10) };

    for (auto& e : events)
        rig.node.handleMivoEvent(e);

    // Two note-ons give two sends of the stored 0.3. Their velocities, 100 and 10, play no part,
    // and the note-off and controller events send nothing.
    EXPECT_EQ(recorder.values, (std::vector<double> { 0.3, 0.3 }));
}

TEST(MidiControlNodes, TheMidiNodeComputesItsModesValueAndReportsChangesOnce)
{
    struct Case
    {
        const char* mode;
        std::vector<MivoEvent> events;
        std::vector<double> reported; // after each event; -1 when nothing is reported
    };

    const auto a4 = event(MivoEvent::Type::NoteOn, 69, 64);

    // In Gate mode the note-off for 64 closes the gate even though 60 was the note started, so the
    // later note-off for 60 changes nothing and gives -1. NoteNumber divides by 127 and ignores
    // note-offs. An equal second velocity is not reported again. Frequency is divided by 20000,
    // and Custom reports nothing for either event.
    const Case cases[] = {
        { "Gate", { event(MivoEvent::Type::NoteOn, 60, 100), event(MivoEvent::Type::NoteOff, 64, 0), event(MivoEvent::Type::NoteOff, 60, 0) },
          { 1.0, 0.0, -1.0 } },
        { "NoteNumber", { event(MivoEvent::Type::NoteOn, 127, 1), event(MivoEvent::Type::NoteOff, 127, 0), event(MivoEvent::Type::NoteOn, 0, 1) },
          { 1.0, -1.0, 0.0 } },
        { "Velocity", { event(MivoEvent::Type::NoteOn, 60, 64), event(MivoEvent::Type::NoteOn, 61, 64) }, { 64.0 / 127.0, -1.0 } },
        { "Frequency", { a4 }, { 440.0 / 20000.0 } },
        { "Custom", { event(MivoEvent::Type::Controller, 1, 1), event(MivoEvent::Type::NoteOn, 60, 1) }, { -1.0, -1.0 } },
    };

    for (const auto& c : cases)
    {
        NetworkRig rig(networkTree("net", node("container.midichain", "net")));
        auto* n = rig.network->create("control.midi", "m");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getNodeDescription(), "Create a modulation signal from MIDI input");

        for (auto p : n->getPropertyTree())
            if (p[GraphIds::ID].toString() == "Mode")
                p.setProperty(GraphIds::Value, c.mode, nullptr);

        auto& obj = *static_cast<Midi*>(dynamic_cast<InterpretedModNode*>(n)->obj.getObjectPtr());
        // Confirms that the property change reached the node's mode object; otherwise the events
        // below would run in another mode.
        ASSERT_EQ(obj.mode.getModeIndex(), midi_logic::dynamic::getModes().indexOf(c.mode));

        for (size_t i = 0; i < c.events.size(); ++i)
        {
            auto e = c.events[i];
            obj.handleMivoEvent(e);
            double v = -1.0;
            const bool sent = obj.handleModulation(v);
            EXPECT_EQ(sent, c.reported[i] >= 0.0) << c.mode << " event " << i;

            if (sent)
                EXPECT_NEAR(v, c.reported[i], 1e-6) << c.mode << " event " << i;

            // The first read consumes the change, so a second read without a new event must return
            // false.
            EXPECT_FALSE(obj.handleModulation(v)) << "reported twice";
        }
    }
}

TEST(MidiControlNodes, TheMidiNodeRunsOnlyInsideAMidiChain)
{
    // The misplaced node does not stop prepare; the problem is collected in the network's
    // exception handler, where the test looks for it.
    auto inChain = node("container.chain", "net", { node("control.midi", "outside") });
    NetworkRig outside(networkTree("net", inChain));
    outside.prepare();
    EXPECT_FALSE(outside.network->getExceptionHandler().isEmpty());

    // The root here is still a plain chain: the midichain around the node is enough, even when
    // nested.
    auto inMidiChain = node("container.chain", "net", { node("container.midichain", "mc", { node("control.midi", "inside") }) });
    NetworkRig inside(networkTree("net", inMidiChain));
    inside.prepare();
    EXPECT_TRUE(inside.network->getExceptionHandler().isEmpty()) << inside.network->getExceptionHandler().getErrorMessage(nullptr);

    // The node renders and takes events inside the chain without allocating.
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    MivoEvent on = event(MivoEvent::Type::NoteOn, 60, 100);

    RealtimeGuard guard;
    // The event goes in with the audio block, so it has to travel through the root and the
    // midichain to reach the node.
    inside.network->process(buffer, &on, 1);
    EXPECT_EQ(guard.report(), RealtimeReport {});

    auto* n = dynamic_cast<InterpretedModNode*>(inside.network->getNodeWithId("inside"));
    ASSERT_NE(n, nullptr);
    // The mode is never set in this test, so 1.0 is what the node's initial mode makes of the
    // note-on.
    EXPECT_EQ(n->getLastModValue(), 1.0);
}

TEST(MidiControlNodes, EveryMidiNodeIsCreatedByItsPath)
{
    struct Entry
    {
        const char* path;
        const char* description;
        juce::StringArray parameters;
    };

    const Entry entries[] = {
        { "control.midi", "Create a modulation signal from MIDI input", {} },
        { "control.midi_cc", "sends a MIDI cc value", { "CCNumber", "EnableMPE", "DefaultValue" } },
        { "control.voice_bang", "sends out the current value when a voice is started (note-on is received)", { "Value" } },
    };

    // A plain chain is enough here, because the nodes are created and inspected but never
    // prepared.
    NetworkRig rig(networkTree("net", node("container.chain", "net")));
    int i = 0;

    for (const auto& e : entries)
    {
        auto* n = rig.network->create(e.path, "n" + juce::String(i++));
        ASSERT_NE(n, nullptr) << e.path;
        EXPECT_EQ(n->getNodeDescription(), e.description);
        // All three handle events; only the MIDI source declares itself an event processor.
        EXPECT_EQ(n->isProcessingMivoEvent(), juce::String(e.path) == "control.midi") << e.path;

        EXPECT_EQ(parameterIds(*n), e.parameters) << e.path;
    }
}

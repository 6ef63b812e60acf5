/*
 * Runs small scripts against single MIDI events and checks what the script's Message object reads
 * from them and writes back. The usual path is a fresh ScriptRig, a text put together by
 * scriptText, a compile that has to succeed and then rig.process with one event. The script leaves
 * its findings in the root variable r, or the test inspects the event that process returns. Some
 * tests leave this path: one renders through the synth to look at its voices, one calls the
 * processor directly to watch for allocations, and one runs code in the engine with no event
 * bound.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "common/RealtimeGuard.h"
#include "scripting/api/MessageHolder.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// The second argument keeps the JSON on one line, so an array can be compared with a literal such
// as [100, 50]; otherwise line breaks would be part of the expected text.
juce::String json(const juce::var& v)
{
    return juce::JSON::toString(v, true);
}

MivoEvent at(MivoEvent e, int timestamp)
{
    e.setTimestamp(timestamp);
    return e;
}

// Works on its own copy and sets both flags, so that a test can show that a later timestamp change
// leaves them alone.
MivoEvent flagged(MivoEvent e)
{
    e.setArtificialFlag();
    e.ignoreEvent(true);
    return e;
}
} // namespace

// Script arguments are turned into integers before they are stored: 2.9 becomes 2, the string 12
// becomes 12, true becomes 1 and an array becomes 0. Velocity and controller value share one
// field, so setControllerValue(20) on a controller is read back by getVelocity as 20.
TEST(MessageObject, AccessorsOnTheBoundEventGiveTheTabledValues)
{
    struct Case
    {
        const char* code;
        MivoEvent event;
        const char* expected; // the JSON of r
    };

    // Numbers are first cut to the width of their field and only then limited. Note number 300
    // wraps to 300 - 256 = 44, while 200 fits a byte and is held at 127; -1 wraps to 255 and ends
    // at 127 too. The transpose amount is a signed byte, so 200 reads back as -56. The channel is
    // an unsigned byte, which turns -2 into 254, and the start offset has 16 bits: 70000 - 65536 =
    // 4464. Gain does not wrap but is limited to the range from -100 to 36.
    const Case cases[] = {
        { "r = Message.getVelocity(); Message.setVelocity(Message.getVelocity() / 2); r = [r, Message.getVelocity()];", noteOn(60, 100, 0, 1), "[100, 50]" },
        { "Message.setNoteNumber(200); r = Message.getNoteNumber();", noteOn(60, 100, 0, 1), "127" },
        { "Message.setNoteNumber(300); r = Message.getNoteNumber();", noteOn(60, 100, 0, 1), "44" },
        { "Message.setNoteNumber(-1); r = Message.getNoteNumber();", noteOn(60, 100, 0, 1), "127" },
        { "Message.setGain(50); r = Message.getGain();", noteOn(60, 100, 0, 1), "36" },
        { "Message.setGain(-120); r = Message.getGain();", noteOn(60, 100, 0, 1), "-100" },
        { "Message.delayEvent(-1000); r = [Message.getTimestamp(), Message.isArtificial()];", flagged(noteOn(60, 100, 200, 1)), "[0, true]" },
        { "Message.delayEvent(100); r = Message.getTimestamp();", noteOn(60, 100, 200, 1), "300" },
        { "r = [Message.getControllerNumber(), Message.getControllerValue()];", pitchBend(8192), "[128, 8192]" },
        { "r = [Message.getControllerNumber(), Message.getControllerNumber() == Message.AFTERTOUC_CC];",
          MivoEvent(juce::MidiMessage::channelPressureChange(1, 33)), "[129, true]" },
        { "r = [Message.PITCH_BEND_CC, Message.AFTERTOUC_CC];", noteOn(60, 100, 0, 1), "[128, 129]" },
        { "r = [Message.getControllerNumber(), Message.getControllerValue()];", controllerEvent(7, 90), "[7, 90]" },
        { "r = [Message.getControllerValue() == undefined, Message.getProgramChangeNumber(), Message.isProgramChange()];", noteOn(60, 100, 0, 1), "[true, -1, false]" },
        { "r = [Message.isProgramChange(), Message.getProgramChangeNumber()];", MivoEvent(juce::MidiMessage::programChange(1, 5)), "[true, 5]" },
        { "Message.setControllerValue(20); r = Message.getVelocity(); Message.setVelocity(30); r = [r, Message.getControllerValue()];", controllerEvent(1, 64), "[20, 30]" },
        { "Message.setTransposeAmount(200); Message.setCoarseDetune(-3); Message.setFineDetune(300); r = [Message.getTransposeAmount(), Message.getCoarseDetune(), Message.getFineDetune()];",
          noteOn(60, 100, 0, 1), "[-56, -3, 44]" },
        { "Message.setChannel(300); Message.setStartOffset(70000); r = [Message.getChannel(), Message.getStartOffset()];", noteOn(60, 100, 0, 1), "[44, 4464]" },
        { "r = [Message.getEventId(), Message.getChannel()];", noteOn(60, 100, 0, 321, 3), "[321, 3]" },
        { "Message.setVelocity(2.9); r = Message.getVelocity();", noteOn(60, 100, 0, 1), "2" },
        { "Message.setChannel(-2.9); r = Message.getChannel();", noteOn(60, 100, 0, 1), "254" },
        { "Message.setChannel(\"12\"); r = Message.getChannel();", noteOn(60, 100, 0, 1), "12" },
        { "Message.setChannel(true); r = Message.getChannel();", noteOn(60, 100, 0, 1), "1" },
        { "Message.setChannel([1, 2]); r = Message.getChannel();", noteOn(60, 100, 0, 1), "0" },
        { "r = [Message.setVelocity(1) == undefined, typeof Message.setVelocity(1)];", noteOn(60, 100, 0, 1), "[true, \"undefined\"]" },
    };

    for (auto& c : cases)
    {
        ScriptRig rig;
        // The snippet must sit in the callback that the event triggers, or r would stay undefined.
        // Notes use the second argument of scriptText; controllers, pitch bend, aftertouch and
        // program changes use the fourth.
        const bool isNote = c.event.isNoteOnOrOff();
        const auto text = isNote ? scriptText("var r;", c.code) : scriptText("var r;", "", "", c.code);
        const auto compiled = rig.compile(text);
        ASSERT_TRUE(compiled.r.wasOk()) << c.code << ": " << compiled.r.getErrorMessage();

        rig.process(c.event);
        // Checked before the value, so a script that stopped with an error shows its message and
        // not just a wrong r.
        EXPECT_FALSE(rig.processor->lastResultFailed()) << c.code << ": " << rig.processor->getLastErrorMessage();
        EXPECT_EQ(json(rig.get("r")), juce::String(c.expected)) << c.code;
    }
}

TEST(MessageObject, SettersChangeTheEventThatGoesOnThroughTheChain)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("", "Message.setGain(-120); Message.delayEvent(-1000); Message.setNoteNumber(300);")).r.wasOk());

    // Starts at timestamp 200 with both flags set. The delay of -1000 would give -800, which is
    // held at 0; the flags share the timestamp's word and must survive that write.
    auto e = flagged(noteOn(60, 100, 200, 1));
    const auto out = rig.process(e);
    EXPECT_EQ(out.getGain(), -100);
    EXPECT_EQ(out.getTimestamp(), 0);
    EXPECT_TRUE(out.isIgnored()) << "bit 30 stays";
    EXPECT_TRUE(out.isArtificial()) << "bit 31 stays";
    EXPECT_EQ(out.getNoteNumber(), 44);
}

TEST(MessageObject, TheRoadOfANoteThroughTheRootChainReachesTheVoiceChangedOrNotAtAll)
{
    struct Case
    {
        const char* code;
        int expectedVoices;
        // Stays -1 when no voice is active, because the loop below then leaves its starting value
        // untouched.
        int expectedVelocity;
    };

    const Case cases[] = {
        { "Message.setVelocity(Message.getVelocity() / 2);", 1, 50 },
        { "Message.ignoreEvent(true);", 0, -1 },
        { "", 1, 100 },
    };

    for (auto& c : cases)
    {
        ScriptRig rig;
        ASSERT_TRUE(rig.compile(scriptText("", c.code)).r.wasOk());
        // Goes through the synth and its MIDI chain, not straight to the processor, so the voice
        // shows what the script passed on: 100 / 2 = 50, or no voice at all for an ignored note.
        rig.render({ noteOn(64, 100, 0, 1) });

        int numActive = 0, velocity = -1;

        for (int i = 0; i < rig.synth->getNumVoices(); ++i)
            if (auto* v = rig.synth->getVoice(i); v->isActive())
            {
                ++numActive;
                velocity = v->getCurrentEvent().getVelocity();
            }

        EXPECT_EQ(numActive, c.expectedVoices) << c.code;
        EXPECT_EQ(velocity, c.expectedVelocity) << c.code;
    }
}

TEST(MessageObject, ArtificialEventsGetIdsOfTheirOwnAndNoteNumbersAboveTheTableAreSafe)
{
    ScriptRig rig;
    // One note-on callback serves three scenarios, picked by note number. The test for 12 comes
    // last because its branch changes the number to 200, which later conditions would read.
    // setControllerNumber is used since setNoteNumber would stop at 127.
    ASSERT_TRUE(rig.compile(scriptText("var r = [];",
                                       "if (Message.getNoteNumber() == 10) { r = [Message.makeArtificial(), Message.makeArtificial()]; }"
                                       "if (Message.getNoteNumber() == 11) { r = [Message.makeArtificialOrLocal(), Message.makeArtificialOrLocal()]; }"
                                       "if (Message.getNoteNumber() == 12) { Message.setControllerNumber(200); r = [Message.makeArtificial(), Message.getNoteNumber()]; }",
                                       "r = [Message.makeArtificial(), Message.getEventId()];")).r.wasOk());

    rig.process(noteOn(10, 100, 0, 500));
    auto same = rig.get("r");
    EXPECT_EQ(same[0], same[1]) << "an artificial event keeps its id";
    EXPECT_NE((int) same[0], 500);

    rig.process(noteOn(11, 100, 0, 501));
    auto local = rig.get("r");
    EXPECT_NE(local[0], local[1]) << "processed again, a note-on gets a new id";

    // A note number past the id tables: only the flag is set, the id stays.
    const auto high = rig.process(noteOn(12, 100, 0, 502));
    EXPECT_EQ(json(rig.get("r")), "[502, 200]");
    EXPECT_TRUE(high.isArtificial());
    // The number was already 200 when the event was made artificial, so nothing was stored under
    // 12.
    EXPECT_EQ(rig.processor->getMessageObject()->getArtificialNoteId(12), 0);

    // The note-off of an artificial note-on gets its id; one without a note-on is ignored.
    rig.process(noteOn(20, 100, 0, 600));
    const auto pairedOff = rig.process(noteOff(10, 0, 601));
    // Note 20 was played in between without becoming artificial, and the id kept for note 10 is
    // still there for its note-off.
    EXPECT_EQ((int) rig.get("r")[1], (int) same[0]);
    EXPECT_FALSE(pairedOff.isIgnored());

    const auto strayOff = rig.process(noteOff(30, 0, 602));
    EXPECT_EQ(json(rig.get("r")), "[0, 0]");
    EXPECT_TRUE(strayOff.isIgnored());
}

TEST(MessageObject, OutsideAnEventCallbackTheGettersGiveNeutralValuesAndSettersTouchNothing)
{
    ScriptRig rig;
    RecordingErrorSink sink;
    ASSERT_TRUE(rig.compile(scriptText("var r;", "r = Message.getNoteNumber();")).r.wasOk());

    rig.process(noteOn(61, 99, 0, 5));
    EXPECT_EQ((int) rig.get("r"), 61);

    const auto binding = rig.processor->getMessageObject()->getBinding();
    // The event belongs to the process call; a pointer kept beyond it could point to an event that
    // no longer exists.
    EXPECT_EQ(binding.current, nullptr) << "no reference to the event stays after the callback";
    EXPECT_EQ(binding.writable, nullptr);

    auto* engine = rig.processor->getScriptEngine();
    // Runs in the same engine, but with no event bound to Message. The illegal calls are reported
    // to the sink and do not abort the script, so r is still assigned.
    const auto r = engine->execute("Message.setVelocity(3); Message.ignoreEvent(true); Message.delayEvent(5);"
                                   "r = [Message.getNoteNumber(), Message.getVelocity(), Message.isArtificial(),"
                                   "     Message.getControllerValue() == undefined, Message.getProgramChangeNumber(),"
                                   "     Message.makeArtificial(), Message.getEventId(), Message.getTimestamp()];",
                                   false, "onControl");
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    // Most getters fall back to 0 or false, but the controller value is undefined and the program
    // change number -1, the same answers that a note gives for these two.
    EXPECT_EQ(json(rig.get("r")), "[0, 0, false, true, -1, 0, 0, 0]");
    EXPECT_TRUE(sink.contains("Call of ignoreEvent() outside of midi event callback"));
}

TEST(MessageObject, SetNoteNumberOnAControllerReportsAnIllegalCallAndStillWrites)
{
    ScriptRig rig;
    RecordingErrorSink sink;
    ASSERT_TRUE(rig.compile(scriptText("", "", "", "Message.setNoteNumber(5);")).r.wasOk());

    const auto out = rig.process(controllerEvent(1, 64));
    // Note and controller number share one field, so the reported call still changes controller 1
    // into controller 5.
    EXPECT_EQ(out.getControllerNumber(), 5);
    EXPECT_TRUE(sink.contains("Call of setNoteNumber() outside of noteOn / noteOff callback")) << sink.get().joinIntoString("|");
}

TEST(MessageObject, AllNotesOffRunsTheScriptsAllNotesOffFunctionInsteadOfACallback)
{
    ScriptRig rig;
    // The function is registered while onInit runs and is kept for later events; no MIDI callback
    // has any code here.
    ASSERT_TRUE(rig.compile(scriptText("reg calls = 0; Message.setAllNotesOffCallback(function() { calls++; });")).r.wasOk());

    MivoEvent allOff;
    allOff.setType(MivoEvent::Type::AllNotesOff);
    rig.process(allOff);
    rig.process(allOff);

    auto* engine = rig.processor->getScriptEngine();
    // The counter is a reg variable, so a line of script copies it into a var that rig.get can
    // read.
    ASSERT_TRUE(engine->execute("var seen = calls;", false, "onControl").wasOk());
    EXPECT_EQ((int) rig.get("seen"), 2);
}

TEST(MessageObject, AWarmedUpCallbackOfNumbersAndMessageFieldsNeitherAllocatesNorLocks)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built into sanitizer builds";

    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("reg sum = 0;",
                                       "sum += Message.getNoteNumber(); Message.setVelocity(Message.getVelocity() / 2);"
                                       "Message.setGain(-6); Message.delayEvent(10);")).r.wasOk());

    // The first run may still allocate or set things up, so it happens before the guard exists.
    rig.process(noteOn(60, 100, 0, 1)); // warm up

    RealtimeGuard guard;
    for (int i = 0; i < 64; ++i)
    {
        auto e = noteOn(40 + (i % 20), 100, i, uint16_t(i + 2));
        // Calls the processor directly, which keeps the work of the rig's own helper out of the
        // measurement.
        rig.processor->processMivoEvent(e);
    }

    // A default report stands for nothing recorded in the 64 calls.
    EXPECT_EQ(guard.report(), RealtimeReport {});
}

TEST(MessageObject, StoreCopiesTheWholeEventIntoAMessageHolder)
{
    ScriptRig rig;
    // The second call passes a number where a holder belongs; it must leave the stored event as it
    // is.
    ASSERT_TRUE(rig.compile(scriptText("var holder;", "Message.store(holder); Message.store(5);")).r.wasOk());

    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingMessageHolder> holder(new ScriptingObjects::ScriptingMessageHolder(rig.processor));
    // Has to follow the compile, because onInit declares holder without a value. The callback then
    // finds the object under that name.
    rig.processor->getScriptEngine()->getRootObject()->setProperty("holder", juce::var(holder.get()));

    const auto e = noteOn(70, 90, 33, 77, 2);
    rig.process(e);
    // Compares whole events, so timestamp 33, id 77 and channel 2 must arrive along with note and
    // velocity.
    EXPECT_EQ(holder->getMessageCopy(), e);
}

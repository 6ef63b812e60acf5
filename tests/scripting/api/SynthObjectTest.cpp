/*
 * Checks the scripting object `Synth` by compiling small scripts and then looking at the C++ side:
 * queued events, voices, modules, timers and reported errors. Scripts run in a ScriptRig, or under
 * a bare RootController where the script has to belong to the root container. A note made outside
 * the audio thread waits in the MIDI chain's queue, so the event tests go in a fixed order: call,
 * render a block, read the generator's event buffer or voices. Script answers travel through a
 * variable, mostly r, and are compared as JSON text. Tests that need the audio thread start their
 * own and read what it collected only after joining it.
 */
#include "scripting/api/EngineScriptRig.h"

#include "common/RealtimeGuard.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/KillStateHandler.h"
#include "modules/effects/GainEffect.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "scripting/objects/ComplexDataReferences.h"
#include "scripting/objects/ModuleHandlesEffects.h"
#include "toolkit/complex_data/Table.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace synth_object_test
{
/** Runs code on the calling thread as a callback of the processor (a control callback when
    objects may be created) and answers the script variable r. */
juce::var run(ScriptRig& rig, const juce::String& code, bool creationAllowed = true)
{
    // The flag is raised only around the call and is down afterwards whatever was passed in, so
    // code executed directly on the engine later does not inherit the permission.
    rig.processor->setObjectCreationAllowed(creationAllowed);
    const auto result = rig.processor->getScriptEngine()->execute(code);
    rig.processor->setObjectCreationAllowed(false);
    // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value. After a failure r is still read and may hold the answer of an earlier call.
    EXPECT_TRUE(result.wasOk()) << code << ": " << result.getErrorMessage();
    // The compiled script must have declared r. Code that doesn't assign it gives back the
    // previous value, which is why callers ignore the result of such calls.
    return rig.get("r");
}

/** The events of a type the probe generator saw in its last block. */
juce::Array<MivoEvent> eventsOfType(const ModulatorSynth& s, MivoEvent::Type t)
{
    // Holds copies, so a result stays valid when the next block refills the generator's event
    // buffer.
    juce::Array<MivoEvent> found;

    for (const auto& e : s.getEventBuffer())
        if (e.getType() == t)
            found.add(e);

    return found;
}

// Counts sounding voices, not held keys: a released voice that is still active counts too.
int numActiveVoices(const ModulatorSynth& s)
{
    int n = 0;

    for (int i = 0; i < s.getNumVoices(); ++i)
        n += s.getVoice(i)->isActive() ? 1 : 0;

    return n;
}

} // namespace synth_object_test

using namespace synth_object_test;

TEST(SynthObject, RegistersItsFunctionsUnderTheirNamesWithTheirArgumentCounts)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("")).r.wasOk());
    auto* synth = rig.processor->getSynthObject();
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->getObjectName().toString(), "Synth");
    EXPECT_EQ(synth->getNumConstants(), 0);

    // The order matters as much as the names: the position of a row among the rows with the same
    // argument count is its expected slot. A function registered in the middle of its group needs
    // its row at the same place here, or the later rows of that group fail.
    const std::pair<const char*, int> table[] = {
        { "getNumChildSynths", 0 }, { "addToFront", 1 }, { "deferCallbacks", 1 }, { "noteOff", 1 }, { "noteOffByEventId", 1 },
        { "noteOffDelayedByEventId", 2 }, { "playNote", 2 }, { "playNoteWithStartOffset", 4 }, { "playNoteFromUI", 3 },
        { "noteOffFromUI", 2 }, { "setAttribute", 2 }, { "getAttribute", 1 }, { "addNoteOn", 4 }, { "addNoteOff", 3 },
        { "addVolumeFade", 3 }, { "addPitchFade", 4 }, { "addController", 4 }, { "addMessageFromHolder", 1 },
        { "setVoiceGainValue", 2 }, { "setVoicePitchValue", 2 }, { "startTimer", 1 }, { "stopTimer", 0 },
        { "isTimerRunning", 0 }, { "getTimerInterval", 0 }, { "setMacroControl", 2 }, { "sendController", 2 },
        { "sendControllerToChildSynths", 2 }, { "setModulatorAttribute", 4 }, { "setUseUniformVoiceHandler", 2 },
        { "addModulator", 3 }, { "addEffect", 3 }, { "getMidiPlayer", 1 }, { "removeEffect", 1 }, { "removeModulator", 1 },
        { "getModulator", 1 }, { "getAudioSampleProcessor", 1 }, { "getDisplayBufferSource", 1 }, { "getTableProcessor", 1 },
        { "getSliderPackProcessor", 1 }, { "getSampler", 1 }, { "getSlotFX", 1 }, { "getEffect", 1 }, { "getAllEffects", 1 },
        { "getRoutingMatrix", 1 }, { "getMidiProcessor", 1 }, { "getChildSynth", 1 }, { "getChildSynthByIndex", 1 },
        { "getIdList", 1 }, { "getModulatorIndex", 2 }, { "getAllModulators", 1 }, { "getNumPressedKeys", 0 },
        { "isLegatoInterval", 0 }, { "isSustainPedalDown", 0 }, { "isKeyDown", 1 }, { "isArtificialEventActive", 1 },
        { "setClockSpeed", 1 }, { "setShouldKillRetriggeredNote", 1 }, { "createBuilder", 0 },
    };

    ASSERT_EQ(std::size(table), 58u);
    // One running counter per argument count, since a function's index counts only within its own
    // group. The first rows give getNumChildSynths slot 0 of the group without arguments and
    // addToFront, deferCallbacks and noteOff slots 0, 1 and 2 of the group with one; stopTimer,
    // much further down, is then slot 1 of the first group.
    int expectedSlot[6] = {};

    for (const auto& [name, numArgs] : table)
    {
        // -1 matches no expected slot or count, so a name for which nothing is filled in fails
        // both checks.
        int index = -1, args = -1;
        synth->findFunction(name, index, args);
        EXPECT_EQ(args, numArgs) << name;
        // Each table fills in registration order.
        EXPECT_EQ(index, expectedSlot[numArgs]++) << name;
    }
}

// Two separate things are tracked: a count of held notes and a down flag per note number. They can
// disagree, and the steps below build on each other, so their order cannot be changed without new
// expected values.
TEST(SynthObject, CountsHeldKeysFromIncomingNotesOnly)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var r;")).r.wasOk());

    // The four values are the count, whether key 60 is down, the legato answer and a key number
    // out of range, which answers false. Legato is false at a count of exactly 1 and true
    // otherwise, so it reads true with no key held as well.
    const auto state = [&] { return asJson(run(rig, "r = [Synth.getNumPressedKeys(), Synth.isKeyDown(60), Synth.isLegatoInterval(), Synth.isKeyDown(-1)];")); };

    EXPECT_EQ(state(), "[0, false, true, false]");
    rig.process(noteOn(60, 100, 0, 1));
    EXPECT_EQ(state(), "[1, true, false, false]");
    rig.process(noteOn(60, 100, 0, 2));
    EXPECT_EQ(state(), "[2, true, true, false]");
    // The count drops from 2 to 1, but the flag of key 60 is cleared by the first note-off,
    // although it was pressed twice.
    rig.process(noteOff(60, 0, 2));
    EXPECT_EQ(state(), "[1, false, false, false]") << "two note-ons, one note-off";

    auto artificial = noteOn(61, 100, 0, 3);
    artificial.setArtificialFlag();
    rig.process(artificial);
    EXPECT_EQ(state(), "[1, false, false, false]") << "artificial notes are no held keys";

    // Key 62 was never pressed, yet its note-off still lowers the count: the first takes it from 1
    // to 0, the second would make it -1 and is held at 0.
    rig.process(noteOff(62, 0, 9));
    rig.process(noteOff(62, 0, 9));
    EXPECT_EQ(state(), "[0, false, true, false]") << "never below 0";

    rig.process(noteOn(64, 100, 0, 4));
    // A single AllNotesOff drops the count to 0 without a note-off for key 64.
    rig.process(MivoEvent(MivoEvent::Type::AllNotesOff, 0, 0));
    EXPECT_EQ(state(), "[0, false, true, false]");

    rig.process(controllerEvent(64, 100));
    EXPECT_EQ(asJson(run(rig, "r = Synth.isSustainPedalDown();")), "true");
    // The value 64 itself reads as released, so the switch point of the pedal lies above it.
    rig.process(controllerEvent(64, 64));
    EXPECT_EQ(asJson(run(rig, "r = Synth.isSustainPedalDown();")), "false");

    rig.process(noteOn(70, 100, 0, 5));
    ASSERT_TRUE(rig.compileCurrent().r.wasOk());
    EXPECT_EQ(state(), "[0, false, true, false]") << "a compilation starts with no key held";
}

// A refused call doesn't stop the script: compilation succeeds, the call answers -1 and the reason
// goes to the error sink. That is why each case checks the answer, the report and the queue
// separately.
TEST(SynthObject, AddNoteOnChecksItsArgumentsAndGivesConsecutiveIds)
{
    struct Case
    {
        // The call is pasted into a script as the initial value of r. `expected` is that value as
        // JSON text and `report` a text that has to occur among the reported errors.
        const char* call;
        const char* expected;
        const char* report;
    };

    const Case cases[] = {
        { "Synth.addNoteOn(0, 60, 100, 0)", "-1", "Channel must be between 1 and 16." },
        { "Synth.addNoteOn(17, 60, 100, 0)", "-1", "Channel must be between 1 and 16." },
        { "Synth.addNoteOn(1, 128, 100, 0)", "-1", "Note number must be between 0 and 127" },
        { "Synth.addNoteOn(1, 60, 128, 0)", "-1", "Velocity must be between 0 and 127" },
        { "Synth.addNoteOn(1, 60, 100, -1)", "-1", "Timestamp must be >= 0" },
        { "Synth.playNote(60, 0)", "-1", "A velocity of 0 is not valid!" },
        { "Synth.playNoteWithStartOffset(1, 60, 0, 10)", "-1", "A velocity of 0 is not valid!" },
    };

    for (const auto& c : cases)
    {
        // A new rig and sink for each case, so neither an earlier report nor a queued event can
        // make a later case pass or fail.
        ScriptRig rig;
        RecordingErrorSink errors;
        ASSERT_TRUE(rig.compile(scriptText("var r = " + juce::String(c.call) + ";")).r.wasOk()) << c.call;
        EXPECT_EQ(asJson(rig.get("r")), c.expected) << c.call;
        EXPECT_TRUE(errors.contains(c.report)) << c.call;
        EXPECT_EQ(rig.synth->getMidiChain()->getNumQueuedArtificialEvents(), 0) << c.call << ": nothing is added";
    }

    ScriptRig rig;
    // Both limits that are easy to get wrong are on the valid side here: note 127 and velocity 0.
    // playNote refuses velocity 0, addNoteOn takes it. The ids count as active at once, before a
    // block has been rendered.
    ASSERT_TRUE(rig.compile(scriptText("var a = Synth.addNoteOn(1, 60, 100, 0); var b = Synth.addNoteOn(1, 127, 0, 0);"
                                       "var r = [Synth.isArtificialEventActive(a), Synth.isArtificialEventActive(b)];")).r.wasOk());
    const int a = rig.get("a"), b = rig.get("b");
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(asJson(rig.get("r")), "[true, true]");

    // Made on the scripting thread: the generator takes them over at its next block.
    EXPECT_EQ(rig.synth->getMidiChain()->getNumQueuedArtificialEvents(), 2);
    // An empty block is enough to move the two queued notes into the generator. Voices and event
    // buffer show nothing of them before this.
    rig.render({});
    EXPECT_EQ(numActiveVoices(*rig.synth), 2) << "the velocity 0 note-on of addNoteOn is a note too";

    const auto ons = eventsOfType(*rig.synth, MivoEvent::Type::NoteOn);
    ASSERT_EQ(ons.size(), 2);
    EXPECT_TRUE(ons[0].isArtificial());
    EXPECT_EQ((int) ons[0].getEventId(), a);
    EXPECT_EQ(ons[1].getVelocity(), 0);
}

// A note made inside a callback is timed relative to the event being handled, unlike one made
// between blocks. The script ignores the incoming note 60, so the one voice that starts can only
// come from addNoteOn.
TEST(SynthObject, AnArtificialNoteFromOnNoteOnStartsAtTheTimeOfTheEventThatCausedIt)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var r = -1;", "if (Message.getNoteNumber() == 60) { Message.ignoreEvent(true); r = Synth.addNoteOn(1, 64, 100, 10); }")).r.wasOk());

    juce::AudioBuffer<float> out;
    // ScopedAudioThread makes this thread count as the controller's audio thread while the block
    // is rendered. `out` is read only after the join.
    std::thread audio([&] {
        ScopedAudioThread a(rig.mc);
        out = rig.render({ noteOn(60, 100, 100, 1) }, 512);
    });
    audio.join();

    EXPECT_GT((int) rig.get("r"), 0);
    ASSERT_EQ(numActiveVoices(*rig.synth), 1);
    EXPECT_EQ(rig.synth->getVoice(0)->getCurrentlyPlayingNote(), 64);

    // The base time (100) plus the offset less the block the controller renders (none here:
    // the rig renders the root chain itself).
    const int start = 100 + juce::jmax(0, 10 - rig.mc.getCurrentBlockLength());
    // With a block length of 0 the offset of 10 stays whole and start is 100 + 10 = 110, so sample
    // 109 must be silent and sample 110 the first of the note. With a block length of 10 or more
    // the offset would shrink to 0 and the note would start at 100.
    EXPECT_EQ(out.getSample(0, start - 1), 0.0f);
    EXPECT_EQ(out.getSample(0, start), 1.0f) << "the probe voice writes 1 from its first sample";
}

TEST(SynthObject, NoteOffByEventIdEndsTheNoteAndASecondOneOnlyMovesAPendingEvent)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var id = Synth.addNoteOn(1, 60, 100, 0); var r;")).r.wasOk());
    // The note has to reach a voice first; the release checked further down needs a voice that is
    // playing.
    rig.render({});
    ASSERT_EQ(numActiveVoices(*rig.synth), 1);

    // The id turns inactive as soon as the call returns, while the note-off itself reaches the
    // generator only with the next block.
    EXPECT_EQ(asJson(run(rig, "Synth.noteOffByEventId(id); r = Synth.isArtificialEventActive(id);")), "false");
    rig.render({});
    const auto offs = eventsOfType(*rig.synth, MivoEvent::Type::NoteOff);
    ASSERT_EQ(offs.size(), 1);
    EXPECT_EQ((int) offs[0].getEventId(), (int) rig.get("id"));
    EXPECT_TRUE(offs[0].isArtificial());
    EXPECT_FALSE(rig.synth->getVoice(0)->isKeyDown()) << "the voice was released";

    // The note-off was delivered by the last block, so there is no pending event left to move and
    // the call adds nothing.
    run(rig, "Synth.noteOffByEventId(id);");
    rig.render({});
    EXPECT_TRUE(eventsOfType(*rig.synth, MivoEvent::Type::NoteOff).isEmpty()) << "no second note-off";
}

TEST(SynthObject, ControllersFadesAndMessagesBecomeTheirEvents)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var id = Synth.addNoteOn(1, 60, 100, 0); var r;")).r.wasOk());
    const int id = rig.get("id");

    // Controller 128 stands for pitch bend. Its value is split into two 7-bit halves: 8192 = 64 *
    // 128 + 0, hence note number 0 and velocity 64 below. Events from sendController are not
    // marked artificial, those from addController are.
    run(rig, "Synth.sendController(128, 8192); Synth.sendController(7, 300); Synth.addController(2, 11, 90, 5);"
             "Synth.addVolumeFade(id, 100, 40); Synth.addVolumeFade(id, 100, 200); Synth.addPitchFade(id, 300, -2, 300);");
    rig.render({}, 512);

    const auto bends = eventsOfType(*rig.synth, MivoEvent::Type::PitchBend);
    ASSERT_EQ(bends.size(), 1);
    EXPECT_EQ(bends[0].getNoteNumber(), 0);
    EXPECT_EQ(bends[0].getVelocity(), 64);
    EXPECT_FALSE(bends[0].isArtificial());

    const auto controllers = eventsOfType(*rig.synth, MivoEvent::Type::Controller);
    ASSERT_EQ(controllers.size(), 2);
    // Only the low byte of the value is kept: 300 - 256 = 44.
    EXPECT_EQ(controllers[0].getControllerValue(), 300 & 0xFF);
    EXPECT_EQ(controllers[1].getChannel(), 2);
    EXPECT_EQ(controllers[1].getTimestamp(), 5);
    EXPECT_TRUE(controllers[1].isArtificial());

    const auto fades = eventsOfType(*rig.synth, MivoEvent::Type::VolumeFade);
    ASSERT_EQ(fades.size(), 2);
    // The gain becomes a signed byte before it is limited. 40 fits a byte and is cut to 36, but
    // 200 turns into 200 - 256 = -56, which is below the limit. Limiting first would give 36 for
    // both.
    EXPECT_EQ(fades[0].getGain(), 36) << "limited to 36";
    EXPECT_EQ(fades[1].getGain(), -56) << "200 as a signed byte";
    EXPECT_EQ((int) fades[0].getEventId(), id);

    const auto pitch = eventsOfType(*rig.synth, MivoEvent::Type::PitchFade);
    ASSERT_EQ(pitch.size(), 1);
    EXPECT_EQ(pitch[0].getCoarseDetune(), -2);
    // The fine detune goes through the same cut to a byte: 300 becomes 44.
    EXPECT_EQ(pitch[0].getFineDetune(), (int) (int8_t) (300 & 0xFF));
    // The fade time shares the two 7-bit fields: 300 = 2 * 128 + 44 puts 44 in the note number and
    // 2 in the velocity.
    EXPECT_EQ(pitch[0].getNoteNumber() | (pitch[0].getVelocity() << 7), 300) << "the fade time as 14 bits";

    RecordingErrorSink errors;
    // Zero is refused both as a controller number and as an event id. The three calls stand in one
    // script, so the later reports also show that a refused call lets the next one run.
    run(rig, "Synth.sendController(0, 10); Synth.addVolumeFade(0, 10, 0); Synth.addNoteOff(1, 60, -1);");
    EXPECT_TRUE(errors.contains("CC number must be positive"));
    EXPECT_TRUE(errors.contains("Event ID must be positive"));
    EXPECT_TRUE(errors.contains("Timestamp must be > 0"));
}

TEST(SynthObject, AFadeToSilenceEndsTheNoteAfterTheFadeTime)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var id = Synth.addNoteOn(1, 60, 100, 0); var r;")).r.wasOk());
    const int id = rig.get("id");

    // A fade to -100 also schedules the note-off, and the id counts as ended right away, not when
    // the fade is over.
    EXPECT_EQ(asJson(run(rig, "Synth.addVolumeFade(id, 500, -100); r = Synth.isArtificialEventActive(id);")), "false");
    rig.render({}, 64);

    bool found = false;

    // The note-off lies far beyond the rendered block, so it waits among the future events, where
    // each block takes its length off the timestamp. 500 ms are 24000 samples, plus 1 makes 24001,
    // and the block of 64 leaves 23937.
    for (const auto& e : rig.synth->getMidiChain()->getFutureEvents())
    {
        if (e.isNoteOff() && e.getEventId() == id)
        {
            found = true;
            EXPECT_EQ(e.getTimestamp(), 24001 - 64) << "0.5 s at 48 kHz + 1, one block later";
        }
    }

    EXPECT_TRUE(found);

    RecordingErrorSink errors;
    // Since the id has already ended, a second fade finds no note for it, even though the first
    // fade is still running.
    run(rig, "Synth.addVolumeFade(id, 500, -100);");
    EXPECT_TRUE(errors.contains("NoteOn with ID" + juce::String(id) + " wasn't found"));
}

TEST(SynthObject, FourTimerSlotsPerGeneratorAndNothingBelowFourMilliseconds)
{
    ScriptRig rig;
    // Five script processors share one generator, one more than it has timer slots. They are
    // compiled in this order, so the position in the array is also the slot each one is expected
    // to get.
    juce::Array<JavascriptMidiProcessor*> processors { rig.processor };

    for (int i = 1; i < 5; ++i)
    {
        processors.add(new JavascriptMidiProcessor(&rig.mc, "Timer" + juce::String(i)));
        rig.synth->getMidiChain()->getHandler()->add(processors.getLast(), nullptr);
    }

    RecordingErrorSink errors;

    for (auto* p : processors)
    {
        ASSERT_TRUE(p->splitScriptIntoSnippets(scriptText("Synth.startTimer(0.5); var r = [Synth.isTimerRunning(), Synth.getTimerInterval()];")));
        std::optional<JavascriptProcessor::SnippetResult> result;
        // The result arrives through a callback, so the test pumps until it is there. The callback
        // writes into a local variable of this loop, and a successful wait means it has run before
        // that variable goes away.
        p->compileScript([&](const JavascriptProcessor::SnippetResult& r) { result = r; });
        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }, 10000));
    }

    for (int i = 0; i < 5; ++i)
    {
        auto r = processors[i]->getScriptEngine()->getRootObject()->getProperty("r");
        EXPECT_EQ(asJson(r), i < 4 ? "[true, 0.5]" : "[false, 0.0]") << i;
        // A processor that gets no slot keeps -1 and answers false and 0.0, and the shortage is
        // reported once, by the fifth.
        EXPECT_EQ(processors[i]->getTimerSlot(), i < 4 ? i : -1);
    }

    EXPECT_EQ(errors.count("All 4 timers are used"), 1);

    // A stopped slot is free again.
    rig.processor->setObjectCreationAllowed(false);
    ASSERT_TRUE(rig.processor->getScriptEngine()->execute("Synth.stopTimer(); r = [Synth.isTimerRunning(), Synth.getTimerInterval()];").wasOk());
    EXPECT_EQ(asJson(rig.get("r")), "[false, 0.0]");
    // Slots 1 to 3 are still in use, so 0 can only be the one just given up.
    EXPECT_EQ(rig.synth->getFreeTimerSlot(), 0);

    ASSERT_TRUE(rig.processor->getScriptEngine()->execute("Synth.startTimer(0.001); r = Synth.isTimerRunning();").wasOk());
    EXPECT_EQ(asJson(rig.get("r")), "false") << "below 0.004 s the slot is taken but runs nothing";
    EXPECT_EQ(rig.processor->getTimerSlot(), 0);
}

TEST(SynthObject, DeferredTimersRunOnTheMessageThreadInWholeMilliseconds)
{
    ScriptRig rig;
    // The first timer takes a slot of the generator. Deferring gives that slot back, and the
    // second startTimer then sets the processor's own deferred timer: 0.25 s are 250 ms. The
    // script asks with the same two getters in both modes.
    ASSERT_TRUE(rig.compile(scriptText("Synth.startTimer(0.5); Synth.deferCallbacks(true); Synth.startTimer(0.25);"
                                       "var r = [Synth.isTimerRunning(), Synth.getTimerInterval()];")).r.wasOk());
    EXPECT_EQ(asJson(rig.get("r")), "[true, 0.25]");
    EXPECT_TRUE(rig.processor->isDeferred());
    EXPECT_EQ(rig.synth->getTimerInterval(0), 0.0) << "the generator slot went free";
    EXPECT_EQ(rig.processor->getDeferredTimerInterval(), 250);

    // Half a millisecond comes out as the smallest whole one, 0.001 s. The lower limit of 4 ms for
    // the generator's timers does not hold here.
    EXPECT_EQ(asJson(run(rig, "Synth.startTimer(0.0005); r = Synth.getTimerInterval();")), "0.001");
    // Leaving deferred mode stops the timer and does not move it to a generator slot, so a script
    // has to call startTimer again.
    EXPECT_EQ(asJson(run(rig, "Synth.deferCallbacks(false); r = Synth.isTimerRunning();")), "false");
    EXPECT_EQ(rig.processor->getDeferredTimerInterval(), 0);
}

TEST(SynthObject, AddToFrontMakesTheInterfaceTheFrontOneUntilTheNextCompilation)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("Synth.addToFront(true);")).r.wasOk());
    EXPECT_TRUE(rig.processor->isFrontInterface());

    ASSERT_TRUE(rig.compile(scriptText("")).r.wasOk());
    EXPECT_FALSE(rig.processor->isFrontInterface()) << "every compilation clears it";
}

TEST(SynthObject, TheBuilderItCreatesGivesTheSameHandlesAsItsGetters)
{
    ScriptRig rig;
    // `fx` is the builder's own reference to the new module, and get turns it into a handle of the
    // requested kind. Asking for a kind the module is not, here a child synth, gives undefined.
    ASSERT_TRUE(rig.compile(scriptText("const b = Synth.createBuilder();"
                                       "const fx = b.create(b.Effects.SimpleGain, \"Built\", 0, b.ChainIndexes.FX);"
                                       "var handle = b.get(fx, b.InterfaceTypes.Effect);"
                                       "var r = [handle.getId(), isDefined(b.get(fx, b.InterfaceTypes.ChildSynth))];"))
                    .r.wasOk());
    EXPECT_EQ(asJson(rig.get("r")), "[\"Built\", false]");
    // The matching id alone would not prove much; the cast checks that the object is of the very
    // C++ class.
    EXPECT_NE(dynamic_cast<ScriptingObjects::ScriptingEffect*>(rig.get("handle").getObject()), nullptr)
        << "the Effect handle class of the Synth object's getters";
}

TEST(SynthObject, DataHandlesHandOutReferencesToTheirModulesData)
{
    ScriptRig rig;
    // The effect has to be added first, because getTableProcessor looks the module up by its id.
    const auto r = rig.compile(scriptText("var fx = Synth.addEffect(\"PolyshapeFX\", \"Shaper\", 0);"
                                          "var tables = Synth.getTableProcessor(\"Shaper\");"
                                          "var t = tables.getTable(0);"));
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();

    auto* shaper = dynamic_cast<snex::ExternalDataHolder*>(rig.synth->getEffectChain()->getHandler()->getProcessor(0));
    ASSERT_NE(shaper, nullptr);
    auto* reference = dynamic_cast<ScriptingObjects::ScriptTableData*>(rig.get("t").getObject());
    ASSERT_NE(reference, nullptr);
    // Compares addresses: the script's table has to be the module's own object, so that edits
    // through it reach the module. A copy with equal contents would fail.
    EXPECT_EQ(reference->getDataObject(), shaper->getTable(0));
}

TEST(SynthObject, AddEffectTwiceGivesOneModuleAndRemoveTakesItOut)
{
    ScriptRig rig;
    // The second call finds a module with the id FX2 and hands out another handle to it instead of
    // adding one, so a script that is compiled again does not pile up effects.
    ASSERT_TRUE(rig.compile(scriptText("var a = Synth.addEffect(\"SimpleGain\", \"FX2\", 0); var b = Synth.addEffect(\"SimpleGain\", \"FX2\", 0);"
                                       "var r = [a.getId(), b.getId()];")).r.wasOk());
    EXPECT_EQ(asJson(rig.get("r")), "[\"FX2\", \"FX2\"]");

    auto* fx = rig.synth->getEffectChain()->getHandler();
    ASSERT_EQ(fx->getNumProcessors(), 1);
    EXPECT_EQ(fx->getProcessor(0)->getId(), "FX2");

    // Something that is no effect handle answers false and changes nothing. For a real one, true
    // means only that the removal was accepted; the module leaves the chain later, hence the wait
    // below.
    EXPECT_EQ(asJson(run(rig, "r = [Synth.removeEffect(5), Synth.removeEffect(a)];")), "[false, true]");
    EXPECT_TRUE(pumpUntil([&] { return fx->getNumProcessors() == 0; }, 5000));
    // The script runs again on each try, until the handle has noticed that its module is gone.
    EXPECT_TRUE(pumpUntil([&] { return asJson(run(rig, "r = [a.getId(), a.getAttribute(0), a.isBypassed()];")) == "[\"\", 0.0, false]"; }, 5000))
        << "the handle of a removed module answers neutral values";

    // An unknown type makes the compilation fail, unlike the refused arguments elsewhere, which
    // are reported while the script goes on.
    const auto result = rig.compile(scriptText("Synth.addEffect(\"NoSuchType\", \"FX3\", 0);"));
    EXPECT_TRUE(result.r.failed());
    EXPECT_TRUE(result.r.getErrorMessage().contains("Module with type NoSuchType could not be generated."));
}

TEST(SynthObject, MacrosAttributesAndModulatorsOfTheOwner)
{
    ScriptRig rig;
    auto* gain = new GainEffect(&rig.mc, "Gain1");
    rig.synth->getEffectChain()->getHandler()->add(gain, nullptr);

    ASSERT_TRUE(rig.compile(scriptText("var r;")).r.wasOk());
    RecordingErrorSink errors;

    // The owner is a plain generator and not a container, so both calls are refused. The second
    // still runs after the first and answers -1, which keeps it apart from a container with no
    // children, where the answer is 0.
    EXPECT_EQ(asJson(run(rig, "Synth.setMacroControl(9, 64); r = Synth.getNumChildSynths();")), "-1");
    EXPECT_TRUE(errors.contains("setMacroControl() can only be called on ModulatorSynthChains"));
    EXPECT_TRUE(errors.contains("getNumChildSynths() can only be called on Chains!"));

    // An attribute index the generator doesn't have reads as 0.0.
    run(rig, "Synth.setAttribute(0, 0.5); r = [Synth.getAttribute(0), Synth.getAttribute(99)];");
    EXPECT_EQ(asJson(rig.get("r")), "[0.5, 0.0]");
    EXPECT_FLOAT_EQ(rig.synth->getAttribute(0), 0.5f);

    EXPECT_EQ(asJson(run(rig, "r = [Synth.getModulatorIndex(1, \"Missing\"), Synth.getModulatorIndex(3, \"x\")];")), "[-1, -1]");

    // A voice index below the range lands on voice 0. The call with 10000 must leave that voice
    // alone, or the 0.5 would have become 0.25.
    run(rig, "Synth.setVoiceGainValue(-3, 0.5); Synth.setVoiceGainValue(10000, 0.25); Synth.setVoicePitchValue(1, 2.0);");
    EXPECT_FLOAT_EQ(rig.synth->getVoice(0)->voiceGainValue, 0.5f);
    EXPECT_DOUBLE_EQ(rig.synth->getVoice(1)->voicePitchValue, 2.0);

    run(rig, "Synth.setShouldKillRetriggeredNote(false); Synth.setClockSpeed(3); Synth.setClockSpeed(8);");
    EXPECT_FALSE(rig.synth->shouldKillRetriggeredNote);
    // The member holds a code and not the script's number: speed 8 is stored as 1. The call with 3
    // is refused and reported without keeping the next one from working.
    EXPECT_EQ(rig.synth->clockSpeed.load(), 1);
    EXPECT_TRUE(errors.contains("Unknown clockspeed. Use 1,2,4,8,16 or 32"));
}

TEST(SynthObject, MacroControlsOfTheRootContainerFromOneToEight)
{
    // The rig's script belongs to a generator, so the container is built by hand here, with the
    // script in the root's own MIDI chain.
    RootController mc;
    auto* jmp = new JavascriptMidiProcessor(&mc, "RootScript");
    mc.root.getMidiChain()->getHandler()->add(jmp, nullptr);
    mc.root.prepareToPlay(48000.0, 512);

    // Scripts count macros from 1, the container from 0: macro 8 is index 7 below. 0 and 9 are
    // just outside and give one report each, which makes the expected 2.
    ASSERT_TRUE(jmp->splitScriptIntoSnippets(scriptText("Synth.setMacroControl(8, 64); Synth.setMacroControl(0, 30); Synth.setMacroControl(9, 30);"
                                                        "var r = Synth.getNumChildSynths();")));
    RecordingErrorSink errors;
    std::optional<JavascriptProcessor::SnippetResult> result;
    jmp->compileScript([&](const JavascriptProcessor::SnippetResult& r) { result = r; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }, 10000));
    ASSERT_TRUE(result->r.wasOk()) << result->r.getErrorMessage();

    EXPECT_EQ((int) jmp->getScriptEngine()->getRootObject()->getProperty("r"), 0);
    EXPECT_EQ(errors.count("macroIndex must be between 1 and 8!"), 2);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(mc.root.getMacroControlData(i)->getValue(), 0.0f) << i;

    EXPECT_EQ(mc.root.getMacroControlData(7)->getValue(), 64.0f);
    // Stopped by hand while the locals declared after the controller still exist, since they are
    // destroyed before it.
    mc.getScriptThread()->stop();
}

// The id picks the container, not the place of the script: the script sits in the root, yet only
// Inner may get a handler.
TEST(SynthObject, UniformVoiceHandlerGoesToTheContainerOfThatId)
{
    RootController mc;
    auto* inner = new ModulatorSynthChain(&mc, "Inner");
    mc.root.getHandler()->add(inner, nullptr);
    auto* jmp = new JavascriptMidiProcessor(&mc, "RootScript");
    mc.root.getMidiChain()->getHandler()->add(jmp, nullptr);
    mc.root.prepareToPlay(48000.0, 512);

    // An ASSERT in this lambda leaves only the lambda, so the test goes on with its own checks
    // after a failed compilation.
    const auto compile = [&](const juce::String& code) {
        EXPECT_TRUE(jmp->splitScriptIntoSnippets(scriptText(code)));
        std::optional<JavascriptProcessor::SnippetResult> result;
        jmp->compileScript([&](const JavascriptProcessor::SnippetResult& r) { result = r; });
        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }, 10000));
        ASSERT_TRUE(result->r.wasOk()) << result->r.getErrorMessage();
    };

    RecordingErrorSink errors;
    compile("Synth.setUseUniformVoiceHandler(\"Inner\", true); Synth.setUseUniformVoiceHandler(\"Nope\", true);");
    EXPECT_NE(inner->getUniformVoiceHandler(), nullptr);
    EXPECT_EQ(mc.root.getUniformVoiceHandler(), nullptr);
    EXPECT_EQ(errors.count("Can't find Container with ID Nope"), 1);

    compile("Synth.setUseUniformVoiceHandler(\"Inner\", false);");
    EXPECT_EQ(inner->getUniformVoiceHandler(), nullptr);
    mc.getScriptThread()->stop();
}

TEST(SynthObject, ArtificialEventsFromTheScriptingThreadAndTheAudioThreadAtOnceKeepEveryNote)
{
    // The audio thread renders and makes notes in onNoteOn while the scripting side makes notes
    // too: every note arrives once, with its own id.
    ScriptRig rig;
    // The incoming note is ignored, so the artificial note-ons in the buffer are those made by
    // this callback (note 40) or by the loop below (note 50).
    ASSERT_TRUE(rig.compile(scriptText("var r;", "Message.ignoreEvent(true); Synth.addNoteOn(1, 40, 1, 0);")).r.wasOk());

    constexpr int numBlocks = 200;
    std::atomic<bool> done { false };
    juce::Array<int> seenIds;

    // No ASSERT may stand between this line and the join: returning early would destroy a thread
    // that can still be joined, which ends the process.
    std::thread audio([&] {
        ScopedAudioThread a(rig.mc);

        for (int i = 0; i < numBlocks; ++i)
        {
            rig.render({ noteOn(80, 100, 0, uint16_t(1000 + i)) }, 64);

            for (const auto& e : rig.synth->getEventBuffer())
                if (e.isNoteOn() && e.isArtificial())
                    seenIds.add(e.getEventId());

            // Frees the voices after each block, so that hundreds of notes without a note-off
            // don't fill them up.
            for (int v = 0; v < rig.synth->getNumVoices(); ++v)
                rig.synth->getVoice(v)->resetVoice();
        }

        done = true;
    });

    juce::Array<int> scriptIds;
    // Calls the C++ method directly, so the two threads meet at the event queue and not in the
    // script engine.
    auto* synthObject = rig.processor->getSynthObject();

    while (! done)
    {
        // At most a few waiting at once: the generator takes over only what one block holds.
        if (rig.synth->getMidiChain()->getNumQueuedArtificialEvents() < 16)
            scriptIds.add(synthObject->addNoteOnChecked(1, 50, 1, 0, 0));

        std::this_thread::yield();
    }

    audio.join();
    // Notes queued after the audio thread's last block are still waiting. The limit of 16 in the
    // loop keeps them few enough for this one block.
    rig.render({}, 64);

    for (const auto& e : rig.synth->getEventBuffer())
        if (e.isNoteOn() && e.isArtificial())
            seenIds.add(e.getEventId());

    // Sorted, so that an id handed out twice ends up next to itself.
    juce::Array<int> all;
    all.addArray(seenIds);
    all.sort();

    for (int i = 1; i < all.size(); ++i)
        ASSERT_NE(all[i], all[i - 1]) << "an id was handed out twice";

    for (auto id : scriptIds)
        EXPECT_TRUE(seenIds.contains(id)) << id;

    EXPECT_GE(seenIds.size(), numBlocks) << "one note per onNoteOn";
}

TEST(SynthObject, ArtificialEventsFromMidiCallbacksNeitherAllocateNorLock)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built into sanitizer builds";

    ScriptRig rig;
    // Every kind of call runs in a callback: a note, a bend and two fades on note-on, two ways of
    // making a note-off on note-off. `id` carries the note from one callback to the other.
    ASSERT_TRUE(rig.compile(scriptText("reg id = 0;",
                                       "id = Synth.addNoteOn(1, Message.getNoteNumber() + 1, 90, 4); Synth.sendController(128, 8192);"
                                       "Synth.addVolumeFade(id, 100, -6); Synth.addPitchFade(id, 100, 1, 0);",
                                       "Synth.noteOffByEventId(id); Synth.addNoteOff(1, 10, 0);")).r.wasOk());

    RealtimeReport report;
    int numArtificialNotes = 0;

    std::thread audio([&] {
        ScopedAudioThread a(rig.mc);
        // Whatever is set up only once happens here, before the guard exists, and doesn't count.
        rig.render({ noteOn(60, 100, 0, 1) }, 256); // warm up

        // Both buffers are made before the guard starts watching, and the loop renders the root
        // directly, because rig.render hands back an audio buffer of its own.
        juce::AudioBuffer<float> out(2, 256);
        MivoEventBuffer events;
        RealtimeGuard guard;

        for (int i = 0; i < 32; ++i)
        {
            // Each round holds a whole note, on at 8 and off at 200, so both callbacks run in the
            // same block. Ids start at 2, as the warm-up note used 1.
            events.clear();
            events.addEvent(noteOn(40 + i % 20, 100, 8, uint16_t(i + 2)));
            events.addEvent(noteOff(40 + i % 20, 200, uint16_t(i + 2)));
            out.clear();
            rig.mc.root.renderNextBlock(out, events);

            for (const auto& e : rig.synth->getEventBuffer())
                numArtificialNotes += e.isNoteOn() && e.isArtificial() ? 1 : 0;
        }

        // Taken on the audio thread while the guard is still in scope; the comparison waits until
        // after the join.
        report = guard.report();
    });
    audio.join();

    EXPECT_EQ(report, RealtimeReport {});
    EXPECT_EQ(numArtificialNotes, 32) << "one artificial note per note-on, in its own block";
}

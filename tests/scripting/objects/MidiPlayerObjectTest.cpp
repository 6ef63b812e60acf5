/*
 * Drives a MIDI player through its script handle and compares the answers with the state of the
 * C++ module. The rig puts the player and a script processor into one MIDI chain and compiles a
 * script that holds the handle p; run and eval then execute further code in that same engine, so
 * variables last from one call to the next. The tests cover the method table, sequences and files,
 * undo, transport with and without the master clock, callbacks, rendering and a player that has
 * been removed. Refused calls are reported to an error sink and do not fail the script.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "modules/effects/MidiMetronome.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/midi/MidiTestFiles.h"
#include "modules/midi/PoolRootController.h"
#include "scripting/objects/ScriptedMidiPlayer.h"

using namespace mivo;
using namespace mivo::test;

namespace midi_player_object_test
{
/** A probe generator whose MIDI chain holds the player "Player" and the script processor
    "Interface", on a controller with product pools in a test folder. */
struct PlayerScriptRig : public ProbeRigOf<PoolRootController>
{
    // The player is added before the script processor is compiled, because the script looks it up
    // by name during its initialisation.
    PlayerScriptRig()
    {
        addProbe(8, 44100.0, 512);
        player = new MidiPlayer(&mc, "Player");
        synth->getMidiChain()->getHandler()->add(player, nullptr);
        processor = new JavascriptMidiProcessor(&mc, "Interface");
        synth->getMidiChain()->getHandler()->add(processor, nullptr);

        // These globals serve all tests: r carries the result of eval, calls and seen collect what
        // callbacks receive, and up raises a note by an octave.
        EXPECT_TRUE(processor->splitScriptIntoSnippets(scriptText("var r; var p = Synth.getMidiPlayer(\"Player\"); var calls = [];\n"
                                                             "inline function up(m) { m.setNoteNumber(m.getNoteNumber() + 12); }\n"
                                                             "const panel = Content.addPanel(\"Panel\", 0, 0); var seen = [];")));
        const auto compiled = compileAndWait(*processor);
        EXPECT_TRUE(compiled.r.wasOk()) << compiled.r.getErrorMessage();
    }

    // The body of a destructor runs before members and bases are destroyed, so the script thread
    // has stopped before the controller and the modules go away.
    ~PlayerScriptRig() { mc.getScriptThread()->stop(); }

    /** Runs code as a control callback in which handles may be created. */
    juce::Result run(const juce::String& code)
    {
        // Creation is allowed just for this one execution. Errors come back as a Result, so the
        // line that withdraws the permission is reached after a failing script too.
        processor->setObjectCreationAllowed(true);
        const auto result = processor->getScriptEngine()->execute(code, false, "onControl");
        processor->setObjectCreationAllowed(false);
        return result;
    }

    // Assigns the expression to the global r and reads it back, so it takes a single expression
    // without a semicolon. If the code fails, the test is marked as failed and r may still hold
    // the result of an earlier call.
    juce::var eval(const juce::String& expression)
    {
        const auto result = run("r = " + expression + ";");
        EXPECT_TRUE(result.wasOk()) << expression << ": " << result.getErrorMessage();
        return getScriptProperty(*processor, "r");
    }

    // Gives the result as text on one line, which lets a whole array be compared at once. Doubles
    // keep their decimal point, so 1 and 1.0 are different answers.
    juce::String json(const juce::String& expression) { return juce::JSON::toString(eval(expression), true); }

    // Writes into the controller's MIDI folder, from which the pool loads its files.
    juce::File writeMidiFile(const juce::String& name, const juce::MidiFile& file)
    {
        const auto f = mc.midiFolder().getChildFile(name);
        const auto bytes = toBytes(file);
        f.replaceWithData(bytes.getData(), bytes.getSize());
        return f;
    }

    // Plain pointers to modules held by the chain; a test that removes the player has to clear
    // this one.
    MidiPlayer* player = nullptr;
    JavascriptMidiProcessor* processor = nullptr;
};
} // namespace midi_player_object_test

using namespace midi_player_object_test;

TEST(MidiPlayerObject, RegistersItsThirtySevenMethodsInOrder)
{
    PlayerScriptRig rig;
    // The raw pointer stays valid after the temporary result is gone, because the script's p keeps
    // the object alive.
    auto* p = dynamic_cast<ScriptingObjects::ScriptedMidiPlayer*>(rig.eval("p").getObject());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getObjectName().toString(), "MidiPlayer");
    EXPECT_EQ(p->getNumConstants(), 0);

    // The order of the rows matters: swapping two methods with the same number of arguments
    // changes their indices.
    const std::pair<const char*, int> table[] = {
        { "getPlaybackPosition", 0 }, { "setPlaybackPosition", 1 }, { "getNoteRectangleList", 1 }, { "connectToPanel", 1 },
        { "setRepaintOnPositionChange", 1 }, { "getEventList", 0 }, { "flushMessageList", 1 }, { "reset", 0 }, { "undo", 0 },
        { "redo", 0 }, { "play", 1 }, { "convertEventListToNoteRectangles", 2 }, { "stop", 1 }, { "record", 1 }, { "setFile", 3 },
        { "saveAsMidiFile", 2 }, { "getMidiFileList", 0 }, { "setTrack", 1 }, { "setSequence", 1 }, { "isEmpty", 0 }, { "create", 3 },
        { "getNumTracks", 0 }, { "getNumSequences", 0 }, { "getTimeSignature", 0 }, { "setTimeSignature", 1 },
        { "setSyncToMasterClock", 1 }, { "setUseTimestampInTicks", 1 }, { "getTicksPerQuarter", 0 },
        { "getLastPlayedNotePosition", 0 }, { "setAutomationHandlerConsumesControllerEvents", 1 }, { "setSequenceCallback", 1 },
        { "asMidiProcessor", 0 }, { "setGlobalPlaybackRatio", 1 }, { "setPlaybackCallback", 2 }, { "setRecordEventCallback", 1 },
        { "setUseGlobalUndoManager", 1 }, { "connectToMetronome", 1 },
    };

    ASSERT_EQ(std::size(table), 37u);
    // Slots are counted separately for each number of arguments. getPlaybackPosition is slot 0 of
    // those without arguments and getEventList slot 1, while setPlaybackPosition is again slot 0
    // of those with one.
    int expectedSlot[6] = {};

    for (const auto& [name, numArgs] : table)
    {
        // Both start at -1, which matches no row, so values left unset cannot pass.
        int index = -1, args = -1;
        p->findFunction(name, index, args);
        EXPECT_EQ(args, numArgs) << name;
        EXPECT_EQ(index, expectedSlot[numArgs]++) << name;
    }
}

TEST(MidiPlayerObject, CreateMakesASequenceOfTheGivenSignature)
{
    PlayerScriptRig rig;
    EXPECT_EQ(rig.json("[p.isEmpty(), p.getNumTracks(), p.getNumSequences(), p.getTicksPerQuarter(), p.getLastPlayedNotePosition()]"),
              "[true, 0, 0, 960, -1]");

    ASSERT_TRUE(rig.run("p.create(4, 4, 2);").wasOk());
    EXPECT_EQ(rig.json("[p.isEmpty(), p.getNumTracks(), p.getNumSequences()]"), "[false, 1, 1]");

    // The loop limits are fractions of the sequence and not bars, so 0 to 1 is the whole length.
    const std::pair<const char*, double> expected[] = { { "NumBars", 2.0 }, { "Nominator", 4.0 }, { "Denominator", 4.0 },
                                                        { "LoopStart", 0.0 }, { "LoopEnd", 1.0 }, { "Tempo", 120.0 } };

    for (const auto& [name, value] : expected)
        EXPECT_EQ((double) rig.eval(juce::String("p.getTimeSignature().") + name), value) << name;

    auto s = rig.player->getCurrentSequence();
    ASSERT_NE(s, nullptr);
    // Two bars of 4/4 are 2 * 4 = 8 quarters.
    EXPECT_EQ(s->getLengthInQuarters(), 8.0);
    EXPECT_EQ(rig.json("p.getLastPlayedNotePosition()"), "-1") << "stopped";

    // The argument of the transport calls is a timestamp within the block. From here -1 stands for
    // a stopped player and 0 for one that plays but has not reached a note.
    ASSERT_TRUE(rig.eval("p.play(0)"));
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Play);
    EXPECT_EQ((double) rig.eval("p.getLastPlayedNotePosition()"), 0.0) << "playing, nothing played yet";
    ASSERT_TRUE(rig.eval("p.record(0)"));
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Record);
    ASSERT_TRUE(rig.eval("p.stop(0)"));
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Stop);
}

TEST(MidiPlayerObject, RefusesTimeSignaturesWithoutLength)
{
    PlayerScriptRig rig;
    RecordingErrorSink errors;

    // Zero or negative values create nothing.
    for (auto call : { "p.create(0, 4, 2)", "p.create(4, 0, 2)", "p.create(4, -4, 2)", "p.create(4, 4, 0)", "p.create(4, 3, 1)" })
    {
        // The call itself succeeds as script code; the refusal shows in the missing sequence and
        // in the error sink. The last pair has positive numbers throughout, and its denominator of
        // 3 is refused all the same.
        ASSERT_TRUE(rig.run(juce::String(call) + ";").wasOk()) << call;
        EXPECT_EQ((int) rig.eval("p.getNumSequences()"), 0) << call;
    }

    EXPECT_EQ(errors.count("illegal time signature"), 5);

    // The cases below need a current sequence to change; this one has 16 quarters.
    ASSERT_TRUE(rig.run("p.create(4, 4, 4);").wasOk());

    // The numbers describe the sequence after the call, whether it was accepted or not.
    struct Case
    {
        const char* object;
        bool accepted;
        double quarters, loopStart, loopEnd;
    };

    // The cases run in order on one sequence. The first makes it 4 * 3 = 12 quarters, and the
    // refused ones must leave that 12 in place. In the last, a loop end of 0.25 lies before the
    // start of 0.5 and is raised to 0.5.
    const Case cases[] = {
        { "{\"Nominator\": 3, \"Denominator\": 4, \"NumBars\": 4}", true, 12.0, 0.0, 1.0 },
        { "{\"Nominator\": 3, \"Denominator\": 4, \"NumBars\": 0}", false, 12.0, 0.0, 1.0 },
        { "{\"Nominator\": -3, \"Denominator\": 4, \"NumBars\": 2}", false, 12.0, 0.0, 1.0 },
        { "{\"Nominator\": 4, \"Denominator\": 0, \"NumBars\": 2}", false, 12.0, 0.0, 1.0 },
        { "5", false, 12.0, 0.0, 1.0 },
        { "{\"Nominator\": 4, \"Denominator\": 4, \"NumBars\": 1, \"LoopStart\": 0.5, \"LoopEnd\": 0.25}", true, 4.0, 0.5, 0.5 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ((bool) rig.eval(juce::String("p.setTimeSignature(") + c.object + ")"), c.accepted) << c.object;
        auto s = rig.player->getCurrentSequence();
        EXPECT_EQ(s->getLengthInQuarters(), c.quarters) << c.object;
        EXPECT_EQ(s->getTimeSignature().loopStart, c.loopStart) << c.object;
        EXPECT_EQ(s->getTimeSignature().loopEnd, c.loopEnd) << c.object;
    }
}

TEST(MidiPlayerObject, SynthAndMidiProcessorHandsOutThePlayerHandle)
{
    PlayerScriptRig rig;
    RecordingErrorSink errors;

    ASSERT_TRUE(rig.run("p.create(3, 4, 2);").wasOk());
    // The handle reached through the general module handle works on the same player, so it sees
    // the sequence created through p.
    EXPECT_EQ(rig.json("Synth.getMidiProcessor(\"Player\").asMidiPlayer().getNumSequences()"), "1");
    EXPECT_EQ(rig.json("p.asMidiProcessor().getId()"), "\"Player\"");

    // The conversion of a module of another kind gives no handle at all.
    EXPECT_TRUE(rig.eval("Synth.getMidiProcessor(\"Interface\").asMidiPlayer()").isVoid());
    EXPECT_TRUE(errors.contains("The module is not a MIDI player"));

    // Here a handle is returned even for a wrong or unknown name, and it answers like an empty
    // player. A script that goes on after the error therefore does not fail at its next call.
    EXPECT_EQ(rig.json("Synth.getMidiPlayer(\"Interface\").isEmpty()"), "true");
    EXPECT_TRUE(errors.contains("Interface is not a MIDI Player"));
    EXPECT_EQ(rig.json("Synth.getMidiPlayer(\"Nothing\").getNumSequences()"), "0");
    EXPECT_TRUE(errors.contains("Nothing was not found"));
}

TEST(MidiPlayerObject, LoadsEditsUndoesAndSavesMidiFiles)
{
    PlayerScriptRig rig;
    RecordingErrorSink errors;
    const auto file = rig.writeMidiFile("groove.mid", makeThreeFourFile());

    // The path is handed over as a property and not pasted into the code, so its separators need
    // no escaping.
    rig.processor->getScriptEngine()->setRootProperty("path", file.getFullPathName());
    EXPECT_EQ(rig.json("p.setFile(path, true, true)"), "true");
    EXPECT_EQ(rig.json("[p.getNumSequences(), p.getTimeSignature().Nominator]"), "[1, 3.0]");
    // The file list comes from the pool, which has to load its folder first.
    rig.mc.pools.getMidiFilePool()->loadAllFilesInFolder();
    EXPECT_TRUE(rig.eval("p.getMidiFileList()").getArray()->getFirst().toString().endsWith("groove.mid"));
    // The file is 3 quarters of 960 ticks long, 2880 in all. Its note runs from tick 960 to 1920,
    // the middle third of the 300 pixels. With 128 pixels for 128 notes, note 60 lies in row 127 -
    // 60 = 67.
    EXPECT_EQ(rig.json("p.getNoteRectangleList([0, 0, 300, 128])"), "[[100.0, 67.0, 100.0, 1.0]]");

    // Later calls use list again, so it has to be a variable of the engine. At 480 stands the
    // controller event, at 960 and 1920 the start and end of the note.
    ASSERT_TRUE(rig.run("p.setUseTimestampInTicks(true); var list = p.getEventList();").wasOk());
    EXPECT_EQ(rig.json("list.map(function(m) { return m.getTimestamp(); })"), "[480, 960, 1920]");

    // The controller is dropped, the number is reported and skipped.
    ASSERT_TRUE(rig.run("p.flushMessageList([list[1], list[2], 5]);").wasOk());
    EXPECT_TRUE(errors.contains("Illegal item in message list: 5"));
    // Two valid events are left of the three items, and they replace the whole former content.
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumEvents(), 2);
    // The converted list has no signature: its length ends with its last event.
    EXPECT_EQ(rig.json("p.convertEventListToNoteRectangles([list[1], list[2]], [0, 0, 300, 128])"), "[[150.0, 67.0, 150.0, 1.0]]");

    ASSERT_TRUE(rig.run("p.undo();").wasOk());
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumEvents(), 3);
    // The redo brings back the edit with its two events, so the reset has something to take away.
    ASSERT_TRUE(rig.run("p.redo(); p.reset();").wasOk());
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumEvents(), 3) << "reset puts the file's events back";

    ASSERT_TRUE(rig.run("p.flushMessageList(5);").wasOk());
    EXPECT_TRUE(errors.contains("Input is not an array"));

    // Saving, then the refusals.
    const auto out = rig.mc.midiFolder().getChildFile("saved.mid");
    rig.processor->getScriptEngine()->setRootProperty("out", out.getFullPathName());
    EXPECT_EQ(rig.json("p.saveAsMidiFile(out, 0)"), "true");
    EXPECT_TRUE(out.existsAsFile());
    EXPECT_EQ(rig.json("p.saveAsMidiFile(\"\", 0)"), "false");
    EXPECT_TRUE(errors.contains("Can't parse file name"));

    // Without the global manager the player has none to undo with, so the call is reported and
    // changes nothing.
    ASSERT_TRUE(rig.run("p.setUseGlobalUndoManager(false); p.undo();").wasOk());
    EXPECT_TRUE(errors.contains("Undo is deactivated"));

    // An empty name is no error for setFile: it succeeds and clears the player.
    EXPECT_EQ(rig.json("p.setFile(\"\", true, false)"), "true");
    EXPECT_EQ(rig.json("[p.getNumSequences(), p.isEmpty()]"), "[0, true]");
    EXPECT_EQ(rig.json("p.setFile(path + \"x\", false, true)"), "false") << "a missing file";
}

TEST(MidiPlayerObject, MasterClockDecidesWhenTransportCallsAct)
{
    PlayerScriptRig rig;
    RecordingErrorSink errors;
    ASSERT_TRUE(rig.run("p.create(4, 4, 1);").wasOk());

    // While the clock is off the request is reported and refused, so the player stays under direct
    // control.
    ASSERT_TRUE(rig.run("p.setSyncToMasterClock(true);").wasOk());
    EXPECT_TRUE(errors.contains("You have to enable the master clock before using this method"));
    EXPECT_FALSE(rig.player->isSyncedToMasterClock());

    // With the clock running the same request is accepted, and from here the player waits for the
    // grid.
    rig.mc.getMasterClock().setSyncMode(MasterClock::SyncMode::InternalOnly);
    ASSERT_TRUE(rig.run("p.setSyncToMasterClock(true);").wasOk());
    EXPECT_TRUE(rig.player->isSyncedToMasterClock());

    // False means that nothing happened yet. Recording is remembered for the next clock start, but
    // the state stays at Stop.
    EXPECT_EQ(rig.json("[p.play(0), p.record(0)]"), "[false, false]");
    EXPECT_TRUE(rig.player->isRecordOnNextClockStart()) << "armed for the clock start";
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Stop);
    // Stop changes no state either, yet it withdraws the armed recording. That is why the clock
    // start below leads to Play and not to Record.
    EXPECT_EQ(rig.json("p.stop(0)"), "false");
    EXPECT_FALSE(rig.player->isRecordOnNextClockStart());

    // The clock's first grid starts playback.
    rig.player->onGridChange(0, 64, true);
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Play);
}

TEST(MidiPlayerObject, PlaybackCallbackCoalescesAndRecordCallbackEditsEvents)
{
    PlayerScriptRig rig;
    RecordingErrorSink errors;
    ASSERT_TRUE(rig.run("p.create(4, 4, 1);"
                        "p.setPlaybackCallback(function(t, s) { calls.push([t, s]); }, false);")
                    .wasOk());

    // The three changes are made directly on the player without pumping in between, so none of
    // them can be delivered before the last.
    rig.player->play(1);
    rig.player->record(2);
    rig.player->play(3);

    EXPECT_TRUE(pumpUntil([&] { return (int) rig.eval("calls.length") > 0; }));
    // Leaves time for further calls, which would add entries to the list compared next.
    pumpMessages(100);
    EXPECT_EQ(rig.json("calls"), "[[3, 1]]") << "three changes in one tick, one call with the last values";

    // Unlike the playback callback, this one takes only an inline function; the number is reported
    // and the script goes on.
    ASSERT_TRUE(rig.run("p.setRecordEventCallback(5);").wasOk());
    EXPECT_TRUE(errors.contains("You need to pass in an inline function"));

    ASSERT_TRUE(rig.run("p.setRecordEventCallback(up);").wasOk());
    // Recording must be running for the following note to be taken.
    rig.player->record(0);

    for (auto e : { noteOn(60, 100, 0, 3), noteOff(60, 441, 3) })
        rig.player->processMivoEvent(e);

    // Recorded events enter the sequence only here. The callback has raised the note by 12 by
    // then, so 60 is stored as 72.
    rig.player->applyOverdubEvents();
    const auto events = rig.player->getCurrentSequence()->getEventList(44100.0, 120.0, MivoMidiSequence::Ticks);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].getNoteNumber(), 72);
}

TEST(MidiPlayerObject, GonePlayerGivesNeutralAnswers)
{
    PlayerScriptRig rig;
    ASSERT_TRUE(rig.run("p.create(4, 4, 2); p.play(0);").wasOk());

    // Passing true deletes the player, while the script's p lives on and has to notice that its
    // module is gone.
    rig.synth->getMidiChain()->getHandler()->remove(rig.player, true);
    // The rig's pointer would otherwise refer to a deleted module.
    rig.player = nullptr;

    // Each answer keeps its usual type: numbers are 0 or -1, transport and file calls give false,
    // the event list is an empty array.
    EXPECT_EQ(rig.json("[p.getNumSequences(), p.getLastPlayedNotePosition(), p.play(0), p.stop(0), p.record(0), p.isEmpty(), "
                       "p.getNumTracks(), p.getPlaybackPosition(), p.setFile(\"a.mid\", true, true), p.getEventList()]"),
              "[0, -1, false, false, false, true, 0, 0.0, false, []]");
    // Calls without a result do nothing and raise no script error; the two getters for objects
    // give void.
    ASSERT_TRUE(rig.run("p.create(4, 4, 2); p.setUseGlobalUndoManager(true); p.setSyncToMasterClock(false); p.undo();").wasOk());
    EXPECT_TRUE(rig.eval("p.asMidiProcessor()").isVoid());
    EXPECT_TRUE(rig.eval("p.getTimeSignature()").isVoid());
}

TEST(MidiPlayerObject, ScriptTransportReachesTheRenderedBlock)
{
    PlayerScriptRig rig;
    const auto file = rig.writeMidiFile("groove.mid", makeThreeFourFile());
    rig.processor->getScriptEngine()->setRootProperty("path", file.getFullPathName());
    ASSERT_TRUE(rig.eval("p.setFile(path, true, true)"));

    // Looks at the synth's event buffer after a block has been rendered, which shows what the
    // player put into that block.
    const auto noteOnsInBlock = [&rig] {
        int n = 0;
        for (const auto& e : rig.synth->getEventBuffer())
            n += e.isNoteOn() ? 1 : 0;
        return n;
    };

    // The note starts one quarter in: the 44th block of 512 samples at 120 bpm.
    ASSERT_TRUE(rig.eval("p.play(0)"));
    int notes = 0;
    // 50 blocks are 25600 samples, or about 1.16 quarters at 22050 samples each. That is past the
    // note's start and about 0.39 of the 3 quarters, which fits the limit of 0.3 below.
    for (int i = 0; i < 50; ++i)
    {
        rig.render({}, 512);
        notes += noteOnsInBlock();
    }

    EXPECT_EQ(notes, 1);
    EXPECT_GT((double) rig.eval("p.getPlaybackPosition()"), 0.3);
    EXPECT_GT((double) rig.eval("p.getLastPlayedNotePosition()"), 0.0);

    ASSERT_TRUE(rig.eval("p.stop(0)"));
    // One more block is rendered after the stop; the position is back at the start and no longer
    // counts as playing.
    rig.render({}, 512);
    EXPECT_EQ((double) rig.eval("p.getPlaybackPosition()"), 0.0);
    EXPECT_EQ(rig.json("p.getLastPlayedNotePosition()"), "-1");
}

TEST(MidiPlayerObject, SequenceCallbackAndPanelFollowThePlayer)
{
    PlayerScriptRig rig;
    RecordingErrorSink errors;

    // The number is reported and leaves the handle without a panel, so the valid call after it
    // starts from nothing.
    ASSERT_TRUE(rig.run("p.connectToPanel(5);").wasOk());
    EXPECT_TRUE(errors.contains("Invalid panel"));
    ASSERT_TRUE(rig.run("p.connectToPanel(panel); p.setRepaintOnPositionChange(true);"
                        "p.setSequenceCallback(function(o) { seen.push(o.getNumSequences()); });")
                    .wasOk());

    // Called once right away, then for every new current sequence.
    EXPECT_TRUE(pumpUntil([&] { return (int) rig.eval("seen.length") == 1; }));
    // The first call saw an empty player and pushed 0; the new sequence triggers a second one that
    // pushes 1.
    ASSERT_TRUE(rig.run("p.create(4, 4, 1);").wasOk());
    EXPECT_TRUE(pumpUntil([&] { return (int) rig.eval("seen.length") == 2; }));
    EXPECT_EQ(rig.json("seen"), "[0, 1]");

    auto* p = dynamic_cast<ScriptingObjects::ScriptedMidiPlayer*>(rig.eval("p").getObject());
    ASSERT_NE(p, nullptr);
    // The timer is what follows the position for repaints, so it should run only while they are
    // wanted.
    EXPECT_TRUE(p->isTimerRunning());
    EXPECT_EQ(p->getValueText(), "0.00");
    ASSERT_TRUE(rig.run("p.setRepaintOnPositionChange(false);").wasOk());
    EXPECT_FALSE(p->isTimerRunning());

    ASSERT_TRUE(rig.run("p.connectToMetronome(\"Metronome\");").wasOk());
    EXPECT_TRUE(errors.contains("Can't find metronome FX with ID Metronome"));

    // A metronome of the tree connects; a module of another kind is reported like a missing one.
    auto* metronome = new MidiMetronome(&rig.mc, "Metronome");
    rig.synth->getEffectChain()->getHandler()->add(metronome, nullptr);
    ASSERT_TRUE(rig.run("p.connectToMetronome(\"Metronome\");").wasOk());
    EXPECT_EQ(metronome->getPlayer(), rig.player);
    ASSERT_TRUE(rig.run("p.connectToMetronome(\"Interface\");").wasOk());
    EXPECT_TRUE(errors.contains("Can't find metronome FX with ID Interface"));

    // The global ratio scales every player's speed.
    ASSERT_TRUE(rig.run("p.setGlobalPlaybackRatio(2.0);").wasOk());
    EXPECT_EQ(rig.player->getPlaybackSpeed(), 2.0);
}

TEST(MidiPlayerObject, BuilderCreatesPlayersAndHandsOutTheirHandles)
{
    PlayerScriptRig rig;
    RecordingErrorSink errors;

    // create returns a number for the new module, and get turns that number into a handle of the
    // requested type. The handle can be used at once in the same script.
    ASSERT_TRUE(rig.run("var b = Synth.createBuilder();"
                        "var made = b.create(b.MidiProcessors.MidiPlayer, \"Made\", 0, b.ChainIndexes.Midi);"
                        "var h = b.get(made, b.InterfaceTypes.MidiPlayer);"
                        "h.create(4, 4, 1);")
                    .wasOk());

    EXPECT_GE((int) rig.eval("made"), 0) << errors.get().joinIntoString("\n");
    // Both handles lead to the same module: the sequence made through h is also seen by a handle
    // fetched by name.
    EXPECT_EQ(rig.json("[h.getNumSequences(), Synth.getMidiPlayer(\"Made\").getNumSequences()]"), "[1, 1]");
    EXPECT_NE(dynamic_cast<MidiPlayer*>(Processor::findProcessorWithId(rig.mc.getMainSynthChain(), "Made")), nullptr);
}

TEST(MidiPlayerObject, GlobalUndoManagerTakesThePlayersEdits)
{
    PlayerScriptRig rig;
    const auto file = rig.writeMidiFile("groove.mid", makeThreeFourFile());
    rig.processor->getScriptEngine()->setRootProperty("path", file.getFullPathName());
    ASSERT_TRUE(rig.eval("p.setFile(path, true, true)"));

    // The switch comes before the edit, since the edit is recorded by the manager in use at that
    // moment. An empty list removes all events, and that is a valid edit.
    ASSERT_TRUE(rig.run("p.setUseGlobalUndoManager(true); p.flushMessageList([]);").wasOk());
    EXPECT_EQ(rig.player->getUndoManager(), rig.mc.getControlUndoManager());
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumEvents(), 0);

    // The undo goes through the controller's manager and not through the player, which shows that
    // the edit was recorded there.
    rig.mc.getControlUndoManager()->undo();
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumEvents(), 3);
}

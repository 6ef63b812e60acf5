/*
 * Sends short note sequences through the legato, release trigger and MIDI muter processors and
 * checks the events that come out and the state they report afterwards. Each test builds a fresh
 * BuiltInRig from a type name and sets controls by id. It then renders blocks of timed events or
 * passes single events through process. Rendered lists are searched by type, note number and time,
 * or by event id where the same key sounds twice. Times are compared with a tolerance of 8
 * samples. The last test runs the three processors under the real-time guard.
 */
#include "modules/midi/builtin/BuiltInRig.h"
#include "scripting/modules/builtin/LegatoProcessor.h"
#include "scripting/modules/builtin/MuteAllScriptProcessor.h"
#include "scripting/modules/builtin/ReleaseTriggerScriptProcessor.h"
#include "toolkit/complex_data/Table.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
using T = MivoEvent::Type;

// Returns the first match in list order or nullptr. The pointer refers into the list, so the list
// must outlive it. The limit is inclusive, and a time between two note-ons of the same key reaches
// the later one.
const OutEvent* findNote(const std::vector<OutEvent>& list, T type, int note, juce::int64 after = -1)
{
    for (const auto& e : list)
        if (e.type == type && e.number == note && e.time >= after)
            return &e;

    return nullptr;
}

int countOf(const std::vector<OutEvent>& list, T type, int note)
{
    int n = 0;
    for (const auto& e : list)
        n += e.type == type && e.number == note ? 1 : 0;
    return n;
}
} // namespace

// Legato ----------------------------------------------------------------------------------------

TEST(LegatoProcessor, ReleasingTheNewestKeyRetriggersTheOlderOneWithTheNewestVelocity)
{
    BuiltInRig rig("LegatoWithRetrigger");
    // The render needs to run past the last release: 8 blocks of 512 samples reach sample 4096,
    // well beyond 2000.
    const auto out = rig.render({ on(0, 60, 100), on(1000, 62, 80), off(2000, 62) }, 8);

    auto* first = findNote(out, T::NoteOn, 60);
    auto* second = findNote(out, T::NoteOn, 62);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // The keys became artificial notes with ids the module can end them by.
    EXPECT_TRUE(first->artificial);
    EXPECT_TRUE(second->artificial);

    // Pressing 62 ended 60.
    auto* firstOff = BuiltInRig::findNoteOff(out, first->id);
    // The note-off is looked up by event id because key 60 sounds twice here and its number alone
    // would be ambiguous.
    ASSERT_NE(firstOff, nullptr);
    EXPECT_NEAR((double) firstOff->time, 1000.0, 8.0);

    // Releasing 62 ended it and played 60 again with 62's velocity.
    auto* secondOff = BuiltInRig::findNoteOff(out, second->id);
    ASSERT_NE(secondOff, nullptr);
    EXPECT_NEAR((double) secondOff->time, 2000.0, 8.0);

    // Searching from 1500 skips the first note-on of 60 at time 0, so only the retriggered one can
    // match.
    auto* again = findNote(out, T::NoteOn, 60, 1500);
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR((double) again->time, 2000.0, 8.0);
    EXPECT_EQ(again->value, 80);
    // The retriggered note is a new event. The processor has to report the new id, because that is
    // the one a later note-off must carry.
    EXPECT_NE(again->id, first->id);
    EXPECT_EQ(rig.as<LegatoProcessor>()->getSoundingNote(), 60);
    EXPECT_EQ(rig.as<LegatoProcessor>()->getSoundingEventId(), again->id);
}

TEST(LegatoProcessor, OnlyOneRetriggerKeyIsRemembered)
{
    BuiltInRig rig("LegatoWithRetrigger");
    // Key 60 replaces 57 and remembers it, then 64 replaces 60 and remembers that instead, so 57
    // is lost. Releasing 64 at 1500 brings 60 back, and releasing 60 at 2500 finds nothing left to
    // retrigger.
    const auto out = rig.render({ on(0, 57), on(500, 60), on(1000, 64), off(1500, 64), off(2500, 60) }, 10);

    // Releasing 64 plays 60 again; releasing 60 then leaves silence although 57 is held.
    EXPECT_EQ(countOf(out, T::NoteOn, 60), 2);
    EXPECT_EQ(countOf(out, T::NoteOn, 57), 1);
    EXPECT_EQ(rig.as<LegatoProcessor>()->getSoundingNote(), -1);

    auto* retriggered = findNote(out, T::NoteOn, 60, 1200);
    ASSERT_NE(retriggered, nullptr);
    // The search starts at the retriggered note's own time, which proves that this second note
    // gets an end as well and does not hang.
    EXPECT_NE(BuiltInRig::findNoteOff(out, retriggered->id, retriggered->time), nullptr);
}

TEST(LegatoProcessor, ReleasingTheRetriggerKeyOnlyForgetsIt)
{
    BuiltInRig rig("LegatoWithRetrigger");
    // Here the older key goes up while the newer one still sounds, the reverse of the first legato
    // test.
    const auto out = rig.render({ on(0, 60), on(500, 62), off(1000, 60), off(3000, 62) }, 10);

    auto* second = findNote(out, T::NoteOn, 62);
    ASSERT_NE(second, nullptr);

    // 62 sounds until its own release, and nothing is retriggered.
    auto* secondOff = BuiltInRig::findNoteOff(out, second->id);
    ASSERT_NE(secondOff, nullptr);
    EXPECT_NEAR((double) secondOff->time, 3000.0, 8.0);
    // The single note-on is the first press at time 0.
    EXPECT_EQ(countOf(out, T::NoteOn, 60), 1);
}

// Release trigger -------------------------------------------------------------------------------

namespace
{
/** A release trigger whose clock runs with the rendered blocks. */
struct ReleaseRig : public BuiltInRig
{
    ReleaseRig() : BuiltInRig("ReleaseTrigger") {}
    ReleaseTriggerScriptProcessor* trigger() const { return as<ReleaseTriggerScriptProcessor>(); }

    /** The time table falls linearly from 1 to 0. */
    void useFallingTable()
    {
        auto* table = dynamic_cast<Table*>(trigger()->getTimeTable()->getCurrentDataObject());
        // A fatal assertion in a helper leaves only the helper, so the calling test would go on
        // with the table unchanged.
        ASSERT_NE(table, nullptr);
        juce::Array<Table::GraphPoint> points;
        // The 0.5 in third place keeps the segment straight, so an input of 0.5 reads 0.5.
        points.add({ 0.0f, 1.0f, 0.5f });
        points.add({ 1.0f, 0.0f, 0.5f });
        table->setGraphPoints(points, 2, true);
    }
};
} // namespace

TEST(ReleaseTriggerScriptProcessor, ItsContentAndTable)
{
    ReleaseRig rig;
    auto* c = rig.processor->getContent();
    EXPECT_EQ(c->getContentHeight(), 100);
    EXPECT_EQ(c->getContentName(), "Release Trigger");
    EXPECT_EQ(c->getContentColour(), juce::Colour(0xff8c78c8));
    ASSERT_EQ(c->getNumComponents(), 3);
    // The parameter index follows the order of the controls, so the table is the last of the
    // three. Reordering them would move this index.
    EXPECT_EQ(rig.processor->getIdentifierForParameterIndex(2).toString(), "TimeTable");

    // The table is the module's table 0.
    EXPECT_EQ(rig.processor->getTable(0), rig.trigger()->getTimeTable()->getCurrentDataObject());
    EXPECT_EQ((int) rig.control("TimeTable")->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::Properties::width), 480);

    // Switching the attenuation shows its controls.
    rig.setControl("TimeAttenuate", 1);
    EXPECT_TRUE((bool) rig.control("Time")->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::Properties::visible));
    rig.setControl("TimeAttenuate", 0);
    EXPECT_FALSE((bool) rig.control("Time")->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::Properties::visible));
}

TEST(ReleaseTriggerScriptProcessor, TheKeyPlaysWhenItGoesUp)
{
    ReleaseRig rig;
    const auto out = rig.render({ on(0, 60, 90), off(3000, 60) }, 10);

    const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);
    ASSERT_EQ(noteOns.size(), 1u);
    EXPECT_EQ(noteOns[0].number, 60);
    // Without attenuation the note plays with the velocity of the press, although it starts at the
    // release.
    EXPECT_EQ(noteOns[0].value, 90);
    EXPECT_NEAR((double) noteOns[0].time, 3000.0, 8.0);
    EXPECT_TRUE(noteOns[0].artificial);

    // Neither the key's note-on nor its note-off reached the voices.
    for (const auto& e : out)
        EXPECT_TRUE(e.artificial);
}

TEST(ReleaseTriggerScriptProcessor, HeldTimeAttenuatesThroughTheTable)
{
    struct Case
    {
        double heldSeconds;
        // A range of one step leaves room for rounding down and for a held time that is slightly
        // off.
        int minVelocity, maxVelocity; // 0, 0: nothing plays
    };

    // "Time" 2 s and a table from 1 to 0: one second held plays at about half the velocity.
    const Case cases[] = { { 1.0, 44, 45 }, { 0.0, 89, 90 }, { 2.5, 0, 0 } };

    // With 1 s held, 1 / 2 gives 0.5, the table reads 0.5 and 90 becomes 45. With 0 s the table
    // reads 1 and 90 stays. With 2.5 s the input is past the end of the table, where it reads 0.
    for (const auto& c : cases)
    {
        ReleaseRig rig;
        rig.useFallingTable();
        rig.setControl("TimeAttenuate", 1);
        rig.setControl("Time", 2.0);

        // Held seconds become samples at 44100 Hz. One second is sample 44100, which lies in block
        // 86, and the 4 extra blocks let the release be processed.
        const auto offAt = (juce::int64) (c.heldSeconds * 44100.0);
        const auto out = rig.render({ on(0, 60, 90), off(offAt, 60) }, (int) (offAt / 512) + 4);
        const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);

        // A level of zero must give no note-on at all, not one with velocity 0.
        if (c.maxVelocity == 0)
        {
            EXPECT_TRUE(noteOns.empty()) << c.heldSeconds;
            continue;
        }

        ASSERT_EQ(noteOns.size(), 1u) << c.heldSeconds;
        EXPECT_GE(noteOns[0].value, c.minVelocity) << c.heldSeconds;
        EXPECT_LE(noteOns[0].value, c.maxVelocity) << c.heldSeconds;
    }
}

TEST(ReleaseTriggerScriptProcessor, ATimeOfZeroEndsEveryAttenuatedNote)
{
    ReleaseRig rig;
    rig.useFallingTable();
    rig.setControl("TimeAttenuate", 1);
    rig.setControl("Time", 0.0);

    // Both events fall on sample 0, so a plain quotient of held time and "Time" would be 0 / 0.
    // That is not a number, so the level is checked as well as the silence.
    const auto out = rig.render({ on(0, 60, 90), off(0, 60) }, 3);
    EXPECT_TRUE(BuiltInRig::ofType(out, T::NoteOn).empty());
    EXPECT_FALSE(std::isnan(rig.trigger()->getAttenuationLevel()));
}

TEST(ReleaseTriggerScriptProcessor, MpeModeTakesTheReleaseVelocity)
{
    ReleaseRig rig;
    // The mode belongs to the controller and not to the processor, so it is switched there.
    rig.mc.getMidiControllerAutomationHandler().getMPEData().setEnabled(true);

    rig.process(eventOf(juce::MidiMessage::noteOn(2, 60, (uint8_t) 100), 1));
    rig.process(eventOf(juce::MidiMessage::noteOff(2, 60, (uint8_t) 30), 1));

    // The release note is a new scheduled event, separate from the one process returns. It keeps
    // channel 2 and takes 30 from the note-off instead of 100 from the press.
    const auto scheduled = rig.takeScheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_TRUE(scheduled[0].isNoteOn());
    EXPECT_EQ(scheduled[0].getVelocity(), 30);
    EXPECT_EQ(scheduled[0].getChannel(), 2);
}

TEST(ReleaseTriggerScriptProcessor, AReleaseWithoutItsKeyPlaysNothingAndRestoresDoNotGrowTheHolders)
{
    ReleaseRig rig;
    ScopedScriptErrorCollector errors;

    // The expression gives key 72, which was not pressed before.
    rig.process(eventOf(juce::MidiMessage::noteOff(1, 200 & 127, (uint8_t) 64), 1));
    EXPECT_TRUE(rig.takeScheduled().empty());

    const auto state = rig.processor->exportAsValueTree();

    for (int i = 0; i < 3; ++i)
        rig.processor->restoreFromValueTree(state);

    // The count stays at 128, the number of MIDI keys, however often the same state is restored.
    EXPECT_EQ(rig.trigger()->getNumNoteOnHolders(), 128);
}

// MIDI muter --------------------------------------------------------------------------------------

TEST(MuteAllScriptProcessor, MutesNoteOnsAndCanLetStuckNoteOffsThrough)
{
    struct Case
    {
        bool fix;
        bool offPasses;
    };

    // With the stuck-note option on, the note-off of a key pressed before the muting passes. With
    // it off, the note-off is swallowed too.
    for (const auto& c : { Case { true, true }, Case { false, false } })
    {
        BuiltInRig rig("MidiMuter");
        rig.setControl("fixStuckNotes", c.fix ? 1.0 : 0.0);

        // The key goes down before the muting and up while muted.
        EXPECT_FALSE(rig.process(eventOf(juce::MidiMessage::noteOn(1, 60, (uint8_t) 100), 1)).isIgnored());
        rig.setControl("ignoreButton", 1);

        // The muted note-on is still recorded as a held key, which the last check of this loop
        // relies on.
        EXPECT_TRUE(rig.process(eventOf(juce::MidiMessage::noteOn(1, 62, (uint8_t) 100), 2)).isIgnored());
        EXPECT_FALSE(rig.process(eventOf(juce::MidiMessage::controllerEvent(1, 1, 64))).isIgnored());

        const auto offEvent = rig.process(eventOf(juce::MidiMessage::noteOff(1, 60), 1));
        EXPECT_EQ(! offEvent.isIgnored(), c.offPasses) << "fix " << c.fix;
        // The key counts as released in both cases, even when its note-off was ignored.
        EXPECT_FALSE(rig.as<MuteAllScriptProcessor>()->isKeyHeld(60));

        // The held keys outlive the buttons.
        rig.setControl("ignoreButton", 0);
        EXPECT_TRUE(rig.as<MuteAllScriptProcessor>()->isKeyHeld(62));
    }
}

// Real time -----------------------------------------------------------------------------------------

TEST(NoteProcessors, TheirCallbacksStayRealtimeSafe)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard under the sanitizers";

    for (auto* type : { "LegatoWithRetrigger", "ReleaseTrigger", "MidiMuter" })
    {
        BuiltInRig rig(type);

        if (juce::String(type) == "ReleaseTrigger")
            rig.setControl("TimeAttenuate", 1);

        if (juce::String(type) == "MidiMuter")
        {
            rig.setControl("ignoreButton", 1);
            rig.setControl("fixStuckNotes", 1);
        }

        // This first render has no report, so only the second one is measured.
        rig.render({ on(0, 30), off(100, 30) }, 2);

        std::vector<InEvent> in;
        // Keys 40 to 79 go down 200 samples apart and up 150 samples later. The last release is at
        // 7950, inside the 20 blocks. Times count from blockStart because the first render has
        // already moved the clock.
        for (int i = 0; i < 40; ++i)
        {
            in.push_back(on(rig.blockStart + i * 200, 40 + i, 60 + i));
            in.push_back(off(rig.blockStart + i * 200 + 150, 40 + i));
        }

        RealtimeReport report;
        rig.render(in, 20, &report);
        EXPECT_EQ(report, RealtimeReport {}) << type;
    }
}

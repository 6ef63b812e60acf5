#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "controller/services/ControllerServices.h"

#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** What the audio thread does with the keyboard in one block, inside a guard. */
std::vector<MivoEvent> audioBlock(CustomKeyboardState& s, std::initializer_list<juce::MidiMessage> host,
                                  bool allNotesOff = false)
{
    juce::MidiBuffer midi;

    for (const auto& m : host)
        midi.addEvent(m, 0);

    MivoEventBuffer events;
    RealtimeReport report;
    {
        RealtimeGuard guard;
        s.processNextBlock(midi, events);

        if (allNotesOff)
            s.allNotesOffFromAudioThread();

        report = guard.report();
    }

    if (RealtimeGuard::isAvailable())
        EXPECT_EQ(report, RealtimeReport {});

    return { events.begin(), events.end() };
}
} // namespace

TEST(CustomKeyboardState, TheAudioThreadPlaysScreenKeysAndTheDisplayShowsTheBlocks)
{
    CustomKeyboardState s;

    // The host's notes reach the display on the message thread, not the block's events again.
    EXPECT_TRUE(audioBlock(s, { juce::MidiMessage::noteOn(1, 60, 1.0f) }).empty());
    EXPECT_FALSE(s.isNoteOn(1, 60));
    s.updateFromAudioThread();
    EXPECT_TRUE(s.isNoteOn(1, 60));

    // A key pressed on screen shows at once and plays in the next block, once.
    s.noteOn(1, 64, 1.0f);
    EXPECT_TRUE(s.isNoteOn(1, 64));
    const auto played = audioBlock(s, {});
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].isNoteOn());
    EXPECT_EQ(played[0].getNoteNumber(), 64);
    EXPECT_TRUE(audioBlock(s, {}).empty());

    // The host's note-off and its all-notes-off controller release keys on the display.
    audioBlock(s, { juce::MidiMessage::noteOff(1, 60), juce::MidiMessage::noteOn(2, 70, 1.0f) });
    s.updateFromAudioThread();
    EXPECT_FALSE(s.isNoteOn(1, 60));
    EXPECT_TRUE(s.isNoteOn(2, 70));
    audioBlock(s, { juce::MidiMessage::allNotesOff(2) });
    s.updateFromAudioThread();
    EXPECT_FALSE(s.isNoteOn(2, 70));
    EXPECT_TRUE(s.isNoteOn(1, 64));
}

TEST(CustomKeyboardState, AnAllNotesOffOfTheAudioThreadReleasesWhatWasPressedBeforeIt)
{
    CustomKeyboardState s;
    audioBlock(s, { juce::MidiMessage::noteOn(1, 48, 1.0f), juce::MidiMessage::noteOn(3, 50, 1.0f) });
    s.noteOn(1, 52, 1.0f);
    audioBlock(s, {});
    s.noteOn(1, 55, 1.0f); // taken by the block that releases everything

    EXPECT_TRUE(audioBlock(s, {}, true).size() == 1u) << "the block takes the key before its all-notes-off";
    s.noteOn(1, 57, 1.0f); // pressed after the all-notes-off, before the display caught up
    s.updateFromAudioThread();

    for (const auto& [channel, note] : { std::pair { 1, 48 }, { 3, 50 }, { 1, 52 }, { 1, 55 } })
        EXPECT_FALSE(s.isNoteOn(channel, note)) << note;

    EXPECT_TRUE(s.isNoteOn(1, 57)) << "a key pressed after the release stays shown";
    const auto played = audioBlock(s, {});
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].getNoteNumber(), 57);

    // The display also catches up by itself.
    audioBlock(s, { juce::MidiMessage::noteOn(1, 60, 1.0f) });
    EXPECT_TRUE(pumpUntil([&] { return s.isNoteOn(1, 60); }));
}

// The MPE keyboard in a real window, played with touches sent through the window's peer; the
// keyboard state it plays into records the notes and the messages of the gestures.

#include "modules/modulators/editor/MPEKeyboard.h"
#include "scripting/content/ContentTestHarness.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

using namespace mivo;
using mivo::test::pumpMessages;
using mivo::test::pumpUntil;

namespace
{
/** Everything the keyboard sends into the state: notes as (channel, note, on) and the other messages as bytes. */
struct StateRecorder : public juce::MidiKeyboardState::Listener,
                       public CustomKeyboardState::MessageListener
{
    // Presses and releases share one list in the order they arrived, so an index tells which event
    // came when. A contact that is pressed and released fills two places.
    struct NoteEvent
    {
        int channel, note;
        bool on;
    };

    // The recorder hears what happens from here on. A test that builds it after its setup notes
    // therefore starts with empty lists.
    explicit StateRecorder(CustomKeyboardState& s) : state(s)
    {
        state.addListener(this);
        state.addMessageListener(this);
    }

    // The state belongs to the fixture's controller and outlives a recorder made inside a test.
    // Both registrations must be undone here, or the state would go on calling a destroyed object.
    ~StateRecorder() override
    {
        state.removeMessageListener(this);
        state.removeListener(this);
    }

    void handleNoteOn(juce::MidiKeyboardState*, int c, int n, float) override { notes.push_back({ c, n, true }); }
    void handleNoteOff(juce::MidiKeyboardState*, int c, int n, float) override { notes.push_back({ c, n, false }); }

    void handleIncomingMessage(CustomKeyboardState*, const juce::MidiMessage& m) override
    {
        // The bytes become grouped upper-case hex, which the tests compare as text. A pitch wheel
        // of 8533 on channel 1 reads "E0 55 42", because 0x42 * 128 + 0x55 = 8533.
        messages.add(juce::String::toHexString(m.getRawData(), m.getRawDataSize()).toUpperCase());
    }

    CustomKeyboardState& state;
    std::vector<NoteEvent> notes;
    juce::StringArray messages;
};
} // namespace

// The keyboard lies at the window's origin, so a position given to touch() is also a position on
// the keyboard. With 480 pixels and 20 per key it shows 24 keys, and x / 20 is the key counted
// from the lowest one.
class MpeKeyboardWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MIVO_SKIP_WITHOUT_DISPLAY();
        window = std::make_unique<test::WidgetWindow>(600, 300);
        keyboard = std::make_unique<MPEKeyboard>(&mc);
        window->add(*keyboard, { 0, 0, 480, 100 });
    }

    void TearDown() override
    {
        // The keyboard is a child of the window and was given a pointer to mc, so it goes first,
        // then the window, and mc last as a plain member. If SetUp ended early, both pointers are
        // null and the resets do nothing.
        keyboard.reset();
        window.reset();
    }

    /** Contact 0 is the mouse, contact 1 a pen (X11 gives JUCE no touches); down is the button held. */
    void touch(int contact, juce::Point<float> p, bool down)
    {
        // The clock moves 20 on for a call and one more between arrival and press, so the events
        // sent here carry rising times and keep their order.
        window->input.time += 20;
        const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        const auto type = contact == 0 ? juce::MouseInputSource::InputSourceType::mouse
                                       : juce::MouseInputSource::InputSourceType::pen;
        auto& peer = window->input.peer();

        // A contact arrives before it presses, as from the X server.
        if (down && !isDown[contact])
            peer.handleMouseEvent(type, p, {}, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation, window->input.time++);

        // Remembering the button turns a second call with down set into a drag: it sends a single
        // event with the button held and no new arrival.
        isDown[contact] = down;
        peer.handleMouseEvent(type, p, mods, juce::MouseInputSource::defaultPressure,
                              juce::MouseInputSource::defaultOrientation, window->input.time);
    }

    std::array<bool, 2> isDown {};

    /** Lets the keyboard take what the state reported. */
    void update() { keyboard->handleAsyncUpdate(); }

    test::InterfaceController mc;
    std::unique_ptr<test::WidgetWindow> window;
    std::unique_ptr<MPEKeyboard> keyboard;
};

TEST_F(MpeKeyboardWindow, StartsWithItsColoursAndKeys)
{
    EXPECT_TRUE(keyboard->isMpeKeyboard());
    EXPECT_EQ(keyboard->getLowKey(), 36);
    EXPECT_EQ(keyboard->getHiKey(), 60);
    EXPECT_FLOAT_EQ(keyboard->getKeyWidth(), 20.0f);
    EXPECT_FALSE(keyboard->showsOctaveNumber());
    EXPECT_TRUE(keyboard->getNotes().isEmpty());

    for (auto [id, argb] : { std::pair { 0, 0xff000000u }, { 1, 0x80ffffffu }, { 2, 0xffffffffu }, { 3, 0xff90ffb1u } })
        EXPECT_EQ(keyboard->getKeyboardColour(id).getARGB(), argb) << id;

    // Black keys use the upper half.
    for (auto [key, black] : { std::pair { 0, false }, { 1, true }, { 4, false }, { 6, true }, { 10, true }, { 11, false },
                               { 13, true }, { 23, false } })
    {
        EXPECT_EQ(MPEKeyboard::isBlackKey(key), black) << key;
        EXPECT_FLOAT_EQ(keyboard->getKeyArea(key).getHeight(), black ? 50.0f : 100.0f) << key;
        EXPECT_FLOAT_EQ(keyboard->getKeyArea(key).getX(), 20.0f * (float) key) << key;
    }
}

TEST_F(MpeKeyboardWindow, EachTouchPlaysOnItsOwnChannelAndBendsAndSlides)
{
    StateRecorder recorder(mc.getKeyboardState());

    // x 5 lies on key 0 and x 85 on key 4 (85 / 20 = 4.25), which gives notes 36 and 40 above the
    // lowest key 36.
    touch(0, { 5, 10 }, true);
    touch(1, { 85, 10 }, true);

    ASSERT_EQ(recorder.notes.size(), 2u);
    EXPECT_EQ(recorder.notes[0].channel, 1);
    EXPECT_EQ(recorder.notes[0].note, 36);
    EXPECT_EQ(recorder.notes[1].channel, 2);
    EXPECT_EQ(recorder.notes[1].note, 40);

    struct Step
    {
        juce::Point<float> to;
        juce::StringArray messages;
    };

    // Moving from x 5 to 45 is two keys, and a key bends by 4096 / 24, so the wheel goes to 8192 +
    // 341 = 8533, or 55 42. Going up 50 pixels lifts controller 74 from 64 to 95. At x 2000 the
    // bend would pass 16383 and stops there, at 7F 7F.
    for (const auto& s : { Step { { 45, 10 }, { "E0 55 42", "B0 4A 40" } }, Step { { 45, -40 }, { "E0 55 42", "B0 4A 5F" } },
                           Step { { 2000, 10 }, { "E0 7F 7F", "B0 4A 40" } } })
    {
        recorder.messages.clear();
        touch(0, s.to, true);
        EXPECT_EQ(recorder.messages.joinIntoString(", "), s.messages.joinIntoString(", ")) << s.to.toString();
    }

    // The second touch is left alone.
    const auto& notes = keyboard->getNotes();
    ASSERT_EQ(notes.size(), 2);
    // 8192 is the wheel's centre: dragging the first contact must leave the bend of the second
    // note alone.
    EXPECT_EQ(notes[1].pitchbendValue, 8192);
    EXPECT_EQ(notes[0].pitchbendValue, 16383);
    EXPECT_EQ(notes[0].currentX, 2000);

    touch(0, { 2000, 10 }, false);
    ASSERT_EQ(recorder.notes.size(), 3u);
    EXPECT_EQ(recorder.notes[2].channel, 1);
    EXPECT_EQ(recorder.notes[2].note, 36);
    EXPECT_FALSE(recorder.notes[2].on);
    EXPECT_EQ(keyboard->getNotes().size(), 1);

    touch(1, { 85, 10 }, false);
    EXPECT_TRUE(keyboard->getNotes().isEmpty());
}

TEST_F(MpeKeyboardWindow, ChannelsCycleThroughTheMemberChannels)
{
    StateRecorder recorder(mc.getKeyboardState());

    // The first press takes channel 1, which the cycle does not return to. Press 16 is on channel
    // 16 and press 17 on channel 2. An on and an off per round put press n at index 2 * (n - 1).
    for (int i = 0; i < 17; ++i)
    {
        touch(0, { 5, 10 }, true);
        touch(0, { 5, 10 }, false);
    }

    ASSERT_EQ(recorder.notes.size(), 34u);
    EXPECT_EQ(recorder.notes[0].channel, 1);
    EXPECT_EQ(recorder.notes[2].channel, 2);
    EXPECT_EQ(recorder.notes[30].channel, 16);
    EXPECT_EQ(recorder.notes[32].channel, 2) << "after 16 it wraps to the first member channel";
}

TEST_F(MpeKeyboardWindow, TheDragMessagesReachTheNextBlock)
{
    touch(0, { 5, 10 }, true);
    touch(0, { 45, 10 }, true);

    juce::MidiBuffer none;
    MivoEventBuffer events;
    // The note-on must come out before the bend and the slide of the same block, so that they find
    // a sounding note.
    mc.getKeyboardState().processNextBlock(none, events);

    std::vector<MivoEvent::Type> types;

    for (const auto& e : events)
        types.push_back(e.getType());

    EXPECT_EQ(types, (std::vector<MivoEvent::Type> { MivoEvent::Type::NoteOn, MivoEvent::Type::PitchBend,
                                                     MivoEvent::Type::Controller }));
    // JUCE's input sources belong to the desktop and not to this window, so a button left down
    // could reach into a later test.
    touch(0, { 45, 10 }, false);
}

TEST_F(MpeKeyboardWindow, OctaveButtonsKeepTheLowestKeyInRange)
{
    // From 36 six steps of 12 reach 108, and the other four clicks must change nothing.
    // triggerClick() delivers its click through the message loop, hence the pumping below.
    for (int i = 0; i < 10; ++i)
        keyboard->getOctaveUpButton().triggerClick();

    pumpUntil([this] { return keyboard->getLowKey() == 108; });
    EXPECT_EQ(keyboard->getLowKey(), 108);

    // Nine steps lead from 108 to 0 and the last three must stay there. Calling buttonClicked()
    // directly needs no message loop.
    for (int i = 0; i < 12; ++i)
        keyboard->buttonClicked(&keyboard->getOctaveDownButton());

    EXPECT_EQ(keyboard->getLowKey(), 0);
}

TEST_F(MpeKeyboardWindow, NeverPlaysANoteAbove127)
{
    StateRecorder recorder(mc.getKeyboardState());

    for (int i = 0; i < 6; ++i)
        keyboard->buttonClicked(&keyboard->getOctaveUpButton());

    ASSERT_EQ(keyboard->getLowKey(), 108);

    touch(0, { 395, 10 }, true); // key 19: note 127
    touch(1, { 405, 10 }, true); // key 20: note 128
    // The second contact lands on a visible key whose number is beyond the MIDI range, so it makes
    // neither a message nor an entry in the note list.
    ASSERT_EQ(recorder.notes.size(), 1u);
    EXPECT_EQ(recorder.notes[0].note, 127);
    EXPECT_EQ(keyboard->getNotes().size(), 1);

    touch(1, { 405, 10 }, false);
    touch(0, { 395, 10 }, false);
}

TEST_F(MpeKeyboardWindow, ShowsOutsideNotesOfTheMemberChannelsOnly)
{
    auto& state = mc.getKeyboardState();
    // These notes come from the state and not from a contact, so the list takes them over in
    // update(). Channel 1 is no member channel, and its note 43 must stay out.
    state.noteOn(5, 40, 0.5f);
    state.noteOn(1, 43, 0.5f);
    update();

    const auto& notes = keyboard->getNotes();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].channel, 5);
    EXPECT_EQ(notes[0].noteNumber, 40);
    EXPECT_EQ(notes[0].isArtificial, 0);
    // Half of 127 is 63.5, which arrives as 64. The marker's x follows from key 4, which spans 80
    // to 100.
    EXPECT_EQ(notes[0].strokeValue, 64);
    EXPECT_EQ(notes[0].startX, 90) << "the centre of its key";
    EXPECT_EQ(notes[0].startY, 50);

    // A later pitch bend and slide on channel 5 move its marker.
    state.addMessage(juce::MidiMessage::pitchWheel(5, 8192 + 4096 / 24 * 2));
    state.addMessage(juce::MidiMessage::controllerEvent(5, 74, 96));
    update();
    // 4096 / 24 is an integer division, so the bend is 170 * 2 = 340. That is 39.8 pixels at 20
    // per key, cut to 39. The slide of 96 lies 32 above the centre 64 and lifts the marker 50
    // pixels, from 50 to 0.
    EXPECT_EQ(notes[0].currentX, 90 + 39);
    EXPECT_EQ(notes[0].currentY, 0);

    state.noteOff(5, 40, 0.5f);
    update();
    EXPECT_TRUE(keyboard->getNotes().isEmpty());
}

TEST_F(MpeKeyboardWindow, KeepsAtMost256Notes)
{
    auto& state = mc.getKeyboardState();

    // 15 channels with 20 notes make 300 notes, more than the list may hold.
    for (int channel = 2; channel <= 16; ++channel)
        for (int note = 0; note < 20; ++note)
            state.noteOn(channel, note, 1.0f);

    update();
    EXPECT_EQ(keyboard->getNotes().size(), MPEKeyboard::maxNumNotes);

    // A contact finds no room either.
    touch(0, { 5, 10 }, true);
    EXPECT_EQ(keyboard->getNotes().size(), MPEKeyboard::maxNumNotes);
    touch(0, { 5, 10 }, false);
    // Channel 0 stands for all channels in JUCE's keyboard state.
    state.allNotesOff(0);
}

TEST_F(MpeKeyboardWindow, ReleasingAContactWhoseNoteIsGoneReleasesEveryNote)
{
    auto& state = mc.getKeyboardState();
    // The first press uses up channel 1, so the second one is on a member channel.
    touch(0, { 5, 10 }, true);
    touch(0, { 5, 10 }, false);
    touch(0, { 5, 10 }, true); // note 36 on channel 2
    state.noteOn(5, 40, 1.0f);
    update();
    ASSERT_EQ(keyboard->getNotes().size(), 2);

    // A note-off from outside takes the contact's note away.
    state.noteOff(2, 36, 1.0f);
    update();
    ASSERT_EQ(keyboard->getNotes().size(), 1);

    // Recording starts after the setup, so the single event expected below is the note-off that
    // the contact's release causes. The contact finds no note of its own and releases the
    // remaining one, though that came from outside.
    StateRecorder recorder(state);
    touch(0, { 5, 10 }, false);
    EXPECT_TRUE(keyboard->getNotes().isEmpty());
    ASSERT_EQ(recorder.notes.size(), 1u);
    EXPECT_EQ(recorder.notes[0].channel, 5);
    EXPECT_EQ(recorder.notes[0].note, 40);
    EXPECT_FALSE(recorder.notes[0].on);
}

TEST_F(MpeKeyboardWindow, DrawsPressedNotesOverTheKeys)
{
    const auto before = keyboard->createComponentSnapshot(keyboard->getLocalBounds(), true, 1.0f);
    // The background gradient and the key markings only.
    EXPECT_LT(before.getPixelAt(10, 50).getBrightness(), 0.2f);

    // The contact is at y 90 while the pixels are read at y 50, so the brighter pixel shows that
    // the whole key is filled and not just the spot under the contact.
    touch(0, { 5, 90 }, true);
    const auto after = keyboard->createComponentSnapshot(keyboard->getLocalBounds(), true, 1.0f);
    // A note without pressure fills its key in white at alpha 0.1 over the markings.
    EXPECT_GT(after.getPixelAt(10, 50).getBrightness(), before.getPixelAt(10, 50).getBrightness());
    EXPECT_EQ(after.getPixelAt(30, 50).getARGB(), before.getPixelAt(30, 50).getARGB()) << "the next key is untouched";
    touch(0, { 5, 90 }, false);
}

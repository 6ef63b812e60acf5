#pragma once

#include "controller/services/ControllerServices.h"
#include "toolkit/notifications/LockfreeQueue.h"
#include "toolkit/notifications/SuspendableTimer.h"
#include "ui/widgets/KeyboardBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <tuple>

namespace mivo
{
class MainController;

/** An on-screen keyboard for MPE play: 24 equal keys on which every mouse or touch contact is a
    note on its own channel, bent by horizontal and slid (controller 74) by vertical movement.
    It also shows the member-channel notes that reach the controller's keyboard state from
    elsewhere. Keyboard-state reports only queue; the note list lives on the message thread. */
class MPEKeyboard : public juce::Component,
                    public juce::MidiKeyboardState::Listener,
                    public LockfreeAsyncUpdater,
                    public juce::Button::Listener,
                    public KeyboardBase,
                    public CustomKeyboardState::MessageListener
{
public:
    static constexpr int numKeys = 24;
    static constexpr int maxNumNotes = 256;
    static constexpr int slideController = 74;
    static constexpr int highestLowKey = 108;

    enum ColourIds
    {
        bgColour = 0,
        keyOnColour,
        waveColour,
        dragColour
    };

    /** One sounding note. */
    struct Note
    {
        int isArtificial = 0; // 1 for a mouse or touch contact, 0 for a note learnt from MIDI
        int sourceIndex = -1; // the contact's mouse source (getSourceIndex), -1 for MIDI notes
        int channel = 1;
        int noteNumber = 0;
        int slideValue = 64;
        int pitchbendValue = 8192;
        int strokeValue = 127;
        int liftValue = 127;
        int pressureValue = 0;
        int startX = 0, startY = 0;
        int currentX = 0, currentY = 0;

        juce::Point<int> getStartPoint() const noexcept { return { startX, startY }; }
        juce::Point<int> getCurrentPoint() const noexcept { return { currentX, currentY }; }
    };

    class MPEKeyboardLookAndFeel
    {
    public:
        virtual ~MPEKeyboardLookAndFeel() = default;
        virtual void drawKeyboardBackground(MPEKeyboard& keyboard, juce::Graphics& g) = 0;
        virtual void drawPressedNote(MPEKeyboard& keyboard, const Note& note, juce::Graphics& g,
                                     juce::Rectangle<float> area) = 0;
    };

    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public MPEKeyboardLookAndFeel
    {
    public:
        void drawKeyboardBackground(MPEKeyboard& keyboard, juce::Graphics& g) override;
        void drawPressedNote(MPEKeyboard& keyboard, const Note& note, juce::Graphics& g,
                             juce::Rectangle<float> area) override;

    private:
        void paintBackground(MPEKeyboard& keyboard, juce::Graphics& g);

        // The keys only change with the size and the colours: drawn once, then copied.
        juce::Image background;
        std::tuple<int, int, int, juce::uint32, juce::uint32> backgroundLook {};
    };

    explicit MPEKeyboard(MainController* mc);
    ~MPEKeyboard() override;

    // KeyboardBase
    bool isMpeKeyboard() const override { return true; }
    void setLowestVisibleKey(int lowestNote) override { lowKey = lowestNote; repaint(); }
    float getKeyWidth() const override { return (float) getWidth() / (float) numKeys; }
    bool showsOctaveNumber() const override { return false; }
    int getLowKey() const override { return lowKey; }
    int getHiKey() const override { return lowKey + numKeys; }

    /** Key i of the 24, full height for white keys, the upper half for black ones. */
    juce::Rectangle<float> getKeyArea(int keyIndex) const;
    static bool isBlackKey(int keyIndex) noexcept;

    /** Tells contacts apart: mouse and pen sources share index 0, so the type counts too. */
    static int getSourceIndex(const juce::MouseInputSource& source) noexcept;

    const juce::Array<Note>& getNotes() const noexcept { return pressedNotes; }
    juce::Colour getKeyboardColour(int colourId) const;

    /** The member channels; an end below the start becomes the start. */
    void setChannelRange(int startChannel, int endChannel) noexcept
    {
        mpeStart = juce::jlimit(1, 16, startChannel);
        mpeEnd = juce::jlimit(mpeStart, 16, endChannel);
    }

    int getChannelRangeStart() const noexcept { return mpeStart; }
    int getChannelRangeEnd() const noexcept { return mpeEnd; }

    juce::TextButton& getOctaveUpButton() noexcept { return octaveUp; }
    juce::TextButton& getOctaveDownButton() noexcept { return octaveDown; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void buttonClicked(juce::Button* b) override;

    // Any thread: only queued.
    void handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleIncomingMessage(CustomKeyboardState*, const juce::MidiMessage& m) override;

    /** Applies the queued keyboard-state messages to the shown notes. */
    void handleAsyncUpdate() override;

private:
    struct QueuedMessage
    {
        std::array<juce::uint8, 3> bytes {};
        int size = 0;
    };

    void queue(const juce::MidiMessage& m);
    void applyMessage(const juce::MidiMessage& m);
    void addNote(const Note& n);
    juce::Point<int> getKeyCentre(int noteNumber) const;

    DefaultLookAndFeel dlaf;
    juce::TextButton octaveUp { "OctaveUp" }, octaveDown { "OctaveDown" };
    juce::Array<Note> pressedNotes;
    LockfreeQueue<QueuedMessage> pendingMessages { 1024, LockfreeQueue<QueuedMessage>::Producers::many };
    CustomKeyboardState& state;

    int lowKey = 36;
    int nextChannelIndex = 1;
    // The member channels: outside notes on them are shown, contacts cycle through them after the first.
    int mpeStart = 2;
    int mpeEnd = 16;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MPEKeyboard)
};
} // namespace mivo

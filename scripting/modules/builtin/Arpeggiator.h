#pragma once

#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>
#include <atomic>
#include <bitset>
#include <vector>

namespace mivo
{
/** "Arpeggiator": plays the held keys one step at a time with its own timer, in time with the
    host. Each step takes a semitone offset, a velocity and a length from three slider packs; the
    keys are expanded over an octave range and walked up, down, up-down, down-up, at random or
    played as chords. Steps can tie into the next one, every other step swings, released keys can
    be latched, the notes can go to another channel, and in MPE mode each key's channel, pitch
    bend, pressure and slide go with its notes.

    Every note it starts it releases by the id it got back, also across the wrap of the 16-bit id
    counter: ids are kept in fixed lists of the ids that were really created.
*/
class Arpeggiator : public HardcodedScriptProcessor,
                    public MPEDataListener,
                    public Processor::BypassListener
{
public:
    enum Direction
    {
        Up = 1,
        Down,
        UpDown,
        DownUp,
        Random,
        Chords
    };

    /** Two bytes; equal when the note numbers are equal. */
    struct NoteEntry
    {
        uint8_t noteNumber = 0;
        uint8_t channel = 1;

        bool operator==(const NoteEntry& other) const noexcept { return noteNumber == other.noteNumber; }
    };

    /** The ids of notes still to be released; a fixed list that never allocates. */
    struct IdList
    {
        static constexpr int capacity = 128;

        bool add(uint16_t id) noexcept
        {
            if (size == capacity)
                return false;

            ids[(size_t) size++] = id;
            return true;
        }

        void clear() noexcept { size = 0; }
        bool isEmpty() const noexcept { return size == 0; }
        const uint16_t* begin() const noexcept { return ids.data(); }
        const uint16_t* end() const noexcept { return ids.data() + size; }

        std::array<uint16_t, capacity> ids {};
        int size = 0;
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Arpeggiator"); }

    /** More than any list can hold: entries are unique by note number, and 128 keys over
        octaves 0 to 4 give 176 numbers. */
    static constexpr int reservedNotes = 200;

    Arpeggiator(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);
    ~Arpeggiator() override;

    juce::Identifier getType() const override { return getTypeName(); }

    /** Applies what the controls changed in the key lists since the last event, then the event. */
    void processMivoEvent(MivoEvent& e) override;
    juce::String getName() const override { return "Arpeggiator"; }
    juce::String getDescription() const override { return "A arpeggiator module"; }

    // MPE data and bypass
    void onMpeModeChanged(bool enabled) override;
    void onMpeModulatorAssigned(MPEModulator*, bool) override {}
    void onMpeStateRestored() override {}
    void bypassStateChanged(Processor* p, bool isBypassed) override;

    /** Replaces the seed of the random direction (tests make the walk repeatable with it). */
    void setRandomSeed(juce::int64 seed) { random.setSeed(seed); }

    double getStepDuration() const noexcept { return stepDuration; }
    bool isRunning() const noexcept { return running; }
    int getNumHeldNotes() const noexcept { return (int) heldNotes.size(); }
    int getPosition() const noexcept { return position; }
    int getMinimumNoteLength() const noexcept { return minNoteLength; }
    int getMpeStartChannel() const noexcept { return mpeStartChannel; }
    int getMpeEndChannel() const noexcept { return mpeEndChannel; }
    int getInputChannel() const noexcept { return inputChannel; }
    int getOutputChannel() const noexcept { return outputChannel; }

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onController() override;
    void onTimer(int offset) override;
    void onControl(ScriptComponent* c, const juce::var& value) override;
    void onAllNotesOff() override;

private:
    using Slider = ScriptingApi::Content::ScriptSlider;
    using Button = ScriptingApi::Content::ScriptButton;
    using ComboBox = ScriptingApi::Content::ScriptComboBox;
    using SliderPack = ScriptingApi::Content::ScriptSliderPack;

    void buildContent();
    void addLabel(const juce::String& name, const juce::String& text, ScriptComponent* above);

    void playNextStep();
    void playCurrentStep();
    int sendNote(NoteEntry n);
    void sendNoteOffs(IdList& list, int delay);
    void sendPendingNoteOffs();
    void reset(bool sendAllNotesOff, bool stopNotes);
    void restartDirection();
    void clearHeldNotes();
    void setCurrentValue(int v);

    // The key lists belong to the audio thread: a control change only notes what it wants, and
    // the next event applies it there (the controls that empty the keys also send all-notes-off,
    // which is that event in the next block).
    enum PendingChange
    {
        ClearKeys = 1, // empty the keys and stop the notes
        Restart = 2    // back to the first step
    };

    void requestChange(int change);
    void requestHold(bool shouldHold);
    void applyPendingChanges();
    void applyHold(bool newHold);

    bool isTieStep() const;
    bool isNextStepSilent() const;
    bool acceptsChannel(int channel) const noexcept;

    /** The pack's value at a step, within the pack's range (0 for a missing step). */
    double packValue(SliderPack* p, int index) const;

    /** The values a step uses: any shift past the key range, MIDI velocities, up to ten steps' length. */
    static constexpr juce::Range<double> semiToneRange { -128.0, 128.0 }, velocityRange { 1.0, 127.0 }, lengthRange { 0.0, 1000.0 };
    static int packSize(SliderPack* p);
    // Vectors: a removal never gives memory back, so the reserved room stays for the audio thread.
    static void addIfAbsent(std::vector<NoteEntry>& list, NoteEntry n);
    static void removeNote(std::vector<NoteEntry>& list, uint8_t note);
    static int indexOfNote(const std::vector<NoteEntry>& list, uint8_t note);

    bool consumeInput = true;
    bool mpeMode = false;
    int inputChannel = 0;
    double stepDuration = 1.0;
    std::vector<NoteEntry> latchedNotes, heldNotes, sortedHeldNotes, sequence, sortedSequence;
    IdList playingIds;
    std::array<uint8_t, 17> pressure {};
    std::array<uint8_t, 17> slide {};
    std::array<uint16_t, 17> pitchBend {};
    double tempo = 60.0;
    double beatsPerSecond = 1.0;
    int minNoteLength = 0;
    double minStepDuration = 0.04;
    int direction = 1;
    int position = 0;
    int stepResetCounter = 0;
    NoteEntry currentNote { 0, 0 };
    bool hasCurrentNote = false;
    int currentVelocity = 0;
    int currentStep = 0;
    int currentNoteLength = 0;
    int outputChannel = 0;
    bool randomMode = false;
    bool running = false;
    bool tiePending = false;
    bool swingPhase = false;
    juce::Random random;

    Button* bypassButton = nullptr;
    Button* resetButton = nullptr;
    Slider* numStepSlider = nullptr;
    Slider* stepResetKnob = nullptr;
    Slider* strideKnob = nullptr;
    Button* sortKeysButton = nullptr;
    Slider* speedKnob = nullptr;
    ComboBox* sequenceComboBox = nullptr;
    Slider* octaveKnob = nullptr;
    Slider* shuffleKnob = nullptr;
    Slider* currentValueKnob = nullptr;
    Button* enableTieButton = nullptr;
    SliderPack* semiToneSliderPack = nullptr;
    SliderPack* velocitySliderPack = nullptr;
    SliderPack* lengthSliderPack = nullptr;
    ComboBox* channelSelector = nullptr;
    ComboBox* outputChannelSelector = nullptr;
    ComboBox* mpeStartSelector = nullptr;
    ComboBox* mpeEndSelector = nullptr;
    Button* holdButton = nullptr;

    IdList chordIds;
    IdList lateChordIds;
    double chordStartTime = 0.0;
    int directionMode = Up;
    bool hold = false;
    int mpeStartChannel = 2;
    int mpeEndChannel = 16;
    bool initialised = false;

    std::atomic<int> pendingChanges { 0 };
    std::atomic<int> requestedHold { -1 }; // -1: no change asked for
};
} // namespace mivo

/*
 * Turns held keys into a stepped sequence of generated notes. A key press enters heldNotes and its
 * sorted copy and, when nothing is running, plays the first step; playNextStep starts the timer
 * whose callback plays the following one, until the last key goes and reset stops it. Each step
 * spreads the keys over the octaves, picks a note or the whole chord, reads transposition,
 * velocity and length from three slider packs, and schedules the note-offs or holds them back for
 * a tie. Controls that would alter the key lists only leave atomic requests, which
 * processMivoEvent applies before its next event.
 */
#include "scripting/modules/builtin/Arpeggiator.h"

#include "modules/synths/ModulatorSynth.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/time/TempoTable.h"

#include <algorithm>
#include <cmath>

namespace mivo
{
namespace
{
/** A control's value as an int: stored states and scripts may hold numbers far past an int, or NaN. */
int toInt(double v) noexcept
{
    // The limit of a million leaves room for later sums such as currentStep + stride, which
    // therefore cannot overflow. A stored 1e300 becomes 1000000, and NaN or infinity becomes 0.
    return std::isfinite(v) ? (int) juce::jlimit(-1.0e6, 1.0e6, v) : 0;
}
} // namespace

namespace
{
/** Ids of notes started within this window after the chord join the sounding chord. */
constexpr double chordJoinSeconds = 0.02;

// The first entry stands for "no particular channel". Starting at channel 1 gives 17 entries, so a
// menu value is the channel plus one; starting at channel 2 gives 16, so the value equals the
// channel. onControl relies on both mappings.
juce::StringArray channelItems(const juce::String& first, int firstChannel)
{
    juce::StringArray items { first };

    for (int c = firstChannel; c <= 16; ++c)
        items.add("Channel " + juce::String(c));

    return items;
}
} // namespace

Arpeggiator::Arpeggiator(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : HardcodedScriptProcessor(mc, id, ownerSynth)
{
    addBypassListener(this);

    {
        // Holds back the update watcher for as long as onInit builds the components.
        ValueTreeUpdateWatcher::DelayScope scope(getContent()->getUpdateWatcher());
        runOnInit();
    }

    for (auto* name : { "Bypass", "Reset", "NumSteps", "StepReset", "Stride", "SortKeys", "Tempo", "Direction",
                        "OctaveRange", "Shuffle", "CurrentStep", "EnableTieNotes", "InputChannel", "OutputChannel",
                        "MPEStartChannel", "Hold" })
        parameterNames.add(name);

    // Registering reports the current MPE mode at once through onMpeModeChanged, which may call
    // reset. The state and the controls from onInit must therefore exist by now.
    listenToMpeData(this);
}

Arpeggiator::~Arpeggiator()
{
    stopListeningToMpeData(this);
    removeBypassListener(this);
}

// Content ------------------------------------------------------------------------------------

void Arpeggiator::addLabel(const juce::String& name, const juce::String& text, ScriptComponent* above)
{
    if (above == nullptr)
        return;

    // The label copies the position and width of its component and sits 20 pixels above it, so the
    // component has to be placed before the label is added.
    const auto x = (int) above->getScriptObjectProperty(ScriptComponent::Properties::x);
    const auto y = (int) above->getScriptObjectProperty(ScriptComponent::Properties::y);
    const auto w = above->getScriptObjectProperty(ScriptComponent::Properties::width);

    auto* l = add<ScriptingApi::Content::ScriptLabel>(name, x, y - 20);

    if (l == nullptr)
        return;

    l->set("width", w);
    l->set("height", 20);
    l->set("text", text);
    l->set("alignment", "left");
    l->set("saveInPreset", false);
    l->set("fontName", "Oxygen");
    l->set("fontStyle", "Bold");
    l->set("editable", false);
    l->set("multiline", false);
}

void Arpeggiator::buildContent()
{
    auto* c = getContent();
    c->setWidth(800);
    c->setHeight(550);

    bypassButton = add<Button>("BypassButton", 0, 10);
    bypassButton->set("width", 74);
    bypassButton->set("text", "Bypass");

    resetButton = add<Button>("ResetButton", 74, 10);
    resetButton->set("isMomentary", true);
    resetButton->set("width", 64);
    resetButton->set("text", "Reset");
    resetButton->set("tooltip", "Stops the current sequence if pressed");

    numStepSlider = add<Slider>("NumStepSlider", 10, 110);
    numStepSlider->set("text", "Num Steps");
    numStepSlider->set("min", 1);
    numStepSlider->set("max", 128);
    numStepSlider->set("stepSize", 1);
    numStepSlider->set("defaultValue", 4);

    stepResetKnob = add<Slider>("StepReset", 10, 170);
    stepResetKnob->set("text", "Step Reset");
    stepResetKnob->set("max", 128);
    stepResetKnob->set("stepSize", 1);

    strideKnob = add<Slider>("StepSkipSlider", 10, 230);
    strideKnob->set("text", "Stride");
    strideKnob->set("min", -12);
    strideKnob->set("max", 12);
    strideKnob->set("stepSize", 1);
    strideKnob->set("middlePosition", 0);

    sortKeysButton = add<Button>("SortKeysButton", 10, 300);
    sortKeysButton->set("text", "Sort Keys");

    speedKnob = add<Slider>("SpeedKnob", 10, 340);
    speedKnob->set("mode", "TempoSync");
    speedKnob->set("text", "Speed");

    sequenceComboBox = add<ComboBox>("SequenceComboBox", 10, 410);
    sequenceComboBox->set("text", "Direction");
    sequenceComboBox->set("items", "Up\nDown\nUp-Down\nDown-Up\nRandom\nChords");

    octaveKnob = add<Slider>("OctaveRange", 10, 445);
    octaveKnob->set("min", -2);
    octaveKnob->set("max", 4);
    octaveKnob->set("stepSize", 1);

    shuffleKnob = add<Slider>("Shuffle", 150, 445);
    shuffleKnob->set("mode", "NormalizedPercentage");

    currentValueKnob = add<Slider>("CurrentValue", 160, 400);
    currentValueKnob->set("width", 512);
    currentValueKnob->set("height", 16);
    currentValueKnob->set("max", 4);
    currentValueKnob->set("bgColour", (juce::int64) 0x13ffffff);
    currentValueKnob->set("itemColour", (juce::int64) 0x28ffffff);
    currentValueKnob->set("itemColour2", 0);
    // The step display follows the running sequence, so its value is kept out of presets.
    currentValueKnob->set("saveInPreset", false);
    currentValueKnob->set("style", "Horizontal");
    currentValueKnob->set("enabled", false);
    currentValueKnob->set("stepSize", 1);

    enableTieButton = add<Button>("EnableTie", 0, 70);
    enableTieButton->set("text", "Tie 100%");

    add<ScriptingApi::Content::ScriptPanel>("packBg", 150, 5);

    if (auto* bg = c->getComponentWithName("packBg"))
    {
        bg->set("width", 532);
        bg->set("height", 422);
    }

    // Builds one of the three packs that are read in parallel by step index. All three start with
    // four sliders, matching the start value of the step count, and onControl later resizes them
    // together.
    const auto makePack = [this](const char* name, int y, double defaultValue, int index, double min, double max) {
        auto* p = add<SliderPack>(name, 160, y);

        if (auto* data = p->getSliderPackData())
            data->setDefaultValue(defaultValue);

        registerAtParent(p, index);
        p->set("width", 512);
        p->set("min", min);
        p->set("max", max);
        p->set("sliderAmount", 4);
        p->set("stepSize", 1);
        return p;
    };

    semiToneSliderPack = makePack("SemiToneSliderPack", 30, 0.0, 0, -24, 24);
    velocitySliderPack = makePack("VelocitySliderPack", 160, 127.0, 1, 1, 127);
    lengthSliderPack = makePack("LengthSliderPack", 290, 75.0, 2, 0, 100);

    const auto makeChannelMenu = [this](const char* name, int x, int y, const juce::StringArray& items) {
        auto* m = add<ComboBox>(name, x, y);
        m->set("items", "");

        for (const auto& item : items)
            m->addItem(item);

        return m;
    };

    channelSelector = makeChannelMenu("ChannelSelector", 300, 460, channelItems("All Channels", 1));
    channelSelector->set("tooltip", "The MIDI channel that is fed into the arpeggiator.");

    outputChannelSelector = makeChannelMenu("OutputChannelSelector", 300, 515, channelItems("Use input channel", 1));
    outputChannelSelector->set("tooltip", "The MIDI channel that is used for the arpeggiated notes");

    mpeStartSelector = makeChannelMenu("MPEStartChannel", 450, 460, channelItems("Inactive", 2));

    mpeEndSelector = add<ComboBox>("MPEEndChannel", 450, 515);
    mpeEndSelector->set("text", "MPE End Channel");
    mpeEndSelector->set("items", "");

    for (const auto& item : channelItems("Inactive", 2))
        mpeEndSelector->addItem(item);

    holdButton = add<Button>("Hold", 85, 70);
    holdButton->set("width", 60);
    holdButton->set("tooltip", "Holds the sequence if the sustain pedal is pressed");

    enableTieButton->set("width", 85);
    enableTieButton->set("tooltip", "Ties steps with 100% length to the next note");

    // Labels come after all the components they are attached to, since addLabel reads the finished
    // position and width.
    addLabel("NoteLabel", "Note Numbers", semiToneSliderPack);
    addLabel("VeloLabel", "Velocity", velocitySliderPack);
    addLabel("LengthLabel", "Note Length", lengthSliderPack);
    addLabel("MIDILabel1", "Input Channel", channelSelector);
    addLabel("MIDILabel2", "Output Channel", outputChannelSelector);
    addLabel("MIDILabel3", "MPE Start Channel", mpeStartSelector);
    addLabel("MIDILabel4", "MPE End Channel", mpeEndSelector);

    // The start values.
    bypassButton->setValue(0);
    resetButton->setValue(0);
    numStepSlider->setValue(4);
    stepResetKnob->setValue(0);
    strideKnob->setValue(1);
    sortKeysButton->setValue(0);
    speedKnob->setValue(11);
    sequenceComboBox->setValue(1);
    octaveKnob->setValue(0);
    shuffleKnob->setValue(0);
    currentValueKnob->setValue(0);
    enableTieButton->setValue(1);
    semiToneSliderPack->setAllValues(0);
    velocitySliderPack->setAllValues(127);
    lengthSliderPack->setAllValues(75);
    channelSelector->setValue(1);
    outputChannelSelector->setValue(1);
    mpeStartSelector->setValue(2);
    mpeEndSelector->setValue(16);
    holdButton->setValue(0);
}

void Arpeggiator::onInit()
{
    // Brings every playing field back to its start value before the controls are built, so a
    // repeated run does not inherit notes, ids or a half-finished step.
    consumeInput = true;
    mpeMode = false;
    inputChannel = 0;
    stepDuration = 1.0;
    tempo = 60.0;
    beatsPerSecond = 1.0;
    minStepDuration = 0.04;
    direction = 1;
    position = 0;
    stepResetCounter = 0;
    hasCurrentNote = false;
    currentNote = { 0, 0 };
    currentStep = 0;
    outputChannel = 0;
    randomMode = false;
    running = false;
    tiePending = false;
    swingPhase = false;
    chordStartTime = 0.0;
    directionMode = Up;
    hold = false;
    mpeStartChannel = 2;
    mpeEndChannel = 16;
    pressure.fill(0);
    slide.fill(64);
    // 8192 is the centre of the 14-bit pitch bend range, 64 the middle of a 7-bit controller.
    pitchBend.fill(8192);
    playingIds.clear();
    chordIds.clear();
    lateChordIds.clear();

    for (auto* list : { &latchedNotes, &heldNotes, &sortedHeldNotes, &sequence, &sortedSequence })
    {
        list->clear();

        // So that the audio thread does not grow them in normal play.
        list->reserve(reservedNotes);
    }

    const double sr = getEventSampleRate();
    // An eightieth of a second, 12.5 ms: 600 samples at 48000 Hz. onNoteOn works it out again, so
    // a changed sample rate is picked up with the next key.
    minNoteLength = (int) (sr / 80.0);

    // Seeded on the first run only; a later run goes on with the same generator.
    if (! initialised)
        random.setSeedRandomly();

    buildContent();
    initialised = true;
}

// Helpers --------------------------------------------------------------------------------------

double Arpeggiator::packValue(SliderPack* p, int index) const
{
    auto* data = p != nullptr ? p->getSliderPackData() : nullptr;

    // An index past the end reads as 0. In the length pack that means a silent step, so steps
    // beyond the pack make no sound.
    if (data == nullptr || ! juce::isPositiveAndBelow(index, data->getNumSliders()))
        return 0.0;

    // A restored pack holds whatever the stored text held, numbers far past an int and NaN among
    // them: a step takes only values that mean something for its pack (scripts may go past the
    // editor's range: an octave up, a note longer than its step), which every conversion can hold.
    const auto range = p == semiToneSliderPack ? semiToneRange : (p == velocitySliderPack ? velocityRange : lengthRange);
    const auto v = (double) data->getValue(index);

    return std::isfinite(v) ? juce::jlimit(range.getStart(), range.getEnd(), v) : range.getStart();
}

int Arpeggiator::packSize(SliderPack* p)
{
    auto* data = p != nullptr ? p->getSliderPackData() : nullptr;
    return data != nullptr ? data->getNumSliders() : 0;
}

void Arpeggiator::addIfAbsent(std::vector<NoteEntry>& list, NoteEntry n)
{
    // Entries are compared by note number alone, so the same key on two channels counts as one.
    if (indexOfNote(list, n.noteNumber) == -1)
        list.push_back(n);
}

void Arpeggiator::removeNote(std::vector<NoteEntry>& list, uint8_t note)
{
    const int i = indexOfNote(list, note);

    if (i != -1)
        list.erase(list.begin() + i);
}

int Arpeggiator::indexOfNote(const std::vector<NoteEntry>& list, uint8_t note)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].noteNumber == note)
            return (int) i;

    return -1;
}

void Arpeggiator::setCurrentValue(int v)
{
    // The controls do not exist before buildContent has run, hence the null check.
    if (currentValueKnob != nullptr)
        currentValueKnob->setNumericValueFromAudioThread((double) v);
}

bool Arpeggiator::isTieStep() const
{
    // Only a length of exactly 100 ties; 99 gives an ordinary note with its own note-off.
    return valueOf(enableTieButton) > 0.5 && packValue(lengthSliderPack, currentStep) == 100.0;
}

bool Arpeggiator::isNextStepSilent() const
{
    const int count = packSize(lengthSliderPack);

    if (count == 0)
        return false;

    const int stride = toInt(valueOf(strideKnob));
    // Looks ahead from the step being played, so it has to be called before playNextStep advances
    // currentStep. The outer addition keeps a negative stride in range: with 4 steps, step 0 and
    // stride -1, (4 + -1) % 4 gives 3.
    const int next = (count + (currentStep + stride) % count) % count;
    return packValue(lengthSliderPack, next) == 0.0;
}

bool Arpeggiator::acceptsChannel(int channel) const noexcept
{
    if (! mpeMode)
        return inputChannel == 0 || inputChannel == channel;

    // In MPE mode channel 1 is the master channel and is accepted next to the note channels; the
    // input channel menu is not consulted.
    return channel == 1 || (channel >= mpeStartChannel && channel <= mpeEndChannel);
}

// Notes ----------------------------------------------------------------------------------------

int Arpeggiator::sendNote(NoteEntry n)
{
    // MPE notes keep the channel of their key, since expression is sent per channel. Otherwise the
    // output menu decides, with 0 meaning the channel the key came in on.
    const int channel = (mpeMode || outputChannel == 0) ? (int) n.channel : outputChannel;
    const int note = (int) n.noteNumber;

    // What addNoteOn refuses is refused here first, so that no report text is formed on the
    // audio thread at every step.
    if (! juce::isPositiveAndBelow(channel - 1, 16) || ! juce::isPositiveAndBelow(note, 128)
        || ! juce::isPositiveAndBelow(currentVelocity, 128))
        return -1;

    const int id = getSynthObject()->addNoteOnChecked(channel, note, currentVelocity, 0, 0);

    // A new note would start without the expression its key already has, so the last slide, bend
    // and pressure stored for this channel are sent after it. They carry the timestamp of the
    // current event, or 0 when there is none.
    if (mpeMode && id >= 0)
    {
        auto* synth = getOwnerSoundGenerator();
        auto* chain = synth != nullptr ? synth->getMidiChain() : nullptr;

        if (chain != nullptr)
        {
            const int t = getEvent() != nullptr ? getEvent()->getTimestamp() : 0;
            const auto c = (size_t) channel;

            MivoEvent slideEvent(MivoEvent::Type::Controller, 74, slide[c], (uint8_t) channel);
            MivoEvent bendEvent(MivoEvent::Type::PitchBend, 0, 0, (uint8_t) channel);
            bendEvent.setPitchBendValue(pitchBend[c]);
            MivoEvent pressureEvent(MivoEvent::Type::Aftertouch, pressure[c], 0, (uint8_t) channel);

            for (auto* e : { &slideEvent, &bendEvent, &pressureEvent })
            {
                e->setTimestamp(t);
                e->setArtificialFlag();
                chain->addArtificialEvent(*e);
            }
        }
    }

    return id;
}

void Arpeggiator::playCurrentStep()
{
    // Ids of the previous step are dropped here. That is harmless only because playNextStep has by
    // then scheduled their note-offs or moved them to playingIds.
    chordIds.clear();

    const auto store = [this](int id) {
        // Only ids of notes that were created are kept; a full list releases at once.
        if (id >= 0 && ! chordIds.add((uint16_t) id))
            getSynthObject()->noteOffDelayedByEventId(id, juce::jmax(currentNoteLength, minNoteLength));
    };

    // Outside chord mode currentNote already contains the transposition of the step; in chord mode
    // each note gets it below.
    if (directionMode != Chords)
    {
        store(sendNote(currentNote));
        return;
    }

    const int semi = (int) packValue(semiToneSliderPack, currentStep);

    for (const auto& entry : sortedSequence)
    {
        auto n = entry;
        // The sum wraps in eight bits: 3 with a transposition of -5 becomes 254. sendNote refuses
        // numbers from 128 upwards, so such a note stays silent.
        n.noteNumber = (uint8_t) (n.noteNumber + semi);
        store(sendNote(n));
    }
}

void Arpeggiator::sendNoteOffs(IdList& list, int delay)
{
    for (auto id : list)
        getSynthObject()->noteOffDelayedByEventId((int) id, delay);

    // Emptying the list makes sure that no id is released a second time by a later call.
    list.clear();
}

void Arpeggiator::sendPendingNoteOffs()
{
    sendNoteOffs(playingIds, juce::jmax(currentNoteLength, minNoteLength));
}

void Arpeggiator::restartDirection()
{
    if (directionMode == Down || directionMode == DownUp)
    {
        direction = -1;
        // With no sequence yet this is -1, which playNextStep wraps to the last note: for three
        // notes, (3 + -1) % 3 gives 2.
        position = (int) sequence.size() - 1;
    }
    else
    {
        direction = 1;
        position = 0;
    }
}

// Rewinds the sequence to its first step. With stopNotes it also releases the notes and stops the
// timer; without it the timer runs on and the next step simply starts from the beginning.
void Arpeggiator::reset(bool sendAllNotesOff, bool stopNotes)
{
    if (stopNotes)
    {
        sendNoteOffs(chordIds, 0);
        sendNoteOffs(lateChordIds, 0);
        // Notes in playingIds have no note-off scheduled yet, so without this call a tied note
        // would hang. They ring for the current note length instead of ending at once.
        sendPendingNoteOffs();
        getSynthObject()->stopTimer();
        // Cleared so that the next key starts a new sequence; while this is true, onNoteOn only
        // adds to the lists.
        running = false;
        swingPhase = false;
    }

    currentStep = 0;
    stepResetCounter = 0;
    setCurrentValue(0);
    restartDirection();

    if (sendAllNotesOff)
        requestAllNotesOff();

    tiePending = false;
}

void Arpeggiator::clearHeldNotes()
{
    heldNotes.clear();
    sortedHeldNotes.clear();
}

// The step -------------------------------------------------------------------------------------

void Arpeggiator::playNextStep()
{
    // Tempo and speed are read anew at each step, so a change takes effect from the next step on.
    tempo = getHostTempo();
    beatsPerSecond = tempo / 60.0;

    const float factor = getTempoFactor(toInt(valueOf(speedKnob)));
    const float ms = 60.0f / (float) tempo * factor * 1000.0f;
    // At 120 BPM and a tempo factor of 0.25, ms is 125 and the step lasts 0.125 s. minStepDuration
    // bounds very fast settings, before the swing is applied.
    stepDuration = juce::jmax((double) ms / 1000.0, minStepDuration);

    const double s = valueOf(shuffleKnob) * 0.5;
    const bool wasOn = swingPhase;
    swingPhase = ! swingPhase;
    // Long and short steps alternate, and each pair keeps the length of two plain steps. With full
    // shuffle s is 0.5, so a 0.125 s step lasts 0.1875 s and then 0.0625 s. Because the interval
    // changes, the timer is started again at every step.
    getSynthObject()->startTimer(stepDuration * (wasOn ? (1.0 - s) : (1.0 + s)));
    running = true;

    lateChordIds.clear();
    sequence.clear();
    sortedSequence.clear();

    // Expanding over the octaves; a bit per note number keeps add-if-absent linear.
    const int range = toInt(valueOf(octaveKnob));
    // A negative range adds octaves below the held keys instead of above them.
    const int sign = range < 0 ? -1 : 1;
    std::bitset<256> inSequence, inSorted;

    // Octave 0 is included, so a range of 0 yields the held keys themselves. Keys 48 and 60 with a
    // range of 1 give 48, 60 and 72: the second 60 is already marked and is left out.
    for (int j = 0; j <= std::abs(range); ++j)
    {
        for (size_t k = 0; k < heldNotes.size(); ++k)
        {
            auto n = heldNotes[k];
            // The result may wrap in eight bits, as 5 - 12 becomes 249. The bit sets have 256
            // places, so every wrapped value is still a valid index.
            n.noteNumber = (uint8_t) (n.noteNumber + 12 * j * sign);

            if (! inSequence.test(n.noteNumber))
            {
                inSequence.set(n.noteNumber);
                sequence.push_back(n);
            }

            // The same index serves both lists, which works because each key is added to and
            // removed from heldNotes and sortedHeldNotes together.
            auto m = sortedHeldNotes[k];
            m.noteNumber = (uint8_t) (m.noteNumber + 12 * j * sign);

            if (! inSorted.test(m.noteNumber))
            {
                inSorted.set(m.noteNumber);
                sortedSequence.push_back(m);
            }
        }
    }

    const bool sortKeys = valueOf(sortKeysButton) > 0.5;
    const int directionValue = toInt(valueOf(sequenceComboBox));

    if (randomMode)
    {
        const int n = (int) sortedSequence.size();
        int p = n > 0 ? random.nextInt(n) : 0;

        // Draws again to avoid playing the same note twice in a row. With two notes repeats are
        // allowed, and with one note the loop would never end, hence the limit.
        while (p == position && n > 2)
            p = random.nextInt(n);

        position = p;
    }
    else
    {
        if (sortKeys && position > 1)
            position = (hasCurrentNote ? indexOfNote(sortedSequence, currentNote.noteNumber) : -1) + direction;

        const int m = (int) sequence.size();
        // Wraps at both ends: with four notes, 4 becomes 0 and -1 becomes 3. An empty sequence is
        // handled first, since the remainder by zero is undefined.
        position = m == 0 ? 0 : (m + position % m) % m;

        // Menu entries from the third on turn round at the ends. Three notes in Up-Down play
        // positions 0, 1, 2, 1, 0, 1, so an end note is not repeated.
        if (directionValue >= 3 && m >= 2)
        {
            if (direction > 0 && position == m - 1)
                direction = -1;
            else if (direction < 0 && position == 0)
                direction = 1;
        }
    }

    const int resetAfter = toInt(valueOf(stepResetKnob));

    if (resetAfter < 1)
        stepResetCounter = 0;
    else if (stepResetCounter >= resetAfter)
    {
        // The counter grows by one at the end of each step, so a setting of 3 plays three steps
        // and the fourth call lands here. The sequence is already rebuilt, which lets
        // restartDirection find the last note for the downward modes.
        currentStep = 0;
        stepResetCounter = 0;
        setCurrentValue(0);
        restartDirection();
        tiePending = false;
    }

    const auto& source = sortKeys ? sortedSequence : sequence;
    // A position outside the list falls back to note 0 on channel 0.
    currentNote = juce::isPositiveAndBelow(position, (int) source.size()) ? source[(size_t) position] : NoteEntry { 0, 0 };
    hasCurrentNote = true;
    currentNote.noteNumber = (uint8_t) (currentNote.noteNumber + (int) packValue(semiToneSliderPack, currentStep));

    currentVelocity = (int) packValue(velocitySliderPack, currentStep);
    const int length = (int) packValue(lengthSliderPack, currentStep);
    // Length in samples: a 0.125 s step at 48000 Hz with a length of 75 gives 4500. A length of 0
    // gives 0, which marks a silent step.
    currentNoteLength = (int) (stepDuration * getEventSampleRate() * length / 100.0);

    const int numNotes = (int) sequence.size();

    if (numNotes >= 2 && length != 0)
    {
        // When a second key joins while a single note is tied, the tied note still waits for its
        // note-off. It gets one now, delayed by minNoteLength so that it overlaps the new note
        // briefly.
        sendNoteOffs(playingIds, minNoteLength);
        tiePending = false;
        playCurrentStep();

        // With several notes a tie is an overlap: the note lasts minNoteLength longer than its
        // step, so 6000 samples at 48000 Hz become 6600. Before a silent step there is nothing to
        // tie to.
        if (isTieStep() && ! isNextStepSilent())
            currentNoteLength += minNoteLength;

        for (auto id : chordIds)
            getSynthObject()->noteOffDelayedByEventId((int) id, juce::jmax(currentNoteLength, minNoteLength));
    }
    else if (numNotes == 1)
    {
        // With one note a tie is a held note. If the step before left tiePending set, that note is
        // still sounding and no new one is started.
        if (! tiePending && length != 0)
        {
            playCurrentStep();

            // The ids move to playingIds, which outlives the step, while chordIds is cleared by
            // the next playCurrentStep. An id that finds no room gets its note-off right away, so
            // it cannot hang.
            for (auto id : chordIds)
                if (! playingIds.add(id))
                    getSynthObject()->noteOffDelayedByEventId((int) id, juce::jmax(currentNoteLength, minNoteLength));
        }

        tiePending = false;

        // A tie step schedules nothing and leaves the ids in playingIds for the following step to
        // release.
        if (isTieStep())
            tiePending = true;
        else
            sendPendingNoteOffs();

        // The next step will not play, so a tie into it is cancelled and the held note ends with
        // this step. If the ids were already released above, the list is empty and this does
        // nothing.
        if (isNextStepSilent())
        {
            tiePending = false;
            sendNoteOffs(playingIds, currentNoteLength);
        }
    }

    // Random mode draws its own position each time and compares it with the last one, so it has to
    // stay unchanged there.
    if (! randomMode)
        position += direction;

    setCurrentValue(currentStep + 1);

    const int numSteps = toInt(valueOf(numStepSlider));
    const int stride = toInt(valueOf(strideKnob));
    // The stride moves through the packs independently of the note position. With 8 steps, step 6
    // and stride 3, (8 + 9 % 8) % 8 gives 1; stride -1 from step 0 gives 7. The test for zero
    // prevents a remainder by zero.
    currentStep = numSteps == 0 ? 0 : (numSteps + (currentStep + stride) % numSteps) % numSteps;

    if (resetAfter > 0)
        ++stepResetCounter;
}

// Callbacks ------------------------------------------------------------------------------------

void Arpeggiator::onNoteOn()
{
    // While bypassed the event is left alone and passes on as an ordinary note.
    if (valueOf(bypassButton) > 0.5)
        return;

    auto* e = getEvent();
    const int channel = e->getChannel();

    if (! acceptsChannel(channel))
        return;

    // A new key starts with neutral expression, not with what the previous note on its channel
    // left behind. The arrays are indexed by the channel number itself, so 16 has to be a valid
    // index.
    if (mpeMode && juce::isPositiveAndBelow(channel, 17))
    {
        pitchBend[(size_t) channel] = 8192;
        pressure[(size_t) channel] = 0;
        slide[(size_t) channel] = 64;
    }

    // The played key is swallowed when the arpeggiated notes replace it. With a separate output
    // channel consumeInput can be false, and the key then sounds beside the sequence.
    if (consumeInput || mpeMode)
        e->ignoreEvent(true);

    minNoteLength = (int) (getEventSampleRate() / 80.0);

    const NoteEntry n { (uint8_t) e->getNoteNumber(), (uint8_t) channel };

    // A key already in the list is not added twice, which keeps both lists the same length.
    if (indexOfNote(heldNotes, n.noteNumber) == -1)
    {
        if (hold)
            removeNote(latchedNotes, n.noteNumber);

        heldNotes.push_back(n);

        // One insertion keeps the list sorted.
        auto at = std::upper_bound(sortedHeldNotes.begin(), sortedHeldNotes.end(), n,
                                   [](const NoteEntry& a, const NoteEntry& b) { return a.noteNumber < b.noteNumber; });
        sortedHeldNotes.insert(at, n);
    }

    if (running)
    {
        // The first key of a chord starts the step at once, so keys landing slightly later would
        // miss it. If the first comes at 1.000 s, one at 1.015 s sounds immediately, while one at
        // 1.030 s waits for the next step.
        if (directionMode == Chords && getUptime() - chordStartTime < chordJoinSeconds)
        {
            auto late = n;
            late.noteNumber = (uint8_t) (late.noteNumber + (int) packValue(semiToneSliderPack, currentStep));
            const int id = sendNote(late);

            if (id >= 0)
            {
                getSynthObject()->noteOffDelayedByEventId(id, juce::jmax(minNoteLength, currentNoteLength));

                if (! lateChordIds.add((uint16_t) id))
                    getSynthObject()->noteOffDelayedByEventId(id, 0);
            }
        }

        return;
    }

    if (directionMode == Chords)
        chordStartTime = getUptime();

    // The first step plays inside the note-on itself; from then on the timer takes over.
    playNextStep();
}

void Arpeggiator::onNoteOff()
{
    auto* e = getEvent();

    if (! acceptsChannel(e->getChannel()))
        return;

    if (valueOf(bypassButton) > 0.5)
        return;

    if (consumeInput || mpeMode)
        e->ignoreEvent(true);

    const auto note = (uint8_t) e->getNoteNumber();

    if (hold)
    {
        // With hold on, the released key stays in heldNotes and keeps playing. It is only noted
        // here, so that applyHold can remove it when hold ends.
        addIfAbsent(latchedNotes, { note, (uint8_t) e->getChannel() });
    }
    else
    {
        removeNote(heldNotes, note);
        removeNote(sortedHeldNotes, note);
    }

    // The last key ends the sequence without asking for all notes off, so notes that did not come
    // from here go on.
    if (heldNotes.empty())
        reset(false, true);
}

void Arpeggiator::onController()
{
    // Expression is tracked only in MPE mode. The values are stored for notes still to come, and
    // the event itself passes on.
    if (valueOf(bypassButton) > 0.5 || ! mpeMode)
        return;

    auto* e = getEvent();
    const int c = e->getChannel();

    if (! juce::isPositiveAndBelow(c, 17))
        return;

    if (e->isAftertouch())
        pressure[(size_t) c] = (uint8_t) e->getNoteNumber();
    else if (e->isController() && e->getControllerNumber() == 74)
        slide[(size_t) c] = (uint8_t) e->getControllerValue();
    else if (e->isPitchWheel())
        pitchBend[(size_t) c] = (uint16_t) e->getPitchBendValue();
}

void Arpeggiator::onTimer(int)
{
    if (valueOf(bypassButton) < 0.5 && ! heldNotes.empty())
        playNextStep();
}

void Arpeggiator::onAllNotesOff()
{
    if (valueOf(bypassButton) > 0.5)
        return;

    clearHeldNotes();
    reset(false, true);
}

void Arpeggiator::onControl(ScriptComponent* c, const juce::var& value)
{
    const double v = (double) value;

    if (c == numStepSlider)
    {
        // The packs always get between 1 and 128 sliders, so a stored 0 or 500 becomes 1 or 128.
        const int n = juce::jlimit(1, 128, toInt(v));

        for (auto* p : { lengthSliderPack, velocitySliderPack, semiToneSliderPack })
            if (p != nullptr)
                p->set("sliderAmount", n);

        if (currentValueKnob != nullptr)
            currentValueKnob->set("max", n);
    }
    else if (c == bypassButton || c == resetButton)
    {
        // This runs outside the event processing, so the key lists are not touched here; the
        // request lets processMivoEvent clear them.
        requestAllNotesOff();
        requestChange(ClearKeys);
    }
    else if (c == sequenceComboBox)
    {
        directionMode = toInt(v);

        switch (directionMode)
        {
            case Up:
            // In chord mode the direction does not choose the notes, because playCurrentStep plays
            // the whole sorted sequence.
            case Chords: direction = 1; randomMode = false; break;
            case Down: direction = -1; randomMode = false; break;
            case UpDown:
            case DownUp: randomMode = false; break;
            case Random: randomMode = true; break;
            default: break;
        }
    }
    else if (c == channelSelector)
    {
        requestAllNotesOff();
        requestChange(Restart);
        // Menu value 1 is "All Channels" and becomes 0, which acceptsChannel takes as no filter;
        // value 3 becomes channel 2.
        inputChannel = toInt(v) - 1;
        consumeInput = outputChannel == 0 || inputChannel == outputChannel;
    }
    else if (c == outputChannelSelector)
    {
        requestAllNotesOff();
        requestChange(Restart);
        outputChannel = toInt(v) - 1;
        // The input is consumed when the output uses the input channel or both menus name the same
        // one. Both handlers repeat the test, because either menu can change its outcome.
        consumeInput = outputChannel == 0 || outputChannel == inputChannel;
    }
    else if (c == holdButton)
    {
        requestHold(v > 0.5);
    }
    else if (c == mpeStartSelector || c == mpeEndSelector)
    {
        mpeStartChannel = toInt(valueOf(mpeStartSelector));
        mpeEndChannel = toInt(valueOf(mpeEndSelector));

        // This menu begins with "Inactive" followed by channel 2, so its values are channel
        // numbers and 1 means inactive. Either menu set to it restores the full range from 2 to
        // 16.
        if (mpeStartChannel == 1 || mpeEndChannel == 1)
        {
            mpeStartChannel = 2;
            mpeEndChannel = 16;
        }
    }
    else if (c == currentValueKnob)
    {
        const int last = juce::jmax(0, packSize(velocitySliderPack) - 1);
        // The limit keeps the step inside the packs. The reset counter follows, so a jump to step
        // 2 with a reset after 4 leaves two more steps before the restart.
        currentStep = juce::jlimit(0, last, toInt(v));
        stepResetCounter = currentStep;
    }
}

void Arpeggiator::onMpeModeChanged(bool enabled)
{
    // The listener hears the mode once when it registers: an unchanged mode stops nothing.
    if (enabled == mpeMode)
        return;

    mpeMode = enabled;
    reset(true, true);
}

void Arpeggiator::bypassStateChanged(Processor*, bool isBypassed)
{
    // Acts only when the bypass ends: keys recorded before it may have been released unnoticed,
    // since onNoteOff returns early while the bypass button is on.
    if (isBypassed)
        return;

    requestAllNotesOff();
    requestChange(ClearKeys);
}

// Control changes -----------------------------------------------------------------------------

void Arpeggiator::requestChange(int change)
{
    // Requests are merged as bits, so one that arrives before an earlier one is applied does not
    // overwrite it.
    pendingChanges.fetch_or(change);
}

void Arpeggiator::requestHold(bool shouldHold)
{
    // Only the latest wish counts: 1 and 0 stand for on and off, and -1 for no request.
    requestedHold.store(shouldHold ? 1 : 0);
}

void Arpeggiator::applyPendingChanges()
{
    // The exchange reads and clears in one step. A request made in between stays for the next
    // event and is not lost.
    const int holdRequest = requestedHold.exchange(-1);

    if (holdRequest != -1)
        applyHold(holdRequest == 1);

    const int changes = pendingChanges.exchange(0);

    // Clearing the keys includes a full rewind, so a Restart asked for at the same time needs no
    // work of its own.
    if ((changes & ClearKeys) != 0)
    {
        clearHeldNotes();
        reset(false, true);
    }
    else if ((changes & Restart) != 0)
    {
        // Rewinds without stopping: keys, timer and sounding notes stay as they are.
        reset(false, false);
    }
}

void Arpeggiator::applyHold(bool newHold)
{
    if (newHold == hold)
        return;

    if (hold)
    {
        // Ending hold removes the keys that were released while it was on. Keys still pressed stay
        // and the sequence goes on with them; if none is left, it stops as after a last note-off.
        for (const auto& n : latchedNotes)
        {
            removeNote(heldNotes, n.noteNumber);
            removeNote(sortedHeldNotes, n.noteNumber);
        }

        latchedNotes.clear();

        if (heldNotes.empty())
            reset(false, true);
    }

    hold = newHold;
}

void Arpeggiator::processMivoEvent(MivoEvent& e)
{
    // One relaxed load in the common case: nothing was asked for.
    if (pendingChanges.load(std::memory_order_relaxed) != 0 || requestedHold.load(std::memory_order_relaxed) != -1)
        applyPendingChanges();

    // The event follows the pending changes, so its callback already sees the new hold state and
    // the cleared lists.
    HardcodedScriptProcessor::processMivoEvent(e);
}
} // namespace mivo

/*
 * Plays key presses through an arpeggiator module and checks the notes that come out, down to
 * their sample times. A test sets controls by component name, passes input events and a number of
 * 512-sample blocks to `render`, and examines the events it returns; the artificial flag tells the
 * arpeggiator's notes from the keys played. Time runs on between calls of `render`, so later
 * events are placed relative to `blockStart`. Changes that touch the held keys are carried out by
 * the audio thread, which is why some tests render again before they look at the key lists.
 */
#include "scripting/modules/builtin/Arpeggiator.h"
#include "modules/midi/builtin/BuiltInRig.h"

#include <atomic>
#include <limits>
#include <map>
#include <set>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
using T = MivoEvent::Type;

/** An arpeggiator in a probe generator at 44.1 kHz with a host tempo. */
struct ArpRig : public BuiltInRig
{
    explicit ArpRig(double bpm = 120.0) : BuiltInRig("Arpeggiator", bpm) {}
    // The rig knows the module as a general script processor; this cast reaches the getters of the
    // arpeggiator itself.
    Arpeggiator* arp() const { return as<Arpeggiator>(); }
};

/** The samples of one timer step at 120 BPM in 1/16: 125 ms. */
constexpr double sixteenthAt120 = 0.125 * 44100.0;
} // namespace

TEST(Arpeggiator, ItsContentHasTheStoredControlsAndTheirStartValues)
{
    ArpRig rig;
    auto* c = rig.processor->getContent();

    EXPECT_EQ(c->getContentWidth(), 800);
    EXPECT_EQ(c->getContentHeight(), 550);

    // The position in this list is the parameter index, so inserting or moving a component shifts
    // the index of those behind it.
    const char* components[] = { "BypassButton", "ResetButton", "NumStepSlider", "StepReset", "StepSkipSlider", "SortKeysButton",
                                 "SpeedKnob", "SequenceComboBox", "OctaveRange", "Shuffle", "CurrentValue", "EnableTie", "packBg",
                                 "SemiToneSliderPack", "VelocitySliderPack", "LengthSliderPack", "ChannelSelector",
                                 "OutputChannelSelector", "MPEStartChannel", "MPEEndChannel", "Hold", "NoteLabel", "VeloLabel",
                                 "LengthLabel", "MIDILabel1", "MIDILabel2", "MIDILabel3", "MIDILabel4" };

    ASSERT_EQ(c->getNumComponents(), 28);

    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(rig.processor->getIdentifierForParameterIndex(i).toString(), components[i]) << i;

    juce::StringArray names;
    for (auto& n : rig.processor->getParameterNameList())
        names.add(n.toString());

    // The first twelve names follow the components one by one. After that the list leaves out the
    // background, the packs, the end channel and the labels, so from there on a position in it is
    // no component index.
    EXPECT_EQ(names.joinIntoString(","), "Bypass,Reset,NumSteps,StepReset,Stride,SortKeys,Tempo,Direction,OctaveRange,"
                                         "Shuffle,CurrentStep,EnableTieNotes,InputChannel,OutputChannel,MPEStartChannel,Hold");

    struct Start
    {
        const char* name;
        double value;
    };

    // Menus count from 1, so 1 in a channel menu is its first item. Speed 11 is the sixteenth that
    // the other tests rely on when they leave the knob alone.
    const Start starts[] = { { "NumStepSlider", 4 }, { "SpeedKnob", 11 }, { "StepSkipSlider", 1 }, { "SequenceComboBox", 1 },
                             { "EnableTie", 1 }, { "ChannelSelector", 1 }, { "OutputChannelSelector", 1 },
                             { "MPEStartChannel", 2 }, { "MPEEndChannel", 16 }, { "Hold", 0 }, { "OctaveRange", 0 } };

    for (const auto& s : starts)
        EXPECT_EQ(rig.value(s.name), s.value) << s.name;

    // Parameter 2 is "NumStepSlider", whose start value of 4 also gives the packs their four
    // sliders.
    EXPECT_FLOAT_EQ(rig.processor->getDefaultValue(2), 4.0f);

    auto* velocity = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(rig.control("VelocitySliderPack"));
    auto* length = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(rig.control("LengthSliderPack"));
    ASSERT_NE(velocity, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(velocity->getNumSliders(), 4);
    EXPECT_EQ(velocity->getSliderValueAt(3), 127.0);
    EXPECT_EQ(length->getSliderValueAt(0), 75.0);

    // The packs are the module's slider packs 0 to 2, registered as a script registers them:
    // each shows the module's slot named by its index property.
    EXPECT_EQ(rig.processor->getSliderPack(1), velocity->getSliderPackData());
    EXPECT_EQ(rig.processor->getSliderPack(2), length->getSliderPackData());

    for (auto* pack : { velocity, length })
    {
        // The cast turns the processor into the base that the pack stores, so that two pointers of
        // the same type are compared.
        EXPECT_EQ(pack->getDataHolder(), static_cast<snex::ExternalDataHolder*>(rig.processor));
        EXPECT_EQ(pack->getCurrentDataObject(), pack->getOwnDataObject());
    }

    EXPECT_EQ((int) velocity->getPropertyValueTree()["SliderPackIndex"], 1);
    EXPECT_EQ((int) length->getPropertyValueTree()["SliderPackIndex"], 2);

    auto* input = dynamic_cast<ScriptingApi::Content::ScriptComboBox*>(rig.control("ChannelSelector"));
    ASSERT_NE(input, nullptr);
    // "All Channels" comes first, so channel n is item n here and value n + 1 of the control,
    // which counts from 1.
    EXPECT_EQ(input->getItems().size(), 17);
    EXPECT_EQ(input->getItems()[0], "All Channels");
    EXPECT_EQ(input->getItems()[16], "Channel 16");

    auto* label = rig.control("MIDILabel1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ((int) label->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::Properties::y), 440);
    EXPECT_EQ(label->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::Properties::text).toString(), "Input Channel");
}

TEST(Arpeggiator, UpDownPlaysTheKeysTurningAtTheEnds)
{
    ArpRig rig;
    rig.setControl("SequenceComboBox", Arpeggiator::UpDown);

    // C4, E4, G4 pressed at once and held: the first step plays at the note-on, six timer steps follow.
    const auto out = rig.render({ on(0, 60), on(0, 64), on(0, 67) }, 90);
    const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);

    ASSERT_GE(noteOns.size(), 7u);

    // The keys at the two ends are played once per turn: 67 is followed by 64, not by a second 67.
    const std::vector<int> expected { 60, 64, 67, 64, 60, 64, 67 };
    const auto notes = BuiltInRig::notesOf(out);
    EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + 7), expected);

    for (size_t i = 0; i < 7; ++i)
    {
        const auto& n = noteOns[i];
        EXPECT_EQ(n.channel, 1);
        EXPECT_EQ(n.value, 127);
        EXPECT_TRUE(n.artificial);

        // Steps follow the host tempo: a sixteenth is 125 ms; timer events sit on the 8-sample raster.
        if (i > 0)
            EXPECT_NEAR((double) (n.time - noteOns[i - 1].time), sixteenthAt120, 8.5) << i;

        auto* offEvent = BuiltInRig::findNoteOff(out, n.id, n.time);
        ASSERT_NE(offEvent, nullptr) << i;
        // The start length of 75 percent of a 5512.5-sample step is 4134.375, cut to whole
        // samples. The distance is exact because the note-off is placed relative to its own
        // note-on, whatever raster position that has.
        EXPECT_EQ(offEvent->time - n.time, 4134) << i;
    }

    // The three played keys were consumed: no note-on of the input reached the voices.
    for (const auto& n : noteOns)
        EXPECT_TRUE(n.artificial);
}

TEST(Arpeggiator, TheStepHasALowerBoundAtFastTempos)
{
    ArpRig rig(300.0);
    rig.setControl("SpeedKnob", 18); // "1/64T": 8.3 ms at 300 BPM

    const auto out = rig.render({ on(0, 60), on(0, 64) }, 20);
    const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);

    // The step of 8.3 ms is raised to 40 ms, or 1764 samples, and the measured gaps below must
    // follow the raised value.
    EXPECT_DOUBLE_EQ(rig.arp()->getStepDuration(), 0.04);
    ASSERT_GE(noteOns.size(), 4u);

    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR((double) (noteOns[i].time - noteOns[i - 1].time), 0.04 * 44100.0, 8.5);
}

TEST(Arpeggiator, ASpeedIndexPastTheTableStepsInQuarters)
{
    ArpRig rig;
    rig.setControl("SpeedKnob", 19);
    rig.render({ on(0, 60) }, 2);
    // Index 18 is still a valid speed, as the fast-tempo test shows. For 19 the step falls back to
    // a quarter, 0.5 s at 120 BPM.
    EXPECT_DOUBLE_EQ(rig.arp()->getStepDuration(), 0.5);
}

TEST(Arpeggiator, ANegativeOctaveRangeAppendsTheLowerOctave)
{
    ArpRig rig;
    rig.setControl("OctaveRange", -1);

    const auto out = rig.render({ on(0, 60) }, 30);
    const auto notes = BuiltInRig::notesOf(out);

    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[0], 60);
    // The lower octave comes after the played key, so the walk starts on the key itself and then
    // alternates between 60 and 48.
    EXPECT_EQ(notes[1], 48);
    EXPECT_EQ(notes[2], 60);
}

TEST(Arpeggiator, DirectionsWalkTheSequence)
{
    struct Case
    {
        int direction;
        int sortKeys;
        bool resetFirst;
        std::vector<int> pressOrder;
        std::vector<int> expected;
    };

    // In the sorted case the first step plays 64, the one key known so far. The list then becomes
    // 60, 64, 67 and the second step lands on index 1, which is 64 again, before 67 and the wrap
    // to 60. In the Down case the walk steps back from index 0 and wraps to the last key, 67.
    const Case cases[] = {
        { Arpeggiator::Up, 0, false, { 64, 60, 67 }, { 64, 60, 67, 64, 60 } }, // press order
        // The first step knows only the first key; the sorted walk continues from the current note.
        { Arpeggiator::Up, 1, false, { 64, 60, 67 }, { 64, 64, 67, 60, 64 } },
        { Arpeggiator::Down, 0, false, { 60, 64, 67 }, { 60, 67, 64, 60, 67 } },
        { Arpeggiator::DownUp, 0, false, { 60, 64, 67 }, { 60, 64, 67, 64, 60 } }, // the menu keeps the direction
        { Arpeggiator::DownUp, 0, true, { 60, 64, 67 }, { 60, 67, 64, 60, 64 } },  // a reset turns it down
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.setControl("SequenceComboBox", c.direction);
        rig.setControl("SortKeysButton", c.sortKeys);

        // The reset has to follow the choice of direction, because it is the reset that makes
        // DownUp start downwards.
        if (c.resetFirst)
            rig.setControl("ResetButton", 1);

        std::vector<InEvent> in;
        for (int n : c.pressOrder)
            in.push_back(on(0, n));

        const auto notes = BuiltInRig::notesOf(rig.render(in, 60));
        ASSERT_GE(notes.size(), c.expected.size());
        EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + (std::ptrdiff_t) c.expected.size()), c.expected)
            << "direction " << c.direction << " sort " << c.sortKeys << " reset " << c.resetFirst;
    }
}

TEST(Arpeggiator, RandomNeverRepeatsThePreviousKeyWithThreeOrMore)
{
    ArpRig rig;
    rig.setControl("SequenceComboBox", Arpeggiator::Random);
    // A fixed seed makes the random walk the same on every run, so a failure can be repeated.
    rig.arp()->setRandomSeed(42);

    const auto notes = BuiltInRig::notesOf(rig.render({ on(0, 60), on(0, 64), on(0, 67) }, 400));
    // 400 blocks are 204800 samples or about 37 steps, enough for each of the three keys to turn
    // up.
    ASSERT_GE(notes.size(), 30u);

    std::set<int> seen(notes.begin(), notes.end());
    EXPECT_EQ(seen, (std::set<int> { 60, 64, 67 }));

    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_NE(notes[i], notes[i - 1]) << i;
}

TEST(Arpeggiator, ChordsPlayEverySortedKeyAndLateKeysJoinWithinTwentyMilliseconds)
{
    ArpRig rig;
    rig.setControl("SequenceComboBox", Arpeggiator::Chords);

    // 10 ms after the first key a second joins the sounding chord; 30 ms after, a third waits.
    const auto out = rig.render({ on(0, 64), on(441, 60), on(1323, 67) }, 24);
    const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);

    std::vector<std::pair<juce::int64, int>> firstStep;
    // The window closes 100 samples before the second step, so it catches notes that joined the
    // first chord late but none of the next one.
    for (const auto& n : noteOns)
        if (n.time < (juce::int64) sixteenthAt120 - 100)
            firstStep.push_back({ n.time, n.number });

    ASSERT_EQ(firstStep.size(), 2u);
    EXPECT_EQ(firstStep[0].second, 64);
    EXPECT_EQ(firstStep[1].second, 60);
    // The joining note starts when its key is pressed, at 441 samples, and not at the next step.
    EXPECT_NEAR((double) firstStep[1].first, 441.0, 8.0);

    std::vector<int> secondStep;
    for (const auto& n : noteOns)
        if (std::abs((double) n.time - sixteenthAt120) < 16.0)
            secondStep.push_back(n.number);

    // From the second step on the chord is sorted by key, although 64 was pressed before 60, and
    // the key that came too late for the first chord is in it.
    EXPECT_EQ(secondStep, (std::vector<int> { 60, 64, 67 }));

    // Every chord note ends (the last steps end after the rendered time).
    for (const auto& n : noteOns)
        if (n.time < 24 * 512 - 6000)
            EXPECT_NE(BuiltInRig::findNoteOff(out, n.id, n.time), nullptr) << n.number << " at " << n.time;
}

TEST(Arpeggiator, AnOutputChannelLetsTheInputThrough)
{
    ArpRig rig;
    rig.setControl("OutputChannelSelector", 4); // "Channel 3"

    const auto out = rig.render({ on(0, 60), off(20000, 60) }, 30);

    int inputOns = 0, arpOns = 0;
    for (const auto& e : BuiltInRig::ofType(out, T::NoteOn))
    {
        // With an output channel of its own the arpeggiator does not consume the input: the played
        // key sounds on channel 1 next to the generated notes on channel 3.
        if (e.artificial)
        {
            EXPECT_EQ(e.channel, 3);
            ++arpOns;
        }
        else
        {
            EXPECT_EQ(e.channel, 1);
            ++inputOns;
        }
    }

    EXPECT_EQ(inputOns, 1);
    // The key is held for 20000 samples, long enough for steps at 0, 5512, 11025 and 16537.
    EXPECT_GE(arpOns, 3);
}

TEST(Arpeggiator, TheInputChannelMenuTakesOnlyThatChannel)
{
    ArpRig rig;
    rig.setControl("ChannelSelector", 3); // "Channel 2"
    EXPECT_EQ(rig.arp()->getInputChannel(), 2);

    const auto out = rig.render({ on(0, 60, 100, 1), on(0, 64, 100, 2) }, 20);

    std::set<int> arpNotes;
    // Keys on other channels are not what this test is about, so input events are left out and the
    // generated notes alone show which key was taken.
    for (const auto& e : BuiltInRig::ofType(out, T::NoteOn))
        if (e.artificial)
            arpNotes.insert(e.number);

    EXPECT_EQ(arpNotes, (std::set<int> { 64 }));
}

TEST(Arpeggiator, TiedStepsHoldASingleKeyUntilAShorterStep)
{
    ArpRig rig;
    auto* lengths = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(rig.control("LengthSliderPack"));
    ASSERT_NE(lengths, nullptr);
    lengths->setAllValues(100);
    // This has to come after `setAllValues`, which would otherwise overwrite the short step. A
    // length of 100 ties a step to the next, while 50 ends the note halfway through step 3.
    lengths->setSliderAtIndex(3, 50);

    const auto out = rig.render({ on(0, 60) }, 80);
    const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);
    ASSERT_GE(noteOns.size(), 2u);

    // Steps 0 to 2 tie into one note; step 3 (length 50) releases it after its own length.
    auto* firstOff = BuiltInRig::findNoteOff(out, noteOns[0].id);
    ASSERT_NE(firstOff, nullptr);
    // Three full steps and a half make 19293.75 samples. The next note starts with step 4 at
    // 22050, so there is a gap of half a step between them.
    EXPECT_NEAR((double) firstOff->time, 3 * sixteenthAt120 + 0.5 * sixteenthAt120, 16.0);
    EXPECT_NEAR((double) noteOns[1].time, 4 * sixteenthAt120, 16.0);
}

TEST(Arpeggiator, TiedStepsOfTwoKeysOverlapByTheMinimumNoteLength)
{
    ArpRig rig;
    auto* lengths = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(rig.control("LengthSliderPack"));
    lengths->setAllValues(100);

    const auto out = rig.render({ on(0, 60), on(0, 64) }, 40);
    const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);
    ASSERT_GE(noteOns.size(), 3u);

    const int minLength = rig.arp()->getMinimumNoteLength();
    // About 12.5 ms at 44.1 kHz.
    EXPECT_EQ(minLength, 551);

    for (size_t i = 0; i + 1 < 3; ++i)
    {
        auto* offEvent = BuiltInRig::findNoteOff(out, noteOns[i].id, noteOns[i].time);
        ASSERT_NE(offEvent, nullptr);
        // Two different keys cannot share one note, so a tie becomes an overlap: the old note ends
        // one minimum length after the new one starts.
        EXPECT_NEAR((double) offEvent->time, (double) noteOns[i + 1].time + minLength, 16.0) << i;
    }
}

TEST(Arpeggiator, RestoredPackValuesPastTheirRangesPlayAsTheRangesEnds)
{
    ArpRig rig;

    // As a stored state restores them: base-64 floats, unchecked.
    auto restore = [&rig](const char* name, std::initializer_list<float> values) {
        // The values go straight into the pack's data and pass by the limits of the slider. A
        // failing ASSERT in here leaves the lambda only, not the test.
        auto* pack = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(rig.control(name));
        ASSERT_NE(pack, nullptr);
        juce::MemoryBlock bytes;
        for (auto v : values)
            bytes.append(&v, sizeof(float));
        ASSERT_TRUE(pack->getSliderPackData()->restoreFromText(bytes.toBase64Encoding()));
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    restore("VelocitySliderPack", { 2.6e33f, -1.0e33f, 64.0f, nan });
    restore("LengthSliderPack", { 50.0f, 50.0f, 50.0f, 3.5e29f });
    // Step 0 plays 60 unshifted, steps 1 and 2 are moved far off the keyboard, and step 3 plays 60
    // + 12 = 72. The second note heard is therefore step 3, with the last velocity and the last
    // length of the packs above.
    restore("SemiToneSliderPack", { 0.0f, 1.0e30f, -1.0e30f, 12.0f });

    const auto out = rig.render({ on(0, 60) }, 200);
    const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);
    ASSERT_GE(noteOns.size(), 2u);

    // Shifted past the key range, the second and third steps are silent; a NaN velocity is the lowest.
    const int velocities[] = { 127, 1 };
    const int notes[] = { 60, 72 };

    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(noteOns[i].value, velocities[i]) << i;
        EXPECT_EQ(noteOns[i].number, notes[i]) << i;
    }

    // The last step holds its note for ten steps, the longest a step plays.
    auto* longOff = BuiltInRig::findNoteOff(out, noteOns[1].id);
    ASSERT_NE(longOff, nullptr);
    // The note starts at step 3 and lasts 55125 samples, which is why the test renders as many as
    // 200 blocks.
    EXPECT_NEAR((double) (longOff->time - noteOns[1].time), 10.0 * sixteenthAt120, 16.0);
}

TEST(Arpeggiator, ReleasingTheLastKeyStopsTheNotesAndTheTimer)
{
    ArpRig rig;
    const auto out = rig.render({ on(0, 60), on(0, 64), off(3000, 60), off(3000, 64) }, 40);
    const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);

    // Both keys are up at 3000, before the second step at about 5512, so the note of the first
    // step is the only one.
    EXPECT_EQ(noteOns.size(), 1u);
    EXPECT_FALSE(rig.arp()->isRunning());
    // A slot of -1 means that no timer is held any more, which goes further than the arpeggiator
    // merely reporting that it has stopped.
    EXPECT_EQ(rig.arp()->getTimerSlot(), -1);
    EXPECT_NE(BuiltInRig::findNoteOff(out, noteOns[0].id), nullptr);
}

TEST(Arpeggiator, HoldLatchesReleasedKeysUntilItIsSwitchedOff)
{
    ArpRig rig;
    rig.setControl("Hold", 1);

    rig.render({ on(0, 60), off(1000, 60) }, 30);
    // The key has been up since sample 1000 and 30 blocks cover more than two steps, so it is the
    // latch that keeps the arpeggiator going.
    EXPECT_TRUE(rig.arp()->isRunning());
    EXPECT_EQ(rig.arp()->getNumHeldNotes(), 1);

    // The audio thread lets the latched keys go at its next event: the next step, 125 ms later.
    rig.setControl("Hold", 0);
    // Twelve blocks are 6144 samples, a little more than one step, so at least one timer event
    // falls into them.
    rig.render({}, 12);
    EXPECT_EQ(rig.arp()->getNumHeldNotes(), 0);
    EXPECT_FALSE(rig.arp()->isRunning());
}

TEST(Arpeggiator, TheMpeStartMenuOnInactiveTakesTheWholeZone)
{
    ArpRig rig;
    rig.setControl("MPEEndChannel", 8);
    // Both MPE controls hold the channel number itself, unlike the input and output menus, whose
    // values are one higher than the channel.
    EXPECT_EQ(rig.arp()->getMpeEndChannel(), 8);

    rig.setControl("MPEStartChannel", 1); // "Inactive"
    EXPECT_EQ(rig.arp()->getMpeStartChannel(), 2);
    // "Inactive" also moves the end: the 8 set before is replaced, and the zone runs from 2 to 16.
    EXPECT_EQ(rig.arp()->getMpeEndChannel(), 16);
}

TEST(Arpeggiator, ControlValuesPastAnIntAreTakenAsTheirSideNotWrapped)
{
    // A stored state may hold any number: converted unchecked, 9.2e18 became the lowest int.
    ArpRig rig;
    rig.setControl("MPEEndChannel", 9.2e18);
    EXPECT_GT(rig.arp()->getMpeEndChannel(), 16);

    rig.setControl("MPEEndChannel", -9.2e18);
    EXPECT_LT(rig.arp()->getMpeEndChannel(), 0);
    // The value is cut well short of the lowest int, so a wrapped or pinned conversion would fail
    // here.
    EXPECT_GT(rig.arp()->getMpeEndChannel(), std::numeric_limits<int>::min() / 2);

    // A value that is no number keeps the control where the last number left it.
    const int last = rig.arp()->getMpeEndChannel();
    rig.setControl("MPEEndChannel", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(rig.arp()->getMpeEndChannel(), last);
}

TEST(Arpeggiator, OutOfRangeNotesAreSilentAndFormNoReport)
{
    ArpRig rig;
    auto* semis = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(rig.control("SemiToneSliderPack"));
    // Key 120 moved up by 24 is 144, past the highest key 127, and all steps carry the same shift,
    // so no step may play.
    semis->setAllValues(24);

    RealtimeReport report;
    const auto out = rig.render({ on(0, 120) }, 20, &report);

    EXPECT_TRUE(BuiltInRig::ofType(out, T::NoteOn).empty());

    // The report tells something only where the guard works; elsewhere the check is left out.
    if (RealtimeGuard::isAvailable())
        EXPECT_EQ(report, RealtimeReport {});
}

TEST(Arpeggiator, EveryNoteItStartsEndsAcrossTheIdWrap)
{
    // A long random stream of chords, some of whose notes fall outside the key range, over more
    // than 65,536 event ids: every note-on gets its note-off.
    ArpRig rig(240.0);
    rig.setControl("SequenceComboBox", Arpeggiator::Chords);
    rig.setControl("SpeedKnob", 17); // 1/64
    // The highest key drawn is 99. Four octaves and a shift of 12 take it to 159, so the upper
    // part of many chords is silent, and a silent note must leave no id open.
    rig.setControl("OctaveRange", 4);

    auto* semis = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(rig.control("SemiToneSliderPack"));
    semis->setSliderAtIndex(1, 12);
    semis->setSliderAtIndex(3, -24);

    juce::Random r(7);
    // The map lives across the rounds, so a note that is never ended is still found in it at the
    // end, and its id is reported if it is given out again.
    std::map<int, int> open; // id -> note
    int numOns = 0;

    for (int round = 0; round < 120; ++round)
    {
        std::vector<InEvent> in;
        const juce::int64 t0 = rig.blockStart;
        std::vector<int> keys;

        for (int k = 0; k < 8 + r.nextInt(8); ++k)
        {
            const int note = 60 + r.nextInt(40);
            keys.push_back(note);
            in.push_back(on(t0 + r.nextInt(400), note));
        }

        // The last release comes before t0 + 50000, while the round renders 61440 samples. All
        // keys are up before the next round, and the last notes have time to end.
        for (int note : keys)
            in.push_back(off(t0 + 20000 + r.nextInt(30000), note));

        for (const auto& e : rig.render(in, 120))
        {
            if (! e.artificial)
                continue;

            if (e.type == T::NoteOn)
            {
                ++numOns;
                // Ids come round again after 65536 events, so a reused id is fine as long as its
                // earlier note has ended.
                EXPECT_EQ(open.count(e.id), 0u) << "id " << e.id << " started twice";
                open[e.id] = e.number;
            }
            else if (e.type == T::NoteOff)
            {
                open.erase(e.id);
            }
        }
    }

    EXPECT_GT(numOns, 65536);
    EXPECT_TRUE(open.empty()) << open.size() << " notes never ended";
}

TEST(Arpeggiator, StepsAndControllerCallbacksStayRealtimeSafe)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard under the sanitizers";

    ArpRig rig;
    rig.setControl("SequenceComboBox", Arpeggiator::UpDown);
    rig.setControl("OctaveRange", 2);
    rig.render({ on(0, 60) }, 4); // the first step and its timer outside the guard

    std::vector<InEvent> in;
    for (int i = 0; i < 32; ++i)
        in.push_back(on(rig.blockStart + i * 40, 40 + i));
    // The controller event makes the controller callback run under the guard too, in the middle of
    // the held keys.
    in.push_back(cc(rig.blockStart + 2000, 74, 100));
    for (int i = 0; i < 32; ++i)
        in.push_back(off(rig.blockStart + 30000 + i * 40, 40 + i));

    RealtimeReport report;
    const auto out = rig.render(in, 120, &report);
    // Steps from the first timer tick until the last key goes up at 32,048.
    EXPECT_GE(BuiltInRig::ofType(out, T::NoteOn).size(), 5u);
    EXPECT_EQ(report, RealtimeReport {});
}

TEST(Arpeggiator, StrideAndStepResetPickThePackSteps)
{
    struct Case
    {
        int stride;
        int stepReset;
        // With a single held key the note number tells which pack step was played: 60 is step 0,
        // 72 step 1, 84 step 2 and 96 step 3. A stride of -1 wraps from step 0 to step 3, a stride
        // of 2 visits steps 0 and 2, and a reset of 2 returns to step 0 after two steps. A reset
        // of 0 means none.
        std::vector<int> expected;
    };

    // One held key and semitone steps 0, 12, 24, 36.
    const Case cases[] = {
        { 1, 0, { 60, 72, 84, 96, 60 } },
        { -1, 0, { 60, 96, 84, 72, 60 } },
        { 2, 0, { 60, 84, 60, 84, 60 } },
        { 1, 2, { 60, 72, 60, 72, 60 } },
        { 0, 0, { 60, 60, 60, 60, 60 } },
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        auto* semis = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(rig.control("SemiToneSliderPack"));
        ASSERT_NE(semis, nullptr);

        for (int i = 0; i < 4; ++i)
            semis->setSliderAtIndex(i, 12.0 * i);

        rig.setControl("StepSkipSlider", c.stride);
        rig.setControl("StepReset", c.stepReset);

        const auto notes = BuiltInRig::notesOf(rig.render({ on(0, 60) }, 60));
        ASSERT_GE(notes.size(), c.expected.size());
        EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + (std::ptrdiff_t) c.expected.size()), c.expected)
            << "stride " << c.stride << " reset " << c.stepReset;
    }
}

TEST(Arpeggiator, ShuffleMakesEveryOtherStepLong)
{
    ArpRig rig;
    rig.setControl("Shuffle", 1.0);

    const auto noteOns = BuiltInRig::ofType(rig.render({ on(0, 60), on(0, 64) }, 60), T::NoteOn);
    ASSERT_GE(noteOns.size(), 5u);

    // The first step after a start is long (x 1.5), the next short (x 0.5).
    for (size_t i = 1; i < 5; ++i)
    {
        // An odd i is the gap after an even step. Long and short gaps are 8268.75 and 2756.25
        // samples and together make two plain sixteenths, so the beat does not drift.
        const double expected = (i % 2 == 1 ? 1.5 : 0.5) * sixteenthAt120;
        EXPECT_NEAR((double) (noteOns[i].time - noteOns[i - 1].time), expected, 8.5) << i;
    }
}

TEST(Arpeggiator, InMpeModeNotesCarryTheirChannelsGestures)
{
    ArpRig rig;
    rig.mc.getMidiControllerAutomationHandler().getMPEData().setEnabled(true);
    rig.render({}, 1); // the all-notes-off of the switch

    auto bend = juce::MidiMessage::pitchWheel(3, 10000);
    // The gestures come 100 samples after the key, when the first step has already played, so the
    // second step is the first note that can carry them.
    const auto out = rig.render({ on(rig.blockStart, 60, 100, 3), { rig.blockStart + 100, bend }, cc(rig.blockStart + 100, 74, 20, 3),
                                  { rig.blockStart + 100, juce::MidiMessage::channelPressureChange(3, 33) } },
                                24);

    const auto noteOns = BuiltInRig::ofType(out, T::NoteOn);
    ASSERT_GE(noteOns.size(), 2u);

    for (const auto& n : noteOns)
    {
        EXPECT_TRUE(n.artificial);
        EXPECT_EQ(n.channel, 3);
    }

    // The second step's note comes with the gestures seen on its channel since the key went down.
    const auto t = noteOns[1].time;
    bool slide = false, pitch = false, pressure = false;

    for (const auto& e : out)
    {
        // The gestures must have exactly the time of the note-on, and they must be artificial, so
        // the controller events played by hand do not count.
        if (e.time != t || ! e.artificial || e.channel != 3)
            continue;

        slide = slide || (e.type == T::Controller && e.number == 74 && e.value == 20);
        pitch = pitch || (e.type == T::PitchBend && e.value == 10000);
        pressure = pressure || (e.type == T::Aftertouch);
    }

    EXPECT_TRUE(slide);
    EXPECT_TRUE(pitch);
    EXPECT_TRUE(pressure);
}

TEST(Arpeggiator, AllNotesOffAndReturningFromBypassEmptyTheKeys)
{
    ArpRig rig;
    rig.render({ on(0, 60), on(0, 64) }, 4);
    ASSERT_TRUE(rig.arp()->isRunning());

    MivoEvent allOff(MivoEvent::Type::AllNotesOff, 0, 0);
    // The event goes to the processor directly, without rendering a block, so the keys must be
    // gone as soon as this call returns.
    rig.process(allOff);
    EXPECT_FALSE(rig.arp()->isRunning());
    EXPECT_EQ(rig.arp()->getNumHeldNotes(), 0);

    rig.render({ on(rig.blockStart, 62) }, 4);
    ASSERT_EQ(rig.arp()->getNumHeldNotes(), 1);

    rig.processor->setBypassed(true, juce::dontSendNotification);
    EXPECT_EQ(rig.arp()->getNumHeldNotes(), 1) << "going into bypass keeps them";
    // Leaving bypass only asks for the clearing. The lists belong to the audio thread, so the
    // count stays at 1 until a block has been rendered.
    rig.processor->setBypassed(false, juce::dontSendNotification);
    EXPECT_EQ(rig.arp()->getNumHeldNotes(), 1) << "the audio thread empties them, in its next block";
    rig.render({}, 1);
    EXPECT_EQ(rig.arp()->getNumHeldNotes(), 0);
    EXPECT_FALSE(rig.arp()->isRunning());
}

TEST(Arpeggiator, EveryKeyOverFiveOctavesNeverGrowsItsLists)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard under the sanitizers";

    ArpRig rig;
    rig.setControl("OctaveRange", 4);
    rig.setControl("SequenceComboBox", Arpeggiator::UpDown);
    // One block outside the guard lets the control changes take effect before allocations count
    // against the test.
    rig.render({}, 1);

    // All 128 keys: expanded over five octaves the sequence holds its largest size, 176 numbers.
    std::vector<InEvent> in;
    // At 4 samples apart the last key comes at 508, so all 128 arrive within one block. Four
    // octaves up, the numbers run from 0 to 127 + 48 = 175, and the size of 176 holds because a
    // number reached from several keys is kept once.
    for (int k = 0; k < 128; ++k)
        in.push_back(on(rig.blockStart + k * 4, k));

    RealtimeReport report;
    const auto out = rig.render(in, 40, &report);

    EXPECT_EQ(rig.arp()->getNumHeldNotes(), 128);
    EXPECT_GE(BuiltInRig::ofType(out, T::NoteOn).size(), 3u);
    // A list that grew while playing would allocate on the audio thread and show up in the report.
    EXPECT_EQ(report, RealtimeReport {});
}

TEST(Arpeggiator, ResetAndHoldChangedWhilePlayingLeaveTheKeyListsToTheAudioThread)
{
    ArpRig rig;
    rig.setControl("Hold", 1);
    rig.render({}, 1);

    // A key pressed and released in every block: with hold on they are latched, so the audio
    // thread walks full lists while the controls empty them from this thread.
    constexpr int numBlocks = 200;
    std::vector<InEvent> in;

    for (int b = 0; b < numBlocks; ++b)
    {
        // The times are worked out before the thread starts, because rendering moves `blockStart`
        // on.
        const auto t = rig.blockStart + b * BuiltInRig::blockSize;
        in.push_back(on(t, 48 + b % 24));
        // The release 200 samples later falls into the same 512-sample block, so between blocks it
        // is the latch alone that keeps keys in the lists.
        in.push_back(off(t + 200, 48 + b % 24));
    }

    std::atomic<bool> done { false }, changing { false };
    std::vector<OutEvent> out;
    std::thread audio([&] {
        // Rendering starts once the controls change: on a busy machine this thread could
        // otherwise finish before the other made its first change.
        while (! changing)
            std::this_thread::yield();

        out = rig.render(in, numBlocks);
        // This is set after `out` is written, and `out` is read after the join, so the two threads
        // never touch it at the same time.
        done = true;
    });

    int changes = 0;

    while (! done)
    {
        // Reset alternates on every pass and hold goes off on every third, so all combinations of
        // the two come up within six passes.
        rig.setControl("ResetButton", changes & 1);
        rig.setControl("Hold", changes % 3 != 0 ? 1 : 0);
        ++changes;
        changing = true;
        std::this_thread::yield();
    }

    audio.join();
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(BuiltInRig::ofType(out, T::NoteOn).empty());

    // Nothing is left behind: released keys go with hold, a reset ends the walk, and a new key plays.
    rig.setControl("Hold", 0);
    rig.setControl("ResetButton", 1);
    // The controls only leave a request, so one more block is needed for the audio thread to empty
    // its lists.
    rig.render({}, 1);
    EXPECT_EQ(rig.arp()->getNumHeldNotes(), 0);
    EXPECT_FALSE(rig.arp()->isRunning());

    const auto notes = BuiltInRig::notesOf(rig.render({ on(rig.blockStart, 72) }, 12));
    ASSERT_FALSE(notes.empty());
    // The keys played before were 48 to 71, so a 72 as the first note cannot come from a latched
    // key that was left over.
    EXPECT_EQ(notes.front(), 72);
}

/*
 * Checks the objects whose behaviour is picked by a mode name: converters, clone distributors,
 * smoothers, file analysers, timers and MIDI logic. Most tests attach an object to a plain node
 * with initialise, which writes a default into the node's "Mode" property or takes over the stored
 * one. Later writes to that property switch the object, and the tests read back the mode index,
 * the computed value or the side effect of the switch. Names are case-sensitive, and the objects
 * differ in what an unknown name does.
 */
#include "dsp_network/containers/CloneParameters.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/logic/ModeSources.h"
#include "dsp_network/nodes/logic/SelectableLogic.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A network with one plain node to carry the logic objects. */
struct LogicRig
{
    LogicRig() : rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "host", 1.0) }))) {}

    NodeBase* host() { return rig.network->getNodeWithId ("host"); }

    // The entry exists once an object was initialised on the host or a test added it; before that
    // the returned tree is invalid.
    juce::ValueTree modeEntry()
    {
        return host()->getValueTree().getChildWithName (GraphIds::Properties).getChildWithProperty (GraphIds::ID, "Mode");
    }

    // Needs the entry, so initialise has to come first. The tree calls its listeners before
    // setProperty returns, so the new mode can be checked on the next line.
    void setMode (const juce::String& m) { modeEntry().setProperty (GraphIds::Value, m, nullptr); }

    NetworkRig rig;
};
} // namespace

TEST (SelectableLogic, ConverterFormulasByMode)
{
    struct Case
    {
        const char* mode;
        double input;
        double expected;
    };

    // The edge cases are the point here. 0 ms and 0 Hz give 0 and no division by zero, and 0.0009
    // Hz gives 0 samples, not a huge count. Ms2BPM treats 0 ms like 1 ms: 60000 / 1. Midi2Freq
    // takes the note number divided by 127. Gain2dB stops at -100, where 1e-7 would be -140, and
    // -100 dB maps back to a gain of exactly 0. The last row is an unknown name because of its
    // case, and returns the input unchanged.
    const Case cases[] = {
        { "Ms2Freq", 0.0, 0.0 },
        { "Ms2Freq", 500.0, 2.0 },
        { "Freq2Ms", 0.0, 0.0 },
        { "Freq2Ms", 4.0, 250.0 },
        { "Freq2Samples", 100.0, 480.0 },
        { "Freq2Samples", 0.0009, 0.0 },
        { "Ms2Samples", 10.0, 480.0 },
        { "Samples2Ms", 480.0, 10.0 },
        { "Ms2BPM", 500.0, 120.0 },
        { "Ms2BPM", 0.0, 60000.0 },
        { "Pitch2St", 2.0, 12.0 },
        { "St2Pitch", -12.0, 0.5 },
        { "Pitch2Cent", 0.5, -1200.0 },
        { "Cent2Pitch", 1200.0, 2.0 },
        { "Midi2Freq", 69.0 / 127.0, 440.0 },
        { "Midi2Freq", 81.0 / 127.0, 880.0 },
        { "Gain2dB", 0.0, -100.0 },
        { "Gain2dB", 0.1, -20.0 },
        { "Gain2dB", 1e-7, -100.0 },
        { "db2Gain", -100.0, 0.0 },
        { "db2Gain", -6.0, 0.501187 },
        { "ms2freq", 500.0, 500.0 },
    };

    for (const auto& c : cases)
    {
        LogicRig r;
        conversion_logic::dynamic converter;
        converter.initialise (r.host());
        // The sample modes depend on this rate: 48000 / 100 Hz = 480 samples, and 10 ms are 480
        // samples as well.
        converter.prepare (48000.0);
        r.setMode (c.mode);
        EXPECT_NEAR (converter.getValue (c.input), c.expected, 1e-5) << c.mode << " " << c.input;
    }
}

TEST (SelectableLogic, ConverterWithoutSampleRateGivesZeroForRateModes)
{
    LogicRig r;
    conversion_logic::dynamic converter;
    converter.initialise (r.host());
    // prepare was not called, so there is no rate to divide by and the result is 0.
    r.setMode ("Samples2Ms");
    EXPECT_EQ (converter.getValue (480.0), 0.0);
    r.setMode ("Freq2Samples");
    EXPECT_EQ (converter.getValue (100.0), 0.0);
}

TEST (SelectableLogic, CloneDistributorFormulasByMode)
{
    using M = duplilogic::dynamic;

    struct Case
    {
        const char* mode;
        int index, numClones;
        double value, gamma, expected;
    };

    // With several clones, Spread places them around 0.5: index 2 of 3 at value 0.5 gives 0.5 +
    // 0.5 * 0.5 = 0.75. Scale gives index / (n - 1) * value, here 0.5 * 0.8 = 0.4, raised to 1 +
    // gamma at 0.99 but left plain at gamma 1. Harmonics is (index + 1) * value. Ducker is 1 / n,
    // and gamma 0.5 turns 0.25 into its root, 0.5. One clone, or none for Ducker, has its own
    // result in several modes, as the divisor would be 0.
    const Case cases[] = {
        { "Spread", 0, 1, 0.7, 0.0, 0.5 },
        { "Spread", 0, 3, 1.0, 0.0, 0.0 },
        { "Spread", 2, 3, 0.5, 0.0, 0.75 },
        { "Spread", 0, 3, 1.0, 1.0, 0.0 },
        { "Scale", 0, 1, 0.7, 0.0, 0.7 },
        { "Scale", 1, 3, 0.8, 1.0, 0.4 },
        { "Scale", 1, 3, 0.8, 0.99, std::pow (0.4, 1.99) },
        { "Scale", 2, 3, 0.5, 0.0, 0.5 },
        { "Harmonics", 2, 4, 0.25, 0.0, 0.75 },
        { "Triangle", 0, 1, 0.5, 0.0, 1.0 },
        { "Triangle", 0, 3, 0.5, 0.0, 0.5 },
        { "Triangle", 1, 3, 0.5, 0.0, 1.0 },
        { "Fixed", 5, 8, 0.3, 0.7, 0.3 },
        { "Nyquist", 0, 4, 0.5, 0.0, 0.5 },
        { "Nyquist", 3, 4, 0.5, 0.0, 0.0 },
        { "Ducker", 0, 1, 0.5, 0.0, 1.0 },
        { "Ducker", 0, 4, 0.5, 0.0, 0.25 },
        { "Ducker", 0, 4, 0.5, 0.5, 0.5 },
        { "Ducker", 0, 0, 0.5, 0.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        // Works without a node: setMode selects the formula directly, with no property involved.
        M logic;
        logic.setMode (c.mode);
        EXPECT_NEAR (logic.getValue (c.index, c.numClones, c.value, c.gamma), c.expected, 1e-9) << c.mode << " " << c.index;
    }
}

TEST (SelectableLogic, RandomCloneValuesStayInTheUnitRange)
{
    // The results are random, so just their range can be checked; the value 4.0 lies outside 0 to
    // 1 and must still give a result inside it.
    for (int n : { 1, 2, 16 })
        for (int i = 0; i < n; ++i)
            for (double v : { 0.0, 0.5, 1.0, 4.0 })
            {
                duplilogic::dynamic logic;
                logic.setMode ("Random");
                const auto x = logic.getValue (i, n, v, 0.0);
                ASSERT_GE (x, 0.0);
                ASSERT_LE (x, 1.0);
            }
}

TEST (SelectableLogic, ModeListsDefaultsAndUnknownNames)
{
    LogicRig r;
    smoothers::dynamic_base smoother;
    file_analysers::dynamic analyser;

    EXPECT_EQ (smoothers::dynamic_base::getSmoothNames().joinIntoString (","), "NoSmoothing,Linear Ramp,Low Pass");
    EXPECT_EQ (conversion_logic::dynamic::getConverterNames().size(), 13);
    EXPECT_EQ (duplilogic::dynamic::getModeNames().size(), 8);
    EXPECT_EQ (file_analysers::dynamic::getFileAnalyserNames().joinIntoString (","), "Peak,Pitch,Length");

    // A new node gets the default written into its "Mode" entry.
    smoother.initialise (r.host());
    EXPECT_EQ (smoother.getModeIndex(), 1);
    EXPECT_EQ (r.modeEntry()[GraphIds::Value].toString(), "Linear Ramp");

    r.setMode ("Low Pass");
    EXPECT_EQ (smoother.getModeIndex(), 2);
    r.setMode ("low pass");
    // An unknown name does not keep the earlier mode but sets the index to -1.
    EXPECT_EQ (smoother.getModeIndex(), -1);

    // A stored mode wins over the default.
    LogicRig s;
    // Added before initialise on a fresh host, so the analyser finds a stored name and must not
    // replace it with its default.
    s.host()->getPropertyTree().addChild (juce::ValueTree (GraphIds::Property).setProperty (GraphIds::ID, "Mode", nullptr).setProperty (GraphIds::Value, "Length", nullptr), -1, nullptr);
    analyser.initialise (s.host());
    EXPECT_EQ (analyser.getModeIndex(), 2);
}

TEST (SelectableLogic, SmootherReportsModeChangesAndKeepsItsControlRate)
{
    // Records the mode changes and counts the time calls, passing the time on to the base class so
    // that getSmoothingTime still works.
    struct Probe : smoothers::dynamic_base
    {
        void modeChanged (int index) override { changes.add (index); }
        void setSmoothingTime (double ms) override
        {
            dynamic_base::setSmoothingTime (ms);
            ++timeCalls;
        }

        juce::Array<int> changes;
        int timeCalls = 0;
    };

    LogicRig r;
    Probe p;
    p.setSmoothingTime (20.0);
    p.initialise (r.host());
    r.setMode ("NoSmoothing");
    // initialise reports the default, index 1, before the switch to index 0 follows.
    EXPECT_EQ (p.changes, juce::Array<int> ({ 1, 0 }));

    p.prepare (48000.0, 480);
    // One control value per block: 48000 / 480 = 100 per second.
    EXPECT_EQ (p.getControlRate(), 100.0);
    EXPECT_EQ (p.getSmoothingTime(), 20.0);
    // The test makes one of these calls; the other comes from the base class through the virtual
    // method, and the 20 ms set before initialise are kept.
    EXPECT_EQ (p.timeCalls, 2);
}

TEST (SelectableLogic, AnalyserModeChangeAsksItsAudioDataForAnUpdate)
{
    LogicRig r;
    file_analysers::dynamic analyser;
    analyser.initialise (r.host());

    mivo::ComplexDataUIBase::Ptr audio (new mivo::MultiChannelAudioBuffer());
    r.setMode ("Pitch");
    // The audio data is not attached yet, so the mode change cannot reach it.
    EXPECT_EQ (audio->getPendingType(), mivo::ComplexDataUIUpdaterBase::EventType::Idle);

    analyser.setAudioData (audio.get());
    r.setMode ("Length");
    EXPECT_EQ (analyser.getModeIndex(), 2);
    // Length is computed from the same audio as Pitch, so a switch marks the content as changed
    // although no sample did.
    EXPECT_EQ (audio->getPendingType(), mivo::ComplexDataUIUpdaterBase::EventType::ContentChange);
}

//==============================================================================
TEST (ModeSources, TimerModesFollowTheProperty)
{
    LogicRig r;
    control::snex_timer timer;
    EXPECT_EQ (timer.getModeIndex(), 0);
    timer.initialise (r.host());

    EXPECT_EQ (timer.getModeIndex(), 0);
    EXPECT_EQ (r.modeEntry()[GraphIds::Value].toString(), "Ping");
    EXPECT_EQ (timer.getId(), juce::Identifier ("timer"));
    EXPECT_TRUE (timer.keepsVoiceState());
    EXPECT_TRUE (timer.getEmptyText().isEmpty());
    EXPECT_NE (timer.createTester(), nullptr);

    // Unlike the MIDI logic below, the timer drops to -1 on an unknown name.
    r.setMode ("toggle");
    EXPECT_EQ (timer.getModeIndex(), -1);
    r.setMode ("Custom");
    EXPECT_EQ (timer.getModeIndex(), 3);
}

TEST (ModeSources, SwitchingToToggleClearsTheToggleAndRandomKeepsIt)
{
    LogicRig r;
    control::snex_timer timer;
    timer.initialise (r.host());

    // Outside a voice (no handler) all voices are addressed.
    timer.getToggleState().setAll (1.0);
    r.setMode ("Random");
    // Random leaves the per-voice toggle values alone, so the zeros after the next switch come
    // from Toggle itself.
    EXPECT_EQ (timer.getToggleState().getVoice (7), 1.0);

    r.setMode ("Toggle");
    EXPECT_EQ (timer.getModeIndex(), 1);

    // A low, a middle and a high voice index show that the clearing is not limited to one voice.
    for (int v : { 0, 7, 255 })
        EXPECT_EQ (timer.getToggleState().getVoice (v), 0.0) << v;
}

TEST (ModeSources, MidiLogicKeepsItsLastKnownMode)
{
    LogicRig r;
    midi_logic::dynamic midi;
    midi.initialise (r.host());

    EXPECT_EQ (midi.getId(), juce::Identifier ("midi"));
    EXPECT_FALSE (midi.keepsVoiceState());
    EXPECT_EQ (r.modeEntry()[GraphIds::Value].toString(), "Gate");

    r.setMode ("Frequency");
    EXPECT_EQ (midi.getModeIndex(), 3);
    r.setMode ("frequency");
    // The misspelt name is ignored and index 3 stays, where the timer would report -1.
    EXPECT_EQ (midi.getModeIndex(), 3);
}

#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/automation/AutomationTestHelpers.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/presets/UserPresetHandler.h"

using namespace mivo;
using namespace mivo::automation_test;

namespace
{
struct Recorder : public MPEData::Listener
{
    void onMpeModeChanged(bool on) override { calls.add(on ? "mode:on" : "mode:off"); }
    void onMpeModulatorAssigned(Processor* m, bool added) override { calls.add((added ? "+" : "-") + m->getId()); }
    void onMpeStateRestored() override { calls.add("restored"); }
    void onMpeModulatorSetChanged() override { calls.add("set"); }
    juce::StringArray calls;
};

/** A stand-in MPE modulator: a module with a "Smoothing" attribute and the modulator's own
    reactions to the MPE data. */
struct TestMpeModulator : public GainModule, public MPEData::Modulator
{
    TestMpeModulator(MainController* mc, const juce::String& id) : GainModule(mc, id) {}

    juce::Identifier getType() const override { return "MPEModulator"; }
    void onMpeModeChanged(bool on) override { mpeOn = on; }
    void onMpeModulatorAssigned(Processor* m, bool added) override
    {
        if (m == this)
        {
            ++ownAssignCalls;
            setBypassed(! (mpeOn && added));
        }
    }
    void onMpeStateRestored() override {}
    void resetToDefaultValues() override { gain = 1.0f; ++resets; }

    bool mpeOn = false;
    int ownAssignCalls = 0;
    int resets = 0;
};

struct MPETest : public ::testing::Test
{
    MPETest()
    {
        mod = new TestMpeModulator(&mc, "GlideMPE");
        mod->setParentProcessor(&mc.root);
        mc.root.children.add(mod);
        other = new TestMpeModulator(&mc, "PitchBend");
        other->setParentProcessor(&mc.root);
        mc.root.children.add(other);
        mpe.addListener(&recorder);
        recorder.calls.clear();
    }

    Controller mc;
    MPEData& mpe { mc.getMidiControllerAutomationHandler().getMPEData() };
    TestMpeModulator* mod = nullptr;
    TestMpeModulator* other = nullptr;
    Recorder recorder;
};
} // namespace

TEST_F(MPETest, EnablingTwiceTellsOnceButQueuesTheResetMessagesEachTime)
{
    auto& handler = mc.getMidiControllerAutomationHandler();

    for (int i = 0; i < 2; ++i)
    {
        mc.takeMidiInputSeen();
        mpe.setEnabled(true);
        juce::MidiBuffer b;
        handler.processMidiBuffer(b);

        juce::StringArray seen;

        for (auto m : b)
            seen.add(juce::String::toHexString(m.data, m.numBytes));

        EXPECT_EQ(seen, juce::StringArray({ "b0 4a 40", "e0 00 40" }));
    }

    EXPECT_EQ(recorder.calls, juce::StringArray({ "mode:on" }));
    EXPECT_TRUE(mpe.isEnabled());
}

TEST_F(MPETest, AssigningTellsTheModulatorAtOnceAndOthersLater)
{
    mpe.addListener(mod);
    mpe.setEnabled(true);
    recorder.calls.clear();

    mpe.assignModulator(mod, juce::dontSendNotification);
    mpe.assignModulator(mod, juce::sendNotification);
    EXPECT_EQ(mpe.getNumAssigned(), 1);
    EXPECT_EQ(mod->ownAssignCalls, 1);
    EXPECT_FALSE(mod->isBypassed());
    mivo::test::pumpMessages(50);
    EXPECT_TRUE(recorder.calls.isEmpty());

    mpe.unassignModulator(mod);
    mpe.assignModulator(mod, juce::sendNotification);
    mivo::test::pumpUntil([&]() { return recorder.calls.size() >= 2; });
    EXPECT_EQ(recorder.calls, juce::StringArray({ "-GlideMPE", "+GlideMPE" }));

    recorder.calls.clear();
    mpe.unassignModulator(other);
    EXPECT_EQ(recorder.calls, juce::StringArray({ "set" })) << "an unassigned modulator tells the set changed";

    mpe.assignModulator(&mc.root, juce::sendNotification);
    EXPECT_EQ(mpe.getNumAssigned(), 1) << "only MPE modulators take part";
    mpe.removeListener(mod);
}

TEST_F(MPETest, ExportStripsTypeIntensityAndTheFirstChildren)
{
    mpe.setEnabled(true);
    mpe.assignModulator(mod, juce::dontSendNotification);
    mpe.assignModulator(other, juce::dontSendNotification);
    mc.root.children.removeObject(other);

    const auto v = mpe.exportAsValueTree();
    EXPECT_TRUE(v.hasType("MPEData"));
    EXPECT_TRUE((bool) v["Enabled"]);
    ASSERT_EQ(v.getNumChildren(), 1);
    const auto c = v.getChild(0);
    EXPECT_EQ(c["ID"].toString(), "GlideMPE");
    EXPECT_FALSE(c.hasProperty("Type"));
    EXPECT_FALSE(c.hasProperty("Intensity"));
    EXPECT_EQ(c.getNumChildren(), 0);
}

TEST_F(MPETest, RestoreClearsAssignsAndTellsEveryListener)
{
    mpe.assignModulator(other, juce::dontSendNotification);
    mod->gain = 0.3f;

    juce::ValueTree state("MPEData");
    state.setProperty("Enabled", true, nullptr);
    juce::ValueTree child("Processor");
    child.setProperty("ID", "GlideMPE", nullptr);
    child.setProperty("Gain", 0.7f, nullptr);
    state.appendChild(child, nullptr);
    juce::ValueTree missing("Processor");
    missing.setProperty("ID", "NotThere", nullptr);
    state.appendChild(missing, nullptr);

    mpe.restoreFromValueTree(state);
    mivo::test::pumpUntil([&]() { return recorder.calls.contains("restored"); });

    EXPECT_TRUE(mpe.isEnabled());
    EXPECT_TRUE(other->isBypassed()) << "the cleared modulator is bypassed";
    EXPECT_FALSE(mpe.isAssigned(other));
    EXPECT_TRUE(mpe.isAssigned(mod));
    EXPECT_FLOAT_EQ(mod->gain.load(), 0.7f);
    EXPECT_GE(mod->resets, 1);
    EXPECT_EQ(recorder.calls.joinIntoString(","), "mode:on,restored");
}

TEST_F(MPETest, ResetAndDeletionAndNames)
{
    mpe.setEnabled(true);
    mpe.assignModulator(mod, juce::dontSendNotification);
    EXPECT_EQ(mpe.getUnassignedModulatorIds(false), juce::StringArray({ "PitchBend" }));
    EXPECT_EQ(mpe.getUnassignedModulatorIds(true), juce::StringArray({ "Pitch Bend" }));
    EXPECT_EQ(mpe.findModulatorById("GlideMPE"), mod);
    EXPECT_EQ(mpe.findModulatorById("Root"), nullptr);

    EXPECT_EQ(MPEData::makeDisplayName("GlideMPE"), "Glide");
    EXPECT_EQ(MPEData::makeDisplayName("pitchbendmpe"), "pitchbendmpe");
    EXPECT_EQ(MPEData::makeDisplayName("timbre"), "timbre");

    recorder.calls.clear();
    mpe.resetState();
    EXPECT_FALSE(mpe.isEnabled());
    EXPECT_EQ(mpe.getNumAssigned(), 0);
    EXPECT_TRUE(mod->isBypassed());
    mivo::test::pumpUntil([&]() { return recorder.calls.contains("mode:off"); });
    EXPECT_TRUE(recorder.calls.contains("mode:off"));

    mpe.assignModulator(other, juce::dontSendNotification);
    other->sendDeleteMessage();
    EXPECT_EQ(mpe.getNumAssigned(), 0) << "a deleted modulator leaves the list";
}

TEST_F(MPETest, APresetCarriesTheMpeState)
{
    mpe.setEnabled(true);
    mpe.assignModulator(mod, juce::dontSendNotification);

    juce::ValueTree preset("Preset");
    mc.getUserPresetHandler().storeStateManagers(preset, "MPEData");
    ASSERT_TRUE(preset.getChildWithName("MPEData").isValid());

    mpe.resetState();
    mc.getUserPresetHandler().loadUserPresetTree(preset, false);
    mivo::test::pumpUntil([&]() { return mpe.isAssigned(mod); });
    EXPECT_TRUE(mpe.isEnabled());
    EXPECT_TRUE(mpe.isAssigned(mod));
}

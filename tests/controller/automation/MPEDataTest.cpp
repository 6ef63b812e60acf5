/*
 * Checks how MPE state is switched, assigned, exported, restored and stored in a preset, using a
 * real controller whose root holds two MPE modulators. A recording listener turns callbacks into
 * short texts, so a test compares their order and number in one step. State changes can be read
 * back at once, while many listener calls arrive through the message loop, so tests pump messages
 * before they look for those. Each test gets its own fixture, and with it a fresh controller and
 * an empty record.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/automation/AutomationTestHelpers.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "modules/modulators/MPEModulator.h"

using namespace mivo;
using namespace mivo::automation_test;

namespace
{
struct Recorder : public MPEData::Listener
{
    void onMpeModeChanged(bool on) override { calls.add(on ? "mode:on" : "mode:off"); }
    // The modulator is dereferenced here, so the callback relies on a live, non-null pointer.
    void onMpeModulatorAssigned(MPEModulator* m, bool added) override { calls.add((added ? "+" : "-") + m->getId()); }
    void onMpeStateRestored() override { calls.add("restored"); }
    void onMpeModulatorSetChanged() override { calls.add("set"); }
    juce::StringArray calls;
};

/** The engine's MPE modulator, counting the calls that concern itself. */
struct CountingMpe : public MPEModulator
{
    CountingMpe(MainController* mc, const juce::String& id) : MPEModulator(mc, id, 4, Modulation::GainMode) {}

    void onMpeModulatorAssigned(MPEModulator* m, bool added) override
    {
        // Calls about other modulators are passed on uncounted, so the counter shows how often
        // this one was told about itself.
        if (m == this)
            ++ownAssignCalls;

        // The base implementation still runs, so counting does not replace the modulator's own
        // reaction.
        MPEModulator::onMpeModulatorAssigned(m, added);
    }

    int ownAssignCalls = 0;
};

/** A root that holds any module: here the engine's own MPE modulators. */
struct MpeController : public MainController
{
    struct Root : public RootChain
    {
        using RootChain::RootChain;
        Processor* getChildProcessor(int i) override { return modules[i]; }
        const Processor* getChildProcessor(int i) const override { return modules[i]; }
        int getNumChildProcessors() const override { return modules.size(); }

        // The returned pointer is only borrowed: modules owns the object and deletes it on removal
        // or clear.
        CountingMpe* addMpe(const juce::String& id)
        {
            auto m = new CountingMpe(getMainController(), id);
            m->setParentProcessor(this);
            modules.add(m);
            return m;
        }

        juce::OwnedArray<Processor> modules;
    };

    MpeController() : root(this) {}
    // The modules are deleted while root and the controller base are still whole, and before the
    // kill state moves to ShutDown.
    ~MpeController() override
    {
        root.modules.clear();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    Root root;
};

struct MPETest : public ::testing::Test
{
    MPETest()
    {
        mod = mc.root.addMpe("GlideMPE");
        other = mc.root.addMpe("PitchBend");
        mpe.addListener(&recorder);
        // Whatever adding the listener may have recorded is dropped, so every test starts from an
        // empty list.
        recorder.calls.clear();
    }

    float smoothing(MPEModulator* m) const { return m->getAttribute(MPEModulator::SmoothingTime); }

    MpeController mc;
    // Bound through mc during member initialisation, so mc has to stay declared above it.
    MPEData& mpe { mc.getMidiControllerAutomationHandler().getMPEData() };
    CountingMpe* mod = nullptr;
    CountingMpe* other = nullptr;
    Recorder recorder;
};
} // namespace

TEST_F(MPETest, EnablingTwiceTellsOnceButQueuesTheResetMessagesEachTime)
{
    auto& handler = mc.getMidiControllerAutomationHandler();

    // The second round enables what is already enabled: the listener must stay silent, but the
    // block must carry the reset messages again.
    for (int i = 0; i < 2; ++i)
    {
        mc.takeMidiInputSeen();
        mpe.setEnabled(true);
        juce::MidiBuffer b;
        handler.processMidiBuffer(b);

        juce::StringArray seen;

        for (auto m : b)
            seen.add(juce::String::toHexString(m.data, m.numBytes));

        // The bytes are controller 74 (4a) at 64 (40) and a centred pitch wheel on channel 1: low
        // part 00, high part 40, so 64 * 128 = 8192.
        EXPECT_EQ(seen, juce::StringArray({ "b0 4a 40", "e0 00 40" }));
    }

    EXPECT_EQ(recorder.calls, juce::StringArray({ "mode:on" }));
    EXPECT_TRUE(mpe.isEnabled());
}

// A host that stopped processing takes no blocks: switching (or restoring, as every preset load
// does) again and again must not pile up the same reset messages, but anything queued in between
// still gets them once more after it.
TEST_F(MPETest, ResetMessagesWaitOnceUntilABlockTakesThem)
{
    auto& handler = mc.getMidiControllerAutomationHandler();

    // Hands the handler an empty buffer, as one audio block would, and returns what was queued as
    // hex texts.
    const auto takeBlock = [&handler] {
        juce::MidiBuffer b;
        handler.processMidiBuffer(b);
        juce::StringArray seen;

        for (auto m : b)
            seen.add(juce::String::toHexString(m.data, m.numBytes));

        return seen;
    };

    const juce::StringArray reset { "b0 4a 40", "e0 00 40" };

    // Even rounds enable and odd ones disable, so round 99 leaves MPE off. A hundred switches with
    // no block in between must still leave a single pair of messages.
    for (int i = 0; i < 100; ++i)
        mpe.setEnabled(i % 2 == 0);

    EXPECT_EQ(takeBlock(), reset);
    // The first block emptied the queue, so the next one gets nothing.
    EXPECT_TRUE(takeBlock().isEmpty());

    mpe.setEnabled(true);
    // Value 100 is 64 in hex. This message ends the run of waiting resets, so the next switch
    // queues a new pair behind it, and the last switch adds none because that pair is still at the
    // end.
    handler.queueMidiMessage(juce::MidiMessage::controllerEvent(1, 74, 100));
    mpe.setEnabled(true);
    mpe.setEnabled(false);
    EXPECT_EQ(takeBlock(), juce::StringArray({ "b0 4a 40", "e0 00 40", "b0 4a 64", "b0 4a 40", "e0 00 40" }));
    EXPECT_FALSE(mpe.isEnabled());
}

TEST_F(MPETest, AssigningTellsTheModulatorAtOnceAndOthersLater)
{
    // The modulator is now also a listener, so it could hear of its own assignment twice: directly
    // and through the list. The counter must still read 1.
    mpe.addListener(mod);
    mpe.setEnabled(true);
    recorder.calls.clear();

    mpe.assignModulator(mod, juce::dontSendNotification);
    mpe.assignModulator(mod, juce::sendNotification);
    EXPECT_EQ(mpe.getNumAssigned(), 1);
    EXPECT_EQ(mod->ownAssignCalls, 1);
    EXPECT_FALSE(mod->isBypassed());
    // Gives a late callback time to arrive, since an empty record checked at once would prove
    // nothing.
    mivo::test::pumpMessages(50);
    EXPECT_TRUE(recorder.calls.isEmpty());

    // Both changes reach the listener later, but in the order they were made.
    mpe.unassignModulator(mod);
    mpe.assignModulator(mod, juce::sendNotification);
    mivo::test::pumpUntil([&]() { return recorder.calls.size() >= 2; });
    EXPECT_EQ(recorder.calls, juce::StringArray({ "-GlideMPE", "+GlideMPE" }));

    recorder.calls.clear();
    mpe.unassignModulator(other);
    // No messages are pumped before this check, so this callback has to come synchronously.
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
    // This deletes the modulator, so other dangles from here on. The export must list just the one
    // that still exists.
    mc.root.modules.removeObject(other);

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
    // Assigned beforehand so that the restore has something to clear.
    mpe.assignModulator(other, juce::dontSendNotification);
    mod->setAttribute(MPEModulator::SmoothingTime, 300.0f, juce::dontSendNotification);
    other->setAttribute(MPEModulator::SmoothingTime, 10.0f, juce::dontSendNotification);

    juce::ValueTree state("MPEData");
    state.setProperty("Enabled", true, nullptr);
    auto child = mod->exportAsValueTree();
    // The live modulator is at 300 and the tree says 50, so a result of 50 can only come from the
    // tree.
    child.setProperty("SmoothingTime", 50.0f, nullptr);
    state.appendChild(child, nullptr);
    // An ID without a module must be passed over without stopping the rest of the restore.
    juce::ValueTree missing("Processor");
    missing.setProperty("ID", "NotThere", nullptr);
    state.appendChild(missing, nullptr);

    mpe.restoreFromValueTree(state);
    mivo::test::pumpUntil([&]() { return recorder.calls.contains("restored"); });

    EXPECT_TRUE(mpe.isEnabled());
    EXPECT_TRUE(other->isBypassed()) << "the cleared modulator is bypassed";
    EXPECT_FALSE(mpe.isAssigned(other));
    EXPECT_TRUE(mpe.isAssigned(mod));
    EXPECT_FLOAT_EQ(smoothing(mod), 50.0f);
    EXPECT_FLOAT_EQ(smoothing(other), MPEModulator::defaultSmoothingTime) << "every MPE modulator is reset first";
    // Neither the cleared nor the newly assigned modulator is reported by itself; "restored"
    // stands for both.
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

    // The suffix is cut only in capitals, so "pitchbendmpe" comes back unchanged.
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
    // Only the message is sent; root still owns the object. The list must drop it at once, without
    // pumping.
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

    // Wiping the state first means that what is found after the load came from the preset.
    mpe.resetState();
    mc.getUserPresetHandler().loadUserPresetTree(preset, false);
    mivo::test::pumpUntil([&]() { return mpe.isAssigned(mod); });
    EXPECT_TRUE(mpe.isEnabled());
    EXPECT_TRUE(mpe.isAssigned(mod));
}

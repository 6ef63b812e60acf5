/*
 * Checks macro controls end to end: their values are mapped onto module parameters or automation
 * slots, saved to a ValueTree and read back, and their connections are reported to listeners. The
 * fixture builds eight gain modules, a manager and a broadcaster that works on both, and tests
 * read a module's gain to see what a macro did. Macro values run from 0 to 127 and are scaled to
 * 0..1 before a connection's range, skew and inversion apply. Loading tests edit the saved tree by
 * hand to feed in stale, missing or malformed values.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/automation/AutomationTestHelpers.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace mivo;
using namespace mivo::automation_test;

namespace
{
// Writes a connection change as "macro:module:parameter:sign", so "2:Gain0:0:+" is macro 2 gaining
// parameter 0 of Gain0. The processor is dereferenced for its ID and must be alive during the
// call.
struct RecordingListener : public MacroControlBroadcaster::MacroConnectionListener
{
    void onMacroConnectionChanged(int macroIndex, Processor* p, int parameterIndex, bool added) override
    {
        calls.add(juce::String(macroIndex) + ":" + p->getId() + ":" + juce::String(parameterIndex) + ":"
                  + (added ? "+" : "-"));
    }

    juce::StringArray calls;
};

struct MacroTest : public ::testing::Test
{
    MacroTest()
    {
        for (int i = 0; i < 8; ++i)
        {
            // The array index matches the number in the name, so gains[3] is "Gain3". The root
            // keeps the modules; the array only borrows them.
            gains.add(mc.root.add("Gain" + juce::String(i)));
        }

        // This runs after the member initialisers, so macros was already built with the address of
        // manager when the chain is set.
        manager.macroChain = &mc.root;
        macros.addMacroConnectionListener(&listener);
    }

    // Declaration order matters: macros takes references to mc and manager and must come after
    // both. The listener goes first on destruction without leaving, which the broadcaster
    // tolerates.
    Controller mc;
    juce::Array<GainModule*> gains;
    MacroManager manager;
    MacroControlBroadcaster macros { mc.root, &manager };
    RecordingListener listener;
};
} // namespace

TEST_F(MacroTest, NewBroadcasterHasEightEmptyMacros)
{
    for (int i = 0; i < 8; ++i)
    {
        auto m = macros.getMacroControlData(i);
        ASSERT_NE(m, nullptr);
        // Indices start at 0 but default names at 1, so macro 0 is "Macro 1".
        EXPECT_EQ(m->getMacroName(), "Macro " + juce::String(i + 1));
        EXPECT_EQ(m->getValue(), 0.0f);
        EXPECT_EQ(m->getMidiController(), -1);
        EXPECT_EQ(m->getNumParameters(), 0);
    }

    // Out-of-range indices give nullptr on both sides, so callers can probe without checking the
    // range first.
    EXPECT_EQ(macros.getMacroControlData(8), nullptr);
    EXPECT_EQ(macros.getMacroControlData(-1), nullptr);
}

TEST_F(MacroTest, EightMacrosDriveTheirTargets)
{
    // The third number is the range's interval. It does not round what a macro writes: value 64 is
    // expected to give 640 / 127, about 5.04, and not 5.
    for (int i = 0; i < 8; ++i)
        macros.connectParameter(i, "Gain" + juce::String(i), 0, "Gain", { 0.0, 10.0, 1.0 });

    struct Case { float macro; bool inverted; float expected; };
    // Values outside 0..127 are clamped, so 300 acts like 127 and gives 10, and -5 acts like 0.
    // Inversion swaps the ends: 127 gives 0 and 0 gives 10.
    const Case cases[] = { { 127.0f, false, 10.0f }, { 0.0f, false, 0.0f }, { 127.0f, true, 0.0f },
                           { 0.0f, true, 10.0f }, { 64.0f, false, 640.0f / 127.0f }, { 300.0f, false, 10.0f },
                           { -5.0f, false, 0.0f } };

    for (const auto& c : cases)
    {
        for (int i = 0; i < 8; ++i)
        {
            // The flag is set before the value so that the value is mapped with it.
            macros.getMacroControlData(i)->getParameter(0)->setInverted(c.inverted);
            macros.setMacroValue(i, c.macro, juce::dontSendNotification);
            EXPECT_NEAR(gains[i]->gain, c.expected, 1.0e-5) << "macro " << i << " value " << c.macro;
        }
    }

    macros.setMacroValue(9, 10.0f, juce::sendNotification); // ignored
    EXPECT_EQ(macros.getMacroIndexFor(gains[3], 0), 3);
    // The module is connected, but not with this parameter: a match needs both, and no match gives
    // -1.
    EXPECT_EQ(macros.getMacroIndexFor(gains[3], 1), -1);
}

TEST_F(MacroTest, SaveWritesTheStoredFormatAndLoadRestoresIt)
{
    // The range is start 0, end 2, interval 0.5 and skew 0.3; the skew is checked again after the
    // load.
    macros.connectParameter(2, "Gain1", 0, "Gain", { 0.0, 2.0, 0.5, 0.3 });
    auto m = macros.getMacroControlData(2);
    m->setMacroName("Tone");
    m->setMidiController(74);
    // Narrows the active range only from below: it is saved as low 0.5 while high stays 2.0.
    m->getParameter(0)->setRangeStart(0.5);
    m->getParameter(0)->setInverted(true);
    macros.setMacroValue(2, 64.0f, juce::dontSendNotification);

    juce::ValueTree parent("Preset");
    macros.saveMacrosToValueTree(parent);
    auto mcTree = parent.getChildWithName("macro_controls");
    ASSERT_TRUE(mcTree.isValid());
    ASSERT_EQ(mcTree.getNumChildren(), 8);

    auto macro = mcTree.getChild(2);
    EXPECT_EQ(macro.getType().toString(), "macro");
    EXPECT_EQ(macro["name"].toString(), "Tone");
    EXPECT_EQ(macro["value"].toString(), "64.0");
    EXPECT_EQ(macro["midi_cc"].toString(), "74");
    EXPECT_EQ(mcTree.getChild(0)["midi_cc"].toString(), "-1");

    auto p = macro.getChild(0);
    EXPECT_EQ(p.getType().toString(), "controlled_parameter");
    // A ValueTree keeps properties in the order they were first set, so moving a write in the
    // saving code changes the stored format and fails here.
    const char* order[] = { "id", "parameter", "parameter_name", "min", "max", "low", "high", "skew", "step",
                            "inverted", "readonly" };
    ASSERT_EQ(p.getNumProperties(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(p.getPropertyName(i).toString(), order[i]);
    EXPECT_EQ(p["id"].toString(), "Gain1");
    EXPECT_EQ(p["low"].toString(), "0.5");
    EXPECT_EQ(p["high"].toString(), "2.0");
    EXPECT_EQ(p["inverted"].toString(), "1");
    // Nobody asked for read-only: a connection made through connectParameter has it by default.
    EXPECT_EQ(p["readonly"].toString(), "1");

    // Clears names and connections, so that whatever is found after the load was read from the
    // tree.
    macros.resetAllMacros();
    EXPECT_EQ(macros.getMacroControlData(2)->getNumParameters(), 0);
    EXPECT_EQ(macros.getMacroControlData(2)->getMacroName(), "Macro 3");

    // 99 lies outside the range 0.5..2.0, so the gain only passes the later check if loading
    // drives the target again.
    gains[1]->gain = 99.0f;
    macros.loadMacrosFromValueTree(parent, false);
    m = macros.getMacroControlData(2);
    EXPECT_EQ(m->getMacroName(), "Tone");
    EXPECT_EQ(m->getMidiController(), 74);
    // Loading also hands the controller number to the manager, not just to the macro itself.
    EXPECT_EQ(manager.macroControllerNumbers[2], 74);
    ASSERT_EQ(m->getNumParameters(), 1);
    EXPECT_EQ(m->getParameter(0)->getProcessor(), gains[1]);
    EXPECT_TRUE(m->getParameter(0)->isInverted());
    // The expected gain comes from the connection's own mapping of 64 / 127, so skew, inversion
    // and the raised start are all included.
    EXPECT_NEAR(gains[1]->gain, m->getParameter(0)->getParameterValue(64.0 / 127.0), 1.0e-6);
    EXPECT_NEAR(m->getParameter(0)->getParameterRange().skew, 0.3, 1.0e-9);
}

TEST_F(MacroTest, LoadNeedsEightMacrosAndBadSkewNeverGivesNaN)
{
    juce::ValueTree parent("Preset");
    macros.saveMacrosToValueTree(parent);
    auto tree = parent.getChildWithName("macro_controls");
    // Value and name are both changed to tell apart which of them an incomplete tree still
    // delivers.
    tree.getChild(0).setProperty("value", 100.0, nullptr);
    tree.getChild(0).setProperty("name", "Changed", nullptr);

    juce::ValueTree cp("controlled_parameter");
    cp.setProperty("id", "Gain0", nullptr);
    cp.setProperty("parameter", 5, nullptr); // stale index: re-resolved by name
    cp.setProperty("parameter_name", "Gain", nullptr);
    cp.setProperty("skew", "nan", nullptr);
    tree.getChild(0).appendChild(cp, nullptr);

    // A deep copy, so taking a macro away leaves the full tree intact for the second half.
    auto seven = parent.createCopy();
    seven.getChildWithName("macro_controls").removeChild(7, nullptr);
    // With only seven macros, names and connections are refused as a whole. The flag set to true
    // still lets the values through, so macro 0 reads 100 but keeps its name.
    macros.loadMacrosFromValueTree(seven, true);
    EXPECT_EQ(macros.getMacroControlData(0)->getMacroName(), "Macro 1");
    EXPECT_EQ(macros.getMacroControlData(0)->getNumParameters(), 0);
    EXPECT_EQ(macros.getMacroControlData(0)->getValue(), 100.0f);

    macros.loadMacrosFromValueTree(parent, false);
    auto c = macros.getMacroControlData(0)->getParameter(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getParameterIndex(), 0);
    // The tree has no such property, so this is the default for a stored connection.
    EXPECT_TRUE(c->isReadOnly());
    EXPECT_EQ(c->getParameterRange().skew, 1.0);
    EXPECT_FALSE(std::isnan(gains[0]->gain.load()));
    // Without stored limits the range is 0..1, and the bad skew became 1, so the mapping is
    // linear: 100 / 127, about 0.787.
    EXPECT_NEAR(gains[0]->gain, 100.0f / 127.0f, 1.0e-5);
}

TEST_F(MacroTest, ConnectionMessagesAndOneConnectionPerMacro)
{
    macros.connectParameter(2, "Gain0", 0, "Gain", {});
    EXPECT_EQ(listener.calls, juce::StringArray("2:Gain0:0:+"));

    // Connecting a parameter that macro 2 already drives moves it to macro 5. The new connection
    // is told at once and the old one is dropped through the message loop, so for a moment both
    // exist.
    macros.connectParameter(5, "Gain0", 0, "Gain", {});
    EXPECT_EQ(listener.calls, juce::StringArray({ "2:Gain0:0:+", "5:Gain0:0:+" })) << "the removal comes later";
    mivo::test::pumpUntil([&] { return listener.calls.size() == 3; }, 2000);
    EXPECT_EQ(listener.calls[2], "2:Gain0:0:-");
    EXPECT_EQ(macros.getMacroControlData(2)->getNumParameters(), 0);

    manager.oneConnectionPerMacro = true;
    listener.calls.clear();
    macros.getMacroControlData(0)->addParameter(gains[1], 0, "Gain", {}, false, false, juce::sendNotificationSync);
    // With this option on, a second connection replaces the first: the old one is removed and
    // reported before the new one is added, all within the call.
    macros.getMacroControlData(0)->addParameter(gains[2], 0, "Gain", {}, false, false, juce::sendNotificationSync);
    EXPECT_EQ(listener.calls, juce::StringArray({ "0:Gain1:0:+", "0:Gain1:0:-", "0:Gain2:0:+" }));
    EXPECT_EQ(macros.getMacroControlData(0)->getNumParameters(), 1);
}

TEST_F(MacroTest, EachListenerHearsAChangeOnceUntilItLeaves)
{
    // Listeners join and leave in any order; one added twice hears a change once.
    std::vector<std::unique_ptr<RecordingListener>> others;

    // Each listener lives on the heap, so the pointers handed out stay valid when the vector
    // grows.
    for (int i = 0; i < 5; ++i)
        macros.addMacroConnectionListener(others.emplace_back(std::make_unique<RecordingListener>()).get());

    macros.addMacroConnectionListener(others[2].get());
    macros.addMacroConnectionListener(&listener);
    macros.removeMacroConnectionListener(others[1].get());
    macros.removeMacroConnectionListener(others[4].get());
    // Removing a listener that has already left must do nothing.
    macros.removeMacroConnectionListener(others[4].get());

    // One that goes without leaving is skipped.
    others[3].reset();

    const auto added = juce::StringArray("1:Gain0:0:+");
    macros.getMacroControlData(1)->addParameter(gains[0], 0, "Gain", {}, false, false, juce::sendNotificationSync);
    // At this point the fixture's listener and numbers 0 and 2 remain. The fixture's one and
    // number 2 were added twice, yet each records a single line.
    EXPECT_EQ(listener.calls, added);
    EXPECT_EQ(others[0]->calls, added);
    EXPECT_EQ(others[2]->calls, added);
    EXPECT_TRUE(others[1]->calls.isEmpty());
    EXPECT_TRUE(others[4]->calls.isEmpty());

    // A listener that left can come back.
    macros.addMacroConnectionListener(others[1].get());
    macros.removeMacroConnectionListener(others[0].get());
    macros.removeAllConnectionsTo(gains[0]);
    // It was away when the connection was added, so it hears only the removal; nothing is replayed
    // on joining.
    EXPECT_EQ(others[1]->calls, juce::StringArray("1:Gain0:0:-"));
    EXPECT_EQ(others[0]->calls, added);
    EXPECT_EQ(others[2]->calls, juce::StringArray({ "1:Gain0:0:+", "1:Gain0:0:-" }));
}

TEST_F(MacroTest, RemovingAProcessorDropsItsConnectionsFromAllMacros)
{
    // Adding directly to each macro skips the move that connectParameter makes, so one parameter
    // can hang on all eight. Nothing is sent here, so the eight calls counted below come from the
    // removal.
    for (int i = 0; i < 8; ++i)
        macros.getMacroControlData(i)->addParameter(gains[4], 0, "Gain", {}, false, false, juce::dontSendNotification);

    macros.removeAllConnectionsTo(gains[4]);
    EXPECT_EQ(listener.calls.size(), 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(macros.getMacroControlData(i)->getNumParameters(), 0);
}

// One thread keeps driving macro 0 while the other rebuilds its connection list. No gain is
// compared: the test is that both can run together without harm and that the list ends up empty.
TEST_F(MacroTest, AudioThreadValuesNeverMeetAChangingConnectionList)
{
    std::atomic<bool> stop { false };

    std::thread audio([&] {
        float v = 0.0f;
        // The value wraps at 128, so it runs 1, 2 and so on to 127, then 0 again, and never leaves
        // the macro range.
        while (! stop.load())
            macros.setMacroValue(0, v = std::fmod(v + 1.0f, 128.0f), juce::dontSendNotification);
    });

    for (int round = 0; round < 300; ++round)
    {
        for (int i = 0; i < 8; ++i)
            macros.getMacroControlData(0)->addParameter(gains[i], 0, "Gain", {}, false, false, juce::dontSendNotification);

        // Removing index 0 moves the later connections down, so the loop empties the list from the
        // front.
        while (macros.getMacroControlData(0)->getNumParameters() > 0)
            macros.getMacroControlData(0)->removeParameter(0, juce::dontSendNotification);
    }

    // The thread ends only when it sees this flag and uses locals by reference, so it must be
    // stopped and joined before the test returns.
    stop = true;
    audio.join();
    EXPECT_EQ(macros.getMacroControlData(0)->getNumParameters(), 0);
}

TEST_F(MacroTest, OnlyNotifyingValuesPostTheChainsChangeMessage)
{
    // The chain's editor: a change message is posted for the listeners a broadcaster has.
    struct ChainListener : public SafeChangeListener
    {
        void changeListenerCallback(SafeChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } chainEditor;

    mc.root.addChangeListener(&chainEditor);
    macros.connectParameter(3, "Gain3", 0, "Gain", {});
    // Connecting may leave a message of its own. It is delivered first, so the count taken below
    // is a clean baseline.
    mivo::test::pumpMessages(50);
    ASSERT_FALSE(mc.root.isChangeMessagePending());
    const int callsBefore = chainEditor.calls;

    macros.setMacroValue(3, 127.0f, juce::dontSendNotification);
    EXPECT_FALSE(mc.root.isChangeMessagePending());
    // The target still follows: leaving out the notification silences the message, not the value.
    EXPECT_FLOAT_EQ(gains[3]->gain, 1.0f);

    macros.setMacroValue(3, 0.0f, juce::sendNotification);
    EXPECT_TRUE(mc.root.isChangeMessagePending());
    EXPECT_FLOAT_EQ(gains[3]->gain, 0.0f);

    mivo::test::pumpMessages(50);
    EXPECT_EQ(chainEditor.calls, callsBefore + 1);
}

TEST_F(MacroTest, CustomAutomationConnectionsDriveSlotsAndResolveByName)
{
    AutomationSlots slots;
    // Has to be set before the connection is made, since the slots are reached through the
    // manager.
    manager.customAutomation = &slots;

    // The last flag marks custom automation, so index 1 means slot 1 and not the module's
    // parameter 1. With the range 0..2, a full macro writes 2 into that slot.
    macros.getMacroControlData(1)->addParameter(gains[0], 1, "Reso", { 0.0, 2.0 }, false, true,
                                                juce::dontSendNotification);
    macros.setMacroValue(1, 127.0f, juce::dontSendNotification);
    EXPECT_FLOAT_EQ(slots.values[1], 2.0f);
    EXPECT_FLOAT_EQ(gains[0]->gain, 1.0f) << "the module's own attribute is not touched";
    EXPECT_EQ(macros.getMacroIndexForCustomAutomation("Reso"), 1);
    EXPECT_EQ(macros.getMacroIndexForCustomAutomation("Cutoff"), -1);
    // Looking up by module skips custom automation, even when module and index are those the
    // connection was made with.
    EXPECT_EQ(macros.getMacroIndexFor(gains[0], 1), -1);

    // A stored connection whose name is a slot id becomes a custom automation connection.
    juce::ValueTree parent("Preset");
    macros.saveMacrosToValueTree(parent);
    auto p = parent.getChildWithName("macro_controls").getChild(1).getChild(0);
    // The stored index stays 1 and only the name changes. On loading the name wins, so the
    // connection ends at slot 0, which then receives the saved value 127 as 2.
    p.setProperty("parameter_name", "Cutoff", nullptr);
    macros.loadMacrosFromValueTree(parent, false);

    auto c = macros.getMacroControlData(1)->getParameter(0);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isCustomAutomation());
    EXPECT_EQ(c->getParameterIndex(), 0);
    EXPECT_FLOAT_EQ(slots.values[0], 2.0f);
}

TEST_F(MacroTest, ConnectionsOfDeletedModulesAreInertAndNotSaved)
{
    auto doomed = mc.root.add("Doomed");
    macros.connectParameter(0, "Doomed", 0, "Gain", {});
    macros.connectParameter(0, "Gain1", 0, "Gain", {});
    // This deletes the module while macro 0 still refers to it. The connection stays in the list,
    // so the indices of later ones do not shift, but it counts as dangling.
    mc.root.children.removeObject(doomed);

    auto m = macros.getMacroControlData(0);
    ASSERT_EQ(m->getNumParameters(), 2);
    EXPECT_TRUE(m->isDanglingParameter(0));
    EXPECT_FALSE(m->isDanglingParameter(1));
    // Driving the macro has to step over the dead connection and still reach Gain1 behind it.
    macros.setMacroValue(0, 127.0f, juce::dontSendNotification);
    EXPECT_FLOAT_EQ(gains[1]->gain, 1.0f);

    juce::ValueTree parent("Preset");
    macros.saveMacrosToValueTree(parent);
    auto saved = parent.getChildWithName("macro_controls").getChild(0);
    // Saving leaves dangling connections out, so the saved list can be shorter than the one in
    // memory.
    ASSERT_EQ(saved.getNumChildren(), 1);
    EXPECT_EQ(saved.getChild(0)["id"].toString(), "Gain1");
}

TEST_F(MacroTest, MacroPointersStayValidAcrossALoad)
{
    auto before = macros.getMacroControlData(4);
    juce::ValueTree parent("Preset");
    macros.saveMacrosToValueTree(parent);
    parent.getChildWithName("macro_controls").getChild(4).setProperty("name", "Loaded", nullptr);

    macros.loadMacrosFromValueTree(parent, false);
    // Loading refills the existing macro objects instead of replacing them, so code may hold on to
    // such a pointer.
    EXPECT_EQ(macros.getMacroControlData(4), before);
    EXPECT_EQ(before->getMacroName(), "Loaded");
}

TEST_F(MacroTest, StoredSkewMustBePositiveAndFinite)
{
    const char* skews[] = { "nan", "0", "-2", "inf", "abc" };

    for (auto skew : skews)
    {
        juce::ValueTree parent("Preset");
        macros.saveMacrosToValueTree(parent);
        auto macro = parent.getChildWithName("macro_controls").getChild(6);
        // 64 lies between the ends of the range, where the skew takes part in the mapping.
        macro.setProperty("value", 64.0, nullptr);

        juce::ValueTree cp("controlled_parameter");
        cp.setProperty("id", "Gain6", nullptr);
        cp.setProperty("parameter", 0, nullptr);
        cp.setProperty("parameter_name", "Gain", nullptr);
        cp.setProperty("skew", skew, nullptr);
        macro.appendChild(cp, nullptr);

        macros.loadMacrosFromValueTree(parent, false);
        auto c = macros.getMacroControlData(6)->getParameter(0);
        ASSERT_NE(c, nullptr) << skew;
        const auto s = c->getParameterRange().skew;
        // Both halves are needed: infinity is positive but not finite, and 0 or -2 is finite but
        // not positive.
        EXPECT_TRUE(std::isfinite(s) && s > 0.0) << skew;
        EXPECT_TRUE(std::isfinite(gains[6]->gain.load())) << skew;
    }
}

TEST_F(MacroTest, AStoredRangeRunningBackwardsOrEmptyIsReadAsAValidRangeWithTheSameMapping)
{
    struct Case
    {
        // min and max are the full range, low and high the active part of it. atZero and atFull
        // are the gains expected at macro values 0 and 127.
        double min, max, low, high;
        bool inverted;
        float atZero, atFull;
    };

    // In the first case 3..1 is read as 1..3 with the inversion flipped, so 0 still gives 3 and
    // 127 gives 1. In the second the stored inversion and the backwards range cancel out. In the
    // third only the full range is turned round. The last two are empty: they must become a range
    // with start below end, yet give 2 at both ends.
    const Case cases[] = {
        { 0.0, 4.0, 3.0, 1.0, false, 3.0f, 1.0f },
        { 0.0, 4.0, 3.0, 1.0, true, 1.0f, 3.0f },
        { 4.0, 0.0, 1.0, 3.0, false, 1.0f, 3.0f },
        { 0.0, 4.0, 2.0, 2.0, false, 2.0f, 2.0f },
        { 2.0, 2.0, 2.0, 2.0, true, 2.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree parent("Preset");
        macros.saveMacrosToValueTree(parent);
        juce::ValueTree cp("controlled_parameter", { { "id", "Gain5" }, { "parameter", 0 }, { "parameter_name", "Gain" },
                                                     { "min", c.min }, { "max", c.max }, { "low", c.low }, { "high", c.high },
                                                     { "inverted", c.inverted } });
        parent.getChildWithName("macro_controls").getChild(5).appendChild(cp, nullptr);
        macros.loadMacrosFromValueTree(parent, false);

        const juce::String label = juce::String(c.low) + ".." + juce::String(c.high) + (c.inverted ? " inverted" : "");
        auto* p = macros.getMacroControlData(5)->getParameter(0);
        ASSERT_NE(p, nullptr) << label;
        // juce::NormalisableRange expects its end to lie above its start, so neither a reversed
        // nor an empty range may reach it.
        EXPECT_LT(p->getParameterRange().start, p->getParameterRange().end) << label;
        EXPECT_LT(p->getTotalRange().start, p->getTotalRange().end) << label;

        // Checking both ends shows whether a range was turned round without flipping the
        // inversion, as the two gains would then be swapped.
        macros.setMacroValue(5, 0.0f, juce::dontSendNotification);
        EXPECT_NEAR(gains[5]->gain, c.atZero, 1.0e-5) << label;
        macros.setMacroValue(5, 127.0f, juce::dontSendNotification);
        EXPECT_NEAR(gains[5]->gain, c.atFull, 1.0e-5) << label;
    }
}

// The macros are read as the XML element of their tree holds them. A tree that went through that
// element (every value its attribute text, a block under its "base64:" name, a function gone)
// reads like the tree itself: the same macros, names, values, controllers and connections.
TEST_F(MacroTest, MacrosReadFromATreeAsFromItsXmlElement)
{
    // Range, skew and flags are written only when given in extra, so a case can leave them out and
    // exercise the defaults.
    auto connection = [](const juce::String& id, const juce::var& parameter, std::initializer_list<juce::NamedValueSet::NamedValue> extra) {
        juce::ValueTree c("controlled_parameter", { { "id", id }, { "parameter", parameter }, { "parameter_name", "Gain" } });

        for (const auto& e : extra)
            c.setProperty(e.name, e.value, nullptr);

        return c;
    };

    // Builds macros with the values of an untouched save, then lets fill change them. A ValueTree
    // is a shared handle, so changes made to m inside fill stay in the node that is appended.
    auto macroTree = [](int numMacros, const std::function<void(int, juce::ValueTree&)>& fill) {
        juce::ValueTree tree("macro_controls");

        for (int i = 0; i < numMacros; ++i)
        {
            juce::ValueTree m("macro", { { "name", "Macro " + juce::String(i + 1) }, { "value", "0.0" }, { "midi_cc", "-1" } });
            fill(i, m);
            tree.appendChild(m, nullptr);
        }

        return tree;
    };

    juce::Array<juce::var> list { 1, 2 };
    // The object is reference counted once a juce::var holds it. That happens a single time, for
    // macro 1, whose name property then keeps it alive.
    auto* object = new juce::DynamicObject();
    object->setProperty("a", 1);
    const juce::var method(juce::var::NativeFunction([](const juce::var::NativeFunctionArgs&) { return juce::var(); }));

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
    };

    const Case cases[] = {
        { "as saved", macroTree(8, [](int, juce::ValueTree&) {}) },
        { "typed values", macroTree(8, [&](int i, juce::ValueTree& m) {
              // Real numbers instead of texts: the values run from 0 to 73.5 and the controllers
              // from 20 to 27. Macro 3 gets the number 7 as its name, which must read like the
              // text "7".
              m.setProperty("value", 10.5 * i, nullptr);
              m.setProperty("midi_cc", i + 20, nullptr);
              m.setProperty("name", i == 3 ? juce::var(7) : juce::var("Tone"), nullptr);
              m.appendChild(connection("Gain" + juce::String(i), 0, { { "min", 0.0 }, { "max", 4.0 }, { "low", 1.0 }, { "high", 3.0 },
                                                                     { "skew", 0.5 }, { "step", 0.25 }, { "inverted", i % 2 == 0 },
                                                                     { "readonly", false } }),
                            nullptr);
          }) },
        { "texts with spaces and words", macroTree(8, [&](int i, juce::ValueTree& m) {
              m.setProperty("value", " 12.5 ", nullptr);
              // The test does not settle which of these words count as true. It only asks that the
              // tree and its XML form are read alike.
              m.appendChild(connection("Gain1", "0", { { "inverted", i == 0 ? " yes" : i == 1 ? "True" : i == 2 ? "0" : "no" },
                                                      { "readonly", i == 4 ? "t" : "false" }, { "max", "8" } }),
                            nullptr);
          }) },
        { "numbers that are not finite", macroTree(8, [&](int i, juce::ValueTree& m) {
              m.setProperty("value", i == 0 ? std::numeric_limits<double>::infinity() : std::nan(""), nullptr);
              m.appendChild(connection("Gain2", 0, { { "max", -std::numeric_limits<double>::infinity() }, { "skew", std::nan("") } }), nullptr);
          }) },
        { "lists, objects, functions and blocks", macroTree(8, [&](int i, juce::ValueTree& m) {
              m.setProperty("name", i == 0 ? juce::var(list) : i == 1 ? juce::var(object) : method, nullptr);
              m.setProperty("value", juce::var(juce::MemoryBlock("\x01\x02", 2)), nullptr);
              m.appendChild(connection("Gain3", list, { { "low", juce::var(juce::MemoryBlock(4, true)) } }), nullptr);
          }) },
        { "a missing attribute and an unknown module", macroTree(8, [&](int i, juce::ValueTree& m) {
              // Without this property the macro falls back to a default controller, which must be
              // the same both ways. Macro 0 also points at a module that does not exist, while the
              // others carry a stale index of 5.
              m.removeProperty("midi_cc", nullptr);
              m.appendChild(connection(i == 0 ? "Nowhere" : "Gain4", 5, {}), nullptr);
          }) },
        { "seven macros", macroTree(7, [](int, juce::ValueTree& m) { m.setProperty("value", 100.0, nullptr); }) },
    };

    struct Loaded
    {
        juce::String name;
        float value;
        int controller;
        std::vector<juce::String> connections;

        // The value is compared with ==, which NaN fails even against itself, so equal results
        // also show that no macro value was read as NaN.
        bool operator==(const Loaded& o) const { return name == o.name && value == o.value && controller == o.controller && connections == o.connections; }
    };

    // Puts the macros into a known state, loads the tree and returns everything a load can change
    // in a form that can be compared.
    auto loadedFrom = [this](const juce::ValueTree& tree, bool loadValuesAgain) {
        macros.resetAllMacros();

        for (int i = 0; i < 8; ++i)
            macros.setMacroValue(i, 33.0f, juce::dontSendNotification);

        juce::ValueTree parent("Preset");
        // A node can have only one parent and each case is loaded several times, so a copy is
        // attached.
        parent.appendChild(tree.createCopy(), nullptr);
        macros.loadMacrosFromValueTree(parent, loadValuesAgain);

        std::vector<Loaded> result;

        for (int i = 0; i < 8; ++i)
        {
            auto* m = macros.getMacroControlData(i);
            Loaded l { m->getMacroName(), m->getValue(), m->getMidiController(), {} };

            for (int j = 0; j < m->getNumParameters(); ++j)
            {
                const auto* c = m->getParameter(j);
                const auto r = c->getParameterRange(), t = c->getTotalRange();
                // Joins a connection into one text, including both ranges and whether its module
                // was found, so a difference in any part makes the results unequal.
                l.connections.push_back(c->getProcessorId() + "|" + juce::String(c->getParameterIndex()) + "|" + c->getParameterName() + "|"
                                        + juce::String(r.start) + "|" + juce::String(r.end) + "|" + juce::String(r.skew) + "|"
                                        + juce::String(r.interval) + "|" + juce::String(t.start) + "|" + juce::String(t.end) + "|"
                                        + juce::String((int) c->isInverted()) + juce::String((int) c->isReadOnly())
                                        + juce::String(c->getProcessor() != nullptr ? "found" : "missing"));
            }

            result.push_back(l);
        }

        return result;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The result is null when a tree has no XML form, so it is checked before it is
        // dereferenced.
        const auto xml = ValueTreeConverters::createFiniteXml(c.tree);
        ASSERT_NE(xml, nullptr);
        const auto throughXml = juce::ValueTree::fromXml(*xml);

        for (const bool again : { false, true })
        {
            const auto direct = loadedFrom(c.tree, again);
            EXPECT_TRUE(direct == loadedFrom(throughXml, again)) << (again ? "with the values again" : "once");

            // Only the case with seven macros gets here. Its values are taken when the flag is
            // true, giving 100, and otherwise the 33 set before the load remains.
            if (c.tree.getNumChildren() != 8)
                EXPECT_EQ(direct[0].value, again ? 100.0f : 33.0f) << "only the values are taken";
        }
    }

    // A name XML cannot hold makes no element: nothing is read.
    auto badName = macroTree(8, [](int, juce::ValueTree& m) { m.setProperty("value", 90.0, nullptr); });
    // Spaces are not allowed in XML attribute names, so this single property on macro 5 makes the
    // whole tree unreadable.
    badName.getChild(5).setProperty("not a name", 1, nullptr);
    ASSERT_EQ(ValueTreeConverters::createFiniteXml(badName), nullptr);
    // With no macros the empty function is never called, and loading such a tree changes nothing.
    // That makes it the reference: the bad tree must leave the same state even with the flag set,
    // so its value 90 must not appear.
    const auto before = loadedFrom(macroTree(0, {}), false);
    EXPECT_TRUE(loadedFrom(badName, true) == before);
}

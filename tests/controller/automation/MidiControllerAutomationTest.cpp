/*
 * Exercises MIDI controller automation from the incoming CC message to the written gain, using a
 * controller with two gain modules. An assignment is made in two steps: startLearning names the
 * target, then the first allowed CC in a block, or completeLearning, supplies the number. After
 * that a processed block maps each assigned value onto its target, be it a module attribute, a
 * macro or a custom slot, and by default removes the message. The later tests cover storing
 * assignments as a value tree, reading them back, and running the handler through presets and the
 * audio block.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/automation/AutomationTestHelpers.h"
#include "controller/automation/CustomAutomationData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/presets/UserPresetHandler.h"

using namespace mivo;
using namespace mivo::automation_test;

namespace
{
using Range = juce::NormalisableRange<double>;

juce::MidiBuffer ccBlock(std::initializer_list<std::pair<int, int>> ccs, int channel = 1)
{
    juce::MidiBuffer b;
    int pos = 0;

    // The position advances before it is used, so the events sit at samples 8, 16 and so on. This
    // keeps the list order and leaves room for a test to put a note in front of them.
    for (auto [number, value] : ccs)
        b.addEvent(juce::MidiMessage::controllerEvent(channel, number, value), pos += 8);

    return b;
}

int countEvents(const juce::MidiBuffer& b)
{
    int n = 0;

    for (auto m : b)
    {
        juce::ignoreUnused(m);
        ++n;
    }

    return n;
}

// With the defaults the range is linear and has no snapping: interval 0 means no steps and skew 1
// means no curve.
Range makeRange(double start, double end, double interval = 0.0, double skew = 1.0)
{
    Range r(start, end);
    r.interval = interval;
    r.skew = skew;
    return r;
}

// GoogleTest builds a new fixture for each test, so assignments and gain values never carry over
// from one test to the next.
struct MidiAutomationTest : public ::testing::Test
{
    MidiAutomationTest()
    {
        g0 = mc.root.add("G0");
        g1 = mc.root.add("G1");
    }

    // Runs both learning steps without a MIDI block, so no controller value is involved yet. A
    // macroIndex of -1 addresses the processor itself, while 0 or higher addresses that macro.
    void learn(Processor* p, int attribute, Range r, int cc, int macroIndex = -1)
    {
        handler.startLearning(p, attribute, r, macroIndex);
        handler.completeLearning(cc);
    }

    // The buffer is dropped afterwards, so tests that check whether a message was consumed build
    // their own block instead.
    void send(int cc, int value)
    {
        auto b = ccBlock({ { cc, value } });
        handler.processMidiBuffer(b);
    }

    Controller mc;
    // This refers to an object reached through mc, so mc has to stay declared before it.
    MidiControllerAutomationHandler& handler { mc.getMidiControllerAutomationHandler() };
    GainModule* g0 = nullptr;
    GainModule* g1 = nullptr;
};
} // namespace

TEST_F(MidiAutomationTest, WithoutAssignmentsTheBlockIsUntouched)
{
    auto b = ccBlock({ { 7, 10 }, { 11, 100 } });
    b.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 3);
    // The handler edits the buffer in place, so the bytes are copied first. Comparing raw bytes
    // also catches a changed sample position, which a count of events would miss.
    const juce::MemoryBlock before(b.data.getRawDataPointer(), (size_t) b.data.size());

    handler.processMidiBuffer(b);
    EXPECT_EQ(juce::MemoryBlock(b.data.getRawDataPointer(), (size_t) b.data.size()), before);
}

TEST_F(MidiAutomationTest, LearningCompletesOnTheFirstControllerAndAppliesIt)
{
    handler.startLearning(g0, 0, makeRange(0.0, 1.0), -1);
    EXPECT_TRUE(handler.isLearning());
    EXPECT_TRUE(handler.isLearning(g0, 0));

    auto b = ccBlock({ { 11, 100 } });
    // The note at sample 2 comes before the controller at sample 8, so the block holds two events
    // and one is expected to remain.
    b.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 2);
    handler.processMidiBuffer(b);

    EXPECT_FALSE(handler.isLearning());
    EXPECT_EQ(handler.getControllerNumberFor(g0, 0), 11);
    EXPECT_EQ(handler.getNumAssignments(), 1);
    // The message that ends the learning is applied as well: 100 of 127 gives about 0.787 in the
    // range 0 to 1.
    EXPECT_FLOAT_EQ(g0->gain.load(), 100.0f / 127.0f);
    EXPECT_EQ(countEvents(b), 1) << "the controller message is consumed, the note stays";

    // Consuming and applying are independent. With consuming off the message stays in the block,
    // yet the gain still moves to 5/127.
    handler.setConsumeHandledMessages(false);
    auto kept = ccBlock({ { 11, 5 } });
    handler.processMidiBuffer(kept);
    EXPECT_EQ(countEvents(kept), 1);
    EXPECT_FLOAT_EQ(g0->gain.load(), 5.0f / 127.0f);
}

TEST_F(MidiAutomationTest, ValuesMapThroughRangeInversionAndSnapping)
{
    struct Case
    {
        Range range;
        bool inverted;
        int ccValue;
        float expected;
    };

    // Inversion flips the normalised value before the range is applied, so CC 0 gives 20000 and CC
    // 127 gives 20. For 0 to 10, CC 64 gives 640/127, about 5.04, which an interval of 1 snaps to
    // 5.
    const Case cases[] = {
        { makeRange(0, 1), false, 127, 1.0f },
        { makeRange(0, 1), false, 0, 0.0f },
        { makeRange(20, 20000), true, 0, 20000.0f },
        { makeRange(20, 20000), true, 127, 20.0f },
        { makeRange(0, 10, 1), false, 64, 5.0f },
        { makeRange(0, 10), false, 64, (float) (640.0 / 127.0) },
    };

    for (const auto& c : cases)
    {
        // Neighbouring cases repeat a CC value, such as 0 in the second and third and 64 in the
        // last two. Without a new assignment the repeat would be skipped and the gain would stay
        // at -100.
        handler.clear();
        learn(g0, 0, c.range, 7);
        handler.setAssignmentInverted(0, c.inverted);
        // This value lies outside all the tested ranges, so a write that never happens cannot pass
        // as a correct result.
        g0->gain = -100.0f;
        send(7, c.ccValue);
        EXPECT_FLOAT_EQ(g0->gain.load(), c.expected) << c.range.start << ".." << c.range.end << " cc " << c.ccValue;
    }
}

TEST_F(MidiAutomationTest, ARepeatedValueWritesTheTargetOnce)
{
    learn(g0, 0, makeRange(0, 1), 7);
    send(7, 64);
    // The gain is changed behind the handler's back. The second 64 must leave it at -1, which
    // shows that repeats are judged by the last controller value and not by what the target holds
    // now.
    g0->gain = -1.0f;
    send(7, 64);
    EXPECT_EQ(g0->gain.load(), -1.0f);
    send(7, 65);
    EXPECT_FLOAT_EQ(g0->gain.load(), 65.0f / 127.0f);
}

TEST_F(MidiAutomationTest, HostParameterUpdatesAreOffDuringTheWriteAndRestoredAfter)
{
    struct Probe : public GainModule
    {
        using GainModule::GainModule;
        // Runs in the middle of the handler's write, the only moment at which the temporarily
        // disabled flag can be observed.
        void setInternalAttribute(int i, float v) override
        {
            seenDuringWrite = getMainController()->areHostParameterUpdatesEnabled() ? 1 : 0;
            GainModule::setInternalAttribute(i, v);
        }
        int seenDuringWrite = -1;
    };

    Probe probe(&mc, "Probe");
    // The probe is a local object, so it only gets root as its parent and is not added to the
    // children list here.
    probe.setParentProcessor(&mc.root);
    learn(&probe, 0, makeRange(0, 1), 3);

    for (bool before : { true, false })
    {
        mc.setHostParameterUpdatesEnabled(before);
        // The two rounds send different values because a repeated one would be skipped and the
        // probe would not be called.
        send(3, before ? 10 : 20);
        EXPECT_EQ(probe.seenDuringWrite, 0);
        // The earlier state must come back, not simply true: the second round starts with updates
        // off and has to end that way.
        EXPECT_EQ(mc.areHostParameterUpdatesEnabled(), before);
    }
}

TEST_F(MidiAutomationTest, MacroAssignmentsSendTheRawValueEveryTime)
{
    auto macros = mc.getMacroChain();
    ASSERT_EQ(macros, static_cast<MacroControlBroadcaster*>(&mc.root));
    // Macro 2 drives the gain of g1, which makes the macro's output visible on a module other than
    // the one named in the assignment.
    macros->getMacroControlData(2)->addParameter(g1, 0, "Gain", makeRange(0, 1), false, false, juce::dontSendNotification);

    learn(g0, 0, makeRange(100, 200), 20, 2);
    // The range 100 to 200 and the inversion are both set to show that neither is used for a
    // macro: it receives the plain 64, and its own parameter range turns that into 64/127 for g1.
    handler.setAssignmentInverted(0, true);
    send(20, 64);
    EXPECT_EQ(macros->getMacroControlData(2)->getValue(), 64.0f);
    EXPECT_FLOAT_EQ(g1->gain.load(), 64.0f / 127.0f);

    g1->gain = -1.0f;
    send(20, 64);
    EXPECT_FLOAT_EQ(g1->gain.load(), 64.0f / 127.0f) << "repeated values reach the macro too";
    EXPECT_EQ(g0->gain.load(), 1.0f) << "the processor itself is not written";
}

TEST_F(MidiAutomationTest, ExclusiveModeAndAllowedControllers)
{
    learn(g0, 0, makeRange(0, 1), 11);
    learn(g1, 0, makeRange(0, 1), 11);
    // Two different targets may share controller 11, but learning the same pair again does not add
    // a third entry.
    learn(g1, 0, makeRange(0, 1), 11);
    EXPECT_EQ(handler.getNumAssignments(), 2) << "the same target twice on 11 is kept once";

    handler.clear();
    handler.setExclusive(true);
    learn(g0, 0, makeRange(0, 1), 11);
    EXPECT_FALSE(handler.isControllerAvailable(11));
    // In exclusive mode a taken controller can still be learned. The new target pushes out the old
    // one, so only g1 remains on 11.
    learn(g1, 0, makeRange(0, 1), 11);
    EXPECT_EQ(handler.getNumAssignments(), 1);
    EXPECT_EQ(handler.getAssignment(0).processor.get(), g1);
    // Controller numbers end at 127, so 128 is unavailable even though nothing uses it.
    EXPECT_FALSE(handler.isControllerAvailable(128));

    handler.clear();
    handler.setExclusive(false);
    // Each set bit permits the controller with that number, here 1 and 2.
    juce::BigInteger allowed;
    allowed.setBit(1);
    allowed.setBit(2);
    handler.setAllowedControllers(allowed);
    handler.startLearning(g0, 0, makeRange(0, 1), -1);
    // A controller that is not allowed neither completes nor cancels the learning, so the handler
    // keeps waiting until CC 2 arrives.
    send(3, 50);
    EXPECT_TRUE(handler.isLearning()) << "CC 3 is not allowed";
    send(2, 50);
    EXPECT_FALSE(handler.isLearning());
    EXPECT_EQ(handler.getControllerNumberFor(g0, 0), 2);
}

TEST_F(MidiAutomationTest, ControllerNamesAndFlatIndexAccess)
{
    // Names are looked up by controller number. Three names cover 0 to 2, so 5 falls back to the
    // generic text until a list of six is set.
    handler.setControllerNames({ "A", "B", "C" });
    EXPECT_EQ(handler.getControllerName(5), "CC#5");
    EXPECT_EQ(handler.getControllerName(1), "B");
    handler.setControllerNames({ "A", "B", "C", "D", "E", "F" });
    EXPECT_EQ(handler.getControllerName(5), "F");

    // Controller 30 is learned first on purpose: the flat index counts through the controllers in
    // ascending order, not in the order of learning.
    learn(g0, 0, makeRange(0, 1), 30);
    learn(g1, 0, makeRange(0, 1), 4);
    EXPECT_EQ(handler.getAssignment(0).controller, 4) << "list 4 comes before list 30";
    EXPECT_EQ(handler.getAssignment(1).processor.get(), g0);
    // An index past the end gives an entry with controller -1, and the setters answer false for
    // it.
    EXPECT_EQ(handler.getAssignment(2).controller, -1);
    EXPECT_FALSE(handler.setAssignmentInverted(2, true));
    EXPECT_TRUE(handler.setAssignmentRange(1, makeRange(0, 2)));
    EXPECT_EQ(handler.getAssignment(1).range.end, 2.0);

    handler.removeAssignments(g0, 0, juce::dontSendNotification);
    EXPECT_EQ(handler.getNumAssignments(), 1);
    EXPECT_TRUE(handler.isAnyActive());
    handler.removeAssignments(g1, 0, juce::dontSendNotification);
    EXPECT_FALSE(handler.isAnyActive());
}

TEST_F(MidiAutomationTest, ExportWritesTheStoredFormatAndRestoreReadsIt)
{
    learn(g0, 0, makeRange(20, 2000, 0.5, 0.3), 74);
    handler.setAssignmentInverted(0, true);

    const auto v = handler.exportAsValueTree();
    ASSERT_TRUE(v.hasType("MidiAutomation"));
    ASSERT_EQ(v.getNumChildren(), 1);
    const auto c = v.getChild(0);
    EXPECT_TRUE(c.hasType("Controller"));

    // Both the names and their order are checked, because a ValueTree keeps its properties in the
    // order they were first set.
    const juce::StringArray order { "Controller", "Processor", "MacroIndex", "Start", "End", "FullStart",
                                    "FullEnd", "Skew", "Interval", "Attribute", "Inverted" };
    ASSERT_EQ(c.getNumProperties(), order.size());

    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(c.getPropertyName(i).toString(), order[i]);

    EXPECT_EQ((int) c["Controller"], 74);
    EXPECT_EQ(c["Processor"].toString(), "G0");
    EXPECT_EQ((int) c["MacroIndex"], -1);
    EXPECT_EQ((double) c["Skew"], 0.3);
    // The attribute is stored by name, not by index. The restore below has to turn "Gain" back
    // into attribute 0.
    EXPECT_EQ(c["Attribute"].toString(), "Gain");
    EXPECT_TRUE((bool) c["Inverted"]);

    handler.clear();
    handler.restoreFromValueTree(v);
    ASSERT_EQ(handler.getNumAssignments(), 1);
    const auto a = handler.getAssignment(0);
    EXPECT_EQ(a.processor.get(), g0);
    EXPECT_EQ(a.attribute, 0);
    EXPECT_EQ(a.controller, 74);
    EXPECT_EQ(a.range.start, 20.0);
    EXPECT_EQ(a.range.interval, 0.5);
    EXPECT_TRUE(a.inverted);
    EXPECT_TRUE(a.active);

    // The type is checked before the current list is dropped, so a foreign tree leaves the
    // existing assignment in place.
    handler.restoreFromValueTree(juce::ValueTree("Other"));
    EXPECT_EQ(handler.getNumAssignments(), 1) << "another tree type changes nothing";

    // This deletes the module, so g0 must not be used from here on. The assignment still counts,
    // but the export skips it because its target is gone.
    mc.root.children.removeObject(g0);
    EXPECT_EQ(handler.exportAsValueTree().getNumChildren(), 0) << "a deleted target is not written";
    EXPECT_EQ(handler.getNumAssignments(), 1);
}

TEST_F(MidiAutomationTest, RestoreReadsAttributesAndIgnoresControllerNumbersOutside0To127)
{
    // A void controller or attribute leaves that property out of the tree, which lets the test see
    // what a missing value is read as.
    auto child = [](const juce::var& controller, const juce::String& processor, const juce::var& attribute) {
        juce::ValueTree c("Controller");

        if (! controller.isVoid())
            c.setProperty("Controller", controller, nullptr);

        c.setProperty("Processor", processor, nullptr);

        if (! attribute.isVoid())
            c.setProperty("Attribute", attribute, nullptr);

        c.setProperty("Start", 0.0, nullptr);
        c.setProperty("End", 1.0, nullptr);
        return c;
    };

    juce::ValueTree v("MidiAutomation");
    v.appendChild(child(200, "G0", "Gain"), nullptr);
    v.appendChild(child(-1, "G0", "Gain"), nullptr);
    v.appendChild(child(130, "G1", "Gain"), nullptr);
    v.appendChild(child(5, "G0", "Gain"), nullptr);
    v.appendChild(child(5, "G0", "Gain"), nullptr);
    v.appendChild(child(6, "G1", "3"), nullptr);
    v.appendChild(child(7, "G1", "3Gain"), nullptr);
    v.appendChild(child({}, "Missing", "Gain"), nullptr);
    handler.restoreFromValueTree(v);

    // Of the eight children, 200, -1 and 130 are dropped and the pair on controller 5 becomes one,
    // leaving four. By controller they are 1, 5, 6 and 7.
    ASSERT_EQ(handler.getNumAssignments(), 4);
    const auto a5 = handler.getAssignment(1);
    EXPECT_EQ(a5.controller, 5);
    EXPECT_EQ(a5.attribute, 0);
    EXPECT_EQ(a5.macroIndex, 0) << "a missing MacroIndex reads as macro 0";
    // Text that is a whole number is taken as the attribute index, so "3" gives 3. "3Gain" is
    // neither a number nor a known name and gives -1.
    EXPECT_EQ(handler.getAssignment(2).attribute, 3);
    EXPECT_EQ(handler.getAssignment(3).attribute, -1);
    EXPECT_EQ(handler.getAssignment(0).controller, 1) << "a missing Controller reads as 1";
    // An unknown processor does not drop the entry; it stays in the list with a null target.
    EXPECT_EQ(handler.getAssignment(0).processor.get(), nullptr);

    // Sending to the ignored numbers and the inert assignment does nothing harmful.
    auto b = ccBlock({ { 1, 64 }, { 127, 64 } });
    handler.processMidiBuffer(b);
}

TEST_F(MidiAutomationTest, CustomDataModelAssignmentsDriveSlots)
{
    auto& slots = mc.getCustomAutomationSlots();
    slots.setCustomAutomationFromJSON(&mc, juce::JSON::parse(R"([
        {"ID":"Volume","min":0,"max":10,"connections":[{"processorId":"G1","parameterId":"Gain"}]}])"));
    mc.getUserPresetHandler().setUseCustomDataModel(false);

    // The target named here is g0, but with the slots set up attribute 0 selects slot 0. CC 127
    // becomes 10, is kept as the slot's last value and reaches g1 through the connection.
    learn(g0, 0, makeRange(0, 10), 9);
    send(9, 127);
    EXPECT_FLOAT_EQ(g1->gain.load(), 10.0f);
    EXPECT_FLOAT_EQ(slots.getCustomAutomationData(0)->getLastValue(), 10.0f);
    // The export writes the slot's ID where a module assignment would have the parameter name.
    EXPECT_EQ(handler.exportAsValueTree().getChild(0)["Attribute"].toString(), "Volume");
}

TEST_F(MidiAutomationTest, APresetLoadRestoresTheAssignments)
{
    learn(g1, 0, makeRange(0, 1), 12);
    juce::ValueTree preset("Preset");
    // The handler's state is picked by its id and added to the preset as a child tree of that
    // type.
    mc.getUserPresetHandler().storeStateManagers(preset, "MidiAutomation");
    ASSERT_TRUE(preset.getChildWithName("MidiAutomation").isValid());

    handler.clear();
    mc.getUserPresetHandler().loadUserPresetTree(preset, false);
    // The load may finish after the call returns, so the test keeps pumping until the count
    // matches or the limit is reached. The check after it then reports a load that never arrived.
    mivo::test::pumpUntil([&]() { return handler.getNumAssignments() == 1; }, 2000);
    EXPECT_EQ(handler.getControllerNumberFor(g1, 0), 12);

    mc.getUserPresetHandler().loadUserPresetTree(juce::ValueTree("Preset"), false);
    mivo::test::pumpUntil([&]() { return handler.getNumAssignments() == 0; }, 2000);
    EXPECT_EQ(handler.getNumAssignments(), 0) << "a preset without assignments clears them";
}

TEST_F(MidiAutomationTest, TheAudioBlockAppliesAssignmentsBeforeTheModules)
{
    learn(g0, 0, makeRange(0, 1), 1);
    // Sample rate and block size are set before the root is marked ready, and the buffer below
    // uses the same 512 samples.
    mc.updateBufferSpecs(44100.0, 512);
    mc.root.setReadyToProcess(true);

    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    auto midi = ccBlock({ { 1, 127 } });
    // The block goes through the controller instead of straight to the handler, so this covers the
    // connection between the two. The emptied MIDI buffer shows that the message was consumed on
    // the way.
    mc.processBlockCommon(buffer, midi);

    EXPECT_FLOAT_EQ(g0->gain.load(), 1.0f);
    EXPECT_EQ(countEvents(midi), 0);
}

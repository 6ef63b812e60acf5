/*
 * Tests the table, slider pack and audio waveform components as scripts see them. A script is
 * compiled into a test interface, further script lines are run against it, and the C++ component
 * and its data object are then inspected. A component owns one data object but can show another
 * one, so many checks compare the current object with the own one. Callbacks take two steps:
 * pumping messages delivers the data's event, which queues a job, and running the jobs calls the
 * script function.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/components/ComplexDataComponents.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

using mivo::ScopedScriptErrorCollector;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
// The callback appends just the value it is given, so the length of calls counts the callbacks and
// each entry tells which slider index, or -1 for all, was reported.
const char* sliderPackScript = "const s = Content.addSliderPack(\"S\", 0, 0);\n"
                               "var calls = [];\n"
                               "inline function onPack(c, v) { calls.push(v); }\n"
                               "s.setControlCallback(onPack);\n";
} // namespace

TEST(ComplexDataComponents, ANewComponentShowsItsOwnDataObject)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // T names Root as its processor while S and W name none, so the loop covers a connection that
    // finds no data as well as a component without a connection.
    ASSERT_TRUE(ui.compile("const t = Content.addTable(\"T\", 0, 0);\n"
                           "const s = Content.addSliderPack(\"S\", 0, 0);\n"
                           "const w = Content.addAudioWaveform(\"W\", 0, 0);\n"
                           "t.set(\"processorId\", \"Root\");\n")
                    .wasOk());

    for (const char* id : { "T", "S", "W" })
    {
        SCOPED_TRACE(id);
        auto* c = ui.component<Content::ComplexDataScriptComponent>(id);
        ASSERT_NE(c, nullptr);

        // The root chain holds no data: the own object stays shown.
        EXPECT_NE(c->getCurrentDataObject(), nullptr);
        EXPECT_EQ(c->getCurrentDataObject(), c->getOwnDataObject());
        // The source broadcaster has to agree with the current object, or whoever listens through
        // it would follow different data than the component shows.
        EXPECT_EQ(c->getSourceBroadcaster().getCurrentSource(), c->getOwnDataObject());
        // The component itself answers as a holder of one object of its own data type.
        EXPECT_EQ(c->getNumDataObjects(c->getDataType()), 1);
    }

    EXPECT_NE(dynamic_cast<mivo::SampleLookupTable*>(ui.component<Content::ComplexDataScriptComponent>("T")->getCurrentDataObject()), nullptr);
    EXPECT_NE(dynamic_cast<mivo::SliderPackData*>(ui.component<Content::ComplexDataScriptComponent>("S")->getCurrentDataObject()), nullptr);
    EXPECT_NE(dynamic_cast<mivo::MultiChannelAudioBuffer*>(ui.component<Content::ComplexDataScriptComponent>("W")->getCurrentDataObject()), nullptr);
}

TEST(ComplexDataComponents, TableValuesComeFromTheLookupWithoutClamping)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const t = Content.addTable(\"T\", 0, 0);").wasOk());

    struct Case
    {
        // Kept as script text because it is pasted into the call, which also allows a case like
        // Math.sqrt(-1) that yields not-a-number.
        const char* input;
        double expected;
    };

    // The default curve is the straight line from (0, 0) to (1, 1).
    const Case cases[] = { { "0.5", 0.5 }, { "2.0", 1.0 }, { "-1", 0.0 }, { "Math.sqrt(-1)", 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        // Inputs outside 0 to 1 still read an end of the curve: 2.0 gives 1.0, while -1 and
        // not-a-number give 0.0. The tolerance allows for the limited resolution of a lookup
        // table.
        EXPECT_NEAR((double) ui.run(juce::String("t.getTableValue(") + c.input + ")"), c.expected, 0.01);
    }

    ui.run("t.setSnapValues([0.25, 0.5])");
    // The second call replaces the array with a plain number, and that is stored as it is, without
    // a check for an array.
    ui.run("t.setSnapValues(0.5)");
    EXPECT_EQ(ui.component<Content::ScriptTable>("T")->getSnapValues(), juce::var(0.5));

    // connectToOtherTable writes the two properties and rebinds nothing.
    ui.run("t.connectToOtherTable(\"Root\", 2)");
    auto* t = ui.component<Content::ScriptTable>("T");
    EXPECT_EQ(t->getPropertyValueTree()["processorId"].toString(), "Root");
    EXPECT_EQ((int) t->getPropertyValueTree()["tableIndex"], 2);
    EXPECT_EQ(t->getCurrentDataObject(), t->getOwnDataObject());
}

TEST(ComplexDataComponents, PresetsCarryTheDataAsText)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // Kept in a variable because it is compiled twice: the values find their way back through the
    // unchanged component names.
    const char* script = "const t = Content.addTable(\"T\", 0, 0);\n"
                         "const s = Content.addSliderPack(\"S\", 0, 0);\n";
    ASSERT_TRUE(ui.compile(script).wasOk());

    auto* table = dynamic_cast<mivo::Table*>(ui.component<Content::ScriptTable>("T")->getCurrentDataObject());
    auto state = ui.content().exportAsValueTree();

    // A default curve exports as the empty text, 16 sliders as 64 bytes.
    EXPECT_EQ(state.getChildWithProperty("id", "T")["data"].toString(), "");
    // The number before the dot is the count of bytes: 16 sliders times 4 bytes per float are 64.
    EXPECT_TRUE(state.getChildWithProperty("id", "S")["data"].toString().startsWith("64."));
    // Each character carries 6 bits, so 64 * 8 = 512 bits need 85.3 characters, rounded up to 86.
    EXPECT_EQ(state.getChildWithProperty("id", "S")["data"].toString().fromFirstOccurrenceOf(".", false, false).length(), 86);
    EXPECT_EQ(state.getChildWithProperty("id", "S")["type"].toString(), "ScriptSliderPack");

    table->addTablePoint(0.5f, 0.9f);
    ui.run("s.setSliderAtIndex(3, 0.25)");
    state = ui.content().exportAsValueTree();
    EXPECT_NE(state.getChildWithProperty("id", "T")["data"].toString(), "");

    // The values come back with the recompile.
    ASSERT_TRUE(ui.compile(script).wasOk());
    // The recompile builds new components, so the table has to be fetched again; the pointer from
    // before must not be used.
    table = dynamic_cast<mivo::Table*>(ui.component<Content::ScriptTable>("T")->getCurrentDataObject());
    // The two end points of the default curve plus the one added at 0.5.
    EXPECT_EQ(table->getNumPoints(), 3);
    EXPECT_DOUBLE_EQ((double) ui.run("s.getSliderValueAt(3)"), 0.25);

    // A preset's "data" that declares an impossible size changes nothing and throws nothing.
    for (const char* hostile : { "-1.A", "2000000000.A", "7.AAAA" })
    {
        SCOPED_TRACE(hostile);
        // The count before the dot never fits: it is negative, or two billion for a single
        // character, or 7, which is no whole number of four-byte floats. Working on a copy leaves
        // the exported state intact for the next round.
        auto packState = state.getChildWithProperty("id", "S").createCopy();
        packState.setProperty("data", hostile, nullptr);
        EXPECT_NO_THROW(ui.component("S")->restoreFromValueTree(packState));
        EXPECT_EQ((int) ui.run("s.getNumSliders()"), 16);
        EXPECT_DOUBLE_EQ((double) ui.run("s.getSliderValueAt(3)"), 0.25);
    }

    // An empty text restores the default curve; restoring the default resets it too.
    auto tableState = state.getChildWithProperty("id", "T").createCopy();
    tableState.setProperty("data", "", nullptr);
    ui.component("T")->restoreFromValueTree(tableState);
    // The restore works on the data object already shown, so the table pointer stays usable and
    // sees the added point vanish.
    EXPECT_EQ(table->getNumPoints(), 2);
    table->addTablePoint(0.5f, 0.9f);
    ui.component("T")->restoreDefaultValue();
    EXPECT_EQ(table->getNumPoints(), 2);
}

TEST(ComplexDataComponents, SliderPackValuesAndTheirCallbacks)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(sliderPackScript).wasOk());

    auto* s = ui.component<Content::ScriptSliderPack>("S");
    auto* data = s->getSliderPackData();
    ASSERT_NE(data, nullptr);

    // The restore after onInit called back once (and reset the sliders to their default).
    mivo::test::pumpMessages(100);
    // The pump has to come first: it delivers the event that queues the job, and running the jobs
    // before it would leave the callback for later.
    ui.runJobs();
    // Forgets the callback of the restore, so that the counts below include just what this test
    // triggers.
    ui.run("calls = []");

    EXPECT_EQ((int) ui.run("s.getNumSliders()"), 16);
    EXPECT_DOUBLE_EQ((double) ui.run("s.getSliderValueAt(3)"), 1.0);

    // A single slider changes without a callback; the value is its index.
    ui.run("s.setSliderAtIndex(3, 0.2)");
    EXPECT_FLOAT_EQ(data->getValue(3), 0.2f);
    // The qualified name calls the base class's version directly. It returns 3, the index of the
    // changed slider, and not the 0.2 that was written.
    EXPECT_EQ((int) s->ScriptComponent::getValue(), 3);

    // Setting all runs the callback once with -1, after the data's event is delivered.
    // (The control callback of a message-thread event is a job of the scripting thread.)
    ui.run("s.setAllValues(0.5)");
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! ui.jobs.empty(); }));
    // Keeps pumping after the first job has arrived, so that a second event would get its chance
    // to queue another job and break the count of one.
    mivo::test::pumpMessages(100);
    ui.runJobs();
    EXPECT_EQ(ui.global("calls").size(), 1);
    EXPECT_EQ((int) ui.global("calls")[0], -1);

    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(data->getValue(i), 0.5f);

    ui.run("s.setAllValueChangeCausesCallback(false)");
    ui.run("s.setAllValues([1, 2])");
    EXPECT_FLOAT_EQ(data->getValue(0), 1.0f);
    EXPECT_FLOAT_EQ(data->getValue(1), 2.0f);
    // An array shorter than the pack writes just the sliders it has values for: the third one
    // keeps the 0.5 from before.
    EXPECT_FLOAT_EQ(data->getValue(2), 0.5f);
    mivo::test::pumpMessages(100);
    // The result is the number of jobs run, so zero shows that no callback was even queued.
    EXPECT_EQ(ui.runJobs(), 0);
    EXPECT_EQ(ui.global("calls").size(), 1);

    // A change of one slider with notification (an edit in the editor) calls back with its index.
    data->setValue(5, 0.1f, juce::sendNotificationAsync);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! ui.jobs.empty(); }));
    ui.runJobs();
    ASSERT_EQ(ui.global("calls").size(), 2);
    // The switch turned off above concerns changes of all sliders at once, so a single edit still
    // calls back and adds the second entry.
    EXPECT_EQ((int) ui.global("calls")[1], 5);
}

TEST(ComplexDataComponents, SliderPackPropertiesReachTheData)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(sliderPackScript).wasOk());

    auto* s = ui.component<Content::ScriptSliderPack>("S");

    ui.run("s.set(\"sliderAmount\", 8)");
    EXPECT_EQ(s->getNumSliders(), 8);

    ui.run("s.set(\"sliderAmount\", 0)");
    EXPECT_EQ(s->getNumSliders(), 8);
    // The property stores the 0 although the data refuses it and keeps 8 sliders. The property is
    // therefore no reliable source for the number of sliders; getNumSliders is.
    EXPECT_EQ((int) s->getPropertyValueTree()["sliderAmount"], 0);

    // A slider pack drives no module parameter.
    ui.run("s.set(\"parameterId\", \"Gain\")");
    EXPECT_FALSE(s->getPropertyValueTree().hasProperty("parameterId"));

    ui.run("s.setWidthArray([0.5, 0.5])");
    // The array is stored without being matched against the 8 sliders, and the number passed next
    // is ignored, so these two widths remain.
    EXPECT_EQ(s->getWidthArray().size(), 2);
    ui.run("s.setWidthArray(3)");
    EXPECT_EQ(s->getWidthArray().size(), 2);

    // An array value replaces the sliders.
    ui.run("s.setValue([0.1, 0.2, 0.3])");
    // This resizes the pack from 8 to 3 sliders, whereas setAllValues with a short array keeps the
    // number of sliders.
    EXPECT_EQ(s->getNumSliders(), 3);
    EXPECT_FLOAT_EQ(s->getSliderPackData()->getValue(2), 0.3f);
}

TEST(ComplexDataComponents, ReferringToAnotherComponentSharesItsDataAndRefusesLoops)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const a = Content.addSliderPack(\"A\", 0, 0);\n"
                           "const b = Content.addSliderPack(\"B\", 0, 0);\n"
                           "const c = Content.addSliderPack(\"C\", 0, 0);\n")
                    .wasOk());

    auto* a = ui.component<Content::ScriptSliderPack>("A");
    auto* b = ui.component<Content::ScriptSliderPack>("B");

    ui.run("b.referToData(a)");
    // Component b now shows the object that a owns, while its own object stays in place for the
    // return at the end.
    EXPECT_EQ(b->getCurrentDataObject(), a->getOwnDataObject());
    ui.run("a.setSliderAtIndex(2, 0.3)");
    // Sliders store floats, so the value read back is 0.3f widened to double, which is not equal
    // to the double 0.3.
    EXPECT_DOUBLE_EQ((double) ui.run("b.getSliderValueAt(2)"), (double) 0.3f);

    // A reference that leads back to the component is refused.
    struct Case
    {
        const char* call;
        const char* component;
    };

    // While b still refers to a, the cases cover a loop over one component, a reference to itself,
    // and a longer loop from a over c and b back to a.
    const Case cases[] = { { "a.referToData(b)", "A" }, { "a.referToData(a)", "A" }, { "c.referToData(b); a.referToData(c)", "A" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Made anew for each case, so that a message from an earlier case cannot satisfy the
        // check.
        ScopedScriptErrorCollector errors;
        ui.run(c.call);
        EXPECT_EQ(a->getCurrentDataObject(), a->getOwnDataObject());
        EXPECT_TRUE(errors.messages.joinIntoString("\n").contains("refer to itself"));
    }

    // Anything but a component or -1 changes nothing; -1 returns to the own object.
    ui.run("b.referToData(\"A\")");
    EXPECT_EQ(b->getCurrentDataObject(), a->getOwnDataObject());
    ui.run("b.referToData(-1)");
    EXPECT_EQ(b->getCurrentDataObject(), b->getOwnDataObject());
}

TEST(ComplexDataComponents, AudioWaveformRangeAndState)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const w = Content.addAudioWaveform(\"W\", 0, 0); w.set(\"saveInPreset\", true);").wasOk());

    EXPECT_EQ((int) ui.run("w.getRangeStart()"), 0);
    // Without loaded audio the range is empty and both ends read 0.
    EXPECT_EQ((int) ui.run("w.getRangeEnd()"), 0);

    auto* w = ui.component<Content::ScriptAudioWaveform>("W");
    auto* buffer = w->getAudioBuffer();
    ASSERT_NE(buffer, nullptr);

    juce::AudioSampleBuffer audio(1, 4000);
    audio.clear();
    // The samples are handed over directly, and the reference text that goes with them is what the
    // state exports below as "data".
    buffer->loadBuffer(audio, 44100.0, "{PROJECT_FOLDER}memory.wav");
    // A range that starts above 0 is needed to tell a position within the range from a position
    // within the whole file.
    buffer->setRange({ 1000, 3000 });

    struct Case
    {
        const char* position;
        float expected;
    };

    // The range's length times the position; the start is not added and nothing is clamped.
    const Case cases[] = { { "0.5", 1000.0f }, { "1.5", 3000.0f }, { "0", 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position);
        ui.run(juce::String("w.setPlaybackPosition(") + c.position + ")");
        // The range is 2000 long, so 0.5 gives 1000 and 1.5 gives 3000. Position 0 gives 0 and not
        // 1000, which shows that the value is relative to the start of the range.
        EXPECT_FLOAT_EQ(buffer->getLastDisplayValue(), c.expected);
    }

    auto state = w->exportAsValueTree();
    EXPECT_EQ(state["data"].toString(), "{PROJECT_FOLDER}memory.wav");
    EXPECT_EQ((int) state["rangeStart"], 1000);
    EXPECT_EQ((int) state["rangeEnd"], 3000);

    // A stored end below the start gives an empty range at the start.
    state.setProperty("rangeStart", 500, nullptr);
    state.setProperty("rangeEnd", 100, nullptr);
    w->restoreFromValueTree(state);
    EXPECT_EQ(w->getRangeStart(), 500);
    EXPECT_EQ(w->getRangeEnd(), 500);
    EXPECT_TRUE(w->isPropertyDeactivated("text"));
}

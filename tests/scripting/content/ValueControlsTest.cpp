/*
 * Builds small interfaces from script text and checks the value controls (sliders, combo boxes,
 * labels and buttons) both through script calls and through pointers to the C++ components. A test
 * compiles a script, fetches a component by its id, then changes it from one side and reads it
 * from the other, so script state and property state have to agree. The slider tables give a row
 * its own rig, since modes, ranges and values stay in the component and would leak into the next
 * row. Two tests leave this pattern: one reads a label while a second thread writes it, and one
 * loads sliders from a property tree instead of a script.
 */
#include "tests/scripting/content/ContentTestHarness.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <atomic>
#include <thread>

using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
using Slider = Content::ScriptSlider;

// Holds an interface with one knob, "S", and runs the setup text in the same script after it, so
// setup code can refer to the knob as s. The constructor can't use ASSERT, which returns from the
// function, so a failed compile is reported and construction goes on to the component lookup.
struct SliderRig
{
    explicit SliderRig(const juce::String& setup = {})
    {
        const auto r = ui.compile("const s = Content.addKnob(\"S\");\n" + setup);
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
        s = ui.component<Slider>("S");
    }

    // Converts whatever type the property holds to a number; use text() where the wording of the
    // value matters.
    double get(int index) const { return (double) s->getScriptObjectProperty(index); }
    juce::String text(int index) const { return s->getScriptObjectProperty(index).toString(); }

    // Declared before ui, which takes its address while being constructed; members are destroyed
    // in reverse order, so the controller also outlives the interface.
    InterfaceController mc;
    TestInterface ui { &mc };
    Slider* s = nullptr;
};
} // namespace

TEST(ScriptSlider, ModesSetTheirRangeWhileTheRangeIsUntouched)
{
    struct Case
    {
        const char* script;
        const char* mode;
        double min, max, step, middle;
        const char* suffix;
        int modeIndex;
    };

    // A range set by one mode still counts as untouched: Frequency followed by Decibel ends at
    // -100 to 0. After setRange(0, 10, 1), Time changes the mode and its index but leaves range,
    // middle position and suffix alone. The suffix of Pan depends on the value, "L" for the
    // initial one and "R" after 0.5. The unknown "Octave" keeps the previous mode text and range,
    // yet the index becomes 4 even when Frequency had made it 0.
    const Case cases[] = {
        { "", "Linear", 0.0, 1.0, 0.01, -1.0, "", 4 },
        { "s.setMode(\"Frequency\");", "Frequency", 20.0, 20000.0, 1.0, 1500.0, " Hz", 0 },
        { "s.setMode(\"Frequency\"); s.setMode(\"Decibel\");", "Decibel", -100.0, 0.0, 0.1, -18.0, " dB", 1 },
        { "s.setMode(\"Time\");", "Time", 0.0, 20000.0, 1.0, 1000.0, " ms", 2 },
        { "s.setRange(0, 10, 1); s.setMode(\"Time\");", "Time", 0.0, 10.0, 1.0, -1.0, "", 2 },
        { "s.setMode(\"Pan\");", "Pan", -100.0, 100.0, 1.0, 0.0, "L", 6 },
        { "s.setValue(0.5); s.setMode(\"Pan\");", "Pan", -100.0, 100.0, 1.0, 0.0, "R", 6 },
        { "s.setMode(\"Octave\");", "Linear", 0.0, 1.0, 0.01, -1.0, "", 4 },
        { "s.setMode(\"Frequency\"); s.setMode(\"Octave\");", "Frequency", 20.0, 20000.0, 1.0, 1500.0, " Hz", 4 },
    };

    for (const auto& c : cases)
    {
        // Names the script in the failure message, as the checks below are the same lines for all
        // rows.
        SCOPED_TRACE(c.script);
        SliderRig r(c.script);
        EXPECT_EQ(r.text(Slider::Mode), c.mode);
        EXPECT_DOUBLE_EQ(r.get(Content::ScriptComponent::min), c.min);
        EXPECT_DOUBLE_EQ(r.get(Content::ScriptComponent::max), c.max);
        EXPECT_DOUBLE_EQ(r.get(Slider::stepSize), c.step);
        EXPECT_NEAR(r.get(Slider::middlePosition), c.middle, 1e-9);
        EXPECT_EQ(r.text(Slider::suffix), c.suffix);
        EXPECT_EQ(r.s->getModeIndex(), c.modeIndex);
    }
}

TEST(ScriptSlider, MiddlePositionDefaultValueAndNormalisation)
{
    struct Case
    {
        const char* script;
        double middle, defaultValue;
    };

    // Here the range is 0 to 1. A middle position has to lie strictly inside it, so 5 and the
    // lower end 0 both become 0.5, while -1 is kept as it is. Default values are limited to the
    // range, 7 to 1 and -3 to 0, and 1e-40, which is too small for a normal float, becomes 0.
    const Case cases[] = {
        { "s.setMidPoint(-1);", -1.0, 0.0 },
        { "s.setMidPoint(5);", 0.5, 0.0 },
        { "s.setMidPoint(0);", 0.5, 0.0 },
        { "s.setMidPoint(0.25);", 0.25, 0.0 },
        { "s.set(\"defaultValue\", 7);", -1.0, 1.0 },
        { "s.set(\"defaultValue\", 1e-40);", -1.0, 0.0 },
        { "s.set(\"defaultValue\", -3);", -1.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        SliderRig r(c.script);
        EXPECT_DOUBLE_EQ(r.get(Slider::middlePosition), c.middle);
        EXPECT_DOUBLE_EQ(r.get(Content::ScriptComponent::defaultValue), c.defaultValue);
    }

    // With the untouched range of 0 to 1 and no middle position, value and normalised value are
    // the same number in both directions.
    SliderRig r;
    r.s->setValue(0.25);
    EXPECT_DOUBLE_EQ(r.s->getValueNormalized(), 0.25);
    r.ui.run("s.setValueNormalized(0.5)");
    EXPECT_DOUBLE_EQ((double) r.s->getValue(), 0.5);

    // A skewed range: the middle position sits at the middle of the control.
    SliderRig skewed("s.setMode(\"Frequency\");");
    // Half way along the control gives 1500 and not 10010, the arithmetic middle of 20 to 20000.
    // The tolerance of 1 equals the step size of this mode.
    skewed.s->setValueNormalized(0.5);
    EXPECT_NEAR((double) skewed.s->getValue(), 1500.0, 1.0);

    // With a step size of 0 the normalised calls have no effect: reading gives 0 although the
    // value is 0.3, and writing 0.9 leaves 0.3 in place.
    SliderRig noStep("s.setRange(0, 1, 0);");
    noStep.s->setValue(0.3);
    EXPECT_DOUBLE_EQ(noStep.s->getValueNormalized(), 0.0);
    noStep.s->setValueNormalized(0.9);
    EXPECT_DOUBLE_EQ((double) noStep.s->getValue(), 0.3);
}

TEST(ScriptSlider, StylesAndTheRangeStyle)
{
    SliderRig r;
    EXPECT_EQ(r.s->getStyleId(), 7);
    EXPECT_DOUBLE_EQ((double) r.ui.run("s.getMaxValue()"), 1.0);
    EXPECT_DOUBLE_EQ((double) r.ui.run("s.getMinValue()"), 0.0);
    // Before the style is "Range", contains() is false even for 0.5, which lies between the 0 and
    // 1 reported just above.
    EXPECT_FALSE((bool) r.ui.run("s.contains(0.5)"));

    r.ui.run("s.setStyle(\"Range\")");
    r.ui.run("s.setMinValue(0.2)");
    r.ui.run("s.setMaxValue(0.8)");
    EXPECT_EQ(r.s->getStyleId(), 9);
    // The upper end belongs to the range: 0.8 is inside, 0.81 is not.
    EXPECT_TRUE((bool) r.ui.run("s.contains(0.8)"));
    EXPECT_FALSE((bool) r.ui.run("s.contains(0.81)"));

    const auto state = r.s->exportAsValueTree();
    EXPECT_DOUBLE_EQ((double) state["rangeMin"], 0.2);
    EXPECT_DOUBLE_EQ((double) state["rangeMax"], 0.8);

    // This state has no rangeMin or rangeMax. Restoring it must put the two ends back to 0 and 1
    // and not keep the 0.2 and 0.8 set before.
    juce::ValueTree bare("Control");
    bare.setProperty("type", "ScriptSlider", nullptr);
    bare.setProperty("value", 0.5, nullptr);
    r.s->restoreFromValueTree(bare);
    EXPECT_DOUBLE_EQ(r.s->getMinValue(), 0.0);
    EXPECT_DOUBLE_EQ(r.s->getMaxValue(), 1.0);

    // An unknown style is stored as text but leaves the style id at that of "Range". This differs
    // from an unknown mode, whose text is not stored.
    r.ui.run("s.setStyle(\"Diagonal\")");
    EXPECT_EQ(r.text(Slider::Style), "Diagonal");
    EXPECT_EQ(r.s->getStyleId(), 9);
}

TEST(ScriptComboBox, ItemsSetTheRangeAndNameTheValue)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // C has no items, E gets one through addItem, and W is given a list with a line of spaces
    // between its two items.
    ASSERT_TRUE(ui.compile("const c = Content.addComboBox(\"C\"); const e = Content.addComboBox(\"E\"); e.addItem(\"A\");"
                           "const w = Content.addComboBox(\"W\"); w.set(\"items\", \"A\\n   \\nB\");")
                    .wasOk());

    auto* c = ui.component<Content::ScriptComboBox>("C");
    // The value of a combo box counts from 1, so an empty list has a maximum of 0, which is below
    // its minimum.
    EXPECT_EQ((double) c->getScriptObjectProperty(Content::ScriptComponent::min), 1.0);
    EXPECT_EQ((int) c->getScriptObjectProperty(Content::ScriptComponent::max), 0);
    EXPECT_EQ((int) c->getValue(), 1); // the restore after onInit gives its default

    auto* e = ui.component<Content::ScriptComboBox>("E");
    // addItem puts a line break before the item even when the list was empty. The blank first line
    // is not an item, so the maximum is 1 and not 2.
    EXPECT_EQ(e->getScriptObjectProperty(Content::ScriptComboBox::Items).toString(), "\nA");
    EXPECT_EQ((int) e->getScriptObjectProperty(Content::ScriptComponent::max), 1);
    EXPECT_EQ(ui.component<Content::ScriptComboBox>("W")->getItems(), juce::StringArray({ "A", "B" }));

    ui.run("c.set(\"items\", \"A\\nB\\n\\nC\")");
    EXPECT_EQ((int) c->getScriptObjectProperty(Content::ScriptComponent::max), 3);

    struct Case
    {
        int value;
        const char* text;
    };

    // With three items, 1 to 3 select an item and 0 means no selection and gives an empty text.
    // Values on either side, here 4 and -1, give "No options".
    for (const auto& v : { Case { 3, "C" }, Case { 1, "A" }, Case { 0, "" }, Case { 4, "No options" }, Case { -1, "No options" } })
    {
        c->setValue(v.value);
        EXPECT_EQ(ui.run("c.getItemText()").toString(), v.text) << v.value;
    }

    EXPECT_DOUBLE_EQ((double) ui.run("c.getValueNormalized()"), -1.0);
}

// countItems() works on the plain text without a component, so its idea of an item has to match
// that of getItems(); the maximum has to match both. A change to how lines are split or trimmed
// must keep all three in step.
TEST(ScriptComboBox, TheItemCountIsTheNumberOfItemsItsTextGives)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const c = Content.addComboBox(\"C\");").wasOk());
    auto* c = ui.component<Content::ScriptComboBox>("C");

    // Every line break JUCE splits at, blank and white-space lines, text after the last break,
    // and characters beyond ASCII (a no-break space and letters).
    const char* const texts[] = { "", "A", "A\nB", "A\n\nB\n", " \n\t\n", "A\r\nB\rC", "\n", "X\r", "\r\n\r\n",
                                  "  A  \n B", "\xc2\xa0\nA", "\xc3\xa4\n\xc3\xb6\n\n", "\t\x0b\x0c A\n\x0b" };

    for (const auto* t : texts)
    {
        // The literals hold UTF-8 bytes, which the plain juce::String constructor is not meant
        // for.
        const auto text = juce::String::fromUTF8(t);
        // Makes the line breaks visible in the trace: "A\r\nB\rC" is shown as "A<|B<C".
        SCOPED_TRACE(text.replace("\n", "|").replace("\r", "<"));
        // The same combo box takes all texts in turn, so the list also shrinks between rows and a
        // maximum left over from a longer text would show up.
        c->set("items", text);
        EXPECT_EQ(Content::ScriptComboBox::countItems(text), c->getItems().size());
        EXPECT_EQ((int) c->getScriptObjectProperty(Content::ScriptComponent::max), c->getItems().size());
    }
}

TEST(ScriptLabel, ItsValueIsItsText)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // Here setEditable is called while the script is being compiled, where it is allowed to change
    // the property. The call inside cb has to compile as well, although cb is not run.
    ASSERT_TRUE(ui.compile("const l = Content.addLabel(\"Label1\"); l.setEditable(false);"
                           "inline function cb(c, v) { l.setEditable(true); }")
                    .wasOk());

    auto* l = ui.component<Content::ScriptLabel>("Label1");
    // Without a text of its own, a label starts with its id as its text.
    EXPECT_EQ(ui.run("l.getValue()").toString(), "Label1");
    EXPECT_FALSE((bool) l->getScriptObjectProperty(Content::ScriptComponent::saveInPreset));
    EXPECT_EQ((juce::int64) l->getScriptObjectProperty(Content::ScriptComponent::bgColour), 0);
    EXPECT_FALSE((bool) l->getScriptObjectProperty(Content::ScriptLabel::Editable));

    // The type decides, not the content: the number 5 is ignored and the text "5" is taken.
    ui.run("l.setValue(5)");
    EXPECT_EQ(l->getValue().toString(), "Label1");
    ui.run("l.setValue(\"5\")");
    EXPECT_EQ(l->getValue().toString(), "5");
    // The property call and the assignment with a dot write the same text that getValue() reads;
    // there is no second copy to fall behind.
    ui.run("l.set(\"text\", \"direct\")");
    EXPECT_EQ(l->getValue().toString(), "direct");
    ui.run("l.text = \"dot\"");
    EXPECT_EQ(l->getValue().toString(), "dot");
    EXPECT_EQ(ui.run("l.get(\"text\")").toString(), "dot");

    // After the compile has finished, setEditable no longer changes the property, so it still
    // holds the false from the script above.
    ui.run("l.setEditable(true)");
    EXPECT_FALSE((bool) l->getScriptObjectProperty(Content::ScriptLabel::Editable));

    ui.run("l.set(\"editable\", true)");
    ui.run("l.set(\"enabled\", false)");
    EXPECT_FALSE(l->acceptsMouseInput());

    EXPECT_EQ(l->getJustification(), 36);
    ui.run("l.set(\"alignment\", \"topLeft\")");
    EXPECT_EQ(l->getJustification(), 9);

    // A state without a value clears the label. It neither keeps "dot" nor goes back to the id.
    juce::ValueTree state("Control");
    state.setProperty("type", "ScriptLabel", nullptr);
    l->restoreFromValueTree(state);
    EXPECT_EQ(l->getValue().toString(), "");
}

TEST(ScriptLabel, AViewReadsItsTextWhileTheScriptSetsIt)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const l = Content.addLabel(\"Label1\");").wasOk());
    auto* l = ui.component<Content::ScriptLabel>("Label1");

    // Texts longer than a short string's room: each is its own heap object.
    juce::StringArray texts;
    // The list must be complete before the thread starts, since both threads then read it without
    // a lock.
    for (int i = 0; i < 64; ++i)
        texts.add("the text number " + juce::String(i) + " of a label read while it changes");

    std::atomic<bool> started { false }, done { false };
    // The lambda refers to locals of the test, so the thread has to be joined before they go out
    // of scope. It writes 200 times 64 texts, which gives the reader many chances to meet a write
    // half way.
    std::thread script([&] {
        started = true;
        for (int round = 0; round < 200; ++round)
            for (const auto& t : texts)
                l->setValue(t);
        done = true;
    });

    // Holds the reads back until the writer is running, so that the two overlap.
    while (! started)
        std::this_thread::yield();

    int reads = 0, unknown = 0;
    // The second condition forces at least one read if the writer finishes before the loop is
    // entered.
    while (! done || reads == 0)
    {
        const auto v = l->getValue().toString();
        // A read may give the initial text or one of the 64 written ones, whole. Anything else,
        // such as a mix of two texts, is counted and checked once after the loop.
        unknown += (v != "Label1" && ! texts.contains(v)) ? 1 : 0;
        ++reads;
    }

    // After the join no write is left, so the final value is exactly the last text of the last
    // round.
    script.join();
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(l->getValue().toString(), texts[texts.size() - 1]);
    EXPECT_EQ(l->getScriptObjectProperty(Content::ScriptComponent::text).toString(), texts[texts.size() - 1]);
}

TEST(ScriptButton, DefaultsAndPopupData)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const b = Content.addButton(\"B\"); b.set(\"defaultValue\", 1);").wasOk());

    auto* b = ui.component<Content::ScriptButton>("B");
    // The type is part of the check: numStrips holds the text "2", while isMomentary holds an
    // integer.
    EXPECT_TRUE(b->getScriptObjectProperty(Content::ScriptButton::numStrips).isString());
    EXPECT_EQ(b->getScriptObjectProperty(Content::ScriptButton::numStrips).toString(), "2");
    EXPECT_TRUE(b->getScriptObjectProperty(Content::ScriptButton::isMomentary).isInt());
    EXPECT_EQ(b->getScriptObjectProperty(Content::ScriptButton::filmstripImage).toString(), "");

    // The default was set as 1 in the script and comes back as an integer, not as a double or a
    // bool.
    b->restoreDefaultValue();
    EXPECT_TRUE(b->getValue().isInt());
    EXPECT_EQ((int) b->getValue(), 1);

    ui.run("b.setPopupData({ \"Type\": \"Keyboard\" }, [10, 20, 300, 200])");
    EXPECT_EQ(b->getPopupPosition(), juce::Rectangle<int>(10, 20, 300, 200));
    EXPECT_TRUE(b->getPopupData().isObject());

    // This run is expected to fail, so the outcome is read from lastRun. A position with two
    // numbers also clears the earlier rectangle instead of keeping it.
    ui.run("b.setPopupData({}, [10, 20])", false);
    ASSERT_TRUE(ui.lastRun.failed());
    EXPECT_TRUE(ui.lastRun.getErrorMessage().contains("position must be an array with this structure: [x, y, w, h]"));
    EXPECT_EQ(b->getPopupPosition(), juce::Rectangle<int>());

    ui.run("b.set(\"filmstripImage\", \"Use default skin\")");
    EXPECT_EQ(b->getScriptObjectProperty(Content::ScriptButton::filmstripImage).toString(), "Use default skin");
}

TEST(ScriptButton, RadioGroupsLeaveOnlyTheChosenButtonOn)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("var log = [];"
                           "const a = Content.addButton(\"A\"); a.set(\"radioGroup\", 2);"
                           "const b = Content.addButton(\"B\"); b.set(\"radioGroup\", 2);"
                           "const c = Content.addButton(\"C\");",
                           "function onControl(component, value) { log.push(component.getId()); }")
                    .wasOk());
    // Runs what the compile has queued and then drops it from the log, so that the log below holds
    // just the effects of this test.
    ui.runJobs();
    ui.run("log.clear()");

    // B is on when A is chosen and belongs to its group, so it must go off. C has no group and
    // must stay on.
    ui.component("B")->setValue(1);
    ui.component("C")->setValue(1);
    ui.setControlValue(0, 1.0f);
    ui.runJobs();

    EXPECT_EQ((int) ui.component("A")->getValue(), 1);
    EXPECT_EQ((int) ui.component("B")->getValue(), 0);
    EXPECT_EQ((int) ui.component("C")->getValue(), 1);
    // One entry means that onControl ran for A alone: neither the two setValue calls nor the
    // switching off of B called it.
    ASSERT_EQ(ui.global("log").size(), 1);
    EXPECT_EQ(ui.global("log")[0].toString(), "A");
}

TEST(ScriptSlider, ANewSliderLoadsWhatItsNodeHoldsAndLeavesItsDefaultsOutOfIt)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("").wasOk());

    // The returned object has no owner yet. It gets one when it is wrapped in a juce::var for the
    // list below.
    const auto slider = [](const char* id) {
        auto* o = new juce::DynamicObject();
        o->setProperty("type", "ScriptSlider");
        o->setProperty("id", id);
        return o;
    };

    struct Case
    {
        const char* property;
        juce::var stored, loaded;
    };

    // Values unlike the defaults; a middle position outside the stored range is moved to its middle.
    const Case cases[] = { { "min", 2.0, 2.0 }, { "max", 10.0, 10.0 }, { "middlePosition", 20.0, 6.0 }, { "stepSize", 0.5, 0.5 },
                           { "suffix", " Hz", " Hz" }, { "filmstripImage", "{PROJECT_FOLDER}missing.png", "{PROJECT_FOLDER}missing.png" } };

    // All the properties go into one node, because the middle position depends on the others: 20
    // is outside 2 to 10 and becomes 2 + (10 - 2) / 2 = 6.
    auto* stored = slider("Stored");

    for (const auto& c : cases)
        stored->setProperty(c.property, c.stored);

    auto* target = slider("Target");
    target->setProperty("min", 3.0);
    auto* linked = slider("Linked");
    linked->setProperty("linkedTo", "Target");

    // Target stands before Linked, which refers to it by id.
    const juce::Array<juce::var> list { juce::var(slider("Plain")), juce::var(stored), juce::var(target), juce::var(linked) };
    ui.content().setContentPropertyTree(mivo::ValueTreeConverters::convertJSONToComponentTree(list), true);

    auto* plain = ui.component<Slider>("Plain");
    auto* s = ui.component<Slider>("Stored");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(s, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.property);
        const int index = s->getIndexForProperty(c.property);
        EXPECT_EQ(s->getScriptObjectProperty(index), c.loaded);
        // The property tree must hold the corrected value too, 6 and not the 20 that was stored.
        EXPECT_EQ(s->getPropertyValueTree()[c.property], c.loaded);
        // Shows that the row can fail: if the loaded value were also the default, a slider that
        // ignored its node would pass the checks above.
        EXPECT_NE(plain->getScriptObjectProperty(index), c.loaded);
        EXPECT_FALSE(plain->getPropertyValueTree().hasProperty(c.property));
    }

    // The link is made, and the linked slider takes the target's range.
    auto* l = ui.component<Slider>("Linked");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getLinkedTarget(), ui.component("Target"));
    EXPECT_DOUBLE_EQ((double) l->getScriptObjectProperty(Content::ScriptComponent::min), 3.0);
    EXPECT_EQ(plain->getLinkedTarget(), nullptr);
}

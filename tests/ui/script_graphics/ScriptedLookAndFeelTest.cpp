/*
 * Drives a scripted look-and-feel through JUCE widgets and direct hook calls, and checks the
 * pixels, the property objects and the returned values. The usual path is that a LafRig runs a
 * script calling laf.registerFunction, paintWith paints a widget with rig.laf, and rig.get reads
 * what the function left in a script variable. Where a default is expected, a
 * GlobalMivoLookAndFeel, a default method class or a rig without functions supplies the reference.
 * Functions and a stored error belong to the script object and last across calls, so the order of
 * runs and paints within a test matters. Two tests add a second thread, one holding the render
 * lock and one calling into the same engine.
 */
#include <gtest/gtest.h>

#include "scripting/graphics/PathObject.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "ui/DrawActionTestHelpers.h"
#include "ui/script_graphics/ScriptedLookAndFeelTestRig.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::ScriptedLookAndFeel;

namespace
{
// A rotary slider whose value and normalised value differ: 0.25 in a range of 0 to 1 with a skew
// of 0.5 gives 0.25 ^ 0.5 = 0.5. Its size of 60 x 48 puts the centre pixel read by many tests at
// 30, 24.
struct Knob : juce::Slider
{
    // Starts with a text box, so that a test can see the box being taken away when a function does
    // the drawing.
    Knob() : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
    {
        setRange(0.0, 1.0);
        setValue(0.25, juce::dontSendNotification);
        setSkewFactor(0.5);
        setBounds(0, 0, 60, 48);
    }
};

// The script variable `props` keeps the object of the latest paint. The fill covers the whole
// area, so a single pixel tells whether the function's drawing was used.
constexpr auto recordGreen = "var props;\n"
                             "laf.registerFunction(\"drawRotarySlider\", function(g, obj)\n"
                             "{\n"
                             "    props = obj;\n"
                             "    g.fillAll(0xFF00FF00);\n"
                             "});\n";
} // namespace

TEST(ScriptedLookAndFeel, AKnobPaintsWhatItsFunctionRecordsWithTheKnobsProperties)
{
    LafRig rig;
    rig.run(recordGreen);

    Knob knob;
    knob.setName("Cutoff");
    knob.setComponentID("Knob1");
    knob.setColour(ComponentColourIds::componentOutlineColourId, juce::Colours::white);
    const auto image = paintWith(*rig.laf, knob);

    // The centre and the last pixel are both green, so the function draws on the whole knob,
    // including the lower strip where a text box would have been.
    EXPECT_EQ(image.getPixelAt(30, 24).getARGB(), 0xFF00FF00u);
    EXPECT_EQ(image.getPixelAt(59, 47).getARGB(), 0xFF00FF00u);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);

    const auto props = rig.get("props");
    // The test stops here if nothing was stored, as all lookups below need a real object.
    ASSERT_TRUE(props.getDynamicObject() != nullptr);
    EXPECT_DOUBLE_EQ((double) props["valueNormalized"], 0.5);
    EXPECT_DOUBLE_EQ((double) props["value"], 0.25);
    EXPECT_DOUBLE_EQ((double) props["min"], 0.0);
    EXPECT_DOUBLE_EQ((double) props["max"], 1.0);
    EXPECT_DOUBLE_EQ((double) props["skew"], 0.5);
    EXPECT_EQ(areaText(props["area"]), "[0, 0, 60, 48]");
    EXPECT_EQ(props["id"].toString(), "Knob1");
    EXPECT_EQ(props["text"].toString(), "Cutoff");
    // Ties the two texts to each other without fixing how the number is formatted.
    EXPECT_EQ(props["valueAsText"].toString(), props["valueSuffixString"].toString());
    EXPECT_TRUE((bool) props["enabled"]);
    EXPECT_FALSE((bool) props["hover"]);
    EXPECT_FALSE((bool) props["clicked"]);
    // Opaque white reaches the script as a positive number; colours the knob does not set are 0.
    EXPECT_EQ((juce::int64) props["bgColour"], (juce::int64) 4294967295LL);

    for (auto* key : { "itemColour1", "itemColour2", "textColour" })
    {
        // Presence has to be checked by itself, because a missing key reads as an empty value that
        // also converts to 0.
        ASSERT_TRUE(props.hasProperty(key)) << key;
        EXPECT_EQ((juce::int64) props[key], 0) << key;
    }

    EXPECT_FALSE(props.hasProperty("parentType"));
}

TEST(ScriptedLookAndFeel, NormalisedValuesFollowRangeAndSkew)
{
    struct Case
    {
        double min, max, value, skew, expected;
    };

    // The expected value is ((value - min) / (max - min)) ^ skew. For -10 to 10 and the value 5
    // that is 15 / 20 = 0.75; the upper end stays 1 whatever the skew.
    const Case cases[] = {
        { 0.0, 1.0, 0.25, 0.5, 0.5 },
        { 0.0, 1.0, 0.25, 1.0, 0.25 },
        { -10.0, 10.0, 5.0, 1.0, 0.75 },
        { 0.0, 10.0, 10.0, 2.0, 1.0 },
    };

    LafRig rig;
    rig.run(recordGreen);

    for (const auto& c : cases)
    {
        Knob knob;
        // The range is set before the value, because a slider limits its value to the current
        // range and 10 would be cut to 1 in the knob's initial one.
        knob.setRange(c.min, c.max);
        knob.setSkewFactor(c.skew);
        knob.setValue(c.value, juce::dontSendNotification);
        paintWith(*rig.laf, knob);
        EXPECT_NEAR((double) rig.get("props")["valueNormalized"], c.expected, 1e-12) << c.value << " skew " << c.skew;
    }
}

// An error belongs to the whole look-and-feel object, not to the function that raised it: one
// failing knob function also switches the button's function off.
TEST(ScriptedLookAndFeel, AFailingFunctionDrawsNothingOnceThenEveryHookDrawsTheDefault)
{
    LafRig rig;
    // The knob's function fills with red before it fails, so a blank first image proves that a
    // partial recording is thrown away. The button's function has no error and would paint blue if
    // it were still called.
    rig.run("laf.registerFunction(\"drawRotarySlider\", function(g, obj) { g.fillAll(0xFFFF0000); notThere(); });\n"
            "laf.registerFunction(\"drawToggleButton\", function(g, obj) { g.fillAll(0xFF0000FF); });\n");

    GlobalMivoLookAndFeel reference;
    Knob knob, referenceKnob;
    juce::ToggleButton button, referenceButton;
    button.setBounds(0, 0, 60, 30);
    referenceButton.setBounds(0, 0, 60, 30);

    // This paint is the one that runs into the error, and it stores the message checked on the
    // next line.
    EXPECT_TRUE(isEmpty(paintWith(*rig.laf, knob)));
    EXPECT_TRUE(rig.object->getErrorMessage().isNotEmpty());

    // The default puts its text box back on its first paint; the next paint is laid out with it.
    paintWith(*rig.laf, knob);
    // The reference knob gets a first paint as well, so that both are laid out with their text box
    // when the images are compared.
    paintWith(reference, referenceKnob);
    EXPECT_TRUE(sameImages(paintWith(*rig.laf, knob), paintWith(reference, referenceKnob)));
    EXPECT_TRUE(sameImages(paintWith(*rig.laf, button), paintWith(reference, referenceButton)));
}

TEST(ScriptedLookAndFeel, RegisteringANonFunctionKeepsTheEarlierFunction)
{
    LafRig rig;
    rig.run(recordGreen);
    // Passing 5 for a name that has a function leaves the green one in place, and passing a string
    // for a new name registers nothing. Functions from an earlier run stay registered when the rig
    // runs more code.
    rig.run("laf.registerFunction(\"drawRotarySlider\", 5);\n"
            "laf.registerFunction(\"drawToggleButton\", \"text\");");

    Knob knob;
    EXPECT_EQ(paintWith(*rig.laf, knob).getPixelAt(30, 24).getARGB(), 0xFF00FF00u);
    EXPECT_FALSE(rig.object->isFunctionRegistered("drawToggleButton"));

    // The second function of a name replaces the first.
    rig.run("laf.registerFunction(\"drawRotarySlider\", function(g, obj) { g.fillAll(0xFF0000FF); });");
    EXPECT_EQ(paintWith(*rig.laf, knob).getPixelAt(30, 24).getARGB(), 0xFF0000FFu);
}

TEST(ScriptedLookAndFeel, OnlyCallableValuesAreRegistered)
{
    struct Case
    {
        const char* value;
        bool registered;
    };

    // An anonymous function and an inline function both count as callable. An object, an array and
    // an undefined value do not.
    const Case cases[] = {
        { "function(g, obj) { g.fillAll(0xFF0000FF); }", true },
        { "drawInline", true },
        { "{ a: 1 }", false },
        { "[1, 2]", false },
        { "undefined", false },
    };

    for (const auto& c : cases)
    {
        // Each value needs its own rig: a refused value keeps an earlier function, so in a shared
        // rig the blue from a previous case would hide the refusal.
        LafRig rig;
        rig.run(juce::String("inline function drawInline(g, obj) { g.fillAll(0xFF0000FF); }\n")
                + "laf.registerFunction(\"drawRotarySlider\", " + c.value + ");");

        EXPECT_EQ(rig.object->isFunctionRegistered("drawRotarySlider"), c.registered) << c.value;

        Knob knob;
        // The pixel is checked besides the registration flag, so a value that is listed but not
        // used, or used but not listed, fails too.
        const bool blue = paintWith(*rig.laf, knob).getPixelAt(30, 24).getARGB() == 0xFF0000FFu;
        EXPECT_EQ(blue, c.registered) << c.value;
    }
}

TEST(ScriptedLookAndFeel, WithoutFunctionsEveryHookDrawsExactlyTheDefault)
{
    // Widgets without text: the look-and-feel's fonts are the script's, the pixels are not.
    struct Widget
    {
        const char* name;
        // A factory and not a finished widget, because each comparison needs two equal ones:
        // painting can change a widget, as it does with a slider's text box.
        std::function<std::unique_ptr<juce::Component>()> make;
    };

    const Widget widgets[] = {
        { "knob", [] { return std::make_unique<Knob>(); } },
        { "bar",
          [] {
              auto s = std::make_unique<juce::Slider>(juce::Slider::LinearBar, juce::Slider::NoTextBox);
              s->setRange(0.0, 1.0);
              s->setValue(0.3);
              s->setBounds(0, 0, 100, 20);
              return s;
          } },
        { "toggle",
          [] {
              auto b = std::make_unique<juce::ToggleButton>();
              b->setToggleState(true, juce::dontSendNotification);
              b->setBounds(0, 0, 80, 30);
              return b;
          } },
        { "combo",
          [] {
              auto c = std::make_unique<juce::ComboBox>();
              c->setBounds(0, 0, 120, 30);
              return c;
          } },
        { "scrollbar",
          [] {
              auto s = std::make_unique<juce::ScrollBar>(true);
              s->setRangeLimits(0.0, 100.0);
              s->setCurrentRange(20.0, 30.0);
              s->setBounds(0, 0, 8, 100);
              return s;
          } },
    };

    GlobalMivoLookAndFeel reference;

    for (const auto& w : widgets)
    {
        LafRig rig;
        auto a = w.make();
        auto b = w.make();
        // These first paints are thrown away. The default may change a slider's layout while
        // painting, so the images compared are those of the second paint.
        paintWith(*rig.laf, *a);
        paintWith(reference, *b);
        EXPECT_TRUE(sameImages(paintWith(*rig.laf, *a), paintWith(reference, *b))) << w.name;

        // An object that is gone leaves the look-and-feel with the default too.
        auto orphan = std::make_unique<ScriptedLookAndFeel::LocalLaf>(*rig.object);
        // Letting go of the engine and of the rig's own pointer ends the script object while
        // `orphan` lives on. It must then answer null and draw the default instead of using the
        // object that is gone.
        rig.engine.reset();
        rig.object = nullptr;
        EXPECT_EQ(orphan->getLookAndFeelObject(), nullptr);
        EXPECT_TRUE(sameImages(paintWith(*orphan, *a), paintWith(reference, *b))) << w.name;
        rig.laf.reset();
    }
}

// The function is expected to draw the text itself, so the box's label is hidden; otherwise JUCE
// would show the text a second time on top.
TEST(ScriptedLookAndFeel, AComboBoxFunctionHidesTheLabelAndGetsTheBoxText)
{
    LafRig rig;
    rig.run("var props;\n"
            "laf.registerFunction(\"drawComboBox\", function(g, obj) { props = obj; g.fillAll(0xFF123456); });");

    juce::ComboBox box;
    box.setTextWhenNothingSelected("Choose");
    box.addItemList({ "A", "B", "C" }, 1);
    box.setBounds(0, 0, 120, 30);
    // Set before any paint, since the label must be hidden as soon as the look-and-feel is
    // attached. The rig is declared before the box and so outlives it, as a component must not
    // keep a look-and-feel that has been destroyed.
    box.setLookAndFeel(rig.laf.get());

    juce::Label* label = nullptr;

    // The combo box does not give access to its label, so the test looks for it among the
    // children.
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(child))
            label = l;

    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisible());

    const auto image = paintWith(*rig.laf, box);
    EXPECT_EQ(image.getPixelAt(60, 15).getARGB(), 0xFF123456u);

    const auto props = rig.get("props");
    // Nothing is selected, so the text is the placeholder and `active` is false, while `enabled`
    // is true because there are items to choose from.
    EXPECT_EQ(props["text"].toString(), "Choose");
    EXPECT_FALSE((bool) props["active"]);
    EXPECT_TRUE((bool) props["enabled"]);
    // This hook numbers its first item colour, unlike the scrollbar hook, which passes it as
    // `itemColour`. Scripts rely on the exact key.
    EXPECT_TRUE(props.hasProperty("itemColour1"));
    EXPECT_FALSE(props.hasProperty("itemColour"));

    // With no items left, `enabled` turns false although nobody disabled the component, and the
    // text changes to the one for an empty list.
    box.clear(juce::dontSendNotification);
    box.setTextWhenNoChoicesAvailable("Nothing");
    paintWith(*rig.laf, box);
    EXPECT_FALSE((bool) rig.get("props")["enabled"]);
    EXPECT_EQ(rig.get("props")["text"].toString(), "Nothing");
}

TEST(ScriptedLookAndFeel, AScrollbarFunctionGetsTheThumbAsHandle)
{
    LafRig rig;
    rig.run("var props;\n"
            "laf.registerFunction(\"drawScrollbar\", function(g, obj) { props = obj; });");

    struct Case
    {
        bool vertical;
        const char* area;
        const char* handle;
    };

    // The thumb starts at 20 and is 30 long. In a vertical bar that lies along y, giving [0, 20,
    // 8, 30], and in a horizontal one along x, giving [20, 0, 30, 8]; the other side takes the
    // full thickness of 8.
    for (auto c : { Case { true, "[0, 0, 8, 100]", "[0, 20, 8, 30]" }, Case { false, "[0, 0, 100, 8]", "[20, 0, 30, 8]" } })
    {
        juce::ScrollBar bar(c.vertical);
        bar.setBounds(0, 0, c.vertical ? 8 : 100, c.vertical ? 100 : 8);
        juce::Image image(juce::Image::ARGB, 100, 100, true);
        juce::Graphics g(image);
        // The hook is called directly with the thumb's position, so the bar needs no range of its
        // own.
        rig.laf->drawScrollbar(g, bar, 0, 0, bar.getWidth(), bar.getHeight(), c.vertical, 20, 30, false, false);

        const auto props = rig.get("props");
        EXPECT_EQ(areaText(props["area"]), c.area);
        EXPECT_EQ(areaText(props["handle"]), c.handle);
        EXPECT_EQ((bool) props["vertical"], c.vertical);

        for (auto* key : { "bgColour", "itemColour", "itemColour2" })
            EXPECT_EQ((juce::int64) props[key], 0) << key;

        EXPECT_FALSE(props.hasProperty("textColour"));
        EXPECT_TRUE(isEmpty(image)); // the function recorded nothing: nothing is drawn
    }
}

TEST(ScriptedLookAndFeel, IdealPopupMenuItemSizesFollowTheFunctionsAnswer)
{
    struct Case
    {
        const char* answer;
        int width, height; // -1: the default's
    };

    // An array gives width and height, a single number the height alone. A string, an object or no
    // value at all is not taken as a size, and the default is calculated instead.
    const Case cases[] = {
        { "[200, 30]", 200, 30 },
        { "24", 77, 24 },          // the width the menu proposed
        { "[150]", 150, 55 },      // a short array keeps the proposed height
        { "\"wide\"", -1, -1 },
        { "{\"a\": 1}", -1, -1 },
        { "undefined", -1, -1 },
    };

    // The default through the same look-and-feel, whose fonts are the script's.
    LafRig plain;

    for (const auto& c : cases)
    {
        LafRig rig;
        rig.run(juce::String("var props;\nlaf.registerFunction(\"getIdealPopupMenuItemSize\", function(obj) { props = obj; return ")
                + c.answer + "; });");

        // Neither number appears in an answer, so a 77 or 55 in the result can be recognised as
        // the size the caller proposed.
        int w = 77, h = 55;
        rig.laf->getIdealPopupMenuItemSize("Item", false, 20, w, h);

        // Starts from the same proposal, so the default works on the same input in both rigs.
        int dw = 77, dh = 55;
        plain.laf->getIdealPopupMenuItemSize("Item", false, 20, dw, dh);

        EXPECT_EQ(w, c.width < 0 ? dw : c.width) << c.answer;
        EXPECT_EQ(h, c.height < 0 ? dh : c.height) << c.answer;
        EXPECT_EQ(rig.get("props")["text"].toString(), "Item");
        EXPECT_EQ((int) rig.get("props")["standardMenuHeight"], 20);
    }
}

// Goes through a real popup window instead of calling the hook, to show that JUCE's menu asks this
// look-and-feel for the size of its items.
TEST(ScriptedLookAndFeel, AMenuShownWithTheLookAndFeelSizesItsItemsByTheFunction)
{
    LafRig rig;
    rig.run("laf.registerFunction(\"getIdealPopupMenuItemSize\", function(obj) { return [200, 30]; });");

    juce::Component target;
    target.setBounds(100, 100, 50, 20);
    target.addToDesktop(0);
    target.setVisible(true);

    juce::PopupMenu menu;
    menu.setLookAndFeel(rig.laf.get());
    menu.addItem(1, "One");
    menu.addItem(2, "Two");
    // Returns before the window exists, so the messages have to be pumped until it turns up.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target));

    juce::Component* window = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        // The menu window has no name to search for. It is recognised as a desktop component other
        // than the target with at least two children, one for each item.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent(i); c != &target && c->getNumChildComponents() >= 2)
                window = c;
        return window != nullptr;
    }));

    int items = 0;

    for (auto* child : window->getChildren())
    {
        // Counts the children that have the scripted height of 30. The width is checked as a lower
        // bound, since a menu may lay its items out wider than they asked for.
        if (child->getHeight() == 30)
        {
            EXPECT_GE(child->getWidth(), 200);
            ++items;
        }
    }

    EXPECT_EQ(items, 2);
    // The menu still refers to the look-and-feel and the target, both of which end with this test,
    // so it has to be closed completely before the function returns.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE(pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
}

TEST(ScriptedLookAndFeel, WidgetPropertiesReachTheFunctionExceptColoursAndTakenKeys)
{
    LafRig rig;
    rig.run("var props;\n"
            "laf.registerFunction(\"drawToggleButton\", function(g, obj) { props = obj; });");

    juce::Component parent;
    parent.setName("Panel");
    juce::ToggleButton button("Go");
    parent.addAndMakeVisible(button);
    button.setBounds(0, 0, 50, 20);
    button.getProperties().set("custom", 7);
    // The hook fills `text` itself, so this widget property must lose against the button's own
    // text "Go", while `custom` is a free key and gets through.
    button.getProperties().set("text", "not the text");
    button.setColour(juce::ToggleButton::textColourId, juce::Colours::red); // stored as a "jcclr_" property

    paintWith(*rig.laf, button);
    const auto props = rig.get("props");

    EXPECT_EQ(props["parentName"].toString(), "Panel");
    EXPECT_EQ((int) props["custom"], 7);
    EXPECT_EQ(props["text"].toString(), "Go");

    // JUCE keeps colours set on a component among its properties, so copying them all without a
    // filter would hand these internal entries to the script.
    for (auto& nv : props.getDynamicObject()->getProperties())
        EXPECT_FALSE(nv.name.toString().contains("jcclr")) << nv.name.toString();
}

TEST(ScriptedLookAndFeel, ParentTileTypeIsPassedInsideAFloatingTile)
{
    LafRig rig;
    rig.run("var props;\n"
            "laf.registerFunction(\"drawToggleButton\", function(g, obj) { props = obj; });");

    FloatingTile tile(&rig.mc, nullptr);
    tile.setNewContent("Spacer");
    juce::ToggleButton button;
    // The button goes into the tile's content, not beside it; the type passed to the function is
    // that of the content it sits in.
    tile.getCurrentContent()->addAndMakeVisible(button);
    button.setBounds(0, 0, 50, 20);

    paintWith(*rig.laf, button);
    EXPECT_EQ(rig.get("props")["parentType"].toString(), "Spacer");
}

TEST(ScriptedLookAndFeel, TheGlobalObjectIsOnePerController)
{
    LafRig rig;
    LafController other;

    // Asking twice for the same controller must return the same object, so functions registered by
    // one caller are there for the next. Another controller gets its own object.
    auto first = ScriptedLookAndFeel::getOrCreateGlobal(&rig, rig.mc);
    auto second = ScriptedLookAndFeel::getOrCreateGlobal(&rig, rig.mc);
    auto elsewhere = ScriptedLookAndFeel::getOrCreateGlobal(&rig, other);

    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(first.get(), elsewhere.get());
    EXPECT_TRUE(first->isGlobalObject());
    EXPECT_FALSE(rig.object->isGlobalObject());

    // A global look-and-feel draws with the controller's object of the moment.
    ScriptedLookAndFeel::Laf global(&rig.mc);
    EXPECT_EQ(global.getLookAndFeelObject(), first.get());

    // Makes the global object known to the script under a name, so the next run can register a
    // function on it and not on the rig's `laf`.
    rig.engine->setRootProperty("globalLaf", juce::var(first.get()));
    rig.run("globalLaf.registerFunction(\"drawRotarySlider\", function(g, obj) { g.fillAll(0xFFFFFF00); });");

    Knob knob;
    EXPECT_EQ(paintWith(global, knob).getPixelAt(30, 24).getARGB(), 0xFFFFFF00u);

    // `first` still holds the object at this point. That the look-and-feel answers null anyway
    // shows that it asks the controller each time and keeps no object of its own.
    rig.mc.setCurrentScriptLookAndFeel(nullptr);
    other.setCurrentScriptLookAndFeel(nullptr);
    EXPECT_EQ(global.getLookAndFeelObject(), nullptr);
}

TEST(ScriptedLookAndFeel, NumberTagsPassTheMacroIndexAndMinusOneDrawsTheDefault)
{
    LafRig rig;
    rig.run("var props; var calls = 0;\n"
            "laf.registerFunction(\"drawNumberTag\", function(g, obj) { props = obj; calls++; g.fillAll(0xFF00FF00); });");

    juce::Colour shadow(0xff90ffb1);
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g(image);
        // The last argument counts from 1 and the script's `macroIndex` from 0, so 3 arrives as 2.
        rig.laf->drawNumberTag(g, shadow, { 0, 0, 40, 40 }, 3, 14, 3);
    }

    EXPECT_EQ((int) rig.get("props")["macroIndex"], 2);
    EXPECT_EQ(areaText(rig.get("props")["area"]), "[0, 0, 40, 40]");
    EXPECT_EQ(image.getPixelAt(20, 20).getARGB(), 0xFF00FF00u);

    juce::Image untouched(juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g(untouched);
        rig.laf->drawNumberTag(g, shadow, { 0, 0, 40, 40 }, 3, 14, -1);
    }

    // The counter stays at 1, so the call with -1 did not reach the function at all.
    EXPECT_EQ((int) rig.get("calls"), 1);
    EXPECT_TRUE(isEmpty(untouched)); // the default draws nothing below 1
}

TEST(ScriptedLookAndFeel, AlertIconsAreDrawnAtTheDefaultSizeOrDroppedForTypeMinusOne)
{
    LafRig rig;
    // The function answers by changing the object it was given: after the call the look-and-feel
    // reads `type` back and gives up the icon if it is -1.
    rig.run("var props;\n"
            "laf.registerFunction(\"drawAlertWindowIcon\", function(g, obj)\n"
            "{\n"
            "    props = obj;\n"
            "    g.fillAll(0xFF0000FF);\n"
            "    if (obj.type == \"Error\") obj.type = -1;\n"
            "});");

    // The default icon supplies the size the scripted image must have; the script has no say in
    // it.
    const auto defaultIcon = MessageWithIcon::LookAndFeelMethods().createIcon(MessageWithIcon::Warning);
    const auto icon = rig.laf->createIcon(MessageWithIcon::Warning);

    EXPECT_EQ(rig.get("props")["type"].toString(), "Warning");
    ASSERT_EQ(icon.getBounds(), defaultIcon.getBounds());
    EXPECT_EQ(icon.getPixelAt(1, 1).getARGB(), 0xFF0000FFu);

    EXPECT_FALSE(rig.laf->createIcon(MessageWithIcon::Error).isValid());
    // Here the script does not ask for the icon to be dropped, yet a type without a name gives no
    // image either. The function did run, as the empty `type` below shows.
    EXPECT_FALSE(rig.laf->createIcon(7).isValid());
    EXPECT_EQ(rig.get("props")["type"].toString(), "");
}

TEST(ScriptedLookAndFeel, AlertWindowsAndSectionHeadersGoThroughTheirFunctions)
{
    LafRig rig;

    // Each call draws into a new image, so the same lambda serves before and after the functions
    // are registered.
    auto alertImage = [&rig] {
        juce::AlertWindow window("Careful", {}, juce::MessageBoxIconType::NoIcon);
        window.setSize(300, 200);
        juce::TextLayout layout;
        juce::AttributedString text("A message");
        layout.createLayout(text, 200.0f);
        juce::Image image(juce::Image::ARGB, 300, 200, true);
        juce::Graphics g(image);
        // The rectangle is the text area alone. The function is told the size of the whole window,
        // so the area checked further down is 300 x 200 and not 200 x 50.
        rig.laf->drawAlertBox(g, window, { 10, 40, 200, 50 }, layout);
        return image;
    };

    auto headerImage = [&rig] {
        juce::Image image(juce::Image::ARGB, 200, 30, true);
        juce::Graphics g(image);
        rig.laf->drawPopupMenuSectionHeader(g, { 0, 0, 200, 30 }, "Section");
        return image;
    };

    // Without functions: the alert box's gradient and the header's white text, bottom-left,
    // 12 pixels in from the left and inside the upper 80 % of its area.
    EXPECT_EQ(alertImage().getPixelAt(150, 100).getAlpha(), 255);
    const auto header = headerImage();
    // Counts the pixels in `r` that are not fully transparent. It reads the header image taken
    // above, before a function was registered.
    auto count = [&header](juce::Rectangle<int> r) {
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += header.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    // The area is 30 high and 80 % of that is 24. So some text must lie in rows 0 to 23 from x =
    // 12 on, while the left margin and the bottom 6 rows stay blank.
    EXPECT_GT(count({ 12, 0, 184, 24 }), 0);
    EXPECT_EQ(count({ 0, 0, 12, 30 }), 0);
    EXPECT_EQ(count({ 0, 24, 200, 6 }), 0);

    // Section headers have no function of their own here: they go to the one for menu items, which
    // can tell them apart by `isSectionHeader`.
    rig.run("var alertProps, headerProps;\n"
            "laf.registerFunction(\"drawAlertWindow\", function(g, obj) { alertProps = obj; g.fillAll(0xFFFF00FF); });\n"
            "laf.registerFunction(\"drawPopupMenuItem\", function(g, obj) { headerProps = obj; g.fillAll(0xFF00FFFF); });");

    EXPECT_EQ(alertImage().getPixelAt(150, 100).getARGB(), 0xFFFF00FFu);
    const auto alertProps = rig.get("alertProps");
    EXPECT_EQ(alertProps["title"].toString(), "Careful");
    ASSERT_EQ(alertProps["area"].size(), 4);
    EXPECT_EQ((double) alertProps["area"][2], 300.0);
    EXPECT_EQ((double) alertProps["area"][3], 200.0);
    EXPECT_EQ((double) alertProps["area"][0] + (double) alertProps["area"][1], 0.0);

    // A pixel in the left margin and the bottom rows, which the default leaves blank, so cyan here
    // can come from the function alone.
    EXPECT_EQ(headerImage().getPixelAt(5, 28).getARGB(), 0xFF00FFFFu);
    const auto headerProps = rig.get("headerProps");
    EXPECT_TRUE((bool) headerProps["isSectionHeader"]);
    EXPECT_FALSE((bool) headerProps["isSeparator"]);
    EXPECT_EQ(headerProps["text"].toString(), "Section");
    EXPECT_FALSE(headerProps.hasProperty("path"));
}

TEST(ScriptedLookAndFeel, MessageWindowStylesComeFromTheFunctionsObject)
{
    LafRig rig;

    // Read before a function exists; these values are also what the function should find in its
    // argument later on.
    const auto plain = rig.laf->getAlertWindowMarkdownStyleData();
    EXPECT_FLOAT_EQ(plain.fontSize, 14.0f);
    EXPECT_EQ(plain.textColour.getARGB(), 0xccffffffu);

    // The function returns the script variable `answer`, so later runs can change the result by
    // assigning to it, without registering again.
    rig.run("var props;\n"
            "var answer = {\"textColour\": 0xFF00FF00, \"linkColour\": 0xFF0000FF, \"fontSize\": 20,\n"
            "              \"headlineFont\": \"Default\"};\n"
            "laf.registerFunction(\"getAlertWindowMarkdownStyleData\", function(obj) { props = obj; return answer; });");

    const auto style = rig.laf->getAlertWindowMarkdownStyleData();
    const auto props = rig.get("props");
    // The argument carries the default style, so a script can return it with a few changes instead
    // of building a complete one.
    EXPECT_EQ((juce::int64) props["textColour"], (juce::int64) 0xccffffff);
    EXPECT_EQ((juce::int64) props["headlineColour"], (juce::int64) plain.headlineColour.getARGB());
    EXPECT_DOUBLE_EQ((double) props["fontSize"], 14.0);
    EXPECT_EQ(props["font"].toString(), plain.font.getTypefaceName());
    EXPECT_TRUE(props.hasProperty("headlineFont"));

    EXPECT_EQ(style.textColour.getARGB(), 0xFF00FF00u);
    EXPECT_EQ(style.linkColour.getARGB(), 0xFF0000FFu);
    EXPECT_EQ(style.codeColour.getARGB(), 0u) << "a missing colour is transparent";
    EXPECT_EQ(style.headlineColour.getARGB(), 0u);
    EXPECT_FLOAT_EQ(style.fontSize, 20.0f);
    EXPECT_EQ(style.font.getTypefaceName(), rig.mc.getFontByName("Default", 14.0f).getTypefaceName());
    EXPECT_EQ(style.getBoldFont().getTypefaceName(), rig.mc.getFontByName("Default", 14.0f).getTypefaceName());

    // A message window built with this look-and-feel takes the style.
    MessageWithIcon panel(MessageWithIcon::Info, rig.laf.get(), "Hello");
    EXPECT_FLOAT_EQ(panel.getRenderer().getStyleData().fontSize, 20.0f);

    // An answer without a size sets 0; an answer that is no object keeps the default.
    rig.run("answer = {};");
    EXPECT_FLOAT_EQ(rig.laf->getAlertWindowMarkdownStyleData().fontSize, 0.0f);

    for (const auto* other : { "answer = 5;", "answer = \"big\";", "answer = [1, 2];", "answer = undefined;" })
    {
        rig.run(other);
        const auto kept = rig.laf->getAlertWindowMarkdownStyleData();
        EXPECT_FLOAT_EQ(kept.fontSize, 14.0f) << other;
        EXPECT_EQ(kept.textColour.getARGB(), 0xccffffffu) << other;
    }
}

// One function takes the place of two JUCE calls: a text button first draws its background and
// then its text, so the second step must draw nothing once the function has painted the button.
TEST(ScriptedLookAndFeel, ADialogButtonFunctionDrawsTheWholeButton)
{
    LafRig rig;
    rig.run("var props;\n"
            "laf.registerFunction(\"drawDialogButton\", function(g, obj) { props = obj; g.fillAll(0xFFFF00FF); });");

    juce::TextButton button("OK");
    button.setBounds(0, 0, 80, 24);
    const auto image = paintWith(*rig.laf, button);

    EXPECT_EQ(image.getPixelAt(40, 12).getARGB(), 0xFFFF00FFu);
    EXPECT_EQ(rig.get("props")["text"].toString(), "OK");

    juce::Image text(juce::Image::ARGB, 80, 24, true);
    {
        juce::Graphics g(text);
        // Called by itself, because in a full paint the function's fill would make it hard to see
        // whether the text was left out.
        rig.laf->drawButtonText(g, button, false, false);
    }
    EXPECT_TRUE(isEmpty(text));
}

TEST(ScriptedLookAndFeel, PresetBrowserHooksGetTheInterfaceColoursAndTheSearchIcon)
{
    LafRig rig;
    // The icon function answers for one id and returns undefined for the rest, which lets the test
    // check a scripted icon and the fallback with the same function. `iconPath` is not set yet; it
    // is looked up when the function is called.
    rig.run("var props; var icon;\n"
            "laf.registerFunction(\"drawPresetBrowserTag\", function(g, obj) { props = obj; });\n"
            "laf.registerFunction(\"drawPresetBrowserSearchBar\", function(g, obj) { icon = obj.icon; });\n"
            "laf.registerFunction(\"createPresetBrowserIcons\", function(id) { return id == \"favorite_on\" ? iconPath : undefined; });");

    ScriptingObjects::PathObject::Ptr star = new ScriptingObjects::PathObject(&rig);
    star->path.addRectangle(0.0f, 0.0f, 3.0f, 4.0f);
    rig.engine->setRootProperty("iconPath", juce::var(star.get()));

    juce::Image image(juce::Image::ARGB, 100, 40, true);
    juce::Graphics g(image);
    // The interface colour is a member of the look-and-feel and is read at draw time, so setting
    // it between the run and the call is enough for `itemColour` to follow.
    rig.laf->highlightColour = juce::Colour(0xff102030);
    rig.laf->drawPresetBrowserTag(g, true, true, true, "Tag", { 0, 0, 60, 20 });

    const auto props = rig.get("props");
    EXPECT_TRUE((bool) props["blinking"] && (bool) props["value"] && (bool) props["selected"]);
    EXPECT_EQ((juce::int64) props["itemColour"], (juce::int64) 0xff102030LL);
    EXPECT_EQ(props["text"].toString(), "Tag");

    rig.laf->drawPresetBrowserSearchBar(g, { 0, 0, 200, 30 });
    auto* icon = ScriptingObjects::PathObject::fromVar(rig.get("icon"));
    ASSERT_NE(icon, nullptr);
    // The search bar scales its icon to fit a square of 18 pixels at 6, 5. The margin of 0.01
    // allows for rounding in the scaled points.
    EXPECT_TRUE(juce::Rectangle<float>(6.0f, 5.0f, 18.0f, 18.0f).expanded(0.01f).contains(icon->path.getBounds()));

    EXPECT_EQ(rig.laf->createPresetBrowserIcons("favorite_on").getBounds(), star->path.getBounds());
    // For an id the function leaves unanswered, the default path is used, although a function is
    // registered.
    EXPECT_EQ(rig.laf->createPresetBrowserIcons("searchIcon").getBounds(),
              PresetBrowserLookAndFeelMethods().createPresetBrowserIcons("searchIcon").getBounds());
}

TEST(ScriptedLookAndFeel, LoadedImagesAreTrackedByPrettyName)
{
    LafRig rig;
    rig.run("laf.loadImage(\"{PROJECT_FOLDER}missing.png\", \"a\");\n"
            "var before = laf.isImageLoaded(\"a\");\n"
            "laf.unloadAllImages();\n"
            "var after = laf.isImageLoaded(\"a\");");

    // A controller without pools finds nothing: nothing is added and no error is raised.
    EXPECT_FALSE((bool) rig.get("before"));
    EXPECT_FALSE((bool) rig.get("after"));
    // Fixes the number of hook names and both ends of the list, where the last of 55 has index 54.
    // Whoever adds or moves a hook has to adjust these lines.
    EXPECT_EQ(ScriptedLookAndFeel::getHookNames().size(), 55);
    EXPECT_EQ(ScriptedLookAndFeel::getHookNames()[0], "drawAlertWindow");
    EXPECT_EQ(ScriptedLookAndFeel::getHookNames()[54], "drawMatrixPeakMeter");
}

TEST(ScriptedLookAndFeel, WhileAScriptCompilesTheLastRecordingIsShownWithoutCallingTheFunction)
{
    LafRig rig;
    rig.run("var calls = 0;\n"
            "laf.registerFunction(\"drawRotarySlider\", function(g, obj) { calls++; g.fillAll(0xFF00FF00); });");

    // The lock is looked up through the controller, so the thread below blocks the same one that
    // painting with this rig has to take.
    auto& lock = JavascriptThreadPool::getFor(rig.mc).getLookAndFeelRenderLock();

    Knob painted, neverPainted;
    EXPECT_EQ(paintWith(*rig.laf, painted).getPixelAt(30, 24).getARGB(), 0xFF00FF00u);
    EXPECT_EQ((int) rig.get("calls"), 1);

    std::atomic<bool> holding { false }, release { false };
    std::thread compiler([&] {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        // Set once the write lock is held. The test waits for it, so the paints below are certain
        // to meet a taken lock.
        holding = true;

        while (!release)
            std::this_thread::yield();
    });

    while (!holding)
        std::this_thread::yield();

    // The green comes from what the first paint recorded. The counter two lines down stays at 1,
    // so no script code ran for it.
    EXPECT_EQ(paintWith(*rig.laf, painted).getPixelAt(30, 24).getARGB(), 0xFF00FF00u);
    EXPECT_TRUE(isEmpty(paintWith(*rig.laf, neverPainted))); // no recording yet, and no default either
    EXPECT_EQ((int) rig.get("calls"), 1);

    // The thread spins until this is set, so it must come before the join. The checks above are
    // EXPECT and not ASSERT for the same reason: leaving early would destroy a running
    // std::thread, which ends the program.
    release = true;
    compiler.join();

    // With the lock free again, the knob that stayed blank gets its first real call, which raises
    // the counter to 2.
    paintWith(*rig.laf, neverPainted);
    EXPECT_EQ((int) rig.get("calls"), 2);
}

// Knobs paint on the message thread while host automation runs control callbacks of the same
// engine on the audio thread; each of those sets the engine's callback deadline first.
TEST(ScriptedLookAndFeel, APaintStaysWholeWhileAnotherThreadRunsCallsOfTheSameEngine)
{
    LafRig rig;
    rig.run("function twice(x) { return x * 2; }\n"
            "laf.registerFunction(\"drawRotarySlider\", function(g, obj) { g.fillAll(0xFF00FF00); });");

    // Fetched before the thread starts, so the thread does not have to look the function up while
    // paints are running.
    const auto twice = rig.get("twice");
    std::atomic<bool> stop { false };
    std::atomic<int> wrongAnswers { 0 }, calls { 0 };

    std::thread callbacks([&] {
        // Runs until told to stop, but at least 200 times, so the count checked at the end is
        // reached even if the paints finish first.
        for (int i = 0; ! stop || i < 200; ++i)
        {
            // Switching between two values makes each call write the setting that the paints on
            // the other thread use as well.
            rig.engine->callbackTimeoutSeconds = (i % 2) == 0 ? 5.0 : 4.0;
            juce::var arg(i);
            auto r = juce::Result::ok();
            const auto value = rig.engine->callFunction(twice, juce::var::NativeFunctionArgs({}, &arg, 1), &r);
            // For i = 7 the answer must be 14. A failed call or an argument mixed up with another
            // call counts as one wrong answer.
            wrongAnswers += (r.failed() || (int) value != 2 * i) ? 1 : 0;
            ++calls;
        }
    });

    Knob knob;
    int wrongPixels = 0;

    for (int i = 0; i < 200; ++i)
        wrongPixels += paintWith(*rig.laf, knob).getPixelAt(30, 24).getARGB() == 0xFF00FF00u ? 0 : 1;

    // Must be set before the join, or the loop would never end. The counters are atomic because
    // both threads use them, while `wrongPixels` belongs to this thread alone and is a plain int.
    stop = true;
    callbacks.join();

    EXPECT_EQ(wrongPixels, 0);
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_GE(calls.load(), 200);
}

TEST(ScriptedLookAndFeel, TheDebuggerListsTheRegisteredFunctions)
{
    LafRig rig;
    EXPECT_EQ(rig.object->getNumChildren(), 0);

    rig.run("function drawKnob(g, obj) {}\n"
            "laf.registerFunction(\"drawRotarySlider\", drawKnob);\n"
            "laf.registerFunction(\"drawToggleButton\", function(g, obj) {});\n"
            "laf.registerFunction(\"drawComboBox\", 3);");

    // The number 3 is not callable and is not listed, so two children remain and index 2 is
    // already past the end.
    ASSERT_EQ(rig.object->getNumChildren(), 2);
    EXPECT_EQ(rig.object->getChild(2), nullptr);

    // The caller owns the object that getChild returns, so it goes straight into a unique_ptr.
    std::unique_ptr<DebugInformationBase> child(rig.object->getChild(0));
    auto* first = dynamic_cast<LambdaValueInformation*>(child.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getNameText(), "%PARENT%.drawRotarySlider");
    // The entry refers to the script's own function object and not to a copy made when it was
    // registered.
    EXPECT_EQ(first->getValueCopy().getObject(), rig.get("drawKnob").getObject());
}

TEST(ScriptedLookAndFeel, FontGettersAnswerTheGlobalFontOrTheDefault)
{
    LafRig rig;
    rig.run("laf.setGlobalFont(\"Arial\", 20);");

    juce::ComboBox box;
    juce::TextButton button;
    EXPECT_FLOAT_EQ(rig.laf->getPopupMenuFont().getHeight(), 20.0f);
    EXPECT_FLOAT_EQ(rig.laf->getComboBoxFont(box).getHeight(), 20.0f);
    // The global font wins over the button's height: 30 is passed in and the size is still 20.
    EXPECT_FLOAT_EQ(rig.laf->getTextButtonFont(button, 30).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ(rig.laf->getAlertWindowTitleFont().getHeight(), 20.0f);

    // The controller has no global object here, so this look-and-feel has no script fonts to
    // answer with and falls back to a height of 14.
    ScriptedLookAndFeel::Laf noObject(&rig.mc);
    EXPECT_EQ(noObject.getLookAndFeelObject(), nullptr);
    EXPECT_FLOAT_EQ(noObject.getAlertWindowMessageFont().getHeight(), 14.0f);

    // Each answer is the caller's own: changing one leaves the next as it was.
    auto changed = noObject.getComboBoxFont(box);
    changed.setHeight(30.0f);
    changed.setBold(true);
    EXPECT_FLOAT_EQ(noObject.getComboBoxFont(box).getHeight(), 14.0f);
    EXPECT_FALSE(noObject.getComboBoxFont(box).isBold());
    EXPECT_EQ(noObject.getPopupMenuFont().getTypefaceName(), juce::Font(14.0f).getTypefaceName());
}

TEST(ScriptedLookAndFeel, DialogButtonsWithoutAFunctionTakeTheStyleOfTheirTile)
{
    LafRig rig;
    FloatingTile tile(&rig.mc, nullptr);
    tile.setNewContent("PresetBrowser");
    // If the tile did not take this content type, the button would not sit inside a preset browser
    // and the comparison below would mean nothing, so the test stops.
    ASSERT_EQ(tile.getCurrentContentType(), juce::Identifier("PresetBrowser"));

    juce::TextButton inBrowser("Save"), elsewhere("Save");
    tile.getCurrentContent()->addAndMakeVisible(inBrowser);
    inBrowser.setBounds(0, 0, 80, 24);
    elsewhere.setBounds(0, 0, 80, 24);

    // Off and not hovered, the preset browser's flat style draws no background; the alert
    // window style fills a rounded box.
    juce::Image browserImage(juce::Image::ARGB, 80, 24, true), alertImage(juce::Image::ARGB, 80, 24, true);
    {
        juce::Graphics g(browserImage);
        // Both calls pass the same colour and states, so the different result comes from where the
        // button sits in the component tree.
        rig.laf->drawButtonBackground(g, inBrowser, juce::Colours::red, false, false);
    }
    {
        juce::Graphics g(alertImage);
        rig.laf->drawButtonBackground(g, elsewhere, juce::Colours::red, false, false);
    }

    EXPECT_TRUE(isEmpty(browserImage));
    // 0.9 * 255 lies right at the edge between two whole numbers, so the expected alpha is
    // calculated with JUCE's rounding instead of being written out.
    EXPECT_EQ(alertImage.getPixelAt(40, 12).getAlpha(), juce::roundToInt(0.9f * 255.0f));
}

TEST(ScriptedLookAndFeel, APresetBrowserDialogWithoutItsFunctionDrawsTheDefault)
{
    LafRig rig;
    // Another preset browser hook does have a function. The dialog must still draw its default,
    // since the choice is made for each hook by itself.
    rig.run("laf.registerFunction(\"drawPresetBrowserTag\", function(g, obj) {});");

    PresetBrowserLookAndFeelMethods reference;
    juce::Image viaLaf(juce::Image::ARGB, 200, 200, true), expected(juce::Image::ARGB, 200, 200, true);
    {
        juce::Graphics g(viaLaf);
        rig.laf->drawPresetBrowserDialog(g, { 60, 100, 80, 40 }, {}, {}, {});
    }
    {
        juce::Graphics g(expected);
        reference.drawPresetBrowserDialog(g, { 60, 100, 80, 40 }, {}, {}, {});
    }

    // Two blank images would also count as the same, so this makes sure that the default drew
    // something.
    EXPECT_FALSE(isEmpty(viaLaf));
    EXPECT_TRUE(sameImages(viaLaf, expected));
}

/*
 * Checks the small popup that shows a widget's value during a drag: where it is placed, how its
 * style object is read, how it sizes itself, and when it refreshes and hides. Placement and style
 * are tested as plain calls, the rest through a rig that runs a script with one knob and puts a
 * test wrapper for it into the view. The wrapper supplies the text and the position, and the popup
 * itself becomes a child of the floating tile. Refreshing and hiding depend on timers, so those
 * checks wait with the message loop running.
 */
#include "scripting_gui/ContentViewRig.h"

#include "scripting/view/PlainComponentWrapper.h"
#include "scripting/view/ValuePopup.h"

using namespace mivo;
using namespace mivo::test;
using ValuePopup = ScriptCreatedComponentWrapper::ValuePopup;

namespace
{
/** A wrapper whose popup text the test sets. */
struct TextWrapper : public ScriptCreatedComponentWrappers::PlainComponentWrapper
{
    TextWrapper(ScriptContentComponent& c, int index) : PlainComponentWrapper(c, index) {}

    juce::String getTextForValuePopup() override { return text; }

    // Reads the popup's current size, so a popup must exist when this is called. The fixed "Right"
    // placement makes the expected coordinates easy to work out.
    juce::Point<int> getValuePopupPosition(juce::Rectangle<int> b) const override
    {
        auto* p = getValuePopup();
        return ValuePopup::getPositionFor("Right", b, { p->getWidth(), p->getHeight() }, false);
    }

    juce::String text;
};

// The style JSON is pasted into the script and set before the knob is added. The knob's bounds,
// (100, 50, 40, 40), are those of the widget in the placement test, so the numbers there apply
// here too.
struct PopupRig : public ContentViewRig
{
    explicit PopupRig(const juce::String& style = "{}")
        : ContentViewRig("Content.setValuePopupData(" + style + ");\n"
                         "const var S = Content.addKnob(\"S\", 100, 50);\nS.set(\"width\", 40);\nS.set(\"height\", 40);")
    {
        // The base class has already run the script, so the knob "S" can be looked up by name for
        // its index.
        wrapper = std::make_unique<TextWrapper>(*view, content().getComponentIndex("S"));
        view->addAndMakeVisible(wrapper->getComponent());
    }

    // The wrapper was built on the view, which the base class holds, so it has to go first.
    ~PopupRig() { wrapper.reset(); }

    /** Shows the popup as a drag start does, with the text; null when none could be shown. */
    ValuePopup* show(const juce::String& text)
    {
        // The text is set before showing, because the popup takes its first text and size from it.
        wrapper->text = text;
        wrapper->showValuePopup();
        return wrapper->getValuePopup();
    }

    std::unique_ptr<TextWrapper> wrapper;
};
} // namespace

TEST(ValuePopup, PlacementFollowsTheWidgetBounds)
{
    struct Case
    {
        const char* placement;
        bool bar;
        juce::Point<int> expected;
    };

    const juce::Rectangle<int> widget(100, 50, 40, 40);
    const juce::Point<int> popup(30, 20);

    // The widget spans 100 to 140 across and 50 to 90 down, with its centre at (120, 70). "Right"
    // gives 140 + 10 = 150 and 70 - 20 / 2 = 60; "Above" gives 120 - 30 / 2 = 105 and 50 - 20 - 5
    // = 25. "Below" starts at the bottom edge, 90, and the bar flag moves it down by 10. An
    // unknown name is placed like "Below", while "No" gives the origin.
    const Case cases[] = {
        { "Right", false, { 150, 60 } },  { "Above", false, { 105, 25 } }, { "Left", false, { 60, 60 } },
        { "Below", false, { 105, 90 } },  { "Below", true, { 105, 100 } }, { "Anything", false, { 105, 90 } },
        { "No", false, { 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ(ValuePopup::getPositionFor(c.placement, widget, popup, c.bar), c.expected) << c.placement;
}

TEST(ValuePopup, TheStyleObjectFallsBackToItsDefaults)
{
    RootController mc;
    ValuePopup::Properties empty(&mc, juce::JSON::parse("{}"));

    struct Case
    {
        ValuePopup::Properties::Index index;
        juce::var expected;
    };

    const Case cases[] = {
        { ValuePopup::Properties::fontName, "Default" }, { ValuePopup::Properties::fontSize, 14.0 },
        { ValuePopup::Properties::borderSize, 2.0 },     { ValuePopup::Properties::borderRadius, 2.0 },
        { ValuePopup::Properties::margin, 3.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ(empty.getPropertyValue(c.index), c.expected) << empty.getPropertyId(c.index).toString();

    EXPECT_EQ(empty.getColour(ValuePopup::Properties::bgColour), juce::Colour(0xffffffff));
    EXPECT_EQ(empty.getColour(ValuePopup::Properties::itemColour), juce::Colour(0xaa222222));
    EXPECT_EQ(empty.getColour(ValuePopup::Properties::itemColour2), juce::Colour(0xaa222222));
    EXPECT_EQ(empty.getColour(ValuePopup::Properties::textColour), juce::Colour(0xffffffff));
    // The nine are the five values in the table and the four colours.
    EXPECT_EQ(empty.getNumProperties(), 9);
    // Defaults are not exported, only what the object sets itself: nothing here, two entries for
    // the custom style below.
    EXPECT_EQ(empty.exportProperties().getDynamicObject()->getProperties().size(), 0);

    ValuePopup::Properties custom(&mc, juce::JSON::parse(R"({"margin": 5, "bgColour": "0xFF00FF00"})"));
    EXPECT_EQ((int) custom.getPopupMetrics().margin, 5);
    EXPECT_EQ(custom.getColour(ValuePopup::Properties::bgColour), juce::Colour(0xff00ff00));
    EXPECT_EQ(custom.exportProperties().getDynamicObject()->getProperties().size(), 2);
}

TEST(ValuePopup, TheDefaultStyleGivesAPopupTwentyHighBesideTheWidget)
{
    PopupRig rig;
    auto* popup = rig.show("0.5");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getParentComponent(), rig.tile.get());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->isAlwaysOnTop());
    // The font size of 14 plus the default margin of 3 above and below.
    EXPECT_EQ(popup->getHeight(), 20);
    EXPECT_EQ(popup->getCurrentText(), "0.5");

    // "Right" of (100, 50, 40, 40): 10 pixels beside it, centred vertically.
    EXPECT_EQ(popup->getX(), 150);
    EXPECT_EQ(popup->getY(), 70 - popup->getHeight() / 2);
}

TEST(ValuePopup, AnEmptyFirstTextStillSizesThePopup)
{
    PopupRig rig(R"({"margin": 4})");
    auto* popup = rig.show({});
    ASSERT_NE(popup, nullptr);
    // With no text the width is the two margins plus 5, here 13; the height still comes from the
    // font size, 14 + 8 = 22.
    EXPECT_EQ(popup->getWidth(), 2 * 4 + 5);
    EXPECT_EQ(popup->getHeight(), 14 + 2 * 4);
}

TEST(ValuePopup, TheTextRefreshesWhileShownAndThePopupHidesAfterTheDrag)
{
    PopupRig rig;
    auto* popup = rig.show("1");
    ASSERT_NE(popup, nullptr);
    const int narrow = popup->getWidth();

    rig.wrapper->text = "1000000";
    // A new text is not pushed to the popup. It keeps the old one until its own refresh asks the
    // wrapper again, which needs the message loop.
    EXPECT_EQ(popup->getCurrentText(), "1");
    ASSERT_TRUE(rig.waitFor([&] { return popup->getCurrentText() == "1000000"; }, 500));
    EXPECT_GT(popup->getWidth(), narrow);

    // Taken before the timer starts, so the measured time covers the whole delay.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    rig.wrapper->startPopupHidingTimer();
    ASSERT_TRUE(rig.waitFor([&] { return rig.wrapper->getValuePopup() == nullptr; }, 2000));

    // JUCE's timer thread counts from its own last wake-up, so a timer may fire a few
    // milliseconds early (more on a slow machine); half the delay still tells a hide after the
    // delay from one at once.
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - started, 0.5 * ScriptCreatedComponentWrapper::popupHidingDelayMs);
}

TEST(ValuePopup, NoPopupWithoutAFloatingTileAbove)
{
    PopupRig rig;
    // Only the parent link is cut: the rig still owns the view, and the wrapper still sits in it.
    rig.tile->removeChildComponent(rig.view.get());
    EXPECT_EQ(rig.show("0.5"), nullptr);
    // The view goes back under the tile so that the rig is torn down in the arrangement it was
    // built in.
    rig.tile->addChildComponent(rig.view.get());
}

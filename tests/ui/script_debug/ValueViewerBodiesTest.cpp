/*
 * Exercises the widgets that show script values: bodies bound to a getter function, displays for
 * arrays of plain values, and the JSON viewer that a click opens. Most tests stop the updater's
 * timer and call its timerCallback() by hand, so a tick happens exactly where the test wants one.
 * A tick makes a widget read its value again, and the tests then look at its state, its size or
 * the pixels of a snapshot. Only the tests of real painting and of clicks open a window, and those
 * pump the message loop before they check the outcome.
 */
#include <gtest/gtest.h>

#include "ui/floating_tiles/TileTestRig.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "ui/script_debug/LiveUpdateVarBody.h"
#include "ui/script_debug/PrimitiveArrayDisplay.h"
#include "ui/widgets/WidgetWindow.h"

using mivo::LiveUpdateVarBody;
using mivo::PrimitiveArrayDisplay;
using mivo::SimpleVarBody;

namespace value_viewer_bodies_test
{
// A juce::var holding an array refers to a counted, shared array. Copies of the result therefore
// see later append() and resize() calls, which the array display test relies on.
juce::var arrayOf(std::initializer_list<juce::var> values)
{
    return juce::var(juce::Array<juce::var>(values));
}

// The scale of 1.0 makes one image pixel equal one component unit, so layout coordinates can be
// used directly to look up pixels.
juce::Image snapshotOf(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

/** A body that counts its paints in a real window. */
struct CountingBody : public LiveUpdateVarBody
{
    using LiveUpdateVarBody::LiveUpdateVarBody;

    void paint(juce::Graphics& g) override
    {
        ++paints;
        LiveUpdateVarBody::paint(g);
    }

    int paints = 0;
};

/** A list of bodies that wants the width of its widest child. */
struct BodyList : public juce::Component,
                  public mivo::ComponentWithPreferredSize
{
    // Each child has to implement ComponentWithPreferredSize, because the result of the cast is
    // used without a check. A list without children wants a width of 0.
    int getPreferredWidth() const override
    {
        int w = 0;

        for (auto* c : getChildren())
            w = juce::jmax(w, dynamic_cast<ComponentWithPreferredSize*>(c)->getPreferredWidth());

        return w;
    }

    // Matches the fixed row height of 32 in resized(): two children ask for 64.
    int getPreferredHeight() const override { return 32 * getNumChildComponents(); }

    void resized() override
    {
        // JUCE calls resized() from setSize() only when the size really changes. An increase
        // without a size change thus shows that somebody asked for a new layout explicitly.
        ++layouts;
        int y = 0;

        for (auto* c : getChildren())
        {
            // Children get the full width of the list, so a nested list passes a new width on to
            // its own children.
            c->setBounds(0, y, getWidth(), 32);
            y += 32;
        }
    }

    int layouts = 0;
};
} // namespace value_viewer_bodies_test

using namespace value_viewer_bodies_test;

TEST(ValueViewerBodies, PropertyNamesChooseTextCheckBoxOrSwatchAndThePaintShowsThem)
{
    mivo::PooledUIUpdater updater;
    // With the timer stopped no tick can come in between and update the body unnoticed.
    updater.stopTimer();

    struct Case
    {
        const char* property;
        juce::var value;
        LiveUpdateVarBody::DisplayMode mode;
    };

    // The colour names differ in case, and the colour comes once as a 64-bit integer and once as a
    // hex string, so both forms have to lead to a swatch. The two booleans share a name to check
    // the filled and the empty box.
    const Case cases[] = {
        { "itemColour", (juce::int64) 0xff00ff00, LiveUpdateVarBody::DisplayMode::Colour },
        { "BGCOLOUR", "0xffff0000", LiveUpdateVarBody::DisplayMode::Colour },
        { "enabled", true, LiveUpdateVarBody::DisplayMode::CheckBox },
        { "enabled", false, LiveUpdateVarBody::DisplayMode::CheckBox },
        { "text", "Gain", LiveUpdateVarBody::DisplayMode::Text },
    };

    for (const auto& c : cases)
    {
        // The getter captures its own copy, so it depends on neither the loop variable nor the
        // table.
        const auto value = c.value;
        LiveUpdateVarBody body(&updater, c.property, [value] { return value; });
        EXPECT_EQ(body.getDisplayMode(), c.mode) << c.property;
        body.setSize(200, 40);

        const auto image = snapshotOf(body);
        // Asked for the same 200 x 40 the body was given, so the centre of the inner box is a
        // pixel that paint() has really used.
        const auto l = body.getLiveState().getLayout(200, 40);
        const auto inner = image.getPixelAt((int) l.innerBox.getCentreX(), (int) l.innerBox.getCentreY());

        switch (c.mode)
        {
            case LiveUpdateVarBody::DisplayMode::Colour:
            {
                const auto expected = body.getLiveState().getSwatchColour();
                // Rules out a value that was not understood as a colour before the pixel is
                // compared with it.
                EXPECT_NE(expected, juce::Colours::transparentBlack);
                // Red and green are enough to tell the two cases apart: 0xff00ff00 has green at
                // 255 and red at 0, 0xffff0000 the reverse. The tolerance of 2 absorbs rounding
                // while drawing.
                EXPECT_NEAR(inner.getRed(), expected.getRed(), 2) << c.property;
                EXPECT_NEAR(inner.getGreen(), expected.getGreen(), 2) << c.property;
                break;
            }
            case LiveUpdateVarBody::DisplayMode::CheckBox:
                // Filled in the text colour only while the value is true.
                EXPECT_EQ(inner.getBrightness() > 0.3f, (bool) c.value);
                break;
            case LiveUpdateVarBody::DisplayMode::Text:
                EXPECT_EQ(body.getDisplayText(), "text: Gain");
                // In text mode no room is set aside for a box, so the pixel read above has no
                // meaning here.
                EXPECT_TRUE(l.box.isEmpty());
                break;
        }
    }
}

TEST(ValueViewerBodies, AChangeRepaintsTheBodyOnTheNextTwentyTicksOnly)
{
    mivo::test::WidgetWindow window(300, 100);
    mivo::PooledUIUpdater updater;
    updater.stopTimer();

    // Captured by reference, so assigning to it later is what the body notices as a change on its
    // next tick.
    juce::var current = 1;
    CountingBody body(&updater, "value", [&current] { return current; });
    window.add(body, { 10, 10, 200, 32 });
    // Lets the paints caused by opening the window pass before anything is counted.
    mivo::test::pumpMessages(100);

    // The ticks that ask for a repaint, counted as they ask: a paint left to the message loop of a
    // busy machine may come after the next tick (or with a repaint of the whole window).
    int requests = 0;
    // The original callback is kept and called by the wrapper. Without that call the requests
    // would be counted but the body would not be painted, and the wait for a paint below would
    // fail.
    auto repaintBody = body.getLiveState().onRepaint;
    body.getLiveState().onRepaint = [&] {
        ++requests;
        repaintBody();
    };

    // Runs one tick by hand and tells whether it asked for a repaint. The request arrives inside
    // timerCallback(), so no messages have to be pumped in between.
    auto tick = [&] {
        const int before = requests;
        updater.timerCallback();
        return requests > before;
    };

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tick()) << "no change, no repaint";

    current = 2;
    const int paintsAtChange = body.paints;
    int repaintedTicks = 0;

    // 25 ticks are five more than the expected 20, so the count also proves that the requests
    // stop.
    for (int i = 0; i < 25; ++i)
        repaintedTicks += tick() ? 1 : 0;

    EXPECT_EQ(repaintedTicks, 20);
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return body.paints > paintsAtChange; }, 5000)) << "what it asks is painted";
    EXPECT_EQ(body.getDisplayText(), "value: 2");
    // The highlight has to reach exactly zero, not just a small rest, by the time the repaints
    // end.
    EXPECT_EQ(body.getLiveState().getHighlight(), 0.0f);
}

TEST(ValueViewerBodies, ATextThatNoLongerFitsGrowsTheOutermostList)
{
    mivo::PooledUIUpdater updater;
    updater.stopTimer();

    BodyList outer, inner;
    juce::String text = "a";
    // JUCE components do not own their children, so this body stays alive until
    // deleteAllChildren() at the end of the test. Its getter reads the local text by reference.
    auto* body = new LiveUpdateVarBody(&updater, "text", [&text] { return juce::var(text); });
    inner.addAndMakeVisible(body);
    outer.addAndMakeVisible(inner);
    inner.setSize(inner.getPreferredWidth(), 32);
    // Sizing the outer list lays out the inner one, which in turn lays out the body, so all three
    // start at the same width.
    outer.setSize(outer.getPreferredWidth(), 32);
    const int narrow = outer.getWidth();

    text = "a much longer value than the first one";
    updater.timerCallback();

    EXPECT_GT(outer.getWidth(), narrow);
    // The body is the only leaf, so its preferred width travels unchanged through both lists.
    EXPECT_EQ(outer.getWidth(), body->getPreferredWidth());

    // Same preferred size again: the outermost list lays itself out once more instead.
    const int layouts = outer.layouts;
    // Makes the body too narrow for its text while both lists keep their width. The new text has
    // 38 characters, as many as the one before.
    body->setSize(10, 32);
    text = "the same length as the value before it";
    updater.timerCallback();
    EXPECT_EQ(outer.layouts, layouts + 1);

    inner.deleteAllChildren();
}

TEST(ValueViewerBodies, AnArrayDisplayIsSizedByItsRowsAndShowsNewElementsOnTheNextTick)
{
    mivo::PooledUIUpdater updater;
    updater.stopTimer();

    auto live = arrayOf({ 1, 2, 3, 4, 5 });
    // The factory returns a raw pointer that the caller owns, or null when the value is refused.
    std::unique_ptr<PrimitiveArrayDisplay> display(PrimitiveArrayDisplay::createIfPrimitiveArray(&updater, live));
    ASSERT_NE(display, nullptr);
    // Five rows of 14 plus 16 for the margins: 16 + 5 * 14 = 86.
    EXPECT_EQ(display->getPreferredHeight(), 86);
    EXPECT_EQ(display->getHeight(), 86);

    // Looks for any clearly visible pixel in the band of one row. Rows start 8 below the top, so
    // row 4 covers y = 64 to 77 and row 5 covers 78 to 91. The display is first made seven rows
    // high, since at its preferred height for five elements row 5 would lie outside the text area.
    auto rowIsLit = [&](int row) {
        display->setSize(300, 16 + 14 * 7);
        const auto image = snapshotOf(*display);

        for (int x = 8; x < 200; ++x)
            for (int y = 8 + row * 14; y < 8 + (row + 1) * 14; ++y)
                if (image.getPixelAt(x, y).getAlpha() > 100)
                    return true;

        return false;
    };

    EXPECT_TRUE(rowIsLit(4));
    EXPECT_FALSE(rowIsLit(5));

    // Changes the shared array in place; the display is not told and finds the sixth element on
    // the tick.
    live.append(6);
    updater.timerCallback();
    EXPECT_EQ(display->getArrayState().getElements().size(), 6);
    EXPECT_TRUE(rowIsLit(5));

    // Shrinking the array does not remove rows: the display still holds six elements and still
    // draws the last one.
    live.resize(4);
    updater.timerCallback();
    EXPECT_EQ(display->getArrayState().getElements().size(), 6);
    EXPECT_TRUE(rowIsLit(5));
}

TEST(ValueViewerBodies, OnlyArraysOfPlainValuesGetAnArrayDisplay)
{
    mivo::PooledUIUpdater updater;
    updater.stopTimer();

    // One object or one nested array among the elements is enough to refuse the whole array. The
    // single number, the string and the void value are no arrays at all.
    const juce::var refused[] = { arrayOf({ 1, juce::var(new juce::DynamicObject()) }), arrayOf({ arrayOf({ 1 }) }), 5, "text", {} };

    for (const auto& v : refused)
        EXPECT_EQ(PrimitiveArrayDisplay::createIfPrimitiveArray(&updater, v), nullptr) << juce::JSON::toString(v);

    // The elements may differ in type as long as each is a plain value.
    std::unique_ptr<PrimitiveArrayDisplay> ok(PrimitiveArrayDisplay::createIfPrimitiveArray(&updater, arrayOf({ 1, "a", true })));
    EXPECT_NE(ok, nullptr);
}

TEST(ValueViewerBodies, ClickingAnArrayOpensAJsonViewerInTheTilePopupAndANumberOpensNothing)
{
    mivo::test::TileWindow window({}, 400, 300);

    SimpleVarBody number(5);
    SimpleVarBody list(arrayOf({ 1, 2 }));
    window.root.addAndMakeVisible(number);
    window.root.addAndMakeVisible(list);
    number.setBounds(10, 40, 128, 32);
    list.setBounds(10, 90, 128, 32);
    mivo::test::pumpMessages(50);

    window.input->click(window.centreOf(number));
    mivo::test::pumpMessages(50);
    EXPECT_FALSE(window.root.isPopupShowing());

    // Without the wait the second click could count as a double click together with the first.
    window.input->waitOutDoubleClick();
    window.input->click(window.centreOf(list));
    // An assertion, because the popup is dereferenced right after it.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return window.root.isPopupShowing(); }));

    auto* viewer = window.root.getCurrentPopup()->getContent();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->getName(), "JSON Viewer");
    EXPECT_EQ(viewer->getWidth(), 600);
    EXPECT_EQ(viewer->getHeight(), 400);
    auto* editor = dynamic_cast<mivo::JSONEditor*>(viewer);
    ASSERT_NE(editor, nullptr) << "the tiles' JSON editor";
    // Compares the parsed value, so the line breaks and indentation of the shown JSON do not
    // matter.
    EXPECT_EQ(juce::JSON::parse(editor->getDocument().getAllContent()), arrayOf({ 1, 2 }));

    // The viewer has no way back into the value: applying an edited text changes nothing.
    editor->getDocument().replaceAllContent("[9]");
    EXPECT_FALSE(editor->apply());
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::F5Key))) << "nothing to apply into";
    EXPECT_EQ(list.getState().getValue(), arrayOf({ 1, 2 }));

    // A body outside any tile has nowhere to show a viewer.
    SimpleVarBody loose(arrayOf({ 3 }));
    loose.setSize(128, 32);
    // Closes the viewer opened by the click above. If it stayed open, the last check would find
    // that popup instead of telling whether the loose body opened one.
    window.root.showComponentInRootPopup(nullptr, &window.root, {});
    // The loose body has no parent window that could deliver a click, so the event is built by
    // hand, as a single click without dragging.
    loose.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                     0.0f, 0.0f, &loose, &loose, juce::Time::getCurrentTime(), {},
                                     juce::Time::getCurrentTime(), 1, false));
    EXPECT_FALSE(window.root.isPopupShowing());
}

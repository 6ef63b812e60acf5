#include "EditorWindowRig.h"

namespace mcl::test
{
namespace
{
juce::String numberedRows(int n)
{
    juce::StringArray lines;
    for (int i = 0; i < n; ++i)
        lines.add("value" + juce::String(i) + " = " + juce::String(i * 2) + ";");
    return lines.joinIntoString("\n");
}

struct GutterWindowRig : EditorWindowRig
{
    GutterWindowRig() : EditorWindowRig(numberedRows(120)) { mivo::test::pumpMessages(50); }

    GutterComponent& gutter() { return editor->getGutter(); }

    /** A window point in the gutter at x (gutter pixels), on the middle of a row. */
    juce::Point<float> gutterPoint(float x, int row)
    {
        return {window.content.getLocalPoint(editor.get(), juce::Point<float>(x, 0.0f)).x, pointOf({row, 0}).y};
    }
};

TEST(GutterWindow, ClicksAddAndRemoveBreakpointsAndTheTextMovesRight)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GutterWindowRig rig;
    auto& input = rig.window.input;
    const float before = rig.editor->getGutterWidth();
    EXPECT_FLOAT_EQ(before, 6.0f * rig.doc->getCharacterRectangle().getWidth());
    EXPECT_FLOAT_EQ(rig.editor->getTransform().getTranslationX(), before);

    input.click(rig.gutterPoint(5.0f, 3));
    ASSERT_NE(rig.gutter().getBreakpoint(3), nullptr);
    EXPECT_FLOAT_EQ(rig.editor->getGutterWidth(), before + 0.6f * rig.doc->getCharacterRectangle().getHeight());
    EXPECT_FLOAT_EQ(rig.editor->getTransform().getTranslationX(), rig.editor->getGutterWidth());
    // The caret stays where it was: the click belonged to the gutter.
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 0})));

    input.waitOutDoubleClick();
    input.click(rig.gutterPoint(5.0f, 3));
    EXPECT_EQ(rig.gutter().getBreakpoint(3), nullptr);

    // The fold zone at the gutter's right end never touches breakpoints.
    input.waitOutDoubleClick();
    input.click(rig.gutterPoint(rig.editor->getGutterWidth() - 4.0f, 5));
    EXPECT_TRUE(rig.gutter().getBreakpoints().isEmpty());

    for (int row : {2, 6})
    {
        input.waitOutDoubleClick();
        input.click(rig.gutterPoint(5.0f, row));
    }
    EXPECT_EQ(rig.gutter().getBreakpoints().size(), 2);
    input.waitOutDoubleClick();
    input.click(rig.gutterPoint(5.0f, 9), juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE(rig.gutter().getBreakpoints().isEmpty());
}

TEST(GutterWindow, PaintTakesTheHoveredRowFromTheMouseEvents)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GutterWindowRig rig;
    // Moves delivered as events only: the window system's pointer stays where it was.
    const auto hoveredAfterMoveTo = [&rig](int row) {
        rig.window.input.mouse(rig.gutterPoint(5.0f, row), {});
        juce::Image image(juce::Image::ARGB, rig.gutter().getWidth(), rig.gutter().getHeight(), true);
        juce::Graphics g(image);
        rig.gutter().paintEntireComponent(g, true);
        // A point on no row answers the row the last paint found under the mouse.
        return rig.gutter().findRowAt({-1000.0f, -1000.0f}).row;
    };
    EXPECT_EQ(hoveredAfterMoveTo(7), 7);
    EXPECT_EQ(hoveredAfterMoveTo(9), 9);
}

TEST(GutterWindow, LineNumbersLookTheSameWhenScrolledBackTo)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GutterWindowRig rig;
    rig.editor->setScaleFactor(3.0f);
    rig.caret({119, 0}); // off the screen: no caret in the pictures
    const auto gutterAt = [&rig](int top) {
        rig.editor->setFirstLineOnScreen(top);
        mivo::test::pumpMessages(20);
        return rig.editor->createComponentSnapshot(rig.gutter().getBounds(), false, 1.0f);
    };
    const auto samePixels = [](const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    // The first picture lays the numbers out, the one after scrolling back reuses them.
    const auto first = gutterAt(37);
    const auto elsewhere = gutterAt(95);
    const auto again = gutterAt(37);
    EXPECT_FALSE(samePixels(first, elsewhere));
    EXPECT_TRUE(samePixels(first, again));
}

TEST(GutterWindow, ARepaintOfAFewPixelsLeavesWhatAWholePaintLeaves)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GutterWindowRig rig;
    rig.editor->setScaleFactor(3.0f);
    rig.editor->setColour(juce::CodeEditorComponent::lineNumberTextId, juce::Colours::white);
    rig.caret({119, 0}); // off the screen
    rig.editor->setFirstLineOnScreen(95);
    mivo::test::pumpMessages(20);
    const int w = rig.editor->getWidth(), h = rig.editor->getHeight();
    const auto paint = [&](juce::Rectangle<int> clip) {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::magenta);
        if (!clip.isEmpty())
            g.reduceClipRegion(clip);
        rig.editor->paintEntireComponent(g, true);
        return image;
    };
    const auto whole = paint({});
    // Narrow strips across the numbers of a few rows, as a caret blink beside them repaints: what a strip shows
    // must not depend on how much else was painted.
    int stripsOverDigits = 0;
    for (int x = 0; x + 3 <= (int) rig.editor->getGutterWidth(); x += 3)
    {
        const juce::Rectangle<int> strip(x, h / 3, 3, 40);
        const auto part = paint(strip);
        bool varies = false;
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            for (int px = strip.getX(); px < strip.getRight(); ++px)
            {
                ASSERT_EQ(part.getPixelAt(px, y), whole.getPixelAt(px, y)) << px << ", " << y;
                varies |= whole.getPixelAt(px, y) != whole.getPixelAt(strip.getX(), strip.getY());
            }
        stripsOverDigits += varies ? 1 : 0;
    }
    EXPECT_GT(stripsOverDigits, 3);
}

TEST(GutterWindow, PaintsBreakpointMarkersByTheirOptions)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GutterWindowRig rig;
    // Zoomed in so that the markers are large enough to tell a diamond from a circle.
    rig.editor->setScaleFactor(3.0f);
    auto* plain = rig.gutter().addBreakpoint(0);
    auto* logOnly = rig.gutter().addBreakpoint(1);
    logOnly->breakWhenHit = false;
    auto* conditional = rig.gutter().addBreakpoint(2);
    conditional->condition = juce::String("x > 1");
    rig.gutter().sendBreakpointChange();
    rig.editor->translateView(1.0e6f); // back to the top
    mivo::test::pumpMessages(50);
    ASSERT_FLOAT_EQ(rig.editor->getScaleFactor(), 3.0f);

    const auto image = rig.editor->createComponentSnapshot(rig.editor->getLocalBounds(), false, 1.0f);
    const float sf = rig.editor->getScaleFactor();
    const float h = rig.doc->getFont().getHeight() * rig.doc->getLineSpacing() * sf;
    auto markerCentre = [&](int row) {
        const auto rows = rig.doc->findRowInfosIntersecting(rig.doc->getBounds());
        const auto rb = rig.gutter().getRowBounds(rows[row]);
        const float side = h - 12.0f * sf;
        return juce::Point<int>((int) (rb.getX() + 6.0f * sf + side / 2.0f), (int) (rb.getY() + 6.0f * sf + side / 2.0f));
    };
    auto at = [&](juce::Point<int> p) { return image.getPixelAt(p.x, p.y); };
    EXPECT_EQ(at(markerCentre(plain->getLine())).getARGB(), 0xFF683333u);
    EXPECT_EQ(at(markerCentre(logOnly->getLine())).getARGB(), 0xFF333368u);
    EXPECT_EQ(at(markerCentre(conditional->getLine())).getARGB(), 0xFF683333u);

    // A diamond leaves the corners of its box empty; a circle reaches further towards them.
    const float side = h - 12.0f * sf;
    const auto corner = [&](int row) { return markerCentre(row) + juce::Point<int>((int) (side * 0.3f), (int) (side * 0.3f)); };
    EXPECT_EQ(at(corner(plain->getLine())).getARGB(), 0xFF683333u);
    EXPECT_NE(at(corner(conditional->getLine())).getARGB(), 0xFF683333u);

    // Inactive breakpoints are drawn as outlines only.
    rig.gutter().deactivateBreakpoints();
    mivo::test::pumpMessages(30);
    const auto after = rig.editor->createComponentSnapshot(rig.editor->getLocalBounds(), false, 1.0f);
    const auto c = markerCentre(plain->getLine());
    EXPECT_NE(after.getPixelAt(c.x, c.y).getARGB(), 0xFF683333u);
}

TEST(SearchBoxWindow, ReturnGoesToTheNextHitAndEscapeClosesThroughTheEditor)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("one two\ntwo\nthree two");
    rig.select({Selection({0, 4}, {0, 7})});
    rig.editor->openSearchBox();
    auto* box = rig.editor->getSearchBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->searchField.getText(), "two");
    mivo::test::pumpUntil([&] { return rig.doc->searchResults.size() == 3; }, 2000);
    EXPECT_EQ(rig.doc->searchResults.size(), 3);
    EXPECT_EQ(box->getBottom(), rig.editor->getHeight());
    EXPECT_EQ(box->getWidth(), rig.editor->getWidth());
    EXPECT_TRUE(box->searchField.hasKeyboardFocus(false));

    rig.key(juce::KeyPress::returnKey);
    mivo::test::pumpUntil([&] { return rig.selection().head.x == 1; }, 2000);
    EXPECT_EQ(str(rig.selection()), str(Selection({1, 0}, {1, 3})));

    // On a busy machine the X server's focus events for the window can arrive late and take the
    // focus from the field: a key typed then goes nowhere, so the field is given it back first.
    mivo::test::pumpUntil([&] {
        if (auto* open = rig.editor->getSearchBox())
        {
            if (! open->searchField.hasKeyboardFocus(false))
                open->searchField.grabKeyboardFocus();

            rig.key(juce::KeyPress::escapeKey);
        }

        return rig.editor->getSearchBox() == nullptr;
    }, 2000);
    EXPECT_EQ(rig.editor->getSearchBox(), nullptr);
    EXPECT_TRUE(rig.doc->searchResults.isEmpty());
}

TEST(SearchBoxWindow, GoingToAHitKeepsItAboveTheOpenBox)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::StringArray lines;
    for (int i = 0; i < 200; ++i)
        lines.add(i == 150 ? "needle" : "hay " + juce::String(i));
    EditorWindowRig rig(lines.joinIntoString("\n"));
    rig.editor->openSearchBox();
    auto* box = rig.editor->getSearchBox();
    box->search("needle");
    box->gotoMatch(false);
    mivo::test::pumpMessages(30);
    EXPECT_EQ(str(rig.selection()), str(Selection({150, 0}, {150, 6})));
    const auto r = rig.doc->getGlyphBounds({150, 0}, PastEndMode::afterLastCharacter).transformedBy(rig.editor->getTransform());
    EXPECT_GE(r.getY(), 0.0f);
    EXPECT_LE(r.getBottom(), (float) box->getY());
}

TEST(SearchBoxWindow, SelectAllButtonMakesOneSelectionPerHit)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("ab ab\nab");
    rig.editor->openSearchBox();
    auto* box = rig.editor->getSearchBox();
    box->searchField.setText("ab", true);
    mivo::test::pumpUntil([&] { return rig.doc->searchResults.size() == 3; }, 2000);
    mivo::test::pumpMessages(30);
    rig.window.input.click(rig.window.input.centreOf(box->selectAllButton));
    EXPECT_EQ(rig.doc->getNumSelections(), 3);
    EXPECT_EQ(box->getStatusText(), "0 matches");
    rig.window.input.waitOutDoubleClick();
    rig.window.input.click(rig.window.input.centreOf(box->closeButton));
    mivo::test::pumpUntil([&] { return rig.editor->getSearchBox() == nullptr; }, 2000);
    EXPECT_EQ(rig.editor->getSearchBox(), nullptr);
}
} // namespace
} // namespace mcl::test

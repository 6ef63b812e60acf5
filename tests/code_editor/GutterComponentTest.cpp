/*
 * Checks the gutter beside the text: its breakpoints, line numbers, width, listeners, menu, row
 * flashes and hit row. A breakpoint turns its options into code placed in front of its row's own
 * code, and it keeps its place when text is inserted above. Changes to a breakpoint's values reach
 * the gutter's listeners through the message loop, so the tests pump messages before they count
 * calls, while direct calls such as sendBreakpointChange() take effect at once. GutterRig binds a
 * gutter to the document of its base class.
 */
#include "code_editor/gutter_search/GutterComponent.h"
#include "DocumentFixture.h"
#include "common/TestHelpers.h"

namespace mcl::test
{
namespace
{
struct GutterRig : DocumentRig
{
    explicit GutterRig(const juce::String& text) : DocumentRig(text), gutter(*doc) { gutter.setSize(300, 400); }
    GutterComponent gutter;
};

// There is no line end after the last line, so the document has exactly n rows.
juce::String rows(int n)
{
    juce::StringArray lines;
    for (int i = 0; i < n; ++i)
        lines.add("x" + juce::String(i));
    return lines.joinIntoString("\n");
}

struct InjectedCase
{
    const char* condition;
    bool useCondition, enabled;
    const char* log;
    bool breakWhenHit, blinkWhenHit;
    const char* expected;
};

TEST(GutterBreakpoint, InjectsTheCallsItsOptionsAskFor)
{
    // Everything injected stays on the same line as the code, so row numbers don't shift. Blink
    // and log come first, in an if block unless the condition is plain true, followed by the stop
    // call, which takes the condition as its argument. With useCondition off the condition counts
    // as true, so "x > 2" becomes Console.stop(true). A breakpoint that is disabled, or has no
    // action to take, leaves the line unchanged.
    const InjectedCase cases[] = {
        {"true", true, true, "", true, false, "Console.stop(true); x = 1;"},
        {"x > 2", true, true, "x", true, true, "if(x > 2){ Console.blink(); Console.print(x); }Console.stop(x > 2); x = 1;"},
        {"x > 2", true, false, "x", true, true, "x = 1;"},
        {"x > 2", false, true, "", true, false, "Console.stop(true); x = 1;"},
        {"true", true, true, "y", false, false, "Console.print(y); x = 1;"},
        {"true", true, true, "", false, false, "x = 1;"},
        {"a == b", true, true, "", false, true, "if(a == b){ Console.blink(); }x = 1;"},
    };
    juce::CodeDocument code;
    code.replaceAllContent("x = 1;");
    for (auto& c : cases)
    {
        GutterComponent::Breakpoint b(nullptr, 0, code);
        b.condition = juce::String(c.condition);
        b.useCondition = c.useCondition;
        b.enabled = c.enabled;
        b.logExpression = juce::String(c.log);
        b.breakWhenHit = c.breakWhenHit;
        b.blinkWhenHit = c.blinkWhenHit;
        EXPECT_EQ(b.createInjectedCode("x = 1;"), juce::String(c.expected)) << c.expected;
    }
}

TEST(GutterBreakpoint, RefusesExpressionsThatWouldBreakTheLine)
{
    // An empty result means the expression is accepted; otherwise it holds a message.
    EXPECT_TRUE(GutterComponent::Breakpoint::checkExpression("x > 1").isEmpty());
    EXPECT_TRUE(GutterComponent::Breakpoint::checkExpression("\"a/b\"").isEmpty());
    // A line comment would swallow the code that follows the expression on its line, and a line
    // end would split that line in two.
    EXPECT_FALSE(GutterComponent::Breakpoint::checkExpression("x // check").isEmpty());
    EXPECT_FALSE(GutterComponent::Breakpoint::checkExpression("x\n> 1").isEmpty());
    EXPECT_FALSE(GutterComponent::Breakpoint::checkExpression("x\r").isEmpty());
}

TEST(GutterBreakpoint, IsADiamondWithAnyConditionAndFollowsEditsAbove)
{
    juce::CodeDocument code;
    code.replaceAllContent("a\nb\nc");
    GutterComponent::Breakpoint b(nullptr, 1, code);
    EXPECT_FALSE(b.hasCondition());
    EXPECT_EQ(b.createShape().getBounds(), juce::Rectangle<float>(0.0f, 0.0f, 1.0f, 1.0f));
    // Without a condition the corners are cut as in a circle: (0.05, 0.05) is about 0.64 from the
    // centre, beyond the radius of 0.5.
    EXPECT_FALSE(b.createShape().contains(0.05f, 0.05f));
    b.condition = juce::String("x > 1");
    // The diamond shows that a condition is stored, not that it is in use: with useCondition off,
    // getCondition() gives "true" but the shape stays.
    b.useCondition = false;
    EXPECT_TRUE(b.hasCondition());
    EXPECT_EQ(b.getCondition(), "true");
    const auto diamond = b.createShape();
    EXPECT_TRUE(diamond.contains(0.5f, 0.5f));
    // This point tells the two shapes apart. Its distances from the centre add up to 0.3 + 0.3 =
    // 0.6, over the diamond's 0.5, though a circle would contain it.
    EXPECT_FALSE(diamond.contains(0.2f, 0.2f));
    EXPECT_TRUE(diamond.contains(0.5f, 0.1f));
    code.insertText(0, "new\n");
    EXPECT_EQ(b.getLine(), 2);
    EXPECT_TRUE(b.isOnLine(2));
}

// Line numbers are laid out from kept digits: the same glyphs at the same places as the font's own layout, in
// full and curtailed to a narrow gutter, at the sizes zooming gives.
TEST(GutterComponent, NumbersAreLaidOutAsTheFontLaysThemOut)
{
    GutterRig rig("a");
    for (const float height : {14.0f, 9.5f, 23.25f})
    {
        const juce::Font font(juce::Font("DejaVu Sans Mono", height, juce::Font::plain));
        // The two narrow widths scale with the font height, so zooming doesn't change how tight
        // they are. The numbers run 1, 4, 13, 40, 121 and so on to 88573, which covers one to five
        // digits.
        for (const float width : {200.0f, 2.2f * height, 0.3f * height})
            for (int number = 1; number < 120000; number = number * 3 + 1)
            {
                juce::GlyphArrangement expected;
                expected.addCurtailedLineOfText(font, juce::String(number), 0.0f, 0.0f, width, false);
                auto actual = rig.gutter.layOutNumber(font, number, width);
                // Must stop the test on a mismatch, as the loop below reads glyphs from both
                // layouts by the same index.
                ASSERT_EQ(actual.getNumGlyphs(), expected.getNumGlyphs()) << number << " " << width;
                for (int i = 0; i < expected.getNumGlyphs(); ++i)
                {
                    EXPECT_EQ(actual.getGlyph(i).getCharacter(), expected.getGlyph(i).getCharacter());
                    EXPECT_EQ(actual.getGlyph(i).getBounds(), expected.getGlyph(i).getBounds()) << number << " " << i;
                }
                // The glyph numbers show in the outlines.
                juce::Path a, e;
                actual.createPath(a);
                expected.createPath(e);
                EXPECT_EQ(a.getBounds(), e.getBounds()) << number;
            }
    }
}

TEST(GutterComponent, WidthFollowsRowCountBreakpointsAndZoom)
{
    GutterRig rig(rows(120));
    const auto c = rig.doc->getCharacterRectangle();
    // The width is the digits of the row count plus three characters: 120 rows give 3 + 3 = 6, and
    // the nine rows below give 1 + 3 = 4.
    EXPECT_FLOAT_EQ(rig.gutter.getGutterWidth(), 6.0f * c.getWidth());
    rig.gutter.addBreakpoint(3);
    // The first breakpoint adds a column of 0.6 character heights. Zooming scales the whole sum,
    // this column included.
    EXPECT_FLOAT_EQ(rig.gutter.getGutterWidth(), 6.0f * c.getWidth() + 0.6f * c.getHeight());
    rig.gutter.setViewTransform(juce::AffineTransform::scale(2.0f));
    EXPECT_FLOAT_EQ(rig.gutter.getGutterWidth(), 2.0f * (6.0f * c.getWidth() + 0.6f * c.getHeight()));
    EXPECT_TRUE(rig.gutter.isInsideGutter(10));
    EXPECT_FALSE(rig.gutter.isInsideGutter(1000));

    GutterRig nine(rows(9));
    EXPECT_FLOAT_EQ(nine.gutter.getGutterWidth(), 4.0f * c.getWidth());
}

TEST(GutterComponent, TellsListenersOnlyWhileRecompilingAndSkipsGoneOnes)
{
    struct Listener : GutterComponent::BreakpointListener
    {
        void breakpointsChanged(GutterComponent&) override { ++changes; }
        int changes = 0;
    };
    GutterRig rig(rows(5));
    Listener kept;
    rig.gutter.addBreakpointListener(&kept);
    {
        // Destroyed at the end of the block without being removed, so the gutter must notice that
        // it is gone and not call it.
        Listener gone;
        rig.gutter.addBreakpointListener(&gone);
    }
    rig.gutter.recompileOnChange = true;
    rig.gutter.sendBreakpointChange();
    EXPECT_EQ(kept.changes, 1);

    auto* b = rig.gutter.addBreakpoint(2);
    b->logExpression = juce::String("x");
    mivo::test::pumpMessages(20);
    // Adding the breakpoint and setting its expression together cause one further call, not two.
    EXPECT_EQ(kept.changes, 2);

    rig.gutter.recompileOnChange = false;
    // The value still changes, but with recompileOnChange off no listener hears of it.
    b->enabled = false;
    mivo::test::pumpMessages(20);
    EXPECT_EQ(kept.changes, 2);
}

TEST(GutterComponent, KeepsSeveralBreakpointsPerRowAndRemovesThemTogether)
{
    GutterRig rig(rows(5));
    auto* first = rig.gutter.addBreakpoint(1);
    rig.gutter.addBreakpoint(1);
    rig.gutter.addBreakpoint(3);
    // With two breakpoints on a row, the one added first is returned. This plain pointer isn't
    // used again after the removal below.
    EXPECT_EQ(rig.gutter.getBreakpoint(1), first);
    EXPECT_EQ(rig.gutter.getBreakpoint(2), nullptr);
    rig.gutter.removeBreakpoints(1);
    ASSERT_EQ(rig.gutter.getBreakpoints().size(), 1);
    EXPECT_EQ(rig.gutter.getBreakpoints()[0]->getLine(), 3);
}

TEST(GutterComponent, MenuItemsActOnTheBreakpointAndTheGutter)
{
    struct Listener : GutterComponent::BreakpointListener
    {
        void breakpointsChanged(GutterComponent&) override { ++changes; }
        int changes = 0;
    };
    GutterRig rig(rows(5));
    Listener l;
    rig.gutter.addBreakpointListener(&l);
    // Holding a reference keeps the breakpoint alive through deleteAll, which takes it out of the
    // gutter.
    GutterComponent::Breakpoint::Ptr b(rig.gutter.addBreakpoint(2));
    EXPECT_TRUE(rig.gutter.createBreakpointMenu(*b).containsAnyActiveItems());

    rig.gutter.performBreakpointMenuItem(GutterComponent::toggleEnabled, b);
    EXPECT_FALSE((bool) b->enabled.getValue());
    // Kept in a variable because the iterator refers to the menu's items and must not outlive
    // them.
    const auto menu = rig.gutter.createBreakpointMenu(*b);
    juce::PopupMenu::MenuItemIterator it(menu);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().text, "Enable Breakpoint");

    GutterComponent::Breakpoint::Ptr edited;
    rig.gutter.editCallback = [&edited](GutterComponent::Breakpoint::Ptr p, juce::Rectangle<int>) { edited = p; };
    const int before = l.changes;
    rig.gutter.performBreakpointMenuItem(GutterComponent::editBreakpoint, b);
    EXPECT_TRUE(edited == b);
    // Opening the editor changes nothing yet, so no listener is called.
    EXPECT_EQ(l.changes, before);

    rig.gutter.performBreakpointMenuItem(GutterComponent::toggleRecompile, b);
    EXPECT_FALSE(rig.gutter.recompileOnChange);
    // Recompiling starts switched on, so the second toggle restores it. Listeners need it on to
    // hear deleteAll, which makes one call for the lot.
    rig.gutter.performBreakpointMenuItem(GutterComponent::toggleRecompile, b);
    EXPECT_TRUE(rig.gutter.recompileOnChange);
    const int beforeDelete = l.changes;
    rig.gutter.performBreakpointMenuItem(GutterComponent::deleteAll, b);
    EXPECT_TRUE(rig.gutter.getBreakpoints().isEmpty());
    EXPECT_EQ(l.changes, beforeDelete + 1);
}

TEST(GutterComponent, AFlashFadesAwayAfterThirtyOneTicks)
{
    GutterRig rig(rows(5));
    rig.gutter.flashRow(2);
    // The flash is still there after 30 steps and is removed by the 31st.
    for (int i = 0; i < 30; ++i)
        rig.gutter.advanceFlashes();
    EXPECT_EQ(rig.gutter.getNumFlashes(), 1);
    rig.gutter.advanceFlashes();
    EXPECT_EQ(rig.gutter.getNumFlashes(), 0);
}

TEST(GutterComponent, TheHitRowMovesWithTheTextAndClears)
{
    GutterRig rig(rows(5));
    EXPECT_EQ(rig.gutter.getHitRow(), -1);
    rig.gutter.setHitRow(2);
    // The text goes straight into the code document, and the hit row follows from 2 to 3 without
    // being set again. -1 stands for no row.
    rig.code.insertText(0, "top\n");
    EXPECT_EQ(rig.gutter.getHitRow(), 3);
    rig.gutter.setHitRow(-1);
    EXPECT_EQ(rig.gutter.getHitRow(), -1);
}
} // namespace
} // namespace mcl::test

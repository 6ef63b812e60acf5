/*
 * Tests the state behind the viewers that show script values: a static body, a live body that
 * polls a value, a list of primitive array elements, and a popup that finds its object again after
 * a recompile. The live body and the array display register with a PooledUIUpdater, and each tick
 * compares the current value with the last one shown, then reports a change or a repaint through
 * callbacks. Tests that count those callbacks stop the updater's timer and call timerCallback()
 * themselves, so the number of ticks is exact. Script values come from an engine that the test
 * keeps alive while it looks at them.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/view/ValueViewers.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

#include <limits>

using mivo::LiveUpdateVarState;
using mivo::PrimitiveArrayState;
using mivo::VarBodyState;

namespace
{
// Wraps the values in a new array var; an empty list gives an empty array, not an undefined value.
juce::var arrayOf(std::initializer_list<juce::var> values)
{
    return juce::var(juce::Array<juce::var>(values));
}

// Measures with the 14 point code font and rounds up, so the expected widths follow the font
// metrics of the machine instead of fixed numbers.
int codeTextWidth(const juce::String& s)
{
    return (int) std::ceil(mivo::PlatformFonts::getCodeFont(14.0f).getStringWidthFloat(s));
}
} // namespace

TEST(ValueViewers, ABodyShowsTheValueTextAndOnlyObjectsAndArraysOpenAViewer)
{
    mivo::test::ScriptRun run("namespace Tools { const var k = 1; } var list = [1, 2]; var settings = { a: 1 };");
    ASSERT_TRUE(run.result.wasOk());

    struct Case
    {
        juce::var value;
        juce::String text;
        bool opensViewer;
    };

    const Case cases[] = {
        { 5, "5", false },
        { "text", "text", false },
        { run.get("list"), run.get("list").toString(), true },
        { run.get("settings"), run.get("settings").toString(), true },
    };

    for (const auto& c : cases)
    {
        VarBodyState body(c.value);
        EXPECT_EQ(body.getText(), c.text);
        const auto viewer = body.getClickViewer(100, 32);
        ASSERT_EQ(viewer.has_value(), c.opensViewer) << c.text;

        if (viewer)
        {
            EXPECT_EQ(viewer->name, "JSON Viewer");
            EXPECT_EQ(viewer->width, 600);
            EXPECT_EQ(viewer->height, 400);
            // The viewer points at the middle of the body's bottom edge: 100 / 2 = 50 across and
            // 32 down.
            EXPECT_EQ(viewer->target, juce::Point<int>(50, 32));
            // The content must match, yet for an array the viewer has to hold a different array
            // object, so the two are compared as JSON text and then by pointer.
            EXPECT_EQ(juce::JSON::toString(viewer->value, true), juce::JSON::toString(c.value, true));
            EXPECT_FALSE(viewer->value.isArray() && viewer->value.getArray() == c.value.getArray());
        }
    }

    EXPECT_EQ(VarBodyState::preferredHeight, 32);
    EXPECT_EQ(VarBodyState::preferredWidth, 128);
}

// juce::var writes a NaN through a cast to int: the viewers write what the language writes.
TEST(ValueViewers, NumbersThatAreNoFiniteValueShowAsTheLanguageWritesThem)
{
    mivo::PooledUIUpdater updater;
    updater.stopTimer();

    struct Case
    {
        double value;
        const char* text;
    };

    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), "NaN" },
        { std::numeric_limits<double>::infinity(), "Infinity" },
        { -std::numeric_limits<double>::infinity(), "-Infinity" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VarBodyState(c.value).getText(), c.text);

        auto display = PrimitiveArrayState::createIfPrimitiveArray(&updater, arrayOf({ 0.5, c.value }));
        ASSERT_NE(display, nullptr);
        // "data" is the display's own label, as no variable name is passed in, and every row ends
        // with a line break, the last one too.
        EXPECT_EQ(display->createText().getText(), juce::String("data[0] = 0.5\ndata[1] = ") + c.text + "\n");
    }
}

TEST(ValueViewers, ALiveBodyPicksItsModeFromThePropertyName)
{
    mivo::PooledUIUpdater updater;

    struct Case
    {
        const char* id;
        juce::var value;
        LiveUpdateVarState::DisplayMode mode;
        juce::String displayText;
    };

    // The name decides, not the type of the value: the integer 1 under "on" is a check box, and
    // the match on "colour" ignores case. Colour and check box bodies stop after the colon because
    // the value is drawn beside the text. Without a name there is no prefix, only the value.
    const Case cases[] = {
        { "textColour", (juce::int64) 0xFF00FF00, LiveUpdateVarState::DisplayMode::Colour, "textColour: " },
        { "BGCOLOUR", "0xFF0000FF", LiveUpdateVarState::DisplayMode::Colour, "BGCOLOUR: " },
        { "enabled", true, LiveUpdateVarState::DisplayMode::CheckBox, "enabled: " },
        { "visible", false, LiveUpdateVarState::DisplayMode::CheckBox, "visible: " },
        { "on", 1, LiveUpdateVarState::DisplayMode::CheckBox, "on: " },
        { "text", "Gain", LiveUpdateVarState::DisplayMode::Text, "text: Gain" },
        { "", 3, LiveUpdateVarState::DisplayMode::Text, "3" },
    };

    for (const auto& c : cases)
    {
        const auto value = c.value;
        // JUCE asserts when an Identifier is made from an empty string, so the unnamed case uses
        // the default constructor.
        LiveUpdateVarState body(&updater, juce::String(c.id).isEmpty() ? juce::Identifier() : juce::Identifier(c.id), [value] { return value; });
        EXPECT_EQ(body.getDisplayMode(), c.mode) << c.id;
        EXPECT_EQ(body.getDisplayText(), c.displayText) << c.id;
        EXPECT_EQ(body.getPreferredWidth(), codeTextWidth(c.displayText) + 35) << c.id;
    }

    LiveUpdateVarState colour(&updater, "itemColour", [] { return juce::var("0xFF112233"); });
    EXPECT_EQ(colour.getSwatchColour(), juce::Colour(0xFF112233));
    // The alpha byte is kept, so a half transparent colour stays so in the swatch.
    LiveUpdateVarState argb(&updater, "itemColour", [] { return juce::var((juce::int64) 0x80FF0000); });
    EXPECT_EQ(argb.getSwatchColour(), juce::Colour(0x80FF0000));
}

TEST(ValueViewers, AChangeHighlightsAndFadesOverTwentyTicks)
{
    mivo::PooledUIUpdater updater;
    // Without this the real timer could add ticks of its own and spoil the counts below.
    updater.stopTimer();

    juce::var current = "Gain";
    // The getter reads the variable by reference, so an assignment to it is noticed at the next
    // tick.
    LiveUpdateVarState body(&updater, "text", [&current] { return current; });
    int repaints = 0;
    int changes = 0;
    body.onRepaint = [&repaints] { ++repaints; };
    body.onValueChanged = [&changes] { ++changes; };

    for (int i = 0; i < 5; ++i)
        updater.timerCallback();

    // The starting value is not a change: ticks without a new value neither repaint nor highlight.
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(body.getHighlight(), 0.0f);

    current = "Volume";
    updater.timerCallback();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(body.getText(), "Volume");
    EXPECT_EQ(body.getDisplayText(), "text: Volume");
    // The tick that finds the change sets the highlight to 1 and already takes off the first 0.05.
    EXPECT_FLOAT_EQ(body.getHighlight(), 0.95f);

    for (int i = 0; i < 40; ++i)
        updater.timerCallback();

    // At 0.05 a tick the highlight needs 20 ticks from 1 to 0, the one with the change included.
    // The 40 ticks run past that to show that repainting stops at zero.
    EXPECT_EQ(repaints, 20);
    EXPECT_EQ(body.getHighlight(), 0.0f);

    // A check box shows "true" or nothing, by the value's truth.
    juce::var enabled = false;
    LiveUpdateVarState check(&updater, "enabled", [&enabled] { return enabled; });
    enabled = true;
    updater.timerCallback();
    EXPECT_TRUE(check.isChecked());
    // The value turns from a bool into a number here, and the box still goes by its truth.
    enabled = 0;
    updater.timerCallback();
    EXPECT_FALSE(check.isChecked());
    EXPECT_EQ(check.getText(), "");

    // A check box is filled from the first value on, not only after a change.
    LiveUpdateVarState initiallyOn(&updater, "visible", [] { return juce::var(true); });
    EXPECT_TRUE(initiallyOn.isChecked());
    LiveUpdateVarState swatch(&updater, "textColour", [] { return juce::var((juce::int64) 0xff00ff00); });
    EXPECT_EQ(swatch.getText(), "colour");
}

TEST(ValueViewers, TheLiveBodyLayoutFollowsItsSize)
{
    mivo::PooledUIUpdater updater;
    LiveUpdateVarState check(&updater, "enabled", [] { return juce::var(true); });
    // The background is the body less 6 at each side and 8 above and below: 188 by 24, with half
    // the height as corner size. The text lies 12 and 4 further in. The box is a square of 24 - 2
    // = 22 that ends 1 short of the background's right edge, at 171 + 22 = 193.
    const auto l = check.getLayout(200, 40);

    EXPECT_EQ(l.background, juce::Rectangle<float>(6, 8, 188, 24));
    EXPECT_EQ(l.cornerSize, 12.0f);
    EXPECT_EQ(l.textArea, juce::Rectangle<float>(18, 12, 164, 16));
    EXPECT_EQ(l.box, juce::Rectangle<float>(171, 9, 22, 22));
    EXPECT_EQ(l.innerBox, juce::Rectangle<float>(173, 11, 18, 18));
    EXPECT_EQ(l.alpha, 0.5f);

    LiveUpdateVarState colour(&updater, "colour", [] { return juce::var(0); });
    // A swatch fills more of its box than a tick does: it is inset by 1 instead of 2, which gives
    // 20 instead of 18.
    EXPECT_EQ(colour.getLayout(200, 40).innerBox, juce::Rectangle<float>(172, 10, 20, 20));

    LiveUpdateVarState text(&updater, "text", [] { return juce::var(0); });
    EXPECT_TRUE(text.getLayout(200, 40).box.isEmpty());

    // Too small a body clamps its parts at zero.
    const auto tiny = check.getLayout(4, 4);
    // The insets would leave 4 - 12 = -8 here, and 4 - 16 - 8 = -20 for the text height.
    EXPECT_EQ(tiny.background.getWidth(), 0.0f);
    EXPECT_EQ(tiny.textArea.getHeight(), 0.0f);
}

TEST(ValueViewers, PrimitiveArraysShowTheirRowsAndFollowTheLiveArray)
{
    mivo::PooledUIUpdater updater;
    updater.stopTimer();

    struct Case
    {
        juce::var value;
        bool primitive;
    };

    // An empty array counts as primitive, but a single object or nested array among the elements
    // rules the whole array out, and so does a value that is no array. In those cases the factory
    // returns null.
    const Case cases[] = {
        { arrayOf({ 1, 2.5, "x", true }), true },
        { arrayOf({}), true },
        { arrayOf({ 1, juce::var(new juce::DynamicObject()) }), false },
        { arrayOf({ arrayOf({ 1 }) }), false },
        { 5, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(PrimitiveArrayState::createIfPrimitiveArray(&updater, c.value) != nullptr, c.primitive) << c.value.toString();

    mivo::test::ScriptRun run("var data = [1, 2, 3, 4, 5];");
    ASSERT_TRUE(run.result.wasOk());

    auto display = PrimitiveArrayState::createIfPrimitiveArray(&updater, run.get("data"));
    ASSERT_NE(display, nullptr);
    // 14 for each of the five rows plus 16, so 86.
    EXPECT_EQ(display->getPreferredHeight(), 5 * 14 + 16);
    EXPECT_EQ(display->getPreferredWidth(), codeTextWidth("5") + codeTextWidth("data") + 80);
    EXPECT_EQ(display->createText().getText(), "data[0] = 1\ndata[1] = 2\ndata[2] = 3\ndata[3] = 4\ndata[4] = 5\n");

    const auto text = display->createText();
    // Two attributes for each of the five rows: a dimmer one first, then a brighter one.
    ASSERT_EQ(text.getNumAttributes(), 10);
    EXPECT_EQ(text.getAttribute(0).colour, juce::Colour(0x66FFFFFF));
    EXPECT_EQ(text.getAttribute(1).colour, juce::Colour(0xCCFFFFFF));

    int repaints = 0;
    display->onRepaint = [&repaints] { ++repaints; };

    updater.timerCallback();
    EXPECT_EQ(repaints, 0);

    // The script changes its array in place, and the display made earlier sees it at the next
    // tick, because it follows the same array.
    ASSERT_TRUE(run.engine.execute("data.push(6);", false, "onInit").wasOk());
    updater.timerCallback();
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(display->getElements().size(), 6);
    EXPECT_EQ(display->getElements()[5].toString(), "6");

    // The array was [1, 2, 3, 4, 5, 6] and ends as [1, 9]. The display updates the rows that still
    // exist but keeps the ones beyond the new length, so it still has six, with 9 in row 1 and the
    // old 6 in row 5.
    ASSERT_TRUE(run.engine.execute("data[1] = 9; data.pop(); data.pop(); data.pop(); data.pop();", false, "onInit").wasOk());
    updater.timerCallback();
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(display->getElements().size(), 6);
    EXPECT_EQ(display->getElements()[1].toString(), "9");
    EXPECT_EQ(display->getElements()[5].toString(), "6");
}

TEST(ValueViewers, ADebugPopupFindsItsObjectAgainAfterARecompile)
{
    // Stands in for a script processor: each recompile replaces the engine, and with it the debug
    // objects that the old engine provided. Before the first one the provider is null.
    struct Processor : mivo::ApiProviderBase::Holder
    {
        mivo::ApiProviderBase* getProviderBase() override { return engine.get(); }

        void recompile(const juce::String& code)
        {
            // Stays set until the function returns, so it spans the engine swap, the run and the
            // rebuilding of the debug information.
            ScopedRebuildFlag flag(*this);
            engine = std::make_unique<mivo::MivoJavascriptEngine>();
            EXPECT_TRUE(engine->execute(code, true, "onInit").wasOk());
            // Comes after the run, so that the functions the code declared can be found by their
            // insert text.
            engine->rebuildDebugInformation();
        }

        std::unique_ptr<mivo::MivoJavascriptEngine> engine;
    } p;

    p.recompile("namespace Tools { inline function mix(a, b) { return a + b; } }");
    auto* first = p.findObjectByInsertText("Tools.mix(a, b)");
    ASSERT_NE(first, nullptr);
    // The popup keeps this expression as its search key, and it outlives the object; it also forms
    // the second half of the title.
    first->currentExpression = "Tools.mix(a, b)";

    struct Popup : mivo::DebugPopupWithHolder
    {
        using DebugPopupWithHolder::DebugPopupWithHolder;
        void refresh() override { ++refreshes; }
        int refreshes = 0;
    } popup(first, &p);

    EXPECT_EQ(popup.getTitle(), "mix(a, b): Tools.mix(a, b)");
    EXPECT_EQ(&popup.getReadLock(), &p.getDebugLock());

    // With its object still alive the popup has nothing to look for, so search() does not refresh
    // it.
    popup.search();
    EXPECT_EQ(popup.refreshes, 0);

    // The name and parameters stay the same and only the body differs, so the stored expression
    // matches the new function.
    p.recompile("namespace Tools { inline function mix(a, b) { return a * b; } }");
    // The popup does not keep the old object alive. It went with the old engine, which leaves the
    // bare expression as title until search() finds the successor. The pointer in first must not
    // be used from here on.
    EXPECT_EQ(popup.getObject(), nullptr);
    EXPECT_EQ(popup.getTitle(), "Tools.mix(a, b)");

    popup.search();
    EXPECT_EQ(popup.refreshes, 1);
    ASSERT_NE(popup.getObject(), nullptr);
    EXPECT_EQ(popup.getTitle(), "mix(a, b): Tools.mix(a, b)");
}

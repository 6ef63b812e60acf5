/*
 * Covers the editor that shows a value as JSON text and, on F5 or the Apply button, compiles the
 * text and gives the result to a callback. Compile errors end in a message box and leave the text
 * as it was; without a callback, applying does nothing. The tests hook the message boxes to read
 * them instead of showing them. Other tests check the hint, the layout, resizing by the corner and
 * closing the surrounding popup.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"

#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Collects what an editor hands out: applied values and requested message boxes. The lambdas hold
// its address, so it must stay where it was created. The hook is declared last and thus destroyed
// first, while the vector it writes to still exists.
struct Applied
{
    std::vector<juce::var> values;
    std::vector<MessageBoxRequest> boxes;
    ScopedMessageBoxHook hook { [this](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return juce::var();
    } };

    // The editor keeps a callback that points back to this object, so it must not apply anything
    // after this object is gone.
    void attach(JSONEditor& e)
    {
        e.setCallback([this](const juce::var& v) { values.push_back(v); });
    }
};

const juce::KeyPress f5(juce::KeyPress::F5Key);
} // namespace

TEST(JSONEditor, ShowsAValueAsJsonAndHandsTheParsedTextToItsCallback)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("Gain", 0.123456789012);
    JSONEditor editor { juce::var(object) };
    editor.setSize(300, 400);

    EXPECT_TRUE(editor.getName().isEmpty());
    // The eight decimals turn 0.123456789012 into 0.12345679. Carriage returns are stripped so
    // that the comparison does not depend on the document's line endings.
    EXPECT_EQ(editor.getDocument().getAllContent().removeCharacters("\r"), "{\n  \"Gain\": 0.12345679\n}") << "8 decimals, not on one line";
    EXPECT_FALSE(editor.getDocument().getUndoManager().canUndo()) << "starts without an undo history";

    Applied applied;
    applied.attach(editor);
    editor.getDocument().replaceAllContent(R"({"Gain": 2})");
    // triggerClick only posts the click, so the callback runs once messages are pumped. The key
    // press further down applies at once and needs no wait.
    editor.getApplyButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return applied.values.size() == 1; }));
    EXPECT_EQ((int) applied.values[0]["Gain"], 2);

    EXPECT_TRUE(editor.keyPressed(f5));
    EXPECT_EQ(applied.values.size(), 2u);

    // Only F5 without modifiers applies. The other presses return false, which leaves them to
    // other components, and add no value.
    EXPECT_FALSE(editor.keyPressed(juce::KeyPress(juce::KeyPress::F5Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(editor.keyPressed(juce::KeyPress(juce::KeyPress::F5Key, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE(editor.keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(applied.values.size(), 2u);
}

TEST(JSONEditor, TextThatDoesNotCompileShowsTheErrorAndKeepsTheText)
{
    JSONEditor editor { juce::var() };
    Applied applied;
    applied.attach(editor);

    // The closing brace is missing, so the parser fails before there is anything to hand to the
    // callback.
    const juce::String broken = R"({"a": 1)";
    editor.getDocument().replaceAllContent(broken);
    EXPECT_FALSE(editor.apply());

    EXPECT_TRUE(applied.values.empty());
    ASSERT_EQ(applied.boxes.size(), 1u);
    EXPECT_EQ(applied.boxes[0].title, "JSON Parser Error");
    EXPECT_TRUE(applied.boxes[0].text.isNotEmpty());
    EXPECT_EQ(editor.getDocument().getAllContent(), broken);

    // A compile function of its own decides what the callback gets.
    editor.setCompileFunction([](const juce::String& text, juce::var& result) {
        result = text.length();
        return text.startsWith("ok") ? juce::Result::ok() : juce::Result::fail("must start with ok");
    });
    editor.getDocument().replaceAllContent("ok then");
    EXPECT_TRUE(editor.apply());
    ASSERT_EQ(applied.values.size(), 1u);
    EXPECT_EQ((int) applied.values[0], 7);

    editor.getDocument().replaceAllContent("nope");
    EXPECT_FALSE(editor.apply());
    EXPECT_EQ(applied.boxes.back().text, "must start with ok");
}

TEST(JSONEditor, WithoutACallbackApplyChangesNothing)
{
    // This constructor takes plain text and a tokeniser for its language instead of a value, and
    // sets a name of its own.
    JSONEditor editor("var x = 1;", std::make_unique<juce::CPlusPlusCodeTokeniser>());
    EXPECT_EQ(editor.getName(), "External Script Preview");
    EXPECT_FALSE(editor.apply());
    EXPECT_FALSE(editor.keyPressed(f5)) << "nothing to apply into: not consumed";
    EXPECT_EQ(editor.getDocument().getAllContent(), "var x = 1;");
}

TEST(JSONEditor, EditsShowTheHintOnlyAfterTheFirstSecond)
{
    // The hint depends on the time since creation, so an edit made straight away shows nothing.
    JSONEditor editor { juce::var(1) };
    editor.getDocument().insertText(0, " ");
    EXPECT_TRUE(editor.getHint().getText().isEmpty());

    // Moving the creation time back by 1500 ms passes the one-second limit without sleeping.
    // Deleting the inserted space is the second edit, the one that brings up the hint.
    editor.setCreationTime(juce::Time::getMillisecondCounter() - 1500);
    editor.getDocument().deleteSection(0, 1);
    EXPECT_EQ(editor.getHint().getText(), "Press F5 or Apply to apply the changes");
    EXPECT_EQ(editor.getHint().findColour(juce::Label::backgroundColourId), juce::Colour(0x22ff0000));
}

TEST(JSONEditor, LaysOutTheEditorOverTheHintAndApplyButton)
{
    JSONEditor editor { juce::var() };
    editor.setSize(300, 400);

    // The bottom row is 24 px high, so it starts at 400 - 24 = 376 and the editor gets the 376 px
    // above. The button takes the right 50 px and the hint the other 250. The 12 px resizer lies
    // over the button's lower right corner.
    EXPECT_EQ(editor.getApplyButton().getBounds(), juce::Rectangle<int>(250, 376, 50, 24));
    EXPECT_EQ(editor.getHint().getBounds(), juce::Rectangle<int>(0, 376, 250, 24));
    EXPECT_EQ(editor.getEditor().getBounds(), juce::Rectangle<int>(0, 0, 300, 376));
    EXPECT_EQ(editor.getResizer().getBounds(), juce::Rectangle<int>(288, 388, 12, 12));
    EXPECT_EQ(editor.getEditor().getFont().getTypefaceName(), PlatformFonts::monospaceFamily);
    EXPECT_FLOAT_EQ(editor.getEditor().getFont().getHeight(), 17.0f);
}

TEST(JSONEditor, TheCornerCannotMakeItSmallerThan200By300)
{
    // The component gets a real desktop window here, which cannot be opened without a display.
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";

    JSONEditor editor { juce::var() };
    editor.setBounds(50, 50, 300, 400);
    editor.addToDesktop(0);
    editor.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor.isShowing(); }));

    PeerEvents input(editor);
    const auto corner = input.centreOf(editor.getResizer());
    input.press(corner);
    // Unlimited, this drag would leave 300 - 250 = 50 by 400 - 300 = 100 px, so both limits are
    // put to the test in one move.
    input.drag(corner - juce::Point<float>(250.0f, 300.0f));
    input.release(corner - juce::Point<float>(250.0f, 300.0f));

    EXPECT_EQ(editor.getWidth(), 200);
    EXPECT_EQ(editor.getHeight(), 300);
    editor.removeFromDesktop();
}

TEST(JSONEditor, ClosesItsPopupAfterApplyWhenAsked)
{
    TileRig rig(json(R"({"Type": "Note"})"), 600, 600);
    auto editor = std::make_unique<JSONEditor>(json(R"({"a": 1})"));
    // The popup takes ownership of the editor below, so a plain pointer is kept for the calls that
    // follow. It is not used again once the popup has closed.
    auto* e = editor.get();
    int calls = 0;
    e->setCallback([&calls](const juce::var&) { ++calls; });
    e->setCloseAfterApply(true);
    e->setSize(300, 400);

    rig.root.showComponentInRootPopup(std::move(editor), &rig.root, { 10, 10 });
    ASSERT_TRUE(rig.root.isPopupShowing());

    EXPECT_TRUE(e->apply());
    EXPECT_EQ(calls, 1);
    // The popup need not be gone when apply() returns, hence the wait.
    ASSERT_TRUE(pumpUntil([&] { return ! rig.root.isPopupShowing(); }, 3000));
}

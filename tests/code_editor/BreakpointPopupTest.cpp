/*
 * Opens a breakpoint popup on a two-line document and checks how its fields and the breakpoint's
 * values drive each other. Text typed into a field reaches the breakpoint only on return, and only
 * if it is accepted; the use-condition toggle travels through listeners, so those checks pump the
 * message loop. The code injected for the breakpoint shows which values were really stored.
 */
#include "code_editor/gutter_search/BreakpointPopup.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace mcl::test
{
namespace
{
struct PopupRig
{
    PopupRig()
    {
        code.replaceAllContent("x = 1;\ny = 2;");
        breakpoint = new GutterComponent::Breakpoint(nullptr, 1, code);
        popup = std::make_unique<BreakpointPopup>(breakpoint);
    }

    // Declared first so that it is destroyed last: the breakpoint is built on this document, and
    // the popup on the breakpoint.
    juce::CodeDocument code;
    GutterComponent::Breakpoint::Ptr breakpoint;
    std::unique_ptr<BreakpointPopup> popup;
};

TEST(BreakpointPopup, ReturnStoresTheFieldAndRefusesLineBreakingText)
{
    PopupRig rig;
    EXPECT_EQ(rig.popup->getWidth(), 300);
    EXPECT_EQ(rig.popup->getHeight(), 178);
    EXPECT_EQ(rig.popup->getConditionEditor().getText(), "true");

    rig.popup->getLogEditor().setText("x");
    EXPECT_EQ(rig.breakpoint->logExpression.toString(), "");
    rig.popup->textEditorReturnKeyPressed(rig.popup->getLogEditor());
    EXPECT_EQ(rig.breakpoint->logExpression.toString(), "x");
    EXPECT_TRUE(rig.popup->getMessage().isEmpty());

    // The injected code shares one line with the user's statement, so a line comment in the
    // condition would swallow everything after it. The old condition must stay, with a message
    // shown.
    rig.popup->getConditionEditor().setText("x > 1 // check");
    rig.popup->textEditorReturnKeyPressed(rig.popup->getConditionEditor());
    EXPECT_EQ(rig.breakpoint->condition.toString(), "true");
    EXPECT_FALSE(rig.popup->getMessage().isEmpty());
    // The log call comes first, then the stop, then the original line. The condition is still
    // "true" because the last entry was refused.
    EXPECT_EQ(rig.breakpoint->createInjectedCode("y = 2;"), "Console.print(x); Console.stop(true); y = 2;");

    rig.popup->getConditionEditor().setText("x > 1");
    rig.popup->textEditorReturnKeyPressed(rig.popup->getConditionEditor());
    EXPECT_EQ(rig.breakpoint->condition.toString(), "x > 1");
    EXPECT_TRUE(rig.popup->getMessage().isEmpty());
}

TEST(BreakpointPopup, UseConditionGreysAndDisablesTheConditionField)
{
    PopupRig rig;
    auto& field = rig.popup->getConditionEditor();
    EXPECT_TRUE(field.isEnabled());
    rig.popup->getUseConditionButton().setToggleState(false, juce::sendNotificationSync);
    // Value changes reach their listeners through the message loop.
    mivo::test::pumpUntil([&field] { return !field.isEnabled(); }, 2000);
    EXPECT_FALSE((bool) rig.breakpoint->useCondition.getValue());
    EXPECT_FALSE(field.isEnabled());
    EXPECT_EQ(field.findColour(juce::TextEditor::textColourId).getARGB(), 0xFF808080u);
    // Set on the breakpoint this time, not through the button, so the field has to follow the
    // value itself.
    rig.breakpoint->useCondition = true;
    mivo::test::pumpUntil([&field] { return field.isEnabled(); }, 2000);
    EXPECT_TRUE(field.isEnabled());
    EXPECT_EQ(field.findColour(juce::TextEditor::textColourId).getARGB(), 0xFFFFFFFFu);
}

TEST(BreakpointPopup, TheCodeViewIsSizedToTheInjectedText)
{
    PopupRig rig;
    // With no log expression and an empty line, only the stop call and its trailing space remain.
    const auto code = rig.breakpoint->createInjectedCode({});
    EXPECT_EQ(code, "Console.stop(true); ");
    auto view = BreakpointPopup::createCodeView(code);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->getText(), code);
    EXPECT_EQ(view->getHeight(), 24);
    EXPECT_EQ(view->getWidth(), (int) std::ceil(view->getFont().getStringWidthFloat(code)) + 20);
}
} // namespace
} // namespace mcl::test

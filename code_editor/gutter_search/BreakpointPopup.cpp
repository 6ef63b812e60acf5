/*
 * Lets the user edit one breakpoint in place. The toggle buttons share their values with the
 * breakpoint, so a click changes it at once, whereas the two text fields are copied in by the
 * constructor and written back only when Return is pressed and the expression passes the check.
 * The popup also listens to the useCondition value, to grey out the condition field while it is
 * off.
 */
#include "code_editor/gutter_search/BreakpointPopup.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mcl
{
namespace
{
void setFieldColours(juce::TextEditor& e)
{
    const juce::Colour accent(0xFF90FFB1);
    e.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    e.setColour(juce::TextEditor::textColourId, juce::Colours::white);
    e.setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    e.setColour(juce::TextEditor::highlightColourId, accent.withAlpha(0.4f));
    e.setColour(juce::TextEditor::focusedOutlineColourId, accent.withAlpha(0.8f));
    e.setColour(juce::CaretComponent::caretColourId, juce::Colours::white);
}
} // namespace

BreakpointPopup::BreakpointPopup(GutterComponent::Breakpoint::Ptr bp) : breakpoint(bp)
{
    laf.setDefaultSansSerifTypeface(mivo::BuiltInTypefaces::sansBold.get());
    setLookAndFeel(&laf);
    setSize(300, 178);
    for (auto* e : {&conditionEditor, &logEditor})
    {
        setUpField(*e);
        e->addListener(this);
        addAndMakeVisible(*e);
    }
    conditionEditor.setText(breakpoint->condition.toString(), false);
    logEditor.setText(breakpoint->logExpression.toString(), false);
    // After referTo button and breakpoint hold the same value, so no code is needed to copy the
    // switches back.
    useConditionButton.getToggleStateValue().referTo(breakpoint->useCondition);
    breakButton.getToggleStateValue().referTo(breakpoint->breakWhenHit);
    blinkButton.getToggleStateValue().referTo(breakpoint->blinkWhenHit);
    for (auto* b : {&useConditionButton, &breakButton, &blinkButton})
        addAndMakeVisible(*b);
    breakpoint->useCondition.addListener(this);
    // Adding a listener does not call it, so the field's first colour and enablement are set by
    // hand.
    valueChanged(breakpoint->useCondition);
}

BreakpointPopup::~BreakpointPopup()
{
    // The breakpoint is reference counted and can outlive the popup, so its value must not keep a
    // pointer to it. The look and feel is detached because it is a member and is destroyed before
    // the Component base.
    breakpoint->useCondition.removeListener(this);
    setLookAndFeel(nullptr);
}

void BreakpointPopup::setUpField(juce::TextEditor& e)
{
    setFieldColours(e);
    e.setFont(mivo::PlatformFonts::getCodeFont(14.0f));
    e.setSelectAllWhenFocused(true);
}

std::unique_ptr<juce::TextEditor> BreakpointPopup::createCodeView(const juce::String& code)
{
    auto view = std::make_unique<juce::TextEditor>();
    const auto font = mivo::PlatformFonts::getCodeFont(14.0f);
    setFieldColours(*view);
    view->setFont(font);
    view->setReadOnly(true);
    view->setText(code, false);
    // The 20 extra pixels leave room around the text, so that a short line shows without
    // scrolling.
    view->setSize((int) std::ceil(font.getStringWidthFloat(code)) + 20, 24);
    return view;
}

void BreakpointPopup::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::white);
    g.setFont(mivo::BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText("Edit condition for breakpoint", 0, 0, getWidth(), juce::jmin(getHeight(), 20), juce::Justification::centred, true);
    if (message.isNotEmpty())
    {
        g.setColour(juce::Colour(0xFFFF6666));
        g.setFont(mivo::BuiltInTypefaces::sansBold.withHeight(12.0f));
        g.drawText(message, 5, 81, juce::jmax(0, getWidth() - 10), 18, juce::Justification::centredLeft, true);
    }
}

void BreakpointPopup::resized()
{
    auto b = getLocalBounds().reduced(5);
    b.removeFromTop(20);
    conditionEditor.setBounds(b.removeFromTop(28));
    b.removeFromTop(8);
    useConditionButton.setBounds(b.removeFromTop(20));
    // This gap of 18 is where paint draws the message: 5 + 20 + 28 + 8 + 20 = 81, the y used
    // there. Change both together.
    b.removeFromTop(18);
    logEditor.setBounds(b.removeFromTop(28));
    b.removeFromTop(8);
    auto row = b.removeFromTop(20);
    breakButton.setBounds(row.removeFromLeft(row.getWidth() / 2));
    blinkButton.setBounds(row);
}

void BreakpointPopup::textEditorReturnKeyPressed(juce::TextEditor& e)
{
    const auto text = e.getText();
    message = GutterComponent::Breakpoint::checkExpression(text);
    repaint();
    // A refused expression leaves the breakpoint as it was and the box open, with the reason
    // showing. An accepted one has just cleared the message.
    if (message.isNotEmpty())
        return;
    if (&e == &conditionEditor)
        breakpoint->condition = text;
    else
        breakpoint->logExpression = text;
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void BreakpointPopup::valueChanged(juce::Value&)
{
    const bool on = useConditionButton.getToggleState();
    conditionEditor.setColour(juce::TextEditor::textColourId, juce::Colour(on ? 0xFFFFFFFF : 0xFF808080));
    // A text editor applies its text colour to newly set text only, so the text is set again to
    // take on the new colour.
    conditionEditor.setText(conditionEditor.getText(), false);
    conditionEditor.setEnabled(on);
}
} // namespace mcl

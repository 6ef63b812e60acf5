/*
 * Draws its text as mask characters while the password flag is set, and gives its editor the same
 * mask and the line mode. The label keeps the real text throughout; only what getDisplayedText
 * hands to the painting is masked.
 */
#include "ui/widgets/MultilineLabel.h"

namespace mivo
{
MultilineLabel::MultilineLabel(const juce::String& name) : juce::Label(name, {}) {}

void MultilineLabel::setUsePasswordCharacter(bool shouldMask)
{
    if (password == shouldMask)
        return;

    password = shouldMask;
    repaint();
}

juce::String MultilineLabel::getDisplayedText() const
{
    if (! password)
        return getText();

    // As long as the real text: "abc" gives "***".
    return juce::String::repeatedString(juce::String::charToString(maskCharacter), getText().length());
}

void MultilineLabel::paint(juce::Graphics& g)
{
    if (! password)
    {
        juce::Label::paint(g);
        return;
    }

    // The look-and-feel draws the label's own text: a masked label draws itself, as the
    // default label drawing would with the masked text.
    auto& laf = getLookAndFeel();
    g.fillAll(findColour(backgroundColourId));

    if (! isBeingEdited())
    {
        const auto alpha = isEnabled() ? 1.0f : 0.5f;
        const auto font = laf.getLabelFont(*this);
        const auto textArea = laf.getLabelBorderSize(*this).subtractedFrom(getLocalBounds());

        g.setColour(findColour(textColourId).withMultipliedAlpha(alpha));
        g.setFont(font);
        // The line count follows the height: 50 pixels with a 15-pixel font allow 3 lines, and a
        // box lower than one line still gets 1.
        g.drawFittedText(getDisplayedText(), textArea, getJustificationType(),
                         juce::jmax(1, (int) ((float) textArea.getHeight() / font.getHeight())), getMinimumHorizontalScale());
        g.setColour(findColour(outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (isEnabled())
    {
        g.setColour(findColour(outlineColourId));
    }

    g.drawRect(getLocalBounds());
}

juce::TextEditor* MultilineLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    // The flags are read when an editor is made, so a change reaches the next editor, not an open
    // one.
    editor->setMultiLine(multiline, true);
    editor->setReturnKeyStartsNewLine(multiline);

    if (password)
        editor->setPasswordCharacter(maskCharacter);

    return editor;
}
} // namespace mivo

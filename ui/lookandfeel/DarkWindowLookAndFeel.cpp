/*
 * Gives JUCE's standard widgets a dark colour scheme and draws its own button and popup menu
 * backgrounds. The constructor maps the colour ids of many widget types to a small palette. The
 * drawing methods mostly look their colours up again through findColour, so a colour set on a
 * single button still wins over the palette. The edge and accent colours used while drawing are
 * the exception: they come straight from the constants.
 */
#include "ui/lookandfeel/DarkWindowLookAndFeel.h"

namespace mivo
{
DarkWindowLookAndFeel::DarkWindowLookAndFeel()
{
    // A few named colours serve the whole table below, so changing one changes each part that uses
    // it. The last two exist only here: field is the ground of editable and list areas, and none
    // has zero alpha, so parts given it paint nothing.
    const juce::Colour window(windowColour), face(faceColour), edge(edgeColour), text(textColour), dim(dimTextColour),
        highlight(highlightColour), accent(accentColour), field(0xff1a1917), none(0x00000000);

    // Each id with the colour of its part: window grounds, faces, edges, texts, highlights.
    const std::initializer_list<std::pair<int, juce::Colour>> colours {
        { juce::ResizableWindow::backgroundColourId, window },
        { juce::DocumentWindow::textColourId, text },
        { juce::AlertWindow::backgroundColourId, window },
        { juce::AlertWindow::textColourId, text },
        { juce::AlertWindow::outlineColourId, edge },
        { juce::TextButton::buttonColourId, face },
        { juce::TextButton::buttonOnColourId, highlight },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, text },
        { juce::ToggleButton::textColourId, text },
        { juce::ToggleButton::tickColourId, accent },
        { juce::ToggleButton::tickDisabledColourId, dim },
        { juce::Label::textColourId, text },
        { juce::Label::backgroundColourId, none },
        { juce::Label::outlineColourId, none },
        { juce::Label::textWhenEditingColourId, text },
        { juce::Label::backgroundWhenEditingColourId, field },
        { juce::Label::outlineWhenEditingColourId, edge },
        { juce::TextEditor::backgroundColourId, field },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::outlineColourId, edge },
        { juce::TextEditor::focusedOutlineColourId, accent },
        { juce::TextEditor::highlightColourId, highlight },
        { juce::TextEditor::highlightedTextColourId, text },
        { juce::TextEditor::shadowColourId, none },
        { juce::CaretComponent::caretColourId, text },
        { juce::ComboBox::backgroundColourId, face },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::outlineColourId, edge },
        { juce::ComboBox::buttonColourId, face },
        { juce::ComboBox::arrowColourId, accent },
        { juce::ComboBox::focusedOutlineColourId, accent },
        { juce::PopupMenu::backgroundColourId, juce::Colour(0xff22201d) },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::headerTextColourId, dim },
        { juce::PopupMenu::highlightedBackgroundColourId, highlight },
        { juce::PopupMenu::highlightedTextColourId, text },
        { juce::ListBox::backgroundColourId, field },
        { juce::ListBox::outlineColourId, edge },
        { juce::ListBox::textColourId, text },
        { juce::ScrollBar::backgroundColourId, none },
        { juce::ScrollBar::thumbColourId, juce::Colour(0x88ffffff) },
        { juce::ScrollBar::trackColourId, juce::Colour(0x22ffffff) },
        { juce::Slider::backgroundColourId, field },
        { juce::Slider::thumbColourId, accent },
        { juce::Slider::trackColourId, highlight },
        { juce::Slider::textBoxTextColourId, text },
        { juce::Slider::textBoxBackgroundColourId, field },
        { juce::Slider::textBoxOutlineColourId, edge },
        { juce::Slider::textBoxHighlightColourId, highlight },
        { juce::GroupComponent::outlineColourId, edge },
        { juce::GroupComponent::textColourId, text },
        { juce::TreeView::backgroundColourId, field },
        { juce::TreeView::linesColourId, edge },
        { juce::TreeView::selectedItemBackgroundColourId, highlight },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, highlight },
        { juce::DirectoryContentsDisplayComponent::textColourId, text },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, text },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, face },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, text },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, accent },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, field },
        { juce::FileBrowserComponent::filenameBoxTextColourId, text },
        { juce::FileChooserDialogBox::titleTextColourId, text },
        { juce::ProgressBar::backgroundColourId, field },
        { juce::ProgressBar::foregroundColourId, accent },
        { juce::TooltipWindow::backgroundColourId, face },
        { juce::TooltipWindow::textColourId, text },
        { juce::TooltipWindow::outlineColourId, edge },
        { juce::HyperlinkButton::textColourId, accent },
        { juce::DrawableButton::textColourId, text },
        { juce::DrawableButton::textColourOnId, text },
        { juce::TableHeaderComponent::textColourId, text },
        { juce::TableHeaderComponent::backgroundColourId, face },
        { juce::TableHeaderComponent::outlineColourId, edge },
        { juce::TableHeaderComponent::highlightColourId, highlight },
        { juce::PropertyComponent::backgroundColourId, face },
        { juce::PropertyComponent::labelTextColourId, text },
        { juce::BooleanPropertyComponent::backgroundColourId, field },
        { juce::BooleanPropertyComponent::outlineColourId, edge },
        { juce::TextPropertyComponent::backgroundColourId, field },
        { juce::TextPropertyComponent::textColourId, text },
        { juce::TextPropertyComponent::outlineColourId, edge },
    };

    // These become the look and feel's defaults; a component that has its own colour for an id
    // keeps it.
    for (const auto& [id, colour] : colours)
        setColour(id, colour);
}

// Draws the fill first and the outline over it. The background colour passed in is ignored, and
// the fill is looked up from the button's toggle state.
void DarkWindowLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool isMouseOverButton, bool isButtonDown)
{
    // A 1-pixel line is centred on its path, so the half-pixel inset puts it on whole pixels: a
    // 100 by 24 button gives a path from 0.5 to 99.5, and the line covers 0 to 1 and 99 to 100
    // without being cut off.
    const auto area = button.getLocalBounds().toFloat().reduced(0.5f);
    auto fill = button.findColour(button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);

    // Pressed is tested before hover, because a pressed button normally has the mouse over it too.
    // Either tint is laid over the fill, so a toggled button can still be told apart.
    if (isButtonDown)
        fill = fill.overlaidWith(juce::Colour(accentColour).withAlpha(0.35f));
    else if (isMouseOverButton)
        fill = fill.overlaidWith(juce::Colours::white.withAlpha(0.08f));

    // A disabled button gets half the fill's own alpha, so a fill that is already translucent
    // fades further. The outline keeps its strength.
    g.setColour(button.isEnabled() ? fill : fill.withMultipliedAlpha(0.5f));
    g.fillRoundedRectangle(area, 4.0f);
    // Passing true counts focus held by a child component as well.
    g.setColour(button.hasKeyboardFocus(true) ? juce::Colour(accentColour) : juce::Colour(edgeColour));
    g.drawRoundedRectangle(area, 4.0f, 1.0f);
}

// The hover and pressed flags are unused, so the text changes only with the toggle and enabled
// states.
void DarkWindowLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The font is kept in a variable because the side margin below is derived from its height.
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    const auto colour = button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    g.setColour(button.isEnabled() ? colour : colour.withMultipliedAlpha(0.5f));

    // The vertical margin is 30 percent of the height but at most 4: a height of 24 gives 7, cut
    // to 4, while a height of 10 gives 3 and leaves 4 pixels for the text.
    const auto yIndent = juce::jmin(4, juce::roundToInt((float) button.getHeight() * 0.3f));
    // Takes the smaller of 0.6 times the font height and 2 plus a quarter of the button's shorter
    // side. For a font of height 15 on an 80 by 24 button that is the smaller of 9 and 2 + 24 / 4
    // = 8, so 8 pixels on each side and 64 for the text.
    const auto side = juce::jmin(juce::roundToInt(font.getHeight() * 0.6f), 2 + juce::jmin(button.getWidth(), button.getHeight()) / 4);
    // Long text may wrap to two lines, and is squeezed or shortened if it still does not fit.
    g.drawFittedText(button.getButtonText(), side, yIndent, button.getWidth() - 2 * side, button.getHeight() - 2 * yIndent,
                     juce::Justification::centred, 2);
}

void DarkWindowLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // The ground follows the colour table and so any later setColour on this object, while the
    // border below is fixed to the edge constant.
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    g.setColour(juce::Colour(edgeColour));
    // Drawn after the fill, which would otherwise cover it; the line lies inside the given width
    // and height.
    g.drawRect(0, 0, width, height, 1);
}
} // namespace mivo

/*
 * Shows the search field as one editable label over what the look-and-feel paints.
 */
#include "ui/preset_browser/PresetBrowserSearchBar.h"

namespace mivo
{
PresetBrowserSearchBar::PresetBrowserSearchBar(juce::Component* browser)
    : PresetBrowserChildComponentBase(browser), inputLabel(std::make_unique<BetterLabel>(browser))
{
    addAndMakeVisible(*inputLabel);
    // One click opens the editor, and losing focus keeps the typed text.
    inputLabel->setEditable(true, true, false);
    inputLabel->setWhiteTextColours();

    // The preset list filters as one types.
    inputLabel->notifyWhileTyping = true;
}

void PresetBrowserSearchBar::paint(juce::Graphics& g)
{
    getPresetBrowserLookAndFeel().drawPresetBrowserSearchBar(g, getLocalBounds());
}

void PresetBrowserSearchBar::resized()
{
    // Clamped, so a bar under 24 pixels gives the label width zero.
    inputLabel->setBounds(24, 0, juce::jmax(0, getWidth() - 24), getHeight());
}
} // namespace mivo

/*
 * Tints the label with the highlight colour at about a tenth of full opacity and applies the
 * browser's font.
 */
#include "ui/preset_browser/BetterLabel.h"

namespace mivo
{
void BetterLabel::update()
{
    auto& laf = getPresetBrowserLookAndFeel();
    setColour(juce::Label::backgroundColourId, laf.highlightColour.withAlpha((juce::uint8) 0x1a));
    setFont(laf.font);
}
} // namespace mivo

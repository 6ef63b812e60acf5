/*
 * Puts a TooltipBar into a floating tile and lets it fill the whole panel. The colours are kept as
 * panel colours in the base class, and applyColours copies them to the bar, once at construction
 * and again after an import.
 */
#include "ui/floating_tiles/panels/TooltipPanel.h"

#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
TooltipPanel::TooltipPanel(FloatingTile* parent) : FloatingTileContent(parent), bar(std::make_unique<TooltipBar>())
{
    // These defaults have to be in place before applyColours reads them back below.
    setPanelColour(bgColour, juce::Colour(0xff383838));
    setPanelColour(itemColour1, juce::Colour(0x33ffffff));
    setPanelColour(textColour, juce::Colours::white.withAlpha((juce::uint8) 0xcc));
    addAndMakeVisible(*bar);
    applyColours();
}

TooltipPanel::~TooltipPanel()
{
    bar = nullptr;
}

const juce::Identifier& TooltipPanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("TooltipPanel");
    return id;
}

void TooltipPanel::applyColours()
{
    bar->setColour(TooltipBar::backgroundColour, getPanelColour(bgColour));
    bar->setColour(TooltipBar::iconColour, getPanelColour(itemColour1));
    bar->setColour(TooltipBar::textColour, getPanelColour(textColour));
}

void TooltipPanel::importProperties(const juce::var& object)
{
    // The base import runs first, so that the colours and font read back below are the ones it
    // leaves behind.
    FloatingTileContent::importProperties(object);
    applyColours();
    bar->setFont(getFont());
    bar->repaint();
}

void TooltipPanel::resized()
{
    bar->setBounds(getLocalBounds());
}
} // namespace mivo

/*
 * Fills the tile's content bounds with the panel's background colour, and paints nothing while
 * there is no parent tile.
 */
#include "ui/floating_tiles/panels/SpacerPanel.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace mivo
{
const juce::Identifier& SpacerPanel::getPanelId()
{
    // Looked up on the first call and kept for the life of the program, so returning a reference
    // is valid.
    static const juce::Identifier id = mivo::IdentifierTable::get("Spacer");
    return id;
}

void SpacerPanel::paint(juce::Graphics& g)
{
    if (auto* tile = getParentTile())
    {
        g.setColour(getPanelColour(bgColour));
        g.fillRect(tile->getContentBounds());
    }
}
} // namespace mivo

/*
 * Fills an empty tile with a faint random tint and passes mouse presses on to the tile.
 */
#include "ui/floating_tiles/panels/EmptyComponent.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace mivo
{
EmptyComponent::EmptyComponent(FloatingTile* parent) : FloatingTileContent(parent)
{
    juce::Random r;
    r.setSeedRandomly();
    // The random bits choose the RGB part only; their alpha is replaced by 0x1A, about 10 percent.
    fillColour = juce::Colour((juce::uint32) r.nextInt()).withAlpha((juce::uint8) 0x1A);

    setTooltip("Right click to create a Panel");
    // The component itself is skipped in hit tests, though children could still be hit.
    setInterceptsMouseClicks(false, true);
}

const juce::Identifier& EmptyComponent::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Empty");
    return id;
}

void EmptyComponent::paint(juce::Graphics& g)
{
    g.fillAll(fillColour);
}

void EmptyComponent::mouseDown(const juce::MouseEvent& e)
{
    if (auto* tile = getParentTile())
        tile->mouseDown(e.getEventRelativeTo(tile));
}
} // namespace mivo

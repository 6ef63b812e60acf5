#pragma once

#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

namespace mivo
{
/** Tiles stacked from top to bottom ("HorizontalTile": the bars between them lie horizontally). */
class HorizontalTile : public ResizableFloatingTileContainer
{
public:
    explicit HorizontalTile(FloatingTile* parent) : ResizableFloatingTileContainer(parent, true) {}

    static const juce::Identifier& getPanelId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("HorizontalTile");
        return id;
    }

    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
};
} // namespace mivo

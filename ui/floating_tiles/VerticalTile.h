#pragma once

#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

namespace mivo
{
/** Tiles side by side from left to right ("VerticalTile": the bars between them stand upright). */
class VerticalTile : public ResizableFloatingTileContainer
{
public:
    explicit VerticalTile(FloatingTile* parent) : ResizableFloatingTileContainer(parent, false) {}

    static const juce::Identifier& getPanelId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("VerticalTile");
        return id;
    }

    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
};
} // namespace mivo

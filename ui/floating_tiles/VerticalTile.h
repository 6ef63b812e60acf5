#pragma once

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
        static const juce::Identifier id("VerticalTile");
        return id;
    }

    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
};
} // namespace mivo

#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace mivo
{
/** Keeps room in a container, filled with its background colour (transparent by default). */
class SpacerPanel : public FloatingTileContent,
                    public juce::Component
{
public:
    explicit SpacerPanel(FloatingTile* parent) : FloatingTileContent(parent) {}

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    void paint(juce::Graphics& g) override;
};
} // namespace mivo

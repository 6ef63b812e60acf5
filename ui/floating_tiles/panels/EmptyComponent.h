#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace mivo
{
/** What a tile shows when it holds nothing: a faint tint of its own. The tile takes the clicks. */
class EmptyComponent : public juce::Component,
                       public FloatingTileContent,
                       public juce::SettableTooltipClient
{
public:
    explicit EmptyComponent(FloatingTile* parent);

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::Colour getFillColour() const noexcept { return fillColour; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    juce::Colour fillColour;
};
} // namespace mivo

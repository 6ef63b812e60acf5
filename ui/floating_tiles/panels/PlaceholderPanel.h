#pragma once

#include "ui/floating_tiles/panels/EmptyComponent.h"

namespace mivo
{
/** An empty panel standing for a registered type whose own panel is not built: it keeps the
    type id, so layouts naming the type load and store unchanged. */
class PlaceholderPanel : public EmptyComponent
{
public:
    PlaceholderPanel(FloatingTile* parent, const juce::Identifier& typeId) : EmptyComponent(parent), id(typeId) {}

    juce::Identifier getPanelTypeId() const override { return id; }

    /** The stored keys the type's own panel would read: kept so that an export gives them back. */
    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;

private:
    juce::Identifier id;
    juce::var ownProperties;
};
} // namespace mivo

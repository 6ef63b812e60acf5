#pragma once

#include "ui/floating_tiles/panels/ComplexDataEditorPanel.h"

namespace mivo
{
/** "SliderPackEditor": the slider pack editor of a module's slider pack. */
class SliderPackPanel : public ComplexDataEditorPanel
{
public:
    explicit SliderPackPanel(FloatingTile* parent) : ComplexDataEditorPanel(parent, ExternalDataType::SliderPack) {}

    juce::Identifier getPanelTypeId() const override { return "SliderPackEditor"; }
};
} // namespace mivo

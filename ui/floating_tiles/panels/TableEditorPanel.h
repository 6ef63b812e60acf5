#pragma once

#include "ui/floating_tiles/panels/ComplexDataEditorPanel.h"

namespace mivo
{
/** "TableEditor": the table editor of a module's table. */
class TableEditorPanel : public ComplexDataEditorPanel
{
public:
    explicit TableEditorPanel(FloatingTile* parent) : ComplexDataEditorPanel(parent, ExternalDataType::Table) {}

    juce::Identifier getPanelTypeId() const override { return "TableEditor"; }
};
} // namespace mivo

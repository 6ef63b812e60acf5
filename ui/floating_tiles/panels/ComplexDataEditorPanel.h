#pragma once

#include "modules/core/ProcessorWithExternalData.h"
#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
/** A connected panel that edits one data object of one type of a module: the index selector
    names the module's objects of that type, the content is the editor of the chosen one. */
class ComplexDataEditorPanel : public PanelWithProcessorConnection
{
public:
    ComplexDataEditorPanel(FloatingTile* parent, ExternalDataType dataType);

    bool usesIndex() const override { return true; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    void listIndexes(juce::StringArray& indexList) override;
    juce::Component* createContent(int index) override;

    ExternalDataType getDataType() const noexcept { return dataType; }

private:
    const ExternalDataType dataType;
};
} // namespace mivo

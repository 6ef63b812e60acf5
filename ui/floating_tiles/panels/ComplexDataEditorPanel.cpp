/*
 * Finds the modules that own at least one data object of the panel's type, names those objects and
 * opens an editor for the chosen one. The type is fixed at construction and filters all three
 * steps.
 */
#include "ui/floating_tiles/panels/ComplexDataEditorPanel.h"

#include "ui/widgets/SliderPack.h"
#include "ui/widgets/TableEditor.h"

namespace mivo
{
ComplexDataEditorPanel::ComplexDataEditorPanel(FloatingTile* parent, ExternalDataType type)
    : PanelWithProcessorConnection(parent), dataType(type)
{
}

void ComplexDataEditorPanel::listConnectableModules(juce::StringArray& moduleList)
{
    if (auto* root = getMainChainRoot())
    {
        ProcessorIterator<snex::ExternalDataHolder> it(root);

        // The iterator yields the data holder interface, so a cast back to Processor is needed to
        // reach the module's id.
        while (auto* holder = it.getNextProcessor())
            if (holder->getNumDataObjects(dataType) > 0)
                if (auto* p = dynamic_cast<Processor*>(holder))
                    moduleList.add(p->getId());
    }
}

void ComplexDataEditorPanel::listIndexes(juce::StringArray& indexList)
{
    if (auto* holder = dynamic_cast<ProcessorWithExternalData*>(getProcessor()))
    {
        const auto name = ExternalDataNames::getName(dataType, false);

        // Names count from 1 while indexes count from 0: index 0 gets the suffix 1.
        for (int i = 0; i < holder->getNumDataObjects(dataType); ++i)
            indexList.add(name + juce::String(i + 1));
    }
}

juce::Component* ComplexDataEditorPanel::createContent(int index)
{
    auto* holder = dynamic_cast<ProcessorWithExternalData*>(getProcessor());

    // Rejects a stale index too: a module with two objects accepts 0 and 1, not 2.
    if (holder == nullptr || index < 0 || index >= holder->getNumDataObjects(dataType))
        return nullptr;

    switch (dataType)
    {
        case ExternalDataType::Table:
            if (auto* t = holder->getTable(index))
                return new TableEditor(holder->getUndoManager(), t);
            break;
        case ExternalDataType::SliderPack:
            if (auto* s = holder->getSliderPack(index))
                return new SliderPack(s);
            break;
        default: break;
    }

    return nullptr;
}
} // namespace mivo

#include "dsp_network/editor/controls/OutputDragHandle.h"

#include "dsp_network/network/NodeParameter.h"

namespace scriptnode::parameter::ui
{
dynamic_list_editor::DragComponent::DragComponent (int outputIndex, mivo::PooledUIUpdater* updater)
    : ModulationSourceBaseComponent (updater), index (outputIndex)
{
}

juce::String dynamic_list_editor::DragComponent::getHandleText() const
{
    return labelFunction ? labelFunction (index) : juce::String (index + 1);
}

juce::var dynamic_list_editor::DragComponent::createDragDescriptionFor (ModulationSourceNode& source) const
{
    // The output's index goes as the source parameter: the drop connects that slot of the list.
    return createDragDescription (source.getId(), juce::String (index), false);
}
} // namespace scriptnode::parameter::ui

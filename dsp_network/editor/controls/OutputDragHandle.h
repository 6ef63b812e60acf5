#pragma once

#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"

#include <functional>

namespace scriptnode::parameter::ui
{
/** Drag handles of single outputs of a node's output list. */
struct dynamic_list_editor
{
    /** A handle for one output: a drag from it connects that output, not the whole node. */
    class DragComponent : public ModulationSourceBaseComponent
    {
    public:
        using LabelFunction = std::function<juce::String (int)>;

        DragComponent (int outputIndex, mivo::PooledUIUpdater* updater);

        void setTextFunction (LabelFunction f) { labelFunction = std::move (f); }
        int getOutputIndex() const noexcept { return index; }
        juce::String getHandleText() const override;
        juce::var createDragDescriptionFor (ModulationSourceNode& source) const override;

    private:
        int index;
        LabelFunction labelFunction;
    };
};
} // namespace scriptnode::parameter::ui

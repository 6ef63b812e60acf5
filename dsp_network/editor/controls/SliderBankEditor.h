#pragma once

#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/editor/controls/DynamicListEditor.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/nodes/data/SliderPackNodes.h"

namespace scriptnode::control
{
/** The slider bank's sliders over the handles of its outputs: slider k scales what output k
    sends. The slider editor is built once the editor sits in the node's box, which owns the slot. */
class sliderbank_editor : public ScriptnodeExtraComponent<sliderbank<parameter::dynamic_list>>
{
public:
    using NodeType = sliderbank<parameter::dynamic_list>;

    sliderbank_editor (NodeType* node, mivo::PooledUIUpdater* updater);
    ~sliderbank_editor() override;

    /** The slot editor of the bank's slider pack (null until the editor is in the node's box). */
    juce::Component* getSliderPackEditor() const noexcept { return packEditor.get(); }

    void parentHierarchyChanged() override;
    void resized() override;
    void timerCallback() override {}

    parameter::ui::dynamic_list_editor outputList;

private:
    mivo::PooledUIUpdater* updater = nullptr;
    std::unique_ptr<juce::Component> packEditor;
};
} // namespace scriptnode::control

#pragma once

#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/editor/controls/DynamicListEditor.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/nodes/envelope/EnvelopeBase.h"

namespace scriptnode::envelope::dynamic
{
/** The AHDSR envelope's curve over its display buffer, next to the handles of its CV and gate
    outputs. The curve editor is built once the editor sits in the node's box, which owns the slot. */
class ahdsr_display : public ScriptnodeExtraComponent<pimpl::envelope_base<parameter::dynamic_list>>
{
public:
    using NodeType = pimpl::envelope_base<parameter::dynamic_list>;

    ahdsr_display (NodeType* node, mivo::PooledUIUpdater* updater);
    ~ahdsr_display() override;

    void parentHierarchyChanged() override;
    void resized() override;
    void timerCallback() override {}

    juce::Component* getDisplay() const noexcept { return display.get(); }

    parameter::ui::dynamic_list_editor::DragComponent cvDragger, gtDragger;

private:
    mivo::PooledUIUpdater* updater = nullptr;
    std::unique_ptr<juce::Component> display;
};
} // namespace scriptnode::envelope::dynamic

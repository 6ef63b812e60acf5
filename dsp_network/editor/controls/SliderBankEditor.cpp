/*
 * Stacks a slider pack editor over the list of output handles. The list exists from construction,
 * but the pack editor needs the node's data slot, which is reached through the enclosing node box,
 * so parentHierarchyChanged() makes it once such a box is found. Until then the upper strip stays
 * blank.
 */
#include "dsp_network/editor/controls/SliderBankEditor.h"

#include "dsp_network/editor/data/ComplexDataEditor.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "ui/widgets/SliderPack.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::SliderBankEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    return new control::sliderbank_editor (static_cast<control::sliderbank_editor::NodeType*> (object), updater);
}

namespace control
{
using PackEditorType = data::ui::pimpl::editorT<data::dynamic::sliderpack, mivo::SliderPackData, mivo::SliderPack, false>;

sliderbank_editor::sliderbank_editor (NodeType* node, mivo::PooledUIUpdater* u)
    : ScriptnodeExtraComponent<NodeType> (node, u), outputList (node != nullptr ? &node->getParameter() : nullptr, u), updater (u)
{
    // timerCallback() is empty in this class, so polling would do nothing.
    stop();
    addAndMakeVisible (outputList);
    setSize (256, 200);
}

sliderbank_editor::~sliderbank_editor()
{
    stop();
    packEditor = nullptr;
}

void sliderbank_editor::parentHierarchyChanged()
{
    // The hierarchy can change many times; the first pack editor built is kept.
    if (packEditor != nullptr)
        return;

    auto* nc = findParentComponentOfClass<NodeComponent>();
    auto* w = nc != nullptr ? dynamic_cast<WrapperNode*> (nc->getNode()) : nullptr;

    if (w == nullptr || w->getDataHolder() == nullptr)
        return;

    if (auto* slot = w->getDataHolder()->getSlot ((int) snex::ExternalData::DataType::SliderPack, 0))
    {
        packEditor = std::make_unique<PackEditorType> (updater, slot);
        addAndMakeVisible (*packEditor);
        // The editor already has its size by now, so the new child must be placed by hand.
        resized();
    }
}

void sliderbank_editor::resized()
{
    auto b = getLocalBounds();
    // At the initial height of 200 the pack gets 130 pixels and the list 70; at 130 or less the
    // list gets none.
    const auto top = b.removeFromTop (juce::jmin (b.getHeight(), 130));

    if (packEditor != nullptr)
        packEditor->setBounds (top);

    outputList.setBounds (b);
}
} // namespace control
} // namespace scriptnode

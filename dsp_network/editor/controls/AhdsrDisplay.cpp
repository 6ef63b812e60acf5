/*
 * Shows an envelope curve beside two drag handles for the node's outputs. The constructor can
 * build the handles alone, because the curve needs a display buffer slot that is found through the
 * parent NodeComponent. parentHierarchyChanged() therefore creates the curve later, and resized()
 * copes with its absence until then.
 */
#include "dsp_network/editor/controls/AhdsrDisplay.h"

#include "dsp_network/editor/data/ComplexDataEditor.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "ui/widgets/AhdsrGraph.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::AhdsrDisplay> (void* object, mivo::PooledUIUpdater* updater)
{
    using NodeType = envelope::dynamic::ahdsr_display::NodeType;
    // The void pointer is read as a mothernode first; the dynamic cast then yields null for a node
    // of another type.
    auto* n = object != nullptr ? dynamic_cast<NodeType*> (static_cast<mothernode*> (object)) : nullptr;
    return new envelope::dynamic::ahdsr_display (n, updater);
}

namespace envelope::dynamic
{
using DisplayType = data::ui::pimpl::editorT<data::dynamic::displaybuffer, mivo::SimpleRingBuffer, mivo::AhdsrGraph, false>;

ahdsr_display::ahdsr_display (NodeType* node, mivo::PooledUIUpdater* u)
    : ScriptnodeExtraComponent<NodeType> (node, u), cvDragger (0, u), gtDragger (1, u), updater (u)
{
    parameter::ui::dynamic_list_editor::DragComponent::addPair (*this, cvDragger, gtDragger, "CV", "GT");

    setSize (200, 100);
}

ahdsr_display::~ahdsr_display()
{
    stop();
    display = nullptr;
}

void ahdsr_display::parentHierarchyChanged()
{
    // Hierarchy changes can arrive repeatedly, so an existing curve is kept.
    if (display != nullptr)
        return;

    auto* nc = findParentComponentOfClass<NodeComponent>();
    auto* w = nc != nullptr ? dynamic_cast<WrapperNode*> (nc->getNode()) : nullptr;

    if (w == nullptr || w->getDataHolder() == nullptr)
        return;

    if (auto* slot = w->getDataHolder()->getSlot ((int) snex::ExternalData::DataType::DisplayBuffer, 0))
    {
        display = std::make_unique<DisplayType> (updater, slot);
        addAndMakeVisible (*display);
        // The new child has no bounds yet, so the layout runs again.
        resized();
    }
}

void ahdsr_display::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 200 by 100, m is 100 and u is 90: the curve gets 90 by 90, the handles y 0 to 32 and 58
    // to 90.
    const int m = juce::jmin (w, 100);
    const int u = h - juce::jmin (h, 10);

    if (display != nullptr)
        display->setBounds (0, 0, (w - m) - juce::jmin (w - m, 10), u);

    const int cv = juce::jmin (u, 32);
    cvDragger.setBounds (w - m, 0, m, cv);
    const int gt = juce::jmin (u - cv, 32);
    gtDragger.setBounds (w - m, u - gt, m, gt);
}
} // namespace envelope::dynamic
} // namespace scriptnode

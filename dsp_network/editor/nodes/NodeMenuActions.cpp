#include "dsp_network/editor/nodes/NodeMenuActions.h"

#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/graph/NodeClipboard.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/properties/PropertyEditor.h"
#include "ui/widgets/ZoomableViewport.h"

namespace scriptnode
{
namespace
{
bool openNodeProperties (NodeComponent& box, NodeBase& n)
{
    auto* vp = box.findParentComponentOfClass<mivo::ZoomableViewport>();

    if (vp == nullptr)
        return false;

    auto* editor = new PropertyEditor (&n, false, n.getValueTree(), {}, true);
    editor->setName ("Edit Properties");
    vp->showPopup (editor, vp->getLocalArea (&box, box.getLocalBounds()));
    return true;
}

bool wrapIntoContainer (NodeComponent& box, NodeBase& n, int id)
{
    auto* graph = box.findGraph();
    auto* network = n.getRootNetwork();

    if (graph == nullptr || network == nullptr)
        return false;

    // The graph wraps its selection: the box's node alone.
    network->deselectAll();
    network->addToSelection (&n, 0);
    return DspNetworkGraph::Actions::wrapSelection (*graph, DspNetworkGraph::Actions::getWrapContainerPath (id)) != nullptr;
}
} // namespace

std::pair<NodeBase*, NodeBase*> NodeMenuActions::surround (NodeBase& n, const juce::String& before, const juce::String& after)
{
    auto* network = n.getRootNetwork();
    auto parent = n.getValueTree().getParent();

    if (network == nullptr || ! parent.isValid())
        return {};

    auto* first = network->create (before, {});
    auto* second = network->create (after, {});

    if (first == nullptr || second == nullptr)
        return {};

    auto* um = network->getUndoManager();
    const int index = parent.indexOf (n.getValueTree());
    parent.addChild (first->getValueTree(), index, um);
    parent.addChild (second->getValueTree(), index + 2, um);
    return { first, second };
}

bool NodeMenuActions::perform (NodeComponent& box, int id)
{
    NodeBase::Ptr n (box.getNode());

    if (n == nullptr)
        return false;

    switch (id)
    {
        case exportSnippet: return NodeClipboard::copyNode (n.get());
        case editProperties: return openNodeProperties (box, *n);

        case surroundWithFeedback:
        {
            // The receive node takes what the send node wrote in the block before.
            auto [receive, send] = surround (*n, "routing.receive", "routing.send");

            if (send == nullptr)
                return false;

            send->setNodePropertyValue ("Connection", receive->getId());
            return true;
        }

        case surroundWithMidSide: return surround (*n, "routing.ms_encode", "routing.ms_decode").first != nullptr;

        default: break;
    }

    if (id >= firstWrapId && id <= lastWrapId)
        return wrapIntoContainer (box, *n, id);

    // No class exporter or screenshot target exists in this build.
    return false;
}
} // namespace scriptnode

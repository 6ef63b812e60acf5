/*
 * Changes the selected nodes and the view flags of a graph in answer to its commands. Apart from
 * toggleCableDisplay, the methods reach the nodes through the graph's DspNetwork, and without one
 * they return early. Tree edits made here carry the network's undo manager, so undo and redo can
 * step through them. Folding and bypassing take their new state from the first selected node.
 */
#include "dsp_network/editor/graph/DspNetworkGraph.h"

// The commands of the graph that its keys and toolbar share.

namespace scriptnode
{
namespace
{
NodeBase* firstSelected (DspNetwork& n)
{
    return n.getSelection().isEmpty() ? nullptr : n.getSelection().getFirst().get();
}
} // namespace

bool DspNetworkGraph::Actions::deselectAll (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
        n->deselectAll();

    return true;
}

bool DspNetworkGraph::Actions::deleteSelection (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    // A copy, so the loop keeps its list even if removing a tree changes the network's selection.
    const auto selection = network->getSelection();

    for (auto& w : selection)
    {
        if (auto* n = w.get())
        {
            auto tree = n->getValueTree();

            // A tree without a parent has nothing to be removed from and is skipped.
            if (tree.getParent().isValid())
                tree.getParent().removeChild (tree, network->getUndoManager());
        }
    }

    network->deselectAll();
    return true;
}

bool DspNetworkGraph::Actions::undo (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return false;

    if (auto* um = network->getUndoManager())
        return um->undo();

    return false;
}

bool DspNetworkGraph::Actions::redo (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return false;

    if (auto* um = network->getUndoManager())
        return um->redo();

    return false;
}

bool DspNetworkGraph::Actions::foldSelection (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();
    auto* first = network != nullptr ? firstSelected (*network) : nullptr;

    if (first == nullptr)
        return false;

    // One state for all: with the first node open and the second folded, both end up folded.
    const bool fold = ! first->isFolded();

    for (auto& w : network->getSelection())
        if (auto* n = w.get())
            n->getValueTree().setProperty (GraphIds::Folded, fold, network->getUndoManager());

    return true;
}

bool DspNetworkGraph::Actions::toggleBypass (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();
    auto* first = network != nullptr ? firstSelected (*network) : nullptr;

    if (first == nullptr)
        return false;

    // As with folding, the first node decides, so a mixed selection becomes uniform after one
    // call.
    const bool bypass = ! first->isBypassed();

    for (auto& w : network->getSelection())
        if (auto* n = w.get())
            n->setNodeProperty (GraphIds::Bypassed, bypass);

    return true;
}

bool DspNetworkGraph::Actions::toggleCableDisplay (DspNetworkGraph& g)
{
    g.cablesVisible = ! g.cablesVisible;
    g.repaint();
    return true;
}
} // namespace scriptnode

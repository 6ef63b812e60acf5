/*
 * Builds the wrap menu for the graph's selection and moves the selected nodes into a newly created
 * container. A chosen item id goes through performMenuResult, which turns it into a factory path,
 * and on to wrapSelection, which edits the network's value tree. The moves are made with the
 * network's undo manager. The first selected node decides whether the two DSP network items are
 * enabled and which parent container is edited.
 */
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "ui/widgets/PopupLookAndFeel.h"

// The wrap menu of the graph and the container commands behind the node menus' ids.

namespace scriptnode
{
// Gives 1 for a plain chain, 2 for a node whose id contains "snex", ends with "expr" or carries
// the optional SNEX flag, and 0 for the rest, null included. The menu only tests for a value other
// than 0.
int getNetworkWrapCategory (const NodeBase* n)
{
    if (n == nullptr)
        return 0;

    const auto path = n->getFactoryPath();

    if (path == "container.chain")
        return 1;

    // Only the part after the first dot is tested, so "math.expr" gives "expr". A path without a
    // dot gives an empty id, which skips the registry lookup and ends in category 0.
    const auto id = path.fromFirstOccurrenceOf (".", false, false);

    if (id.contains ("snex") || id.endsWith ("expr") || (id.isNotEmpty() && NodeFlagRegistry::hasFlag (id, NodeFlagRegistry::Flags::IsOptionalSnexNode)))
        return 2;

    return 0;
}

juce::String DspNetworkGraph::Actions::getWrapContainerPath (int menuId)
{
    // These ids must stay in step with the items of createWrapMenu. An id that is not listed gives
    // an empty path, which performMenuResult answers with false.
    switch (menuId)
    {
        case 9: return "container.chain";
        case 10: return "container.split";
        case 11: return "container.multi";
        case 12: return "container.frame2_block";
        case 13: return "container.fix32_block";
        case 14: return "container.midichain";
        case 15: return "container.no_midi";
        case 16: return "container.clone";
        case 17: return "container.soft_bypass";
        case 18: return "container.oversample4x";
        default: return {};
    }
}

juce::PopupMenu DspNetworkGraph::Actions::createWrapMenu (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();
    auto* first = network != nullptr && ! network->getSelection().isEmpty() ? network->getSelection().getFirst().get() : nullptr;

    juce::PopupMenu m;
    m.addItem (8, "Wrap into DSP Network", getNetworkWrapCategory (first) != 0);
    m.addItem (9, "Wrap into chain");
    m.addItem (12, "Wrap into frame processing container");
    m.addItem (11, "Wrap into multichannel container");
    m.addItem (10, "Wrap into split container");
    m.addItem (13, "Wrap into fix32 container");
    m.addItem (16, "Wrap into clone container");
    m.addItem (14, "Wrap into midichain container");
    m.addItem (15, "Wrap into nomidi container");
    m.addItem (17, "Wrap into soft bypass container");
    m.addItem (18, "Wrap into 4x oversample container");
    m.addItem (6, "Explode DSP Network", first != nullptr && first->getEmbeddedNetwork() != nullptr);
    return m;
}

bool DspNetworkGraph::Actions::showWrapMenu (DspNetworkGraph& g)
{
    // The menu does not own its look and feel, so the callback captures this shared pointer and
    // keeps it alive for as long as the asynchronous menu needs it.
    auto lf = std::make_shared<mivo::PopupLookAndFeel>();
    auto m = createWrapMenu (g);
    m.setLookAndFeel (lf.get());
    juce::Component::SafePointer<DspNetworkGraph> safe (&g);

    // The result is handled only when the graph still exists after the menu.
    m.showMenuAsync (juce::PopupMenu::Options(), [safe, lf] (int id)
                     {
                         // JUCE passes 0 when the menu is dismissed without a choice.
                         if (safe != nullptr && id != 0)
                             performMenuResult (*safe, id);
                     });
    return true;
}

bool DspNetworkGraph::Actions::performMenuResult (DspNetworkGraph& g, int menuId)
{
    if (menuId == 3)
        return copyToClipboard (g);

    const auto path = getWrapContainerPath (menuId);
    return path.isNotEmpty() && wrapSelection (g, path) != nullptr;
}

NodeBase* DspNetworkGraph::Actions::wrapSelection (DspNetworkGraph& g, const juce::String& containerPath)
{
    auto* network = g.getNetwork();

    if (network == nullptr || network->getSelection().isEmpty())
        return nullptr;

    auto* first = network->getSelection().getFirst().get();

    if (first == nullptr || ! first->getValueTree().getParent().isValid())
        return nullptr;

    auto parent = first->getValueTree().getParent();

    // Only the selected nodes beside the first one move, in their order in the container.
    juce::Array<juce::ValueTree> moved;

    for (auto child : parent)
        for (auto& w : network->getSelection())
            if (auto* n = w.get(); n != nullptr && n->getValueTree() == child)
                moved.add (child);

    auto* container = network->create (containerPath, {});

    if (container == nullptr || dynamic_cast<NodeContainer*> (container) == nullptr || moved.isEmpty())
        return nullptr;

    auto* um = network->getUndoManager();
    // Taken before the tree changes. With children A, B, C, D and B and D selected, the index is
    // 1: the container goes in before B, and the parent ends as A, container, C with B and D
    // inside the container.
    const int index = parent.indexOf (moved.getFirst());
    auto containerTree = container->getValueTree();
    auto nodes = dynamic_cast<NodeContainer*> (container)->getNodeTree();

    parent.addChild (containerTree, index, um);

    for (auto& t : moved)
    {
        // A value tree can have only one parent, so each node leaves the old one before it joins
        // the container.
        parent.removeChild (t, um);
        nodes.addChild (t, -1, um);
    }

    network->deselectAll();
    network->addToSelection (container, 0);
    return container;
}
} // namespace scriptnode

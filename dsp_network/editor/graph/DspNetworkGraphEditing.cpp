/*
 * Edits, selects, pastes and zooms for the graph; its main commands are hung into the action hooks
 * by a constant that is initialised at start-up. Commands read the network's selection, change the
 * nodes' trees with its undo manager and then often move the view. Showing a node passes through
 * selectAndShowNode, which unfolds, selects, lays out and zooms in that order. Fold commands that
 * change the whole graph cover the view with a swap image and zoom after a delay, when the boxes
 * have been rebuilt.
 */
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/editor/graph/ContainerComponent.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/graph/KeyboardPopup.h"
#include "dsp_network/editor/graph/NodeClipboard.h"
#include "dsp_network/editor/properties/PropertyEditor.h"
#include "ui/widgets/ZoomableViewport.h"

// The editing and view commands that reach the graph's keys through its action hooks.

namespace scriptnode
{
namespace
{
using Actions = DspNetworkGraph::Actions;

// Null stands for three cases alike: no network, nothing selected, or a selected node that no
// longer exists.
NodeBase* firstSelectedNode (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();
    return n == nullptr || n->getSelection().isEmpty() ? nullptr : n->getSelection().getFirst().get();
}

/** Every node of the signal path, the root first, depth first. */
juce::Array<NodeBase*> signalPath (DspNetwork& network)
{
    juce::Array<NodeBase*> list;

    if (auto* root = network.getRootNode())
        root->forEach ([&] (NodeBase::WeakPtr w) {
            if (auto* n = w.get())
                list.add (n);

            // False lets the walk go on, so that the list takes in the whole path.
            return false;
        });

    return list;
}

void setFolded (NodeBase& n, bool folded, juce::UndoManager* um)
{
    // Nodes already in the wanted state are left alone and add nothing to the undo history.
    if (n.isFolded() != folded)
        n.getValueTree().setProperty (GraphIds::Folded, folded, um);
}

// Climbs from the parent of n, so a node doesn't count as above itself. n must not be null.
bool isAbove (const NodeBase* upper, const NodeBase* n)
{
    for (auto* p = n->getParentNode(); p != nullptr; p = p->getParentNode())
        if (p == upper)
            return true;

    return false;
}

/** The smallest rectangle, in graph coordinates, around the boxes of the selected nodes. */
juce::Rectangle<int> selectedArea (DspNetworkGraph& g)
{
    // Stays empty if no selected node has a box with a size; zoomToArea has to cope with that. The
    // graph must have a network here.
    juce::Rectangle<int> area;
    bool first = true;

    for (auto& w : g.getNetwork()->getSelection())
    {
        if (auto* c = g.findComponentForNode (w.get()))
        {
            auto b = g.getLocalArea (c, c->getLocalBounds());

            if (b.isEmpty())
                continue;

            area = first ? b : area.getUnion (b);
            first = false;
        }
    }

    return area;
}

NodeContainer* parentContainer (NodeBase* n)
{
    return dynamic_cast<NodeContainer*> (n->getParentNode());
}

/** Every container box of the graph, depth first, children in order. */
void collectContainers (juce::Component& c, juce::Array<ContainerComponent*>& list)
{
    if (auto* cc = dynamic_cast<ContainerComponent*> (&c))
        list.add (cc);

    for (auto* child : c.getChildren())
        collectContainers (*child, list);
}

// The initialiser calls installEditingHooks, and the comma operator then supplies the value.
// Nothing reads the constant; it exists for that call during static initialisation.
[[maybe_unused]] const bool hooksInstalled = (Actions::installEditingHooks(), true);
} // namespace

void DspNetworkGraph::Actions::installEditingHooks()
{
    auto& h = getActionHooks();
    h.duplicateSelection = duplicateSelection;
    h.copyToClipboard = copyToClipboard;
    h.addNewNode = addNewNode;
    h.editNodeProperties = editNodeProperties;
    h.zoomToFitAll = zoomToFitAll;
    h.foldUnselectedNodes = foldUnselectedNodes;
    h.navigateSelection = navigateSelection;
    // addBookmark works on a network instead of a graph, so it is wrapped to fit the hook.
    h.addBookmark = [] (DspNetworkGraph& g)
    {
        if (auto* n = g.getNetwork())
            addBookmark (*n);

        return true;
    };
}

// Inserts copies behind the selection. With nodes 1 and 3 of a container selected, insertIndex is
// 4. The copy of 3 goes in at 4, then the copy of 1 also at 4, which pushes the first to 5, so the
// copies read 1, 3 again.
bool DspNetworkGraph::Actions::duplicateSelection (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    juce::Array<NodeBase*> selected;

    for (auto& w : network->getSelection())
        if (auto* n = w.get())
            selected.add (n);

    int insertIndex = 0;

    // The highest place of any selected node counts, even across different containers.
    for (auto* n : selected)
        insertIndex = juce::jmax (insertIndex, n->getIndexInParent() + 1);

    // Last first in tree order: each copy goes in where the previous one went, so the copies
    // come out in the originals' order after the last selected node.
    const auto order = signalPath (*network);
    std::sort (selected.begin(), selected.end(), [&] (NodeBase* a, NodeBase* b) { return order.indexOf (a) > order.indexOf (b); });

    juce::Array<std::pair<juce::String, juce::String>> changes;
    juce::Array<juce::ValueTree> originals;

    // originals, copies and selected share their indices from here on, so the sorting must be
    // finished before this loop.
    for (auto* n : selected)
        originals.add (n->getValueTree());

    // All at once, so that no two copies are given the same free id.
    const auto copies = network->cloneValueTreesWithNewIds (originals, changes, false);

    auto* um = network->getUndoManager();
    // The node list is sorted once for all copies, not after each one.
    DspNetwork::ScopedSortDeferral sortOnce (*network);

    for (int i = 0; i < selected.size(); ++i)
    {
        auto copy = copies[i];
        // The copy isn't part of the network yet, so the ids are changed without an undo manager;
        // adding the copy below is the step that undo takes back.
        DspNetwork::changeNodeIds (copy, changes, nullptr);

        auto parent = selected[i]->getValueTree().getParent();

        // The node is created before its tree is added, and a copy that can't become a node never
        // gets into the container.
        if (! parent.isValid() || network->createFromValueTree (network->isPolyphonic(), copy, true) == nullptr)
            continue;

        parent.addChild (copy, insertIndex, um);
        // ValueTree appends when the index lies past the end, as can happen in a shorter
        // container, so the real place is read back for the next copy.
        insertIndex = parent.indexOf (copy);
    }

    // Waits until the loop has put in all copies, so that nodes which refer to each other are
    // there.
    network->runPostInitFunctions();
    return true;
}

bool DspNetworkGraph::Actions::addNewNode (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    NodeBase* target = nullptr;
    int index = -1;

    if (auto* n = firstSelectedNode (g))
    {
        // A selected container takes the new node inside itself, with the index still open.
        // Another node gets it right behind itself in its parent. The root has no parent, so
        // selecting it leaves target null.
        if (dynamic_cast<NodeContainer*> (n) != nullptr && n->getParentNode() != nullptr)
            target = n;
        else if (auto* parent = n->getParentNode())
        {
            target = parent;
            index = n->getIndexInParent() + 1;
        }
    }

    juce::Array<ContainerComponent*> containers;
    collectContainers (g, containers);

    // An insert position under the mouse wins over the selection, which is why both values are
    // reset.
    if (g.isMouseOver (true))
    {
        for (auto* c : containers)
        {
            if (c->getHoverInsertIndex() != -1)
            {
                target = nullptr;
                index = -1;
                break;
            }
        }
    }

    auto* vp = g.findParentComponentOfClass<mivo::ZoomableViewport>();

    for (auto* c : containers)
    {
        // Picks the box by its node if the selection gave a target, and otherwise by the hovered
        // insert position.
        const bool used = target != nullptr ? c->getNode() == target : c->getHoverInsertIndex() != -1;

        if (! used || vp == nullptr || c->getNode() == nullptr)
            continue;

        // The selection gave no index in this case, so the box's hover position is used, which may
        // itself be -1.
        if (index == -1)
            index = c->getHoverInsertIndex();

        auto* popup = new KeyboardPopup (c->getNode(), index);
        const auto marker = c->getInsertMarkerBounds (index);
        vp->showPopup (popup, vp->getLocalArea (c, marker));
    }

    return true;
}

bool DspNetworkGraph::Actions::editNodeProperties (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return false;

    // With a selection the node's own box handles the request; without one, the editor for the
    // network's tree is opened over the whole graph.
    if (auto* n = firstSelectedNode (g))
    {
        auto* box = g.findComponentForNode (n);

        if (box == nullptr)
            return false;

        box->handlePopupMenuResult (5);
        return true;
    }

    auto* vp = g.findParentComponentOfClass<mivo::ZoomableViewport>();

    if (vp == nullptr || network->getRootNode() == nullptr)
        return false;

    auto* editor = new PropertyEditor (network->getRootNode(), false, network->getValueTree(), {});
    editor->setName ("Edit Network Properties");
    vp->showPopup (editor, vp->getLocalArea (&g, g.getLocalBounds()));
    return false;
}

bool DspNetworkGraph::Actions::copyToClipboard (DspNetworkGraph& g)
{
    auto* n = firstSelectedNode (g);

    // Copies a single node, the first selected, and just when the graph has a box for it.
    if (n == nullptr || g.findComponentForNode (n) == nullptr)
        return false;

    return NodeClipboard::copyNode (n);
}

bool DspNetworkGraph::Actions::pasteFromClipboard (DspNetworkGraph& g, NodeBase* container, int index)
{
    auto* network = g.getNetwork();
    auto tree = NodeClipboard::readClipboard();

    // Fails without a network, with a clipboard that holds no valid tree, or if the tree can't be
    // inserted. The tests run in this order because the network is dereferenced last.
    return network != nullptr && tree.isValid() && NodeClipboard::insertTree (*network, container, tree, index) != nullptr;
}

bool DspNetworkGraph::Actions::setRandomColour (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    const auto hue = juce::Random::getSystemRandom().nextFloat();
    // An opaque ARGB value is at least 0xff000000, or 4278190080, which doesn't fit a signed 32
    // bit integer. The wider type keeps it positive in the property. One colour is picked for the
    // whole selection.
    const auto colour = (juce::int64) juce::Colour::fromHSV (hue, 0.5f, 0.7f, 1.0f).getARGB();
    const auto selection = network->getSelection();

    for (auto& w : selection)
        if (auto* n = w.get())
            n->getValueTree().setProperty (GraphIds::NodeColour, colour, network->getUndoManager());

    return true;
}

bool DspNetworkGraph::Actions::swapOrientation (DspNetworkGraph& g)
{
    if (auto* network = g.getNetwork())
    {
        const auto selection = network->getSelection();

        // Nodes other than serial ones fail the cast and are skipped. A missing property counts as
        // vertical, so the first swap writes false.
        for (auto& w : selection)
            if (auto* s = dynamic_cast<SerialNode*> (w.get()))
                s->setNodeProperty (GraphIds::IsVertical, ! (bool) s->getValueTree().getProperty (GraphIds::IsVertical, true));
    }

    // The view is reset even if nothing was swapped, since the boxes may have changed their shape.
    g.setTransform ({});

    if (auto* vp = g.findParentComponentOfClass<mivo::ZoomableViewport>())
    {
        vp->setZoomFactor (1.0f, {});
        vp->centreContent();
    }

    return true;
}

bool DspNetworkGraph::Actions::selectNodesWithError (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    // Collected before the selection is cleared, then filtered by whether the exception handler
    // has a message for the node.
    const auto nodes = signalPath (*network);
    network->deselectAll();

    for (auto* n : nodes)
        if (network->getExceptionHandler().getErrorMessage (n).isNotEmpty())
            network->addToSelection (n, DspNetwork::ShiftModifier);

    return true;
}

// Takes the largest zoom at which the area plus its margin still fits. In an 800 by 600 viewport,
// an area of 380 by 280 with a margin of 10 grows to 400 by 300 and gives a zoom of 2, if the
// limits allow it. A side of length zero is left out, which also avoids a division by zero.
void DspNetworkGraph::Actions::zoomToArea (DspNetworkGraph& g, juce::Rectangle<int> area, int margin)
{
    if (auto* vp = g.findParentComponentOfClass<mivo::ZoomableViewport>())
    {
        const auto grown = area.expanded (margin).toFloat();
        auto zoom = vp->getMaxZoomFactor();

        if (grown.getWidth() > 0.0f)
            zoom = juce::jmin (zoom, (float) vp->getWidth() / grown.getWidth());

        if (grown.getHeight() > 0.0f)
            zoom = juce::jmin (zoom, (float) vp->getHeight() / grown.getHeight());

        vp->setZoomFactor (juce::jmax (mivo::ZoomableViewport::minZoomFactor, zoom), grown.getCentre());
    }

    g.repaint();

    // JUCE expects a component to be showing when it takes the keyboard focus.
    if (g.isShowing())
        g.grabKeyboardFocus();
}

bool DspNetworkGraph::Actions::selectAndShowNode (DspNetworkGraph& g, NodeBase* n)
{
    auto* network = g.getNetwork();

    if (network == nullptr || n == nullptr)
        return true;

    // Starts at the node's own tree, so the node is unfolded along with the containers around it.
    // The climb ends at the Network tree.
    for (auto t = n->getValueTree(); t.isValid() && ! t.hasType (GraphIds::Network); t = t.getParent())
        if (t.hasType (GraphIds::Node) && (bool) t[GraphIds::Folded])
            t.setProperty (GraphIds::Folded, false, network->getUndoManager());

    // Leaves exactly one node selected, which navigateSelection needs for its next step.
    network->deselectAll();
    network->addToSelection (n, 0);

    // The unfolded boxes come with the next layout pass.
    g.fitSizeToRoot();
    // The wide margin of 310 keeps the neighbourhood of the node in view. This must follow the new
    // selection, since selectedArea reads it.
    zoomToArea (g, selectedArea (g), 310);
    return true;
}

bool DspNetworkGraph::Actions::gotoNode (DspNetworkGraph& g)
{
    auto* n = firstSelectedNode (g);

    if (n == nullptr)
        return true;

    if (! n->isVisibleInGraph())
        for (auto* p = n; p != nullptr; p = p->getParentNode())
            setFolded (*p, false, g.getNetwork()->getUndoManager());

    return selectAndShowNode (g, n);
}

bool DspNetworkGraph::Actions::zoomToFitAll (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    auto* vp = g.findParentComponentOfClass<mivo::ZoomableViewport>();

    // The image has to be captured before the folds change, so that it shows the old state while
    // the boxes are rebuilt.
    if (vp != nullptr)
        vp->captureSwapImage (0.998f);

    for (auto* n : signalPath (*network))
        setFolded (*n, false, network->getUndoManager());

    // Graph and viewport may be deleted before the timer fires. Safe pointers turn null then, and
    // each is tested on its own.
    juce::Component::SafePointer<DspNetworkGraph> safe (&g);
    juce::Component::SafePointer<mivo::ZoomableViewport> safeVp (vp);

    juce::Timer::callAfterDelay (400, [safe, safeVp] {
        if (safeVp != nullptr)
            safeVp->finishSwap();

        if (safe == nullptr)
            return;

        // The size must be brought up to date before the root's bounds are read for the zoom.
        safe->fitSizeToRoot();

        if (auto* root = safe->getRootComponent())
            zoomToArea (*safe, root->getBoundsInParent(), 0);
    });

    return true;
}

bool DspNetworkGraph::Actions::foldUnselectedNodes (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    // Without a selection all nodes would count as unrelated and be folded, so the whole graph is
    // shown instead.
    if (network->getSelection().isEmpty())
        return zoomToFitAll (g);

    auto* vp = g.findParentComponentOfClass<mivo::ZoomableViewport>();

    if (vp != nullptr)
        vp->captureSwapImage (1.005f);

    const auto selection = network->getSelection();

    for (auto* n : signalPath (*network))
    {
        // A folded root would hide everything, so it is left as it is.
        if (n == network->getRootNode())
            continue;

        bool related = false;

        // A node stays open if it is selected, lies inside a selected one or contains one. With B
        // selected in A, which holds B and C, A and B are unfolded and C is folded.
        for (auto& w : selection)
            if (auto* s = w.get())
                related = related || s == n || isAbove (s, n) || isAbove (n, s);

        setFolded (*n, ! related, network->getUndoManager());
    }

    juce::Component::SafePointer<DspNetworkGraph> safe (&g);

    // zoomToSelection also calls finishSwap, which ends the swap image started above.
    juce::Timer::callAfterDelay (300, [safe] {
        if (safe != nullptr)
            zoomToSelection (*safe);
    });

    return true;
}

bool DspNetworkGraph::Actions::zoomToSelection (DspNetworkGraph& g)
{
    // Comes before the network test, so that a swap image is ended even if the network has gone in
    // the meantime.
    if (auto* vp = g.findParentComponentOfClass<mivo::ZoomableViewport>())
        vp->finishSwap();

    if (g.getNetwork() == nullptr)
        return true;

    g.fitSizeToRoot();
    zoomToArea (g, selectedArea (g), 10);
    return true;
}

// Walks through the nodes in reading order. If A holds B and C and is followed by D, up leads from
// D to C, from C to B and from B to A. The other direction leads from A to B, C and D. More than
// one selected node gives no clear start, so nothing happens.
bool DspNetworkGraph::Actions::navigateSelection (DspNetworkGraph& g, const juce::KeyPress& k)
{
    auto* network = g.getNetwork();

    if (network == nullptr || network->getSelection().size() != 1)
        return false;

    auto* n = network->getSelection().getFirst().get();

    if (n == nullptr)
        return false;

    auto* parent = parentContainer (n);
    const int index = n->getIndexInParent();
    const auto mods = k.getModifiers();
    // Any other key, and up with shift, command or alt, counts as a step forward, so the caller
    // decides which keys get here.
    const bool up = k.getKeyCode() == juce::KeyPress::upKey && ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();

    if (up)
    {
        if (parent == nullptr)
            return false;

        if (index > 0)
        {
            auto* previous = parent->getChildNode (index - 1);

            // Going up into a container lands on its last child, one level deep; an empty
            // container is selected itself.
            if (auto* pc = dynamic_cast<NodeContainer*> (previous); pc != nullptr && pc->getNumChildNodes() > 0)
                previous = pc->getChildNode (pc->getNumChildNodes() - 1);

            return previous != nullptr && selectAndShowNode (g, previous);
        }

        return selectAndShowNode (g, parent->asNode());
    }

    // A container that is visible and has children is entered before its next sibling is tried.
    if (auto* c = dynamic_cast<NodeContainer*> (n); c != nullptr && n->isVisibleInGraph() && c->getNumChildNodes() > 0)
        return selectAndShowNode (g, c->getChildNode (0));

    if (parent == nullptr)
        return false;

    if (auto* next = parent->getChildNode (index + 1))
        return selectAndShowNode (g, next);

    auto* parentNode = parent->asNode();

    // After the last child the step goes on behind the parent. It climbs one level, so the end of
    // two nested containers at once gives false.
    if (auto* grandParent = parentContainer (parentNode))
        if (auto* next = grandParent->getChildNode (parentNode->getIndexInParent() + 1))
            return selectAndShowNode (g, next);

    return false;
}
} // namespace scriptnode

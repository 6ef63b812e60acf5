/*
 * Turns changes in a network's tree into one of three reactions: a new box tree, a new measurement
 * of the existing boxes, or a plain repaint. A rebuild ends in fitSizeToRoot, which sizes the
 * graph from the root node's canvas bounds and then lays out the root box through resized. A node
 * drag runs through setCurrentlyDraggedComponent, moveDraggedNode and dropDraggedNode in that
 * order, sharing the dragged box, the weak drop target and the copy flag. Key presses go either
 * straight to an action or through a process-wide table of hooks, and their result tells JUCE
 * whether the key was consumed.
 */
#include "dsp_network/editor/graph/DspNetworkGraph.h"

#include "dsp_network/editor/graph/ContainerComponent.h"
#include "dsp_network/editor/graph/ParameterListEditor.h"
#include "dsp_network/editor/nodes/DeactivatedComponent.h"
#include "dsp_network/editor/properties/PropertyRows.h"
#include "dsp_network/network/InterpretedNode.h"
#include "ui/lookandfeel/KeyMappingWindow.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "ui/widgets/ZoomableViewport.h"
#include "ui/widgets/ComponentWeakPointer.h"

namespace scriptnode
{
void DspNetworkGraph::DragOverlay::timerCallback()
{
    // The step comes before the limit test, so a fade in that starts at 0 stands at 0.1 when
    // tested and keeps running; the full fade takes about ten ticks.
    alpha += enabled ? 0.1f : -0.1f;

    if (alpha >= 1.0f || alpha <= 0.0f)
        stopTimer();

    alpha = juce::jlimit (0.0f, 1.0f, alpha);
    graph.repaint();
}

DspNetworkGraph::ActionHooks& DspNetworkGraph::getActionHooks()
{
    // One table shared by all graphs, built on the first call, so hooks can be set before a graph
    // exists.
    static ActionHooks hooks;
    return hooks;
}

//==============================================================================
DspNetworkGraph::DspNetworkGraph (DspNetwork* n)
    : networkData (n->getValueTree()), network (n)
{
    network->addSelectionListener (this);

    if (auto* root = network->getRootNode())
    {
        rootComponent.reset (root->createComponent());
        ++numRebuilds;
        addAndMakeVisible (rootComponent.get());
    }

    fitSizeToRoot();
    setWantsKeyboardFocus (true);

    using mivo::valuetree::AsyncMode;

    // Bypassing changes neither the set of boxes nor their sizes, so a repaint is enough.
    bypassListener.setCallback (networkData, { GraphIds::Bypassed }, AsyncMode::Asynchronous,
                                [this] (juce::ValueTree, const juce::Identifier&) { repaint(); });

    nodeListener.watchChildType (GraphIds::Node);
    // Synchronous on purpose: the callback merely queues the async update, so twenty nodes added
    // in one go lead to twenty triggers but a single rebuild.
    nodeListener.setCallback (networkData, AsyncMode::Synchronous,
                              [this] (juce::ValueTree child, bool)
                              {
                                  if (child.hasType (GraphIds::Node))
                                      triggerAsyncUpdate();
                              });
    // The replay of the existing children is no change.
    cancelPendingUpdate();

    parameterListener.watchChildType (GraphIds::Parameter);
    // A box rebuilds its own knob row when its node's parameters come or go: the graph only
    // follows the new sizes, and the other boxes keep their open editors.
    parameterListener.setCallback (networkData, AsyncMode::Asynchronous,
                                   [this] (juce::ValueTree child, bool)
                                   {
                                       if (child.hasType (GraphIds::Parameter))
                                           fitSizeToRoot();
                                   });

    displayListener.setCallback (networkData, { GraphIds::Folded, GraphIds::ShowParameters, GraphIds::ShowClones, GraphIds::DisplayedClones },
                                 AsyncMode::Asynchronous,
                                 [this] (juce::ValueTree, const juce::Identifier& id)
                                 {
                                     // The two clone properties need new boxes; folding and the
                                     // parameter display keep the boxes and need just a new
                                     // measurement.
                                     if (id == GraphIds::ShowClones || id == GraphIds::DisplayedClones)
                                         rebuildComponents();
                                     else
                                         fitSizeToRoot();
                                 });

    network->getExceptionHandler().errorBroadcaster.addListener (*this, [] (DspNetworkGraph& g, NodeBase*, Error)
                                                                  { g.fitSizeToRoot(); });

    // An opaque component promises JUCE to cover its whole area, which the fillAll in paint does.
    // A translucent background there would break this promise.
    setOpaque (true);
}

DspNetworkGraph::~DspNetworkGraph()
{
    cancelPendingUpdate();

    if (network != nullptr)
    {
        // Undoes the registration made in the constructor; without it the network, which can
        // outlive this view, would keep a listener to a deleted graph.
        network->removeSelectionListener (this);
        network->getExceptionHandler().errorBroadcaster.removeListener (*this);
    }

    // Members are destroyed in reverse order of declaration, which would release the network
    // before the boxes. Deleting the boxes by hand first lets them go while the graph still holds
    // the network their nodes belong to.
    rootComponent = nullptr;
    draggedComponent = nullptr;
    overlay.stopTimer();
    network = nullptr;
    // Weak references to the graph turn null here, before its members are torn down.
    masterReference.clear();
}

void DspNetworkGraph::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1d1d));
}

void DspNetworkGraph::resized()
{
    if (rootComponent != nullptr)
    {
        rootComponent->setBounds (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20));
        rootComponent->setTopLeftPosition (10, 10);
        // setBounds calls resized just when the size changes. The explicit call lays out the
        // children even if the root box kept its size, for example when a change inside it leaves
        // the total the same.
        rootComponent->resized();
    }
}

void DspNetworkGraph::handleAsyncUpdate()
{
    rebuildComponents();
}

void DspNetworkGraph::rebuildComponents()
{
    // A direct call also covers a rebuild that is still queued, so the boxes are not built twice.
    cancelPendingUpdate();

    if (network == nullptr || network->getRootNode() == nullptr)
        return;

    std::unique_ptr<NodeComponent> newRoot (network->getRootNode()->createComponent());
    ++numRebuilds;
    // The old tree is deleted here, after the new one is complete. Pointers to boxes taken before
    // a rebuild are invalid from this point on.
    rootComponent = std::move (newRoot);
    addAndMakeVisible (rootComponent.get());
    fitSizeToRoot();
}

void DspNetworkGraph::fitSizeToRoot()
{
    // A std::function, because the lambda has to call itself by name.
    std::function<void (juce::Component*)> invalidate = [&] (juce::Component* c)
    {
        for (auto* child : c->getChildren())
        {
            if (auto* nc = dynamic_cast<NodeComponent*> (child))
                if (auto* w = dynamic_cast<WrapperNode*> (nc->getNode()))
                    w->invalidateExtraComponentSize();

            invalidate (child);
        }
    };

    // Has to run before the canvas size is read below, or wrapper nodes could answer with the
    // extra size measured earlier.
    invalidate (this);

    if (network == nullptr || network->getRootNode() == nullptr)
        return;

    const auto b = network->getRootNode()->getPositionInCanvas ({ 10, 10 });
    // A root of 300 x 200 gives a graph of 320 x 220, from which resized takes the 20 off again
    // and hands the root its 300 x 200.
    setSize (b.getWidth() + 20, b.getHeight() + 20);
    // setSize does nothing for an unchanged size, so the layout is requested separately.
    resized();
}

NodeComponent* DspNetworkGraph::findComponentForNode (const NodeBase* n) const
{
    std::function<NodeComponent* (juce::Component*)> find = [&] (juce::Component* c) -> NodeComponent*
    {
        for (auto* child : c->getChildren())
        {
            // A DeactivatedComponent is passed over as a match even if it stands for the node, but
            // its children are still searched.
            if (auto* nc = dynamic_cast<NodeComponent*> (child))
                if (nc->getNode() == n && dynamic_cast<DeactivatedComponent*> (nc) == nullptr)
                    return nc;

            if (auto* r = find (child))
                return r;
        }

        return nullptr;
    };

    return find (const_cast<DspNetworkGraph*> (this));
}

//==============================================================================
bool DspNetworkGraph::zoomBy (bool zoomIn)
{
    auto* vp = findParentComponentOfClass<mivo::ZoomableViewport>();

    if (vp == nullptr)
        return false;

    const float current = vp->getZoomFactor();
    float next = zoomIn ? current * mivo::ZoomableViewport::zoomStep : current / mivo::ZoomableViewport::zoomStep;

    if (next < mivo::ZoomableViewport::minZoomFactor)
        next = mivo::ZoomableViewport::minZoomFactor;
    else
        next = juce::jmin (next, vp->getMaxZoomFactor());

    // At either end of the range the clamped value equals the current one; the answer false then
    // leaves the key unconsumed.
    if (juce::approximatelyEqual (next, current))
        return false;

    vp->setZoomFactor (next, {});
    return true;
}

// The tests run from top to bottom and the first match wins, so their order decides when an
// assigned key collides with a fixed one. Returning false passes the key on to the parent
// component.
bool DspNetworkGraph::keyPressed (const juce::KeyPress& k)
{
    using W = mivo::TopLevelWindowWithKeyMappings;
    auto matches = [&] (const juce::Identifier& id) { return W::matchesKeyCommand (this, k, id); };

    const auto mods = k.getModifiers();
    const bool noModifier = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();
    // JUCE's command modifier is Ctrl on Windows and Linux and Command on macOS.
    const bool ctrl = mods.isCommandDown();
    const int code = k.getKeyCode();
    auto& hooks = getActionHooks();

    if (matches (GraphKeys::deselectAll))
        return Actions::deselectAll (*this);

    if (noModifier && (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey))
        return Actions::deleteSelection (*this);

    if (ctrl && (code == 'Z' || code == 'z'))
        return Actions::undo (*this);

    if (ctrl && code == 'Y')
        return Actions::redo (*this);

    if (matches (GraphKeys::duplicate))
        return runHook (hooks.duplicateSelection);

    if (matches (GraphKeys::newNode))
        return runHook (hooks.addNewNode);

    if (matches (GraphKeys::fold))
        return Actions::foldSelection (*this);

    if (matches (GraphKeys::addBookmark))
    {
        runHook (hooks.addBookmark);
        return true;
    }

    if (matches (GraphKeys::zoomFit))
        return runHook (hooks.zoomToFitAll);

    if (matches (GraphKeys::zoomReset))
        return runHook (hooks.foldUnselectedNodes);

    if (matches (GraphKeys::editProperty))
        return runHook (hooks.editNodeProperties);

    if (ctrl && code == '+')
        return Actions::zoomIn (*this);

    if (ctrl && code == '-')
        return Actions::zoomOut (*this);

    if (matches (GraphKeys::toggleBypass))
        return Actions::toggleBypass (*this);

    if (matches (GraphKeys::toggleCables))
        return Actions::toggleCableDisplay (*this);

    if (ctrl && (code == 'C' || code == 'c'))
        return runHook (hooks.copyToClipboard);

    // This hook also takes the key press, so it cannot go through runHook; the unset case is
    // handled here.
    if (noModifier && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey))
        return hooks.navigateSelection ? hooks.navigateSelection (*this, k) : false;

    return false;
}

//==============================================================================
bool DspNetworkGraph::setCurrentlyDraggedComponent (NodeComponent* n)
{
    if (n == nullptr)
        return false;

    auto* target = dynamic_cast<NodeDropTarget*> (n->getParentComponent());

    if (target == nullptr)
        return false;

    // Measured while the box still sits in its container, because the conversion needs that
    // parent.
    const auto boundsInGraph = getLocalArea (n->getParentComponent(), n->getBounds());
    target->replaceWithPlaceholder (n);
    // The graph owns the box from here on, so the container must have given up its ownership in
    // replaceWithPlaceholder; otherwise the box would be deleted twice.
    draggedComponent.reset (n);
    addAndMakeVisible (n);
    n->setBounds (boundsInGraph);
    return true;
}

void DspNetworkGraph::moveDraggedNode (juce::Point<int> position, bool copyNode)
{
    dropCopies = copyNode;

    if (auto* rootTarget = dynamic_cast<NodeDropTarget*> (rootComponent.get()))
        rootTarget->updateInsertMarker ({});

    // The search starts at the root box. The dragged box is a child of the graph instead, so it
    // does not hide the container under the mouse.
    auto* c = rootComponent != nullptr ? rootComponent->getComponentAt (rootComponent->getLocalPoint (this, position)) : nullptr;
    NodeDropTarget* found = nullptr;

    for (; c != nullptr; c = c->getParentComponent())
        if ((found = dynamic_cast<NodeDropTarget*> (c)) != nullptr)
            break;

    // Outside the boxes the last target stays set, and a release there still drops into it.
    if (found == nullptr)
        return;

    // Clears the marker left in the container the mouse has just moved out of.
    if (auto* previous = dropTarget.get(); previous != nullptr && previous != found)
        previous->clearInsertMarkers();

    dropTarget = found;

    // NodeDropTarget is not a component itself, so the cast is needed to convert the position into
    // the target's own coordinates.
    if (auto* asComponent = dynamic_cast<juce::Component*> (found))
        found->updateInsertMarker (asComponent->getLocalPoint (this, position));
}

void DspNetworkGraph::dropDraggedNode()
{
    if (auto* target = dropTarget.get())
        target->acceptDroppedNode (draggedComponent.get(), dropCopies);

    // Runs without a target too: the box was taken out of its container at the start of the drag,
    // and the new tree shows its node in place again.
    rebuildComponents();

    // The box may be the one whose header is still handling the mouse-up: delete it later.
    if (auto* dragged = draggedComponent.release())
    {
        // release has ended the graph's ownership, so the box is detached here and the queued
        // callback becomes its sole owner.
        removeChildComponent (dragged);
        juce::MessageManager::callAsync ([dragged] { delete dragged; });
    }

    dropTarget = nullptr;
}

void DspNetworkGraph::toggleParameterListSelection()
{
    parameterListSelection = ! parameterListSelection;

    // Leaving the mode opens the probed parameters as an editable list, unless a popup is up.
    if (! parameterListSelection && network != nullptr)
        if (auto* vp = findParentComponentOfClass<mivo::ZoomableViewport>(); vp != nullptr && vp->getPopupHolder() == nullptr)
            showPopupInViewport (this, ParameterListEditor::createEditor (*network));

    repaint();
}

//==============================================================================
juce::Rectangle<float> DspNetworkGraph::getPinBounds (juce::Component* c, bool isTarget)
{
    if (c == nullptr)
        return {};

    auto* graph = c->findParentComponentOfClass<DspNetworkGraph>();

    if (graph == nullptr)
        return {};

    // A property that is not set reads as 0, so components without offsets need no special case.
    const double ox = c->getProperties()["circleOffsetX"];
    const double oy = c->getProperties()["circleOffsetY"];
    // For a component 100 wide and 90 high without offsets, x is 50 - 3 = 47, and y is 90 for a
    // source or 66 for a target.
    const int x = juce::roundToInt ((double) c->getWidth() * 0.5 - 3.0 + ox);
    const int y = juce::roundToInt (oy + (isTarget ? 66.0 : (double) c->getHeight()));

    return graph->getLocalArea (c, juce::Rectangle<int> (x, y, 6, 6)).toFloat();
}

juce::Colour DspNetworkGraph::getNodeColour (juce::Component* c, juce::Colour defaultColour)
{
    if (c == nullptr)
        return defaultColour;

    auto* nc = dynamic_cast<NodeComponent*> (c);

    // Anything inside a box, such as a knob, takes the colour of the closest box around it.
    if (nc == nullptr)
        nc = c->findParentComponentOfClass<NodeComponent>();

    if (nc != nullptr)
    {
        const auto colour = nc->getHeaderColour();

        // Grey, black and white have a saturation of 0 and give way to the default colour.
        if (colour.getSaturation() != 0.0f)
            return colour;
    }

    return defaultColour;
}
} // namespace scriptnode

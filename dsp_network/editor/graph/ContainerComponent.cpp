/*
 * Shows a container node with its child nodes, its parameter strip and the markers for inserting
 * nodes. Changes in the container's value tree reach the view through the Updater, which defers
 * them to the message loop, and rebuildChildren() then recreates the child components from the
 * node's current children. Dragging works on the same child list: a placeholder takes the dragged
 * component's position, dragInsertIndex follows the mouse, and acceptDroppedNode() turns that
 * index into a move or a copy. Mouse input on the background either asks the graph for a new node
 * or runs a lasso that feeds the network's selection.
 */
#include "dsp_network/editor/graph/ContainerComponent.h"

#include "controller/MainController.h"
#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/MacroParameter.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/graph/DuplicateComponent.h"
#include "dsp_network/editor/graph/GraphComponentFactory.h"
#include "dsp_network/editor/nodes/DeactivatedComponent.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"
#include "dsp_network/network/NodeColours.h"
#include "ui/dialogs/MessageBoxes.h"

namespace scriptnode
{
//==============================================================================
ContainerComponent::Updater::Updater (ContainerComponent& p, juce::ValueTree tree) : parent (p), data (std::move (tree))
{
    data.addListener (this);
}

ContainerComponent::Updater::~Updater()
{
    data.removeListener (this);
    // An update still queued would call into a parent that is being destroyed.
    cancelPendingUpdate();
}

void ContainerComponent::Updater::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    // A tree listener also hears changes in nested trees; only the container's own properties
    // matter here.
    if (t != data)
        return;

    if (id == GraphIds::Bypassed)
    {
        // 2 stands for a rebuild and 1 for a repaint. The rebuild wins: a fold followed by a
        // bypass change before the message loop runs leaves 2 in place, and rebuildChildren()
        // repaints anyway.
        if (pendingUpdate != 2)
            pendingUpdate = 1;

        triggerAsyncUpdate();
    }
    else if (id == GraphIds::Folded || id == GraphIds::ShowParameters)
    {
        pendingUpdate = 2;
        triggerAsyncUpdate();
    }
}

void ContainerComponent::Updater::valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree&)
{
    if (p == data)
        triggerAsyncUpdate();
}

void ContainerComponent::Updater::valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree&, int)
{
    if (p == data)
        triggerAsyncUpdate();
}

void ContainerComponent::Updater::valueTreeChildOrderChanged (juce::ValueTree& p, int, int)
{
    if (p == data)
        triggerAsyncUpdate();
}

void ContainerComponent::Updater::handleAsyncUpdate()
{
    if (pendingUpdate == 2)
        parent.rebuildChildren();
    else if (pendingUpdate == 1)
        parent.repaint();

    pendingUpdate = 0;
}

//==============================================================================
ContainerComponent::MacroToolbar::MacroToolbar (NodeContainer* container)
    : dragButton ("drag", this, factory), addButton ("add", this, factory), node (container != nullptr ? container->asNode() : nullptr)
{
    dragButton.enableToggleMode();
    addAndMakeVisible (dragButton);
    addAndMakeVisible (addButton);
    setSize (32, 40);
}

void ContainerComponent::MacroToolbar::resized()
{
    const int w = getWidth(), h = getHeight();
    // At the initial 32 x 40 a slot is min(32, 40 / 3) = 13 pixels, so the add button sits at y =
    // 3 and the drag button at y = 16, both 7 x 7. The clamps keep sizes from going negative in a
    // tiny toolbar.
    const int s = juce::jmin (w, h / 3);
    const int first = juce::jmin (h, s);

    addButton.setBounds (3, 3, juce::jmax (0, s - 6), juce::jmax (0, first - 6));
    dragButton.setBounds (3, first + 3, juce::jmax (0, s - 6), juce::jmax (0, juce::jmin (h - first, s) - 6));
}

void ContainerComponent::MacroToolbar::buttonClicked (juce::Button* b)
{
    if (b == &addButton)
    {
        addParameter();
    }
    else if (b == &dragButton)
    {
        // Edit mode reaches only the macro sliders; the plain sliders of a container with fixed
        // parameters fail the cast and are passed over.
        if (auto* pc = findParentComponentOfClass<ParameterComponent>())
            for (int i = 0; i < pc->getNumSliders(); ++i)
                if (auto* m = dynamic_cast<MacroParameterSlider*> (pc->getSlider (i)))
                    m->setEditEnabled (dragButton.getToggleState());
    }
}

void ContainerComponent::MacroToolbar::addParameter()
{
    askForName ("Enter the parameter name");
}

// Calls itself again when the name is taken, so the user is asked until the name is free or the
// answer is empty.
void ContainerComponent::MacroToolbar::askForName (const juce::String& message)
{
    juce::WeakReference<MacroToolbar> safeThis (this);

    mivo::showNameInputBox ("Parameter", message, [safeThis] (juce::String name)
    {
        auto* t = safeThis.get();

        if (t == nullptr || name.isEmpty())
            return;

        // Both the toolbar and its node can disappear while the box is open, so they are checked
        // separately before use.
        auto* n = t->node.get();

        if (n == nullptr)
            return;

        if (n->getParameterFromName (name) != nullptr)
        {
            mivo::showMessageBox ("Already there", "The parameter " + name + " already exists. You need to be more creative.", 1);
            t->askForName ("Enter a new parameter name");
            return;
        }

        // The new tree is still detached, so its properties are set without undo; adding it to the
        // parameter tree is the single step the user can take back.
        juce::ValueTree p (GraphIds::Parameter);
        p.setProperty (GraphIds::ID, name, nullptr);
        p.setProperty (GraphIds::MinValue, 0.0, nullptr);
        p.setProperty (GraphIds::MaxValue, 1.0, nullptr);
        p.setProperty (GraphIds::Value, 0.0, nullptr);
        n->getParameterTree().addChild (p, -1, n->getUndoManager());
    });
}

//==============================================================================
ContainerComponent::ParameterComponent::ParameterComponent (ContainerComponent& p)
    : parent (p), parameterTree (p.node->getParameterTree())
{
    parameterTree.addListener (this);

    if (auto* c = parent.getContainer())
        toolbar.reset (createContainerToolbar (*c));

    if (toolbar != nullptr)
        addAndMakeVisible (toolbar.get());

    // This height lasts: the container's resized() passes the component's current height back in
    // and only changes its position and width.
    setSize (500, parameterAreaHeight);
    rebuildSliders();
}

ContainerComponent::ParameterComponent::~ParameterComponent()
{
    parameterTree.removeListener (this);
    cancelPendingUpdate();
}

void ContainerComponent::ParameterComponent::childrenChanged (const juce::ValueTree& t)
{
    auto* c = parent.getContainer();

    // Fixed parameters never need new sliders, and a change in a list of connections leaves the
    // set of parameters as it was.
    if (c == nullptr || c->hasFixedParameters() || t.hasType (GraphIds::Connections))
        return;

    // Deferred, so that several changes in a row lead to one update.
    triggerAsyncUpdate();
}

void ContainerComponent::ParameterComponent::rebuildSliders()
{
    // Cleared before the checks, so that no slider outlives a node that is gone.
    sliders.clear();

    auto* c = parent.getContainer();
    auto* n = parent.getNode();

    if (c == nullptr || n == nullptr)
        return;

    for (int i = 0; i < n->getNumParameters(); ++i)
    {
        auto* p = n->getParameterFromIndex (i);
        // The casts give the two unrelated branches of the conditional one common type.
        juce::Component* s = c->hasFixedParameters() ? (juce::Component*) new ParameterSlider (n, i)
                                                     : (juce::Component*) new MacroParameterSlider (n, i);
        juce::ignoreUnused (p);
        addAndMakeVisible (s);
        sliders.add (s);
    }

    resized();
}

void ContainerComponent::ParameterComponent::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const int top = juce::jmin (getHeight(), 15);
    int x = 0;

    if (toolbar != nullptr)
    {
        toolbar->setBounds (0, top, juce::jmin (getWidth(), toolbar->getWidth()), getHeight() - top);
        x = toolbar->getRight();
    }

    for (auto* s : sliders)
    {
        // Sliders are 100 wide until the space runs out: in a width of 480 with a 32 pixel toolbar
        // four fit up to x = 432, the fifth gets 48 and later ones get 0.
        const int w = juce::jmin (juce::jmax (0, getWidth() - x), 100);
        s->setBounds (x, top, w, getHeight() - top);
        x += w;
    }
}

void ContainerComponent::ParameterComponent::paint (juce::Graphics& g)
{
    const int top = juce::jmin (getHeight(), 10);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (getLocalBounds().withTrimmedTop (top).toFloat(), 10.0f);
}

//==============================================================================
ContainerComponent::ContainerComponent (NodeBase* containerNode)
    : NodeComponent (containerNode),
      SimpleTimer (containerNode != nullptr && containerNode->getRootNetwork() != nullptr
                       ? containerNode->getRootNetwork()->getMainController()->getPooledUIUpdater()
                       : nullptr)
{
    updater = std::make_unique<Updater> (*this, dataReference);
    // Has to exist before rebuildChildren() below, which ends in resized(), where this component
    // is positioned.
    parameterComponent = std::make_unique<ParameterComponent> (*this);

    // Only a serial container listens to its orientation; for other containers verticalValue stays
    // unconnected.
    if (auto* s = dynamic_cast<SerialNode*> (containerNode))
    {
        verticalValue.referTo (dataReference.getPropertyAsValue (GraphIds::IsVertical, nullptr));
        verticalValue.addListener (this);
        juce::ignoreUnused (s);
    }

    addAndMakeVisible (parameterComponent.get());
    setOpaque (true);
    rebuildChildren();
}

ContainerComponent::~ContainerComponent()
{
    // Must run before the child components are cleared, because it finds the help managers through
    // them.
    unregisterHelpListeners();
    verticalValue.removeListener (this);
    childComponents.clear();
    duplicateComponent = nullptr;
    masterReference.clear();
}

void ContainerComponent::valueChanged (juce::Value&)
{
    juce::WeakReference<DspNetworkGraph> graph (findGraph());

    // Posted as a message, so that this callback has returned before the graph rebuilds its
    // components. The weak reference covers a graph deleted in between.
    juce::MessageManager::callAsync ([graph]
    {
        if (auto* g = graph.get())
            g->rebuildComponents();
    });
}

void ContainerComponent::unregisterHelpListeners()
{
    for (auto* c : childComponents)
        if (auto* n = c->getNode())
            if (auto* h = dynamic_cast<HelpManager*> (n->editorState.get()))
                h->removeListener (this);
}

void ContainerComponent::helpChanged (float, float)
{
    // Set while rebuildChildren() registers this listener, so a notification sent during
    // registration does not resize the graph in the middle of a rebuild.
    if (registeringHelp)
        return;

    if (auto* g = findGraph())
        g->fitSizeToRoot();

    repaint();
}

void ContainerComponent::rebuildChildren()
{
    // Goes first for the same reason as in the destructor: once the list is cleared, the managers
    // that still know this listener can't be reached from here.
    unregisterHelpListeners();
    duplicateComponent = nullptr;
    childComponents.clear();
    // childComponents owned the placeholder and has just deleted it, so the pointer must not be
    // kept.
    placeholder = nullptr;

    auto* c = getContainer();

    if (c == nullptr)
        return;

    auto* clone = dynamic_cast<CloneNode*> (node.get());
    int numHidden = 0;

    for (int i = 0; i < c->getNumChildNodes(); ++i)
    {
        auto* child = c->getChildNode (i);

        if (child == nullptr)
            continue;

        // Hidden clones get no component, so positions in childComponents can differ from the
        // child indices of the node.
        if (clone != nullptr && ! clone->isCloneShown (i))
        {
            ++numHidden;
            continue;
        }

        auto* nc = child->createComponent();
        {
            const juce::ScopedValueSetter<bool> svs (registeringHelp, true);
            HelpManager::getFor (*child).addListener (this);
        }
        addAndMakeVisible (nc);
        childComponents.add (nc);
    }

    // Besides hidden clones, a stored range with ShowClones off is enough. The extra component
    // therefore stays when the range happens to cover all clones and numHidden is 0.
    if (clone != nullptr && (numHidden > 0 || (! (bool) dataReference[GraphIds::ShowClones] && dataReference.hasProperty (GraphIds::DisplayedClones))))
    {
        duplicateComponent = std::make_unique<DuplicateComponent> (clone, numHidden);
        addAndMakeVisible (duplicateComponent.get());
    }

    resized();
    repaint();
}

juce::Point<int> ContainerComponent::getStartPosition() const
{
    // Child nodes start 86 pixels lower when the parameter strip is shown.
    return { 10, (bool) dataReference[GraphIds::ShowParameters] ? 144 : 58 };
}

void ContainerComponent::resized()
{
    NodeComponent::resized();

    const bool showParameters = dataReference[GraphIds::ShowParameters];
    parameterComponent->setVisible (showParameters);
    parameterComponent->setBounds (10, juce::jmin (24, getHeight()), juce::jmax (0, getWidth() - 20), parameterComponent->getHeight());
}

// Places one child and reports its width without the comment, plus the width reserved for the
// comment, through the two reference arguments.
void ContainerComponent::placeChild (NodeComponent* c, juce::Point<int> start, bool centre, int& width, int& commentArea) const
{
    auto* n = c->getNode();
    auto b = n->getPositionInCanvas (start);
    const auto area = n->getCommentArea();
    // A comment takes space only if it is more than 20 high: an area of 200 x 100 reserves 200
    // pixels, one of 200 x 20 reserves none.
    commentArea = area.y - 20 > 0 ? area.x : 0;

    const int h = n->isFolded() ? 24 : b.getHeight();
    c->setBounds (b.getX(), b.getY(), juce::jmax (0, b.getWidth() - commentArea), h);

    // Child and comment are centred as one block: in a container 600 wide, a child of 256 with a
    // 200 pixel comment starts at x = 72, not 172.
    if (centre)
        c->setTopLeftPosition ((getWidth() - c->getWidth() - commentArea) / 2, c->getY());

    width = c->getWidth();
}

juce::Colour ContainerComponent::getHeaderColour() const
{
    if (auto* c = getContainer())
        if ((c->getContainerColour() >> 24) != 0)
            return juce::Colour (c->getContainerColour());

    return NodeComponent::getHeaderColour();
}

juce::Colour ContainerComponent::getSignalColour() const
{
    auto colour = juce::Colour (findNodeColour (dataReference));

    // No visible colour found for this tree: a neutral grey keeps the signal drawable.
    if (colour.getAlpha() == 0)
        return juce::Colour (0xffaaaaaa);

    return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 0.7f));
}

//==============================================================================
void ContainerComponent::updateInsertMarker (juce::Point<int> position)
{
    // The position (0, 0) serves as the signal that nothing hovers here, and removes the markers
    // of nested containers too.
    if (position.isOrigin())
    {
        clearInsertMarkers();
        return;
    }

    const int newIndex = getInsertIndexAt (position);

    // A drag sends many positions with the same index, so the repaint is limited to real changes.
    if (newIndex != dragInsertIndex)
    {
        dragInsertIndex = newIndex;
        repaint();
    }
}

void ContainerComponent::clearInsertMarkers()
{
    if (dragInsertIndex != -1)
    {
        dragInsertIndex = -1;
        repaint();
    }

    for (auto* c : getChildren())
        if (auto* t = dynamic_cast<ContainerComponent*> (c))
            t->clearInsertMarkers();
}

void ContainerComponent::replaceWithPlaceholder (NodeComponent* child)
{
    const int index = childComponents.indexOf (child);

    if (index == -1)
        return;

    // Passing false takes the child out of the list without deleting it, so ownership passes to
    // the caller, who is still dragging it.
    childComponents.removeObject (child, false);
    removeChildComponent (child);

    placeholder = new DeactivatedComponent (child->getNode());
    // Inserted at the child's old index, so that insert positions keep their meaning during the
    // drag.
    childComponents.insert (index, placeholder);
    addAndMakeVisible (placeholder);
    resized();
    repaint();
}

void ContainerComponent::acceptDroppedNode (NodeComponent* dragged, bool copyNode)
{
    if (placeholder != nullptr)
    {
        const int placeholderIndex = childComponents.indexOf (placeholder);

        // A move takes the node out of its old place first, so later positions shift by one. With
        // A, B, C and B dragged behind C, the placeholder is at 1 and the insert index 3 becomes
        // 2. A copy leaves B where it is and keeps 3.
        if (! copyNode && placeholderIndex != -1 && placeholderIndex < dragInsertIndex)
            --dragInsertIndex;

        childComponents.removeObject (placeholder, true);
        placeholder = nullptr;
    }

    // The placeholder is already gone at this point, so a drop without a valid target still cleans
    // up.
    if (dragInsertIndex == -1 || dragged == nullptr || dragged->getNode() == nullptr)
        return;

    auto* draggedNode = dragged->getNode();
    auto* network = getNetwork();

    if (network == nullptr)
        return;

    if (copyNode)
    {
        juce::Array<std::pair<juce::String, juce::String>> changes;
        auto copy = network->cloneValueTreeWithNewIds (draggedNode->getValueTree(), changes, true);

        // References inside the copy are renamed while it is detached, hence without undo. The
        // node is created from it before the tree joins the container.
        for (auto& c : changes)
            DspNetwork::changeNodeId (copy, c.first, c.second, nullptr);

        network->createFromValueTree (node->isPolyphonic(), copy, true);
        getContainer()->getNodeTree().addChild (copy, dragInsertIndex, network->getUndoManager());
    }
    else
    {
        draggedNode->setParent (DspNetwork::toVar (node.get()), dragInsertIndex);
    }

    dragInsertIndex = -1;
}

//==============================================================================
void ContainerComponent::mouseMove (const juce::MouseEvent& e)
{
    // The crosshair announces that a click with Shift starts a lasso in mouseDown() instead of
    // adding a node.
    setMouseCursor (e.mods.isShiftDown() ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    hoverInsertIndex = getInsertIndexAt (e.getPosition());
    repaint();
}

void ContainerComponent::mouseEnter (const juce::MouseEvent& e)
{
    hoverInsertIndex = getInsertIndexAt (e.getPosition());
    repaint();
}

void ContainerComponent::mouseExit (const juce::MouseEvent&)
{
    hoverInsertIndex = -1;
    repaint();
}

void ContainerComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* graph = findGraph();

    if (graph == nullptr)
        return;

    if (e.mods.isShiftDown())
    {
        // The lasso adds to what its set holds when it starts: a fresh lasso starts empty, one
        // with Ctrl keeps the network's selection.
        lassoSelection.deselectAll();

        if (auto* network = getNetwork())
        {
            if (! e.mods.isCommandDown())
                network->deselectAll();
            else
                for (auto& n : network->getSelection())
                    if (n != nullptr)
                        lassoSelection.addToSelection (n);
        }

        // The lasso lives in the graph, not in this container, so its area is in graph coordinates
        // and can reach beyond these bounds. findLassoItemsInArea() relies on that.
        graph->addChildComponent (lasso);
        lasso.setVisible (true);
        lasso.beginLasso (e.getEventRelativeTo (graph), this);
        return;
    }

    auto& hooks = DspNetworkGraph::getActionHooks();

    // The hook is optional; a click does nothing while it is unset.
    if (hooks.addNewNode)
        hooks.addNewNode (*graph);
}

void ContainerComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The lasso's visibility doubles as the flag for a drag in progress; mouseUp() uses the same
    // test.
    if (! lasso.isVisible())
        return;

    if (auto* graph = findGraph())
    {
        lasso.dragLasso (e.getEventRelativeTo (graph));

        if (auto* network = getNetwork())
        {
            // Rebuilt from the lasso's set on each drag step, so nodes that the lasso no longer
            // covers drop out of the network's selection as well.
            network->deselectAll();

            for (auto& n : lassoSelection)
                network->addToSelection (n.get(), DspNetwork::ShiftModifier);
        }
    }
}

void ContainerComponent::mouseUp (const juce::MouseEvent&)
{
    if (! lasso.isVisible())
        return;

    lasso.endLasso();
    lasso.setVisible (false);

    if (auto* p = lasso.getParentComponent())
        p->removeChildComponent (&lasso);
}

void ContainerComponent::findLassoItemsInArea (juce::Array<NodeBase::WeakPtr>& items, const juce::Rectangle<int>& area)
{
    auto* graph = findGraph();

    if (graph == nullptr)
        return;

    // Keeps a node out if it or one of its parents is already listed. This works because visit()
    // tests a component before descending into it: once a container is hit, the nodes inside it
    // are not added again.
    auto containsSelfOrParent = [&] (NodeBase* n)
    {
        for (auto* p = n; p != nullptr; p = p->getParentNode())
            for (auto& i : items)
                if (i.get() == p)
                    return true;

        return false;
    };

    std::function<void (juce::Component*)> visit = [&] (juce::Component* c)
    {
        for (auto* child : c->getChildren())
        {
            if (auto* nc = dynamic_cast<NodeComponent*> (child); nc != nullptr && ! nc->isRoot()
                                                                    && dynamic_cast<DeactivatedComponent*> (nc) == nullptr)
            {
                // Bounds are relative to the parent component, which differs at each nesting
                // level, so they are converted to the graph's coordinates before the test.
                const auto b = graph->getLocalArea (nc->getParentComponent(), nc->getBounds());

                if (b.intersects (area) && nc->getNode() != nullptr && ! containsSelfOrParent (nc->getNode()))
                    items.add (nc->getNode());
            }

            // Descends even when the child was no match, so nodes behind plain components, the
            // root or a missed container are still found.
            visit (child);
        }
    };

    visit (this);
}

juce::SelectedItemSet<NodeBase::WeakPtr>& ContainerComponent::getLassoSelection()
{
    return lassoSelection;
}

//==============================================================================
int ContainerComponent::getNumChannels() const
{
    return node != nullptr ? juce::jmax (0, node->getNumChannelsToDisplay()) : 0;
}

float ContainerComponent::getChannelX (int c, int numChannels) const
{
    const int q = getWidth() / 2;
    // Spreads the channels 24 pixels apart around the middle: at a width of 400, two channels land
    // at 188 and 212, and a single one at 200.
    return (float) q + ((float) q + (float) (c * 24 - numChannels * 12 + 12) - (float) getWidth() * 0.5f);
}

void ContainerComponent::drawPin (juce::Graphics& g, juce::Point<float> centre)
{
    // Clipped to the pin: path tables are as tall as the clip, and containers can be very tall.
    const juce::Graphics::ScopedSaveState ss (g);
    g.reduceClipRegion (juce::Rectangle<float> (centre.x - 6.0f, centre.y - 6.0f, 12.0f, 12.0f).getSmallestIntegerContainer());
    auto p = header.factory.createPath ("pin");
    // The pin is 10 pixels wide inside a clip of 12, which leaves a pixel on each side for
    // smoothed edges.
    p.scaleToFit (centre.x - 5.0f, centre.y - 5.0f, 10.0f, 10.0f, true);
    g.setColour (juce::Colour (0xff888888));
    g.fillPath (p);
}

float ContainerComponent::getSignalLevel (int childIndex, int channel, bool atOutput) const
{
    auto* network = getNetwork();

    if (network == nullptr || ! network->signalDisplayEnabled)
        return 0.0f;

    juce::ignoreUnused (childIndex, channel, atOutput);
    // Nodes keep no peak meters yet: the arrows run at their smallest size.
    return getSignalArrowSize() * 0.25f;
}

void ContainerComponent::addSignalArrows (juce::Path& p, juce::Line<float> line, float time, float size)
{
    // A size of zero means that there is nothing to draw.
    if (size == 0.0f)
        return;

    const float length = line.getLength();

    if (length <= 0.0f)
        return;

    // About one arrow per 12 pixels, but at least one: a line of 60 gets five, at 0, 12, 24, 36
    // and 48.
    const int n = juce::jmax (1, juce::roundToInt (length / 12.0f));
    const float b = 0.75f * size;

    for (int i = 0; i < n; ++i)
    {
        // Time moves the arrows by 20 pixels per unit, and the remainder wraps them to the start:
        // on a line of 60, the arrow at 48 reaches 58 at time 0.5 and 8 at time 1.
        const float d = std::fmod ((float) i * length / (float) n + time * 20.0f, length);
        const auto base = line.getPointAlongLine (d - b);
        const auto left = line.getPointAlongLine (d - b, b);
        const auto right = line.getPointAlongLine (d - b, -b);
        // The tip stops at the end of the line, so an arrow flattens there instead of running past
        // it.
        const auto tip = line.getPointAlongLine (juce::jmin (d + b, length));
        juce::ignoreUnused (base);
        p.addTriangle (left, right, tip);
    }
}

void ContainerComponent::paintCommentsAndMarkers (juce::Graphics& g, bool serial)
{
    for (auto* c : childComponents)
    {
        auto* n = c->getNode();

        if (n == nullptr)
            continue;

        const auto area = n->getCommentArea();

        if (area.x > 0 && area.y > 0)
            if (auto* h = dynamic_cast<HelpManager*> (n->editorState.get()))
                h->paintHelp (g, juce::Rectangle<int> (c->getRight(), c->getY(), area.x, area.y).toFloat());
    }

    if (hoverInsertIndex != -1)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 3));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (getInsertMarkerBounds (hoverInsertIndex).toFloat(), 2.5f);
    }

    // Painted after the hover marker, so the drop position stays on top when both are active. It
    // is fully opaque in a serial container and at 80 percent otherwise.
    if (dragInsertIndex != -1)
    {
        g.setColour (juce::Colour (0xff90ffb1).withAlpha ((juce::uint8) 13));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
        g.setColour (serial ? juce::Colour (0xff90ffb1) : juce::Colour (0xff90ffb1).withAlpha (0.8f));
        g.fillRoundedRectangle (getInsertMarkerBounds (dragInsertIndex).toFloat(), 2.5f);
    }
}
} // namespace scriptnode

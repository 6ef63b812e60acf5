/*
 * Draws a node's box in the graph and turns mouse input on its title bar into changes of the
 * node's value tree, the selection or the graph's drag state. Clicks write properties, and
 * asynchronous listeners on the same tree bring the power button, colour and title up to date,
 * whoever made the change. A node drag runs from mouseDrag, which hands the box to the graph, to
 * mouseUp, which drops it. The box reaches the network through its node, so a box without a node
 * has no network either.
 */
#include "dsp_network/editor/nodes/NodeComponent.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/containers/SerialContainers.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/nodes/EmbeddedNetworkBar.h"
#include "dsp_network/network/NodeColours.h"
#include "modules/core/Processor.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace scriptnode
{
namespace
{
juce::Font titleFont()
{
    return mivo::getBuiltInBoldFont (juce::Font (14.0f));
}

// Packs the held keys into one int for addToSelection: Shift and Alt together give ShiftModifier |
// AltModifier, no key gives 0. isCommandDown means Cmd on macOS and Ctrl elsewhere, and both map
// to CtrlModifier.
int toSelectionFlags (const juce::ModifierKeys& mods)
{
    return (mods.isShiftDown() ? DspNetwork::ShiftModifier : 0)
           | (mods.isCommandDown() ? DspNetwork::CtrlModifier : 0)
           | (mods.isAltDown() ? DspNetwork::AltModifier : 0);
}
} // namespace

//==============================================================================
NodeComponent::Header::Header (NodeComponent& p)
    : parent (p),
      powerButton (getPowerButtonId (false), this, factory, getPowerButtonId (true)),
      deleteButton ("delete", this, factory),
      parameterButton ("parameter", this, factory),
      freezeButton ("freeze", this, factory)
{
    // The tree and the node are already usable here because NodeComponent declares dataReference
    // and node before header; moving header above them would make this constructor read
    // unconstructed members.
    auto tree = parent.dataReference;

    bypassListener.setCallback (tree, { GraphIds::Bypassed }, mivo::valuetree::AsyncMode::Asynchronous,
                                [this] (const juce::Identifier&, const juce::var& v)
                                {
                                    // The toggle state is the inverse of the property: Bypassed
                                    // false shows the button on. The button is touched only when
                                    // it differs, as after an undo; after a click it already
                                    // agrees.
                                    const bool on = ! (bool) v;

                                    if (powerButton.getToggleState() != on)
                                        powerButton.setToggleStateAndUpdateIcon (on);

                                    repaint();
                                });

    colourListener.setCallback (tree, { GraphIds::NodeColour }, mivo::valuetree::AsyncMode::Asynchronous,
                                [this] (const juce::Identifier&, const juce::var& v)
                                {
                                    colour = getColourFromVar (v);
                                    repaint();
                                });

    if (auto* n = parent.getNetwork())
    {
        // Bypass sources come and go with connection entries.
        childListener.watchChildType (ConnectionIds::Connection);
        // Watches the network's whole tree instead of this node's, since an entry that targets
        // this node is stored with the node that drives it.
        childListener.setCallback (n->getValueTree(), mivo::valuetree::AsyncMode::Asynchronous,
                                   [this] (juce::ValueTree, bool) { updateBypassSource(); });
    }

    for (auto* b : { &powerButton, &deleteButton, &parameterButton, &freezeButton })
        addAndMakeVisible (b);

    powerButton.enableToggleMode();
    freezeButton.enableToggleMode();
    parameterButton.enableToggleMode();

    powerButton.setToggleStateAndUpdateIcon (! (bool) tree[GraphIds::Bypassed], true);
    parameterButton.setToggleStateAndUpdateIcon ((bool) tree[GraphIds::ShowParameters], true);
    parameterButton.setVisible (dynamic_cast<NodeContainer*> (parent.getNode()) != nullptr);

    auto* network = parent.getNetwork();
    const bool frozenAvailable = network != nullptr && network->getProjectNodeHolder().isLoaded();
    freezeButton.setEnabled (frozenAvailable);
    freezeButton.setToggleStateAndUpdateIcon (frozenAvailable && network->getProjectNodeHolder().isEnabled(), true);

    if (! frozenAvailable)
        freezeButton.setAlpha (0.1f);

    colour = getColourFromVar (tree[GraphIds::NodeColour]);
}

NodeComponent::Header::~Header() = default;

// Gives the icon id for one of the button's two shapes. "core.gain" gives "on" for both,
// "container.chain" gives "chain" and then "on" for the off shape, and "container.fix32_block"
// gives "fix32_block" and then "chain".
juce::String NodeComponent::Header::getPowerButtonId (const juce::String& factoryPath, bool forOffShape)
{
    if (! factoryPath.startsWith ("container."))
        return "on";

    const auto id = factoryPath.fromFirstOccurrenceOf ("container.", false, false);

    if (! forOffShape)
        return (id == "soft_bypass" || id == "offline") ? juce::String ("on") : id;

    if (id.contains ("frame") || id.contains ("oversample") || id.contains ("midi") || id.startsWith ("fix"))
        return "chain";

    return "on";
}

juce::String NodeComponent::Header::getPowerButtonId (bool forOffShape) const
{
    return getPowerButtonId (parent.dataReference[GraphIds::FactoryPath].toString(), forOffShape);
}

// The bypass switch disappears while a connection controls the bypass, and the root never has one.
// The whole graph repaints because the cables run outside this box.
void NodeComponent::Header::updateBypassSource()
{
    if (auto* n = parent.getNode())
    {
        const auto source = n->getDynamicBypassSource (true);
        powerButton.setVisible (source.isEmpty() && ! parent.isRoot());
    }

    if (auto* g = parent.findGraph())
        g->repaint();
}

void NodeComponent::Header::buttonClicked (juce::Button* b)
{
    auto* n = parent.getNode();

    if (n == nullptr)
        return;

    if (b == &powerButton)
    {
        n->setNodeProperty (GraphIds::Bypassed, ! powerButton.getToggleState());
    }
    else if (b == &deleteButton)
    {
        if (auto* network = parent.getNetwork())
        {
            // The node leaves the selection before its tree leaves the parent. The local tree is a
            // counted handle to the data, so it stays valid throughout the removal.
            network->deselect (n);
            auto tree = n->getValueTree();
            tree.getParent().removeChild (tree, n->getUndoManager());
        }
    }
    else if (b == &freezeButton)
    {
        if (auto* network = parent.getNetwork())
            network->setUseFrozenNode (freezeButton.getToggleState());

        parent.repaint();
    }
    else if (b == &parameterButton)
    {
        // Passing no undo manager keeps this display setting out of the undo history, as with
        // Folded in mouseDoubleClick.
        parent.dataReference.setProperty (GraphIds::ShowParameters, parameterButton.getToggleState(), nullptr);
    }
}

void NodeComponent::Header::resized()
{
    const int w = getWidth(), h = getHeight();
    // Space is handed out from the left: a square for power, one for parameter, and what remains,
    // up to a square, for delete. At 200 x 24 the squares start at 0, 24 and 176; at 40 x 24 they
    // are 24, 16 and 0 wide, and box turns the negative size left by the inset into 0.
    const int s = juce::jmin (w, h);
    const int c = juce::jmin (w - s, h);
    const int d = juce::jmax (0, juce::jmin (w - s - c, h));

    auto box = [] (int x, int y, int bw, int bh) { return juce::Rectangle<int> (x, y, juce::jmax (0, bw), juce::jmax (0, bh)); };

    powerButton.setBounds (box (3, 3, s - 6, h - 6));
    parameterButton.setBounds (box (s + 3, 3, c - 6, h - 6));
    deleteButton.setBounds (box (w - d + 3, 3, d - 6, h - 6));
    freezeButton.setBounds (deleteButton.getBounds());

    // Freeze and delete share one place, and this choice makes exactly one of them visible: the
    // root offers freezing, every other node offers deletion.
    const bool root = parent.isRoot();
    freezeButton.setVisible (root);
    deleteButton.setVisible (! root);

    if (root)
        powerButton.setVisible (false);
}

void NodeComponent::Header::paint (juce::Graphics& g)
{
    auto* n = parent.getNode();

    g.fillAll (parent.getHeaderColour());
    g.setColour (juce::Colour (0x2b000000));
    g.fillRect (1, 1, getWidth() - 2, getHeight() - 1);

    if (n == nullptr)
        return;

    auto title = n->getId();

    if (n->isPolyphonic())
        title << " [poly]";

    if (auto* network = parent.getNetwork())
        if (network->enableProfiling.load())
            title << n->getCpuUsageInPercent();

    const int h = getHeight();
    int left = h + (parameterButton.isVisible() ? h : 0);
    int right = h + (freezeButton.isVisible() ? h : 0);
    auto remaining = getLocalBounds().withTrimmedRight (right);

    // Each icon takes one square from the right end, and right grows with it so that the title
    // later keeps clear. In a very narrow header the square shrinks, down to zero width.
    auto nextIconBox = [&]
    {
        const int side = juce::jmin (remaining.getWidth(), h);
        right += h;
        return remaining.removeFromRight (side).toFloat();
    };

    if (n->findParentNodeOfType<CloneNode>() != nullptr)
    {
        auto area = nextIconBox().reduced (5.0f);
        auto p = factory.createPath ("clone");
        p.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), true);
        g.setColour (juce::Colours::white.withAlpha (n->isBypassed() ? 0.05f : 0.2f));
        g.fillPath (p);
    }

    if (n->isProcessingMivoEvent())
    {
        // Decides whether the node counts as receiving events: a polyphonic network or an
        // enclosing MidiChainNode says yes, but an enclosing NoMidiChainNode is tested last and
        // wins, whichever of the two is nearer. The icon is then drawn at 0.5 opacity, otherwise
        // at 0.1.
        bool receives = n->getRootNetwork() != nullptr && n->getRootNetwork()->isPolyphonic();

        if (n->findParentNodeOfType<MidiChainNode>() != nullptr)
            receives = true;

        if (n->findParentNodeOfType<NoMidiChainNode>() != nullptr)
            receives = false;

        auto area = nextIconBox().reduced (4.0f);
        auto p = factory.createPath ("midichain");
        p.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), true);
        g.setColour (juce::Colours::white.withAlpha (receives ? 0.5f : 0.1f));
        g.fillPath (p);
    }

    if (isHoveringOverBypass)
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.drawRect (powerButton.getBounds().expanded (3), 1);
    }

    // Trimming the larger margin from both ends keeps the title centred in the box. With width
    // 200, height 24, no parameter button and both icons, left is 24 and right is 72, so the title
    // gets 56 pixels starting at 72.
    const int m = juce::jmax (left, right);
    g.setFont (titleFont());
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (n->isBypassed() ? 128 : 255)));
    g.drawText (title, juce::Rectangle<int> (m, 0, juce::jmax (0, getWidth() - 2 * m), h), juce::Justification::centred, true);
}

void NodeComponent::Header::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        parent.handlePopupMenuResult (5);
}

void NodeComponent::Header::mouseDrag (const juce::MouseEvent& e)
{
    auto* graph = parent.findGraph();

    if (graph == nullptr || e.mods.isRightButtonDown())
        return;

    // Taken before the box moves: the event's own position is relative to where the box was.
    const auto positionInGraph = graph->getLocalPoint (nullptr, e.getScreenPosition());

    if (! dragging)
    {
        // Below 26 pixels the gesture remains a click, and mouseUp then changes the selection. The
        // root box cannot be dragged.
        if (juce::roundToInt (e.getDistanceFromDragStart()) < 26 || parent.isRoot())
            return;

        dragging = true;

        // When the graph refuses the box, the flag is taken back, so the next drag event tries
        // again and a release counts as a click.
        if (! graph->setCurrentlyDraggedComponent (&parent))
        {
            dragging = false;
            return;
        }

        // The dragger moves the whole box, not the header, so the event is converted to the box's
        // coordinates. The grab offset taken here serves every later dragComponent call of this
        // drag.
        dragger.startDraggingComponent (&parent, e.getEventRelativeTo (&parent));
    }

    dragger.dragComponent (&parent, e.getEventRelativeTo (&parent), nullptr);

    if (auto* p = parent.getParentComponent())
        p->repaint();

    if (e.mods.isAltDown() != parent.isBeingCopied())
        repaint();

    graph->moveDraggedNode (positionInGraph, e.mods.isAltDown());
}

void NodeComponent::Header::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (! dragging)
    {
        if (auto* network = parent.getNetwork())
            network->addToSelection (parent.getNode(), toSelectionFlags (e.mods));

        return;
    }

    // The graph owns the dragged box and deletes it: nothing of this header may be touched after.
    if (auto* graph = parent.findGraph())
        graph->dropDraggedNode();
}

void NodeComponent::Header::mouseDoubleClick (const juce::MouseEvent& e)
{
    // While a connection drives the bypass the power button is hidden, so a double click on its
    // place reaches the header. It hands connectToBypass a void value where a drop hands over the
    // drag description.
    if (powerButton.getBounds().expanded (2).contains (e.getPosition()))
    {
        if (auto* n = parent.getNode())
            n->connectToBypass (juce::var());

        if (auto* g = parent.findGraph())
            g->repaint();

        return;
    }

    parent.dataReference.setProperty (GraphIds::Folded, ! parent.isFolded(), nullptr);

    if (auto* p = parent.getParentComponent())
        p->repaint();
}

bool NodeComponent::Header::isInterestedInDragSource (const SourceDetails& details)
{
    if (dynamic_cast<SoftBypassNode*> (parent.getNode()) == nullptr)
        return false;

    return details.description.getDynamicObject() != nullptr;
}

void NodeComponent::Header::itemDragEnter (const SourceDetails& details)
{
    itemDragMove (details);
}

void NodeComponent::Header::itemDragMove (const SourceDetails& details)
{
    isHoveringOverBypass = juce::Rectangle<int> (0, 0, powerButton.getWidth(), powerButton.getHeight()).contains (details.localPosition);
    repaint();
}

void NodeComponent::Header::itemDragExit (const SourceDetails&)
{
    isHoveringOverBypass = false;
    repaint();
}

void NodeComponent::Header::itemDropped (const SourceDetails& details)
{
    // The flag from the last move decides: a drop elsewhere on the header connects nothing. It is
    // cleared in either case, which removes the outline drawn by paint.
    if (isHoveringOverBypass)
        if (auto* n = parent.getNode())
            n->connectToBypass (details.description);

    isHoveringOverBypass = false;
    repaint();
}

//==============================================================================
NodeComponent::NodeComponent (NodeBase* n)
    : dataReference (n != nullptr ? n->getValueTree() : juce::ValueTree()),
      node (n),
      header (*this)
{
    if (auto* network = getNetwork())
        network->addSelectionListener (this);

    if (n != nullptr && n->getEmbeddedNetwork() != nullptr)
    {
        embeddedNetworkBar = std::make_unique<EmbeddedNetworkBar> (n);
        addAndMakeVisible (*embeddedNetworkBar);
    }

    setName (dataReference[GraphIds::ID].toString());
    addAndMakeVisible (header);
    setOpaque (false);

    propertyListener.setCallback (dataReference, { GraphIds::ID, GraphIds::NodeColour }, mivo::valuetree::AsyncMode::Asynchronous,
                                  [this] (const juce::Identifier& id, const juce::var&)
                                  {
                                      repaint();

                                      if (id == GraphIds::NodeColour)
                                          if (auto* g = findGraph())
                                              g->repaint();
                                  });
}

NodeComponent::~NodeComponent()
{
    // Must run before node is cleared, because getNetwork goes through node and would return null,
    // leaving this box registered with the network.
    if (auto* network = getNetwork())
        network->removeSelectionListener (this);

    node = nullptr;
    masterReference.clear();
}

juce::Colour NodeComponent::getHeaderColour() const
{
    // Checked in order of priority: the root takes its processor's colour or grey, then an error
    // gives red, then a custom colour counts if its alpha is not zero. 0x00336699 >> 24 is 0, so
    // it falls through to the default, which is translucent during a drag.
    if (isRoot())
    {
        if (auto* network = getNetwork())
            if (auto* p = dynamic_cast<mivo::Processor*> (network->getParentHolder()))
                return p->getColour();

        return juce::Colour (0xff555555);
    }

    if (auto* network = getNetwork())
        if (network->getExceptionHandler().getErrorMessage (node.get()).isNotEmpty())
            return juce::Colour (0xffff0000);

    if ((header.getColour() >> 24) != 0)
        return juce::Colour (header.getColour());

    return juce::Colour (header.isDragging() ? 0x88444444 : 0xff555555);
}

void NodeComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff353535));

    const int top = juce::jmin (getHeight(), headerHeight);
    // The shade is at most 15 pixels and shrinks with the body: a box 30 high gets 6, one of 24 or
    // less gets none.
    const int shade = juce::jmin (15, getHeight() - top);

    if (shade > 0)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.15f), 0.0f, (float) top,
                                                 juce::Colours::transparentBlack, 0.0f, (float) (top + shade), false));
        g.fillRect (0, top, getWidth(), shade);
    }

    g.setColour (getHeaderColour());
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colour (0x69181818));
    g.drawRect (2, headerHeight + 1, juce::jmax (0, getWidth() - 4), juce::jmax (0, getHeight() - headerHeight - 3), 1);
}

void NodeComponent::paintOverChildren (juce::Graphics& g)
{
    auto* network = getNetwork();

    if (network == nullptr)
        return;

    if (isRoot() && network->getProjectNodeHolder().isEnabled())
    {
        // These overlays are painted after the children, which would otherwise cover them. While
        // the parameters are shown, the top 86 pixels of the body stay uncovered.
        auto area = juce::Rectangle<int> (1, headerHeight + 1, getWidth() - 2, getHeight() - 2 - headerHeight);

        if (header.parameterButton.getToggleState())
            area.removeFromTop (juce::jmin (area.getHeight(), 86));

        g.setColour (juce::Colour (0xee171717));
        g.fillRect (area);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.setFont (titleFont());
        g.drawText ("Using the project DLL node", area, juce::Justification::centred, true);
    }

    if (isSelected())
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.drawRect (getLocalBounds(), 1);
    }

    if (isBeingCopied())
    {
        auto p = header.factory.createPath ("newnode");
        const auto c = getLocalBounds().getCentre().toFloat();
        p.scaleToFit (c.x - 16.0f, c.y - 16.0f, 32.0f, 32.0f, true);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
        g.fillPath (p);
    }

    const auto error = network->getExceptionHandler().getErrorMessage (node.get());

    // Drawn last, so an error lies over the selection frame, the copy icon and the project node
    // notice.
    if (error.isNotEmpty())
    {
        g.setColour (juce::Colour (0xaa683333));
        g.drawRect (1, 1, getWidth() - 2, getHeight() - 2, 1);
        g.fillRect (1, headerHeight + 1, getWidth() - 2, juce::jmax (0, getHeight() - headerHeight - 2));
        g.setColour (juce::Colours::white);
        g.setFont (titleFont());
        g.drawFittedText (error, juce::Rectangle<int> (20, headerHeight + 20, juce::jmax (0, getWidth() - 40), juce::jmax (0, getHeight() - headerHeight - 40)),
                          juce::Justification::topLeft, 8);
    }
}

void NodeComponent::resized()
{
    header.setBounds (0, 0, getWidth(), juce::jmin (getHeight(), headerHeight));

    if (embeddedNetworkBar != nullptr)
        embeddedNetworkBar->setBounds (0, headerHeight, getWidth(), juce::jlimit (0, EmbeddedNetworkBar::defaultHeight, getHeight() - headerHeight));
}

void NodeComponent::selectionChanged (const juce::Array<NodeBase::WeakPtr>& selection)
{
    bool selected = false;

    for (auto& w : selection)
        if (w.get() == node.get())
            selected = true;

    // The last state is kept so that a box repaints only when its own selection has changed.
    if (selected != wasSelected)
    {
        wasSelected = selected;
        repaint();
    }
}

juce::String NodeComponent::getLink (const juce::String& factoryPath)
{
    return "scriptnode/list/" + factoryPath.replaceCharacter ('.', '/') + "/";
}

mivo::MarkdownLinkRecord NodeComponent::getDocumentationLink() const
{
    if (node == nullptr)
        return {};

    return mivo::MarkdownLinkRecord (getLink (dataReference[GraphIds::FactoryPath].toString()), mivo::MarkdownLinkRecord::UnresolvedPage);
}

DspNetworkGraph* NodeComponent::findGraph() const
{
    return findParentComponentOfClass<DspNetworkGraph>();
}

bool NodeComponent::isSelected() const
{
    auto* network = getNetwork();
    return network != nullptr && network->isSelected (node.get());
}

bool NodeComponent::isRoot() const
{
    auto* network = getNetwork();
    return network != nullptr && node != nullptr && network->getRootNode() == node.get();
}

bool NodeComponent::isBeingCopied() const
{
    // Both must hold: the graph drags this very box and is set to drop copies. Other boxes answer
    // false during the same drag.
    if (auto* g = findGraph())
        return g->getDraggedComponent() == this && g->isDroppingCopies();

    return false;
}
} // namespace scriptnode

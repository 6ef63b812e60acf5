/*
 * Implements the graph's tool bar, the commands behind its buttons and the bookmarks of a network.
 * A static table ties a button id to its action, state and enabled functions, and setupButton
 * copies them into a button of the same name. Button states are refreshed by a timer that repaints
 * only the buttons reporting a change. Bookmarks live in the network's value tree as a name and a
 * list of node ids; the combo box mirrors that list and adds one entry for creating a bookmark.
 * Whenever the network changes, rebuild has to run, since the buttons, the box and the listener
 * all belong to one network.
 */
#include "dsp_network/editor/graph/GraphToolbar.h"

#include "controller/MainController.h"
#include "dsp_network/editor/graph/ParameterPopup.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/dialogs/MessageBoxes.h"

namespace scriptnode
{
namespace
{
using Actions = DspNetworkGraph::Actions;

/** What a bar button does: its tooltip and its three functions. */
struct Command
{
    const char* id;
    const char* tooltip;
    // The state and enabled functions may be empty, as many table entries leave them out.
    GraphActionButton::Function action, state, enabled;
};

bool noAction (DspNetworkGraph&) { return false; }

bool hasErrors (DspNetworkGraph& g) { return ! g.getNetwork()->getExceptionHandler().isEmpty(); }

bool isDebugged (DspNetworkGraph& g)
{
    auto* h = g.getNetwork()->getParentHolder();
    return h != nullptr && h->getDebuggedNetwork() == g.getNetwork();
}

NodeBase* firstOf (DspNetworkGraph& g)
{
    const auto& s = g.getNetwork()->getSelection();
    return s.isEmpty() ? nullptr : s.getFirst().get();
}

// Built once, on the first call. The table holds more commands than the bar shows; rebuild picks
// the ids that become buttons. The toggle entries read their state from the graph or network at
// call time, so nothing is cached here. The "bypass" entry is lit while the first selected node is
// active, not while it is bypassed.
const std::vector<Command>& commands()
{
    static const std::vector<Command> list = {
        { "probe", "Enable parameter list selection", Actions::toggleProbeMode, [] (DspNetworkGraph& g) { return g.parameterListSelection; }, {} },
        { "save", "", noAction, {}, {} },
        { "signal", "Display the signal flow in the cables", Actions::toggleSignalDisplay, [] (DspNetworkGraph& g) { return g.getNetwork()->signalDisplayEnabled; }, {} },
        { "export", "Export the node and all references SNEX files as snippet", Actions::toggleFreeze, Actions::isFrozen, Actions::canFreeze },
        { "parameters", "Show all parameters in a popup", Actions::showParameterPopup, {}, {} },
        { "eject", "Unload this Network", noAction, {}, {} },
        { "colour", "Randomize colours for selection", Actions::setRandomColour, {}, Actions::hasSelection },
        { "cable", "Show / Hide cables [C]", Actions::toggleCableDisplay, [] (DspNetworkGraph& g) { return g.cablesVisible; }, {} },
        { "swap-orientation", "Swap the orientation of the selected containers", Actions::swapOrientation, {}, Actions::hasSelection },
        { "profile", "Activate CPU profiling", Actions::toggleCpuProfiling, [] (DspNetworkGraph& g) { return g.getNetwork()->enableProfiling.load(); }, {} },
        { "debug", "Debug this network", noAction, isDebugged, {} },
        { "error", "Select nodes with error", Actions::selectNodesWithError, hasErrors, hasErrors },
        { "zoom", "Reset Zoom (Ctrl+Backspace)", Actions::zoomToFitAll, {}, {} },
        { "fold", "Fold the selected nodes [F]", Actions::foldSelection, [] (DspNetworkGraph& g) { auto* n = firstOf (g); return n != nullptr && n->isFolded(); }, Actions::hasSelection },
        { "foldunselected", "Folds all unselected nodes", Actions::foldUnselectedNodes, {}, Actions::hasSelection },
        { "deselect", "Deselect all nodes [Esc]", Actions::deselectAll, {}, Actions::hasSelection },
        { "undo", "Undo the last action [Ctrl+Z]", Actions::undo, {}, {} },
        { "redo", "Redo the last action [Ctrl+Y]", Actions::redo, {}, {} },
        { "copy", "Copy nodes to clipboard [Ctrl+C]", Actions::copyToClipboard, {}, Actions::hasSelection },
        { "delete", "Delete selected nodes [Del]", Actions::deleteSelection, {}, Actions::hasSelection },
        { "duplicate", "Duplicate node [Ctrl+D]", Actions::duplicateSelection, {}, Actions::hasSelection },
        { "bypass", "Bypass the selected nodes", Actions::toggleBypass, [] (DspNetworkGraph& g) { auto* n = firstOf (g); return n != nullptr && ! n->isBypassed(); }, Actions::hasSelection },
        { "goto", "", Actions::gotoNode, {}, Actions::hasSelection },
        { "wrap", "", Actions::showWrapMenu, {}, Actions::hasSelection },
        { "properties", "Show node properties [P]", Actions::editNodeProperties, {}, {} },
        { "add", "Create node after selection [N]", Actions::addNewNode, {}, Actions::hasSelection },
    };

    return list;
}

/** The network of the first selected node's embedded link, or the graph's own network without a selection. */
DspNetwork* freezeTarget (DspNetworkGraph& g, bool& hasSelection)
{
    auto* network = g.getNetwork();
    hasSelection = network != nullptr && ! network->getSelection().isEmpty();

    if (! hasSelection)
        return network;

    // With a selection the graph's own network is no fallback: if the first node embeds no network
    // the result is null, and the freeze command is disabled.
    auto* n = network->getSelection().getFirst().get();
    return n != nullptr ? n->getEmbeddedNetwork() : nullptr;
}
} // namespace

//==============================================================================
bool DspNetworkGraph::Actions::hasSelection (DspNetworkGraph& g)
{
    return g.getNetwork() != nullptr && ! g.getNetwork()->getSelection().isEmpty();
}

bool DspNetworkGraph::Actions::toggleProbeMode (DspNetworkGraph& g)
{
    g.toggleParameterListSelection();
    return true;
}

bool DspNetworkGraph::Actions::toggleSignalDisplay (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
        n->signalDisplayEnabled = ! n->signalDisplayEnabled;

    g.repaint();
    return true;
}

bool DspNetworkGraph::Actions::toggleCpuProfiling (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
    {
        // The flag and the repainter change together, so the graph is redrawn periodically only
        // while profiling is on.
        const bool wasOn = n->enableProfiling.load();
        n->enableProfiling.store (! wasOn);

        if (wasOn)
            g.periodicRepainter = nullptr;
        else
        {
            auto* mc = n->getMainController();
            g.periodicRepainter = std::make_unique<PeriodicRepainter> (g, mc != nullptr ? mc->getPooledUIUpdater() : nullptr);
            g.periodicRepainter->start();
        }
    }

    g.repaint();
    return true;
}

bool DspNetworkGraph::Actions::isFrozen (DspNetworkGraph& g)
{
    bool selection = false;
    auto* n = freezeTarget (g, selection);
    return n != nullptr && n->getProjectNodeHolder().isEnabled();
}

// The export button needs a target whose project nodes are loaded, whether or not they are in use
// at the moment; isFrozen reports the latter.
bool DspNetworkGraph::Actions::canFreeze (DspNetworkGraph& g)
{
    bool selection = false;
    auto* n = freezeTarget (g, selection);
    return n != nullptr && n->getProjectNodeHolder().isLoaded();
}

bool DspNetworkGraph::Actions::toggleFreeze (DspNetworkGraph& g)
{
    bool selection = false;
    auto* target = freezeTarget (g, selection);

    if (target == nullptr || ! target->getProjectNodeHolder().isLoaded())
        return true;

    if (selection)
    {
        // The new value comes from the first node's network and is written to the whole selection,
        // so a mixed selection ends up uniform. The loop works on a copy, so a change to the
        // selection while properties are set cannot disturb it.
        const bool frozen = ! target->getProjectNodeHolder().isEnabled();
        const auto list = g.getNetwork()->getSelection();

        for (auto& w : list)
            if (auto* n = w.get())
                n->setNodeProperty (GraphIds::Frozen, frozen);
    }
    else
    {
        target->setUseFrozenNode (! target->getProjectNodeHolder().isEnabled());
        g.repaint();
    }

    return true;
}

bool DspNetworkGraph::Actions::showParameterPopup (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    auto popup = std::make_unique<ParameterPopup> (network);
    auto* bar = g.findParentComponentOfClass<GraphToolbar>();
    juce::Component* anchor = &g;

    // The popup points at the button if the bar has one, otherwise at the graph.
    if (bar != nullptr)
        if (auto* b = bar->getButton ("parameters"))
            anchor = b;

    if (auto* tile = g.findParentComponentOfClass<mivo::FloatingTile>())
    {
        tile->showComponentInRootPopup (std::move (popup), anchor, { 12, 24 });
        return true;
    }

    // A graph shown outside any tile still has its own viewport to open popups over.
    auto* vp = bar != nullptr ? &bar->getCanvas() : g.findParentComponentOfClass<mivo::ZoomableViewport>();

    if (vp != nullptr)
    {
        const auto target = vp->getLocalArea (anchor, juce::Rectangle<int> (12, 24, 1, 1));
        // The viewport takes a raw pointer, so ownership is released only here. With neither a
        // tile nor a viewport, the unique pointer deletes the popup on return.
        vp->showPopup (popup.release(), target);
    }

    return true;
}

// Creates the list on first use, so callers can rely on a valid tree to read, extend or listen to.
juce::ValueTree DspNetworkGraph::Actions::getBookmarks (DspNetwork& network)
{
    auto data = network.getValueTree();
    auto b = data.getChildWithName (GraphIds::Bookmarks);

    if (! b.isValid())
    {
        b = juce::ValueTree (GraphIds::Bookmarks);
        data.addChild (b, -1, network.getUndoManager());
    }

    return b;
}

// Returns the position of the bookmark in the list, or -1 for an empty name. A name that already
// exists keeps its position and gets the new selection as its value.
int DspNetworkGraph::Actions::storeBookmark (DspNetwork& network, const juce::String& name)
{
    if (name.isEmpty())
        return -1;

    auto list = getBookmarks (network);
    juce::StringArray ids;

    for (auto& w : network.getSelection())
        if (auto* n = w.get())
            ids.add (n->getId());

    // Selected nodes "osc1" and "gain2" are stored as "osc1;gain2"; comboBoxChanged splits the
    // text at the same character.
    const auto value = ids.joinIntoString (";");

    for (int i = 0; i < list.getNumChildren(); ++i)
    {
        if (list.getChild (i)[GraphIds::ID].toString() == name)
        {
            list.getChild (i).setProperty (GraphIds::Value, value, network.getUndoManager());
            return i;
        }
    }

    juce::ValueTree b (GraphIds::Bookmark);
    // Both properties are set before the bookmark joins the list, so listeners on the list see a
    // complete child.
    b.setProperty (GraphIds::ID, name, nullptr);
    b.setProperty (GraphIds::Value, value, nullptr);
    list.addChild (b, -1, nullptr);
    return list.getNumChildren() - 1;
}

// The onDone function is optional and receives the index from storeBookmark, which is -1 if the
// name was left empty.
void DspNetworkGraph::Actions::addBookmark (DspNetwork& network, std::function<void (int)> onDone)
{
    DspNetwork::Ptr safe (&network);

    mivo::showNameInputBox ("Bookmark", "Enter the name for the bookmark", [safe, onDone] (juce::String name)
                            {
                                const int index = storeBookmark (*safe, name);

                                if (onDone)
                                    onDone (index);
                            });
}

bool DspNetworkGraph::Actions::showBookmark (DspNetworkGraph& g, const juce::StringArray& ids)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return false;

    network->deselectAll();

    // Ids that no longer name a node are skipped. The shift modifier adds to the selection, so the
    // nodes found are collected before the rest is folded.
    for (const auto& id : ids)
        if (auto* n = network->getNodeWithId (id))
            network->addToSelection (n, DspNetwork::ShiftModifier);

    return foldUnselectedNodes (g);
}

//==============================================================================
GraphActionButton::GraphActionButton (DspNetworkGraph& g, const juce::String& id)
    : Base (&g, id), network (g.getNetwork())
{
    // The button remembers the network it registered with, and the destructor unregisters from
    // that one instead of asking the graph again.
    if (network != nullptr)
        network->addSelectionListener (this);
}

GraphActionButton::~GraphActionButton()
{
    if (network != nullptr)
        network->removeSelectionListener (this);
}

// Draws a frame with the first letter of the id as a capital, so "zoom" shows "Z". The colour is
// whatever the caller has set.
void GraphActionButton::paintWithoutIcon (juce::Graphics& g, juce::Rectangle<float> area)
{
    area = area.expanded (1.0f);
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (getName().substring (0, 1).toUpperCase(), area, juce::Justification::centred);
}

//==============================================================================
GraphToolbar::GraphToolbar (DspNetworkGraph* graphToShow)
    : canvas (graphToShow), network (graphToShow->getNetwork())
{
    addAndMakeVisible (canvas);
    rebuild();
    startTimer (refreshIntervalMs);
}

GraphToolbar::~GraphToolbar()
{
    // The timer and the bookmark listener go first, so neither can call into the bar while its
    // items are being deleted.
    stopTimer();
    bookmarks.removeListener (this);
    items.clear();
}

void GraphToolbar::setupButton (GraphActionButton& b)
{
    // A name that is not in the table leaves the button without functions and tooltip.
    for (const auto& c : commands())
    {
        if (b.getName() == c.id)
        {
            b.actionFunction = c.action;
            b.stateFunction = c.state;
            b.enabledFunction = c.enabled;
            b.setTooltip (c.tooltip);
        }
    }

    if (b.getName() == "error")
        b.setColour (GraphActionButton::onColourId, juce::Colour (0xffaa4444));
}

// Null is a normal result: "export", for example, is in the bar only if the network's project
// nodes are loaded.
GraphActionButton* GraphToolbar::getButton (const juce::String& id) const
{
    for (auto* c : items)
        if (auto* b = dynamic_cast<GraphActionButton*> (c); b != nullptr && b->getName() == id)
            return b;

    return nullptr;
}

void GraphToolbar::addButton (const juce::String& id)
{
    // The graph is dereferenced without a check; rebuild gets here only after it has found a
    // network, which implies a graph.
    auto* b = new GraphActionButton (*getGraph(), id);
    setupButton (*b);
    items.add (b);
    addAndMakeVisible (b);
}

void GraphToolbar::addSpacer()
{
    auto* s = items.add (new juce::Component());
    s->setSize (spacerWidth, barHeight);
    addAndMakeVisible (s);
}

void GraphToolbar::rebuild()
{
    // Detached before the tree is replaced further down, because assigning to a ValueTree that has
    // listeners sends them a redirect callback.
    bookmarks.removeListener (this);
    items.clear();
    // The box is owned by the items and was just deleted with them, so the plain pointer must be
    // cleared before anything tests it.
    bookmarkBox = nullptr;
    network = getGraph() != nullptr ? getGraph()->getNetwork() : nullptr;

    if (network == nullptr)
        return;

    addButton ("debug");

    if (network->getProjectNodeHolder().isLoaded())
        addButton ("export");

    addButton ("zoom");

    bookmarkBox = new juce::ComboBox ("Bookmarks");
    bookmarkBox->setSize (bookmarkBoxWidth, barHeight);
    bookmarkBox->addListener (this);
    items.add (bookmarkBox);
    addAndMakeVisible (bookmarkBox);

    // Shorter groups are padded with null pointers, which the inner loop skips. Each group is
    // preceded by a spacer.
    const char* groups[][5] = { { "foldunselected", "swap-orientation" },
                                { "error", "cable", "probe", "signal", "parameters" },
                                { "wrap", "colour", "profile" },
                                { "undo", "redo" },
                                { "save", "eject" },
                                { "properties" } };

    for (auto& group : groups)
    {
        addSpacer();

        for (auto* id : group)
            if (id != nullptr)
                addButton (id);
    }

    // The tree must be in place before the list is refreshed, and the layout comes last because it
    // needs the widths of all items.
    bookmarks = Actions::getBookmarks (*network);
    bookmarks.addListener (this);
    refreshBookmarkList();
    resized();
}

void GraphToolbar::refreshBookmarkList()
{
    if (bookmarkBox == nullptr)
        return;

    bookmarkBox->clear (juce::dontSendNotification);
    // Ids start at 1 because a JUCE combo box uses 0 for no selection. Two bookmarks get 1 and 2,
    // and the entry for adding one gets 3.
    int id = 1;

    for (auto b : bookmarks)
        bookmarkBox->addItem (b[GraphIds::ID].toString(), id++);

    bookmarkBox->addItem ("Add new bookmark", id);
}

void GraphToolbar::comboBoxChanged (juce::ComboBox* box)
{
    const int index = box->getSelectedItemIndex();

    if (index < 0 || network == nullptr)
        return;

    // The entry after the last bookmark adds a new one: with two bookmarks at index 0 and 1, that
    // is index 2.
    if (index == bookmarks.getNumChildren())
    {
        juce::Component::SafePointer<GraphToolbar> safe (this);
        // Cleared at once so that the add entry does not stay selected and can be chosen again if
        // the dialog is cancelled.
        box->setSelectedItemIndex (-1, juce::dontSendNotification);

        Actions::addBookmark (*network, [safe] (int stored)
                              {
                                  // The bar may be deleted, or rebuilt without a box, before the
                                  // name is entered, hence both checks. An index of -1 leaves the
                                  // box without a selection.
                                  if (safe != nullptr && safe->bookmarkBox != nullptr)
                                      safe->bookmarkBox->setSelectedItemIndex (stored, juce::dontSendNotification);
                              });
        return;
    }

    if (auto* g = getGraph())
        Actions::showBookmark (*g, juce::StringArray::fromTokens (bookmarks.getChild (index)[GraphIds::Value].toString(), ";", ""));
}

void GraphToolbar::timerCallback()
{
    if (network == nullptr)
        return;

    for (auto* c : items)
    {
        // The items also include spacers and the combo box, which the cast filters out.
        if (auto* b = dynamic_cast<GraphActionButton*> (c); b != nullptr && b->hasChanged())
        {
            b->repaint();
            ++numRefreshRepaints;
        }
    }
}

void GraphToolbar::resized()
{
    int x = 0;

    for (auto* c : items)
    {
        c->setTopLeftPosition (x, 0);
        // Items keep the width they already have and are placed from left to right; the bar does
        // not wrap or shrink them when it is too narrow.
        x += c->getWidth() + gap;
    }

    canvas.setBounds (getLocalBounds().withTrimmedTop (barHeight));
}

void GraphToolbar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff363636));
    // Only the strip behind the items is filled, since the canvas covers the rest.
    g.fillRect (getLocalBounds().removeFromTop (barHeight));
}
} // namespace scriptnode

/*
 * Shows the properties of a parameter or modulation source together with a searchable list of its
 * connections. In container mode the list holds outgoing connections, read from a child of the
 * given tree; otherwise it holds the incoming ones, gathered from the macro parameters that drive
 * this parameter, and a button offers new sources. The connections array is the model:
 * rebuildConnectionList filters it by searchTerm, creates a ConnectionEditor for each match and
 * lays them out. Work that can outlast a click, such as deleting, navigating or choosing from the
 * menu, runs in callbacks that hold weak references.
 */
#include "dsp_network/editor/properties/MacroPropertyEditor.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/containers/MacroParameter.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeColours.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/ZoomableViewport.h"

namespace scriptnode
{
namespace
{
// Uses Consolas where it is installed and JUCE's default monospaced font elsewhere.
juce::Font titleFont()
{
    const juce::String consolas ("Consolas");
    const auto family = juce::Font::findAllTypefaceNames().contains (consolas) ? consolas : juce::Font::getDefaultMonospacedFontName();
    return juce::Font (family, 15.0f, juce::Font::plain);
}
} // namespace

//==============================================================================
MacroPropertyEditor::ConnectionEditor::ConnectionEditor (NodeBase* n, juce::ValueTree connection, bool source)
    : deleteButton ("delete", this, factory), gotoButton ("goto", this, factory),
      propertyEditor (n, true, connection, { ConnectionIds::NodeId, ConnectionIds::ParameterId, ConnectionIds::Enabled }),
      node (n), data (connection), showSource (source)
{
    // The title bars take the colour of the node that the connection leads to. If the node, its
    // network or the target cannot be found, targetColour keeps its initial value.
    if (n != nullptr)
        if (auto* network = n->getRootNetwork())
            if (auto* target = network->getNodeWithId (data[ConnectionIds::NodeId].toString()))
                targetColour = findNodeColour (target->getValueTree());

    addAndMakeVisible (propertyEditor);
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (gotoButton);
    // The extra 24 pixels are the title row with the two buttons; resized() and
    // rebuildConnectionList() count on the same height.
    setSize (propertyEditor.getWidth(), propertyEditor.getHeight() + 24);
}

void MacroPropertyEditor::ConnectionEditor::resized()
{
    const int s = juce::jmin (getWidth(), 24), t = juce::jmin (getHeight(), 24);
    deleteButton.setBounds (getWidth() - s + 4, 4, juce::jmax (s - 8, 0), juce::jmax (t - 8, 0));
    gotoButton.setBounds (2, 2, 16, 16);
    propertyEditor.setBounds (0, t, getWidth(), getHeight() - t);
}

void MacroPropertyEditor::ConnectionEditor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    const auto title = getConnectionTitle (showSource, data);
    const auto font = titleFont();
    const auto row = juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 24));

    // A colour with zero alpha draws no bars.
    if ((targetColour >> 24) != 0)
    {
        auto area = row.toFloat().reduced (3.0f).reduced (0.0f, 1.0f);
        // The bars fill what the centred title leaves free. At a width of 400 and a title 100
        // wide, each side gets (400 - 115) / 2 = 142.5 pixels. The left bar then gives up 20 more,
        // so that it starts at 23, clear of the goto button that ends at 18.
        const float side = ((float) getWidth() - (font.getStringWidthFloat (title) + 15.0f)) * 0.5f;
        auto left = area.removeFromLeft (side);
        auto right = area.removeFromRight (side);
        left.removeFromLeft (20.0f);
        g.setColour (juce::Colour (targetColour));
        g.fillRoundedRectangle (left, 3.0f);
        g.fillRoundedRectangle (right, 3.0f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (title, row, juce::Justification::centred, true);
}

void MacroPropertyEditor::ConnectionEditor::buttonClicked (juce::Button* b)
{
    auto* n = node.get();

    if (n == nullptr)
        return;

    auto* network = n->getRootNetwork();

    if (network == nullptr)
        return;

    if (b == &deleteButton)
    {
        auto tree = data;
        juce::WeakReference<DspNetwork> safeNetwork (network);

        // Removing the connection can lead to this row being destroyed, so it must not happen
        // inside the button's own callback. The lambda uses its own tree handle and a weak
        // network, nothing of the row. If the connection has lost its parent by then, removeChild
        // acts on an invalid tree and does nothing.
        juce::MessageManager::callAsync ([tree, safeNetwork]() mutable
        {
            if (auto* net = safeNetwork.get())
                tree.getParent().removeChild (tree, net->getUndoManager());
        });
    }
    else if (b == &gotoButton)
    {
        auto* target = network->getNodeWithId (data[ConnectionIds::NodeId].toString());
        auto* vp = findParentComponentOfClass<mivo::ZoomableViewport>();

        // Navigation needs both an existing target and a viewport around this editor; without
        // either the click is ignored.
        if (target == nullptr || vp == nullptr)
            return;

        NodeBase::WeakPtr safeTarget (target);
        juce::Component::SafePointer<mivo::ZoomableViewport> safeViewport (vp);

        // Runs after the click has returned. Target and viewport are looked up again through weak
        // handles, since both may be deleted before the message is delivered.
        juce::MessageManager::callAsync ([safeTarget, safeViewport]
        {
            auto* t = safeTarget.get();

            if (t == nullptr || safeViewport == nullptr)
                return;

            safeViewport->showPopup (nullptr, {});

            if (auto* g = safeViewport->getContent<DspNetworkGraph>())
                if (auto* box = g->findComponentForNode (t))
                    box->grabKeyboardFocus();

            // Selection does not depend on the focus step: the target is selected even if the
            // graph has no component for it. Deselecting first replaces the old selection instead
            // of extending it.
            if (auto* net = t->getRootNetwork())
            {
                net->deselectAll();
                net->addToSelection (t, 0);
            }
        });
    }
}

//==============================================================================
MacroPropertyEditor::Content::Content (MacroPropertyEditor& p)
{
    addAndMakeVisible (searchBox);
    // The outer editor listens, not this component, and has to unregister in its destructor.
    searchBox.addListener (&p);
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x33ffffff));
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    searchBox.setFont (mivo::getBuiltInPlainFont (juce::Font (13.0f)));
    searchBox.setSelectAllWhenFocused (true);
}

void MacroPropertyEditor::Content::resized()
{
    searchBox.setBounds (24, 40, getWidth() - 24, juce::jmin (getHeight() - 40, 24));
}

void MacroPropertyEditor::Content::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (mivo::getBuiltInBoldFont (juce::Font (15.0f)));
    g.drawText ("Connections", juce::Rectangle<int> (16, 5, getWidth() - 16, juce::jmin (getHeight() - 5, 30)), juce::Justification::centred, true);
}

//==============================================================================
MacroPropertyEditor::MacroPropertyEditor (NodeBase* n, juce::ValueTree tree, const juce::Identifier& childId)
    : isContainerMode (dynamic_cast<NodeContainer*> (n) != nullptr || childId == ConnectionIds::ModulationTargets),
      node (n),
      propertyEditor (n, false, tree, {})
{
    // In container mode the connections are direct children of the list named by childId, so they
    // can be taken over as they are.
    if (isContainerMode)
    {
        connectionTree = tree.getChildWithName (childId);

        for (auto c : connectionTree)
            connections.add (c);

        childListener.setCallback (connectionTree, mivo::valuetree::AsyncMode::Asynchronous, [this] (juce::ValueTree child, bool wasAdded)
        {
            if (! wasAdded)
                connections.removeAllInstancesOf (child);

            rebuildConnectionList();
        });
    }
    else if (n != nullptr)
    {
        // Trees compare equal only if they refer to the same underlying node, so this finds the
        // very parameter that was passed in, not one with equal content. Without a match parameter
        // stays unset, the list stays empty and the add button does nothing.
        for (int i = 0; i < n->getNumParameters(); ++i)
            if (n->getParameterFromIndex (i)->getTreeWithValue() == tree)
                parameter = n->getParameterFromIndex (i);

        // A macro parameter can drive several targets, so its connections are filtered down to
        // those that lead to this parameter.
        if (parameter != nullptr)
            for (auto* source : parameter->findSourceMacroParameters())
                if (auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (source))
                    for (auto c : macro->getConnectionTree())
                        if (parameter->matchesConnectionTree (c))
                            connections.add (c);
    }

    addAndMakeVisible (propertyEditor);
    addAndMakeVisible (viewport);
    // content is a member, so the viewport must not take ownership of it.
    viewport.setViewedComponent (&content, false);

    int listHeight = getListHeight (connections.size());

    if (! isContainerMode)
    {
        addAndMakeVisible (addButton);
        addButton.addListener (this);
        // Room for the add button, the same 32 pixels that resized() cuts off at the bottom.
        listHeight += 32;
    }

    const int w = viewport.getScrollBarThickness() + propertyEditor.getWidth();
    setSize (w, listHeight + propertyEditor.getHeight());
    // Equal minimum and maximum widths leave only the height free for resizing.
    constrainer.setMinimumWidth (w);
    constrainer.setMaximumWidth (w);
    addAndMakeVisible (resizer);
    rebuildConnectionList();
}

// The rows are deleted while content, their parent component, still exists. Clearing the master
// reference makes a menu callback that is still pending find no editor.
MacroPropertyEditor::~MacroPropertyEditor()
{
    content.searchBox.removeListener (this);
    editors.clear();
    masterReference.clear();
}

// Names the far end of a connection as "node.parameter". For a source, the path climbs from the
// connection over its list to the parameter, then over the parameter list to the node. For a
// target, both ids are stored in the connection itself.
juce::String MacroPropertyEditor::getConnectionTitle (bool showSource, const juce::ValueTree& c)
{
    if (showSource)
    {
        const auto sourceParameter = c.getParent().getParent();
        const auto sourceNode = sourceParameter.getParent().getParent();
        return sourceNode[GraphIds::ID].toString() + "." + sourceParameter[GraphIds::ID].toString();
    }

    return c[ConnectionIds::NodeId].toString() + "." + c[ConnectionIds::ParameterId].toString();
}

// Replaces all rows, so no pointer to a ConnectionEditor may be kept across a call. The search box
// belongs to content and survives, which lets the user go on typing while the list changes.
void MacroPropertyEditor::rebuildConnectionList()
{
    editors.clear();

    for (auto& c : connections)
    {
        // searchTerm is already in lower case, so lowering the title makes the match ignore case.
        // An empty term lets everything through.
        if (searchTerm.isNotEmpty() && ! getConnectionTitle (! isContainerMode, c).toLowerCase().contains (searchTerm))
            continue;

        auto* e = editors.add (new ConnectionEditor (node.get(), c, ! isContainerMode));
        content.addAndMakeVisible (e);
    }

    // The first 84 pixels belong to the heading and the search box, which ends at 64. A row whose
    // properties are 60 high takes 84, so the next one starts at 84 + 84 + 10 = 178.
    int y = 84;

    for (auto* e : editors)
    {
        e->propertyEditor.setSize (400, e->propertyEditor.panel.getTotalContentHeight());
        e->setBounds (0, y, 400, e->propertyEditor.getHeight() + 24);
        y += e->getHeight() + 10;
    }

    content.setSize (propertyEditor.getWidth(), y);
    // Called directly because the visibility of viewport and resizer depends on the connections,
    // even when this component's size has not changed.
    resized();
}

void MacroPropertyEditor::resized()
{
    // Depends on all connections, not on the rows that pass the filter. Otherwise a search without
    // a hit would hide the search box along with the list.
    viewport.setVisible (! connections.isEmpty());
    resizer.setVisible (connections.size() > 2);

    propertyEditor.setTopLeftPosition (0, 0);
    const int top = juce::jmin (getHeight(), propertyEditor.getBottom());
    // The height left below the properties. With a height of 300 and properties of 100, 200
    // remain; the add button takes 32 and the viewport gets 168. The minimums keep the sizes from
    // going negative in a small window.
    int r = getHeight() - top;

    if (! isContainerMode)
    {
        const int b = juce::jmin (r, 32);
        addButton.setBounds (0, getHeight() - b, getWidth(), b);
        r -= b;
    }

    viewport.setBounds (0, top, getWidth(), r);
    const int s = juce::jmin (viewport.getScrollBarThickness(), getWidth(), getHeight());
    resizer.setBounds (getWidth() - s, getHeight() - s, s, s);
}

void MacroPropertyEditor::textEditorTextChanged (juce::TextEditor& e)
{
    searchTerm = e.getText().toLowerCase();
    rebuildConnectionList();
}

// Collects possible sources by walking up from the parent node, innermost container first: the
// parameters of every ancestor, and the modulation sources among the direct children of those that
// are containers. The item ids are positions within each group.
juce::PopupMenu MacroPropertyEditor::createAddConnectionMenu (juce::Array<MenuEntry>& entries) const
{
    entries.clear();
    juce::Array<MenuEntry> macros, modulations;

    if (auto* n = node.get())
        for (auto* c = n->getParentNode(); c != nullptr; c = c->getParentNode())
        {
            if (auto* container = dynamic_cast<NodeContainer*> (c))
                for (int i = 0; i < container->getNumChildNodes(); ++i)
                    if (auto* child = dynamic_cast<ModulationSourceNode*> (container->getChildNode (i)))
                        modulations.add ({ c->getId(), child->getId(), true });

            for (int i = 0; i < c->getNumParameters(); ++i)
                macros.add ({ c->getId(), c->getParameterFromIndex (i)->getId(), false });
        }

    juce::PopupMenu m;

    if (! macros.isEmpty())
    {
        m.addSectionHeader ("Connect to Macro Parameter");

        for (int i = 0; i < macros.size(); ++i)
            m.addItem (macroMenuOffset + i, macros[i].containerId + macros[i].sourceId);
    }

    if (! modulations.isEmpty())
    {
        m.addSectionHeader ("Connect to Modulation");

        for (int i = 0; i < modulations.size(); ++i)
            m.addItem (modulationMenuOffset + i, modulations[i].containerId + modulations[i].sourceId);
    }

    // Macros go before modulations, each in menu order. applyMenuResult splits them by
    // isModulation, which keeps that order and so restores the positions behind the ids.
    entries.addArray (macros);
    entries.addArray (modulations);
    return m;
}

// Turns an item id back into an entry and connects it: macroMenuOffset + 2 picks the third macro.
// A result outside both groups is ignored. A modulation source is described by its node id alone,
// a macro by its container and parameter ids.
void MacroPropertyEditor::applyMenuResult (int result, const juce::Array<MenuEntry>& entries)
{
    if (parameter == nullptr)
        return;

    juce::Array<MenuEntry> macros, modulations;

    for (auto& e : entries)
        (e.isModulation ? modulations : macros).add (e);

    if (result >= modulationMenuOffset && juce::isPositiveAndBelow (result - modulationMenuOffset, modulations.size()))
        parameter->addConnectionFrom (createDragDescription (modulations[result - modulationMenuOffset].sourceId, {}, true));
    else if (result >= macroMenuOffset && result < modulationMenuOffset && juce::isPositiveAndBelow (result - macroMenuOffset, macros.size()))
        parameter->addConnectionFrom (createDragDescription (macros[result - macroMenuOffset].containerId,
                                                             macros[result - macroMenuOffset].sourceId, false));
}

void MacroPropertyEditor::buttonClicked (juce::Button* b)
{
    if (b != &addButton || parameter == nullptr)
        return;

    // The menu returns before the user has chosen, so the entries are shared with the callback to
    // keep them alive. They also stay as they were when the menu was built, even if the graph
    // changes while it is open.
    auto entries = std::make_shared<juce::Array<MenuEntry>>();
    auto menu = createAddConnectionMenu (*entries);
    juce::WeakReference<MacroPropertyEditor> safeThis (this);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton), [safeThis, entries] (int result)
    {
        if (auto* e = safeThis.get())
            e->applyMenuResult (result, *entries);
    });
}
} // namespace scriptnode

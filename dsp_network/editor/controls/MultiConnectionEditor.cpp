/*
 * Lists the connections of a dynamic_list in columns, one for each output that has some. A column
 * is a viewport around an OutputEditor, which stacks one row per child of the slot's "Connections"
 * tree. Deleting a connection only changes that tree, and the output editor's asynchronous
 * listener then brings the rows back in line with it. The set of columns is fixed when the outer
 * editor is built: later changes alter the rows inside a column but do not add or remove columns.
 */
#include "dsp_network/editor/controls/MultiConnectionEditor.h"

#include "dsp_network/network/GraphIds.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode::parameter::ui
{
namespace
{
/** The slot tree's "Connections", created (with undo while it is on) when missing. */
juce::ValueTree getConnectionsOf (juce::ValueTree slotTree, NodeBase* node)
{
    return slotTree.getOrCreateChildWithName (GraphIds::Connections, node != nullptr ? node->getUndoManager() : nullptr);
}
} // namespace

//==============================================================================
dynamic_list_editor::MultiConnectionEditor::ConnectionEditor::ConnectionEditor (NodeBase* n, juce::ValueTree connection, int index,
                                                                                int num)
    : outputIndex (index),
      numOutputs (num),
      node (n),
      data (connection),
      propertyEditor (n, true, data, { GraphIds::NodeId, GraphIds::ParameterId, MIVO_STATIC_ID("Enabled") }, true),
      deleteButton ("delete", this, factory)
{
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (propertyEditor);
    // The extra 24 pixels are the title strip that paint() and resized() also count on. The size
    // is set last because it triggers resized(), which places both children.
    setSize (propertyEditor.getWidth(), propertyEditor.getHeight() + 24);
}

// The check for 0 avoids a division by zero for a slot whose tree has no parent. With four outputs
// the hues are 0.2, 0.35, 0.5 and 0.65.
juce::Colour dynamic_list_editor::MultiConnectionEditor::ConnectionEditor::getBadgeColour (int index, int num)
{
    if (num == 0)
        return juce::Colours::transparentBlack;

    return juce::Colour::fromHSV ((float) index / (float) num * 0.6f + 0.2f, 0.3f, 1.0f, 1.0f).withAlpha ((juce::uint8) 0x66);
}

juce::String dynamic_list_editor::MultiConnectionEditor::ConnectionEditor::getTitle() const
{
    return data[GraphIds::NodeId].toString() + "." + data[GraphIds::ParameterId].toString();
}

void dynamic_list_editor::MultiConnectionEditor::ConnectionEditor::paint (juce::Graphics& g)
{
    const float T = (float) juce::jmin (getHeight(), 24);
    const float f = juce::jmin ((float) getWidth(), T);

    g.setColour (getBadgeColour (outputIndex, numOutputs));
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (f - 2.0f, 0.0f), juce::jmax (T - 2.0f, 0.0f), 2.0f);

    g.setColour (juce::Colours::white);
    g.setFont (mivo::getBuiltInBoldFont (juce::Font (14.0f)));
    g.drawText (getTitle(), juce::Rectangle<float> (f, 0.0f, juce::jmax (0.0f, (float) getWidth() - f), T), juce::Justification::centred, true);
}

void dynamic_list_editor::MultiConnectionEditor::ConnectionEditor::resized()
{
    const int s = juce::jmin (getWidth(), 24);
    const int t = juce::jmin (getHeight(), 24);
    // A square at the right end of the title strip with a margin of 2: in a row 400 wide it is 20
    // x 20 at x 378.
    deleteButton.setBounds (getWidth() - s + 2, 2, juce::jmax (s - 4, 0), juce::jmax (t - 4, 0));
    propertyEditor.setBounds (0, t, getWidth(), getHeight() - t);
}

void dynamic_list_editor::MultiConnectionEditor::ConnectionEditor::buttonClicked (juce::Button*)
{
    auto parent = data.getParent();

    // A connection already taken out of its list has no parent. That can happen on a second click
    // before the rows are rebuilt.
    if (! parent.isValid())
        return;

    // The row stays until the output editor's listener rebuilds the rows, after this callback.
    auto* n = node.get();
    parent.removeChild (parent.indexOf (data), n != nullptr ? n->getUndoManager() : nullptr);
}

//==============================================================================
dynamic_list_editor::MultiConnectionEditor::OutputEditor::OutputEditor (dynamic_list::MultiOutputSlot& s, int index, int num)
    : outputIndex (index),
      numOutputs (num),
      slot (&s),
      slotTree (s.getSwitchTarget()),
      node (s.getParentNode())
{
    // Called directly once, because WrappedOutputEditor reads the row count and height right after
    // construction. Later changes must arrive asynchronously: a delete comes from a button inside
    // a row, and rebuilding at that moment would destroy the row during its own callback.
    rebuildRows ({}, true);
    childListener.setCallback (getConnectionsOf (slotTree, node.get()), mivo::valuetree::AsyncMode::Asynchronous,
                               [this] (juce::ValueTree t, bool added) { rebuildRows (t, added); });
}

// Ignores which child was reported and compares the whole list, so several reports of one change
// lead to one rebuild. The trees are compared by identity, not content: an edited property keeps
// its row, while a changed order rebuilds the rows.
void dynamic_list_editor::MultiConnectionEditor::OutputEditor::rebuildRows (juce::ValueTree, bool)
{
    auto connections = getConnectionsOf (slotTree, node.get());

    // The listener reports each child of a change: rows that already match the list stay.
    bool same = connections.getNumChildren() == editors.size();

    for (int i = 0; same && i < editors.size(); ++i)
        same = editors[i]->data == connections.getChild (i);

    // An empty list matches the empty rows from the start. The built flag still lets the first
    // call through, so that the size gets set.
    if (same && built)
        return;

    built = true;

    editors.clear();
    int y = 0;

    for (auto c : connections)
    {
        auto* e = editors.add (new ConnectionEditor (node.get(), c, outputIndex, numOutputs));
        e->setTopLeftPosition (0, y);
        addAndMakeVisible (e);
        y += e->getHeight();
    }

    // The rows are 16 pixels narrower than the 416 of their column, and the height is the sum of
    // the rows, which the viewport scrolls when it exceeds 500.
    setSize (400, y);
}

//==============================================================================
dynamic_list_editor::MultiConnectionEditor::WrappedOutputEditor::WrappedOutputEditor (dynamic_list::MultiOutputSlot& slot)
    : viewport (juce::String())
{
    auto tree = slot.getSwitchTarget();
    auto parent = tree.getParent();
    // Without a parent the index stays -1 and the count passed on below is 0, for which
    // getBadgeColour() returns a transparent colour.
    outputIndex = parent.isValid() ? parent.indexOf (tree) : -1;

    setName ("Output " + juce::String (outputIndex + 1));

    auto* editor = new OutputEditor (slot, outputIndex, parent.getNumChildren());
    // The true hands ownership of the editor to the viewport, which deletes it.
    viewport.setViewedComponent (editor, true);
    addAndMakeVisible (viewport);

    hasConnections = editor->getNumRows() > 0;
    setSize (416, juce::jmin (editor->getHeight(), 500));
}

void dynamic_list_editor::MultiConnectionEditor::WrappedOutputEditor::resized()
{
    viewport.setBounds (getLocalBounds());
}

//==============================================================================
dynamic_list_editor::MultiConnectionEditor::MultiConnectionEditor (dynamic_list* list)
{
    setName ("Edit Connections");
    int height = 0;

    for (int i = 0; list != nullptr && i < list->countOutputs(); ++i)
    {
        if (auto* slot = list->getOutput (i))
        {
            // Whether an output has connections is known only once its column is built, so the
            // unique_ptr frees the columns that are skipped. The others are released to
            // outputEditors, which owns them from then on.
            std::unique_ptr<WrappedOutputEditor> e (new WrappedOutputEditor (*slot));

            if (! e->hasConnections)
                continue;

            height = juce::jmax (height, e->getHeight());
            addAndMakeVisible (e.get());
            outputEditors.add (e.release());
        }
    }

    // Has to follow the loop, since resized() places the columns found in outputEditors. Three
    // columns with a tallest of 300 give 1248 x 300.
    setSize (416 * outputEditors.size(), juce::jmin (height, 500));
}

void dynamic_list_editor::MultiConnectionEditor::resized()
{
    auto area = getLocalBounds();

    // In too little width the columns on the right give way: at 1000 pixels three columns get 416,
    // 416 and 168.
    for (auto* e : outputEditors)
        e->setBounds (area.removeFromLeft (juce::jmin (416, area.getWidth())));
}
} // namespace scriptnode::parameter::ui

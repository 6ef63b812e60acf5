/*
 * Turns the properties of a value tree into rows and sizes itself to fit them. The PropertyEditor
 * constructor creates the rows first, then sets the column mode and hands them to the panel, which
 * owns them from then on. The panel places them when it is resized and reports the height they
 * need.
 */
#include "dsp_network/editor/properties/PropertyEditor.h"

#include "dsp_network/editor/properties/NodePropertyComponent.h"
#include "dsp_network/editor/properties/PropertyRows.h"
#include "dsp_network/network/GraphIds.h"

namespace scriptnode
{
void MultiColumnPropertyPanel::addRow (juce::PropertyComponent* row)
{
    addAndMakeVisible (row);
    rows.add (row);
    // The one-column height is summed here, so a row's preferred height has to be final before it
    // is added.
    totalHeight += row->getPreferredHeight();

    if (useTwoColumns)
    {
        row->setColour (juce::TextPropertyComponent::backgroundColourId, juce::Colour (0xffaaaaaa));

        if (row->getNumChildComponents() > 0)
            row->getChildComponent (0)->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffaaaaaa));
    }
}

int MultiColumnPropertyPanel::getTotalContentHeight() const
{
    if (! useTwoColumns)
        return totalHeight;

    // Each visible row with an even index starts a new line and gives it its height: five rows of
    // 25 make three lines, so 75.
    int h = 0, visibleIndex = 0;

    for (auto* r : rows)
        if (r->isVisible())
            if (visibleIndex++ % 2 == 0)
                h += r->getPreferredHeight();

    return h;
}

void MultiColumnPropertyPanel::resized()
{
    if (! useTwoColumns)
    {
        int y = 0;

        for (auto* r : rows)
            if (r->isVisible())
            {
                r->setBounds (0, y, getWidth(), r->getPreferredHeight());
                y += r->getPreferredHeight();
            }

        return;
    }

    const int half = getWidth() / 2;
    int y = 0, column = 0;

    for (auto* r : rows)
    {
        if (! r->isVisible())
            continue;

        r->setBounds (column * half, y, half, r->getPreferredHeight());

        // Moves down only once the right column is filled. At a width of 400, three rows of 25
        // start at (0, 0), (200, 0) and (0, 25).
        if (column == 1)
            y += r->getPreferredHeight();

        column = 1 - column;
    }

    if (rows.size() % 2 == 1)
        if (auto* last = rows.getLast())
            last->setSize (getWidth(), last->getHeight());
}

PropertyEditor::PropertyEditor (NodeBase* node, bool useTwoColumns, juce::ValueTree tree, juce::Array<juce::Identifier> hiddenIds)
    : PropertyEditor (node, useTwoColumns, std::move (tree), std::move (hiddenIds), false)
{
}

PropertyEditor::PropertyEditor (NodeBase* node, bool useTwoColumns, juce::ValueTree tree, juce::Array<juce::Identifier> hiddenIds,
                                bool withNodeProperties)
{
    laf.setColour (juce::PropertyComponent::backgroundColourId, juce::Colour (0x00000000));
    auto* um = node != nullptr ? node->getUndoManager (false) : nullptr;

    juce::Array<juce::PropertyComponent*> newRows;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto id = tree.getPropertyName (i);

        if (! hiddenIds.contains (id))
            newRows.add (createPropertyComponent (tree, id, um));
    }

    // The conditions are tested before the child is looked up, so a two-column editor does not
    // create an empty list in the node's tree.
    if (withNodeProperties && ! useTwoColumns && node != nullptr)
        for (auto p : node->getValueTree().getOrCreateChildWithName (GraphIds::Properties, um))
            newRows.add (new NodePropertyComponent (p, node));

    // Must precede addRow, which reads the flag to decide on the row colours; the panel starts out
    // with two columns.
    panel.useTwoColumns = useTwoColumns;

    for (auto* r : newRows)
        panel.addRow (r);

    addAndMakeVisible (panel);
    panel.setLookAndFeel (&laf);
    // Comes last because it triggers the layout, which only reaches rows that are already in the
    // panel.
    setSize (400, panel.getTotalContentHeight());
}

PropertyEditor::~PropertyEditor()
{
    panel.setLookAndFeel (nullptr);
}
} // namespace scriptnode

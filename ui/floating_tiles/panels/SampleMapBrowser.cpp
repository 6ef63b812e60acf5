/*
 * Shows a tree of entries as list columns in which each choice feeds the column to its right. A
 * selection travels from the list through ColumnModel::selectedRowsChanged to rowChosen, which
 * fills the next column and then passes the entry's "ID" to a script component. That component is
 * found through the popup's attached component or the parent tile. The script processor is held
 * weakly and looked up in the constructor, then again on hierarchy changes while it is still null.
 */
#include "ui/floating_tiles/panels/SampleMapBrowser.h"

#include "modules/core/Processor.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/view/ScriptContentComponent.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

namespace mivo
{
// ColumnModel --------------------------------------------------------------------------------

SampleMapBrowser::ColumnModel::ColumnModel(SampleMapBrowser& b, int i) : browser(b), index(i)
{
    font = BuiltInTypefaces::sansBold.withHeight(16.0f);
}

int SampleMapBrowser::ColumnModel::getNumRows()
{
    return data.isValid() ? data.getNumChildren() : 0;
}

void SampleMapBrowser::ColumnModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The row is inset by one pixel at top and bottom, so two neighbouring highlights stay two
    // pixels apart.
    const juce::Rectangle<int> r(0, 1, width, height - 2);

    // The cast selects the 8-bit overload of withAlpha, as a plain int would be ambiguous with the
    // float one. The colour for unselected rows has zero alpha and leaves the background visible.
    g.setColour(selected ? highlightColour.withAlpha((juce::uint8) 0x4c) : juce::Colour(0x00222222));
    g.fillRect(r);

    if (selected)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x66));
        g.drawRect(r, 1);
    }

    g.setColour(juce::Colours::white);
    g.setFont(font.withHeight(16.0f));
    g.drawText(data.getChild(row).getProperty("Name").toString(), 10, 0, width - 20, height,
               juce::Justification::centredLeft, true);
}

void SampleMapBrowser::ColumnModel::selectedRowsChanged(int lastRowSelected)
{
    // The list reports -1 when its selection is cleared, as Column::setData does, so refilling a
    // column does not count as a choice.
    if (lastRowSelected >= 0)
        browser.rowChosen(index, lastRowSelected);
}

// Column -------------------------------------------------------------------------------------

SampleMapBrowser::Column::Column(SampleMapBrowser& b, int index) : model(b, index)
{
    list.setModel(&model);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(list);
}

SampleMapBrowser::Column::~Column()
{
    // The list is declared after the model and so dies first; detaching it here ends its use of
    // the model before either is destroyed.
    list.setModel(nullptr);
}

void SampleMapBrowser::Column::setData(const juce::ValueTree& tree)
{
    // The new tree goes in before updateContent, which asks the model for its row count.
    // Deselecting keeps an old row index from marking an unrelated entry of the new tree.
    model.setData(tree);
    list.deselectAllRows();
    list.updateContent();
    list.repaint();
}

// SampleMapBrowser ---------------------------------------------------------------------------

namespace
{
ScriptContentComponent* contentAround(juce::Component* c)
{
    // The search begins at the parent of c, so c itself is never the result.
    return c != nullptr ? c->findParentComponentOfClass<ScriptContentComponent>() : nullptr;
}
} // namespace

const juce::Identifier& SampleMapBrowser::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("SampleMapBrowser");
    return id;
}

SampleMapBrowser::SampleMapBrowser(FloatingTile* parent) : FloatingTileContent(parent), sampleList(juce::Array<juce::var>())
{
    for (auto [slot, colour] : { std::pair { (int) bgColour, juce::Colour(0xf7000000) },
                                 std::pair { (int) itemColour1, juce::Colour(0xff90ffb1) } })
    {
        // Default and current colour are set together, so the panel starts out showing its own
        // defaults.
        colourData.setDefaultColourAt(slot, colour);
        colourData.setColourAt(slot, colour);
    }

    rememberScriptProcessor(parent);
}

void SampleMapBrowser::rememberScriptProcessor(juce::Component* from)
{
    // When no script content surrounds the component, the remembered processor is left as it was.
    if (auto* content = contentAround(from))
        if (auto* p = content->getScriptProcessor())
            scriptProcessor = p->getContentProcessor();
}

void SampleMapBrowser::parentHierarchyChanged()
{
    // A scripted tile builds its panel before it joins the interface: look again once it has.
    if (scriptProcessor == nullptr)
        rememberScriptProcessor(this);
}

SampleMapBrowser::~SampleMapBrowser()
{
    // The columns go while the browser that their models refer to still has all its members.
    columns.clear();
}

juce::var SampleMapBrowser::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();
    writeProperty(object, SamplerId, samplerId, {});
    writeProperty(object, SampleList, sampleList, {});
    return object;
}

juce::var SampleMapBrowser::getDefaultValue(int index) const
{
    switch (index)
    {
        case SamplerId: return juce::String();
        case SampleList: return juce::Array<juce::var>();
        // Ids below numPropertyIds belong to the base class; an index outside both sets gives a
        // void var.
        default: return index >= 0 && index < FloatingTileContent::numPropertyIds ? FloatingTileContent::getDefaultValue(index) : juce::var();
    }
}

juce::Identifier SampleMapBrowser::getPropertyId(int index) const
{
    switch (index)
    {
        case SamplerId: return "SamplerId";
        case SampleList: return "SampleList";
        default: return index >= 0 && index < FloatingTileContent::numPropertyIds ? FloatingTileContent::getPropertyId(index) : juce::Identifier();
    }
}

SampleMapBrowser::Column& SampleMapBrowser::addColumn()
{
    // The size is read before the column is added, so the index equals the column's position in
    // the array. rowChosen relies on that to find the column and its right-hand neighbour.
    auto* c = columns.add(new Column(*this, columns.size()));
    c->getModel().highlightColour = getPanelColour(itemColour1);
    addAndMakeVisible(c);
    // Adding a child does not resize this component, so the layout is run by hand to make room for
    // the new column.
    resized();
    return *c;
}

void SampleMapBrowser::rowChosen(int columnIndex, int row)
{
    auto* column = columns[columnIndex];

    if (column == nullptr)
        return;

    const auto child = column->getModel().getData().getChild(row);

    // Past the last column the array returns null, and the choice then only reaches the script. An
    // entry without children leaves the next column empty.
    if (auto* next = columns[columnIndex + 1])
        next->setData(child);

    const auto value = child.getProperty("ID");

    ScriptingApi::Content::ScriptComponent* sc = nullptr;
    ProcessorWithScriptingContent* processor = nullptr;

    // Inside a popup, the script component is the one whose widget opened it, and the processor
    // comes from the content around that widget. Otherwise the parent tile is the widget and the
    // remembered processor is used.
    if (auto* popup = findParentComponentOfClass<FloatingTilePopup>())
    {
        if (auto* content = contentAround(popup->getAttachedComponent()))
        {
            sc = content->findScriptComponentForWidget(popup->getAttachedComponent());
            processor = content->getScriptProcessor();
        }
    }
    else if (auto* tile = getParentTile())
    {
        if (auto* content = contentAround(tile))
        {
            sc = content->findScriptComponentForWidget(tile);
            // The cast gives null if the processor has been deleted or has no scripting content,
            // and the test below then skips the callback.
            processor = dynamic_cast<ProcessorWithScriptingContent*>(scriptProcessor.get());
        }
    }

    if (sc != nullptr && processor != nullptr)
    {
        // The value is stored before the callback runs, so a script that reads the component there
        // finds the new choice.
        sc->setValue(value);
        processor->controlCallback(sc, value);
    }
}

void SampleMapBrowser::paint(juce::Graphics& g)
{
    g.fillAll(getPanelColour(bgColour));
}

void SampleMapBrowser::resized()
{
    const int n = columns.size();

    if (n == 0)
        return;

    // Each column gets an equal share less a 3 pixel margin on either side: at width 300 with two
    // columns, cw is 150 and they sit at x 3 and 153, each 144 wide. A remainder of the division
    // stays free at the right, and jmax keeps tiny sizes from going negative.
    const int cw = getWidth() / n;

    for (int i = 0; i < n; ++i)
        columns[i]->setBounds(3 + i * cw, 3, juce::jmax(0, cw - 6), juce::jmax(0, getHeight() - 6));
}
} // namespace mivo

/*
 * Runs an editable table of parameter connections whose rows are supplied by a derived panel
 * through virtual methods. The table asks for cell components, which are recycled between rows and
 * so are given their row, colours and value on every refresh. Edits go from a cell to
 * setRangeValue or setInverted, and from there to the panel's storage. A derived constructor has
 * to call initTable before the table shows anything; importProperties then replaces the initial
 * colours and font.
 */
#include "ui/floating_tiles/panels/TableFloatingTileBase.h"

namespace mivo
{
namespace
{
const juce::Colour halfWhite { 0x80ffffff };

/** The table's cell component when it is of the kind, else a new one in its place. */
template <class CellType>
CellType* reuseOrCreate(juce::Component* existing, TableFloatingTileBase& table)
{
    // A null or differently typed component fails the cast. The table hands over ownership of the
    // old component, so it must be deleted when it is not returned; deleting null does nothing.
    if (auto* cell = dynamic_cast<CellType*>(existing))
        return cell;

    delete existing;
    return new CellType(table);
}
} // namespace

// Slider cell ------------------------------------------------------------------------------------

TableFloatingTileBase::ValueSliderColumn::ValueSliderColumn(TableFloatingTileBase& t) : table(t)
{
    laf.setFontForAll(table.getTableFont());
    slider.setLookAndFeel(&laf);
    slider.setSliderStyle(juce::Slider::LinearBar);
    slider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 80, 20);
    slider.setTextBoxIsEditable(true);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x38ffffff));
    slider.addListener(this);
    addAndMakeVisible(slider);
}

TableFloatingTileBase::ValueSliderColumn::~ValueSliderColumn()
{
    slider.removeListener(this);
    // laf is declared after slider and is destroyed before it, so the slider has to let go of it
    // here.
    slider.setLookAndFeel(nullptr);
}

void TableFloatingTileBase::ValueSliderColumn::setRowAndColumn(int newRow, int newColumn)
{
    row = newRow;
    columnId = newColumn;
}

void TableFloatingTileBase::ValueSliderColumn::sliderValueChanged(juce::Slider* s)
{
    const auto v = s->getValue();
    // The table decides which value stands: moving Min to 0.9 when the maximum is 0.8 gives back
    // 0.8, and the slider is set to that.
    const auto result = table.setRangeValue(row, columnId, v);

    if (result != v)
        s->setValue(result, juce::dontSendNotification);
}

void TableFloatingTileBase::ValueSliderColumn::resized()
{
    slider.setBounds(getLocalBounds().reduced(1));
}

// Inversion cell ---------------------------------------------------------------------------------

TableFloatingTileBase::InvertedButton::InvertedButton(TableFloatingTileBase& t) : button("Inverted"), table(t)
{
    laf.setFontForAll(table.getTableFont());
    button.setLookAndFeel(&laf);
    // The button flips its own state before listeners are told, so buttonClicked reads the new
    // state.
    button.setClickingTogglesState(true);
    button.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    button.setTooltip("Invert the range of the macro control for this parameter.");
    button.addListener(this);
    addAndMakeVisible(button);
}

TableFloatingTileBase::InvertedButton::~InvertedButton()
{
    button.removeListener(this);
    // As in the slider cell, laf is destroyed before the button that uses it.
    button.setLookAndFeel(nullptr);
}

void TableFloatingTileBase::InvertedButton::buttonClicked(juce::Button* b)
{
    const bool state = b->getToggleState();
    b->setButtonText(state ? "Inverted" : "Normal");
    table.setInverted(row, state);
}

void TableFloatingTileBase::InvertedButton::resized()
{
    button.setBounds(getLocalBounds().reduced(1));
}

// Table ------------------------------------------------------------------------------------------

TableFloatingTileBase::TableFloatingTileBase(FloatingTile* parent) : FloatingTileContent(parent), table("")
{
}

TableFloatingTileBase::~TableFloatingTileBase()
{
    // headerLaf is declared after table and would be destroyed first, so the header drops it
    // before it is released.
    table.getHeader().setLookAndFeel(nullptr);
    // The derived panel is already gone at this point, so the table must not ask it for rows any
    // more.
    table.setModel(nullptr);
    headerLaf = nullptr;
}

void TableFloatingTileBase::initTable()
{
    addAndMakeVisible(table);
    // Setting the model makes the table ask for its row count at once. getNumRows is not
    // implemented in this class, which is why this cannot run from the base constructor.
    table.setModel(this);

    textColourCopy = halfWhite;
    setPanelColour(bgColour, juce::Colours::transparentBlack);
    setPanelColour(itemColour1, halfWhite);
    setPanelColour(itemColour2, halfWhite);
    setPanelColour(itemColour3, halfWhite);
    setPanelColour(textColour, halfWhite);
    table.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    table.setOutlineThickness(0);
    table.setMultipleSelectionEnabled(false);

    headerLaf = std::make_unique<TableHeaderLookAndFeel>();
    auto& header = table.getHeader();
    header.setLookAndFeel(headerLaf.get());
    table.setHeaderHeight(22);
    header.setSize(getWidth(), 22);
    // With clicks ignored, the user cannot sort, drag or resize columns, although the default
    // flags would allow it.
    header.setInterceptsMouseClicks(false, false);

    table.getViewport()->setScrollBarsShown(true, false, true, false);

    // The first column is exactly as wide as its title in the initial font: it never stretches.
    const auto indexName = getIndexColumnName();
    const int indexWidth = juce::Font(13.0f).getStringWidth(indexName) + 20;
    const auto flags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn(indexName, IndexColumn, indexWidth, indexWidth, indexWidth, flags);
    // A maximum of -1 means no limit, so this is the one column that stretches. With an index
    // column of 50 and three fixed columns of 70, a width of 400 leaves 140 for it.
    header.addColumn("Parameter", ParameterColumn, 70, 30, -1, flags);
    header.addColumn("Inverted", InvertedColumn, 70, 70, 70, flags);
    header.addColumn("Min", MinColumn, 70, 70, 70, flags);
    header.addColumn("Max", MaxColumn, 70, 70, 70, flags);
    header.setStretchToFitActive(true);
}

void TableFloatingTileBase::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);

    table.setColour(juce::ListBox::backgroundColourId, getPanelColour(bgColour));
    textColourCopy = getPanelColour(textColour);
    itemColour1Copy = getPanelColour(itemColour1);
    itemColour2Copy = getPanelColour(itemColour2);
    font = getFont();

    // The header look exists only after initTable; an import before that still updates the colours
    // and the font.
    if (headerLaf != nullptr)
    {
        headerLaf->headerFont = font;
        headerLaf->headerBackgroundColour = getPanelColour(itemColour1);
        headerLaf->headerTextColour = getPanelColour(textColour);
    }

    // Updating the content refreshes the cell components, which is how the editors take on the new
    // colours; the repaint covers the text cells.
    table.updateContent();
    table.repaint();
}

void TableFloatingTileBase::resized()
{
    table.setBounds(getLocalBounds());
}

void TableFloatingTileBase::paintRowBackground(juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll(juce::Colour(0x33ffffff));
}

void TableFloatingTileBase::paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour(textColourCopy);
    g.setFont(font);
    g.drawText(getCellText(rowNumber, columnId), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

juce::Component* TableFloatingTileBase::refreshComponentForCell(int rowNumber, int columnId, bool,
                                                                juce::Component* existing)
{
    if (columnId == MinColumn || columnId == MaxColumn)
    {
        auto* cell = reuseOrCreate<ValueSliderColumn>(existing, *this);

        auto& s = cell->slider;
        s.setColour(juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
        s.setColour(juce::Slider::thumbColourId, itemColour1Copy);
        s.setColour(juce::Slider::textBoxTextColourId, textColourCopy);
        // A recycled cell may come from another row, and its edits are stored under the row and
        // column set here.
        cell->setRowAndColumn(rowNumber, columnId);

        const auto full = getFullRange(rowNumber);
        const auto current = getRange(rowNumber);

        // A degenerate range is refused by the slider: it keeps its last one.
        if (full.end > full.start)
        {
            // The range has to come before the value, because a slider clips to its current range:
            // a cell that last covered 0 to 1 would turn 440 into 1.
            s.setNormalisableRange(full);
        }

        s.setValue(columnId == MinColumn ? current.start : current.end, juce::dontSendNotification);
        return cell;
    }

    if (columnId == InvertedColumn)
    {
        auto* cell = reuseOrCreate<InvertedButton>(existing, *this);

        auto& b = cell->button;
        b.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        b.setColour(juce::TextButton::buttonOnColourId, itemColour1Copy);
        b.setColour(juce::TextButton::textColourOnId, textColourCopy);
        b.setColour(juce::TextButton::textColourOffId, textColourCopy);
        cell->setRow(rowNumber);

        const bool inverted = isInverted(rowNumber);
        // Without notification, so that showing a row's state is not taken for a click and written
        // back through setInverted.
        b.setToggleState(inverted, juce::dontSendNotification);
        b.setButtonText(inverted ? "Inverted" : "Normal");
        return cell;
    }

    // The index and parameter columns are drawn as text by paintCell and need no component.
    delete existing;
    return nullptr;
}

double TableFloatingTileBase::setRangeValue(int row, int columnId, double v)
{
    // A row that no longer holds a connection stores nothing; its slider shows the value moved to
    // (the table rereads its rows on the next change notification).
    if (! isValidRow(row) || (columnId != MinColumn && columnId != MaxColumn))
        return v;

    // This is a copy: one end is changed and the whole range is written back, which keeps its
    // other settings, such as interval and skew.
    auto range = getRange(row);

    if (columnId == MinColumn)
    {
        // Equality is refused too, so the range never becomes empty. With 0.2 to 0.8 stored, a
        // minimum of 0.8 or 0.9 returns 0.8 without calling setRange.
        if (v >= range.end)
            return range.end;

        range.start = v;
    }
    else
    {
        if (v <= range.start)
            return range.start;

        range.end = v;
    }

    setRange(row, range);
    return v;
}

void TableFloatingTileBase::deleteKeyPressed(int lastRowSelected)
{
    // The key can arrive with no row selected or with one whose connection has gone; nothing is
    // removed then, but the table is still reread.
    if (isValidRow(lastRowSelected))
        removeRow(lastRowSelected);

    refreshTable();
}

void TableFloatingTileBase::refreshTable()
{
    // updateContent picks up a changed row count and refreshes the cell editors; repaint redraws
    // text whose row count stayed the same.
    table.updateContent();
    table.repaint();
}
} // namespace mivo

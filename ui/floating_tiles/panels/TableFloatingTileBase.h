#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/widgets/MvPropertyPanelLookAndFeel.h"
#include "ui/widgets/TableHeaderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** The base of the panels that list parameter connections in a five-column table (index,
    parameter, inversion, minimum, maximum) and let the user edit them. A panel only says how
    many rows there are and what a row holds; the table, its cell editors and the editing rules
    live here. */
class TableFloatingTileBase : public FloatingTileContent,
                              public juce::Component,
                              public juce::TableListBoxModel
{
public:
    enum ColumnId
    {
        IndexColumn = 1,
        ParameterColumn,
        InvertedColumn,
        MinColumn,
        MaxColumn
    };

    /** The "Min" or "Max" cell: a bar slider with an editable value box. */
    class ValueSliderColumn : public juce::Component,
                              public juce::Slider::Listener
    {
    public:
        explicit ValueSliderColumn(TableFloatingTileBase& table);
        ~ValueSliderColumn() override;

        void setRowAndColumn(int newRow, int newColumn);
        void sliderValueChanged(juce::Slider* s) override;
        void resized() override;

        juce::Slider slider;
        int row = -1;
        int columnId = MinColumn;

    private:
        TableFloatingTileBase& table;
        MvPropertyPanelLookAndFeel laf;
    };

    /** The "Inverted" cell: a toggle button reading "Inverted" or "Normal". */
    class InvertedButton : public juce::Component,
                           public juce::Button::Listener
    {
    public:
        explicit InvertedButton(TableFloatingTileBase& table);
        ~InvertedButton() override;

        void setRow(int newRow) noexcept { row = newRow; }
        void buttonClicked(juce::Button* b) override;
        void resized() override;

        juce::TextButton button;
        int row = -1;

    private:
        TableFloatingTileBase& table;
        MvPropertyPanelLookAndFeel laf;
    };

    explicit TableFloatingTileBase(FloatingTile* parent);
    ~TableFloatingTileBase() override;

    // What a panel says about its rows ---------------------------------------------------------

    virtual void removeRow(int row) = 0;
    virtual bool setRange(int row, juce::NormalisableRange<double> range) = 0;
    virtual juce::NormalisableRange<double> getRange(int row) const = 0;
    virtual bool isValidRow(int row) const = 0;
    virtual bool isInverted(int row) const = 0;
    virtual juce::NormalisableRange<double> getFullRange(int row) const = 0;
    virtual void setInverted(int row, bool shouldBeInverted) = 0;
    virtual juce::String getIndexColumnName() const = 0;
    virtual juce::String getCellText(int row, int columnId) const = 0;

    /** A slider of a row moved to v: the value the slider is to show. The minimum never reaches
        the maximum: a value past the other end is refused and the other end is returned. */
    double setRangeValue(int row, int columnId, double v);

    // Content and table ------------------------------------------------------------------------

    void importProperties(const juce::var& object) override;
    void resized() override;

    void paintRowBackground(juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell(int rowNumber, int columnId, bool isRowSelected,
                                             juce::Component* existingComponentToUpdate) override;
    void deleteKeyPressed(int lastRowSelected) override;

    /** The table rereads every row (a change notification of the connections). */
    void refreshTable();

    juce::TableListBox& getTable() noexcept { return table; }
    const juce::Font& getTableFont() const noexcept { return font; }

protected:
    /** Builds the columns and the look; the panel calls it from its constructor, once it can
        name its first column. */
    void initTable();

private:
    juce::Colour textColourCopy, itemColour1Copy, itemColour2Copy;
    juce::TableListBox table;
    juce::Font font { juce::Font(13.0f) };
    std::unique_ptr<TableHeaderLookAndFeel> headerLaf;
};
} // namespace mivo

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The model of a script viewport shown as a table: what its drawing interface needs. The
    interface components' subsystem adds the columns, the rows and the editing. Rows and cells
    paint through the list box's look-and-feel when that offers LookAndFeelMethods, else through
    the model's own default. */
class ScriptTableListModel : public juce::TableListBoxModel
{
public:
    /** The drawing record the viewport fills from its colour properties. */
    struct LookAndFeelData
    {
        int sortColumnId = 0;
        bool sortForwards = true;
        juce::Font font { 14.0f };
        int justification = juce::Justification::centredLeft;
        juce::Colour textColour { 0x00000000 };
        juce::Colour bgColour { 0x00000000 };
        juce::Colour itemColour { 0x00000000 };
        juce::Colour itemColour2 { 0x00000000 };
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawTableRowBackground(juce::Graphics& g, const LookAndFeelData& d, int rowNumber, int width,
                                            int height, bool rowIsSelected, bool rowIsHovered);
        virtual void drawTableCell(juce::Graphics& g, const LookAndFeelData& d, const juce::String& text,
                                   int rowNumber, int columnId, int width, int height, bool rowIsSelected,
                                   bool cellIsClicked, bool cellIsHovered);

        /** The default header drawing of script tables. */
        static void drawDefaultTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header);
        static void drawDefaultTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                                 const juce::String& columnName, int columnId, int width, int height,
                                                 bool isMouseOver, bool isMouseDown, int columnFlags);
    };

    /** The record of the script table model above the header's list box, or the defaults. */
    static LookAndFeelData getLookAndFeelDataFor(juce::Component* header);

    int getNumRows() override { return (int) cells.size(); }
    void paintRowBackground(juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;

    LookAndFeelData laf;

    /** The cell texts, row by row; column ids start at 1. */
    std::vector<juce::StringArray> cells;

    /** The list box that shows the model (for its look-and-feel), may be null. */
    juce::Component::SafePointer<juce::TableListBox> listBox;

private:
    LookAndFeelMethods& methods();
    LookAndFeelMethods defaultMethods;
};
} // namespace mivo

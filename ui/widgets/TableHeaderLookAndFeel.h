#pragma once

#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
/** The column headers of the pool tables and of table tiles: flat grey cells with a one-pixel
    gap between columns; the sort direction is not shown. */
class TableHeaderLookAndFeel : public PopupLookAndFeel
{
public:
    TableHeaderLookAndFeel();

    void drawTableHeaderBackground(juce::Graphics&, juce::TableHeaderComponent&) override {}
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;

    juce::Font headerFont;
    juce::Colour headerBackgroundColour { 0xff474747 };
    juce::Colour headerTextColour { 0xa2ffffff };
};
} // namespace mivo

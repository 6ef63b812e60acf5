/*
 * Paints a column header as a filled cell with left-aligned text, ignoring hover, press and sort
 * state.
 */
#include "ui/widgets/TableHeaderLookAndFeel.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
TableHeaderLookAndFeel::TableHeaderLookAndFeel() : headerFont(BuiltInTypefaces::sansBold.withHeight(14.0f)) {}

void TableHeaderLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&,
                                                   const juce::String& columnName, int, int width, int height, bool,
                                                   bool, int)
{
    if (width < 1)
        return;

    g.setColour(headerBackgroundColour);
    g.fillRect(0, 0, width - 1, height);

    g.setColour(headerTextColour);
    g.setFont(headerFont);
    // In a cell 100 wide, the fill covers 99 pixels and the text gets 97, starting at 3; longer
    // names end in an ellipsis.
    g.drawText(columnName, 3, 0, width - 3, height, juce::Justification::centredLeft, true);
}
} // namespace mivo

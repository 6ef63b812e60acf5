#include "ui/widgets/ScriptTableListModel.h"

namespace mivo
{
using TableMethods = ScriptTableListModel::LookAndFeelMethods;

void TableMethods::drawTableRowBackground(juce::Graphics& g, const LookAndFeelData& d, int rowNumber, int width, int height,
                                     bool rowIsSelected, bool)
{
    g.setColour(d.bgColour);
    g.fillRect(0, 0, width, height);

    if (rowNumber % 2 == 0 || rowIsSelected)
    {
        g.setColour(juce::Colours::white.withAlpha(rowIsSelected ? 0.1f : 0.03f));
        g.fillRect(0, 0, width, height);
    }
}

void TableMethods::drawTableCell(juce::Graphics& g, const LookAndFeelData& d, const juce::String& text, int, int, int width,
                            int height, bool, bool, bool)
{
    g.setColour(d.textColour);
    g.setFont(d.font);
    g.drawText(text, juce::Rectangle<int>(0, 0, width, height).reduced(3), juce::Justification(d.justification), true);
}

void TableMethods::drawDefaultTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto d = getLookAndFeelDataFor(&header);
    g.setColour(d.bgColour);
    g.fillRect(header.getLocalBounds());
    g.setColour(d.itemColour);
    g.fillRect(0, header.getHeight() - 1, header.getWidth(), 1);
}

void TableMethods::drawDefaultTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                           const juce::String& columnName, int columnId, int width, int height,
                                           bool isMouseOver, bool, int)
{
    const auto d = getLookAndFeelDataFor(&header);

    if (isMouseOver)
    {
        g.setColour(d.itemColour.withMultipliedAlpha(0.3f));
        g.fillRect(0, 0, width, height);
    }

    g.setColour(d.textColour);
    g.setFont(d.font);
    g.drawText(columnName, juce::Rectangle<int>(0, 0, width, height).reduced(3), juce::Justification(d.justification),
               true);

    if (columnId == d.sortColumnId)
    {
        juce::Path arrow;
        const auto x = (float) width - 12.0f, y = (float) height * 0.5f;

        if (d.sortForwards)
            arrow.addTriangle(x, y + 3.0f, x + 8.0f, y + 3.0f, x + 4.0f, y - 3.0f);
        else
            arrow.addTriangle(x, y - 3.0f, x + 8.0f, y - 3.0f, x + 4.0f, y + 3.0f);

        g.fillPath(arrow);
    }
}

ScriptTableListModel::LookAndFeelData ScriptTableListModel::getLookAndFeelDataFor(juce::Component* header)
{
    if (header != nullptr)
        if (auto* box = header->findParentComponentOfClass<juce::TableListBox>())
            if (auto* model = dynamic_cast<ScriptTableListModel*>(box->getModel()))
                return model->laf;

    return {};
}

TableMethods& ScriptTableListModel::methods()
{
    if (listBox != nullptr)
        if (auto* m = dynamic_cast<TableMethods*>(&listBox->getLookAndFeel()))
            return *m;

    return defaultMethods;
}

void ScriptTableListModel::paintRowBackground(juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    methods().drawTableRowBackground(g, laf, rowNumber, width, height, rowIsSelected, false);
}

void ScriptTableListModel::paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height,
                                     bool rowIsSelected)
{
    const auto text = rowNumber >= 0 && rowNumber < (int) cells.size() ? cells[(size_t) rowNumber][columnId - 1]
                                                                        : juce::String();
    methods().drawTableCell(g, laf, text, rowNumber, columnId, width, height, rowIsSelected, false, false);
}
} // namespace mivo

#include "ui/widgets/TableEditor.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
void TableEditor::LookAndFeelMethods::drawTableBackground(juce::Graphics& g, TableEditor& editor,
                                                          juce::Rectangle<float> area, double)
{
    g.setColour(findColourOr(editor, bgColour, juce::Colours::grey));
    g.fillRect(area);
}

void TableEditor::LookAndFeelMethods::drawTablePath(juce::Graphics& g, TableEditor& editor, const juce::Path& path,
                                                    juce::Rectangle<float>, float lineThickness)
{
    if (editor.isColourSpecified(fillColour) || editor.isColourSpecified(lineColour))
    {
        g.setColour(findColourOr(editor, fillColour, juce::Colours::grey));
        g.fillPath(path);
        g.setColour(findColourOr(editor, lineColour, juce::Colours::grey));
        g.strokePath(path, juce::PathStrokeType(lineThickness));
        return;
    }

    GlobalMivoLookAndFeel::fillPathWithGlow(g, path);
}

void TableEditor::LookAndFeelMethods::drawTablePoint(juce::Graphics& g, TableEditor& editor,
                                                     juce::Rectangle<float> tablePoint, bool isEdge, bool isHover,
                                                     bool isDragged)
{
    const auto c = findColourOr(editor, lineColour, juce::Colours::grey);
    g.setColour(c.withAlpha(isDragged ? 1.0f : (isHover ? 0.8f : 0.5f)));
    g.drawRoundedRectangle(tablePoint.reduced(1.0f), 2.0f, isEdge ? 1.0f : 2.0f);

    if (isDragged)
        g.fillRoundedRectangle(tablePoint.reduced(3.0f), 1.0f);
}

void TableEditor::LookAndFeelMethods::drawTableRuler(juce::Graphics& g, TableEditor& editor,
                                                     juce::Rectangle<float> area, float lineThickness,
                                                     double rulerPosition)
{
    const auto x = area.getX() + (float) rulerPosition * area.getWidth();
    g.setColour(findColourOr(editor, rulerColour, juce::Colours::grey));
    g.drawLine(x, area.getY(), x, area.getBottom(), lineThickness);
}

void TableEditor::LookAndFeelMethods::drawTableValueLabel(juce::Graphics& g, TableEditor& editor, juce::Font f,
                                                          const juce::String& text, juce::Rectangle<int> textBox)
{
    g.setFont(f);
    g.setColour(findColourOr(editor, bgColour, juce::Colours::grey).contrasting());
    g.drawText(text, textBox, juce::Justification::centred, true);
}
} // namespace mivo

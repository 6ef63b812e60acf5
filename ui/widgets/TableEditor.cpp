#include "ui/widgets/TableEditor.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
void TableEditor::LookAndFeelMethods::drawTableBackground(juce::Graphics& g, TableEditor& editor,
                                                          juce::Rectangle<float> area, double)
{
    g.setColour(editor.findColour(bgColour));
    g.fillRect(area);
}

void TableEditor::LookAndFeelMethods::drawTablePath(juce::Graphics& g, TableEditor& editor, const juce::Path& path,
                                                    juce::Rectangle<float>, float lineThickness)
{
    if (editor.isColourSpecified(fillColour) || editor.isColourSpecified(lineColour))
    {
        g.setColour(editor.findColour(fillColour));
        g.fillPath(path);
        g.setColour(editor.findColour(lineColour));
        g.strokePath(path, juce::PathStrokeType(lineThickness));
        return;
    }

    GlobalMivoLookAndFeel::fillPathWithGlow(g, path);
}

void TableEditor::LookAndFeelMethods::drawTablePoint(juce::Graphics& g, TableEditor& editor,
                                                     juce::Rectangle<float> tablePoint, bool isEdge, bool isHover,
                                                     bool isDragged)
{
    const auto c = editor.findColour(lineColour);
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
    g.setColour(editor.findColour(rulerColour));
    g.drawLine(x, area.getY(), x, area.getBottom(), lineThickness);
}

void TableEditor::LookAndFeelMethods::drawTableValueLabel(juce::Graphics& g, TableEditor& editor, juce::Font f,
                                                          const juce::String& text, juce::Rectangle<int> textBox)
{
    g.setFont(f);
    g.setColour(editor.findColour(bgColour).contrasting());
    g.drawText(text, textBox, juce::Justification::centred, true);
}
} // namespace mivo

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The curve editor of a table: what its drawing interface needs. The data editors'
    subsystem adds the table, the points and the editing. */
class TableEditor : public juce::Component
{
public:
    enum ColourIds
    {
        bgColour = 1024,
        fillColour = 1025,
        lineColour = 1026,
        rulerColour = 1027
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** Whether the curve is drawn as a closed shape down to the bottom edge. */
        virtual bool shouldClosePath() const { return true; }

        virtual void drawTableBackground(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> area,
                                         double rulerPosition);
        virtual void drawTablePath(juce::Graphics& g, TableEditor& editor, const juce::Path& path,
                                   juce::Rectangle<float> area, float lineThickness);
        virtual void drawTablePoint(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> tablePoint,
                                    bool isEdge, bool isHover, bool isDragged);
        virtual void drawTableRuler(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> area,
                                    float lineThickness, double rulerPosition);
        virtual void drawTableValueLabel(juce::Graphics& g, TableEditor& editor, juce::Font f,
                                         const juce::String& text, juce::Rectangle<int> textBox);
    };
};
} // namespace mivo

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The filter response display and the draggable band overlay above it: what their drawing
    interfaces need. The filter displays' subsystem adds the coefficients and the editing. */
class FilterGraph : public juce::Component
{
public:
    enum ColourIds
    {
        bgColour = 1024,
        fillColour = 1025,
        lineColour = 1026,
        gridColour = 1027,
        textColour = 1028
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawFilterBackground(juce::Graphics& g, FilterGraph& graph);
        virtual void drawFilterPath(juce::Graphics& g, FilterGraph& graph, const juce::Path& path);
        virtual void drawFilterGridLines(juce::Graphics& g, FilterGraph& graph, const juce::Path& gridPath);
    };
};

class FilterDragOverlay : public juce::Component
{
public:
    /** The state of one band's handle. */
    struct DragData
    {
        bool selected = false;
        bool enabled = true;
        bool dragging = false;
        bool hover = false;
        double frequency = 1000.0;
        double q = 1.0;
        double gain = 0.0;
        juce::String type;
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawFilterDragHandle(juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                          juce::Rectangle<float> handleBounds, const DragData& d);
    };
};
} // namespace mivo

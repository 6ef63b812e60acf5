#include "ui/widgets/FilterGraph.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
void FilterGraph::LookAndFeelMethods::drawFilterBackground(juce::Graphics& g, FilterGraph& graph)
{
    g.setColour(findColourOr(graph, bgColour, juce::Colours::grey));
    g.fillRect(graph.getLocalBounds());
}

void FilterGraph::LookAndFeelMethods::drawFilterPath(juce::Graphics& g, FilterGraph& graph, const juce::Path& path)
{
    if (graph.isColourSpecified(fillColour) || graph.isColourSpecified(lineColour))
    {
        g.setColour(findColourOr(graph, fillColour, juce::Colours::grey));
        g.fillPath(path);
        g.setColour(findColourOr(graph, lineColour, juce::Colours::grey));
        g.strokePath(path, juce::PathStrokeType(1.0f));
        return;
    }

    GlobalMivoLookAndFeel::fillPathWithGlow(g, path);
}

void FilterGraph::LookAndFeelMethods::drawFilterGridLines(juce::Graphics& g, FilterGraph& graph,
                                                          const juce::Path& gridPath)
{
    g.setColour(findColourOr(graph, gridColour, juce::Colours::grey));
    g.strokePath(gridPath, juce::PathStrokeType(1.0f));
}

void FilterDragOverlay::LookAndFeelMethods::drawFilterDragHandle(juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                                                 juce::Rectangle<float> handleBounds, const DragData& d)
{
    const auto c = findColourOr(overlay, FilterGraph::lineColour, juce::Colours::grey);
    g.setColour(c.withMultipliedAlpha(d.enabled ? 1.0f : 0.4f));
    g.drawEllipse(handleBounds.reduced(1.0f), d.selected || d.dragging ? 2.0f : 1.0f);

    if (d.hover || d.dragging)
        g.fillEllipse(handleBounds.reduced(4.0f));

    g.setColour(findColourOr(overlay, FilterGraph::textColour, juce::Colours::grey));
    g.setFont(BuiltInTypefaces::sansBold.withHeight(11.0f));
    g.drawText(juce::String(index + 1), handleBounds, juce::Justification::centred, false);
}
} // namespace mivo

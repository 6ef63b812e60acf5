#include "ui/widgets/AhdsrGraph.h"

namespace mivo
{
void AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground(juce::Graphics& g, AhdsrGraph& graph)
{
    g.setColour(graph.findColour(ringBufferBackgroundColourId));
    g.fillRect(graph.getLocalBounds());
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrPath(juce::Graphics& g, AhdsrGraph& graph, const juce::Path& path,
                                                   bool isActive)
{
    g.setColour(graph.findColour(isActive ? fillColour : lineColour));
    g.fillPath(path);
    g.setColour(graph.findColour(outlineColour));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrBall(juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    g.setColour(graph.findColour(outlineColour));
    g.fillEllipse(juce::Rectangle<float>(6.0f, 6.0f).withCentre(ballPosition));
}
} // namespace mivo

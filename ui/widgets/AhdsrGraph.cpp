#include "ui/widgets/AhdsrGraph.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
void AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground(juce::Graphics& g, AhdsrGraph& graph)
{
    g.setColour(findColourOr(graph, ringBufferBackgroundColourId, juce::Colours::grey));
    g.fillRect(graph.getLocalBounds());
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrPath(juce::Graphics& g, AhdsrGraph& graph, const juce::Path& path,
                                                   bool isActive)
{
    g.setColour(findColourOr(graph, isActive ? fillColour : lineColour, juce::Colours::grey));
    g.fillPath(path);
    g.setColour(findColourOr(graph, outlineColour, juce::Colours::grey));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrBall(juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    g.setColour(findColourOr(graph, outlineColour, juce::Colours::grey));
    g.fillEllipse(juce::Rectangle<float>(6.0f, 6.0f).withCentre(ballPosition));
}
} // namespace mivo

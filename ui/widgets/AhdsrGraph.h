#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The envelope display: what its drawing interface needs. The data displays' subsystem adds
    the envelope data and its events. */
class AhdsrGraph : public juce::Component
{
public:
    enum ColourIds
    {
        bgColour = 0,
        fillColour = 1,
        lineColour = 2,
        outlineColour = 3
    };

    /** The ring-buffer background colour the default background uses. */
    static constexpr int ringBufferBackgroundColourId = 12;

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawAhdsrBackground(juce::Graphics& g, AhdsrGraph& graph);
        virtual void drawAhdsrPath(juce::Graphics& g, AhdsrGraph& graph, const juce::Path& path, bool isActive);
        virtual void drawAhdsrBall(juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition);
    };

    /** The state the graph last received from its data, -1 before the first. */
    float currentState = -1.0f;
};
} // namespace mivo

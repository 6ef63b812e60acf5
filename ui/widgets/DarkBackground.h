#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** The dark panel of node combo boxes and of many node and sample editors: 0xff262626 with a
    one-pixel outline in 0xff060609; rounded, it is a pill with corners of half the height. */
void drawDarkBackground(juce::Graphics& g, juce::Rectangle<float> area, bool rounded);

/** Other names the editors use for the same panel. */
inline void drawDarkPanel(juce::Graphics& g, juce::Rectangle<float> area, bool rounded)
{
    drawDarkBackground(g, area, rounded);
}

inline void drawNodeEditorPanel(juce::Graphics& g, juce::Rectangle<float> area, bool rounded)
{
    drawDarkBackground(g, area, rounded);
}
} // namespace mivo

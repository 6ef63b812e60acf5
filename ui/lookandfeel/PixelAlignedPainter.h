#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** Draws lines and rectangles whose edges fall on physical pixels, so thin lines stay crisp
    under scaled and transformed components. */
class PixelAlignedPainter
{
public:
    PixelAlignedPainter(juce::Graphics& g, juce::Component& componentBeingPainted, float lineThickness = 1.0f);

    /** The size of one physical pixel in the top-level component's coordinates. */
    float getSnapStep() const noexcept { return snapStep; }
    void setSnapStep(float newStep) noexcept { snapStep = newStep; }

    float snapX(float x) const;
    float snapY(float y) const;

    void drawHorizontalLine(float y, float x1, float x2);
    void drawVerticalLine(float x, float y1, float y2);
    void drawRect(juce::Rectangle<float> area);
    void fillRect(juce::Rectangle<float> area);

private:
    juce::Point<float> toTop(juce::Point<float> p) const;
    juce::Point<float> fromTop(juce::Point<float> p) const;
    float snapInTop(float v) const;

    juce::Graphics& g;
    juce::Component& component;
    juce::Component* topLevel;
    float snapStep = 1.0f;
    float thickness = 1.0f;
};

using PixelSnappedLineDrawer = PixelAlignedPainter;
} // namespace mivo

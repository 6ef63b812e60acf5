#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode::control
{
/** The look the small curve editors of the logic control nodes share: a dark panel with a faint
    cross, a dashed curve of what the node can send and a solid stroke of what it sends now. */
struct LogicGraphPainter
{
    static constexpr juce::uint32 backgroundColour = 0xff262626;
    static constexpr juce::uint32 outlineColour = 0xff060609;
    /** The curves' colour in a node without colour of its own. */
    static constexpr juce::uint32 defaultCurveColour = 0xccffffff;

    /** One device pixel in the component's units (1 when the scale is unknown). */
    static float getPixelSize (juce::Graphics& g, juce::Component& c);

    /** Maps a box of path coordinates onto an area, stretching x and y independently. */
    static juce::AffineTransform mapBox (juce::Rectangle<float> box, juce::Rectangle<float> area);

    /** Fills and outlines the area. */
    static void paintPanel (juce::Graphics& g, juce::Component& c, juce::Rectangle<float> area);
    /** The faint cross through the middle and the frame 5 pixels inside the area. */
    static void paintGrid (juce::Graphics& g, juce::Component& c, juce::Rectangle<float> area);
    /** The dashed full curve and the solid value curve, in the given colour. */
    static void paintCurves (juce::Graphics& g, juce::Component& c, const juce::Path& dashed, const juce::Path& solid,
                             juce::Colour colour);
};
} // namespace scriptnode::control

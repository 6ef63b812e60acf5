#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>

namespace scriptnode
{
/** Makes a path built from node values safe to stroke and dash.

    The values come from files, scripts, cables and hosts: NaN, infinite or so large that a
    path through them is endless, and dashing an endless path takes all memory. Only what is
    drawn is bounded here; the values stay as they are.
*/
struct BoundedPath
{
    /** Coordinates beyond this count as infinitely far (and infinities as this far). */
    static constexpr float farAway = 1.0e30f;

    /** A value as a path coordinate: NaN stays NaN (the path breaks there), anything else is
        brought within farAway, so that a transform of the path keeps it finite. */
    static float limit (double v) noexcept
    {
        return std::isnan (v) ? std::numeric_limits<float>::quiet_NaN() : (float) juce::jlimit ((double) -farAway, (double) farAway, v);
    }

    /** The parts of the path inside the area: lines are cut where they cross its edge, a point
        that is not a number breaks the path, an infinite one lies far beyond the edge. A curve
        whose control points all lie inside stays a curve; any other is taken as a line to its
        end point. */
    static juce::Path clippedTo (const juce::Path& path, juce::Rectangle<float> area);

    /** The area of every finite point short of farAway: clipping to it only drops points that
        are not numbers and brings infinities near enough to be scaled. */
    static juce::Rectangle<float> everywhere() noexcept { return { -farAway, -farAway, 2.0f * farAway, 2.0f * farAway }; }
};
} // namespace scriptnode

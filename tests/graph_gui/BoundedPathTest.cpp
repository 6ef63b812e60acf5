#include "dsp_network/editor/BoundedPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using scriptnode::BoundedPath;

namespace
{
juce::Path lines (std::initializer_list<juce::Point<float>> points)
{
    juce::Path p;

    for (auto it = points.begin(); it != points.end(); ++it)
    {
        if (it == points.begin())
            p.startNewSubPath (*it);
        else
            p.lineTo (*it);
    }

    return p;
}
} // namespace

// Inside the area nothing changes: lines, curves and closed shapes come through as they were.
TEST (BoundedPath, APathInsideTheAreaComesThroughUnchanged)
{
    juce::Path p = lines ({ { 10.0f, 10.0f }, { 90.0f, 20.0f }, { 40.0f, 80.0f } });
    p.addEllipse (20.0f, 30.0f, 50.0f, 30.0f);
    p.startNewSubPath (5.0f, 5.0f);
    p.quadraticTo (50.0f, 95.0f, 95.0f, 5.0f);
    p.closeSubPath();

    EXPECT_TRUE (BoundedPath::clippedTo (p, { 0.0f, 0.0f, 100.0f, 100.0f }) == p);
}

// Outside it the lines are cut at its edges; a point that is not a number breaks the path, an
// infinite one lies beyond the edge; a curve reaching outside is taken as a line to its end.
// (JUCE's debug build reports the NaN as the test's path is made: such paths are the point.)
TEST (BoundedPath, WhatLiesOutsideIsCutAtTheEdges)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* name;
        juce::Path path;
        juce::Rectangle<float> bounds;
        float length;
    };

    juce::Path curve;
    curve.startNewSubPath (10.0f, 10.0f);
    curve.quadraticTo (50.0f, 1.0e6f, 90.0f, 10.0f);

    const Case cases[] = {
        { "across", lines ({ { -100.0f, 50.0f }, { 200.0f, 50.0f } }), { 0.0f, 50.0f, 100.0f, 0.0f }, 100.0f },
        { "out and back", lines ({ { 50.0f, 50.0f }, { 50.0f, 1e9f }, { 60.0f, 50.0f } }), { 50.0f, 50.0f, 10.0f, 50.0f }, 100.0f },
        // The start before the break still counts for the bounds.
        { "NaN", lines ({ { 10.0f, 10.0f }, { nan, 20.0f }, { 30.0f, 30.0f }, { 30.0f, 40.0f } }), { 10.0f, 10.0f, 20.0f, 30.0f }, 10.0f },
        { "infinity", lines ({ { 50.0f, 50.0f }, { 50.0f, inf } }), { 50.0f, 50.0f, 0.0f, 50.0f }, 50.0f },
        { "minus infinity", lines ({ { -inf, 20.0f }, { 50.0f, 20.0f } }), { 0.0f, 20.0f, 50.0f, 0.0f }, 50.0f },
        // The cut is reckoned from the near end, which the far one's distance would swallow.
        { "from far away", lines ({ { -1e30f, -1e30f }, { 50.0f, 50.0f } }), { 0.0f, 0.0f, 50.0f, 50.0f }, 70.71f },
        // Both ends below the area: the cut at the far end rounds to the near end, still outside.
        { "far below", lines ({ { 50.0f, 1e30f }, { 51.0f, 5e10f } }), {}, 0.0f },
        { "curve", curve, { 10.0f, 10.0f, 80.0f, 0.0f }, 80.0f },
        { "all outside", lines ({ { -10.0f, -10.0f }, { 200.0f, -10.0f } }), {}, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto clipped = BoundedPath::clippedTo (c.path, { 0.0f, 0.0f, 100.0f, 100.0f });
        EXPECT_EQ (clipped.getBounds(), c.bounds) << c.name;
        EXPECT_NEAR (clipped.getLength(), c.length, 0.01f) << c.name;
    }
}

// Everywhere keeps the lone start points that set a path's bounds, and brings infinities near
// enough that a transform of the path stays finite.
TEST (BoundedPath, EverywhereKeepsTheBoundsAndMakesInfinitiesFinite)
{
    juce::Path markers;
    markers.startNewSubPath (0.0f, 0.0f);
    markers.startNewSubPath (1.0f, 1.0f);
    EXPECT_EQ (BoundedPath::clippedTo (markers, BoundedPath::everywhere()).getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));

    auto far = BoundedPath::clippedTo (lines ({ { 0.0f, 0.0f }, { 0.0f, std::numeric_limits<float>::infinity() } }), BoundedPath::everywhere());
    EXPECT_EQ (far.getBounds().getBottom(), BoundedPath::farAway);
    far.applyTransform (juce::AffineTransform::scale (1.0e-30f));
    EXPECT_NEAR (far.getBounds().getBottom(), 1.0f, 1e-5f);

    EXPECT_EQ (BoundedPath::limit (1e300), BoundedPath::farAway);
    EXPECT_EQ (BoundedPath::limit (-std::numeric_limits<double>::infinity()), -BoundedPath::farAway);
    EXPECT_TRUE (std::isnan (BoundedPath::limit (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (BoundedPath::limit (0.25), 0.25f);
}

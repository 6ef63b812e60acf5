/*
 * Checks the flat shape FilterGraph draws for each draw type, and that a graph without filters
 * uses the line form. Paths are broken down into their points and a closed flag, so that exact
 * coordinates can be compared.
 */
#include <gtest/gtest.h>

#include "ui/widgets/FilterGraph.h"

namespace
{
juce::Array<juce::Point<float>> pointsOf(const juce::Path& p)
{
    juce::Array<juce::Point<float>> points;

    for (juce::Path::Iterator it(p); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.add({ it.x1, it.y1 });

    return points;
}

bool isClosed(const juce::Path& p)
{
    for (juce::Path::Iterator it(p); it.next();)
        if (it.elementType == juce::Path::Iterator::closePath)
            return true;

    return false;
}
} // namespace

TEST(FilterGraphFlatPath, EachDrawTypeGivesItsLineOrArea)
{
    using P = juce::Point<float>;

    struct Case
    {
        int drawType;
        juce::Array<P> points;
        bool closed;
    };

    // The area is 200 x 100, so the centre is at y 50. Type 1 is an open line running 3 pixels
    // past both sides, type 2 a closed area exactly on the bounds; 0 and 7 share an area reaching
    // one pixel beyond the left, right and bottom edges.
    const Case cases[] = {
        { 1, { P(-3.0f, 50.0f), P(203.0f, 50.0f) }, false },
        { 2, { P(0.0f, 100.0f), P(0.0f, 50.0f), P(200.0f, 50.0f), P(200.0f, 100.0f) }, true },
        { 0, { P(-1.0f, 101.0f), P(-1.0f, 50.0f), P(201.0f, 50.0f), P(201.0f, 101.0f) }, true },
        { 7, { P(-1.0f, 101.0f), P(-1.0f, 50.0f), P(201.0f, 50.0f), P(201.0f, 101.0f) }, true },
    };

    for (const auto& c : cases)
    {
        const auto p = mivo::FilterGraph::createFlatPath(c.drawType, 200.0f, 100.0f);
        EXPECT_EQ(pointsOf(p), c.points) << c.drawType;
        EXPECT_EQ(isClosed(p), c.closed) << c.drawType;
    }

    // A graph without filters draws the line form.
    mivo::FilterGraph graph;
    graph.setSize(200, 100);
    graph.rebuildResponsePath();
    EXPECT_EQ(pointsOf(graph.getResponsePath()), cases[0].points);
}

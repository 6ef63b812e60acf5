/*
 * Builds JUCE paths from script values through the functions in PathOperations and checks the
 * geometry that comes out: bounds, corners, lengths, crossings, strokes and the text form. Results
 * that arrive as script arrays pass through one helper that turns them into doubles and another
 * that compares them within a tolerance. Malformed input is part of the contract here: short
 * arrays, values that are not arrays and NaN must give defined numbers. The last test covers the
 * conversion helpers that read rectangles, points and numbers out of script values.
 */
#include <gtest/gtest.h>

#include "scripting/graphics/PathOperations.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/interpreter/data/ScriptGeometryHelpers.h"

#include <limits>

using namespace mivo;
namespace PO = mivo::PathOperations;

namespace
{
using Arr = juce::Array<juce::var>;

// A value that is not an array gives an empty vector, so the size check in expectNear reports it
// instead of an element comparison.
std::vector<double> numbers(const juce::var& v)
{
    std::vector<double> result;

    if (auto* a = v.getArray())
        for (auto& e : *a)
            result.push_back(static_cast<double>(e));

    return result;
}

// The size assertion leaves this helper before the loop could index past the shorter vector. It
// returns from the helper alone, so the calling test goes on with its next check.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, const char* what,
                double tolerance = 1.0e-4)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " element " << i;
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(PathOperations, ShapesAndTheirBounds)
{
    struct Case
    {
        const char* name;
        std::function<void(juce::Path&)> build;
        // Factor handed to getBounds, which scales the result and leaves the path as it is: x 10
        // and width 20 at scale 2 are reported as 20 and 40.
        double scale;
        std::vector<double> bounds;
    };

    // Missing or unusable coordinates count as 0. The short triangle has the corners (4, 0), (0,
    // 0) and (6, 9), the 100 being ignored, so its bounds are 0, 0, 6, 9. A NaN scale gives four
    // zeros rather than four NaNs.
    const std::vector<Case> cases = {
        { "rectangle at scale 2", [](juce::Path& p) { PO::addRectangle(p, Arr { 10, 10, 20, 20 }); }, 2.0, { 20, 20, 40, 40 } },
        { "polygon round the origin", [](juce::Path& p) { PO::addPolygon(p, Arr { 0, 0 }, 4, 10, 0); }, 1.0, { -10, -10, 20, 20 } },
        { "polygon of one side adds nothing", [](juce::Path& p) { PO::addPolygon(p, Arr { 50, 50 }, 1, 10, 0); }, 1.0, { 0, 0, 0, 0 } },
        { "triangle", [](juce::Path& p) { PO::addTriangle(p, Arr { 0, 0 }, Arr { 10, 0 }, Arr { 5, 8 }); }, 1.0, { 0, 0, 10, 8 } },
        { "triangle with short arrays reads zeros",
          [](juce::Path& p) { PO::addTriangle(p, Arr { 4 }, juce::var(), Arr { 6, 9, 100 }); }, 1.0, { 0, 0, 6, 9 } },
        { "quadrilateral", [](juce::Path& p) { PO::addQuadrilateral(p, Arr { 1, 1 }, Arr { 5, 1 }, Arr { 5, 4 }, Arr { 1, 4 }); },
          1.0, { 1, 1, 4, 3 } },
        { "line to NaN goes to 0", [](juce::Path& p) { PO::startNewSubPath(p, 10, 10); PO::lineTo(p, notANumber, 5); }, 1.0, { 0, 5, 10, 5 } },
        { "rectangle that is not an array is empty", [](juce::Path& p) { PO::addRectangle(p, "10,10,20,20"); }, 1.0, { 0, 0, 0, 0 } },
        { "cubic with short control arrays",
          [](juce::Path& p) { PO::startNewSubPath(p, 0, 0); PO::cubicTo(p, Arr {}, 7, 10, 10); }, 1.0, { 0, 0, 10, 10 } },
        { "rounded rectangle with short corner data",
          [](juce::Path& p) { PO::addRoundedRectangleCustomisable(p, Arr { 0, 0, 10, 10 }, Arr { 3 }, Arr { true }); },
          1.0, { 0, 0, 10, 10 } },
        { "NaN scale factor", [](juce::Path& p) { PO::addRectangle(p, Arr { 10, 10, 20, 20 }); }, notANumber, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        juce::Path p;
        c.build(p);
        expectNear(numbers(PO::getBounds(p, c.scale)), c.bounds, c.name);
    }
}

TEST(PathOperations, PolygonCornersStartAboveTheCentre)
{
    juce::Path p;
    // At angle 0 the first corner lies one radius above the centre, 50 - 10 = 40 in y. The rest
    // follow clockwise on screen, since y grows downwards.
    PO::addPolygon(p, Arr { 50, 50 }, 4, 10, 0);

    const std::vector<juce::Point<float>> expected { { 50, 40 }, { 60, 50 }, { 50, 60 }, { 40, 50 } };
    std::vector<juce::Point<float>> corners;
    bool closed = false;

    for (juce::Path::Iterator it(p); it.next();)
    {
        // A close element brings no new corner, so it is tracked by the flag below and not added
        // to the list.
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            corners.push_back({ it.x1, it.y1 });
        closed |= it.elementType == juce::Path::Iterator::closePath;
    }

    // Also fails if the polygon repeats its first corner with a line before closing, which would
    // make five entries.
    ASSERT_EQ(corners.size(), expected.size());

    for (size_t i = 0; i < corners.size(); ++i)
        EXPECT_LT(corners[i].getDistanceFrom(expected[i]), 1.0e-4f) << i;

    EXPECT_TRUE(closed);
}

TEST(PathOperations, MeasuresAndQueries)
{
    juce::Path p;
    PO::addRectangle(p, Arr { 10, 10, 20, 20 });
    // Four sides of 20 make 80. The query below travels 25: 20 up the left side from (10, 30) to
    // (10, 10), then 5 to the right.
    EXPECT_DOUBLE_EQ(PO::getLength(p), 80.0);

    // A rectangle starts at its bottom-left corner and runs up first.
    expectNear(numbers(PO::getPointOnPath(p, 25)), { 15, 10 }, "point along the path");

    // A miss is reported as the value false, not as a point, so callers have to test for it before
    // reading coordinates.
    EXPECT_EQ(PO::getIntersection(p, Arr { 0, 0 }, Arr { 5, 0 }, true), juce::var(false)) << "a line that misses";
    // From inside the rectangle out: the inside section ends at the edge, the outside one starts
    // there (the test line's start is lowered by 0.001, so the crossing is 0.0005 higher).
    expectNear(numbers(PO::getIntersection(p, Arr { 20, 20 }, Arr { 40, 20 }, false)), { 30, 19.9995 }, "inside section end", 1.0e-5);
    // The edge at x 30 is halfway between 20 and 40, so y is halfway between 19.999 and 20.
    expectNear(numbers(PO::getIntersection(p, Arr { 20, 20 }, Arr { 40, 20 }, true)), { 30, 19.9995 }, "outside section start", 1.0e-5);

    // Works on a copy because the rectangle in p is still needed for the scaling below.
    juce::Path cleared = p;
    cleared.clear();
    expectNear(numbers(PO::getBounds(cleared, 1.0)), { 0, 0, 0, 0 }, "cleared");

    // The 20 by 20 square could grow 5 times in width but 2.5 times in height. The smaller factor
    // wins and gives 50 by 50, and the 50 left over in width is split into 25 on either side.
    PO::scaleToFit(p, 0, 0, 100, 50, true);
    expectNear(numbers(PO::getBounds(p, 1.0)), { 25, 0, 50, 50 }, "scaled to fit, proportions kept");
}

TEST(PathOperations, StrokedPathsAreNewPathsCoveringTheSource)
{
    juce::Path line;
    PO::startNewSubPath(line, 10, 20);
    PO::lineTo(line, 50, 20);

    const auto source = line.toString();
    // A void dash value asks for the plain stroke.
    const auto stroked = PO::createStrokedPath(line, juce::PathStrokeType(4.0f), juce::var());
    EXPECT_EQ(line.toString(), source) << "the source path is unchanged";

    const auto b = stroked.getBounds();
    // Thickness 4 reaches 2 to either side of y 20, hence 18 and 22. The checks are one-sided, so
    // an outline that reaches further still passes.
    EXPECT_LE(b.getX(), 10.0f);
    EXPECT_LE(b.getY(), 18.0f);
    EXPECT_GE(b.getRight(), 50.0f);
    EXPECT_GE(b.getBottom(), 22.0f);

    // Dashes: the outline has gaps, so it has more sub-paths than a plain stroke.
    auto subPaths = [](const juce::Path& p)
    {
        int n = 0;
        for (juce::Path::Iterator it(p); it.next();)
            n += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
        return n;
    };

    // Five on and five off along 40 units leaves four separate dashes.
    const auto dashed = PO::createStrokedPath(line, juce::PathStrokeType(2.0f), Arr { 5, 5 });
    EXPECT_GT(subPaths(dashed), subPaths(stroked));

    // Dash lists that never advance fall back to the plain stroke instead of looping.
    for (const auto& bad : { juce::var(Arr { 0, 0 }), juce::var(Arr { -3, 2 }), juce::var(Arr { juce::var(notANumber), 4 }) })
        EXPECT_EQ(PO::createStrokedPath(line, juce::PathStrokeType(4.0f), bad).toString(), stroked.toString());
}

TEST(PathOperations, StringFormRoundTrips)
{
    juce::Path p;
    PO::addRoundedRectangle(p, Arr { 3, 4, 30, 20 }, 5);
    PO::addStar(p, Arr { 40, 40 }, 5, 4, 9, 0.3);

    juce::Path restored;
    restored.restoreFromString(p.toString());
    // Compares text with text, because the rounded coordinates need not equal the original floats.
    // Writing the restored path again must change nothing.
    EXPECT_EQ(restored.toString(), p.toString());
    // The text form rounds coordinates; the shape stays where it was.
    EXPECT_LT(restored.getBounds().getPosition().getDistanceFrom(p.getBounds().getPosition()), 1.0e-3f);
    EXPECT_LT(restored.getBounds().getBottomRight().getDistanceFrom(p.getBounds().getBottomRight()), 1.0e-3f);
}

TEST(ScriptGeometryHelpers, CheckedConversions)
{
    using namespace ScriptValueHelpers;

    juce::Result r = juce::Result::ok();
    // The result object is optional and is reused from call to call, so each message has to be
    // read before the next conversion replaces it.
    EXPECT_EQ(varToRectangle(Arr { 1, 2, 3, 4 }, &r), juce::Rectangle<float>(1, 2, 3, 4));
    EXPECT_TRUE(r.wasOk());

    EXPECT_TRUE(varToRectangle(5, &r).isEmpty());
    EXPECT_EQ(r.getErrorMessage(), "Rectangle data is not an array");
    EXPECT_TRUE(varToRectangle(Arr { 1, 2, 3 }, &r).isEmpty());
    EXPECT_EQ(r.getErrorMessage(), "Rectangle array needs 4 elements");

    // Unlike the path functions above, a short array is refused as a whole: the point is (0, 0)
    // and not (1, 0).
    EXPECT_EQ(varToPoint(Arr { 1 }, &r), juce::Point<float>());
    EXPECT_EQ(r.getErrorMessage(), "Point array needs 2 elements");
    EXPECT_EQ(varToPoint("x", &r), juce::Point<float>());
    EXPECT_EQ(r.getErrorMessage(), "Point is not an array");

    // NaN and infinity become 0 one by one, while the finite 2 and 4 beside them are kept.
    EXPECT_EQ(varToRectangle(Arr { juce::var(notANumber), 2, juce::var(std::numeric_limits<double>::infinity()), 4 }), juce::Rectangle<float>(0, 2, 0, 4));
    // The width 2.9 is cut to 2, and the huge x and y must not disturb it.
    EXPECT_EQ(varToIntRectangle(Arr { 1e300, -1e300, 2.9, 3.0 }).getWidth(), 2);

    // An index past the end or below zero gives the fallback, which is 0 when the caller names
    // none.
    EXPECT_EQ(getNumberAt(Arr { 1, 2 }, 5, 7.0f), 7.0f);
    EXPECT_EQ(getNumberAt(Arr { 1, 2 }, -1), 0.0f);
    EXPECT_EQ(getNumberAt(juce::var(), 0), 0.0f);
    EXPECT_FALSE(getBoolAt(Arr { true }, 1));

    EXPECT_EQ(toIntSafe(notANumber), 0);
    // Values too large for an int are held at plus or minus 2 to the power 30, while fractions are
    // cut towards zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(toIntSafe(1e300), 1 << 30);
    EXPECT_EQ(toIntSafe(-1e300), -(1 << 30));
    EXPECT_EQ(toIntSafe(-2.7), -2);
}

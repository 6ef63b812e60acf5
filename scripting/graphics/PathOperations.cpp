/*
 * Turns script values into edits and measurements of a juce::Path. Arguments pass through the
 * small converters at the top or the shared script value helpers, so JUCE receives plain floats,
 * points and rectangles. The add functions append to the path they are given, while the queries
 * leave theirs untouched and return a new value. Counts, arc spans and dash lengths are bounded
 * before JUCE sees them, since they set how much work and memory one script call costs.
 */
#include "scripting/graphics/PathOperations.h"

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/data/ScriptGeometryHelpers.h"

#include <algorithm>
#include <cmath>

namespace mivo::PathOperations
{
namespace
{
using namespace ScriptValueHelpers;

/** Enough for any spiral a knob draws. */
constexpr double maxArcTurns = 4.0;

/** Far more dashes than any drawn path shows. */
constexpr double maxDashesPerPath = 50000.0;

float num(const juce::var& v)
{
    return toFiniteFloat(v);
}

juce::Point<float> pointAt(const juce::var& xy)
{
    return { getNumberAt(xy, 0), getNumberAt(xy, 1) };
}

// Script counts are truncated; huge ones would only allocate without drawing anything new.
int countFrom(const juce::var& v, int limit)
{
    // With a limit of 65536, 5.9 gives 5, -3 gives 0 and 70000 gives 65536.
    return juce::jlimit(0, limit, toIntSafe(num(v)));
}

void closedPolyline(juce::Path& p, std::initializer_list<juce::Point<float>> points)
{
    // The first point is read without a check, so the list must hold at least one; the callers
    // pass three or four.
    auto it = points.begin();
    p.startNewSubPath(*it);

    while (++it != points.end())
        p.lineTo(*it);

    p.closeSubPath();
}
} // namespace

void startNewSubPath(juce::Path& p, const juce::var& x, const juce::var& y)
{
    p.startNewSubPath(num(x), num(y));
}

void lineTo(juce::Path& p, const juce::var& x, const juce::var& y)
{
    p.lineTo(num(x), num(y));
}

void cubicTo(juce::Path& p, const juce::var& cxy1, const juce::var& cxy2, const juce::var& x, const juce::var& y)
{
    p.cubicTo(pointAt(cxy1), pointAt(cxy2), { num(x), num(y) });
}

void addQuadrilateral(juce::Path& p, const juce::var& xy1, const juce::var& xy2, const juce::var& xy3,
                      const juce::var& xy4)
{
    closedPolyline(p, { pointAt(xy1), pointAt(xy2), pointAt(xy3), pointAt(xy4) });
}

void addTriangle(juce::Path& p, const juce::var& xy1, const juce::var& xy2, const juce::var& xy3)
{
    closedPolyline(p, { pointAt(xy1), pointAt(xy2), pointAt(xy3) });
}

void addArc(juce::Path& p, const juce::var& area, const juce::var& fromRadians, const juce::var& toRadians)
{
    const auto a = varToRectangle(area);
    double from = num(fromRadians), to = num(toRadians);

    // JUCE steps along the arc in floats: past about 2^20 rad a step no longer advances. Whole
    // turns off the start change nothing drawn, and more than a few turns only overdraw.
    const double turn = juce::MathConstants<double>::twoPi;
    // fmod keeps the sign of the start, which ends up less than one turn from 0 on either side.
    // Taking the same amount off the end keeps the span: 7 to 8 becomes about 0.717 to 1.717.
    const double wholeTurns = from - std::fmod(from, turn);
    from -= wholeTurns;
    to -= wholeTurns;

    if (std::abs(to - from) > maxArcTurns * turn)
    {
        // copysign keeps the direction: an arc from 0 to -100 is cut to end at about -25.13, not
        // turned round.
        to = from + std::copysign(maxArcTurns * turn, to - from);
        reportScriptError("addArc(): an arc is limited to " + juce::String(maxArcTurns) + " turns");
    }

    p.addArc(a.getX(), a.getY(), a.getWidth(), a.getHeight(), (float) from, (float) to, true);
}

void addEllipse(juce::Path& p, const juce::var& area)
{
    p.addEllipse(varToRectangle(area));
}

void addRectangle(juce::Path& p, const juce::var& area)
{
    p.addRectangle(varToRectangle(area));
}

void addRoundedRectangle(juce::Path& p, const juce::var& area, const juce::var& cornerSize)
{
    const auto a = varToRectangle(area);
    const float c = num(cornerSize);
    p.addRoundedRectangle(a.getX(), a.getY(), a.getWidth(), a.getHeight(), c, c, true, true, true, true);
}

void addRoundedRectangleCustomisable(juce::Path& p, const juce::var& area, const juce::var& cornerSizeXY,
                                     const juce::var& boolCurves)
{
    const auto a = varToRectangle(area);
    // The four flags are, in order, top left, top right, bottom left and bottom right; a false one
    // leaves that corner square.
    p.addRoundedRectangle(a.getX(), a.getY(), a.getWidth(), a.getHeight(), getNumberAt(cornerSizeXY, 0),
                          getNumberAt(cornerSizeXY, 1), getBoolAt(boolCurves, 0), getBoolAt(boolCurves, 1),
                          getBoolAt(boolCurves, 2), getBoolAt(boolCurves, 3));
}

void addPolygon(juce::Path& p, const juce::var& center, const juce::var& numSides, const juce::var& radius,
                const juce::var& angle)
{
    const int n = countFrom(numSides, 65536);

    // Without this return a count of 0 would skip the loop, and closeSubPath would then close a
    // sub-path the script had left open.
    if (n <= 1)
        return;

    const auto c = varToPoint(center);
    const float r = num(radius);
    const float start = num(angle);

    for (int i = 0; i < n; ++i)
    {
        // Four sides of radius 10 around (50, 50) at angle 0 give (50, 40), (60, 50), (50, 60) and
        // (40, 50): y grows downwards, so minus the cosine puts the first corner on top and the
        // rest follow clockwise.
        const float a = static_cast<float>(i) * (6.2831855f / static_cast<float>(n)) + start;
        const juce::Point<float> corner(c.x + r * std::sin(a), c.y - r * std::cos(a));

        if (i == 0)
            p.startNewSubPath(corner);
        else
            p.lineTo(corner);
    }

    p.closeSubPath();
}

void addArrow(juce::Path& p, const juce::var& start, const juce::var& end, const juce::var& thickness,
              const juce::var& headWidth, const juce::var& headLength)
{
    p.addArrow({ varToPoint(start), varToPoint(end) }, num(thickness), num(headWidth), num(headLength));
}

void addStar(juce::Path& p, const juce::var& center, const juce::var& numPoints, const juce::var& innerRadius,
             const juce::var& outerRadius, const juce::var& angle)
{
    const int n = countFrom(numPoints, 65536);

    if (n < 2)
        return;

    p.addStar(varToPoint(center), n, num(innerRadius), num(outerRadius), num(angle));
}

void scaleToFit(juce::Path& p, const juce::var& x, const juce::var& y, const juce::var& w, const juce::var& h,
                bool preserveProportions)
{
    if (p.isEmpty())
        return;

    p.applyTransform(p.getTransformToScaleToFit(num(x), num(y), num(w), num(h), preserveProportions,
                                                juce::Justification(36)));
}

juce::var getPointOnPath(const juce::Path& p, const juce::var& distanceFromStart)
{
    const auto pt = p.getPointAlongPath(num(distanceFromStart), {}, 0.6f);
    return pointToVar(pt);
}

juce::var getIntersection(const juce::Path& p, const juce::var& start, const juce::var& end,
                          bool keepSectionOutsidePath)
{
    auto s = varToPoint(start);
    s.y -= 0.001f;
    const juce::Line<float> line(s, varToPoint(end));

    bool hits = false;

    // This pass only finds out whether anything is crossed: getClippedLine returns a line either
    // way, which could not tell a miss from a hit.
    for (juce::PathFlatteningIterator it(p); it.next();)
    {
        if (line.intersects({ it.x1, it.y1, it.x2, it.y2 }))
        {
            hits = true;
            break;
        }
    }

    if (!hits)
        return false;

    const auto clipped = p.getClippedLine(line, keepSectionOutsidePath);
    // With the start inside the path and the end outside, the outside section begins at the
    // crossing and the inside section ends there, so both values of the flag give the crossing.
    const auto pt = keepSectionOutsidePath ? clipped.getStart() : clipped.getEnd();
    return pointToVar(pt);
}

juce::var getBounds(const juce::Path& p, const juce::var& scaleFactor)
{
    // The scale is about the origin, so the position moves too: bounds of [10, 20, 30, 40] with
    // factor 2 give [20, 40, 60, 80].
    const auto b = p.getBounds().transformedBy(juce::AffineTransform::scale(num(scaleFactor)));
    return juce::Array<juce::var> { b.getX(), b.getY(), b.getWidth(), b.getHeight() };
}

double getLength(const juce::Path& p)
{
    return p.getLength({}, 1.0f);
}

juce::Path createStrokedPath(const juce::Path& p, const juce::PathStrokeType& stroke, const juce::var& dashes)
{
    juce::Path result;

    juce::Array<float> lengths;

    if (const auto* d = dashes.getArray())
        for (int i = 0; i < d->size(); ++i)
            lengths.add(getNumberAt(dashes, i));

    // Dashes that do not advance would never end; an odd list repeats to pair dash and gap.
    const bool usableDashes = !lengths.isEmpty()
                              && std::all_of(lengths.begin(), lengths.end(), [](float l) { return l > 0.0f; });

    if (usableDashes)
    {
        // [4, 2, 1] becomes [4, 2, 1, 4, 2, 1], so dashes and gaps swap lengths on the second
        // round. The temporary copy matters: the array would otherwise grow while being its own
        // source.
        if (lengths.size() % 2 != 0)
            lengths.addArray(juce::Array<float>(lengths));

        // Dashes far shorter than the path would only make a path of millions of pieces (and
        // JUCE's dashing stops advancing on tiny ones): each is at least a fixed share of it.
        const auto shortest = static_cast<float>(getLength(p) / maxDashesPerPath);
        bool lengthened = false;

        for (auto& l : lengths)
        {
            // A path 100000 long has a shortest length of 2, so [1, 6] becomes [2, 6]. Gaps are
            // held to the same minimum as dashes.
            if (l < shortest)
            {
                l = shortest;
                lengthened = true;
            }
        }

        if (lengthened)
            reportScriptError("createStrokedPath(): dashes shorter than the path's length / "
                              + juce::String(maxDashesPerPath) + " were lengthened");

        stroke.createDashedStroke(result, p, lengths.getRawDataPointer(), lengths.size(), {}, 1.0f);
    }
    else
    {
        // A list with a zero or negative length, such as [4, 0], also ends up here and gives a
        // solid outline.
        stroke.createStrokedPath(result, p, {}, 1.0f);
    }

    const auto b = p.getBounds();
    result.startNewSubPath(b.getTopLeft());
    result.startNewSubPath(b.getBottomRight());
    return result;
}
} // namespace mivo::PathOperations

namespace mivo::ScriptValueHelpers
{
juce::PathStrokeType varToStrokeType(const juce::var& strokeStyle)
{
    using Stroke = juce::PathStrokeType;

    if (strokeStyle.getDynamicObject() == nullptr)
        return Stroke(sanitizeFloat(static_cast<double>(strokeStyle)), Stroke::mitered, Stroke::butt);

    const auto joint = strokeStyle.getProperty("JointStyle", "mitered").toString();
    const auto cap = strokeStyle.getProperty("EndCapStyle", "butt").toString();

    // Names are compared exactly, so "Curved" or an unknown name falls through to mitered joints,
    // just as an unknown cap gives butt ends.
    const auto j = joint == "curved" ? Stroke::curved : joint == "beveled" ? Stroke::beveled : Stroke::mitered;
    const auto c = cap == "square" ? Stroke::square : cap == "rounded" ? Stroke::rounded : Stroke::butt;

    return Stroke(sanitizeFloat(static_cast<double>(strokeStyle.getProperty("Thickness", 1.0))), j, c);
}
} // namespace mivo::ScriptValueHelpers

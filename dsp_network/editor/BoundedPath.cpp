#include "dsp_network/editor/BoundedPath.h"

#include <cmath>
#include <optional>

namespace scriptnode
{
namespace
{
using Point = juce::Point<double>;

/** A point of the path within farAway, or none for one that is not a number. */
std::optional<Point> limited (float x, float y)
{
    if (std::isnan (x) || std::isnan (y))
        return {};

    constexpr double far = BoundedPath::farAway;
    return Point (juce::jlimit (-far, far, (double) x), juce::jlimit (-far, far, (double) y));
}

/** Writes the parts of a path inside an area, one element of the source at a time. */
class Clipper
{
public:
    explicit Clipper (juce::Rectangle<float> a) : area (a.toDouble()) {}

    void startAt (std::optional<Point> p)
    {
        current = subPathStart = p;
        whole = joined = p.has_value() && isInside (*p);

        // A lone start point still counts for the bounds, which the visualisers scale by.
        if (joined)
            result.startNewSubPath (p->toFloat());
    }

    void lineTo (std::optional<Point> next)
    {
        Cut in, out;

        if (current.has_value() && next.has_value() && clip (*current, *next, in, out))
        {
            if (! joined || in.edge != none)
            {
                result.startNewSubPath (pointOf (*current, *next, in).toFloat());
                whole = false;
            }

            result.lineTo (pointOf (*current, *next, out).toFloat());
            joined = out.edge == none;
        }
        else
        {
            joined = false;
        }

        whole = whole && joined;
        current = next;
    }

    /** A curve from the current point through the control points: kept while all of them lie
        inside (a curve stays within its control points), else a line to its end. */
    void curveTo (std::initializer_list<std::optional<Point>> points)
    {
        const auto end = *(points.end() - 1);
        bool fits = joined && current.has_value();

        for (const auto& p : points)
            fits = fits && p.has_value() && isInside (*p);

        if (! fits)
        {
            lineTo (end);
            return;
        }

        const auto* p = points.begin();

        if (points.size() == 2)
            result.quadraticTo (p[0]->toFloat(), p[1]->toFloat());
        else
            result.cubicTo (p[0]->toFloat(), p[1]->toFloat(), p[2]->toFloat());

        current = end;
    }

    void close()
    {
        if (whole && joined)
        {
            result.closeSubPath();
            current = subPathStart;
        }
        else
        {
            lineTo (subPathStart);
        }
    }

    juce::Path result;

private:
    bool isInside (Point p) const
    {
        return p.x >= area.getX() && p.x <= area.getRight() && p.y >= area.getY() && p.y <= area.getBottom();
    }

    static constexpr int none = -1, left = 0, right = 1, top = 2, bottom = 3;

    /** Where a line enters or leaves the area: along the line from 0 to 1, and the edge it
        crosses there (none: the line's own end). */
    struct Cut
    {
        double t;
        int edge;
    };

    /** Liang-Barsky: where the part of a to b inside the area starts and ends, false when there
        is none. */
    bool clip (Point a, Point b, Cut& in, Cut& out) const
    {
        in = { 0.0, none };
        out = { 1.0, none };
        const double dx = b.x - a.x, dy = b.y - a.y;

        // The part where p * t <= q holds, for each edge in turn.
        const auto edge = [&] (int index, double p, double q)
        {
            if (p == 0.0)
                return q >= 0.0;

            const double r = q / p;

            if (p < 0.0)
            {
                if (r > out.t)
                    return false;

                if (r > in.t)
                    in = { r, index };
            }
            else
            {
                if (r < in.t)
                    return false;

                if (r < out.t)
                    out = { r, index };
            }

            return true;
        };

        if (! (edge (left, -dx, a.x - area.getX()) && edge (right, dx, area.getRight() - a.x)
               && edge (top, -dy, a.y - area.getY()) && edge (bottom, dy, area.getBottom() - a.y)))
            return false;

        // Along a line from far away a cut just short of an end rounds to the end itself: an
        // end outside is never drawn to.
        return (in.edge != none || isInside (a)) && (out.edge != none || isInside (b));
    }

    /** The point of a cut: on its edge, reckoned from the end of the line nearer to it, since
        the other may lie so far away that its distance swallows the area's size. */
    Point pointOf (Point a, Point b, const Cut& c) const
    {
        if (c.edge == none)
            return c.t <= 0.0 ? a : b;

        if (c.edge == left || c.edge == right)
        {
            const double x = c.edge == left ? area.getX() : area.getRight();
            const auto& from = std::abs (x - a.x) < std::abs (x - b.x) ? a : b;
            const double y = from.y + (x - from.x) * ((b.y - a.y) / (b.x - a.x));
            return { x, juce::jlimit (area.getY(), area.getBottom(), y) };
        }

        const double y = c.edge == top ? area.getY() : area.getBottom();
        const auto& from = std::abs (y - a.y) < std::abs (y - b.y) ? a : b;
        const double x = from.x + (y - from.y) * ((b.x - a.x) / (b.y - a.y));
        return { juce::jlimit (area.getX(), area.getRight(), x), y };
    }

    const juce::Rectangle<double> area;
    std::optional<Point> current, subPathStart;
    /** The result's current point is the source's. */
    bool joined = false;
    /** The sub-path has come through uncut so far. */
    bool whole = false;
};
} // namespace

juce::Path BoundedPath::clippedTo (const juce::Path& path, juce::Rectangle<float> area)
{
    Clipper clipper (area);
    juce::Path::Iterator it (path);

    while (it.next())
    {
        using Type = juce::Path::Iterator::PathElementType;

        switch (it.elementType)
        {
            case Type::startNewSubPath: clipper.startAt (limited (it.x1, it.y1)); break;
            case Type::lineTo: clipper.lineTo (limited (it.x1, it.y1)); break;
            case Type::quadraticTo: clipper.curveTo ({ limited (it.x1, it.y1), limited (it.x2, it.y2) }); break;
            case Type::cubicTo: clipper.curveTo ({ limited (it.x1, it.y1), limited (it.x2, it.y2), limited (it.x3, it.y3) }); break;
            case Type::closePath: clipper.close(); break;
            default: break;
        }
    }

    return std::move (clipper.result);
}
} // namespace scriptnode

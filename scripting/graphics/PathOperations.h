#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** The path operations behind the script path object. Arguments are script values;
    every array element is read through a checked accessor, so short arrays, non-arrays
    and non-finite numbers add zeros instead of failing. */
namespace PathOperations
{
void startNewSubPath(juce::Path& p, const juce::var& x, const juce::var& y);
void lineTo(juce::Path& p, const juce::var& x, const juce::var& y);
void cubicTo(juce::Path& p, const juce::var& cxy1, const juce::var& cxy2, const juce::var& x, const juce::var& y);
void addQuadrilateral(juce::Path& p, const juce::var& xy1, const juce::var& xy2, const juce::var& xy3,
                      const juce::var& xy4);
void addTriangle(juce::Path& p, const juce::var& xy1, const juce::var& xy2, const juce::var& xy3);
void addArc(juce::Path& p, const juce::var& area, const juce::var& fromRadians, const juce::var& toRadians);
void addEllipse(juce::Path& p, const juce::var& area);
void addRectangle(juce::Path& p, const juce::var& area);
void addRoundedRectangle(juce::Path& p, const juce::var& area, const juce::var& cornerSize);
void addRoundedRectangleCustomisable(juce::Path& p, const juce::var& area, const juce::var& cornerSizeXY,
                                     const juce::var& boolCurves);

/** numSides corners on a circle, the first straight above the centre for angle 0. */
void addPolygon(juce::Path& p, const juce::var& center, const juce::var& numSides, const juce::var& radius,
                const juce::var& angle);
void addArrow(juce::Path& p, const juce::var& start, const juce::var& end, const juce::var& thickness,
              const juce::var& headWidth, const juce::var& headLength);
void addStar(juce::Path& p, const juce::var& center, const juce::var& numPoints, const juce::var& innerRadius,
             const juce::var& outerRadius, const juce::var& angle);

void scaleToFit(juce::Path& p, const juce::var& x, const juce::var& y, const juce::var& w, const juce::var& h,
                bool preserveProportions);

/** [x, y] of the point at that distance along the path. */
juce::var getPointOnPath(const juce::Path& p, const juce::var& distanceFromStart);

/** [x, y] where the line from start (y lowered by 0.001) to end meets the path, or false. */
juce::var getIntersection(const juce::Path& p, const juce::var& start, const juce::var& end,
                          bool keepSectionOutsidePath);

/** [x, y, w, h] of the bounds scaled by scaleFactor. */
juce::var getBounds(const juce::Path& p, const juce::var& scaleFactor);

double getLength(const juce::Path& p);

/** The outline of p (dashed when dashes is a non-empty array), padded with two empty
    sub-paths at p's bounds corners so that it keeps at least p's bounding box. */
juce::Path createStrokedPath(const juce::Path& p, const juce::PathStrokeType& stroke, const juce::var& dashes);
} // namespace PathOperations

namespace ScriptValueHelpers
{
/** A number is the thickness with mitered joints and butt ends; an object gives "Thickness",
    "JointStyle" ("mitered", "curved", "beveled") and "EndCapStyle" ("butt", "square",
    "rounded"). Thicknesses that are not normal numbers become 0. */
juce::PathStrokeType varToStrokeType(const juce::var& strokeStyle);
} // namespace ScriptValueHelpers
} // namespace mivo

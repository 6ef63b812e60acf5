/*
 * Snaps coordinates to a pixel grid by converting them to the top-level component, rounding there
 * and converting back, then draws with the results.
 */
#include "ui/lookandfeel/PixelAlignedPainter.h"

#include <cmath>

namespace mivo
{
PixelAlignedPainter::PixelAlignedPainter(juce::Graphics& graphics, juce::Component& c, float lineThickness)
    : g(graphics), component(c), topLevel(c.getTopLevelComponent()), thickness(lineThickness)
{
    double scale = juce::Component::getApproximateScaleFactorForComponent(topLevel);

    // A component that is not on the desktop has no peer; the platform's factor is then left out.
    if (auto* peer = topLevel->getPeer())
        scale *= peer->getPlatformScaleFactor();

    // A zero or non-finite scale leaves the step at 1.
    if (scale > 0.0 && std::isfinite(scale))
        snapStep = (float) (1.0 / scale);
}

juce::Point<float> PixelAlignedPainter::toTop(juce::Point<float> p) const
{
    return topLevel == &component ? p : topLevel->getLocalPoint(&component, p);
}

juce::Point<float> PixelAlignedPainter::fromTop(juce::Point<float> p) const
{
    return topLevel == &component ? p : component.getLocalPoint(topLevel, p);
}

float PixelAlignedPainter::snapInTop(float v) const
{
    // At scale 1.5 the step is 0.667, so 10.4 is 15.6 steps, rounds to 16 and becomes 10.667.
    return std::round(v / snapStep) * snapStep;
}

float PixelAlignedPainter::snapX(float x) const
{
    auto p = toTop({ x, 0.0f });
    p.x = snapInTop(p.x);
    return fromTop(p).x;
}

float PixelAlignedPainter::snapY(float y) const
{
    auto p = toTop({ 0.0f, y });
    p.y = snapInTop(p.y);
    return fromTop(p).y;
}

void PixelAlignedPainter::drawHorizontalLine(float y, float x1, float x2)
{
    const float sx1 = snapX(x1);
    // The length comes from both snapped ends, so lines that share an end point meet exactly.
    g.fillRect(sx1, snapY(y), snapX(x2) - sx1, thickness);
}

void PixelAlignedPainter::drawVerticalLine(float x, float y1, float y2)
{
    const float sy1 = snapY(y1);
    g.fillRect(snapX(x), sy1, thickness, snapY(y2) - sy1);
}

void PixelAlignedPainter::drawRect(juce::Rectangle<float> area)
{
    const float l = snapX(area.getX());

    // A step of 0 makes the snapped value NaN; the rectangle is then drawn unsnapped, 1 unit
    // thick.
    if (std::isnan(l))
    {
        g.drawRect(area, 1.0f);
        return;
    }

    g.drawRect(juce::Rectangle<float>::leftTopRightBottom(l, snapY(area.getY()), snapX(area.getRight()),
                                                          snapY(area.getBottom())),
               thickness);
}

void PixelAlignedPainter::fillRect(juce::Rectangle<float> area)
{
    g.fillRect(juce::Rectangle<float>::leftTopRightBottom(snapX(area.getX()), snapY(area.getY()),
                                                          snapX(area.getRight()), snapY(area.getBottom())));
}
} // namespace mivo

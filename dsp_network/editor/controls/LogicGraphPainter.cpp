#include "dsp_network/editor/controls/LogicGraphPainter.h"

#include "dsp_network/editor/BoundedPath.h"
#include "ui/lookandfeel/PixelAlignedPainter.h"

#include <cmath>

namespace scriptnode::control
{
float LogicGraphPainter::getPixelSize (juce::Graphics&, juce::Component& c)
{
    // Every transform up to the window (the graph's zoom among them), the global scale and the
    // display's own: the approximate factor leaves the global scale out.
    double scale = (double) juce::Component::getApproximateScaleFactorForComponent (&c) * (double) juce::Desktop::getInstance().getGlobalScaleFactor();

    if (auto* peer = c.getPeer())
        scale *= peer->getPlatformScaleFactor();

    return scale > 0.0 && std::isfinite (scale) ? (float) (1.0 / scale) : 1.0f;
}

juce::AffineTransform LogicGraphPainter::mapBox (juce::Rectangle<float> box, juce::Rectangle<float> area)
{
    const float sx = box.getWidth() > 0.0f ? area.getWidth() / box.getWidth() : 1.0f;
    const float sy = box.getHeight() > 0.0f ? area.getHeight() / box.getHeight() : 1.0f;
    return juce::AffineTransform::translation (-box.getX(), -box.getY()).scaled (sx, sy).translated (area.getX(), area.getY());
}

void LogicGraphPainter::paintPanel (juce::Graphics& g, juce::Component& c, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (backgroundColour));
    g.fillRect (area);
    g.setColour (juce::Colour (outlineColour));
    mivo::PixelAlignedPainter (g, c, getPixelSize (g, c)).drawRect (area);
}

void LogicGraphPainter::paintGrid (juce::Graphics& g, juce::Component& c, juce::Rectangle<float> area)
{
    const auto inner = area.reduced (5.0f);
    mivo::PixelAlignedPainter lines (g, c, getPixelSize (g, c));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    lines.drawHorizontalLine (area.getCentreY(), inner.getX(), inner.getRight());
    lines.drawVerticalLine (area.getCentreX(), inner.getY(), inner.getBottom());
    lines.drawRect (inner);
}

void LogicGraphPainter::paintCurves (juce::Graphics& g, juce::Component& c, const juce::Path& dashed, const juce::Path& solid,
                                     juce::Colour colour)
{
    const float d = getPixelSize (g, c);
    g.setColour (colour);

    // The curves follow the node's values, which may be anything: only the part that can be seen
    // is dashed and stroked, so the work stays that of one component's area.
    const auto visible = c.getLocalBounds().toFloat().expanded (8.0f * d);

    juce::Path dashes;
    const float pattern[] = { 4.0f * d, 4.0f * d };
    juce::PathStrokeType (2.0f * d).createDashedStroke (dashes, BoundedPath::clippedTo (dashed, visible), pattern, 2);
    g.fillPath (dashes);

    g.strokePath (BoundedPath::clippedTo (solid, visible), juce::PathStrokeType (4.0f * d));
}
} // namespace scriptnode::control

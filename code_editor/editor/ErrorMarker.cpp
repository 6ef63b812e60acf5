/*
 * Marks a stretch of code with a zigzag underline and supplies a tooltip for the area over it. The
 * underlines and the hover area are computed from the text positions and kept, so updateArea has
 * to run again after the text or layout changes. Drawing and hit testing only map that stored
 * geometry through the caller's transform.
 */
#include "code_editor/editor/ErrorMarker.h"

namespace mcl
{
ErrorMarker::ErrorMarker(TextDocument& doc, int startIndex, int endIndex, const juce::String& m, bool warning, bool squiggleWidth)
    : useSquiggleWidth(squiggleWidth), document(&doc), start(doc.getCodeDocument(), startIndex), end(doc.getCodeDocument(), endIndex), message(m), isWarning(warning)
{
    // Maintained positions move with insertions and deletions in the code document, so the range
    // keeps to its text.
    start.setPositionMaintained(true);
    end.setPositionMaintained(true);
    updateArea();
}

Selection ErrorMarker::getSelection() const
{
    return {start.getLineNumber(), start.getIndexInLine(), end.getLineNumber(), end.getIndexInLine()};
}

void ErrorMarker::updateArea()
{
    const auto s = getSelection();
    squiggles = document->getUnderlines(s, TextDocument::Metric::baseline);
    const auto region = document->getSelectionRegion(s);
    const auto r = region.isEmpty() ? juce::Rectangle<float>() : region.getRectangle(0);
    if (useSquiggleWidth)
    {
        const float w = squiggles.isEmpty() ? 0.0f : juce::jmax(0.0f, squiggles.getFirst().getLength());
        area = {r.getX(), r.getY(), w, r.getHeight()};
    }
    else
    {
        area = r;
    }
}

juce::Path ErrorMarker::createSquigglePath(juce::Line<float> l)
{
    const float x1 = l.getStartX(), y1 = l.getStartY();
    const float lo = juce::jmin(x1, l.getEndX());
    const float hi = juce::jmax(x1, l.getEndX());
    juce::Path p;
    p.startNewSubPath(x1, y1);
    bool up = true;
    // A line from x = 10 to 17 gets points at 12 (y1 - 3), 14 (y1 - 1) and 16 (y1 - 3), then ends
    // at 17.
    for (float x = lo + 2.0f; x < hi; x += 2.0f)
    {
        p.lineTo(x, up ? y1 - 3.0f : y1 - 1.0f);
        up = !up;
    }
    p.lineTo(l.getEnd());
    return p;
}

void ErrorMarker::draw(juce::Graphics& g, juce::AffineTransform t, juce::Colour c) const
{
    g.setColour(c);
    for (auto l : squiggles)
    {
        // The end points are mapped before the zigzag is built, so its step and height don't scale
        // with the transform.
        const juce::Line<float> mapped(l.getStart().transformedBy(t), l.getEnd().transformedBy(t));
        g.strokePath(createSquigglePath(mapped), juce::PathStrokeType(1.0f));
    }
}

TooltipWithArea::Data ErrorMarker::getTooltip(juce::AffineTransform t, juce::Point<float> p) const
{
    const auto b = area.transformedBy(t);
    if (!b.contains(p))
        return {};
    TooltipWithArea::Data d;
    d.text = message;
    d.relativePosition = {b.getX(), b.getBottom() + 5.0f};
    const auto key = juce::String(d.relativePosition.x) + ", " + juce::String(d.relativePosition.y);
    d.id = juce::Identifier(juce::String(key.hashCode64()));
    return d;
}
} // namespace mcl

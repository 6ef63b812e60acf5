/*
 * Draws the wrap markers in two steps: getMarkerAreas works out one rectangle per wrap from the
 * document's row metrics and the view transform, and paint fits the arrow path into each. Hidden
 * rows get no markers.
 */
#include "code_editor/maps/LinebreakDisplay.h"

namespace mcl
{
LinebreakDisplay::LinebreakDisplay(TextDocument& doc) : document(doc)
{
    setInterceptsMouseClicks(false, false);
}

void LinebreakDisplay::setViewTransform(const juce::AffineTransform& newTransform)
{
    transform = newTransform;
    repaint();
}

juce::Path LinebreakDisplay::createMarkerPath()
{
    // a bar coming down on the right that turns left into an arrow
    juce::Path p;
    // The coordinates matter only relative to each other, since paint scales the path to its
    // target.
    p.startNewSubPath(576.953f, 1367.720f);
    p.lineTo(576.953f, 1416.250f);
    p.cubicTo(576.953f, 1416.870f, 576.451f, 1417.370f, 575.832f, 1417.370f);
    p.lineTo(567.395f, 1417.370f);
    p.lineTo(567.395f, 1417.400f);
    p.lineTo(548.948f, 1417.400f);
    p.lineTo(548.948f, 1433.720f);
    p.lineTo(525.625f, 1410.400f);
    p.lineTo(548.948f, 1387.080f);
    p.lineTo(548.948f, 1403.400f);
    p.lineTo(564.606f, 1403.400f);
    p.lineTo(564.606f, 1367.720f);
    p.closeSubPath();
    return p;
}

juce::Array<juce::Rectangle<float>> LinebreakDisplay::getMarkerAreas() const
{
    juce::Array<juce::Rectangle<float>> areas;
    const float w = (float) juce::jmax(0, getWidth() - 6);
    const float rowHeight = document.getRowHeight();
    for (int i = 0; i < document.getNumRows(); ++i)
    {
        if (document.isRowHidden(i))
            continue;
        float top = document.getVerticalPosition(i, TextDocument::Metric::top);
        const int rows = document.getNumLinesForRow(i);
        // The last visual line of a row has no continuation: a row wrapped into 3 lines gets 2
        // markers, the second one rowHeight below the first.
        for (int r = 0; r < rows - 1; ++r)
        {
            const auto box = juce::Rectangle<float>(3.0f, top + 3.0f, w, w).transformedBy(transform);
            areas.add({0.0f, box.getY(), box.getWidth(), box.getHeight()});
            top += rowHeight;
        }
    }
    return areas;
}

void LinebreakDisplay::paint(juce::Graphics& g)
{
    auto path = createMarkerPath();
    g.setColour(juce::Colour(0x1AFFFFFF));
    for (auto area : getMarkerAreas())
    {
        // The same path is transformed again for every marker. This works because the fit is
        // computed from the path's current bounds, wherever the previous pass left it.
        path.applyTransform(path.getTransformToScaleToFit(area, true));
        g.fillPath(path);
    }
}
} // namespace mcl

/*
 * Builds one path from the document's current selections and fills it, then boxes the search hits.
 * Painting uses this cached path and never looks at the selections again, so a change to
 * selections, folds or the view transform shows up only after updateSelections has run. Search
 * hits are not cached: paintHighlight reads them from the document on each call, so new hits need
 * a repaint but no rebuild.
 */
#include "code_editor/gutter_search/HighlightComponent.h"

namespace mcl
{
HighlightComponent::HighlightComponent(TextDocument& doc) : document(doc)
{
    setInterceptsMouseClicks(false, false);
    document.addFoldListener(this);
}

HighlightComponent::~HighlightComponent()
{
    document.removeFoldListener(this);
    outline.clear();
}

void HighlightComponent::updateSelections()
{
    outline.clear();
    for (auto& s : document.getSelections())
        outline.addPath(getOutlinePath(document, s.oriented()));
    repaint(outline.getBounds().getSmallestIntegerContainer());
}

void HighlightComponent::setViewTransform(const juce::AffineTransform& t)
{
    transform = t;
    updateSelections();
}

// Joins the ends of two sets of lines, one at the top and one at the baseline of the selected
// text, into a closed shape. An empty selection, or one without lines, gives an empty path.
juce::Path HighlightComponent::getOutlinePath(const TextDocument& doc, Selection s)
{
    s = s.oriented();
    juce::Path p;
    if (s.head == s.tail)
        return p;
    const auto top = doc.getUnderlines(s, TextDocument::Metric::top);
    const auto bottom = doc.getUnderlines(s, TextDocument::Metric::baseline);
    if (top.isEmpty())
        return p;
    const auto lower = [&bottom](int i) { return juce::isPositiveAndBelow(i, bottom.size()) ? bottom[i] : juce::Line<float>(); };

    // v may only grow on the way down, so the outline cannot fold back on itself: line ends at 1,
    // 18 and 16 give 0, 17 and 17.
    float v = juce::jmax(top[0].getEndY() - 1.0f, 0.0f);
    p.startNewSubPath(top[0].getEndX(), v);
    v = juce::jmax(lower(0).getEndY() - 1.0f, v);
    p.lineTo(lower(0).getEndX(), v);
    for (int i = 1; i < top.size(); ++i)
    {
        v = juce::jmax(top[i].getEndY() - 1.0f, v);
        p.lineTo(top[i].getEndX(), v);
        v = juce::jmax(lower(i).getEndY() - 1.0f, v);
        p.lineTo(lower(i).getEndX(), v);
    }
    // Going up the left side never rises above the document's top, as the right side started.
    for (int i = top.size(); --i >= 0;)
    {
        v = juce::jmax(0.0f, juce::jmin(lower(i).getStartY() - 1.0f, v));
        p.lineTo(lower(i).getStartX(), v);
        v = juce::jmax(0.0f, juce::jmin(top[i].getStartY() - 1.0f, v));
        p.lineTo(top[i].getStartX(), v);
    }
    p.closeSubPath();
    return p.createPathWithRoundedCorners(2.0f);
}

void HighlightComponent::paintHighlight(juce::Graphics& g)
{
    const auto* source = getParentComponent() != nullptr ? getParentComponent() : this;
    const auto c = source->findColour(juce::CodeEditorComponent::highlightColourId).withAlpha(0.6f);
    const auto c2 = c.darker(0.05f);
    if (!outline.isEmpty())
    {
        const auto b = outline.getBounds();
        g.setGradientFill(juce::ColourGradient(c, 0.0f, b.getY(), c2, 0.0f, b.getBottom(), false));
        g.fillPath(outline);
        // Dividing by the mean zoom keeps the stroke one unit wide on screen: at zoom 2 it is 0.5
        // wide here. The lower bound avoids a division by zero.
        const float scale = (std::abs(transform.mat00) + std::abs(transform.mat11)) * 0.5f;
        g.setColour(juce::Colour(0x33959595));
        g.strokePath(outline, juce::PathStrokeType(1.0f / juce::jmax(scale, 0.001f), juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
    }
    const auto hits = document.searchResults;
    for (auto& hit : hits)
    {
        for (auto r : document.getSelectionRegion(hit, {}))
        {
            // For a region 20 high, h is 17 and the box runs from 1.15 above its top to 19.85
            // below it.
            const float h = r.getHeight() - juce::jmin(r.getHeight(), 0.15f * r.getHeight());
            const juce::Rectangle<float> box(r.getX() - 2.0f, r.getY() + 0.05f * h - 2.0f, juce::jmax(0.0f, r.getWidth() + 4.0f),
                                             juce::jmax(0.0f, h + 4.0f));
            g.setColour(juce::Colour(0x33FFFFFF));
            g.fillRoundedRectangle(box, 2.0f);
            g.setColour(juce::Colour(0x66FF0000));
            g.drawRoundedRectangle(box, 2.0f, 1.0f);
        }
    }
}
} // namespace mcl

#include "markdown/rendering/MarkdownRenderer.h"

#include "markdown/elements/MarkdownElements.h"

namespace mivo
{
MarkdownRenderer::MarkdownRenderer(const juce::String& text) : MarkdownParser(text) {}

void MarkdownRenderer::parse()
{
    lastWidth = -1.0f;
    layoutChanged = true;
    MarkdownParser::parse();
}

float MarkdownRenderer::getHeightForWidth(float width, bool forceUpdate)
{
    if (width == lastWidth && ! forceUpdate)
        return totalHeight;

    float y = 0.0f;

    for (auto* e : elements)
    {
        if (auto* h = dynamic_cast<Headline*>(e))
            h->anchorY = y;

        const auto margin = (float) e->getTopMargin();

        if (width != e->lastWidth || forceUpdate)
        {
            const auto h = e->getHeightForWidth(width);
            e->lastHeight = h;
            e->lastWidth = width;
        }

        y += margin + e->lastHeight;
    }

    lastWidth = width;
    totalHeight = y;
    layoutChanged = true;
    return y;
}

void MarkdownRenderer::draw(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> visibleArea)
{
    float y = area.getY();
    float remaining = area.getHeight();

    for (auto* e : elements)
    {
        if (area.getWidth() != e->lastWidth)
        {
            const auto h = e->getHeightForWidth(area.getWidth());
            e->lastHeight = h;
            e->lastWidth = area.getWidth();
        }

        const auto margin = juce::jmin((float) e->getTopMargin(), remaining);
        remaining -= margin;
        const auto top = y + margin;
        const auto h = juce::jmin(e->lastHeight, remaining);
        remaining -= h;
        y = top + h;

        const juce::Rectangle<float> r(area.getX(), top, area.getWidth(), h);

        if (layoutChanged || visibleArea.isEmpty() || r.toNearestInt().intersects(visibleArea))
            e->draw(g, r);
    }

    layoutChanged = false;
}
} // namespace mivo

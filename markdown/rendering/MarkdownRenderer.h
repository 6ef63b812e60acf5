#pragma once

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
/** A markdown parser that stacks its elements top to bottom, caches their heights per width
    and draws them into an area. */
class MarkdownRenderer : public MarkdownParser
{
public:
    explicit MarkdownRenderer(const juce::String& text = {});

    void parse() override;

    /** The total height at that width; the cached one when the width is unchanged. */
    float getHeightForWidth(float width, bool forceUpdate = false);

    /** Draws the elements into area; with a clip only those that meet it (all when empty). */
    void draw(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> visibleArea = {});

private:
    float lastWidth = -1.0f;
    float totalHeight = 0.0f;
    bool layoutChanged = true;
};
} // namespace mivo

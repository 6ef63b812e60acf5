/*
 * Draws the carets of the document's selections and makes them blink. Each timer tick advances one
 * shared phase and repaints only small areas around the carets; paint takes the same rectangles
 * and turns the phase into an alpha. Starting or stopping the timer switches between blinking and
 * a steady caret.
 */
#include "code_editor/gutter_search/BlinkingCaretComponent.h"

namespace mcl
{
BlinkingCaretComponent::BlinkingCaretComponent(TextDocument& doc) : document(doc)
{
    setInterceptsMouseClicks(false, false);
}

void BlinkingCaretComponent::setViewTransform(const juce::AffineTransform& t)
{
    transform = t;
    repaint();
}

void BlinkingCaretComponent::resetPhase()
{
    phase = 0.0f;
    repaint();
}

float BlinkingCaretComponent::getCaretAlpha(float atPhase) const
{
    if (!isTimerRunning())
        return 0.6f;
    // The sine is mapped to 0..1 and anything up to 0.3 becomes 0, so the caret vanishes for part
    // of each cycle. Phase 0 gives 0.5, so a caret is visible right after resetPhase.
    const float v = std::sin(atPhase) * 0.5f + 0.5f;
    return v > 0.3f ? v : 0.0f;
}

juce::Array<juce::Rectangle<float>> BlinkingCaretComponent::getCaretRectangles() const
{
    juce::Array<juce::Rectangle<float>> result;
    const float h = document.getRowHeight();
    for (auto& s : document.getSelections())
    {
        if (document.isRowHidden(s.head.x))
            continue;
        const auto b = document.getGlyphBounds(s.head, PastEndMode::afterLastCharacter);
        // For a glyph at least 1.5 wide this adds nothing. Past column 0 the caret is then centred
        // on the glyph's left edge, 100 becoming 99.25, while at column 0 it starts at the edge
        // itself.
        float x = b.getX() + (juce::jmin(b.getWidth(), 1.5f) - 1.5f) * 0.5f;
        if (s.head.y != 0)
            x -= 0.75f;
        const juce::Rectangle<float> r(x, b.getY() + (b.getHeight() - h) * 0.5f, 1.5f, h);
        const auto t = r.transformedBy(transform);
        result.add({t.getX(), t.getY() - 1.0f, juce::jmax(0.0f, t.getWidth()), juce::jmax(0.0f, t.getHeight() + 2.0f)});
    }
    return result;
}

void BlinkingCaretComponent::timerCallback()
{
    phase += 0.32f;
    for (auto r : getCaretRectangles())
    {
        // The margin of 3 leaves room for paint, which rounds x and draws a different width from
        // the rectangle's.
        const int x = (int) std::floor(r.getX()) - 3;
        const int y = (int) std::floor(r.getY()) - 3;
        repaint(x, y, juce::jmax(0, (int) std::ceil(r.getRight()) - x + 3), juce::jmax(0, (int) std::ceil(r.getBottom()) - y + 3));
    }
}

void BlinkingCaretComponent::paint(juce::Graphics& g)
{
    const auto base = getParentComponent() != nullptr ? getParentComponent()->findColour(juce::CaretComponent::caretColourId)
                                                      : findColour(juce::CaretComponent::caretColourId);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float whole = std::floor(scale);
    // Makes the width a whole number of physical pixels: at scale 1.5 it is 2 / 1.5 = 1.33 units,
    // which is 2 pixels.
    const float width = whole > 0.0f ? 2.0f * whole / scale : 2.0f;
    const bool single = document.getNumSelections() == 1 && document.getSelection(0).isSingular();
    for (auto r : getCaretRectangles())
    {
        g.setColour(base.withAlpha(getCaretAlpha()));
        g.fillRect(juce::Rectangle<float>(std::round(r.getX() * scale) / scale, r.getY(), width, r.getHeight()));
        if (single)
        {
            g.setColour(juce::Colour(0x0AFFFFFF));
            g.fillRect(juce::Rectangle<float>(0.0f, r.getY(), (float) juce::jmax(0, getWidth()), r.getHeight()));
        }
    }
}
} // namespace mcl

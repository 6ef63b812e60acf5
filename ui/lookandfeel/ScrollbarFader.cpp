/*
 * Draws slim scroll bars and dims a group of them together on one timer. A registered bar reports
 * its movement to scrollBarMoved, which makes the whole group fully visible and starts the timer
 * with the hold interval. The first timer tick switches to the short fade interval, and the ticks
 * then lower the shared alpha until the minimum is reached and the timer stops. Bars are held by
 * safe pointers, so one that is deleted early is simply skipped.
 */
#include "ui/lookandfeel/ScrollbarFader.h"

namespace mivo
{
juce::Rectangle<int> ScrollbarFader::Laf::getThumbArea(int x, int y, int width, int height, bool isVertical,
                                                       int thumbStart, int thumbSize)
{
    // The start is limited to the track length: with a height of 100 and a start of 130 the thumb
    // begins at y + 100 and not further down. The thumb size is passed on unlimited.
    if (isVertical)
        return { x, y + juce::jmin(height, thumbStart), width, thumbSize };

    return { x + juce::jmin(width, thumbStart), y, thumbSize, height };
}

void ScrollbarFader::Laf::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                        bool isMouseOver, bool isMouseDown)
{
    g.setColour(bg);
    g.fillRect(x, y, width, height);

    // Pressed wins over hovered, since a pressed bar is usually under the mouse too.
    const float alpha = isMouseDown ? 0.5f : (isMouseOver ? 0.4f : 0.3f);
    g.setColour(juce::Colours::white.withAlpha(alpha));

    // reduced() keeps width and height at 0 or above, so tiny thumbs vanish instead of flipping.
    auto thumb = getThumbArea(x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize)
                     .reduced(4)
                     .toFloat();

    if (thumb.isEmpty())
        return;

    // Half the shorter side gives fully round ends: a 16 pixel wide vertical bar leaves an 8 pixel
    // thumb after the reduction, so the radius is 4.
    const float radius = juce::jmin(thumb.getWidth(), thumb.getHeight()) * 0.5f;
    g.fillRoundedRectangle(thumb, radius);
}

void ScrollbarFader::Laf::drawStretchableLayoutResizerBar(juce::Graphics& g, int w, int h, bool, bool isMouseOver,
                                                          bool isMouseDragging)
{
    float alpha = isMouseOver ? 0.3f : 0.0f;

    // Dragging adds to the hover value: 0.3 for either one alone, 0.6 for both.
    if (isMouseDragging)
        alpha += 0.3f;

    const juce::Rectangle<float> area(1.0f, 1.0f, (float) juce::jmax(0, w - 2), (float) juce::jmax(0, h - 2));

    if (alpha <= 0.0f || area.isEmpty())
        return;

    g.setColour(juce::Colour(0xFF90FFB1).withAlpha(alpha));
    g.fillRoundedRectangle(area, juce::jmin(area.getWidth(), area.getHeight()) * 0.5f);
}

ScrollbarFader::~ScrollbarFader()
{
    stopTimer();

    // The bars may outlive the fader: they must not keep its look-and-feel or listener.
    for (auto& sb : scrollbars)
    {
        if (auto* bar = sb.getComponent())
        {
            bar->removeListener(this);

            // A look-and-feel that someone else has set on the bar since then stays in place.
            if (&bar->getLookAndFeel() == &laf)
                bar->setLookAndFeel(nullptr);
        }
    }
}

void ScrollbarFader::addScrollBar(juce::ScrollBar& bar)
{
    bar.addListener(this); // the listener list ignores a second registration
    bar.setLookAndFeel(&laf);

    // A bar added twice must not be listed twice.
    for (auto& sb : scrollbars)
        if (sb.getComponent() == &bar)
            return;

    scrollbars.add(&bar);
}

void ScrollbarFader::setAlphaOfAllBars(float alpha)
{
    for (auto& sb : scrollbars)
        if (auto* bar = sb.getComponent())
            bar->setAlpha(alpha);
}

void ScrollbarFader::scrollBarMoved(juce::ScrollBar*, double)
{
    setAlphaOfAllBars(1.0f);
    // A movement in the middle of a fade begins a new hold period, so the next tick counts as the
    // first one again.
    fading = false;
    startTimer(holdMilliseconds);
}

void ScrollbarFader::timerCallback()
{
    // The tick that ends the hold also does the first fade step below.
    if (! fading)
    {
        fading = true;
        startTimer(fadeMilliseconds);
    }

    juce::ScrollBar* first = nullptr;

    // The first bar still alive gives the current alpha for the whole group.
    for (auto& sb : scrollbars)
        if ((first = sb.getComponent()) != nullptr)
            break;

    if (first == nullptr)
    {
        fading = false;
        stopTimer();
        return;
    }

    // From 1.0 this takes about 18 steps of 0.05, a little over half a second, and jmax stops it
    // at 0.1.
    const float newAlpha = juce::jmax(minimumAlpha, first->getAlpha() - fadeStep);
    setAlphaOfAllBars(newAlpha);

    if (newAlpha <= minimumAlpha)
    {
        fading = false;
        stopTimer();
    }
}
} // namespace mivo

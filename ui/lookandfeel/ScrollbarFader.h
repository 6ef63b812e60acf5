#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** Gives scroll bars a slim look and fades them out when they have not moved for a while.

    A moved bar (and every other bar of the fader) is fully visible for 500 ms, then fades
    by 0.05 alpha every 30 ms down to 0.1.
*/
class ScrollbarFader : public juce::Timer,
                       public juce::ScrollBar::Listener
{
public:
    static constexpr int holdMilliseconds = 500;
    static constexpr int fadeMilliseconds = 30;
    static constexpr float fadeStep = 0.05f;
    static constexpr float minimumAlpha = 0.1f;

    /** The look of faded bars: a transparent track with a rounded white thumb. */
    struct Laf : public juce::LookAndFeel_V4
    {
        void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                           bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                           bool isMouseDown) override;

        void drawStretchableLayoutResizerBar(juce::Graphics& g, int w, int h, bool isVerticalBar, bool isMouseOver,
                                             bool isMouseDragging) override;

        /** The thumb rectangle before it is shrunk by 4 pixels on every side. */
        static juce::Rectangle<int> getThumbArea(int x, int y, int width, int height, bool isVertical,
                                                 int thumbStart, int thumbSize);

        juce::Colour bg { 0x00000000 };
    };

    ScrollbarFader() = default;
    ~ScrollbarFader() override;

    /** Registers the bar: the fader listens to it, gives it its look and fades it. */
    void addScrollBar(juce::ScrollBar& bar);
    void addScrollBarToAnimate(juce::ScrollBar& bar) { addScrollBar(bar); }

    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;

    bool isFading() const noexcept { return fading; }
    Laf& getLookAndFeel() noexcept { return laf; }

private:
    void setAlphaOfAllBars(float alpha);

    Laf laf;
    bool fading = false;
    juce::Array<juce::Component::SafePointer<juce::ScrollBar>> scrollbars;

    JUCE_DECLARE_NON_COPYABLE(ScrollbarFader)
};
} // namespace mivo

#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** The mix-in that turns a resting finger into a right-click on touch devices: a press that
    stays within 8 pixels for a second calls onTouchAndHold. Desktop builds never arm it. */
class TouchAndHoldComponent
{
public:
    static constexpr int holdMilliseconds = 1000;
    static constexpr float maximumTravel = 8.0f;

    TouchAndHoldComponent();
    virtual ~TouchAndHoldComponent();

    /** The press rested long enough: the widgets open their context menu. */
    virtual void onTouchAndHold(juce::Point<int> pressPosition) = 0;

    /** Enabled, and the current device type is a touch type (above "Desktop"). */
    bool isHoldActive() const noexcept;

    /** Starts the hold timer when active. */
    void beginHold(juce::Point<int> pressPosition);

    /** The distance the pointer moved since the press (rounded to whole pixels by the caller). */
    void setTravel(float distance) noexcept { holdTimer.travel = distance; }
    void cancelHold() { holdTimer.stopTimer(); }

    void setHoldEnabled(bool shouldBeEnabled) noexcept { holdEnabled = shouldBeEnabled; }
    bool isHoldRunning() const noexcept { return holdTimer.isTimerRunning(); }

private:
    struct UpdateTimer : public juce::Timer
    {
        explicit UpdateTimer(TouchAndHoldComponent& o) : owner(o) {}
        void timerCallback() override;

        juce::Point<int> pressPosition;
        float travel = 0.0f;
        TouchAndHoldComponent& owner;
    };

    bool holdEnabled = true;
    UpdateTimer holdTimer { *this };

    JUCE_DECLARE_NON_COPYABLE(TouchAndHoldComponent)
};
} // namespace mivo

/*
 * Arms a one-shot timer on a press and, when it fires, calls the subclass's hook unless the
 * pointer has travelled 8 pixels or more.
 */
#include "ui/widgets/TouchAndHoldComponent.h"

#include "toolkit/lookandfeel/DeviceTypes.h"

namespace mivo
{
TouchAndHoldComponent::TouchAndHoldComponent() = default;

TouchAndHoldComponent::~TouchAndHoldComponent()
{
    holdTimer.stopTimer();
}

bool TouchAndHoldComponent::isHoldActive() const noexcept
{
    return holdEnabled && currentDeviceType.load() > (int) DeviceType::Desktop;
}

void TouchAndHoldComponent::beginHold(juce::Point<int> pressPosition)
{
    if (!isHoldActive())
        return;

    holdTimer.pressPosition = pressPosition;
    holdTimer.travel = 0.0f;
    holdTimer.startTimer(holdMilliseconds);
}

void TouchAndHoldComponent::UpdateTimer::timerCallback()
{
    // Stopped first because a juce::Timer repeats, and one press may fire only once.
    stopTimer();

    if (travel < maximumTravel)
        owner.onTouchAndHold(pressPosition);
}
} // namespace mivo

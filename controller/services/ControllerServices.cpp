#include "controller/services/ControllerServices.h"

#include "controller/settings/SettingIds.h"

#include <cmath>

namespace mivo
{
AutoSaver::AutoSaver(MainController* controller, SettingGetter getter)
    : mc(controller), getSetting(std::move(getter))
{
}

AutoSaver::~AutoSaver()
{
    stopTimer();
}

bool AutoSaver::isEnabledInSettings() const
{
    if (! getSetting)
        return false;

    const auto v = getSetting(OtherSettingIds::EnableAutosave);
    return v.isString() ? (v.toString() == "Yes" || v.toString() == "1" || v.toString().equalsIgnoreCase("true"))
                        : bool(v);
}

int AutoSaver::getIntervalMinutes() const
{
    if (! getSetting)
        return defaultIntervalMinutes;

    const auto v = getSetting(OtherSettingIds::AutosaveInterval);

    if (v.isVoid() || v.isUndefined())
        return defaultIntervalMinutes;

    const int minutes = int(v);
    return (minutes >= 1 && minutes <= 30) ? minutes : defaultIntervalMinutes;
}

void AutoSaver::start()
{
    startTimer(getIntervalMinutes() * 60000);
}

void AutoSaver::stop()
{
    stopTimer();
}

void AutoSaver::updateFromSettings()
{
    if (isEnabledInSettings())
        start();
    else
        stop();
}

//==============================================================================

CustomKeyboardState::CustomKeyboardState() : SafeChangeBroadcaster("Keyboard State")
{
    for (int i = 0; i < numColouredKeys; ++i)
        setKeyColour(i, juce::Colours::transparentBlack);
}

CustomKeyboardState::~CustomKeyboardState() = default;

void CustomKeyboardState::setKeyColour(int key, juce::Colour colour)
{
    if (juce::isPositiveAndBelow(key, numColouredKeys))
        keyColours[size_t(key)].store(colour.getARGB());

    sendChangeMessage();
}

juce::Colour CustomKeyboardState::getKeyColour(int key) const
{
    if (! juce::isPositiveAndBelow(key, numColouredKeys))
        return juce::Colours::transparentBlack;

    return juce::Colour(keyColours[size_t(key)].load());
}

bool CustomKeyboardState::hasKeyColour(int key) const
{
    return getKeyColour(key) != juce::Colours::transparentBlack;
}

//==============================================================================

DelayedFunctionCaller::DelayedFunctionCaller(std::function<void()> f, int delayMs)
    : function(std::move(f)),
      dueTime(juce::Time::getMillisecondCounterHiRes() + juce::jmax(1, delayMs))
{
    startTimer(juce::jmax(1, delayMs));
}

DelayedFunctionCaller::~DelayedFunctionCaller() = default;

void DelayedFunctionCaller::timerCallback()
{
    // JUCE's timer thread may fire a new timer early (it counts time from before the timer
    // was added); the delay is a promise, so wait out the rest.
    const auto remaining = dueTime - juce::Time::getMillisecondCounterHiRes();

    if (remaining >= 1.0)
    {
        startTimer(juce::roundToInt(std::ceil(remaining)));
        return;
    }

    stopTimer();

    if (function)
        function();

    delete this;
}
} // namespace mivo

#pragma once

#include "scripting/broadcaster/ScriptBroadcaster.h"

namespace mivo::ScriptingObjects
{
/** One pending delayed script call of a broadcaster: when its timer fires on the message thread it
    queues the function once on the scripting thread, unless the broadcaster is gone or bypassed.
    Destroying it stops the timer, so a call that has not fired is cancelled. */
class ScriptBroadcaster::DelayedFunction : private juce::Timer
{
public:
    /** thisObject becomes the call's this-object when it is an object other than the broadcaster. */
    DelayedFunction(ScriptBroadcaster* b, const juce::var& function, const juce::Array<juce::var>& args, int delayMs,
                    const juce::var& thisObject);
    ~DelayedFunction() override;

    bool isPending() const { return isTimerRunning(); }
    void cancel() { stopTimer(); }

    /** The timer may be firing on the message thread: a call from elsewhere hands the object over. */
    static void destroyOnMessageThread(std::unique_ptr<DelayedFunction> f);

    using juce::Timer::isTimerRunning;
    using juce::Timer::stopTimer;

private:
    void timerCallback() override;

    juce::Array<juce::var> args;
    WeakCallbackHolder callback;
    juce::WeakReference<ScriptBroadcaster> parent;

    JUCE_DECLARE_NON_COPYABLE(DelayedFunction)
};
} // namespace mivo::ScriptingObjects

/*
 * Drives a script's timer from the message thread while its controls may be called from other
 * threads. startTimer and stopTimer write the atomic interval, and applyInterval carries it to the
 * juce::Timer, directly or through a posted call. A tick hands the script function to
 * timerCallback or stops the timer when there is nothing to call. The stopwatch is separate:
 * startTimer and resetCounter restart it, and stopTimer leaves it counting.
 */
#include "scripting/objects/ScriptTimer.h"

#include "modules/core/Processor.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

namespace mivo::ScriptingObjects
{
namespace
{
MainController* controllerOf(Processor* p)
{
    return p != nullptr ? p->getMainController() : nullptr;
}
} // namespace

struct TimerObject::Wrapper
{
    static TimerObject& self(ApiClass* o) { return *static_cast<TimerObject*>(o); }

    static juce::var isTimerRunning(ApiClass* o) { return self(o).isTimerRunning(); }
    static juce::var startTimer(ApiClass* o, juce::var ms) { self(o).startTimer((int) ms); return juce::var::undefined(); }
    static juce::var stopTimer(ApiClass* o) { self(o).stopTimer(); return juce::var::undefined(); }
    static juce::var setTimerCallback(ApiClass* o, juce::var f) { self(o).setTimerCallback(f); return juce::var::undefined(); }
    static juce::var resetCounter(ApiClass* o) { self(o).resetCounter(); return juce::var::undefined(); }
    static juce::var getMilliSecondsSinceCounterReset(ApiClass* o) { return self(o).getMilliSecondsSinceCounterReset(); }
};

TimerObject::TimerObject(ScriptEngineOwner* owner)
    : ConstScriptingObject(owner, 0),
      ControlledObject(controllerOf(ownerAsProcessor), true),
      timerCallback(owner, this, juce::var(), 0)
{
    addFunction0("isTimerRunning", Wrapper::isTimerRunning);
    addFunction1("startTimer", Wrapper::startTimer);
    addFunction0("stopTimer", Wrapper::stopTimer);
    addFunction1("setTimerCallback", Wrapper::setTimerCallback);
    addFunction0("resetCounter", Wrapper::resetCounter);
    addFunction0("getMilliSecondsSinceCounterReset", Wrapper::getMilliSecondsSinceCounterReset);

    // Weak, because debugChildren belongs to this object and a strong pointer in the lambda would
    // keep it alive forever. Once the timer is gone, the entry shows 0.
    juce::WeakReference<TimerObject> weakThis(this);
    debugChildren.add(new LambdaValueInformation(
        [weakThis]() -> juce::var {
            if (auto* t = weakThis.get())
                return t->getMilliSecondsSinceCounterReset();
            return 0;
        },
        "%PARENT%.durationSinceReset", {}, DebugInformation::Constant, {}));
}

TimerObject::~TimerObject()
{
    internalTimer.stopTimer();
    masterReference.clear();
    timerCallback.clear();
}

void TimerObject::startTimer(int intervalMs)
{
    if (intervalMs < minimumIntervalMs)
        throw juce::String("Go easy on the timer");

    // Stored before applyInterval, which reads the value from here. An interval of 10 has already
    // thrown at this point, 11 goes through.
    interval.store(intervalMs);
    applyInterval();
    resetCounter();
}

void TimerObject::stopTimer()
{
    interval.store(0);
    applyInterval();
}

// Reads interval when it runs, not when it was posted. If a script starts with 50 and stops before
// the message thread gets to it, both posted calls find 0 and the timer stays off.
void TimerObject::applyInterval()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        if (const int i = interval.load(); i > 0)
            internalTimer.startTimer(i);
        else
            internalTimer.stopTimer();

        return;
    }

    // The pending call keeps the object alive until it ran on the message thread.
    juce::ReferenceCountedObjectPtr<TimerObject> keepAlive(this);
    juce::MessageManager::callAsync([keepAlive] { keepAlive->applyInterval(); });
}

void TimerObject::setTimerCallback(const juce::var& callbackFunction)
{
    // The holder is replaced as a whole, so the settings below have to be made again on the new
    // one.
    timerCallback = WeakCallbackHolder(getScriptProcessor(), this, callbackFunction, 0);
    timerCallback.keepCallableAlive();
    timerCallback.setThisObject(this);
    timerCallback.registerCallSource(this, "onTimerCallback");
}

juce::int64 TimerObject::getMilliSecondsSinceCounterReset() const
{
    // A start of 4294967290 and a now of 10 give 16, as the subtraction wraps at 2 to the power of
    // 32.
    return millisecondsBetween(counterStart, juce::Time::getMillisecondCounter());
}

DebugInformationBase* TimerObject::getChild(int index)
{
    if (index == 0)
        return debugChildren[0].get();

    if (index == 1)
    {
        // Made at display time: the callback changes with every setTimerCallback.
        if (debugChildren.size() < 2)
            debugChildren.add(nullptr);

        // The array keeps the new object alive, so the returned raw pointer holds at most until
        // the next call for index 1 replaces it.
        debugChildren.set(1, timerCallback.createDebugObject("timerCallback"));
        return debugChildren[1].get();
    }

    return nullptr;
}

void TimerObject::tick()
{
    // A callback that was never set or whose engine was rebuilt stops the timer.
    if (timerCallback.isArmed() && getScriptProcessor() != nullptr)
        timerCallback.call(nullptr, 0);
    else
    {
        // Cleared so that isTimerRunning agrees; the tick already runs on the message thread, so
        // the timer can be stopped directly.
        interval.store(0);
        internalTimer.stopTimer();
    }
}
} // namespace mivo::ScriptingObjects

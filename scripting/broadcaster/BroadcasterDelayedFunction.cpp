/*
 * Runs one delayed broadcaster call from a one-shot timer, and lets any thread dispose of it.
 */
#include "scripting/broadcaster/BroadcasterDelayedFunction.h"

namespace mivo::ScriptingObjects
{
ScriptBroadcaster::DelayedFunction::DelayedFunction(ScriptBroadcaster* b, const juce::var& function, const juce::Array<juce::var>& a,
                                                    int delayMs, const juce::var& thisObject)
    : args(a), callback(b->getScriptProcessor(), b, function, a.size()), parent(b)
{
    callback.highPriority = true;
    callback.keepCallableAlive();

    // The broadcaster itself takes the plain setter; any other object goes through the
    // reference-counted one.
    if (thisObject.isObject() && thisObject.getObject() != static_cast<juce::ReferenceCountedObject*>(b))
        callback.setThisObjectRefCounted(thisObject);
    else
        callback.setThisObject(b);

    // A delay of 0 or less becomes 1 ms, so the call still goes through the timer.
    startTimer(juce::jmax(1, delayMs));
}

ScriptBroadcaster::DelayedFunction::~DelayedFunction()
{
    stopTimer();
}

void ScriptBroadcaster::DelayedFunction::destroyOnMessageThread(std::unique_ptr<DelayedFunction> f)
{
    if (f == nullptr)
        return;

    f->stopTimer();

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Returning destroys the object right here, as f owns it.
    if (mm == nullptr || mm->isThisTheMessageThread())
        return;

    // callAsync() takes a copyable function, which a lambda holding a unique_ptr is not.
    std::shared_ptr<DelayedFunction> shared(std::move(f));
    juce::MessageManager::callAsync([shared]() mutable { shared.reset(); });
}

void ScriptBroadcaster::DelayedFunction::timerCallback()
{
    // Makes the repeating JUCE timer fire once.
    stopTimer();

    if (auto* b = parent.get(); b != nullptr && ! b->isBypassed())
    {
        const juce::ScopedLock sl(b->delayLock);
        callback.callWithArguments(juce::var::NativeFunctionArgs(juce::var(), args.getRawDataPointer(), args.size()));
    }
}
} // namespace mivo::ScriptingObjects

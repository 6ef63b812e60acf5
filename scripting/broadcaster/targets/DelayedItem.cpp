/*
 * Turns each message into a delayed call object that carries the function, the values and the
 * delay. The newest one lives in pending; replacing it retires the one before. The lock guards
 * just the pointer, which callSync, isPending and the destructor may touch from different threads.
 */
#include "scripting/broadcaster/targets/DelayedItem.h"

#include "scripting/broadcaster/BroadcasterDelayedFunction.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
ScriptBroadcaster::DelayedItem::DelayedItem(ScriptBroadcaster* b, const juce::var& object, const juce::var& f, int delay,
                                            const juce::var& metadataValue)
    : TargetBase(object, f, metadataValue), delayMs(delay), function(f), parent(b)
{
}

ScriptBroadcaster::DelayedItem::~DelayedItem()
{
    // Moved out under the lock and destroyed after it, so that pendingLock is not held while the
    // old call is handed over for destruction.
    std::unique_ptr<DelayedFunction> old;

    {
        const juce::ScopedLock sl(pendingLock);
        old = std::move(pending);
    }

    DelayedFunction::destroyOnMessageThread(std::move(old));
}

juce::Identifier ScriptBroadcaster::DelayedItem::getTypeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Delayed Callback");
    return id;
}

juce::Result ScriptBroadcaster::DelayedItem::callSync(const juce::Array<juce::var>&)
{
    // The broadcaster is held weakly; once it is gone, a message does nothing and is no error.
    auto* b = parent.get();

    if (b == nullptr)
        return juce::Result::ok();

    // The broadcaster's values, not the argument list: both are the message being delivered.
    auto next = std::make_unique<DelayedFunction>(b, function, b->getLastValues(), delayMs, obj);
    std::unique_ptr<DelayedFunction> old;

    {
        const juce::ScopedLock sl(pendingLock);
        old = std::move(pending);
        pending = std::move(next);
    }

    DelayedFunction::destroyOnMessageThread(std::move(old));
    return juce::Result::ok();
}

bool ScriptBroadcaster::DelayedItem::isPending() const
{
    const juce::ScopedLock sl(pendingLock);
    // A call that has already run may still sit in pending, so the pointer alone does not answer
    // the question.
    return pending != nullptr && pending->isPending();
}
} // namespace mivo::ScriptingObjects

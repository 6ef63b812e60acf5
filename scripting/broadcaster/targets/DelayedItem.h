#pragma once

#include "scripting/broadcaster/BroadcasterTargetBase.h"

namespace mivo::ScriptingObjects
{
/** Calls a script function a while after a message; a new message within the delay replaces the
    pending call and starts the delay again, so only the last one arrives. */
struct ScriptBroadcaster::DelayedItem : public TargetBase
{
    DelayedItem(ScriptBroadcaster* b, const juce::var& object, const juce::var& function, int delayMs, const juce::var& metadataValue);
    ~DelayedItem() override;

    static juce::Identifier getTypeId();
    juce::Identifier getItemId() const override { return getTypeId(); }
    juce::Result callSync(const juce::Array<juce::var>& args) override;

    /** True between a message and its delayed call. */
    bool isPending() const;

    const int delayMs;

private:
    const juce::var function;
    juce::CriticalSection pendingLock;
    std::unique_ptr<DelayedFunction> pending;
    juce::WeakReference<ScriptBroadcaster> parent;
};
} // namespace mivo::ScriptingObjects

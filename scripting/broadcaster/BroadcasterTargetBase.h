#pragma once

#include "scripting/broadcaster/BroadcasterItemBase.h"

#include <atomic>

namespace mivo::ScriptingObjects
{
/** A target: acts on every message of its broadcaster. Its metadata is required, its priority
    decides its place among the targets. */
struct ScriptBroadcaster::TargetBase : public ItemBase
{
    /** The function value is only read for its source location; subclasses keep it themselves. */
    TargetBase(const juce::var& object, const juce::var& function, const juce::var& metadataValue);
    TargetBase(const juce::var& object, const juce::var& function, const Metadata& m);
    ~TargetBase() override { masterReference.clear(); }

    /** The elements of an array object, else the object once. */
    juce::Array<juce::var> getItemObjects() const override;

    /** Acts on one message on the calling thread; a failure comes back as the result. */
    virtual juce::Result callSync(const juce::Array<juce::var>& args) = 0;

    /** What a delivery calls: callSync, answering false with the failure in failure. Targets
        override it to act without making a result of their own when nothing fails (a delivery
        walks every target for every message); failure is only read when false is answered. */
    virtual bool deliver(const juce::Array<juce::var>& args, juce::Result& failure)
    {
        auto r = callSync(args);

        if (r.wasOk())
            return true;

        failure = std::move(r);
        return false;
    }

    /** What the target acts on: components, another broadcaster or the script's object. */
    const juce::var obj;

    /** Switched by the debug display. */
    std::atomic<bool> enabled { true };

    /** Where the target's function was written; empty when it has none. */
    const DebugableObjectBase::SourceLocation location;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TargetBase)
};
} // namespace mivo::ScriptingObjects

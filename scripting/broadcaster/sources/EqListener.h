#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"

#include <memory>
#include <vector>

namespace mivo
{
class CurveEq;
}

namespace mivo::ScriptingObjects
{
/** Follows the band and spectrum events of parametric equalisers: (event type, value). */
struct ScriptBroadcaster::EqListener : public ListenerBase
{
public:
    /** "BandAdded", "BandRemoved", "BandSelected", "FFTEnabled". */
    static const juce::StringArray& getSupportedEventTypes();

    EqListener(ScriptBroadcaster* b, const juce::Array<CurveEq*>& eqs, const juce::StringArray& eventTypes, const juce::var& metadata);
    ~EqListener() override;

    /** Fails with a script error unless the broadcaster has two arguments, every module is an
        equaliser and every requested type is supported; no type means all four. */
    static void attach(ScriptBroadcaster& b, const juce::var& moduleIds, const juce::var& eventTypes, const juce::var& metadata);

    juce::Identifier getItemId() const override;
    juce::Array<juce::var> getItemObjects() const override { return {}; }
    juce::Result callItem(TargetBase*) override { return juce::Result::ok(); }

private:
    class InternalListener
    {
    public:
        InternalListener(ScriptBroadcaster& b, CurveEq* eq, const juce::StringArray& eventTypes);
        ~InternalListener();

    private:
        void onEvent(const juce::String& type, const juce::var& value);

        juce::WeakReference<CurveEq> eq;
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        const juce::StringArray eventTypes;

        JUCE_DECLARE_WEAK_REFERENCEABLE(InternalListener)
    };

    std::vector<std::unique_ptr<InternalListener>> internalListeners;
};
} // namespace mivo::ScriptingObjects

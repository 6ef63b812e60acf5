#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"

namespace mivo
{
class MainController;
} // namespace mivo

namespace mivo::ScriptingObjects
{
/** Sends the controller's processing settings (sample rate, block size): once when it is
    attached and again whenever the controller prepares for new ones. */
struct ScriptBroadcaster::ProcessingSpecSource : public ListenerBase
{
public:
    ProcessingSpecSource(ScriptBroadcaster* b, const juce::var& metadata);
    ~ProcessingSpecSource() override;

    /** Fails with a script error unless the broadcaster has two arguments; switches the queue off,
        so only the newest settings are delivered. */
    static void attach(ScriptBroadcaster& b, const juce::var& metadata);

    juce::Identifier getItemId() const override;

    juce::Array<juce::var> getItemObjects() const override;
    juce::Result callItem(TargetBase* target) override;

private:
    void specsChanged(double sampleRate, int blockSize);

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    MainController* controller = nullptr;

    mutable juce::SpinLock argsLock;
    juce::Array<juce::var> args;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ProcessingSpecSource)
};
} // namespace mivo::ScriptingObjects

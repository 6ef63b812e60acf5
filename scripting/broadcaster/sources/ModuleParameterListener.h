#pragma once

#include "modules/core/Processor.h"
#include "scripting/broadcaster/BroadcasterListenerBase.h"

#include <memory>
#include <vector>

namespace mivo::ScriptingObjects
{
/** Follows parameters of modules: attributes by index or name, the bypass state ("Bypassed",
    "Enabled") or a modulator's intensity ("Intensity"); each real change sends
    (module ID, parameter, value). */
struct ScriptBroadcaster::ModuleParameterListener : public ListenerBase
{
public:
    /** What the parameter list of an attach call resolved to on the first module. */
    struct Parameters
    {
        juce::Array<int> indexes;
        juce::Identifier special;
        bool usesIndexes = false;
    };

    ModuleParameterListener(ScriptBroadcaster* b, const juce::Array<Processor*>& modules, const Parameters& parameters,
                            const juce::var& metadata);
    ~ModuleParameterListener() override;

    /** Checks the argument count, the modules and the names (reporting the first failure as a
        script error), attaches the source and switches the queue on. */
    static void attach(ScriptBroadcaster& b, const juce::var& moduleIds, const juce::var& parameterIds, const juce::var& metadata);

    juce::Identifier getItemId() const override;

    juce::Array<juce::var> getItemObjects() const override;
    int getNumInitialCalls() const override;
    juce::Array<juce::var> getInitialArgs(int index) const override;
    juce::Result callItem(TargetBase* target) override;

    /** The broadcaster it feeds, or null once that is gone. */
    ScriptBroadcaster* getBroadcaster() const { return broadcaster.get(); }

private:
    /** The watch on one module. */
    class ProcessorListener : public SafeChangeListener,
                              public Processor::BypassListener
    {
    public:
        ProcessorListener(ScriptBroadcaster& b, Processor* p, const Parameters& parameters);
        ~ProcessorListener() override;

        void changeListenerCallback(SafeChangeBroadcaster* b) override;
        void bypassStateChanged(Processor* p, bool isBypassed) override;

        int getNumMessages() const { return parameters.indexes.size() + (parameters.special.isNull() ? 0 : 1); }

        /** Message k of the current state: the special parameter first, then the indexes. */
        juce::Array<juce::var> getMessage(int k) const;

        /** The current state as a new target sees it: parameters named by their identifiers. */
        juce::Result callTarget(TargetBase& target) const;

        juce::var getItemObject() const;
        Processor* getModule() const { return module.get(); }

    private:
        void send(const juce::var& parameter, float value);
        float getBypassValue(const Processor& p) const;
        float getBypassValue(bool bypassed) const;
        void intensityChanged(float newIntensity);

        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::WeakReference<Processor> module;
        const Parameters parameters;
        const juce::String moduleId;
        juce::Array<float> lastValues;
        juce::Array<juce::var> parameterArgs;
        juce::var specialArg;

        JUCE_DECLARE_WEAK_REFERENCEABLE(ProcessorListener)
    };

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    std::vector<std::unique_ptr<ProcessorListener>> listeners;
};
} // namespace mivo::ScriptingObjects

#pragma once

#include "controller/MainController.h"
#include "modules/core/ModuleTreeHooks.h"

#include <juce_events/juce_events.h>

namespace mivo
{
/** Tells listeners on the message thread that the module tree changed. Only the last
    (processor, event type) sent before the dispatch is delivered. */
class MainController::ProcessorChangeHandler : private juce::AsyncUpdater
{
public:
    enum EventType
    {
        ModuleListRebuilt = 3,
        BypassChanged = 4,
        RefreshRequested = 5,
        None = 6
    };

    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void moduleListChanged(Processor* changedProcessor, int eventType) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    explicit ProcessorChangeHandler(MainController& mc) : mc(mc) {}
    ~ProcessorChangeHandler() override { cancelPendingUpdate(); }

    /** Any thread. */
    void sendProcessorChangeMessage(Processor* p, int eventType);

    void addProcessorChangeListener(Listener* l);
    void removeProcessorChangeListener(Listener* l);

    /** Delivers a pending message now (message thread). */
    void flush() { handleUpdateNowIfNeeded(); }

private:
    void handleAsyncUpdate() override;

    MainController& mc;
    juce::CriticalSection lock;
    juce::WeakReference<Processor> pendingProcessor;
    int pendingType = None;
    bool hasPending = false;
    juce::Array<juce::WeakReference<Listener>> listeners;
};

/** Adds and removes modules with the voices silenced, and announces or deletes them on the
    message thread afterwards. */
class MainController::AsyncModuleHandler
{
public:
    using Function = SafeFunctionCall::Function;

    explicit AsyncModuleHandler(MainController& mc) : mc(mc) {}

    /** Announces the processor on the message thread (at once while the controller dies). */
    void addAsync(Processor* p);

    /** Marks the processor pending deletion, then tells its listeners and deletes it on the
        message thread (at once while the controller dies). */
    void removeAsync(Processor* p);

    void addProcessorSafely(Processor* p, const Function& insert);
    void removeProcessorSafely(Processor* p, const Function& remove = {});

private:
    MainController& mc;
};

/** Switches the controller's soft-bypass flag off for its lifetime; the flag is on again after
    it, whatever it was before. */
class ScopedSoftBypassDisabler
{
public:
    explicit ScopedSoftBypassDisabler(MainController& mc);
    ~ScopedSoftBypassDisabler();

private:
    MainController& mc;
    JUCE_DECLARE_NON_COPYABLE(ScopedSoftBypassDisabler)
};

/** The module tree's way into the controller's services. */
class ControllerModuleHooks : public ModuleTreeHooks
{
public:
    explicit ControllerModuleHooks(MainController& mc) : mc(mc) {}

    void sendProcessorChangeMessage(Processor* p, int eventType) override;
    void callOnMessageThreadAfterSuspension(Dispatchable* target, const Dispatchable::Function& f) override;
    void removeProcessorSafely(Processor* p) override;
    juce::UndoManager* getControlUndoManager() override;
    MPEDataSeam* getMPEData() override;
    PoolCollection* getProductPools() override;
    PooledUIUpdater* getDataUIUpdater() override;
    PoolCollection* getCurrentPools() override;
    void initialiseAudioFileProvider(PooledAudioFileDataProvider& provider) override;
    void addMultiSampleProviders(MultiChannelAudioBuffer& buffer) override;

    /** What registers the multi-sample providers with a buffer. The sampler's import code
        sets it once at start-up: the controller itself knows no sampler classes. */
    using MultiSampleRegistration = void (*)(MultiChannelAudioBuffer&);
    static void setMultiSampleRegistration(MultiSampleRegistration f) noexcept;

private:
    MainController& mc;
};
} // namespace mivo

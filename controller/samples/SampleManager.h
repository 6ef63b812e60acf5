#pragma once

#include "controller/KillStateHandler.h"
#include "controller/samples/SampleThreadPool.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <memory>

namespace mivo
{
class FrontendHandler;
class ModulatorSamplerSoundPool;

/** What the sample manager needs of a streaming sampler: its preload refresh, its disk mode and
    its streaming buffers. The sampler module implements it. */
class SamplerSeam
{
public:
    virtual ~SamplerSeam() = default;

    virtual bool hasSounds() const = 0;

    /** Set while a refresh was asked for during a preset load. */
    virtual bool isPreloadRefreshPending() const = 0;

    /** Recomputes the preload buffers; false when a sound failed or the thread must exit. */
    virtual bool refreshPreloadSizes() = 0;

    /** Refreshes now, or only marks the refresh pending while the manager skips preloading. */
    virtual void requestPreloadSizeRefresh() = 0;

    /** Disk mode + 1 as the sampler stores it (1 fast, 2 slow). */
    virtual int getStoredDiskMode() const = 0;
    virtual void setStoredDiskMode(int modePlusOne) = 0;

    virtual void resetStreamingVoices() = 0;
    virtual void refreshStreamingBuffers() = 0;

    /** False when a refresh may run on the loading thread without killing the voices first. */
    virtual bool needsVoiceKill() const { return true; }
};

/** A module that renders differently offline (longer look-ahead, no streaming deadlines). */
class NonRealtimeProcessor
{
public:
    virtual ~NonRealtimeProcessor() = default;
    virtual void nonRealtimeModeChanged(bool isNonRealtime) = 0;
};

/** The controller's sample service: the "Sample Loading Thread", the product's file handler,
    and the queue of calls that run there once the voices are silent.

    Every call queued here holds a kill-state ticket until it ran, so the voices stay silent
    across a batch of calls. The preload state (flag, progress, text) drives the loading display;
    its listeners hear of changes from a 30 ms message-thread timer.
*/
class MainController::SampleManager : public KillStateHandler::WorkerQueue
{
public:
    static constexpr int preloadListenerIntervalMs = 30;
    static constexpr const char* preloadJobName = "Internal Preloading";
    static constexpr const char* killVoicesMessage = "Kill voices...";

    class PreloadListener
    {
    public:
        explicit PreloadListener(SampleManager& sm);
        virtual ~PreloadListener();

        virtual void preloadStateChanged(bool isPreloading) = 0;

    private:
        juce::WeakReference<SampleManager> manager;
        JUCE_DECLARE_WEAK_REFERENCEABLE(PreloadListener)
    };

    explicit SampleManager(MainController& mc);
    ~SampleManager() override;

    // Deferred calls -----------------------------------------------------------------------

    /** Queues f for p on the loading thread, with a ticket when the kill state is active. */
    void addDeferredFunction(Processor* p, const SafeFunctionCall::Function& f) override;
    juce::Thread::ThreadID getWorkerThreadId() const override;

    /** Sets the preload flag and makes sure the internal job runs. */
    void triggerPreloading();

    bool hasPendingFunction(Processor* p) const;
    int getNumPendingFunctions() const;

    /** Asks the internal job to stop and the thread to exit (5 s at most). */
    void cancelAllJobs();

    // Preload state ------------------------------------------------------------------------

    bool isPreloading() const noexcept { return preloadFlag.load(); }
    void setPreloadFlag();
    void clearPreloadFlag();

    /** 0 to 1, written by the samplers' preload loops. */
    double getPreloadProgress() const noexcept { return preloadProgress.load(); }
    void setPreloadProgress(double p) noexcept { preloadProgress.store(p); }

    void setCurrentPreloadMessage(const juce::String& message);
    juce::String getCurrentPreloadMessage() const;

    void setShouldSkipPreloading(bool shouldSkip) noexcept { skipPreloading.store(shouldSkip); }
    bool isPreloadingSkipped() const noexcept { return skipPreloading.load(); }

    /** Ends a period of skipped preloads: refreshes every sampler that asked meanwhile. */
    void preloadEverything();

    void addPreloadListener(PreloadListener* l);
    void removePreloadListener(PreloadListener* l);

    // Streaming and offline mode ------------------------------------------------------------

    /** 0 fast disk, 1 slow disk. */
    void setDiskMode(int mode);
    bool isUsingHddMode() const noexcept { return hddMode.load(); }

    /** Hands a changed offline mode to the modules at once, under the engine locks; called on
        an audio thread (some hosts switch there) or a thread the engine does not know, it only
        records the wish and the message thread hands it on within a timer tick. No thread that
        may render blocks takes the locks for it, and an unchanged mode takes nothing. */
    void setNonRealtime(bool shouldBeNonRealtime);
    bool isNonRealtime() const noexcept { return nonRealtime.load(); }

    /** Offline only, on the rendering thread once the voices are suspended: waits until the
        loading thread ran every queued call (a state restore's sample map, say), as a host's
        bounce expects of a block it asks for; at most offlineLoadWaitMs per queue. True when
        nothing is queued any more, false at once in real time. */
    bool waitForQueuedCallsOffline();

    static constexpr int offlineLoadWaitMs = 60000;

    // Access --------------------------------------------------------------------------------

    SampleThreadPool* getGlobalSampleThreadPool() noexcept { return pool.get(); }
    FrontendHandler& getProjectHandler() noexcept { return *projectHandler; }
    const FrontendHandler& getProjectHandler() const noexcept { return *projectHandler; }
    juce::ValueTree& getSampleClipboard() noexcept { return sampleClipboard; }

    /** The pool collection's sample pool; null until the sample pools exist. */
    ModulatorSamplerSoundPool* getModulatorSamplerSoundPool() const noexcept { return nullptr; }

private:
    struct PreloadJob : public SampleThreadPool::Job
    {
        explicit PreloadJob(SampleManager& sm) : SampleThreadPool::Job(preloadJobName), manager(sm) {}
        int runJob() override { return manager.runPreloadJob(*this); }
        SampleManager& manager;
    };

    struct PreloadListenerUpdater : public SuspendableTimer
    {
        explicit PreloadListenerUpdater(SampleManager& sm) : manager(sm) {}
        ~PreloadListenerUpdater() override { close(); }
        void timerCallback() override;

        /** Waits for a tick that runs on the message thread (it may hold the engine's locks) and
            lets no later one through; any thread. */
        void close() { closeTimer(); }

        std::atomic<bool> dirty { false };
        SampleManager& manager;
    };

    struct Element
    {
        SafeFunctionCall call;
        SuspendHelpers::ScopedTicket ticket;
    };

    int runPreloadJob(PreloadJob& job);
    bool popElement(Element& e);
    void removePendingProcessor(const SafeFunctionCall& call);
    void runElement(Element& e, SafeFunctionCall::Status& status);

    void applyNonRealtimeState();

    std::atomic<bool> nonRealtime { false };
    std::atomic<bool> nonRealtimeApplied { false }; // written under the engine locks
    bool offlineWaitTimedOut = false;

    mutable juce::SpinLock messageLock;
    juce::String currentPreloadMessage;

    PreloadListenerUpdater internalPreloadListenerUpdater { *this };
    std::unique_ptr<FrontendHandler> projectHandler;
    MainController& mc;
    juce::ValueTree sampleClipboard { "clipboard" };
    std::unique_ptr<SampleThreadPool> pool;
    std::atomic<bool> hddMode { false };
    std::atomic<bool> skipPreloading { false };
    PreloadJob internalPreloadJob { *this };
    std::atomic<bool> preloadFlag { false };
    std::atomic<double> preloadProgress { 0.0 };

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<PreloadListener>> preloadListeners;

    // The queue and the list of waiting processors change together: the queueing thread adds,
    // the loading thread takes. A short lock, never held while a call runs.
    mutable juce::CriticalSection pendingLock;
    std::deque<Element> pendingFunctions;
    juce::Array<juce::WeakReference<Processor>> pendingProcessors;
    bool jobActive = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SampleManager)
    JUCE_DECLARE_NON_COPYABLE(SampleManager)
};
} // namespace mivo

#include "controller/samples/SampleManager.h"

#include "controller/files/FrontendHandler.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo
{
using SM = MainController::SampleManager;
using KSH = MainController::KillStateHandler;

SM::PreloadListener::PreloadListener(SampleManager& sm) : manager(&sm)
{
    sm.addPreloadListener(this);
}

SM::PreloadListener::~PreloadListener()
{
    if (auto* sm = manager.get())
        sm->removePreloadListener(this);

    masterReference.clear();
}

SM::SampleManager(MainController& controller)
    : projectHandler(std::make_unique<FrontendHandler>(&controller)),
      mc(controller),
      pool(std::make_unique<SampleThreadPool>())
{
    internalPreloadListenerUpdater.startTimer(preloadListenerIntervalMs);

    // The kill state identifies the loading thread by its id: the thread starts with its first work
    // and tells its id before it runs any.
    pool->setThreadStartCallback([this] { mc.getKillStateHandler().workerThreadStarted(KSH::SampleLoadingThread, this); });
}

SM::~SampleManager()
{
    // The controller may go on a host's thread while the message thread applies an offline switch.
    internalPreloadListenerUpdater.close();
    internalPreloadListenerUpdater.stopTimer();

    {
        const juce::ScopedLock sl(listenerLock);
        preloadListeners.clear();
    }

    internalPreloadJob.signalJobShouldExit();
    pool->stopAllThreads(2000);

    // Calls that never ran return their tickets here.
    const juce::ScopedLock sl(pendingLock);
    pendingFunctions.clear();
    pendingProcessors.clear();
}

juce::Thread::ThreadID SM::getWorkerThreadId() const
{
    return pool->getThreadId();
}

// Deferred calls ----------------------------------------------------------------------------

void SM::addDeferredFunction(Processor* p, const SafeFunctionCall::Function& f)
{
    Element e { SafeFunctionCall(p, f), SuspendHelpers::ScopedTicket(&mc) };
    bool startJob = false;

    {
        const juce::ScopedLock sl(pendingLock);
        pendingFunctions.push_back(std::move(e));
        pendingProcessors.add(p);

        if (! jobActive)
            jobActive = startJob = true;
    }

    setPreloadFlag();

    // Callers may hold the engine locks, which the loading thread takes inside its jobs: the queue
    // is cleared there, never by waiting for the running job here.
    if (startJob)
        pool->addJobAfterClearingQueue(&internalPreloadJob);
}

void SM::triggerPreloading()
{
    setPreloadFlag();

    bool startJob = false;

    {
        const juce::ScopedLock sl(pendingLock);

        if (! jobActive)
            jobActive = startJob = true;
    }

    // Callers may hold the engine locks, which the loading thread takes inside its jobs: the queue
    // is cleared there, never by waiting for the running job here.
    if (startJob)
        pool->addJobAfterClearingQueue(&internalPreloadJob);
}

bool SM::hasPendingFunction(Processor* p) const
{
    const juce::ScopedLock sl(pendingLock);

    for (const auto& r : pendingProcessors)
        if (r.get() == p)
            return true;

    return false;
}

int SM::getNumPendingFunctions() const
{
    const juce::ScopedLock sl(pendingLock);
    return int(pendingFunctions.size());
}

void SM::cancelAllJobs()
{
    // Refills on the streaming threads read the sounds and voices that go next, as a preload does.
    internalPreloadJob.signalJobShouldExit();
    pool->stopAllThreads(5000);
}

bool SM::popElement(Element& e)
{
    const juce::ScopedLock sl(pendingLock);

    if (pendingFunctions.empty())
        return false;

    e = std::move(pendingFunctions.front());
    pendingFunctions.pop_front();
    return true;
}

void SM::removePendingProcessor(const SafeFunctionCall& call)
{
    const juce::ScopedLock sl(pendingLock);
    auto* target = call.target.get();

    for (int i = 0; i < pendingProcessors.size(); ++i)
    {
        if (pendingProcessors.getReference(i).get() == target)
        {
            pendingProcessors.remove(i);
            return;
        }
    }
}

void SM::runElement(Element& e, SafeFunctionCall::Status& status)
{
    auto& ksh = mc.getKillStateHandler();

    setCurrentPreloadMessage(killVoicesMessage);
    bool silent = true;

    if (ksh.isOnWorkerThread() && ksh.getState() != KSH::VoicesSuspended)
        silent = ksh.waitForSilence();

    setCurrentPreloadMessage({});

    if (silent)
        status = e.call.call();
    else
    {
        // The voices did not fade in time (a stalled or very slow host): the call still runs,
        // but never alongside a rendering block. The iterator lock comes first, in the lock
        // order, so that calls which walk the module tree may take it again.
        ScopedEngineLock il(mc, LockHelpers::IteratorLock);
        ScopedEngineLock sl(mc, LockHelpers::AudioLock);
        status = e.call.call();
    }
}

int SM::runPreloadJob(PreloadJob& job)
{
    for (;;)
    {
        Element e;

        if (job.shouldExit() || ! popElement(e))
            break;

        SafeFunctionCall::Status status = SafeFunctionCall::OK;
        runElement(e, status);
        removePendingProcessor(e.call);

        // The ticket goes back now; a call queued behind this one holds its own already.
        e.ticket.release();

        if (status == SafeFunctionCall::cancelled)
            break;
    }

    preloadProgress.store(0.0);
    preloadFlag.store(false);
    internalPreloadListenerUpdater.dirty.store(true);

    // Decided under the queue's lock: a call queued after this point starts the job again.
    const juce::ScopedLock sl(pendingLock);
    jobActive = false;
    return SampleThreadPool::Job::jobHasFinished;
}

// Preload state -----------------------------------------------------------------------------

void SM::setPreloadFlag()
{
    if (! preloadFlag.exchange(true))
        internalPreloadListenerUpdater.dirty.store(true);
}

void SM::clearPreloadFlag()
{
    preloadProgress.store(0.0);
    preloadFlag.store(false);
    internalPreloadListenerUpdater.dirty.store(true);
}

void SM::setCurrentPreloadMessage(const juce::String& message)
{
    const juce::SpinLock::ScopedLockType sl(messageLock);
    currentPreloadMessage = message;
}

juce::String SM::getCurrentPreloadMessage() const
{
    const juce::SpinLock::ScopedLockType sl(messageLock);
    return currentPreloadMessage;
}

void SM::preloadEverything()
{
    if (! skipPreloading.exchange(false))
        return;

    ProcessorIterator<SamplerSeam> it(mc.getMainSynthChain());
    auto& ksh = mc.getKillStateHandler();

    while (auto* sampler = it.getNextProcessor())
    {
        if (! sampler->isPreloadRefreshPending())
            continue;

        auto* p = dynamic_cast<Processor*>(sampler);

        const SafeFunctionCall::Function refresh = [](Processor* proc)
        {
            auto* s = dynamic_cast<SamplerSeam*>(proc);
            return s != nullptr && s->refreshPreloadSizes() ? SafeFunctionCall::OK : SafeFunctionCall::cancelled;
        };

        if (ksh.getCurrentThreadType() == KSH::SampleLoadingThread && ! sampler->needsVoiceKill())
            refresh(p);
        else
            ksh.killVoicesAndCall(p, refresh, KSH::SampleLoadingThread);
    }
}

void SM::addPreloadListener(PreloadListener* l)
{
    const juce::ScopedLock sl(listenerLock);

    for (const auto& r : preloadListeners)
        if (r.get() == l)
            return;

    preloadListeners.add(l);
}

void SM::removePreloadListener(PreloadListener* l)
{
    const juce::ScopedLock sl(listenerLock);

    for (int i = preloadListeners.size(); --i >= 0;)
        if (preloadListeners.getReference(i).get() == l)
            preloadListeners.remove(i);
}

void SM::PreloadListenerUpdater::timerCallback()
{
    // An offline switch that a host made on its audio thread.
    if (manager.nonRealtime.load() != manager.nonRealtimeApplied.load())
        manager.applyNonRealtimeState();

    if (! dirty.exchange(false))
        return;

    juce::Array<juce::WeakReference<PreloadListener>> copy;

    {
        const juce::ScopedLock sl(manager.listenerLock);
        copy = manager.preloadListeners;
    }

    const bool preloading = manager.isPreloading();

    for (auto& r : copy)
        if (auto* l = r.get())
            l->preloadStateChanged(preloading);
}

// Streaming and offline mode ----------------------------------------------------------------

void SM::setDiskMode(int mode)
{
    const bool slow = mode == 1;

    if (slow == hddMode.load())
        return;

    mc.allNotesOff();
    hddMode.store(slow);

    ProcessorIterator<SamplerSeam> it(mc.getMainSynthChain());

    while (auto* sampler = it.getNextProcessor())
    {
        if (sampler->getStoredDiskMode() == mode + 1)
            continue;

        sampler->setStoredDiskMode(mode + 1);

        if (sampler->hasSounds())
            sampler->requestPreloadSizeRefresh();

        sampler->resetStreamingVoices();
        sampler->refreshStreamingBuffers();
    }
}

bool SM::waitForQueuedCallsOffline()
{
    auto& ksh = mc.getKillStateHandler();

    // Work that silenced the voices need not be in this queue: a call for the message thread or
    // the scripting thread, or a job of the loading thread that runs one inline, holds a ticket.
    // A block on the message thread itself can only wait for the other threads' queue.
    const bool countTickets = ! ksh.isCurrentThreadTheMessageThread();

    const auto isQueued = [this, &ksh, countTickets]() {
        {
            const juce::ScopedLock sl(pendingLock);

            if (jobActive || ! pendingFunctions.empty())
                return true;
        }

        return countTickets && ksh.getNumPendingTickets() > 0;
    };

    // In real time a block never waits (nor takes the queue's lock): it renders silence instead.
    if (! nonRealtime.load())
    {
        offlineWaitTimedOut = false;
        return false;
    }

    // The loading thread waits for suspended voices before a call runs: only then can this
    // thread wait for it.
    if (ksh.getState() != KSH::VoicesSuspended)
        return false;

    if (! isQueued())
    {
        offlineWaitTimedOut = false;
        return true;
    }

    // A queue that once outlasted the wait is not waited for again block after block.
    if (offlineWaitTimedOut)
        return false;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + offlineLoadWaitMs;

    // A pool told to stop ends the wait; one whose thread has not started yet may still be waited
    // for, as the tickets can be held by other threads.
    while (isQueued() && ! pool->threadShouldExit() && ksh.getState() == KSH::VoicesSuspended)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            offlineWaitTimedOut = true;
            return false;
        }

        juce::Thread::sleep(1);
    }

    return ! isQueued();
}

namespace
{
void tellNonRealtimeProcessors(Processor* p, bool isNonRealtime)
{
    if (p == nullptr)
        return;

    if (auto* n = dynamic_cast<NonRealtimeProcessor*>(p))
        n->nonRealtimeModeChanged(isNonRealtime);

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        tellNonRealtimeProcessors(p->getChildProcessor(i), isNonRealtime);
}
} // namespace

void SM::setNonRealtime(bool shouldBeNonRealtime)
{
    nonRealtime.store(shouldBeNonRealtime);

    // A VST3 host asks again before every block: nothing to hand on then.
    if (nonRealtimeApplied.load() == shouldBeNonRealtime)
        return;

    // The locks are taken only on threads known to render no blocks. A host's new processing
    // thread is not known as an audio thread before its first block, where the wrapper asks: it
    // is left to the message thread's timer like a known audio thread.
    const auto thread = mc.getKillStateHandler().getCurrentThreadType();

    if (thread != KSH::AudioThread && thread != KSH::UnknownThread)
        applyNonRealtimeState();
}

void SM::applyNonRealtimeState()
{
    // In the engine's order, as any change of the module tree takes them.
    ScopedEngineLock iteratorLock(mc, LockHelpers::IteratorLock);
    ScopedEngineLock audioLock(mc, LockHelpers::AudioLock);

    const bool wanted = nonRealtime.load();

    if (wanted == nonRealtimeApplied.load())
        return;

    tellNonRealtimeProcessors(mc.getMainSynthChain(), wanted);
    nonRealtimeApplied.store(wanted);
}
} // namespace mivo

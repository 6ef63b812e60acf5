#include "controller/KillStateHandler.h"

#include "controller/LockFreeDispatcher.h"
#include "controller/samples/SampleManager.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace mivo
{
using KSH = MainController::KillStateHandler;

KSH::KillStateHandler(MainController& owner) : mc(owner)
{
    for (auto& slot : audioThreads)
        slot.store(nullptr);

    // Known from the start when the message manager exists, wherever the host builds us.
    isMessageThread(juce::Thread::getCurrentThreadId());
}

KSH::~KillStateHandler()
{
    for (auto& slot : audioThreads)
        slot.store(nullptr);
}

// Threads ---------------------------------------------------------------------------------

KSH::TargetThread KSH::getCurrentThreadType() const noexcept
{
    const auto id = juce::Thread::getCurrentThreadId();

    if (isKnownAudioThread(id))
        return AudioThread;

    if (id == sampleLoadingThread.load())
        return SampleLoadingThread;

    if (id == scriptingThread.load())
        return JavascriptThread;

    return isMessageThread(id) ? MessageThread : UnknownThread;
}

bool KSH::isKnownAudioThread(juce::Thread::ThreadID id) const noexcept
{
    // The count rises right after a slot is taken, before the thread in it can ask: the slots
    // above it are empty.
    const int used = audioSlotsUsed.load(std::memory_order_acquire);

    for (int i = 0; i < used; ++i)
        if (audioThreads[(size_t) i].load(std::memory_order_acquire) == id)
            return true;

    return false;
}

bool KSH::isMessageThread(juce::Thread::ThreadID id) const noexcept
{
    // Never JUCE's isThisTheMessageThread: it takes a mutex, and a new audio thread asks here in
    // its first block. The id JUCE keeps is read without a lock instead, and remembered; read
    // again when it may have moved (a plug-in wrapper can start its own message thread later).
    const auto known = messageThread.load(std::memory_order_acquire);

    if (known != nullptr && id == known)
        return true;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const auto current = mm != nullptr ? mm->getCurrentMessageThread() : nullptr;

    if (current == nullptr)
        return false;

    if (current != known)
        messageThread.store(current, std::memory_order_release);

    return id == current;
}

bool KSH::isOnWorkerThread() const noexcept
{
    const auto t = getCurrentThreadType();
    return t == SampleLoadingThread || t == JavascriptThread;
}

bool KSH::isAudioThread() const noexcept
{
    // The type's first question, without the others.
    return isKnownAudioThread(juce::Thread::getCurrentThreadId());
}

void KSH::addCurrentThreadAsAudioThread() noexcept
{
    const auto id = juce::Thread::getCurrentThreadId();

    // Every block calls this: a known audio thread returns here without further checks.
    if (isKnownAudioThread(id))
        return;

    if (isMessageThread(id))
        return;

    // More than 32 distinct processing threads: this one stays unknown.
    if (! takeAudioSlot(id))
        jassertfalse;
}

bool KSH::takeAudioSlot(juce::Thread::ThreadID id) noexcept
{
    for (int i = 0; i < maxAudioThreads; ++i)
    {
        juce::Thread::ThreadID expected = nullptr;

        if (audioThreads[(size_t) i].compare_exchange_strong(expected, id))
        {
            auto used = audioSlotsUsed.load();

            while (used < i + 1 && ! audioSlotsUsed.compare_exchange_weak(used, i + 1))
                ;

            return true;
        }
    }

    return false;
}

void KSH::removeCurrentThreadAsAudioThread() noexcept
{
    const auto id = juce::Thread::getCurrentThreadId();

    if (isMessageThread(id))
        return;

    for (auto& slot : audioThreads)
    {
        auto expected = id;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

int KSH::getNumAudioThreads() const noexcept
{
    int n = 0;

    for (auto& slot : audioThreads)
        n += slot.load() != nullptr ? 1 : 0;

    return n;
}

void KSH::setAudioExportThread(juce::Thread::ThreadID id) noexcept
{
    const auto old = exportThread.exchange(id);

    if (old != nullptr)
    {
        for (auto& slot : audioThreads)
        {
            auto expected = old;
            slot.compare_exchange_strong(expected, nullptr);
        }
    }

    if (id != nullptr)
    {
        for (auto& slot : audioThreads)
            if (slot.load() == id)
                return;

        takeAudioSlot(id);
    }
}

void KSH::setWorkerQueue(TargetThread type, WorkerQueue* queue) noexcept
{
    const auto id = queue != nullptr ? queue->getWorkerThreadId() : nullptr;

    if (type == SampleLoadingThread)
    {
        sampleWorker.store(queue);
        sampleLoadingThread.store(id);
    }
    else if (type == JavascriptThread)
    {
        scriptWorker.store(queue);
        scriptingThread.store(id);
    }
    else
    {
        jassertfalse; // only the two worker threads take queued work
    }
}

void KSH::workerThreadStarted(TargetThread type, WorkerQueue* queue) noexcept
{
    if (queue == nullptr || (type != SampleLoadingThread && type != JavascriptThread))
        return;

    auto& worker = type == SampleLoadingThread ? sampleWorker : scriptWorker;
    auto& thread = type == SampleLoadingThread ? sampleLoadingThread : scriptingThread;

    if (worker.load() != queue)
        return;

    auto id = queue->getWorkerThreadId();
    thread.store(id);

    // Removed between the check and the store: the removal's cleared id stands.
    if (worker.load() != queue)
        thread.compare_exchange_strong(id, nullptr);
}

// Locks -----------------------------------------------------------------------------------

bool KSH::currentThreadHoldsLock(LockHelpers::Type t) const noexcept
{
    if (t < 0 || t >= LockHelpers::numLockTypes)
        return false;

    return lockOwners[size_t(t)].thread.load(std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
}

void KSH::setLockOwner(LockHelpers::Type t, bool owns) noexcept
{
    if (t < 0 || t >= LockHelpers::numLockTypes)
        return;

    auto& slot = lockOwners[size_t(t)];

    if (owns)
    {
        slot.type.store(getCurrentThreadType());
        slot.thread.exchange(juce::Thread::getCurrentThreadId(), std::memory_order_acq_rel);
    }
    else
    {
        slot.thread.exchange(nullptr, std::memory_order_acq_rel);
        slot.type.store(Free);
    }
}

KSH::TargetThread KSH::getLockOwnerType(LockHelpers::Type t) const noexcept
{
    if (t < 0 || t >= LockHelpers::numLockTypes)
        return Free;

    return TargetThread(lockOwners[size_t(t)].type.load());
}

namespace
{
std::atomic<int> refusedLocksInProcess { 0 };
}

int KSH::getNumRefusedLocksInProcess() noexcept
{
    return refusedLocksInProcess.load();
}

void KSH::reportRefusedLock(LockHelpers::Type t) noexcept
{
    numRefusedLocks.fetch_add(1);
    refusedLocksInProcess.fetch_add(1);
    lastRefusedLock.store(t);

    // A caller broke the lock order; the scope asserts when it had to run without the lock.
    DBG("Refused lock " << LockHelpers::getLockName(t) << ": the lock order was broken");
}

// Kill state ------------------------------------------------------------------------------

bool KSH::isActive() const noexcept
{
    return initialised.load() && ! stateRestoreOverride.load() && state.load() != ShutDown;
}

bool KSH::voicesNotYetSilent() const noexcept
{
    return isActive() && state.load() < VoicesSuspended;
}

bool KSH::handleKillState()
{
    addCurrentThreadAsAudioThread();

    if (! initialised.load())
    {
        int expected = Uninitialised;
        state.compare_exchange_strong(expected, Clear);
        initialised.store(true);
    }

    const bool readLocked = ticketLock.tryEnterRead();

    const auto noPendingTickets = [&]() {
        if (readLocked)
            return numTickets.load() == 0;

        return numTickets.load() == 0 && ticketLock.isWriteLockedByCurrentThread();
    };

    auto* chain = mc.getMainSynthChain();
    const auto voicesActive = [chain]() { return chain != nullptr && chain->areVoicesActive(); };

    bool render = false;

    switch (state.load())
    {
        case Clear:
        {
            if (noPendingTickets())
            {
                render = true;
                break;
            }

            int expected = Clear;

            if (! state.compare_exchange_strong(expected, PendingSilence))
            {
                // A worker found nothing sounding and suspended the voices itself.
                render = expected == VoicesSuspended && exportThreadRendersSuspended();
                break;
            }

            [[fallthrough]];
        }

        case PendingSilence:
        {
            // A worker whose wait for silence ran out (a host that stopped asking for blocks) runs
            // its call under the audio lock: until it lets go the voices are its own, so they are
            // neither walked nor rendered here. Never waited for: the block is silent instead.
            auto& lock = mc.getLock();

            if (! lock.tryEnter())
            {
                render = false;
                break;
            }

            // Fading out again is nothing for a voice that already fades.
            if (chain != nullptr)
                chain->killAllVoices();

            const bool active = voicesActive();
            lock.exit();

            if (active)
                render = true;
            else
            {
                state.store(VoicesSuspended);
                render = false;
            }
            break;
        }

        case ResumeRequested:
            state.store(Clear);
            render = true;
            break;

        case VoicesSuspended:
            render = (noPendingTickets() && tryResume(true)) || exportThreadRendersSuspended();
            break;

        case ShutdownRequested:
            state.store(ShuttingDown);

            if (chain != nullptr)
                chain->killAllVoices();

            [[fallthrough]];

        case ShuttingDown:
            if (voicesActive())
                render = true;
            else
            {
                runShutdownSteps();
                render = false;
            }
            break;

        default:
            render = false;
            break;
    }

    if (readLocked)
        ticketLock.exitRead();

    return render;
}

bool KSH::exportThreadRendersSuspended() const noexcept
{
    const auto exporter = exportThread.load();
    return exporter != nullptr && exporter == juce::Thread::getCurrentThreadId();
}

bool KSH::mayRenderLockedBlock() const noexcept
{
    return state.load() != VoicesSuspended || exportThreadRendersSuspended();
}

bool KSH::tryResume(bool ticketsChecked) noexcept
{
    auto& lock = mc.getLock();

    if (! lock.tryEnter())
        return false;

    bool resumed = false;

    if (state.load() == VoicesSuspended && (ticketsChecked || numTickets.load() == 0))
    {
        if (auto* chain = mc.getMainSynthChain())
            chain->resetAllVoices();

        state.store(Clear);
        resumed = true;
    }

    lock.exit();
    return resumed;
}

void KSH::trySuspendBetweenBlocks() noexcept
{
    // An offline block waits for the worker's queued calls once it meets a suspension: it must see
    // it in its own kill-state step, never after it took the lock.
    if (! isActive() || state.load() != Clear || numTickets.load() == 0 || mc.getSampleManager().isNonRealtime())
        return;

    auto& lock = mc.getLock();

    if (! lock.tryEnter())
        return;

    // No block renders now, and a block that starts asks again once it holds the lock. When a voice
    // sounds, the audio thread fades it out as usual.
    auto* chain = mc.getMainSynthChain();

    if (chain == nullptr || ! chain->areVoicesActive())
    {
        int expected = Clear;
        state.compare_exchange_strong(expected, VoicesSuspended);
    }

    lock.exit();
}

void KSH::runShutdownSteps()
{
    ScopedEngineLock sl(mc, LockHelpers::AudioLock);

    if (auto* chain = mc.getMainSynthChain())
        chain->resetAllVoices();

    // The message loop is shared by every instance in the process: ending it is the
    // stand-alone wrapper's business, never the engine's.
    state.store(ShutDown);
}

bool KSH::runUnderAudioLock(Processor* p, const SafeFunctionCall::Function& f, const char* reason)
{
    numCallsUnderAudioLock.fetch_add(1);
    DBG("Deferred call runs under the audio lock: " << reason);

    // The call may walk or change the module tree: the iterator lock comes first.
    ScopedEngineLock il(mc, LockHelpers::IteratorLock);
    ScopedEngineLock sl(mc, LockHelpers::AudioLock);
    f(p);
    return true;
}

bool KSH::callOnMessageThread(Processor* p, const SafeFunctionCall::Function& f)
{
    // The dispatcher runs it on the message thread once the voices play again; the audio lock
    // keeps it safe against the render.
    auto* controller = &mc;

    return mc.getLockFreeDispatcher().callOnMessageThreadAfterSuspension(p, [controller, p, f](Dispatchable*) {
        ScopedEngineLock il(*controller, LockHelpers::IteratorLock);
        ScopedEngineLock sl(*controller, LockHelpers::AudioLock);
        f(p);
        return Dispatchable::Status::OK;
    });
}

bool KSH::killVoicesAndCall(Processor* p, const SafeFunctionCall::Function& f, TargetThread target)
{
    if (! f)
        return false;

    if (! isActive())
    {
        f(p);
        return true;
    }

    const auto current = getCurrentThreadType();

    if (! voicesNotYetSilent() && current == target)
    {
        f(p);
        return true;
    }

    if (current == target && (target == SampleLoadingThread || target == JavascriptThread))
    {
        SuspendHelpers::ScopedTicket ticket(&mc);

        if (waitForSilence())
            f(p);
        else
            runUnderAudioLock(p, f, "the wait for silence timed out");

        return true;
    }

    switch (target)
    {
        case SampleLoadingThread:
        case JavascriptThread:
        {
            auto* worker = target == SampleLoadingThread ? sampleWorker.load() : scriptWorker.load();

            if (worker != nullptr)
            {
                worker->addDeferredFunction(p, f);
                return false;
            }

            return runUnderAudioLock(p, f, "no worker thread serves the target");
        }

        case MessageThread:
            return callOnMessageThread(p, f);

        default:
        {
            // The audio thread cannot wait for its own voices to fall silent: the loading thread,
            // which changes the tree for everybody else, does it for this caller too.
            if (auto* worker = sampleWorker.load())
            {
                worker->addDeferredFunction(p, f);
                return false;
            }

            return runUnderAudioLock(p, f, "the audio thread takes no deferred calls");
        }
    }
}

bool KSH::waitForSilence()
{
    const auto t = getCurrentThreadType();

    if (t != SampleLoadingThread && t != JavascriptThread)
        return false;

    if (state.load() == VoicesSuspended)
        return true;

    trySuspendBetweenBlocks();

    if (state.load() == VoicesSuspended)
        return true;

    // The bound stays that of the rounds; the voices are looked at far more often, since the
    // audio thread usually silences them within a block and a compilation waits for it.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + double(silenceWaitRounds * silenceWaitRoundMs);

    while (voicesNotYetSilent() && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(silencePollMicroseconds));

    return ! voicesNotYetSilent();
}

// Tickets ---------------------------------------------------------------------------------

uint16_t KSH::requestNewTicket() noexcept
{
    ReadWriteSpinLock::ScopedWriteLock sl(ticketLock);

    const uint16_t id = (lastTicket == 0 || lastTicket == 0xFFFF) ? uint16_t(1) : uint16_t(lastTicket + 1);
    lastTicket = id;

    const int n = numTickets.load();
    tickets[size_t(juce::jmin(n, maxTickets - 1))] = id;

    if (n < maxTickets - 1)
        numTickets.store(n + 1);

    return id;
}

bool KSH::invalidateTicket(uint16_t id) noexcept
{
    bool found = false, wasLast = false;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(ticketLock);

        const int n = numTickets.load();

        for (int i = 0; i < n && ! found; ++i)
        {
            if (tickets[size_t(i)] == id)
            {
                tickets[size_t(i)] = tickets[size_t(n - 1)];
                tickets[size_t(n - 1)] = 0;
                numTickets.store(juce::jmax(0, n - 1));
                found = true;
                wasLast = n == 1;
            }
        }
    }

    if (wasLast)
    {
        // The voices come back now rather than at the next block when none renders at the moment
        // (never from inside a block: the block's own step does it). Not offline: a bounce's block
        // that waited for this work resumes in its own step, and must not find the lock taken.
        // Nor during a state restore, which changes the voices' modules: the first block after it
        // resumes.
        if (state.load() == VoicesSuspended && ! isAudioThread() && ! mc.getSampleManager().isNonRealtime()
            && ! stateRestoreOverride.load())
            tryResume(false);

        // The message-thread work held back by the suspension may run once the audio thread
        // resumes: the dispatcher starts watching for that now rather than at its next tick.
        if (auto* d = mc.dispatcher.get())
            d->dispatchSoon();
    }

    return found;
}

bool KSH::hasNoPendingTickets() const noexcept
{
    if (ticketLock.tryEnterRead())
    {
        const bool none = numTickets.load() == 0;
        ticketLock.exitRead();
        return none;
    }

    return numTickets.load() == 0 && ticketLock.isWriteLockedByCurrentThread();
}

// Audio-thread guard ----------------------------------------------------------------------

bool KSH::test() const noexcept
{
    auto* chain = mc.getMainSynthChain();
    return chain != nullptr && chain->isReadyToProcess() && getNumAudioThreads() > 0;
}

juce::String KSH::getOperationName(int operation)
{
    switch (operation)
    {
        case 7: return "Processor insertion";
        case 8: return "Processor destructor";
        case 9: return "ValueTree operation";
        case 10: return "Sample creation";
        case 11: return "Sample deletion";
        case 12: return "Iterator creation";
        case 13: return "Script compilation";
        default: return {};
    }
}

juce::String KSH::warn(int operation) const
{
    if (! warningsEnabled.load())
        return {};

    return "Illegal call in audio thread detected: \n" + getOperationName(operation);
}
} // namespace mivo

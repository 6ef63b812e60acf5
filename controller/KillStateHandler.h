#pragma once

#include "controller/MainController.h"
#include "controller/EngineLocks.h"
#include "toolkit/ReadWriteSpinLock.h"

#include <array>
#include <atomic>

namespace mivo
{
/** Thread identity, lock ownership and the kill state: the small state machine that fades
    the voices out before the module tree changes and brings them back afterwards.

    Workers take tickets; the audio thread sees pending tickets once per block, tells the root
    chain to release its voices, waits until none sounds and then renders silence until the
    last ticket is returned.
*/
class MainController::KillStateHandler
{
public:
    enum TargetThread
    {
        MessageThread = 0,
        SampleLoadingThread = 1,
        AudioThread = 2,
        JavascriptThread = 4,
        UnknownThread = 6,
        Free = 7
    };

    enum State
    {
        Uninitialised = 0,
        Clear,
        PendingSilence,
        ResumeRequested,
        VoicesSuspended,
        ShutdownRequested,
        ShuttingDown,
        ShutDown
    };

    /** A worker thread that runs deferred calls in order (the sample loading thread, the
        scripting thread). It takes a ticket when a call is queued and returns it after the
        call ran, so the call runs with the voices silent. */
    struct WorkerQueue
    {
        virtual ~WorkerQueue() = default;
        virtual juce::Thread::ThreadID getWorkerThreadId() const = 0;
        virtual void addDeferredFunction(Processor* p, const SafeFunctionCall::Function& f) = 0;
    };

    static constexpr int maxTickets = 4096;
    static constexpr int maxAudioThreads = 32;
    static constexpr int silenceWaitRoundMs = 20;
    static constexpr int silenceWaitRounds = 1000 / 20 + 10;
    static constexpr int silencePollMicroseconds = 100;

    explicit KillStateHandler(MainController& mc);
    ~KillStateHandler();

    // Threads --------------------------------------------------------------------------

    TargetThread getCurrentThreadType() const noexcept;
    /** By the cached id, never through JUCE's locking check. */
    bool isCurrentThreadTheMessageThread() const noexcept { return isMessageThread(juce::Thread::getCurrentThreadId()); }
    bool isOnWorkerThread() const noexcept;
    bool isAudioThread() const noexcept;

    void addCurrentThreadAsAudioThread() noexcept;
    void removeCurrentThreadAsAudioThread() noexcept;
    int getNumAudioThreads() const noexcept;

    /** The thread that renders offline while real-time audio is suspended (null = none). */
    void setAudioExportThread(juce::Thread::ThreadID id) noexcept;
    juce::Thread::ThreadID getAudioExportThread() const noexcept { return exportThread.load(); }

    /** Registers the worker that serves one target thread type (1 or 4); null removes it. */
    void setWorkerQueue(TargetThread type, WorkerQueue* queue) noexcept;

    /** The worker's thread, when it starts after its registration, tells its id this way (on that
        thread, before it runs anything); a worker that was removed meanwhile changes nothing. */
    void workerThreadStarted(TargetThread type, WorkerQueue* queue) noexcept;

    // Locks ----------------------------------------------------------------------------

    /** True when the calling thread (by id, not by type) owns the lock. */
    bool currentThreadHoldsLock(LockHelpers::Type t) const noexcept;
    void setLockOwner(LockHelpers::Type t, bool owns) noexcept;

    /** The thread type recorded for the lock's owner, or Free. */
    TargetThread getLockOwnerType(LockHelpers::Type t) const noexcept;

    /** Called for every lock request refused by the lock order; it is never silent. */
    void reportRefusedLock(LockHelpers::Type t) noexcept;
    int getNumRefusedLocks() const noexcept { return numRefusedLocks.load(); }
    /** Refusals of every controller of the process, also of those already destroyed. */
    static int getNumRefusedLocksInProcess() noexcept;
    LockHelpers::Type getLastRefusedLock() const noexcept { return LockHelpers::Type(lastRefusedLock.load()); }

    // Kill state -----------------------------------------------------------------------

    bool isActive() const noexcept;
    bool voicesNotYetSilent() const noexcept;
    bool isShuttingDown() const noexcept { return state.load() > VoicesSuspended; }
    State getState() const noexcept { return State(state.load()); }
    void setState(State newState) noexcept { state.store(newState); }
    bool isInitialised() const noexcept { return initialised.load(); }

    void setStateRestoreOverride(bool shouldOverride) noexcept { stateRestoreOverride.store(shouldOverride); }
    bool isStateRestoreOverride() const noexcept { return stateRestoreOverride.load(); }

    /** Audio thread, once per block: advances the state; true when the block is rendered. */
    bool handleKillState();

    /** Asked by a block once it holds the processing lock, before it renders: a worker may have
        suspended the voices between the block's kill-state step and its lock. */
    bool mayRenderLockedBlock() const noexcept;

    /** Runs f for the processor on the target thread once voices are silent; true when it
        ran synchronously. Nothing is dropped: work that cannot be deferred, or whose wait for
        silence timed out, runs under the blocking audio lock. */
    bool killVoicesAndCall(Processor* p, const SafeFunctionCall::Function& f, TargetThread target);

    /** The bounded wait of a worker thread until the voices are silent (at most the rounds'
        length, polled every 0.1 ms). */
    bool waitForSilence();

    /** How often a deferred call had to run under the blocking audio lock instead (a timed-out
        wait, no worker for the target, or a target that takes no deferred work). */
    int getNumCallsRunUnderAudioLock() const noexcept { return numCallsUnderAudioLock.load(); }

    // Tickets --------------------------------------------------------------------------

    uint16_t requestNewTicket() noexcept;
    bool invalidateTicket(uint16_t id) noexcept;
    bool hasNoPendingTickets() const noexcept;
    int getNumPendingTickets() const noexcept { return numTickets.load(); }

    // Audio-thread guard ---------------------------------------------------------------

    enum class GuardOperation
    {
        ProcessorInsertion = 7,
        ProcessorDestructor,
        ValueTreeOperation,
        SampleCreation,
        SampleDeletion,
        IteratorCreation,
        ScriptCompilation
    };

    /** Is audio running: the root chain exists, is ready, and an audio thread is known. */
    bool test() const noexcept;

    /** The warning text for an illegal audio-thread operation (empty while warnings are off). */
    juce::String warn(int operation) const;
    static juce::String getOperationName(int operation);
    void setWarningsEnabled(bool enabled) noexcept { warningsEnabled.store(enabled); }

private:
    /** Whether the id is the message thread's, never through JUCE's locking check. */
    bool isMessageThread(juce::Thread::ThreadID id) const noexcept;

    /** A worker that holds a ticket while nothing sounds and no block runs suspends the voices
        itself instead of waiting for the next block to do it. */
    void trySuspendBetweenBlocks() noexcept;

    /** Brings the voices back once no ticket is out, under the processing lock so that no block
        and no worker's suspension runs meanwhile; false when the lock was taken. */
    bool tryResume(bool ticketsChecked) noexcept;

    bool exportThreadRendersSuspended() const noexcept;

    bool runUnderAudioLock(Processor* p, const SafeFunctionCall::Function& f, const char* reason);
    bool callOnMessageThread(Processor* p, const SafeFunctionCall::Function& f);
    void runShutdownSteps();

    struct LockOwner
    {
        std::atomic<juce::Thread::ThreadID> thread { nullptr };
        std::atomic<int> type { Free };
    };

    std::array<LockOwner, LockHelpers::numLockTypes> lockOwners;
    std::atomic<bool> warningsEnabled { true };
    std::atomic<bool> initialised { false };
    std::atomic<bool> stateRestoreOverride { false };

    std::array<uint16_t, maxTickets> tickets {};
    std::atomic<int> numTickets { 0 };
    uint16_t lastTicket = 0;
    mutable ReadWriteSpinLock ticketLock;

    std::atomic<int> state { Uninitialised };
    MainController& mc;

    std::atomic<WorkerQueue*> sampleWorker { nullptr };
    std::atomic<WorkerQueue*> scriptWorker { nullptr };
    std::atomic<juce::Thread::ThreadID> sampleLoadingThread { nullptr };
    std::atomic<juce::Thread::ThreadID> scriptingThread { nullptr };
    std::atomic<juce::Thread::ThreadID> exportThread { nullptr };
    mutable std::atomic<juce::Thread::ThreadID> messageThread { nullptr };

    // Fixed slots: other threads scan this list while the audio thread adds itself.
    std::array<std::atomic<juce::Thread::ThreadID>, maxAudioThreads> audioThreads {};

    // The slots below this count were taken at some time (a freed one stays counted): the
    // questions about the current thread look at these only.
    std::atomic<int> audioSlotsUsed { 0 };
    bool isKnownAudioThread(juce::Thread::ThreadID id) const noexcept;
    bool takeAudioSlot(juce::Thread::ThreadID id) noexcept;

    std::atomic<int> numRefusedLocks { 0 };
    std::atomic<int> numCallsUnderAudioLock { 0 };
    std::atomic<int> lastRefusedLock { LockHelpers::MessageLock };
};
} // namespace mivo

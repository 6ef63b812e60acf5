#pragma once

#include "controller/MainController.h"
#include "toolkit/notifications/LockfreeQueue.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace mivo
{
/** Jobs for the message thread that run only while the voices are not suspended.

    Any thread may queue a job; they run in order on the message thread. A job queued off the
    audio thread posts a message that runs it at once; a 30 ms timer runs the rest (jobs queued
    on the audio thread, which posts nothing). While jobs wait only for the audio thread to take
    the voices back after the last ticket, the timer polls every millisecond. A job keeps a weak
    reference to its target and is dropped, without a call, when the target died.
*/
class MainController::LockFreeDispatcher : private juce::Timer,
                                           private juce::AsyncUpdater
{
public:
    // One below a power of two: the ring keeps a slot free, so 1024 would take 2048 slots.
    // Jobs are not merged, and any number wait while the voices are suspended: past the ring they
    // wait in the overflow list, under a lock an audio thread must not take.
    static constexpr int queueSize = 1023;
    static constexpr int timerIntervalMs = 30;
    static constexpr int resumePollIntervalMs = 1;

    /** The status of a job: 1 queued, then its function's answer; 3 cancelled, 0 target gone, 2 aborted. */
    struct Job
    {
        Job() = default;
        Job(Dispatchable* target, Dispatchable::Function f);

        int run();

        int status = 0;
        juce::WeakReference<Dispatchable> object;
        Dispatchable::Function function;
    };

    /** Told when a whole module tree was loaded (or a load failed and left what it built). */
    class PresetLoadListener
    {
    public:
        virtual ~PresetLoadListener() { masterReference.clear(); }
        virtual void onModuleTreeLoaded() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(PresetLoadListener)
    };

    explicit LockFreeDispatcher(MainController& mc);
    ~LockFreeDispatcher() override;

    /** Message thread. Adds the listener once and tells it at once, so it starts from the
        current tree. */
    void addPresetLoadListener(PresetLoadListener* l);
    void removePresetLoadListener(PresetLoadListener* l);

    /** Tells every live preset-load listener on the message thread (later, from any thread). */
    void sendPresetLoadMessage();

    /** Runs f at once when called on the message thread while dispatching is allowed and
        answers true when f answered OK; otherwise queues it and answers false. */
    bool callOnMessageThreadAfterSuspension(Dispatchable* object, const Dispatchable::Function& f);

    /** False while the kill state is active and suspended or shutting down. */
    bool canDispatch() const noexcept;

    bool isInDispatchLoop() const noexcept { return inDispatchLoop; }

    /** Number of jobs waiting (approximate when other threads queue at the same time). */
    int getNumPendingJobs() const noexcept;

    /** Runs what the timer runs; exposed so that a caller on the message thread can flush. */
    void dispatchPendingJobs();

    /** Dispatching starts once the controller is complete and stops before it is taken apart:
        in a plug-in the message thread is not always the thread that builds and deletes it. */
    void startDispatching();
    void stopDispatching();

    /** Asks the message thread for a round at once (any thread but the audio thread); the
        kill state calls it when the last ticket is given back. */
    void dispatchSoon();

private:
    void timerCallback() override { dispatchAndReschedule(); }
    void handleAsyncUpdate() override { dispatchAndReschedule(); }

    /** One round, then the timer's pace: fast while jobs wait only for the voices to resume. */
    void dispatchAndReschedule();
    void queueJob(Job&& job);
    static int runGuarded(Job& job);

    LockfreeQueue<Job> queue { queueSize, LockfreeQueue<Job>::Producers::many, LockfreeQueue<Job>::Pages::touchedAtCreation };

    // Never refuse a job: past the queue's room they wait here, in order, behind the queue.
    juce::CriticalSection overflowLock;
    std::vector<Job> overflow;
    std::atomic<bool> overflowing { false };
    std::atomic<int> numQueued { 0 };

    bool inDispatchLoop = false;
    std::atomic<bool> dispatching { false };
    MainController& mc;

    juce::Array<juce::WeakReference<PresetLoadListener>> presetLoadListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LockFreeDispatcher)
};

/** The console sink: text from scripts and from the engine, queued from any thread and moved
    to the console text on the message thread. */
class MainController::CodeHandler : public Dispatchable, private juce::Timer
{
public:
    static constexpr int queueSize = 8192;
    static constexpr int maxConsoleLines = 2000;

    struct ConsoleMessage
    {
        int level = 0;
        juce::WeakReference<Dispatchable> source;
        juce::String sourceId;
        juce::String text;
    };

    explicit CodeHandler(MainController& mc);
    ~CodeHandler() override;

    /** Lock-free and (while the queue has room) allocation-free apart from the text itself. */
    void writeToConsole(const juce::String& text, int level, const Processor* source);

    /** Moves every queued message into the console text (message thread). */
    void drainQueue();

    /** The console's lines, oldest first; older lines are dropped past maxConsoleLines. */
    const juce::StringArray& getConsoleLines() const noexcept { return lines; }
    int getNumQueuedMessages() const noexcept { return int(queue.size()); }
    int getQueueCapacity() const noexcept { return int(queue.getCapacity()); }
    int getNumDroppedMessages() const noexcept { return numDropped.load(); }

private:
    void timerCallback() override;

    // Left to its first use: half a megabyte of slots, and the audio thread writes here only
    // when something went wrong.
    LockfreeQueue<ConsoleMessage> queue { queueSize, LockfreeQueue<ConsoleMessage>::Producers::many };
    std::atomic<bool> pending { false };
    std::atomic<int> numDropped { 0 };
    juce::StringArray lines;
    MainController& mc;
};
} // namespace mivo

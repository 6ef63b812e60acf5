/*
 * Queued jobs travel through a fixed lock-free ring and, once that is full, through a locked
 * overflow list; dispatchPendingJobs empties the ring first and then the list. Rounds are started
 * by an async update or by the timer, and both pass through dispatchAndReschedule, which does
 * nothing until startDispatching has run. The kill state gates every round through canDispatch.
 * The console half follows the same pattern on a smaller scale: writers push messages and raise a
 * flag, and a timer turns them into lines.
 */
#include "controller/LockFreeDispatcher.h"

#include "controller/KillStateHandler.h"

namespace mivo
{
using Dispatcher = MainController::LockFreeDispatcher;

Dispatcher::Job::Job(Dispatchable* target, Dispatchable::Function f) : status(1), object(target), function(std::move(f))
{
}

int Dispatcher::Job::run()
{
    if (status == int(Dispatchable::Status::cancelled))
        return status;

    if (object.get() == nullptr || ! function)
    {
        status = 0;
        return status;
    }

    // Throwing AbortSignal counts the same as returning abortIteration. Other exceptions pass
    // through to the caller.
    try
    {
        status = int(function(object.get()));
    }
    catch (const Dispatchable::AbortSignal&)
    {
        status = int(Dispatchable::Status::abortIteration);
    }

    return status;
}

Dispatcher::LockFreeDispatcher(MainController& owner) : mc(owner)
{
    overflow.reserve(64);
}

Dispatcher::~LockFreeDispatcher()
{
    Job job;

    while (queue.pop(job))
    {
        numQueued.fetch_sub(1);
        job.status = int(Dispatchable::Status::cancelled);
    }

    {
        const juce::ScopedLock sl(overflowLock);
        overflow.clear();
    }

    stopDispatching();
    // A preset-load message may still be on its way with a weak reference to this object; from
    // here on it finds null and returns.
    masterReference.clear();
}

void Dispatcher::startDispatching()
{
    dispatching.store(true);
    startTimer(timerIntervalMs);
}

void Dispatcher::stopDispatching()
{
    // The flag falls before the timer stops, because dispatchAndReschedule checks it before it may
    // start the timer again.
    dispatching.store(false);
    stopTimer();
    cancelPendingUpdate();
}

void Dispatcher::dispatchSoon()
{
    // Posting a message takes the message queue's lock: never on the audio thread.
    if (dispatching.load() && ! mc.getKillStateHandler().isAudioThread())
        triggerAsyncUpdate();
}

void Dispatcher::dispatchAndReschedule()
{
    if (! dispatching.load())
        return;

    dispatchPendingJobs();

    const auto& ksh = mc.getKillStateHandler();
    // True only when the tickets are all back but the state still blocks dispatch, so the resume
    // is near and worth polling for. With tickets out or nothing queued, the pace stays at 30 ms.
    const bool waitingForResume = ! canDispatch() && ksh.hasNoPendingTickets() && getNumPendingJobs() > 0;
    const int interval = waitingForResume ? resumePollIntervalMs : timerIntervalMs;

    if (getTimerInterval() != interval)
        startTimer(interval);
}

bool Dispatcher::canDispatch() const noexcept
{
    const auto& ksh = mc.getKillStateHandler();

    if (! ksh.isActive())
        return true;

    const auto s = ksh.getState();
    // PendingSilence and ResumeRequested still let jobs run, and so does the final ShutDown state.
    return s != KillStateHandler::VoicesSuspended && s != KillStateHandler::ShutdownRequested
           && s != KillStateHandler::ShuttingDown;
}

int Dispatcher::getNumPendingJobs() const noexcept
{
    const juce::ScopedLock sl(overflowLock);
    return int(queue.size() + overflow.size());
}

void Dispatcher::queueJob(Job&& job)
{
    // A refused push would consume the job, so jobs are counted in and never exceed the room
    // the queue was built with.
    if (! overflowing.load())
    {
        // fetch_add returns the count before this job: with 1022 queued the job takes the last
        // place, with 1023 it is refused, the count is taken back and the job goes to the overflow
        // list. The count is tested first, so a job refused here has not been moved from.
        if (numQueued.fetch_add(1) < queueSize && queue.push(std::move(job)))
        {
            dispatchSoon();
            return;
        }

        numQueued.fetch_sub(1);
    }

    {
        const juce::ScopedLock sl(overflowLock);
        // Flag and list change under one lock, as they do when a round swaps the list out, so no
        // job is left in the list with the flag down. While the flag is up, new jobs skip the ring
        // and line up behind those already waiting.
        overflowing.store(true);
        overflow.push_back(std::move(job));
    }

    dispatchSoon();
}

bool Dispatcher::callOnMessageThreadAfterSuspension(Dispatchable* object, const Dispatchable::Function& f)
{
    if (canDispatch())
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && mm->isThisTheMessageThread())
        {
            const juce::ScopedValueSetter<bool> svs(inDispatchLoop, true);
            Job job(object, f);

            // Any answer but OK falls through to the queue, so f can run a second time in a later
            // round.
            if (job.run() == int(Dispatchable::Status::OK))
                return true;
        }
        else
        {
            queueJob(Job(object, f));
            return false;
        }
    }

    queueJob(Job(object, f));
    return false;
}

void Dispatcher::dispatchPendingJobs()
{
    if (! canDispatch())
        return;

    const juce::ScopedValueSetter<bool> svs(inDispatchLoop, true);

    // An aborting job ends this round; the rest waits for the next tick.
    Job job;

    while (queue.pop(job))
    {
        // Lowered only after the pop, so the count never falls below what the ring really holds.
        numQueued.fetch_sub(1);

        if (job.run() == int(Dispatchable::Status::abortIteration))
            return;
    }

    if (! overflowing.load())
        return;

    std::vector<Job> toRun;
    {
        const juce::ScopedLock sl(overflowLock);
        // The jobs are swapped out and run without the lock, so a job may queue further ones
        // without changing the vector being walked.
        toRun.swap(overflow);
        overflowing.store(false);
    }

    for (size_t i = 0; i < toRun.size(); ++i)
    {
        if (toRun[i].run() == int(Dispatchable::Status::abortIteration))
        {
            const juce::ScopedLock sl(overflowLock);
            // If job 1 of 5 (counted from 0) aborts, jobs 2 to 4 return to the front, ahead of
            // anything added meanwhile. The aborting job itself is not kept.
            overflow.insert(overflow.begin(), std::make_move_iterator(toRun.begin() + long(i) + 1),
                            std::make_move_iterator(toRun.end()));
            overflowing.store(! overflow.empty());
            return;
        }
    }
}

// Console -----------------------------------------------------------------------------------

using Console = MainController::CodeHandler;

Console::CodeHandler(MainController& owner) : mc(owner)
{
    startTimer(200);
}

Console::~CodeHandler()
{
    stopTimer();
}

void Console::writeToConsole(const juce::String& text, int level, const Processor* source)
{
    ConsoleMessage m;
    m.level = level;
    m.source = const_cast<Processor*>(source);
    // The id is copied now because the source may be gone by the time the message is drained.
    m.sourceId = source != nullptr ? source->getId() : juce::String();
    m.text = text;

    // A full queue drops the message and counts it; the writer never waits.
    if (! queue.push(std::move(m)))
        numDropped.fetch_add(1);

    pending.store(true);
}

void Console::drainQueue()
{
    // Cleared before the pops: a message pushed during the drain raises it again, at worst causing
    // one empty drain.
    pending.store(false);

    ConsoleMessage m;

    while (queue.pop(m))
    {
        auto line = m.sourceId.isNotEmpty() ? m.sourceId + ": " + m.text : m.text;

        if (m.level != 0)
            line = "! " + line;

        lines.add(line);
    }

    // With 2050 lines the oldest 50 go.
    if (lines.size() > maxConsoleLines)
        lines.removeRange(0, lines.size() - maxConsoleLines);
}

void Console::timerCallback()
{
    if (pending.load())
        drainQueue();
}
// Preset-load listeners -------------------------------------------------------------------

void MainController::LockFreeDispatcher::addPresetLoadListener(PresetLoadListener* l)
{
    if (l == nullptr)
        return;

    for (const auto& r : presetLoadListeners)
        if (r.get() == l)
            return;

    presetLoadListeners.add(l);
    l->onModuleTreeLoaded();
}

void MainController::LockFreeDispatcher::removePresetLoadListener(PresetLoadListener* l)
{
    for (int i = presetLoadListeners.size(); --i >= 0;)
        if (presetLoadListeners.getReference(i).get() == l)
            presetLoadListeners.remove(i);
}

void MainController::LockFreeDispatcher::sendPresetLoadMessage()
{
    juce::WeakReference<LockFreeDispatcher> self(this);

    juce::MessageManager::callAsync([self]()
    {
        auto* d = self.get();

        if (d == nullptr)
            return;

        // A listener may remove itself (or others) while it is told.
        auto copy = d->presetLoadListeners;

        // The copied weak references turn null for listeners deleted during the round; one that
        // was merely removed is still told this time.
        for (auto& r : copy)
            if (auto* l = r.get())
                l->onModuleTreeLoaded();

        for (int i = d->presetLoadListeners.size(); --i >= 0;)
            if (d->presetLoadListeners.getReference(i).get() == nullptr)
                d->presetLoadListeners.remove(i);
    });
}
} // namespace mivo

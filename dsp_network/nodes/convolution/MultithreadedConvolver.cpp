#include "dsp_network/nodes/convolution/MultithreadedConvolver.h"

#include "toolkit/ThreadPriority.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace mivo
{
namespace
{
void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}
} // namespace

//==============================================================================
MultithreadedConvolver::BackgroundThread::BackgroundThread() : juce::Thread("Convolution Background Thread") {}

MultithreadedConvolver::BackgroundThread::~BackgroundThread()
{
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread(1000);

    // Entries left behind (only possible when the thread never ran): their jobs were taken back
    // by the audio thread or the convolvers' destructors, so dropping them is all that is left.
    MultithreadedConvolver* c = nullptr;

    while (queue.pop(c))
        c->queueEntries.fetch_sub(1);
}

void MultithreadedConvolver::BackgroundThread::addUser()
{
    numUsers.fetch_add(1);

    // The nearest JUCE priority to the high one this thread had on its original platform.
    if (! isThreadRunning())
        startThread(threadPriorityFor(10));
}

bool MultithreadedConvolver::BackgroundThread::enqueue(MultithreadedConvolver* c) noexcept
{
    if (! queue.push(c))
        return false;

    wakeUp.signal();
    return true;
}

void MultithreadedConvolver::BackgroundThread::run()
{
    while (! threadShouldExit())
    {
        busy = true;
        MultithreadedConvolver* c = nullptr;

        while (queue.pop(c))
        {
            // After the pop the convolver may be destroyed as soon as its entry count drops.
            if (! threadShouldExit() && c->tryRunQueuedJob())
                jobsDone.fetch_add(1);

            c->queueEntries.fetch_sub(1, std::memory_order_release);
        }

        busy = false;
        wakeUp.wait(500 * 1000);
    }
}

//==============================================================================
MultithreadedConvolver::~MultithreadedConvolver()
{
    // A queued job is taken back (or finished by the thread) before the memory goes.
    tryRunQueuedJob();
    waitUntilIdle();

    while (queueEntries.load(std::memory_order_acquire) > 0)
        std::this_thread::yield();

    setBackgroundThread(nullptr);
}

void MultithreadedConvolver::setBackgroundThread(BackgroundThread* t)
{
    auto* old = thread.exchange(t);

    if (old == t)
        return;

    if (old != nullptr)
        old->removeUser();

    if (t != nullptr)
        t->addUser();
}

bool MultithreadedConvolver::tryRunQueuedJob() noexcept
{
    int expected = queued;

    if (! jobState.compare_exchange_strong(expected, running, std::memory_order_acq_rel))
        return false;

    runTail();
    jobState.store(idle, std::memory_order_release);
    return true;
}

void MultithreadedConvolver::waitUntilIdle() noexcept
{
    while (jobState.load(std::memory_order_acquire) != idle)
        pause();
}

void MultithreadedConvolver::beginTailProcessing() noexcept
{
    auto* t = thread.load(std::memory_order_acquire);

    if (t != nullptr && t->isThreadRunning())
    {
        jobState.store(queued, std::memory_order_release);
        queueEntries.fetch_add(1, std::memory_order_acq_rel);

        if (t->enqueue(this))
            return;

        queueEntries.fetch_sub(1, std::memory_order_acq_rel);
        jobState.store(idle, std::memory_order_release);
    }

    runTail();
}

void MultithreadedConvolver::awaitTailProcessing() noexcept
{
    // Not started yet: run it here rather than wait for the thread to get to it.
    if (! tryRunQueuedJob())
        waitUntilIdle();
}
} // namespace mivo

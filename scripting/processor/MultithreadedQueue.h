#pragma once

#include "toolkit/notifications/LockfreeQueue.h"

#include <concurrentqueue/concurrentqueue.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace mivo
{
namespace MultithreadedQueueHelpers
{
/** What a processing function answers for one element. */
enum class ReturnStatus
{
    Continue = 0,      // go on with the next element
    SkipRemaining = 1, // take out the rest without calling the function
    Stop = 2           // stop now; the rest stays queued
};
} // namespace MultithreadedQueueHelpers

/** A queue that any number of threads push into and one thread processes.

    Every pushing thread has its own producer inside the queue, so pushes never contend on a
    lock. The queue holds at most its capacity: a push beyond it is refused, which keeps a flood
    of requests from growing it without bound. Its blocks are made when pushes first need them
    and kept for later pushes, so an instance whose queue stays short holds little memory. A
    push may therefore allocate: push only from threads that may (never the audio thread).
*/
template <typename T>
class MultithreadedQueue
{
public:
    using ReturnStatus = MultithreadedQueueHelpers::ReturnStatus;
    using ProcessFunction = std::function<ReturnStatus(T&)>;

    explicit MultithreadedQueue(int initialCapacity)
        : capacity(initialCapacity > 0 ? initialCapacity : 1),
          queue(size_t(firstBlockElements))
    {
    }

    /** False when the queue has no room left; the element is then dropped. */
    bool push(T element)
    {
        everPushed.exchange(true);

        // The place is taken before the element goes in, so that racing pushes never pass the capacity.
        if (numQueued.fetch_add(1) >= capacity)
        {
            numQueued.fetch_sub(1);
            return false;
        }

        if (queue.enqueue(std::move(element)))
            return true;

        numQueued.fetch_sub(1);
        return false;
    }

    /** One consumer at a time. An empty function only takes out (and destroys) every element. */
    void processAllElements(const ProcessFunction& f)
    {
        if (! everPushed.load())
            return;

        T slot {};
        bool skipping = false;

        while (queue.try_dequeue(slot))
        {
            numQueued.fetch_sub(1);

            if (! f || skipping)
                continue;

            const auto status = f(slot);

            if (status == ReturnStatus::SkipRemaining)
                skipping = true;
            else if (status == ReturnStatus::Stop)
                break;
        }
    }

    void clear() { processAllElements({}); }

    /** Approximate: exact only while no other thread pushes. */
    size_t size() const { return queue.size_approx(); }
    int getCapacity() const noexcept { return capacity; }

private:
    // One block of the queue's size: the rest come with the pushes that need them.
    static constexpr int firstBlockElements = 32;

    const int capacity;
    moodycamel::ConcurrentQueue<T> queue;
    std::atomic<bool> everPushed { false };
    std::atomic<int> numQueued { 0 };

    JUCE_DECLARE_NON_COPYABLE(MultithreadedQueue)
};
} // namespace mivo

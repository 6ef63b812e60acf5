#pragma once

#include "toolkit/notifications/LockfreeQueue.h"

#include <concurrentqueue/concurrentqueue.h>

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
    lock. The storage for the capacity is made at construction: a push that would need more
    is refused instead of allocating, which keeps the audio thread and a flood of requests
    from growing the queue without bound.
*/
template <typename T>
class MultithreadedQueue
{
public:
    using ReturnStatus = MultithreadedQueueHelpers::ReturnStatus;
    using ProcessFunction = std::function<ReturnStatus(T&)>;

    explicit MultithreadedQueue(int initialCapacity)
        : capacity(initialCapacity > 0 ? initialCapacity : 1),
          queue(size_t(capacity))
    {
    }

    /** False when the queue has no room left; the element is then dropped. */
    bool push(T element)
    {
        everPushed.exchange(true);
        return queue.try_enqueue(std::move(element));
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
    const int capacity;
    moodycamel::ConcurrentQueue<T> queue;
    std::atomic<bool> everPushed { false };

    JUCE_DECLARE_NON_COPYABLE(MultithreadedQueue)
};
} // namespace mivo

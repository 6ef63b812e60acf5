#pragma once

// ThreadSanitizer does not see the queue's memory fences. The queue annotates them for it at
// one address for all queues, which would order every queue's producers before every other
// queue's consumer and hide real races; here each queue annotates at its own address, which the
// calling thread names before every call into it. GCC tells of the sanitizer through
// __SANITIZE_THREAD__ (the queue asks clang's __has_feature only).
#if defined(__SANITIZE_THREAD__) && ! defined(AE_TSAN_ANNOTATE_RELEASE)
namespace mivo::detail
{
inline thread_local const void* tsanQueueAddress = nullptr;
}
extern "C" void AnnotateHappensBefore(const char*, int, void*);
extern "C" void AnnotateHappensAfter(const char*, int, void*);
#define AE_TSAN_ANNOTATE_RELEASE() AnnotateHappensBefore(__FILE__, __LINE__, const_cast<void*>(::mivo::detail::tsanQueueAddress))
#define AE_TSAN_ANNOTATE_ACQUIRE() AnnotateHappensAfter(__FILE__, __LINE__, const_cast<void*>(::mivo::detail::tsanQueueAddress))
#define MIVO_TSAN_NAME_QUEUE(q) (::mivo::detail::tsanQueueAddress = (q))
#else
#define MIVO_TSAN_NAME_QUEUE(q) ((void) 0)
#endif

#include "toolkit/buffers/ResidentPages.h"

#include <readerwriterqueue/readerwriterqueue.h>

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace mivo
{
/** A bounded first-in, first-out queue that hands items from producers to one consumer.

    All storage is allocated at construction; push and pop never allocate, so both may run
    on the audio thread. A queue of up to 2 x maxBlockSize - 1 items is a single block of the
    underlying queue: construction writes only its header, and a slot's page is first touched
    when an item reaches it (a chain of small blocks wrote a header on each of its pages).

    An audio thread that pushes would take those first touches itself, one page fault each time
    the ring reaches a fresh page: a queue it pushes to is built with Pages::touchedAtCreation,
    which brings in every page of the ring before the queue is handed out.

    The underlying queue is single-producer: a queue built with Producers::many serialises its
    pushes with a short spin flag, so several threads may push at once. Pops always stay on one
    thread.
*/
template <typename T>
class LockfreeQueue
{
public:
    enum class Producers
    {
        one,
        many
    };

    enum class Pages
    {
        onFirstUse,       // brought in by the push that first reaches them
        touchedAtCreation // written once here, on the constructing thread
    };

    explicit LockfreeQueue(std::size_t capacity, Producers producers = Producers::one, Pages pages = Pages::onFirstUse)
        : queue(capacity > 0 ? capacity : 1),
          manyProducers(producers == Producers::many)
    {
        if (pages == Pages::touchedAtCreation)
            touchEverySlot(capacity > 0 ? capacity : 1);
    }

    virtual ~LockfreeQueue() = default;

    LockfreeQueue(const LockfreeQueue&) = delete;
    LockfreeQueue& operator=(const LockfreeQueue&) = delete;

    /** Appends the item if there is room; a full queue refuses (and drops) it. */
    bool push(T item) noexcept
    {
        MIVO_TSAN_NAME_QUEUE(this);

        if (! manyProducers)
            return queue.try_enqueue(std::move(item));

        // Held only for the enqueue itself, a few nanoseconds.
        while (pushFlag.test_and_set(std::memory_order_acquire))
            pause();

        const bool ok = queue.try_enqueue(std::move(item));
        pushFlag.clear(std::memory_order_release);
        return ok;
    }

    /** Moves the oldest item into the argument; leaves it unchanged and answers false when empty. */
    bool pop(T& item) noexcept
    {
        MIVO_TSAN_NAME_QUEUE(this);
        return queue.try_dequeue(item);
    }

    /** Approximate number of queued items (exact on the consuming thread when producers are idle). */
    std::size_t size() const noexcept
    {
        MIVO_TSAN_NAME_QUEUE(this);
        return queue.size_approx();
    }

    bool isEmpty() const noexcept { return size() == 0; }

    /** The underlying queue's largest block; a one-block queue has the next power of two above
        its size as slots and holds one item less. */
    static constexpr std::size_t maxBlockSize = std::size_t(1) << 14;

    /** How many items the queue holds without refusing one. */
    std::size_t getCapacity() const noexcept { return queue.max_capacity(); }

private:
    /** Brings in every page of the ring. A one-block queue (the usual size) keeps its slots in one
        array, whose pages one populate call brings in (the address comes from the one item pushed
        and popped first). Pushing through every slot instead costs two fenced calls per slot, and
        a fault per page, paid by every instance as it is made. */
    void touchEverySlot(std::size_t requestedCapacity)
    {
        static_assert(std::is_default_constructible_v<T>, "a queue whose pages are touched needs a default item");

        std::size_t slots = 1;

        while (slots < requestedCapacity + 1)
            slots <<= 1;

        T item {};

        if (slots <= 2 * maxBlockSize && queue.max_capacity() == slots - 1 && queue.try_enqueue(T {}))
        {
            auto* first = queue.peek();
            queue.try_dequeue(item);

            if (first != nullptr)
            {
                ResidentPages::bringIn(first, slots * sizeof(T));
                return;
            }
        }

        // A chain of blocks: fill and empty it twice, since a full block leaves one slot free and
        // the second round starts on it. The queue ends empty, every slot of every block written.
        for (int round = 0; round < 2; ++round)
        {
            while (queue.try_enqueue(T {}))
            {
            }

            while (queue.try_dequeue(item))
            {
            }
        }
    }

    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

    moodycamel::ReaderWriterQueue<T, maxBlockSize> queue;
    const bool manyProducers;
    std::atomic_flag pushFlag = ATOMIC_FLAG_INIT;
};
} // namespace mivo

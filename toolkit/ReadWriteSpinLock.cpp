#include "toolkit/ReadWriteSpinLock.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIVO_PAUSE() _mm_pause()
#else
#define MIVO_PAUSE() std::atomic_signal_fence(std::memory_order_seq_cst)
#endif

namespace mivo
{
namespace
{
inline void pause(int count) noexcept
{
    for (int i = 0; i < count; ++i)
        MIVO_PAUSE();
}

// Bare retries first: write sections are expected to last microseconds.
template <typename Try>
void spinWithBackoff(Try&& attempt) noexcept
{
    for (int i = 0; i < 5; ++i)
        if (attempt())
            return;

    for (int i = 0; i < 10; ++i)
    {
        pause(1);
        if (attempt())
            return;
    }

    for (;;)
    {
        pause(10);
        if (attempt())
            return;
    }
}
} // namespace

uint32_t ReadWriteSpinLock::getCurrentThreadId() noexcept
{
    // Kept in a thread-specific slot, not a thread-local variable: inside a plug-in loaded at run
    // time the first use of a thread-local on a new thread allocates (the audio thread's first
    // block). The slot of one of the first keys is part of the thread itself.
    static const pthread_key_t key = []
    {
        pthread_key_t k {};
        pthread_key_create(&k, nullptr);
        return k;
    }();

    if (auto* cached = pthread_getspecific(key))
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cached));

    const auto id = static_cast<uint32_t>(::syscall(SYS_gettid));
    pthread_setspecific(key, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    return id;
}

bool ReadWriteSpinLock::isWriteLockedByCurrentThread() const noexcept
{
    // Only a held lock needs the caller's id: readers of a free lock never ask for it.
    const auto writer = writerThread.load();
    return writer != 0 && writer == getCurrentThreadId();
}

void ReadWriteSpinLock::takeSpinFlag() noexcept
{
    spinWithBackoff([this] { return spinFlag.exchange(1, std::memory_order_acquire) == 0; });
}

// Readers only announce themselves in the reader count and then look at the writer's state; a
// writer claims its slot, waits for the count to drain, raises the spin flag and waits again
// for readers that came in meanwhile. Both sides use sequentially consistent operations, so at
// least one of them sees the other, and readers never make each other fail.
bool ReadWriteSpinLock::tryEnterReadUnchecked() noexcept
{
    if (writerThread.load() != 0)
        return false;

    readerCount.fetch_add(1);

    if (writerThread.load() == 0)
        return true;

    // A writer came in between: step back so it can drain the readers.
    readerCount.fetch_sub(1);
    return false;
}

bool ReadWriteSpinLock::enterRead() noexcept
{
    if (! enabled.load() || isWriteLockedByCurrentThread())
        return false;

    // A waiting reader yields only to a writer inside, not to one that waits: a thread that
    // nests read sections must not wait for a writer that waits for it.
    spinWithBackoff([this]
    {
        if (spinFlag.load() != 0)
            return false;

        readerCount.fetch_add(1);

        if (spinFlag.load() == 0)
            return true;

        readerCount.fetch_sub(1);
        return false;
    });

    return true;
}

bool ReadWriteSpinLock::tryEnterRead() noexcept
{
    if (! enabled.load() || isWriteLockedByCurrentThread())
        return false;

    return tryEnterReadUnchecked();
}

void ReadWriteSpinLock::exitRead() noexcept
{
    readerCount.fetch_sub(1, std::memory_order_release);
}

bool ReadWriteSpinLock::enterWrite() noexcept
{
    if (! enabled.load())
        return false;

    const auto me = getCurrentThreadId();

    if (writerThread.load() == me)
        return false; // nested: the outer section keeps the lock

    // Only one writer may be inside: a second writer thread waits its turn. Claiming the
    // slot also turns new readers away while the ones inside finish.
    spinWithBackoff([this, me]
    {
        uint32_t expected = 0;
        return writerThread.compare_exchange_weak(expected, me);
    });

    spinWithBackoff([this] { return readerCount.load() == 0; });
    takeSpinFlag(); // free at once: only the writer in the slot takes it

    // Catch waiting readers that got in before the flag was raised.
    spinWithBackoff([this] { return readerCount.load() == 0; });
    return true;
}

bool ReadWriteSpinLock::tryEnterWrite(bool& nested) noexcept
{
    nested = false;

    // A disabled lock is passed without entering, as a nested section passes the writer's own lock.
    if (! enabled.load())
    {
        nested = true;
        return true;
    }

    const auto me = getCurrentThreadId();

    if (writerThread.load() == me)
    {
        nested = true;
        return true;
    }

    uint32_t expected = 0;

    if (! writerThread.compare_exchange_strong(expected, me))
        return false;

    if (readerCount.load() != 0 || spinFlag.exchange(1, std::memory_order_acquire) != 0)
    {
        writerThread.store(0);
        return false;
    }

    // A reader that announced itself before the flag went up: step back for it.
    if (readerCount.load() != 0)
    {
        exitWrite();
        return false;
    }

    return true;
}

void ReadWriteSpinLock::exitWrite() noexcept
{
    releaseSpinFlag();
    writerThread.store(0);
}

ReadWriteSpinLock::ScopedReadLock::ScopedReadLock(ReadWriteSpinLock& l) : lock(l)
{
    holdsLock = lock.enterRead();
}

ReadWriteSpinLock::ScopedReadLock::~ScopedReadLock()
{
    if (holdsLock)
        lock.exitRead();
}

ReadWriteSpinLock::ScopedTryRead::ScopedTryRead(ReadWriteSpinLock& l) : ScopedTryRead(&l) {}

ReadWriteSpinLock::ScopedTryRead::ScopedTryRead(ReadWriteSpinLock* l) : lock(l)
{
    if (lock == nullptr)
        return;

    // A disabled lock or the writer's own thread may read without locking.
    if (! lock->isEnabled() || lock->isWriteLockedByCurrentThread())
        passedWithoutLock = true;
    else
        entered = lock->tryEnterRead();
}

ReadWriteSpinLock::ScopedTryRead::~ScopedTryRead()
{
    if (entered)
        lock->exitRead();
}

ReadWriteSpinLock::ScopedWriteLock::ScopedWriteLock(ReadWriteSpinLock& l, bool shouldLock) : lock(l)
{
    if (shouldLock)
        holdsLock = lock.enterWrite();
}

ReadWriteSpinLock::ScopedWriteLock::~ScopedWriteLock()
{
    if (holdsLock)
        lock.exitWrite();
}
} // namespace mivo

#include "toolkit/ReadWriteSpinLock.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/membarrier.h>
#endif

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

// A sole reader orders its announcement before its look at the writer slot with a compiler
// barrier only; the writer makes that order hold with a barrier run on every thread of the
// process. Where the kernel has none, both sides take a full fence.
bool registerProcessBarrier() noexcept
{
#if defined(__linux__) && defined(SYS_membarrier)
    const long commands = ::syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);

    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return false;

    return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#else
    return false;
#endif
}

bool hasProcessBarrier() noexcept
{
    static const bool available = registerProcessBarrier();
    return available;
}

#if ! MIVO_SOLE_READ_WITHOUT_FENCES
void writerBarrier() noexcept
{
#if defined(__linux__) && defined(SYS_membarrier)
    // Registered at the first sole-reader lock, so the call cannot fail for want of it.
    if (hasProcessBarrier() && ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
        return;
#endif
    std::atomic_thread_fence(std::memory_order_seq_cst);
}
#endif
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
    passSoleReader(true);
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
    if (readerCount.load() != 0 || ! passSoleReader(false))
    {
        exitWrite();
        return false;
    }

    return true;
}

// Sole reader ---------------------------------------------------------------------------------

std::atomic<bool> ReadWriteSpinLock::processBarrierAvailable { false };

void ReadWriteSpinLock::enableSoleReader() noexcept
{
    // The barrier is set up here, on the thread that builds the lock, never on the reader's.
    if (hasProcessBarrier())
        processBarrierAvailable.store(true, std::memory_order_relaxed);

    soleReaderEnabled.store(true, std::memory_order_relaxed);
}

bool ReadWriteSpinLock::claimSoleReader(const void* owner) noexcept
{
    if (owner == nullptr || ! soleReaderEnabled.load(std::memory_order_relaxed))
        return false;

    const void* expected = nullptr;
    return soleOwner.compare_exchange_strong(expected, owner) || expected == owner;
}

void ReadWriteSpinLock::releaseSoleReader(const void* owner) noexcept
{
    const void* expected = owner;
    soleOwner.compare_exchange_strong(expected, nullptr);
}

bool ReadWriteSpinLock::passSoleReader(bool wait) noexcept
{
    if (! soleReaderEnabled.load(std::memory_order_relaxed))
        return true;

#if MIVO_SOLE_READ_WITHOUT_FENCES
    // The claim of the writer slot was sequentially consistent, and so is this look.
    constexpr auto order = std::memory_order_seq_cst;
#else
    constexpr auto order = std::memory_order_acquire;
    writerBarrier();
#endif

    if (wait)
        spinWithBackoff([this] { return soleReading.load(order) == 0; });

    return soleReading.load(order) == 0;
}

void ReadWriteSpinLock::exitWrite() noexcept
{
    releaseSpinFlag();

    // Release is enough to hand the section over: readers and writers that look at the slot
    // again do it with sequentially consistent operations of their own.
    writerThread.store(0, std::memory_order_release);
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

void ReadWriteSpinLock::ScopedSoleTryRead::enterOtherwise(const void* owner) noexcept
{
    // As the shared try-read: a disabled lock or the writer's own thread reads without locking.
    if (! lock.isEnabled() || lock.isWriteLockedByCurrentThread())
        passedWithoutLock = true;
    else if (lock.isSoleReader(owner))
        entered = lock.tryEnterSoleRead() ? Sole : None;
    else
        entered = lock.tryEnterRead() ? Shared : None;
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

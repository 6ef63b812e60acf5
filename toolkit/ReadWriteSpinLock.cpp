#include "toolkit/ReadWriteSpinLock.h"

#include <sys/syscall.h>
#include <unistd.h>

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
    static thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

bool ReadWriteSpinLock::isWriteLockedByCurrentThread() const noexcept
{
    return writerThread.load() == getCurrentThreadId();
}

void ReadWriteSpinLock::takeSpinFlag() noexcept
{
    spinWithBackoff([this] { return spinFlag.exchange(1, std::memory_order_acquire) == 0; });
}

bool ReadWriteSpinLock::enterRead() noexcept
{
    if (! enabled.load() || isWriteLockedByCurrentThread())
        return false;

    takeSpinFlag();
    readerCount.fetch_add(1, std::memory_order_acquire);
    releaseSpinFlag();
    return true;
}

bool ReadWriteSpinLock::tryEnterRead() noexcept
{
    if (! enabled.load() || isWriteLockedByCurrentThread())
        return false;

    if (spinFlag.exchange(1, std::memory_order_acquire) != 0)
        return false;

    readerCount.fetch_add(1, std::memory_order_acquire);
    releaseSpinFlag();
    return true;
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

    // Only one writer may be inside: a second writer thread waits its turn.
    spinWithBackoff([this, me]
    {
        uint32_t expected = 0;
        return writerThread.compare_exchange_weak(expected, me, std::memory_order_acquire);
    });

    while (readerCount.load(std::memory_order_acquire) != 0)
        pause(2);

    takeSpinFlag();

    // Catch readers that got in before the flag was taken.
    spinWithBackoff([this] { return readerCount.load(std::memory_order_acquire) == 0; });
    return true;
}

void ReadWriteSpinLock::exitWrite() noexcept
{
    writerThread.exchange(0, std::memory_order_release);
    releaseSpinFlag();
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

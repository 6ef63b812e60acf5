#pragma once

#include <atomic>
#include <cstdint>

namespace mivo
{
/** A light read-write lock for data that the audio thread reads and other threads rewrite.

    It never sleeps: all waiting is busy waiting with pause instructions. The writer is
    recorded by thread id, so the writer's own thread may read and may nest write sections.
    The audio thread uses the try-read form, which never waits and fails only while a writer
    holds or waits for the lock: readers never turn each other away.
*/
class ReadWriteSpinLock
{
public:
    ReadWriteSpinLock() = default;

    struct ScopedReadLock
    {
        explicit ScopedReadLock(ReadWriteSpinLock& lock);
        ~ScopedReadLock();

        ScopedReadLock(const ScopedReadLock&) = delete;
        ScopedReadLock& operator=(const ScopedReadLock&) = delete;

        ReadWriteSpinLock& lock;
        bool holdsLock = false;
    };

    struct ScopedTryRead
    {
        explicit ScopedTryRead(ReadWriteSpinLock& lock);
        explicit ScopedTryRead(ReadWriteSpinLock* lock);
        ~ScopedTryRead();

        ScopedTryRead(const ScopedTryRead&) = delete;
        ScopedTryRead& operator=(const ScopedTryRead&) = delete;

        /** True when the read side was entered (or there is no lock to enter). */
        bool ok() const noexcept { return entered || lock == nullptr || passedWithoutLock; }
        explicit operator bool() const noexcept { return ok(); }

        ReadWriteSpinLock* lock;
        bool entered = false;
        bool passedWithoutLock = false;
    };

    struct ScopedWriteLock
    {
        explicit ScopedWriteLock(ReadWriteSpinLock& lock, bool shouldLock = true);
        ~ScopedWriteLock();

        ScopedWriteLock(const ScopedWriteLock&) = delete;
        ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;

        ReadWriteSpinLock& lock;
        bool holdsLock = false;
    };

    /** Enters the read side only if that needs no waiting. Pair a true answer with exitRead(). */
    bool tryEnterRead() noexcept;
    void exitRead() noexcept;

    /** Enters the write side only if that needs no waiting (no reader, no other writer). A
        true answer is paired with exitTryWrite(), except when nested reports that nothing was
        entered: the writer's own thread and a disabled lock pass without entering. */
    bool tryEnterWrite(bool& nested) noexcept;
    void exitTryWrite() noexcept { exitWrite(); }

    void setEnabled(bool shouldBeEnabled) noexcept { enabled.store(shouldBeEnabled); }
    bool isEnabled() const noexcept { return enabled.load(); }

    /** True when the calling thread holds the write side. */
    bool isWriteLockedByCurrentThread() const noexcept;

    int getNumReaders() const noexcept { return readerCount.load(); }
    uint32_t getWriterThread() const noexcept { return writerThread.load(); }
    /** True while a writer is inside (not while it still waits for readers). */
    bool isSpinFlagTaken() const noexcept { return spinFlag.load() != 0; }

    /** The operating-system id of the calling thread (never 0). */
    static uint32_t getCurrentThreadId() noexcept;

private:
    void takeSpinFlag() noexcept;
    bool tryEnterReadUnchecked() noexcept;
    void releaseSpinFlag() noexcept { spinFlag.store(0, std::memory_order_release); }
    bool enterRead() noexcept;
    bool enterWrite() noexcept;
    void exitWrite() noexcept;

    std::atomic<int32_t> spinFlag { 0 };
    std::atomic<int32_t> readerCount { 0 };
    std::atomic<uint32_t> writerThread { 0 };
    std::atomic<bool> enabled { true };
};
} // namespace mivo

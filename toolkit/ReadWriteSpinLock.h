#pragma once

#include <atomic>
#include <cstdint>

// ThreadSanitizer sees neither fences nor the writers' process barrier: its builds order the sole
// reader's announcement against the writer's claim with sequentially consistent operations on
// both sides (a locked instruction per sole read), which it checks like any other lock.
#if defined(__SANITIZE_THREAD__)
#define MIVO_SOLE_READ_WITHOUT_FENCES 1
#else
#define MIVO_SOLE_READ_WITHOUT_FENCES 0
#endif

namespace mivo
{
/** A light read-write lock for data that the audio thread reads and other threads rewrite.

    It never sleeps: all waiting is busy waiting with pause instructions. The writer is
    recorded by thread id, so the writer's own thread may read and may nest write sections.
    The audio thread uses the try-read form, which never waits and fails only while a writer
    holds or waits for the lock: readers never turn each other away.

    A lock may also have one sole reader: an owner whose reads never overlap each other (one
    audio callback). Its try-read takes no locked instruction; the writers pay for it with a
    process-wide barrier instead, so give it only to locks that are read far more often than
    written.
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

    /** The sole reader's try-read: without locked instructions while the owner holds the
        sole-reader slot, the ordinary try-read otherwise. */
    struct ScopedSoleTryRead
    {
        // Inline: the owner's read of a free lock is a store, a compiler barrier and two loads.
        ScopedSoleTryRead(ReadWriteSpinLock& l, const void* owner) noexcept : lock(l)
        {
            if (lock.isSoleReader(owner) && lock.enabled.load(std::memory_order_relaxed) && lock.tryEnterSoleRead())
                entered = Sole;
            else
                enterOtherwise(owner);
        }

        ~ScopedSoleTryRead()
        {
            if (entered == Sole)
                lock.exitSoleRead();
            else if (entered == Shared)
                lock.exitRead();
        }

        ScopedSoleTryRead(const ScopedSoleTryRead&) = delete;
        ScopedSoleTryRead& operator=(const ScopedSoleTryRead&) = delete;

        bool ok() const noexcept { return entered != None || passedWithoutLock; }
        explicit operator bool() const noexcept { return ok(); }

        enum Entered
        {
            None,
            Shared,
            Sole
        };

        ReadWriteSpinLock& lock;
        Entered entered = None;
        bool passedWithoutLock = false;

    private:
        void enterOtherwise(const void* owner) noexcept;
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

    /** Makes every writer wait for a sole reader as well. Call before the lock is shared. */
    void enableSoleReader() noexcept;

    /** Takes the sole-reader slot for the owner if it is free (or the owner's already); false
        when another owner holds it. Both run while the owner's reads cannot run. */
    bool claimSoleReader(const void* owner) noexcept;
    void releaseSoleReader(const void* owner) noexcept;
    bool isSoleReader(const void* owner) const noexcept { return owner != nullptr && soleOwner.load(std::memory_order_relaxed) == owner; }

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
    // The reader announces itself and then looks at the writer slot; a writer claims the slot,
    // runs the process barrier and then looks at the announcement. The barrier makes at least
    // one of them see the other, as the locked operations of the shared read side do.
    bool tryEnterSoleRead() noexcept
    {
#if MIVO_SOLE_READ_WITHOUT_FENCES
        soleReading.exchange(1, std::memory_order_seq_cst);

        if (writerThread.load(std::memory_order_seq_cst) == 0)
            return true;

        soleReading.store(0, std::memory_order_release);
        return false;
#else
        soleReading.store(1, std::memory_order_relaxed);

        if (processBarrierAvailable.load(std::memory_order_relaxed))
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);

        if (writerThread.load(std::memory_order_acquire) == 0)
            return true;

        soleReading.store(0, std::memory_order_release);
        return false;
#endif
    }

    void exitSoleRead() noexcept { soleReading.store(0, std::memory_order_release); }
    /** After the writer slot was claimed: true when no sole reader is inside (waiting for it
        to leave unless asked not to). */
    bool passSoleReader(bool wait) noexcept;

    std::atomic<int32_t> spinFlag { 0 };
    std::atomic<int32_t> readerCount { 0 };
    std::atomic<uint32_t> writerThread { 0 };
    std::atomic<bool> enabled { true };
    std::atomic<bool> soleReaderEnabled { false };
    std::atomic<const void*> soleOwner { nullptr };
    std::atomic<int32_t> soleReading { 0 };

    /** Set once the writers' process barrier is known to work; until then sole readers fence. */
    static std::atomic<bool> processBarrierAvailable;
};
} // namespace mivo

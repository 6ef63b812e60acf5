/*
 * Checks a reader/writer spin lock from a single thread and from several that compete for it. Most
 * tests enter through scoped guards, which release at the end of their block, and look at the
 * lock's reader count, writer thread id and spin flag while guards are alive and after they are
 * gone. Where threads must meet at a known point, an atomic serves as a handshake; elsewhere a
 * short sleep or a long loop gives a wrong overlap the chance to show. The last tests cover the
 * sole reader slot, which lets one registered owner read without being counted.
 */
#include <gtest/gtest.h>

#include "toolkit/ReadWriteSpinLock.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using mivo::ReadWriteSpinLock;

TEST(ReadWriteSpinLock, DisabledLockChangesNoField)
{
    ReadWriteSpinLock lock;
    lock.setEnabled(false);

    {
        ReadWriteSpinLock::ScopedReadLock r(lock);
        ReadWriteSpinLock::ScopedWriteLock w(lock);
        ReadWriteSpinLock::ScopedTryRead t(lock);
        EXPECT_FALSE(r.holdsLock);
        EXPECT_FALSE(w.holdsLock);
        // ok() is true although nothing is counted: it tells that the caller may go on, not that
        // something has to be released.
        EXPECT_TRUE(t.ok());
        EXPECT_EQ(lock.getNumReaders(), 0);
        EXPECT_EQ(lock.getWriterThread(), 0u);
        EXPECT_FALSE(lock.isSpinFlagTaken());
    }
}

TEST(ReadWriteSpinLock, WriterThreadMayReadAndNest)
{
    ReadWriteSpinLock lock;
    ReadWriteSpinLock::ScopedWriteLock outer(lock);
    ASSERT_TRUE(outer.holdsLock);
    EXPECT_EQ(lock.getWriterThread(), ReadWriteSpinLock::getCurrentThreadId());

    {
        ReadWriteSpinLock::ScopedReadLock r(lock);
        ReadWriteSpinLock::ScopedWriteLock inner(lock);
        ReadWriteSpinLock::ScopedTryRead t(lock);
        // The thread is already the writer, so the nested guards take nothing and have nothing to
        // give back. If they did release, the outer write section would end early, which the
        // checks after this block would show.
        EXPECT_FALSE(r.holdsLock);
        EXPECT_FALSE(inner.holdsLock);
        EXPECT_TRUE(t.ok());
    }

    // Leaving the nested sections leaves the outer one intact.
    EXPECT_EQ(lock.getWriterThread(), ReadWriteSpinLock::getCurrentThreadId());
    EXPECT_TRUE(lock.isSpinFlagTaken());
}

TEST(ReadWriteSpinLock, TryReadFailsDuringForeignWriteAndSucceedsAfter)
{
    ReadWriteSpinLock lock;
    // Handshake: 0 at the start, 1 once the writer is inside, 2 when it may leave.
    std::atomic<int> stage { 0 };

    std::thread writer([&]
    {
        ReadWriteSpinLock::ScopedWriteLock w(lock);
        // Set after the guard is built, so whoever reads 1 knows that the write lock is held.
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
    });

    while (stage.load() != 1)
        std::this_thread::yield();

    {
        ReadWriteSpinLock::ScopedTryRead t(lock);
        EXPECT_FALSE(t.ok());
    }
    // The direct call is refused in the same way. As it did not enter, no matching exit follows.
    EXPECT_FALSE(lock.tryEnterRead());

    // Has to come before the join: the writer holds the lock until it sees 2.
    stage = 2;
    writer.join();

    ReadWriteSpinLock::ScopedTryRead t(lock);
    EXPECT_TRUE(t.ok());
    // Exactly one also shows that the two refused attempts left no count behind.
    EXPECT_EQ(lock.getNumReaders(), 1);
}

TEST(ReadWriteSpinLock, WriterWaitsForLastReader)
{
    ReadWriteSpinLock lock;
    std::atomic<bool> written { false };

    // Held by pointer so that each reader can be released at a chosen moment instead of at the end
    // of the test.
    auto r1 = std::make_unique<ReadWriteSpinLock::ScopedReadLock>(lock);
    auto r2 = std::make_unique<ReadWriteSpinLock::ScopedReadLock>(lock);
    EXPECT_EQ(lock.getNumReaders(), 2);

    std::thread writer([&]
    {
        ReadWriteSpinLock::ScopedWriteLock w(lock);
        written = true;
    });

    // Gives the writer time to reach the lock. A slow start cannot fail the test, as written is
    // then still false; it can only make the check weaker.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written.load());
    r1.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written.load());
    // The last reader must go before the join, as the writer waits for it.
    r2.reset();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(lock.getWriterThread(), 0u);
}

TEST(ReadWriteSpinLock, WritersOfTwoThreadsNeverOverlap)
{
    ReadWriteSpinLock lock;
    // Plain variables, so the write lock is all that orders the access to them. Overlapping
    // writers could push inside to 2 or lose an increment of counter.
    int inside = 0;
    int maxInside = 0;
    long counter = 0;

    auto work = [&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            ReadWriteSpinLock::ScopedWriteLock w(lock);
            maxInside = std::max(maxInside, ++inside);
            ++counter;
            --inside;
        }
    };

    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();

    EXPECT_EQ(maxInside, 1);
    // Three threads with 20000 rounds each.
    EXPECT_EQ(counter, 60000);
    EXPECT_EQ(lock.getWriterThread(), 0u);
    EXPECT_FALSE(lock.isSpinFlagTaken());
}

TEST(ReadWriteSpinLock, ReadersNeverTurnEachOtherAway)
{
    for (int numReaders : { 2, 4 })
    {
        ReadWriteSpinLock lock;
        // Holds the threads back until all are created, so that their loops run at the same time
        // as far as possible.
        std::atomic<bool> go { false };
        std::atomic<long> failures { 0 };
        std::atomic<long> attempts { 0 };

        std::vector<std::thread> readers;

        for (int t = 0; t < numReaders; ++t)
            readers.emplace_back([&]
            {
                while (! go.load())
                    std::this_thread::yield();

                for (int i = 0; i < 50000; ++i)
                {
                    ReadWriteSpinLock::ScopedTryRead r(lock);
                    // Relaxed is enough for both counters: they are read after the joins, which do
                    // the ordering.
                    attempts.fetch_add(1, std::memory_order_relaxed);

                    if (! r.ok())
                        failures.fetch_add(1, std::memory_order_relaxed);
                }
            });

        go = true;

        for (auto& r : readers)
            r.join();

        EXPECT_EQ(attempts.load(), 50000L * numReaders);
        // No writer exists here, so a refusal could come only from another reader being in the
        // middle of entering or leaving.
        EXPECT_EQ(failures.load(), 0) << numReaders << " reader threads";
        EXPECT_EQ(lock.getNumReaders(), 0);
    }
}

TEST(ReadWriteSpinLock, TryReadersSeeWholeWritesAndSucceedOnceTheWriterIsGone)
{
    ReadWriteSpinLock lock;
    long first = 0;
    long second = 0;
    std::atomic<bool> writerDone { false };
    std::atomic<long> torn { 0 };
    std::atomic<long> failuresAfterWriter { 0 };

    auto reader = [&]
    {
        for (;;)
        {
            // Read before the attempt. If it is true, the last write section had ended before the
            // try-read began, so a refusal cannot be blamed on the writer. Read afterwards, it
            // could turn a refusal by the last writer into a false failure.
            const bool writerGone = writerDone.load();

            {
                ReadWriteSpinLock::ScopedTryRead r(lock);

                if (r.ok())
                {
                    // The writer raises first and then second within one section, so unequal
                    // values mean that a reader got in between the two steps.
                    if (first != second)
                        torn.fetch_add(1);
                }
                else if (writerGone)
                {
                    failuresAfterWriter.fetch_add(1);
                }
            }

            // Leaves only after a pass that began with the flag set, so each reader makes at least
            // one attempt on the abandoned lock.
            if (writerGone)
                return;
        }
    };

    std::thread a(reader), b(reader), c(reader);

    for (int i = 0; i < 20000; ++i)
    {
        ReadWriteSpinLock::ScopedWriteLock w(lock);
        ASSERT_TRUE(w.holdsLock);
        ++first;
        ++second;
    }

    // Set after the last guard has gone; the readers' failure count relies on this order.
    writerDone = true;
    a.join();
    b.join();
    c.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failuresAfterWriter.load(), 0);
    EXPECT_EQ(first, 20000);
    EXPECT_EQ(lock.getNumReaders(), 0);
    EXPECT_EQ(lock.getWriterThread(), 0u);
    EXPECT_FALSE(lock.isSpinFlagTaken());
}

// A waiting writer turns try-reads away, but a thread inside a read section may nest another
// one: it must not wait for a writer that waits for it.
TEST(ReadWriteSpinLock, ANestedReadDoesNotWaitForAWaitingWriter)
{
    ReadWriteSpinLock lock;
    std::atomic<bool> written { false };
    // Declared outside the block because the join must wait until the outer read section has
    // ended.
    std::thread writer;

    {
        ReadWriteSpinLock::ScopedReadLock outer(lock);
        ASSERT_TRUE(outer.holdsLock);

        writer = std::thread([&]
        {
            ReadWriteSpinLock::ScopedWriteLock w(lock);
            written = true;
        });

        // A writer enters its thread id while it still waits for readers, so a value other than 0
        // means "waiting or inside". Here it can only be waiting, as outer is held.
        while (lock.getWriterThread() == 0)
            std::this_thread::yield();

        {
            ReadWriteSpinLock::ScopedTryRead t(lock);
            EXPECT_FALSE(t.ok()) << "a try-read yields to the waiting writer";
        }

        {
            ReadWriteSpinLock::ScopedReadLock inner(lock);
            EXPECT_TRUE(inner.holdsLock);
            // Unlike a read nested in a write section, this one is counted: outer and inner make
            // 2.
            EXPECT_EQ(lock.getNumReaders(), 2);
        }

        EXPECT_FALSE(written.load());
    }

    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(lock.getNumReaders(), 0);
}

TEST(ReadWriteSpinLock, TryWriteEntersOnlyAFreeLock)
{
    ReadWriteSpinLock lock;
    // Starts as the opposite of what is expected, so the check below proves that the call sets it.
    bool nested = true;

    ASSERT_TRUE(lock.tryEnterWrite(nested));
    EXPECT_FALSE(nested);
    EXPECT_TRUE(lock.isWriteLockedByCurrentThread());

    {
        bool inner = false;
        EXPECT_TRUE(lock.tryEnterWrite(inner)) << "the writer's own thread passes";
        // An entry reported as nested takes nothing, so no exit is called for it; the single
        // exitTryWrite() further down ends the outer one.
        EXPECT_TRUE(inner);
    }

    // Needs a thread of its own, as the writer's thread would be let through. Joining at once
    // keeps the write lock held for the whole attempt.
    std::thread([&]
    {
        bool n = false;
        EXPECT_FALSE(lock.tryEnterWrite(n)) << "another writer is inside";
        ReadWriteSpinLock::ScopedTryRead r(lock);
        EXPECT_FALSE(r.ok());
    }).join();

    lock.exitTryWrite();
    EXPECT_FALSE(lock.isWriteLockedByCurrentThread());

    // A reader inside turns the try-writer away and leaves the lock as it was.
    {
        ReadWriteSpinLock::ScopedReadLock r(lock);
        std::thread([&]
        {
            bool n = false;
            EXPECT_FALSE(lock.tryEnterWrite(n));
        }).join();
        EXPECT_EQ(lock.getNumReaders(), 1);
    }

    // The refused try-writer must have taken back its id and the spin flag; anything left over
    // would block the normal writer below.
    EXPECT_EQ(lock.getWriterThread(), 0u);
    EXPECT_FALSE(lock.isSpinFlagTaken());

    {
        ReadWriteSpinLock::ScopedWriteLock w(lock);
        EXPECT_TRUE(w.holdsLock) << "a normal writer gets in afterwards";
    }

    lock.setEnabled(false);
    EXPECT_TRUE(lock.tryEnterWrite(nested)) << "a disabled lock is passed";
    // Reported as nested, so a caller that exits only entries that are not nested leaves the
    // disabled lock alone.
    EXPECT_TRUE(nested);
    EXPECT_EQ(lock.getWriterThread(), 0u);
}

// The sole reader: the owner of the slot reads without the shared reader count; any other owner
// goes through the shared read side; writers wait for either.
TEST(ReadWriteSpinLock, SoleReaderSlotBelongsToOneOwner)
{
    ReadWriteSpinLock lock;
    // Only the addresses matter: they identify the owners.
    int first = 0, second = 0;

    EXPECT_FALSE(lock.claimSoleReader(&first)) << "only a lock that has the slot hands it out";
    lock.enableSoleReader();
    EXPECT_TRUE(lock.claimSoleReader(&first));
    EXPECT_TRUE(lock.claimSoleReader(&first)) << "the owner may claim again";
    EXPECT_FALSE(lock.claimSoleReader(&second));
    EXPECT_TRUE(lock.isSoleReader(&first));
    EXPECT_FALSE(lock.isSoleReader(&second));
    EXPECT_FALSE(lock.isSoleReader(nullptr));

    {
        ReadWriteSpinLock::ScopedSoleTryRead owner(lock, &first);
        ReadWriteSpinLock::ScopedSoleTryRead other(lock, &second);
        EXPECT_EQ(owner.entered, ReadWriteSpinLock::ScopedSoleTryRead::Sole);
        EXPECT_EQ(other.entered, ReadWriteSpinLock::ScopedSoleTryRead::Shared);
        // The one reader counted is other, which went through the shared side.
        EXPECT_EQ(lock.getNumReaders(), 1) << "the sole reader is not counted";
    }

    EXPECT_EQ(lock.getNumReaders(), 0);

    lock.releaseSoleReader(&second);
    EXPECT_TRUE(lock.isSoleReader(&first)) << "only the owner gives the slot back";
    lock.releaseSoleReader(&first);
    EXPECT_TRUE(lock.claimSoleReader(&second));

    ReadWriteSpinLock::ScopedSoleTryRead formerOwner(lock, &first);
    // Without the slot a reader is not refused; it falls back to the shared, counted side.
    EXPECT_EQ(formerOwner.entered, ReadWriteSpinLock::ScopedSoleTryRead::Shared);
}

TEST(ReadWriteSpinLock, SoleReaderYieldsToWritersAndWritersWaitForIt)
{
    ReadWriteSpinLock lock;
    lock.enableSoleReader();
    int owner = 0;
    ASSERT_TRUE(lock.claimSoleReader(&owner));

    // The writer's own thread reads without locking, as with the shared side.
    {
        ReadWriteSpinLock::ScopedWriteLock w(lock);
        ReadWriteSpinLock::ScopedSoleTryRead r(lock, &owner);
        EXPECT_TRUE(r.ok());
        // The write section already protects this thread, so the guard passes without entering as
        // the sole reader.
        EXPECT_TRUE(r.passedWithoutLock);
    }

    // Same handshake as above: 1 means the writer is inside, 2 lets it leave.
    std::atomic<int> stage { 0 };
    std::thread writer([&]
    {
        ReadWriteSpinLock::ScopedWriteLock w(lock);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
    });

    while (stage.load() != 1)
        std::this_thread::yield();

    {
        ReadWriteSpinLock::ScopedSoleTryRead r(lock, &owner);
        EXPECT_FALSE(r.ok()) << "a writer is inside";
    }

    stage = 2;
    writer.join();

    std::atomic<bool> written { false };
    std::thread waitingWriter;

    {
        ReadWriteSpinLock::ScopedSoleTryRead r(lock, &owner);
        ASSERT_EQ(r.entered, ReadWriteSpinLock::ScopedSoleTryRead::Sole);

        std::thread([&]
        {
            bool nested = false;
            EXPECT_FALSE(lock.tryEnterWrite(nested)) << "the sole reader is inside";
        }).join();

        // Checked before the next writer starts, because a waiting writer shows its id here too.
        EXPECT_EQ(lock.getWriterThread(), 0u) << "the try-writer stepped back";

        waitingWriter = std::thread([&]
        {
            ReadWriteSpinLock::ScopedWriteLock w(lock);
            written = true;
        });

        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(written.load());
    }

    // Joined after the block, since the writer cannot finish while the sole reader is inside.
    waitingWriter.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(lock.getWriterThread(), 0u);
    EXPECT_FALSE(lock.isSpinFlagTaken());
}

// Writers replace and free what the sole reader reads: the reader never meets a torn pair or a
// freed object (the sanitizer builds catch the latter), and gets in once the writers are done.
TEST(ReadWriteSpinLock, SoleReaderNeverSeesAHalfDoneOrFreedWrite)
{
    struct Pair
    {
        long a = 0, b = 0;
    };

    ReadWriteSpinLock lock;
    lock.enableSoleReader();
    int owner = 0;
    ASSERT_TRUE(lock.claimSoleReader(&owner));

    // A plain pointer that the lock alone protects: writers swap the object behind it and the
    // reader follows it inside its section.
    auto* current = new Pair();
    std::atomic<bool> writersDone { false };
    std::atomic<long> torn { 0 }, entered { 0 }, failuresAfterWriters { 0 };

    std::thread reader([&]
    {
        for (;;)
        {
            // Read before the attempt, so that a refusal counts only if all writers had finished
            // beforehand.
            const bool done = writersDone.load();

            {
                ReadWriteSpinLock::ScopedSoleTryRead r(lock, &owner);

                if (r.ok())
                {
                    entered.fetch_add(1, std::memory_order_relaxed);

                    if (current->a != current->b)
                        torn.fetch_add(1);
                }
                else if (done)
                {
                    failuresAfterWriters.fetch_add(1);
                }
            }

            if (done)
                return;
        }
    });

    auto write = [&]
    {
        for (int i = 0; i < 5000; ++i)
        {
            ReadWriteSpinLock::ScopedWriteLock w(lock);
            auto* next = new Pair();
            // Built from the current pair, so this must happen inside the section: two writers
            // starting from the same pair would lose a step and end below 10000.
            next->a = current->a + 1;
            next->b = current->b + 1;
            // From here to the next line current points to freed memory, which is harmless only
            // while no reader can be inside.
            delete current;
            current = next;
        }
    };

    std::thread a(write), b(write);
    a.join();
    b.join();
    writersDone = true;
    reader.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failuresAfterWriters.load(), 0);
    // Certain even if writers turn away all earlier attempts, as the pass after writersDone has to
    // get in.
    EXPECT_GT(entered.load(), 0);
    EXPECT_EQ(current->a, 10000);
    EXPECT_EQ(lock.getNumReaders(), 0);
    delete current;
}

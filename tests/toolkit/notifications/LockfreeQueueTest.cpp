#include <gtest/gtest.h>

#include "toolkit/notifications/LockfreeQueue.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

using mivo::LockfreeQueue;

TEST(LockfreeQueue, HoldsItsCapacityAndKeepsOrderAcrossTheWrap)
{
    // One block, several blocks of the old layout, and more than one block of the largest size.
    for (const size_t size : { size_t(512), size_t(1024), size_t(8192), 2 * LockfreeQueue<int>::maxBlockSize + 100 })
    {
        LockfreeQueue<int> queue(size);
        const auto capacity = queue.getCapacity();
        ASSERT_GE(capacity, size);

        for (size_t i = 0; i < capacity; ++i)
            ASSERT_TRUE(queue.push((int) i)) << size << ": " << i;

        EXPECT_FALSE(queue.push(-1)) << size << ": one past the capacity";
        EXPECT_EQ(queue.size(), capacity);

        int value = -1;
        for (size_t i = 0; i < capacity; ++i)
        {
            ASSERT_TRUE(queue.pop(value)) << size << ": " << i;
            ASSERT_EQ(value, (int) i) << size;
        }

        EXPECT_FALSE(queue.pop(value));

        // Producer and consumer a third of the room apart, round the ring a few times.
        int next = 0, expected = 0;
        for (size_t i = 0; i < capacity / 3; ++i)
            ASSERT_TRUE(queue.push(next++));

        for (size_t round = 0; round < 3 * capacity; ++round)
        {
            ASSERT_TRUE(queue.push(next++)) << size << ": " << round;
            ASSERT_TRUE(queue.pop(value));
            ASSERT_EQ(value, expected++) << size << ": " << round;
        }
    }
}

// A queue an audio thread pushes to has every page of its ring brought in when it is made: a
// producer on another thread goes round the whole ring without one page fault.
TEST(LockfreeQueue, AQueueWithTouchedPagesTakesNoPageFaultOnItsProducer)
{
    struct Item
    {
        std::array<char, 48> bytes {};
        int value = 0;
    };

    const auto faultsOfThisThread = [] {
        rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };

    for (const size_t size : { size_t(1024), size_t(8192) })
    {
        SCOPED_TRACE(size);
        LockfreeQueue<Item> queue(size, LockfreeQueue<Item>::Producers::many, LockfreeQueue<Item>::Pages::touchedAtCreation);
        ASSERT_GE(queue.getCapacity(), size);
        ASSERT_TRUE(queue.isEmpty()) << "the touching leaves nothing behind";

        long faults = -1;
        bool inOrder = true;

        std::thread producer([&] {
            Item item, out;
            const auto before = faultsOfThisThread();

            // Twice round the ring, a few items apart from the consumer.
            for (int i = 0; i < int(2 * queue.getCapacity()); ++i)
            {
                item.value = i;
                queue.push(item);

                if (i >= 3)
                {
                    queue.pop(out);
                    inOrder = inOrder && out.value == i - 3;
                }
            }

            faults = faultsOfThisThread() - before;
        });
        producer.join();

#if ! defined(__SANITIZE_THREAD__)
        // ThreadSanitizer maps its own memory for a new thread's accesses as they come.
        EXPECT_EQ(faults, 0);
#endif
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(queue.size(), size_t(3));

        size_t accepted = 3;
        while (queue.push({}) && accepted < 100000)
            ++accepted;

        EXPECT_EQ(accepted, queue.getCapacity()) << "the room is what it was";
    }
}

TEST(LockfreeQueue, FullQueueRefusesAndEmptyPopLeavesTheArgument)
{
    LockfreeQueue<int> queue(4);
    size_t accepted = 0;
    while (queue.push(7) && accepted < 100000)
        ++accepted;

    EXPECT_EQ(accepted, queue.getCapacity()); // the refusal came at the capacity, not before
    EXPECT_FALSE(queue.push(8));

    int value = 0;
    while (queue.pop(value)) {}

    value = 42;
    EXPECT_FALSE(queue.pop(value));
    EXPECT_EQ(value, 42);
}

TEST(LockfreeQueue, ItemsStillQueuedAreDestroyedWithTheQueue)
{
    auto tracker = std::make_shared<int>(0);
    {
        LockfreeQueue<std::shared_ptr<int>> queue(16);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(queue.push(tracker));
        EXPECT_EQ(tracker.use_count(), 6);
    }
    EXPECT_EQ(tracker.use_count(), 1);
}

TEST(LockfreeQueue, ManyProducersLoseAndDuplicateNothing)
{
    constexpr int numProducers = 4;
    constexpr int perProducer = 20000;
    LockfreeQueue<int> queue(256, LockfreeQueue<int>::Producers::many);

    std::atomic<int> running { numProducers };
    std::vector<std::thread> producers;
    for (int p = 0; p < numProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                while (! queue.push(p * perProducer + i))
                    std::this_thread::yield();
            --running;
        });

    std::vector<int> seen(numProducers * perProducer, 0);
    std::vector<int> lastOfProducer(numProducers, -1);
    bool orderKept = true;
    int value = 0, received = 0;

    while (running.load() > 0 || ! queue.isEmpty())
    {
        if (! queue.pop(value))
            continue;

        ++received;
        ++seen[(size_t) value];
        const int p = value / perProducer;
        orderKept = orderKept && value > lastOfProducer[(size_t) p];
        lastOfProducer[(size_t) p] = value;
    }

    for (auto& t : producers)
        t.join();
    while (queue.pop(value))
        ++seen[(size_t) value], ++received;

    EXPECT_EQ(received, numProducers * perProducer);
    EXPECT_TRUE(orderKept);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
}

// Under the thread sanitizer this is its check of the queue's hand-over: the payloads are plain
// memory written before the push and read after the pop, ordered only by the queue.
TEST(LockfreeQueue, WhatAProducerWroteBeforeAPushIsWholeAfterThePop)
{
    struct Payload
    {
        int values[8] {};
    };

    constexpr int numItems = 20000;
    LockfreeQueue<Payload*> forth(64), back(64);
    std::vector<Payload> payloads(16);

    // The payloads go round: the consumer hands each back once read, so the producer rewrites it.
    for (auto& p : payloads)
        ASSERT_TRUE(back.push(&p));

    std::thread producer([&] {
        Payload* p = nullptr;

        for (int i = 0; i < numItems; ++i)
        {
            while (! back.pop(p))
                std::this_thread::yield();

            for (auto& v : p->values)
                v = i;

            while (! forth.push(p))
                std::this_thread::yield();
        }
    });

    int torn = 0, expected = 0;
    Payload* p = nullptr;

    while (expected < numItems)
    {
        if (! forth.pop(p))
        {
            std::this_thread::yield();
            continue;
        }

        for (const auto v : p->values)
            torn += v != expected ? 1 : 0;

        ++expected;
        ASSERT_TRUE(back.push(p));
    }

    producer.join();
    EXPECT_EQ(torn, 0);
}

// Costs of the notification paths that the audio thread may use, against JUCE's AsyncUpdater,
// and of the spin lock's try-read against std::shared_mutex. "allocs" counts heap allocations
// per call (replaced operator new), which must stay 0 on the audio-thread paths.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <shared_mutex>
#include <vector>

namespace
{
std::atomic<long> allocations { 0 };
} // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (auto* p = std::malloc(size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void drainMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true)) {}
}

struct AllocationCounter
{
    explicit AllocationCounter(benchmark::State& s) : state(s), start(allocations.load()) {}

    ~AllocationCounter()
    {
        state.counters["allocs"] = benchmark::Counter((double) (allocations.load() - start),
                                                      benchmark::Counter::kAvgIterations);
    }

    benchmark::State& state;
    long start;
};

struct NullUpdater : public mivo::LockfreeAsyncUpdater
{
    void handleAsyncUpdate() override {}
};

struct NullJuceUpdater : public juce::AsyncUpdater
{
    void handleAsyncUpdate() override {}
};

struct Owner
{
    int sum = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE(Owner)
};

//==============================================================================
// A post that queues the broadcaster: 4096 distinct broadcasters per round, drained between rounds.
void BM_PooledPostUpdate_Queued(benchmark::State& state)
{
    mivo::PooledUIUpdater updater;
    updater.setSuspended(true);
    constexpr int batch = 4096;
    std::vector<std::unique_ptr<mivo::PooledUIUpdater::Broadcaster>> broadcasters;
    for (int i = 0; i < batch; ++i)
    {
        broadcasters.push_back(std::make_unique<mivo::PooledUIUpdater::Broadcaster>());
        broadcasters.back()->setUpdater(&updater);
    }

    long calls = 0;
    {
        AllocationCounter ac(state);
        for (auto _ : state)
        {
            for (auto& b : broadcasters)
                b->postUpdate();

            calls += batch;
            state.PauseTiming();
            updater.timerCallback();
            state.ResumeTiming();
        }
    }
    state.counters["allocs"] = state.counters["allocs"].value / batch;
    state.SetItemsProcessed(calls);
}
BENCHMARK(BM_PooledPostUpdate_Queued)->Unit(benchmark::kMicrosecond);

// Repeated posts of a broadcaster that is already pending (the usual case within one tick).
void BM_PooledPostUpdate_Coalesced(benchmark::State& state)
{
    mivo::PooledUIUpdater updater;
    updater.setSuspended(true);
    mivo::PooledUIUpdater::Broadcaster b;
    b.setUpdater(&updater);
    b.postUpdate();

    AllocationCounter ac(state);
    for (auto _ : state)
        b.postUpdate();
}
BENCHMARK(BM_PooledPostUpdate_Coalesced);

//==============================================================================
void BM_LockfreeAsyncUpdater_Trigger(benchmark::State& state)
{
    NullUpdater u;
    AllocationCounter ac(state);
    for (auto _ : state)
        u.triggerAsyncUpdate();
}
BENCHMARK(BM_LockfreeAsyncUpdater_Trigger);

// Trigger and cancel each time, so every trigger is a fresh one (as after each tick).
void BM_LockfreeAsyncUpdater_TriggerFresh(benchmark::State& state)
{
    NullUpdater u;
    AllocationCounter ac(state);
    for (auto _ : state)
    {
        u.triggerAsyncUpdate();
        u.cancelPendingUpdate();
    }
}
BENCHMARK(BM_LockfreeAsyncUpdater_TriggerFresh);

// The peer: JUCE's trigger when a message is already pending (a compare-and-swap only).
void BM_JuceAsyncUpdater_Trigger(benchmark::State& state)
{
    NullJuceUpdater u;
    AllocationCounter ac(state);
    for (auto _ : state)
        u.triggerAsyncUpdate();
    u.cancelPendingUpdate();
    drainMessages();
}
BENCHMARK(BM_JuceAsyncUpdater_Trigger);

// The peer, fresh triggers: each one posts a message (lock, queue, socket write on Linux).
void BM_JuceAsyncUpdater_TriggerFresh(benchmark::State& state)
{
    NullJuceUpdater u;
    constexpr int batch = 1000;
    long calls = 0;
    {
        AllocationCounter ac(state);
        for (auto _ : state)
        {
            for (int i = 0; i < batch; ++i)
            {
                u.triggerAsyncUpdate();
                u.cancelPendingUpdate();
            }

            calls += batch;
            state.PauseTiming();
            drainMessages();
            state.ResumeTiming();
        }
    }
    state.counters["allocs"] = state.counters["allocs"].value / batch;
    state.SetItemsProcessed(calls);
}
BENCHMARK(BM_JuceAsyncUpdater_TriggerFresh)->Unit(benchmark::kMicrosecond);

//==============================================================================
// An asynchronous send of the lambda broadcaster with its lock-free updater: value copy + flag.
void BM_LambdaBroadcaster_SendAsyncLockFree(benchmark::State& state)
{
    mivo::PooledUIUpdater updater;
    updater.setSuspended(true);
    mivo::LambdaBroadcaster<int, float> b;
    b.enableLockFreeUpdate(&updater);
    Owner o;
    b.addListener(o, [](Owner& ow, int i, float) { ow.sum += i; }, false);

    int i = 0;
    AllocationCounter ac(state);
    for (auto _ : state)
        b.sendMessage(juce::sendNotificationAsync, ++i, 0.5f);
}
BENCHMARK(BM_LambdaBroadcaster_SendAsyncLockFree);

// The same send without the lock-free updater: falls back to JUCE's AsyncUpdater (coalesced).
void BM_LambdaBroadcaster_SendAsyncJuce(benchmark::State& state)
{
    mivo::LambdaBroadcaster<int, float> b;
    Owner o;
    b.addListener(o, [](Owner& ow, int i, float) { ow.sum += i; }, false);

    int i = 0;
    {
        AllocationCounter ac(state);
        for (auto _ : state)
            b.sendMessage(juce::sendNotificationAsync, ++i, 0.5f);
    }
    b.removeAllListeners();
    drainMessages();
}
BENCHMARK(BM_LambdaBroadcaster_SendAsyncJuce);

// A synchronous send to one listener on the calling thread (try-read, value copy, call).
void BM_LambdaBroadcaster_SendSync(benchmark::State& state)
{
    mivo::LambdaBroadcaster<int, float> b;
    Owner o;
    b.addListener(o, [](Owner& ow, int i, float) { ow.sum += i; }, false);

    int i = 0;
    AllocationCounter ac(state);
    for (auto _ : state)
        b.sendMessage(juce::sendNotificationSync, ++i, 0.5f);
    benchmark::DoNotOptimize(o.sum);
}
BENCHMARK(BM_LambdaBroadcaster_SendSync);

//==============================================================================
// Try-read enter and leave, uncontended and with several reading threads.
mivo::ReadWriteSpinLock spinLock;
std::shared_mutex sharedMutex;

void BM_SpinLock_ScopedTryRead(benchmark::State& state)
{
    long failed = 0;
    for (auto _ : state)
    {
        mivo::ReadWriteSpinLock::ScopedTryRead sl(spinLock);
        failed += sl.ok() ? 0 : 1;
        benchmark::DoNotOptimize(sl);
    }
    state.counters["failed"] = benchmark::Counter((double) failed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpinLock_ScopedTryRead)->ThreadRange(1, 4)->UseRealTime();

void BM_SharedMutex_TryLockShared(benchmark::State& state)
{
    long failed = 0;
    for (auto _ : state)
    {
        if (sharedMutex.try_lock_shared())
            sharedMutex.unlock_shared();
        else
            ++failed;
    }
    state.counters["failed"] = benchmark::Counter((double) failed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SharedMutex_TryLockShared)->ThreadRange(1, 4)->UseRealTime();
} // namespace

// The benchmark thread is the message thread; nothing pumps it while a measurement runs.

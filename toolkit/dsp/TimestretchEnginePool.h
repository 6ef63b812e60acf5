#pragma once

#include "toolkit/dsp/TimestretchEngine.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace mivo
{
/** Time-stretch engines made and configured off the audio thread and lent to players for one note, so that
    only the players that really sound hold an engine (making one takes milliseconds, and a sampler has
    hundreds of voices). Taking and giving back are lock-free and never allocate. When the ready engines run
    low, taking one calls the refill request, which hands the making to another thread. */
class timestretch_engine_pool
{
public:
    using Factory = std::function<std::unique_ptr<timestretch_engine_base>()>;

    /** The most engines the pool ever holds, lent and ready. */
    static constexpr int capacity = 4096;

    timestretch_engine_pool();
    ~timestretch_engine_pool();

    /** Off the audio thread: what to make (the factory's engines have the id) and for which layout. Ready
        engines of another layout are configured again, ready engines of another id are deleted. */
    void prepare (const juce::Identifier& engineId, Factory newFactory, int numChannels, double sampleRate);

    /** Off the audio thread: makes engines until numReady are ready or the capacity is reached; stops early
        when shouldStop returns true. */
    void fill (int numReady, const std::function<bool()>& shouldStop = {});

    /** Off the audio thread: deletes the ready engines; lent ones are deleted when they come back and the pool
        is cleared again (or goes). */
    void clearReady();

    /** Off the audio thread, before any player takes: called on the taking thread when fewer engines than
        the threshold are left. */
    void setRefillRequest (std::function<void()> request);
    void setRefillThreshold (int numReady) noexcept { refillBelow.store (numReady); }

    /** Any thread: a ready engine, or null when none is ready. */
    std::unique_ptr<timestretch_engine_base> take() noexcept;

    /** Any thread: an engine taken from this pool comes back. */
    void giveBack (std::unique_ptr<timestretch_engine_base> engine) noexcept;

    int getNumReady() const noexcept { return numReady.load(); }

    /** Engines that exist, lent and ready. */
    int getNumEngines() const noexcept { return numEngines.load(); }

    /** Off the audio thread: an engine's latency at the ratio (0 before the pool is prepared). */
    double getLatency (double ratio) const;

private:
    bool put (timestretch_engine_base* e) noexcept;

    /** Under the build lock: makes the pages of the first count slots resident, so that no player takes a
        first-touch fault on a slot an engine may come back to. */
    void makeSlotsResident (int count) noexcept;

    using Slot = std::atomic<timestretch_engine_base*>;

    juce::CriticalSection buildLock;
    juce::Identifier id;
    Factory factory;
    int numChannels = 2;
    double sampleRate = 44100.0;

    // Kept aside to answer latency questions; never lent.
    std::unique_ptr<timestretch_engine_base> model;

    // Zeroed heap memory (null pointers), made with the first engine: most samplers never stretch, so most
    // pools never make one. A pool seldom holds more than a few engines, and the room for the most it may
    // hold is made resident only as engines are made. Set before the first engine is counted ready, and
    // read only by whoever found one ready (or holds one from the pool).
    std::atomic<Slot*> slots { nullptr };

    /** Under the build lock: the slots, made when missing; null when the system has no memory. */
    Slot* makeSlots() noexcept;
    int residentSlots = 0;
    std::atomic<int> numReady { 0 }, numEngines { 0 };

    std::atomic<int> refillBelow { 0 };
    std::function<void()> refillRequest;

    JUCE_DECLARE_NON_COPYABLE (timestretch_engine_pool)
};
} // namespace mivo

#include "toolkit/dsp/TimestretchEnginePool.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace mivo
{
timestretch_engine_pool::timestretch_engine_pool()
{
    // Zero bytes are null pointers, and making the atomics writes nothing.
    static_assert (std::is_trivially_default_constructible_v<Slot>);
    static_assert (std::is_trivially_destructible_v<Slot>);
    static_assert (Slot::is_always_lock_free);
}

timestretch_engine_pool::Slot* timestretch_engine_pool::makeSlots() noexcept
{
    if (auto* s = slots.load())
        return s;

    // From the ordinary heap, where the leak checker looks for pointers: the slots are the only
    // owners of the ready engines. Zeroed, since a player reads the slot past the last engine.
    auto* s = static_cast<Slot*> (std::calloc ((size_t) capacity, sizeof (Slot)));

    if (s == nullptr)
        return nullptr;

    std::uninitialized_default_construct_n (s, capacity);
    slots.store (s);
    return s;
}

void timestretch_engine_pool::makeSlotsResident (int count) noexcept
{
    // A player reads the slots up to one past the engines that exist and gives an engine back to the
    // lowest free one, so those are the slots it can reach. Writing a slot's own value again makes its
    // page resident without racing a player that writes it meanwhile.
    count = juce::jmin (capacity, count);
    auto* s = slots.load();

    if (count <= residentSlots || s == nullptr)
        return;

    constexpr int slotsPerPage = 4096 / (int) sizeof (Slot);
    auto touch = [s] (int i) {
        auto value = s[(size_t) i].load();
        s[(size_t) i].compare_exchange_strong (value, value);
    };

    for (int i = residentSlots; i < count; i += slotsPerPage)
        touch (i);

    touch (count - 1);
    residentSlots = count;
}

timestretch_engine_pool::~timestretch_engine_pool()
{
    clearReady();
    std::free (slots.load());
}

void timestretch_engine_pool::prepare (const juce::Identifier& engineId, Factory newFactory, int newNumChannels,
                                       double newSampleRate)
{
    const juce::ScopedLock sl (buildLock);

    const bool layoutChanged = newNumChannels != numChannels || newSampleRate != sampleRate;
    factory = std::move (newFactory);

    if (engineId == id && ! layoutChanged && model != nullptr)
        return;

    if (engineId != id)
        clearReady();

    id = engineId;
    numChannels = newNumChannels;
    sampleRate = newSampleRate;
    model = factory != nullptr ? factory() : nullptr;

    if (model != nullptr)
        model->configure (numChannels, sampleRate);

    if (! layoutChanged)
        return;

    // Taken out one by one: a player may take the others meanwhile.
    for (int i = 0; i < capacity && numReady.load() > 0; ++i)
    {
        if (auto* e = slots.load()[(size_t) i].exchange (nullptr))
        {
            numReady.fetch_sub (1);
            e->configure (numChannels, sampleRate);
            put (e);
        }
    }
}

void timestretch_engine_pool::fill (int wanted, const std::function<bool()>& shouldStop)
{
    const juce::ScopedLock sl (buildLock);

    while (factory != nullptr && numReady.load() < wanted && numEngines.load() < capacity)
    {
        if (shouldStop != nullptr && shouldStop())
            return;

        if (makeSlots() == nullptr)
            return;

        auto e = factory();

        if (e == nullptr)
            return;

        e->configure (numChannels, sampleRate);
        makeSlotsResident (numEngines.load() + 2);
        numEngines.fetch_add (1);
        put (e.release());
    }
}

void timestretch_engine_pool::clearReady()
{
    const juce::ScopedLock sl (buildLock);

    for (int i = 0; i < capacity && numReady.load() > 0; ++i)
    {
        if (auto* e = slots.load()[(size_t) i].exchange (nullptr))
        {
            numReady.fetch_sub (1);
            numEngines.fetch_sub (1);
            delete e;
        }
    }
}

void timestretch_engine_pool::setRefillRequest (std::function<void()> request)
{
    refillRequest = std::move (request);
}

std::unique_ptr<timestretch_engine_base> timestretch_engine_pool::take() noexcept
{
    std::unique_ptr<timestretch_engine_base> taken;

    // Engines sit in the lowest free slots, so the search ends after the number that exist.
    const int end = juce::jmin (capacity, numEngines.load() + 1);

    for (int i = 0; i < end && taken == nullptr && numReady.load() > 0; ++i)
    {
        if (auto* e = slots.load()[(size_t) i].exchange (nullptr))
        {
            numReady.fetch_sub (1);
            taken.reset (e);
        }
    }

    if (numReady.load() < refillBelow.load() && refillRequest != nullptr)
        refillRequest();

    return taken;
}

void timestretch_engine_pool::giveBack (std::unique_ptr<timestretch_engine_base> engine) noexcept
{
    if (engine != nullptr && put (engine.get()))
        engine.release();
}

bool timestretch_engine_pool::put (timestretch_engine_base* e) noexcept
{
    // Every engine that exists has a slot: there are as many slots as engines can be made, and they
    // were made with the first engine.
    auto* s = slots.load();

    for (int i = 0; s != nullptr && i < capacity; ++i)
    {
        timestretch_engine_base* expected = nullptr;

        if (s[(size_t) i].compare_exchange_strong (expected, e))
        {
            numReady.fetch_add (1);
            return true;
        }
    }

    jassertfalse;
    return false;
}

double timestretch_engine_pool::getLatency (double ratio) const
{
    const juce::ScopedLock sl (buildLock);
    return model != nullptr ? model->getLatency (ratio) : 0.0;
}
} // namespace mivo

#pragma once

#include <atomic>

namespace mivo
{
/** A setting that one thread writes while another reads it: a module attribute that a script,
    a host or a preset sets while the audio thread renders. Loads and stores are relaxed atomics,
    which are plain moves of the value on the targets we build for, so the audio path pays
    nothing; what it hands over is the one value, never an order with other memory. Read it once
    per block into a local where it is used per sample.

    Copyable (as a value), so a class that holds one keeps its copy rules. */
template <typename T>
class RelaxedValue
{
public:
    static_assert(std::atomic<T>::is_always_lock_free, "must stay lock-free for the audio thread");

    RelaxedValue() noexcept = default;
    RelaxedValue(T v) noexcept : value(v) {}
    RelaxedValue(const RelaxedValue& other) noexcept : value(other.load()) {}

    RelaxedValue& operator=(const RelaxedValue& other) noexcept
    {
        store(other.load());
        return *this;
    }

    RelaxedValue& operator=(T v) noexcept
    {
        store(v);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(T v) noexcept { value.store(v, std::memory_order_relaxed); }

private:
    std::atomic<T> value { T() };
};
} // namespace mivo

#pragma once

#include "toolkit/notifications/LambdaBroadcaster.h"

#include <atomic>
#include <memory>
#include <tuple>
#include <type_traits>

namespace mivo::ScriptingApi
{
/** A LambdaBroadcaster made when the first listener comes: most components never get a widget,
    and a sender before then (any thread, the audio thread too) only leaves its value for the
    first listener, as the broadcaster itself would. Its values are plain (bools, numbers). */
template <typename... Args>
class OnDemandBroadcaster
{
public:
    using ValueType = std::tuple<Args...>;
    static_assert((std::is_trivially_copyable_v<Args> && ...), "values copied under a spin flag");

    OnDemandBroadcaster() = default;
    ~OnDemandBroadcaster() { delete broadcaster.load(); }

    /** As LambdaBroadcaster::addListener; makes the broadcaster, which must not happen on the audio thread. */
    template <typename T, typename F>
    void addListener(T& object, F&& f, bool sendWithInitialValue = true)
    {
        getOrCreate().addListener(object, std::forward<F>(f), sendWithInitialValue);
    }

    template <typename T>
    bool removeListener(T& object)
    {
        if (auto* b = broadcaster.load(std::memory_order_acquire))
            return b->removeListener(object);

        return true;
    }

    void sendMessage(juce::NotificationType n, Args... args)
    {
        LambdaBroadcaster<Args...>* b;

        {
            lambda_detail::ScopedSpin s(flag);
            b = broadcaster.load(std::memory_order_acquire);

            if (b == nullptr)
            {
                lastValue = ValueType(args...);
                return;
            }
        }

        b->sendMessage(n, args...);
    }

    ValueType getLastValue() const
    {
        lambda_detail::ScopedSpin s(flag);

        if (auto* b = broadcaster.load(std::memory_order_acquire))
            return b->getLastValue();

        return lastValue;
    }

    int getNumListeners() const noexcept
    {
        auto* b = broadcaster.load(std::memory_order_acquire);
        return b != nullptr ? b->getNumListeners() : 0;
    }

private:
    LambdaBroadcaster<Args...>& getOrCreate()
    {
        if (auto* b = broadcaster.load(std::memory_order_acquire))
            return *b;

        auto fresh = std::make_unique<LambdaBroadcaster<Args...>>();

        {
            lambda_detail::ScopedSpin s(flag);

            if (auto* b = broadcaster.load(std::memory_order_acquire))
                return *b;

            // The value sent before: no listener heard it, so none is told now.
            std::apply([&fresh](auto... a) { fresh->sendMessage(juce::dontSendNotification, a...); }, lastValue);
            broadcaster.store(fresh.get(), std::memory_order_release);
        }

        return *fresh.release();
    }

    std::atomic<LambdaBroadcaster<Args...>*> broadcaster { nullptr };
    mutable std::atomic_flag flag = ATOMIC_FLAG_INIT;
    ValueType lastValue {};

    JUCE_DECLARE_NON_COPYABLE(OnDemandBroadcaster)
};
} // namespace mivo::ScriptingApi

#pragma once

#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

namespace juce
{
class Component;
}

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace mivo
{
/** The weak pointer to a component: defined by the interface library (its safe pointer), so a
    source that binds a component includes "ui/widgets/ComponentWeakPointer.h". */
template <typename T>
struct ComponentWeakPointer;

namespace lambda_detail
{
template <typename T, bool isComponent = std::is_base_of_v<juce::Component, T>>
struct WeakPointerSelector
{
    using type = juce::WeakReference<T>;
};

template <typename T>
struct WeakPointerSelector<T, true>
{
    using type = typename ComponentWeakPointer<T>::type;
};
} // namespace lambda_detail

/** A weak pointer to any object that can be held weakly: components through their safe pointer,
    everything else through its JUCE weak-reference master. */
template <typename T>
using WeakPointerTo = typename lambda_detail::WeakPointerSelector<T>::type;

/** The listener interface of the lambda broadcasters. */
template <typename R, typename... Args>
class SafeLambdaBase
{
public:
    virtual ~SafeLambdaBase() = default;
    virtual R call(Args... args) = 0;
    virtual bool isValid() const = 0;
    virtual bool matchesOwner(const void* object) const = 0;

    /** The same question under the name the listener tables use. */
    bool isOwner(const void* object) const { return matchesOwner(object); }
};

/** A function bound to a weakly held object: calling it does nothing once the object is gone. */
template <typename T, typename R, typename... Args>
class SafeLambda : public SafeLambdaBase<R, Args...>
{
public:
    using Function = std::function<R(T&, Args...)>;

    SafeLambda(T& o, Function f) : object(&o), function(std::move(f)) {}

    R call(Args... args) override
    {
        if (auto* o = get())
            return function(*o, args...);

        if constexpr (! std::is_void_v<R>)
            return R();
    }

    bool isValid() const override { return get() != nullptr; }

    bool matchesOwner(const void* o) const override { return static_cast<const void*>(get()) == o; }

private:
    T* get() const { return static_cast<T*>(object); }

    WeakPointerTo<T> object;
    Function function;
};

namespace lambda_detail
{
// A tiny spin lock for copying values in and out; it is held for a copy only.
struct ScopedSpin
{
    explicit ScopedSpin(std::atomic_flag& f) noexcept : flag(f)
    {
        while (flag.test_and_set(std::memory_order_acquire))
        {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
    }

    ~ScopedSpin() { flag.clear(std::memory_order_release); }

    std::atomic_flag& flag;
};

// The broadcasters whose read slot this thread holds while it runs their listeners. A thread
// must not take the write side of such a broadcaster: it would wait for its own slot.
struct DeliveryScope
{
    static constexpr int maxDepth = 16;

    explicit DeliveryScope(const void* b) noexcept
    {
        if (depth() < maxDepth)
            running()[(size_t) depth()] = b;
        ++depth();
    }

    ~DeliveryScope() { --depth(); }

    static bool isRunningOnThisThread(const void* b) noexcept
    {
        for (int i = 0; i < juce::jmin(depth(), maxDepth); ++i)
            if (running()[(size_t) i] == b)
                return true;

        return false;
    }

private:
    static int& depth() noexcept
    {
        static thread_local int d = 0;
        return d;
    }

    static std::array<const void*, maxDepth>& running() noexcept
    {
        static thread_local std::array<const void*, maxDepth> r {};
        return r;
    }
};
} // namespace lambda_detail

/** A typed value channel: stores the last value and hands it to listeners bound to weakly held
    objects, at once on the sending thread or later on the message thread.

    Audio-thread senders: enable the lock-free updater and send asynchronously. That path costs
    a value copy under a tiny spin lock and one atomic store. Without the lock-free updater, an
    asynchronous send posts a JUCE message, which takes a lock on Linux.

    The last value is copied in and out under a tiny spin lock, so a delivery never sees a torn
    value even when several threads send at once (it carries one of the values).
*/
template <typename... Args>
class LambdaBroadcaster final
{
    static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 3, "one to three arguments");

public:
    using ListenerType = SafeLambdaBase<void, Args...>;
    using ValueType = std::tuple<Args...>;

    LambdaBroadcaster() : lastValue(), updater(*this) {}

    ~LambdaBroadcaster()
    {
        updater.cancelPendingUpdate();
        lockFreeUpdater.store(nullptr);

        ownedLockFreeUpdater.reset();
        removeAllListeners();
    }

    /** Adds a listener bound to the object; f is called as f(object, args...). With the initial
        value asked for, the new listener hears the last value at once on this thread.
        Called from a listener while this thread delivers, the addition waits until the delivery
        ends (taking the write side then would wait for this thread's own read slot); the new
        listener is not called by the delivery under way. */
    template <typename T, typename F>
    void addListener(T& object, F&& f, bool sendWithInitialValue = true)
    {
        std::shared_ptr<ListenerType> l = std::make_shared<SafeLambda<T, void, Args...>>(
            object, typename SafeLambda<T, void, Args...>::Function(std::forward<F>(f)));

        if (lambda_detail::DeliveryScope::isRunningOnThisThread(this))
        {
            {
                lambda_detail::ScopedSpin s(pendingFlag);
                pendingChanges.push_back({ l, nullptr });
            }

            if (sendWithInitialValue)
                callWithLastValue(*l);

            return;
        }

        removeInvalidListeners();

        {
            ReadWriteSpinLock::ScopedWriteLock sl(lock);
            listeners.push_back(l);
            numListeners.store((int) listeners.size());

            if (auto* lfu = lockFreeUpdater.load())
                if (! lfu->isActive())
                    lfu->start();
        }

        if (sendWithInitialValue)
            callWithLastValue(*l);
    }

    /** Removes every listener bound to the object. From within a delivery on this thread the
        removal takes effect when the delivery ends. */
    template <typename T>
    bool removeListener(T& object)
    {
        const void* o = static_cast<const void*>(&object);

        if (lambda_detail::DeliveryScope::isRunningOnThisThread(this))
        {
            lambda_detail::ScopedSpin s(pendingFlag);
            pendingChanges.push_back({ nullptr, o });
            return true;
        }

        ReadWriteSpinLock::ScopedWriteLock sl(lock);

        listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                       [o](auto& l) { return l->matchesOwner(o) || ! l->isValid(); }),
                        listeners.end());
        numListeners.store((int) listeners.size());

        if (listeners.empty())
            if (auto* lfu = lockFreeUpdater.load())
                lfu->stop();

        return true;
    }

    void removeAllListeners()
    {
        if (lambda_detail::DeliveryScope::isRunningOnThisThread(this))
        {
            lambda_detail::ScopedSpin s(pendingFlag);
            pendingChanges.push_back({ nullptr, this }); // the broadcaster itself stands for "all"
            return;
        }

        std::vector<std::shared_ptr<ListenerType>> removed;

        {
            ReadWriteSpinLock::ScopedWriteLock sl(lock);
            removed.swap(listeners);
            numListeners.store(0);

            if (auto* lfu = lockFreeUpdater.load())
                lfu->stop();
        }
    }

    /** Stores the value; delivers it at once (1, 2), later on the message thread (3) or not at all (0). */
    void sendMessage(juce::NotificationType n, Args... args)
    {
        {
            ValueType newValue(std::move(args)...);
            lambda_detail::ScopedSpin s(valueFlag);
            std::swap(lastValue, newValue);
        } // the old value is released outside the spin lock

        if (n == juce::dontSendNotification || numListeners.load() == 0)
            return;

        if (n == juce::sendNotificationAsync)
        {
            deferDelivery();
            return;
        }

        sendToListeners();
    }

    /** One delivery pass with the last value; never waits for the listener lock: when it is
        busy, the delivery moves to the message thread. */
    void sendToListeners()
    {
        removeInvalidListeners();

        if (copyBeforeSend.load())
        {
            constexpr size_t onStackSize = 16;
            std::array<std::shared_ptr<ListenerType>, onStackSize> onStack;
            std::vector<std::shared_ptr<ListenerType>> many;
            size_t num = 0;

            {
                ReadWriteSpinLock::ScopedTryRead sl(lock);

                if (! sl.ok())
                {
                    deferDelivery();
                    return;
                }

                num = listeners.size();

                if (num <= onStackSize)
                    std::copy(listeners.begin(), listeners.end(), onStack.begin());
                else
                    many = listeners;
            }

            // The copies keep the listeners alive even if another thread removes them now.
            for (size_t i = 0; i < num; ++i)
            {
                auto& l = num <= onStackSize ? onStack[i] : many[i];

                if (l->isValid())
                    callWithLastValue(*l);
            }

            return;
        }

        {
            ReadWriteSpinLock::ScopedTryRead sl(lock);

            if (! sl.ok())
            {
                deferDelivery();
                return;
            }

            lambda_detail::DeliveryScope running(this);

            for (size_t i = 0; i < listeners.size(); ++i)
            {
                auto& l = *listeners[i];

                if (l.isValid())
                    callWithLastValue(l);
            }
        }

        applyPendingChanges();
    }

    /** Drops listeners whose object is gone. During a running delivery on this thread, removal is
        left to the next scan: taking the write side would wait for this thread's own read slot. */
    void removeInvalidListeners()
    {
        if (lambda_detail::DeliveryScope::isRunningOnThisThread(this))
            return;

        {
            ReadWriteSpinLock::ScopedTryRead sl(lock);

            if (! sl.ok())
                return;

            if (std::all_of(listeners.begin(), listeners.end(), [](auto& l) { return l->isValid(); }))
                return;
        }

        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [](auto& l) { return ! l->isValid(); }),
                        listeners.end());
        numListeners.store((int) listeners.size());
    }

    /** From now on asynchronous sends only set a flag that the pooled updater's tick polls.
        Call it on the message thread. */
    void enableLockFreeUpdate(PooledUIUpdater* pooledUpdater)
    {
        if (pooledUpdater == nullptr || ownedLockFreeUpdater != nullptr)
            return;

        ownedLockFreeUpdater = std::make_unique<LockFreeUpdater>(*this, pooledUpdater);
        lockFreeUpdater.store(ownedLockFreeUpdater.get());
    }

    /** Listeners are then called with no slot of the lock held, so they may change the listener list. */
    void setCopyBeforeSend(bool shouldCopy) noexcept { copyBeforeSend.store(shouldCopy); }
    bool isCopyBeforeSend() const noexcept { return copyBeforeSend.load(); }

    ValueType getLastValue() const
    {
        lambda_detail::ScopedSpin s(valueFlag);
        return lastValue;
    }

    int getNumListeners() const noexcept { return numListeners.load(); }
    bool hasLockFreeUpdater() const noexcept { return lockFreeUpdater.load() != nullptr; }
    bool isLockFreeUpdaterActive() const noexcept
    {
        auto* lfu = lockFreeUpdater.load();
        return lfu != nullptr && lfu->isActive();
    }

    /** The lock of the listener list. */
    ReadWriteSpinLock& getListenerLock() noexcept { return lock; }

private:
    struct Updater : public juce::AsyncUpdater
    {
        explicit Updater(LambdaBroadcaster& p) : parent(p) {}
        void handleAsyncUpdate() override { parent.sendToListeners(); }
        LambdaBroadcaster& parent;
    };

    struct LockFreeUpdater : public PooledUIUpdater::SimpleTimer
    {
        // Started once whole: a tick may call it as soon as it is registered.
        LockFreeUpdater(LambdaBroadcaster& p, PooledUIUpdater* u) : SimpleTimer(u, false), parent(p) { start(); }

        // The broadcaster may die on another thread: a running tick ends before this does.
        ~LockFreeUpdater() override { stop(); }

        void timerCallback() override
        {
            if (dirty.exchange(false, std::memory_order_acq_rel))
                parent.sendToListeners();
        }

        LambdaBroadcaster& parent;
        std::atomic<bool> dirty { false };
    };

    struct PendingChange
    {
        std::shared_ptr<ListenerType> added;
        const void* removedOwner;
    };

    // Additions and removals that listeners asked for during a delivery on their own thread,
    // applied once that thread left the read side.
    void applyPendingChanges()
    {
        if (lambda_detail::DeliveryScope::isRunningOnThisThread(this))
            return;

        std::vector<PendingChange> changes;

        {
            lambda_detail::ScopedSpin s(pendingFlag);

            if (pendingChanges.empty())
                return;

            changes.swap(pendingChanges);
        }

        ReadWriteSpinLock::ScopedWriteLock sl(lock);

        for (auto& c : changes)
        {
            if (c.added != nullptr)
                listeners.push_back(c.added);
            else if (c.removedOwner == this)
                listeners.clear();
            else
                listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                               [&c](auto& l) { return l->matchesOwner(c.removedOwner); }),
                                listeners.end());
        }

        numListeners.store((int) listeners.size());

        if (auto* lfu = lockFreeUpdater.load())
        {
            if (listeners.empty())
                lfu->stop();
            else if (! lfu->isActive())
                lfu->start();
        }
    }

    void deferDelivery()
    {
        if (auto* lfu = lockFreeUpdater.load())
            lfu->dirty.store(true, std::memory_order_release);
        else
            updater.triggerAsyncUpdate();
    }

    void callWithLastValue(ListenerType& l)
    {
        // Read anew for every listener, so a late delivery carries the newest value.
        const ValueType v = getLastValue();
        std::apply([&l](const auto&... a) { l.call(a...); }, v);
    }

    ValueType lastValue;
    mutable std::atomic_flag valueFlag = ATOMIC_FLAG_INIT;
    Updater updater;
    std::unique_ptr<LockFreeUpdater> ownedLockFreeUpdater;
    std::atomic<LockFreeUpdater*> lockFreeUpdater { nullptr };
    std::atomic<bool> copyBeforeSend { false };
    ReadWriteSpinLock lock;
    std::vector<std::shared_ptr<ListenerType>> listeners;
    std::atomic<int> numListeners { 0 };
    mutable std::atomic_flag pendingFlag = ATOMIC_FLAG_INIT;
    std::vector<PendingChange> pendingChanges;

    JUCE_DECLARE_NON_COPYABLE(LambdaBroadcaster)
};

/** Calls bound to a weakly held object, run later on the message thread only if it still exists. */
namespace SafeAsyncCall
{
template <typename T>
struct SafeAsyncCaller
{
    SafeAsyncCaller(T* o, std::function<void(T&)> f) : object(o), function(std::move(f)) {}

    void operator()() const
    {
        if (auto* o = static_cast<T*>(object))
            function(*o);
    }

    WeakPointerTo<T> object;
    std::function<void(T&)> function;
};

/** Always posts, also from the message thread. */
template <typename T, typename F>
void call(T* object, F&& f)
{
    juce::MessageManager::callAsync(SafeAsyncCaller<T>(object, std::function<void(T&)>(std::forward<F>(f))));
}

template <typename T, typename F>
void callWithDelay(T* object, F&& f, int milliseconds)
{
    juce::Timer::callAfterDelay(milliseconds, SafeAsyncCaller<T>(object, std::function<void(T&)>(std::forward<F>(f))));
}
} // namespace SafeAsyncCall

/** Runs f(component) now when called on the message thread itself, else posts it; a component
    that dies before the call runs is skipped. */
template <typename T, typename F>
void callOnMessageThread(T* component, F&& f)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        if (component != nullptr)
            f(*component);

        return;
    }

    SafeAsyncCall::call(component, std::forward<F>(f));
}
} // namespace mivo

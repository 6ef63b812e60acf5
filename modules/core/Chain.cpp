/*
 * Implements the parts of a chain that deal with ownership and notification: replacing the factory
 * type, creating the listener list on first use, and emptying a handler. Listener calls are
 * serialised by the list's lock.
 */
#include "modules/core/Chain.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "modules/core/FactoryType.h"
#include "modules/core/ModuleTreeHooks.h"

namespace mivo
{
Chain::~Chain() = default;

void Chain::setFactoryType(FactoryType* newType)
{
    // Resetting an owning pointer to the object it already holds would delete that object and keep
    // a dangling pointer.
    if (newType == factoryType.get())
        return;

    factoryType.reset(newType);
}

Chain::Handler::ListenerList& Chain::Handler::LazyListenerList::get()
{
    if (auto* list = made.load(std::memory_order_acquire))
        return *list;

    // Two threads adding the first listeners at once: one list wins, the other is dropped.
    auto fresh = std::make_unique<ListenerList>();
    ListenerList* expected = nullptr;

    if (made.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
        return *fresh.release();

    // A failed exchange stores the winner's pointer in expected, with acquire order, so the other
    // thread's list is seen fully built.
    return *expected;
}

bool Chain::Handler::ListenerList::add(Listener* l)
{
    const juce::ScopedLock sl(lock);

    for (const auto& r : listeners)
        if (r.get() == l)
            return false;

    listeners.add(l);
    return true;
}

void Chain::Handler::ListenerList::remove(Listener* l)
{
    const juce::ScopedLock sl(lock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l)
            listeners.remove(i);
}

void Chain::Handler::ListenerList::notify(Listener::EventType e, Processor* p)
{
    // The lock is held during the callbacks, so other threads wait to add or remove. It is
    // re-entrant, so a listener may do so from its own callback.
    const juce::ScopedLock sl(lock);

    for (int i = 0; i < listeners.size(); ++i)
        if (auto l = listeners[i].get())
            l->chainChanged(e, p);
}

int Chain::Handler::ListenerList::size() const
{
    const juce::ScopedLock sl(lock);
    return listeners.size();
}

void Chain::Handler::clearAndDeleteDeferred(Processor* parent)
{
    const int numChildren = getNumProcessors();

    // The parent goes off air under both locks, which are released before any child is removed.
    if (parent != nullptr && parent->getMainController() != nullptr)
    {
        auto& mc = *parent->getMainController();
        ScopedEngineLock il(mc, LockHelpers::IteratorLock, parent->isOnAir());
        ScopedEngineLock al(mc, LockHelpers::AudioLock, parent->isOnAir());
        parent->setIsOnAir(false);
    }

    for (int i = 0; i < numChildren; ++i)
    {
        // Each removal moves the rest down, so index 0 is the next child every time.
        auto child = getProcessor(0);

        if (child == nullptr)
            break;

        // The child must survive this call, as it is used on the next line and handed over for
        // deferred removal.
        remove(child, false);
        ModuleTreeHooks::get(child->getMainController()).removeProcessorSafely(child);
    }
}
} // namespace mivo

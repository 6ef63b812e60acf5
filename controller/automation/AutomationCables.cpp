#include "controller/automation/AutomationCables.h"

namespace mivo
{
namespace
{
/** The cables that pass a value on to their targets on this thread, innermost first; lives on
    the stack, so the audio thread asks it without allocating. */
struct CableSendingScope
{
    explicit CableSendingScope(const AutomationCable* c) : cable(c), outer(innermost) { innermost = this; }
    ~CableSendingScope() { innermost = outer; }

    static bool isSending(const AutomationCable* c) noexcept
    {
        for (auto* scope = innermost; scope != nullptr; scope = scope->outer)
            if (scope->cable == c)
                return true;

        return false;
    }

    const AutomationCable* const cable;
    const CableSendingScope* const outer;
    static thread_local const CableSendingScope* innermost;

    JUCE_DECLARE_NON_COPYABLE(CableSendingScope)
};

thread_local const CableSendingScope* CableSendingScope::innermost = nullptr;
} // namespace

void AutomationCable::sendValue(Target* sender, double v)
{
    // A target can send on the same cable from its callback (a slot on the cable drives another
    // slot on it): the cable is passing a value to all its targets already, and sending that one
    // again would hand the first sender its own value back.
    if (CableSendingScope::isSending(this))
        return;

    const CableSendingScope scope(this);
    lastValue.store(v);

    juce::Array<juce::WeakReference<Target>> copy;

    {
        const juce::ScopedLock sl(targetLock);
        copy = targets;
    }

    for (auto& w : copy)
        if (auto t = w.get(); t != nullptr && t != sender)
            t->sendValue(v);
}

void AutomationCable::addTarget(Target* t)
{
    if (t == nullptr)
        return;

    const juce::ScopedLock sl(targetLock);

    for (auto& w : targets)
        if (w.get() == t)
            return;

    targets.add(t);
}

void AutomationCable::removeTarget(Target* t)
{
    const juce::ScopedLock sl(targetLock);

    for (int i = targets.size(); --i >= 0;)
        if (targets.getReference(i).get() == t || targets.getReference(i).get() == nullptr)
            targets.remove(i);
}

int AutomationCable::getNumTargets() const
{
    const juce::ScopedLock sl(targetLock);
    int n = 0;

    for (auto& w : targets)
        n += w.get() != nullptr ? 1 : 0;

    return n;
}

AutomationCable::Ptr AutomationCableRegistry::getOrCreateCable(const juce::String& id)
{
    const juce::ScopedLock sl(lock);

    for (auto c : cables)
        if (c->getId() == id)
            return c;

    return cables.add(new AutomationCable(id));
}

AutomationCable::Ptr AutomationCableRegistry::getCable(const juce::String& id) const
{
    const juce::ScopedLock sl(lock);

    for (auto c : cables)
        if (c->getId() == id)
            return c;

    return nullptr;
}

juce::StringArray AutomationCableRegistry::getCableIds() const
{
    const juce::ScopedLock sl(lock);
    juce::StringArray ids;

    for (auto c : cables)
        ids.add(c->getId());

    return ids;
}
} // namespace mivo

#include "controller/automation/AutomationCables.h"

namespace mivo
{
void AutomationCable::sendValue(Target* sender, double v)
{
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

#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace mivo
{
/** A named value that any number of targets share: a value sent by one target reaches all the
    others. Custom automation slots connect to cables by id.

    Targets are weak references guarded by the cable's own lock; sending calls them outside it,
    so a target may send on from its callback.
*/
class AutomationCable : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationCable>;

    class Target
    {
    public:
        virtual ~Target() { masterReference.clear(); }

        /** A value (0..1) arriving from the cable. */
        virtual void sendValue(double v) = 0;
        virtual juce::String getTargetId() const = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Target)
    };

    explicit AutomationCable(const juce::String& cableId) : id(cableId) {}

    const juce::String& getId() const noexcept { return id; }

    /** Stores the value and passes it to every live target except the sender. */
    void sendValue(Target* sender, double v);

    double getValue() const noexcept { return lastValue.load(); }

    void addTarget(Target* t);
    void removeTarget(Target* t);
    int getNumTargets() const;

private:
    const juce::String id;
    std::atomic<double> lastValue { 0.0 };
    juce::CriticalSection targetLock;
    juce::Array<juce::WeakReference<Target>> targets;
};

/** The cables of one controller, by id; created when first asked for. */
class AutomationCableRegistry
{
public:
    /** The cable with this id, created when there is none. */
    AutomationCable::Ptr getOrCreateCable(const juce::String& id);

    /** The cable with this id, or null. */
    AutomationCable::Ptr getCable(const juce::String& id) const;

    juce::StringArray getCableIds() const;

private:
    mutable juce::CriticalSection lock;
    juce::ReferenceCountedArray<AutomationCable> cables;
};
} // namespace mivo

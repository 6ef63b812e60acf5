#pragma once

#include "controller/ControlledObject.h"
#include "controller/Dispatchable.h"
#include "controller/presets/UserPresetStateManager.h"
#include "modules/core/Processor.h"

#include <atomic>

namespace mivo
{
class MidiControllerAutomationHandler;

/** The controller-wide MPE settings: whether MPE mode is on and which MPE modulators take part
    in it (the others stay bypassed). Stored in presets as "MPEData".

    The modulator list is changed from the message thread (menus), from the restore step on the
    loading thread and from module destruction, so it has a lock of its own; listeners are
    called outside that lock.
*/
class MPEData : public ControlledObject,
                public UserPresetStateManager,
                public Dispatchable
{
public:
    enum EventType
    {
        ModeChanged = 0,
        ModulatorAdded,
        ModulatorRemoved,
        StateRestored
    };

    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void onMpeModeChanged(bool isEnabled) = 0;
        virtual void onMpeModulatorAssigned(Processor* modulator, bool added) = 0;
        virtual void onMpeStateRestored() = 0;

        /** An MPE modulator was created, or one that was not assigned is going away. */
        virtual void onMpeModulatorSetChanged() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** What the MPE modulator module offers besides listening: a processor that derives from
        this class counts as an MPE modulator here. */
    class Modulator : public Listener
    {
    public:
        /** Gesture, smoothing, default value and curve back to their defaults. */
        virtual void resetToDefaultValues() = 0;
    };

    MPEData(MainController* mc, MidiControllerAutomationHandler& handler);
    ~MPEData() override;

    void setEnabled(bool on);
    bool isEnabled() const noexcept { return enabled.load(); }

    /** Modulators are processors that derive from MPEData::Modulator; others are ignored. */
    void assignModulator(Processor* modulator, juce::NotificationType n);
    void unassignModulator(Processor* modulator);
    bool isAssigned(Processor* modulator) const;

    /** Dead entries included. */
    int getNumAssigned() const;
    Processor* getAssignedModulator(int index) const;

    /** The MPE modulator with this id below the root chain, or null. */
    Processor* findModulatorById(const juce::String& id) const;
    juce::StringArray getUnassignedModulatorIds(bool displayNames) const;
    static juce::String makeDisplayName(const juce::String& id);

    void addListener(Listener* l);
    void removeListener(Listener* l);
    void notifyModulatorSetChanged();
    void postListenerEvent(Processor* modulator, EventType type);

    /** Unassigns and bypasses every assigned modulator and resets every MPE modulator. */
    void clear();

    juce::ValueTree exportAsValueTree() const override;

    /** Runs later, with the voices silent (at once while the kill state is inactive). */
    void restoreFromValueTree(const juce::ValueTree& tree) override;
    juce::Identifier getStateId() const override { return "MPEData"; }
    void resetState() override;

    static Modulator* asMpeModulator(Processor* p) { return dynamic_cast<Modulator*>(p); }

private:
    struct Data : public Processor::DeleteListener
    {
        explicit Data(MPEData& p) : parent(p) {}
        void processorDeleted(Processor* deleted) override;
        void childListChanged(bool) override {}
        MPEData& parent;
    };

    void restoreStep();
    void callListeners(const std::function<void(Listener&)>& f, Processor* except = nullptr);
    juce::Array<juce::WeakReference<Processor>> collectMpeModulators() const;
    void removeEntriesOf(Processor* p);

    MidiControllerAutomationHandler& handler;

    juce::CriticalSection stateLock;
    juce::ValueTree pendingState;
    std::atomic<bool> enabled { false };
    Data data { *this };

    mutable juce::CriticalSection modulatorLock;
    juce::Array<juce::WeakReference<Processor>> modulators;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE(MPEData)
};
} // namespace mivo

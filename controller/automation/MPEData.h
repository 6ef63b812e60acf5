#pragma once

#include "controller/ControlledObject.h"
#include "controller/Dispatchable.h"
#include "controller/presets/UserPresetStateManager.h"
#include "modules/core/Processor.h"
#include "modules/modulators/MPEModulator.h"
#include "toolkit/identifiers/StaticIdentifier.h"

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
                public Dispatchable,
                public MPEDataSeam
{
public:
    enum EventType
    {
        ModeChanged = 0,
        ModulatorAdded,
        ModulatorRemoved,
        StateRestored
    };

    /** MPE modulators, the MPE panel, keyboards and modules that react to MPE mode. */
    using Listener = MPEDataListener;

    MPEData(MainController* mc, MidiControllerAutomationHandler& handler);
    ~MPEData() override;

    void setEnabled(bool on);
    bool isEnabled() const noexcept override { return enabled.load(); }

    /** Only MPE modulators take part; other processors are ignored. */
    void assignModulator(Processor* modulator, juce::NotificationType n);
    void unassignModulator(Processor* modulator);
    bool isAssigned(Processor* modulator) const;

    // What MPE modulators call.
    bool isAssigned(MPEModulator* modulator) const override { return isAssigned(static_cast<Processor*>(modulator)); }
    void unassignModulator(MPEModulator* modulator) override { unassignModulator(static_cast<Processor*>(modulator)); }

    /** Dead entries included. */
    int getNumAssigned() const;
    Processor* getAssignedModulator(int index) const;

    /** The MPE modulator with this id below the root chain, or null. */
    Processor* findModulatorById(const juce::String& id) const;
    juce::StringArray getUnassignedModulatorIds(bool displayNames) const;
    static juce::String makeDisplayName(const juce::String& id);

    void addListener(Listener* l) override;
    void removeListener(Listener* l) override;
    void notifyModulatorSetChanged() override;
    void postListenerEvent(Processor* modulator, EventType type);

    /** Unassigns and bypasses every assigned modulator and resets every MPE modulator. */
    void clear();

    juce::ValueTree exportAsValueTree() const override;

    /** Runs later, with the voices silent (at once while the kill state is inactive). */
    void restoreFromValueTree(const juce::ValueTree& tree) override;
    juce::Identifier getStateId() const override { return MIVO_STATIC_ID("MPEData"); }
    void resetState() override;

    static MPEModulator* asMpeModulator(Processor* p) { return dynamic_cast<MPEModulator*>(p); }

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

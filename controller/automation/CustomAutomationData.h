#pragma once

#include "controller/ControlledObject.h"
#include "controller/automation/AutomationCables.h"
#include "controller/automation/CustomAutomationAccess.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace mivo
{
class Processor;

/** One automatable value that the interface script declares with its own data model: a named
    value with a range that drives module attributes, cables or other slots when it is set, and
    tells its listeners. Host parameters, MIDI learn and macros address slots by id or index.

    Built from a JSON description; a slot never throws to its creator: `getResult()` carries the
    first error met and the slot is still usable with the connections built before it.
*/
class CustomAutomationData : public juce::ReferenceCountedObject,
                             public ControlledObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CustomAutomationData>;
    using List = juce::ReferenceCountedArray<CustomAutomationData>;

    class ConnectionBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ConnectionBase>;

        ~ConnectionBase() override = default;
        virtual bool isValid() const = 0;
        virtual void call(float value) const = 0;
        virtual juce::String getDisplayString() const = 0;
        virtual float getLastValue() const = 0;
    };

    /** Drives one module attribute. */
    struct ProcessorConnection : public ConnectionBase
    {
        bool isValid() const override;
        void call(float value) const override;
        juce::String getDisplayString() const override;
        float getLastValue() const override;

        juce::WeakReference<Processor> processor;
        int index = -1;
    };

    /** Drives another slot (declared before this one). */
    struct MetaConnection : public ConnectionBase
    {
        bool isValid() const override { return target != nullptr; }
        void call(float value) const override;
        juce::String getDisplayString() const override;
        float getLastValue() const override;

        juce::ReferenceCountedObjectPtr<CustomAutomationData> target;
    };

    /** Sends the value (as 0..1) to a cable and takes values from it. */
    struct CableConnection : public ConnectionBase,
                             public AutomationCable::Target
    {
        explicit CableConnection(AutomationCable::Ptr c);
        ~CableConnection() override;

        bool isValid() const override { return cable != nullptr; }
        void call(float value) const override;
        juce::String getDisplayString() const override;
        float getLastValue() const override;

        void sendValue(double v) override;
        juce::String getTargetId() const override { return "Automation"; }

        AutomationCable::Ptr cable;
        juce::WeakReference<CustomAutomationData> parent;

        // Only guards against the value coming back from the same cable on the same thread.
        mutable bool recursive = false;
    };

    using ConnectionFilter = std::function<bool(ConnectionBase*)>;

    /** previousSlots: the slots built before this one (meta connections may only target those). */
    CustomAutomationData(const List& previousSlots, MainController* mc, int index, const juce::var& description);
    ~CustomAutomationData() override;

    /** Sanitises, clamps and snaps the value, then (when asked) drives the connections that pass
        the filter (all with an empty filter) and tells the listeners. */
    void call(float newValue, bool sendToConnections = true, const ConnectionFilter& filter = {});

    /** Takes the value from one connection (the index is clamped) without calling any. */
    void updateFromConnectionValue(int preferredIndex);

    int getIndex() const noexcept { return index; }
    const juce::String& getId() const noexcept { return id; }
    float getLastValue() const noexcept { return lastValue.load(); }
    juce::NormalisableRange<float> getRange() const { return range; }
    const juce::Result& getResult() const noexcept { return result; }
    bool isMidiAutomationAllowed() const noexcept { return allowMidiAutomation; }
    bool isHostAutomationAllowed() const noexcept { return allowHostAutomation; }
    int getNumConnections() const noexcept { return connections.size(); }
    ConnectionBase* getConnection(int i) const { return connections[i].get(); }

    /** Called on the calling thread with [index, value]. */
    LambdaBroadcaster<juce::var*> valueBroadcaster;

    /** Called later on the message thread with (index, value). */
    LambdaBroadcaster<int, float> asyncValueBroadcaster;

    /** A value whose exponent is all zeros or all ones (zero, denormal, infinite, NaN) is 0. */
    static float sanitiseValue(float v) noexcept;

private:
    ConnectionBase::Ptr createConnection(const juce::var& d, const List& previousSlots);
    void sendValue();

    const int index;
    juce::String id;
    std::atomic<float> lastValue { 0.0f };
    bool allowMidiAutomation = true;
    bool allowHostAutomation = true;
    juce::NormalisableRange<float> range;
    juce::Result result = juce::Result::ok();
    juce::var valueArgs[2];
    juce::ReferenceCountedArray<ConnectionBase> connections;

    JUCE_DECLARE_WEAK_REFERENCEABLE(CustomAutomationData)
    JUCE_DECLARE_NON_COPYABLE(CustomAutomationData)
};

/** The controller's list of custom automation slots and the lookups by id and index.

    The list is replaced from the message or script thread while the audio thread (MIDI learn,
    macros) and host threads look slots up: the swap takes the write side of the lock, lookups
    a read, and they hand out counted references, so a replaced slot lives as long as a caller
    still uses it.
*/
class CustomAutomationSlotList : public CustomAutomationAccess
{
public:
    /** customModelActive: tells whether the interface uses its own data model now. */
    explicit CustomAutomationSlotList(std::function<bool()> customModelActive = {});

    /** Builds the slots from a JSON array (element i is slot i) and installs them. Answers the
        first slot error, or ok. */
    juce::Result setCustomAutomationFromJSON(MainController* mc, const juce::var& descriptions);

    void setCustomAutomationList(CustomAutomationData::List newList);

    /** Sent (true) once whenever a new list is installed; its listeners are dropped afterwards.
        Controls whose automation id named no slot while there were none wait here. */
    LambdaBroadcaster<bool> listInstalledBroadcaster;
    void clear() { setCustomAutomationList({}); }

    CustomAutomationData::Ptr getCustomAutomationData(int index) const;
    CustomAutomationData::Ptr getCustomAutomationData(const juce::Identifier& id) const;
    juce::StringArray getCustomAutomationIds() const;
    CustomAutomationData::List getCustomAutomationList() const;

    // CustomAutomationAccess
    bool isUsingCustomDataModel() const override;
    int getNumCustomAutomationSlots() const override;
    juce::Identifier getCustomAutomationId(int slotIndex) const override;
    int getCustomAutomationIndex(const juce::Identifier& id) const override;
    void callCustomAutomation(int slotIndex, float value) override;
    void updateAllFromConnectionValues() override;

private:
    std::function<bool()> customModelActive;
    mutable ReadWriteSpinLock lock;
    CustomAutomationData::List slots;
};
} // namespace mivo

#pragma once

#include "dsp_network/core/NodeError.h"
#include "dsp_network/core/ProcessData.h"
#include "dsp_network/network/NodeBase.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/mixins/EngineMixins.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_osc/juce_osc.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mivo
{
class MainController;
}

namespace scriptnode
{
class OSCConnectionData;

namespace routing
{
class MivoOSCSender;
class MivoOSCReceiver;

/** The registry of named routing slots of one plug-in instance: value cables that carry a
    normalised control value to every target, and signal slots that carry one block of audio from
    one send node to any number of receive nodes. Also owns the OSC connection of the cables.

    Slots are created on first request and pruned when unused. The slot lists and the OSC settings
    are guarded by the manager's own lock: the OSC receive thread reads them while other threads
    add or remove slots.
*/
class GlobalRoutingManager : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GlobalRoutingManager>;
    using ConnectionPtr = juce::ReferenceCountedObjectPtr<OSCConnectionData>;

    class SlotBase;
    class Cable;
    class DebugComponent;
    class RoutingIcons;
    class EditorBase;

    /** Anything a routing view can list; weak references to it read null once it is gone. */
    class SelectableTargetBase
    {
    public:
        virtual ~SelectableTargetBase() { masterReference.clear(); }
        virtual void selectCallback() {}
        virtual juce::String getTargetId() const = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SelectableTargetBase)
    };

    /** A receiver of cable values. Cables call their targets through plain pointers, so a target
        that goes leaves every cable it is on (this base does it, for targets deleted while still
        connected). A target that a sender on another thread may be calling must leave in its own
        destructor, before its parts go: by the time this base runs, they are gone. */
    class CableTargetBase : public SelectableTargetBase
    {
    public:
        ~CableTargetBase() override;

        /** Receives a value (0..1) on the sender's thread: must be cheap and never block. */
        virtual void sendValue (double v) = 0;
        virtual juce::Path getTargetIcon() const { return {}; }

    private:
        friend class Cable;

        // The cables the target is on; changed by the cables under their write lock.
        juce::SpinLock cableLock;
        juce::Array<juce::WeakReference<SlotBase>> cables;

        JUCE_DECLARE_WEAK_REFERENCEABLE (CableTargetBase)
    };

    class SlotBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<SlotBase>;

        enum class SlotType
        {
            Cable = 0,
            Signal = 1
        };

        SlotBase (const juce::String& slotId, SlotType t) : id (slotId), type (t) { lock.setEnabled (true); }
        ~SlotBase() override { masterReference.clear(); }

        /** Drops lapsed users; true when the slot is unused and may leave the registry. */
        virtual bool cleanup() = 0;
        virtual bool isConnected() const = 0;
        virtual juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const = 0;

        const juce::String id;
        const SlotType type;
        mivo::ReadWriteSpinLock lock;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SlotBase)
    };

    /** A normalised value from any sender to every registered target. */
    class Cable : public SlotBase
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Cable>;

        /** One send in progress, on the sending thread's stack. */
        struct Walk;

        explicit Cable (const juce::String& slotId) : SlotBase (slotId, SlotType::Cable) {}
        ~Cable() override;

        /** Clamps to 0..1, stores it and delivers it to every live target except source. */
        void sendValue (CableTargetBase* source, double v);

        /** Adds the target once and sends it the current value at once. */
        void addTarget (CableTargetBase* t);
        void removeTarget (CableTargetBase* t);
        bool containsTarget (CableTargetBase* t) const;
        int getNumTargets() const;

        /** A cable without targets takes this value (a node joining an unused cable brings its own). */
        void adoptValueIfUnused (double v);

        double getLastValue() const noexcept { return lastValue.load(); }

        /** The cable owns connections that outlive whoever made them (macro and module-parameter
            targets): it adds the target and deletes it when it is removed or the cable goes. */
        void addOwnedTarget (std::unique_ptr<CableTargetBase> t);

        /** Takes the owned targets that pick chooses off the cable, then deletes them: once the
            write lock is released no sender can still be inside one. Answers how many went. */
        int removeOwnedTargets (const std::function<bool (CableTargetBase&)>& pick);

        int getNumOwnedTargets() const;

        bool cleanup() override;
        bool isConnected() const override { return getNumTargets() > 0; }
        juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const override;

        /** Takes the target off the list without telling it; under the write side of the lock (the
            OSC output drops targets of a sender that is gone). */
        void removeTargetUnlocked (CableTargetBase* t);

        /** The targets, for the OSC output bookkeeping; call under the write side of the lock. */
        const juce::Array<CableTargetBase*>& getTargetsUnlocked() const noexcept { return targets; }

        /** The write side of the cable's lock for changing its targets, also from inside a target
            the cable is calling: the calling thread's sends step out of their read sections while
            the change is made and go on with the targets that are left, so a target that connects
            or disconnects on its own cable neither waits for itself nor is called once removed. */
        class ScopedMutation
        {
        public:
            explicit ScopedMutation (Cable& c);
            ~ScopedMutation();

            ScopedMutation (const ScopedMutation&) = delete;
            ScopedMutation& operator= (const ScopedMutation&) = delete;

        private:
            Cable& cable;
            Walk* suspended = nullptr;
            std::optional<mivo::ReadWriteSpinLock::ScopedWriteLock> write;
        };

    private:
        /** The sends in progress of one thread, innermost first. */
        struct WalkSlot
        {
            std::atomic<uint32_t> thread { 0 };
            std::atomic<Walk*> top { nullptr };
        };

        // Threads sending at once on one cable; a send beyond them is not registered (and a
        // change from inside it would wait for itself), so keep it well above the thread count.
        static constexpr int maxSendingThreads = 32;

        std::atomic<double> lastValue { 0.0 };
        std::array<WalkSlot, maxSendingThreads> walks;
        juce::Array<CableTargetBase*> targets;
        std::vector<std::unique_ptr<CableTargetBase>> ownedTargets; // under the write side of lock
    };

    /** One block of audio from one send node to any number of receive nodes. */
    class Signal : public SlotBase
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Signal>;

        explicit Signal (const juce::String& slotId) : SlotBase (slotId, SlotType::Signal) {}

        /** Takes the node as sender and lays out the buffer for its specs; a second live sender is
            refused with "Slot already has a send node", more than 16 channels with the channel text. */
        juce::String setSendNode (NodeBase* n, PrepareSpecs ps);

        /** When a send node leaves the slot: it stops being the sender (the slot becomes free). */
        void releaseSendNode (NodeBase* n);

        /** Registers a receiver; "Unconnected" without a live sender, else the mismatch text or empty. */
        juce::String addReceiveNode (NodeBase* n, PrepareSpecs ps);
        void removeReceiveNode (NodeBase* n);

        juce::String connectNode (NodeBase* n, bool isReceive, PrepareSpecs ps, bool isSend);

        /** The mismatch of a receiver's specs with the sender's; the last failing rule decides. */
        Error getMatchError (const PrepareSpecs& receiverSpecs) const;

        // Audio thread: try-read of the slot lock, skipped while another thread reconfigures.
        void push (const ProcessDataDyn& d, float gain);
        /** Adds the slot's block times gain; returns the next read offset. */
        int pop (ProcessDataDyn& d, float gain, int offset);
        /** pop, but only when the slot's rate, channels and block suit the receiver's specs. */
        int pull (ProcessDataDyn& d, float gain, int offset, const PrepareSpecs& receiverSpecs);
        void clear();

        bool cleanup() override;
        bool isConnected() const override;
        juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const override;

        PrepareSpecs getSpecs() const noexcept { return lastSpecs; }
        NodeBase* getSendNode() const { return sendNode.get(); }
        int getNumReceivers() const { return receivers.size(); }
        float getMaxValue (int channel) const noexcept { return maxValues[(size_t) channel].load (std::memory_order_relaxed); }

    private:
        int popUnlocked (ProcessDataDyn& d, float gain, int offset);

        PrepareSpecs lastSpecs;
        std::array<float*, snex::Types::NumMaxChannels> channels {};
        std::array<std::atomic<float>, snex::Types::NumMaxChannels> maxValues {};
        juce::HeapBlock<float> buffer;
        int bufferSize = 0;
        NodeBase::WeakPtr sendNode;
        juce::Array<NodeBase::WeakPtr> receivers;
    };

    /** The common base of the OSC receiver and sender. */
    class OSCBase : public juce::ReferenceCountedObject
    {
    public:
        explicit OSCBase (GlobalRoutingManager* m) : manager (m) {}
        ~OSCBase() override = default;

        virtual bool matches (const juce::String& url, int portNumber) const = 0;

        /** Sends one message through the manager's sender: domain + subAddress, arguments from the
            value. Throws a text for an illegal address or value type. */
        static bool createMessageFromVar (GlobalRoutingManager& m, const juce::String& subAddress, const juce::var& value);

        /** Set once the socket works; the receive thread reads it. */
        std::atomic<bool> connected { false };
        juce::WeakReference<GlobalRoutingManager> manager;
    };

    GlobalRoutingManager();
    ~GlobalRoutingManager() override;

    /** The instance of the controller, made (and announced as a module-tree refresh) on first use. */
    static Ptr getOrCreate (mivo::MainController* mc);

    /** The slot of this id and kind, created (and announced) when missing. */
    SlotBase::Ptr getSlotBase (const juce::String& id, SlotBase::SlotType type);

    juce::StringArray getIdList (SlotBase::SlotType type) const;

    /** The slot of this id and kind if there is one; never creates it. */
    SlotBase::Ptr findSlot (const juce::String& id, SlotBase::SlotType type) const;

    /** Removes the slots of the kind that nothing uses any more, and announces the new list. */
    void removeUnconnectedSlots (SlotBase::SlotType type);

    void setErrorHandler (mivo::WeakErrorHandler* handler);
    void sendOSCError (const juce::String& message);

    // ---- OSC
    /** Replaces the OSC connection unless the settings equal the current ones; true when the
        receiver (and the sender, if any) could connect. */
    bool connectToOSC (ConnectionPtr settings);

    /** Makes sure a cable whose id starts with "/" has an output target on the current sender. */
    void addOSCTarget (SlotBase::Ptr slot);

    /** The slot for an OSC argument id: ids beginning with "/" only. */
    SlotBase::Ptr getSlotForOSC (const juce::String& id) const;

    ConnectionPtr getConnectionData() const;
    MivoOSCReceiver* getReceiver() const noexcept { return receiver.get(); }
    MivoOSCSender* getSender() const noexcept { return sender.get(); }

    /** Last value: the kind whose list changed and the ids of that kind. */
    mivo::LambdaBroadcaster<SlotBase::SlotType, juce::StringArray> slotBroadcaster;
    /** Last value: the settings most recently applied (delivered asynchronously). */
    mivo::LambdaBroadcaster<ConnectionPtr> connectionBroadcaster;

    /** Hears every message an OSC receiver of the manager reads, on the receive thread (the
        scripts' OSC callbacks). */
    struct OSCMessageListener
    {
        virtual ~OSCMessageListener() = default;
        virtual void oscMessageReceived (const juce::OSCMessage& m) = 0;
    };

    /** Once removeOSCMessageListener returns, the listener is not being called and never will be. */
    void addOSCMessageListener (OSCMessageListener* l);
    void removeOSCMessageListener (OSCMessageListener* l);
    void sendToOSCMessageListeners (const juce::OSCMessage& m);

    /** Filled by the scripts' OSC callbacks; no text twice. */
    juce::StringArray oscAddressPatterns;

private:
    juce::ReferenceCountedArray<SlotBase>& listOf (SlotBase::SlotType t) noexcept { return t == SlotBase::SlotType::Cable ? cableSlots : signalSlots; }
    const juce::ReferenceCountedArray<SlotBase>& listOf (SlotBase::SlotType t) const noexcept { return t == SlotBase::SlotType::Cable ? cableSlots : signalSlots; }

    mutable mivo::ReadWriteSpinLock managerLock;
    juce::ReferenceCountedArray<SlotBase> signalSlots, cableSlots;
    juce::WeakReference<mivo::WeakErrorHandler> errorHandler;
    juce::CriticalSection errorLock;

    juce::CriticalSection oscListenerLock;
    juce::Array<OSCMessageListener*> oscListeners;

    ConnectionPtr connectionData;
    juce::ReferenceCountedObjectPtr<MivoOSCSender> sender;
    juce::ReferenceCountedObjectPtr<MivoOSCReceiver> receiver;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalRoutingManager)
    JUCE_DECLARE_NON_COPYABLE (GlobalRoutingManager)
};
} // namespace routing
} // namespace scriptnode

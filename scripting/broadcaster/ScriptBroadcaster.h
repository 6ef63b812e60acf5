#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

namespace mivo
{
class Processor;
}

namespace mivo::ScriptingObjects
{
/** A script object with a fixed list of named arguments that wires interface, modules and script
    code together. Sources feed it messages, it keeps the newest values and delivers each change to
    its targets in priority order: synchronously, on the scripting thread, queued, delayed or in
    realtime mode on the calling thread.

    Threads: messages arrive on the scripting thread, the message thread and (realtime mode) the
    audio thread. `lock` guards the values, `itemLock` the item lists; deliveries call targets on a
    snapshot of the list, so an item removed meanwhile lives until the delivery that holds it ends.
    Not copyable; shared by reference counting like every script object.
*/
class ScriptBroadcaster : public ConstScriptingObject,
                          public WeakCallbackHolder::CallableObject,
                          public AssignableDotObject,
                          private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptBroadcaster>;

    /** Deeper chains of broadcasters that deliver into each other on one thread end with an error. */
    static constexpr int maxForwardingDepth = 32;

    static constexpr const char* recursionError = "recursive broadcaster message";
    static constexpr const char* selfAttachError = "can't attach a broadcaster to itself";

    /** The id, colour, priority and tags of the broadcaster or of one of its items. */
    struct Metadata
    {
        /** Required mode for the broadcaster itself, targets and removals; optional for sources. */
        static Metadata parse(const juce::var& value, bool required);

        /** The id's hash as juce::String::hashCode64 forms it (0 for an empty id). */
        static juce::int64 hashOf(const juce::String& idText);

        /** {"id", "comment", "colour", "tags"}; the priority is not written. */
        juce::var toJSON() const;

        bool operator==(const Metadata& other) const noexcept { return hash == other.hash; }
        bool operator!=(const Metadata& other) const noexcept { return hash != other.hash; }
        bool operator==(const juce::var& value) const { return hash == parse(value, true).hash; }

        juce::Result r = juce::Result::ok();
        juce::String comment;
        juce::Identifier id;
        juce::int64 hash = 0;
        juce::uint32 colour = 0;
        int priority = 0;
        juce::Array<juce::Identifier> tags;
    };

    // The items: bases first, then every kind a broadcaster holds.
    struct ItemBase;
    struct ListenerBase;
    struct TargetBase;

    struct ScriptTarget;
    struct DelayedItem;
    struct OtherBroadcasterTarget;
    struct ComponentValueItem;
    struct ComponentPropertyItem;
    struct ComponentRefreshItem;

    struct ComponentValueListener;
    struct ComponentPropertyListener;
    struct ComponentVisibilityListener;
    struct MouseEventListener;
    struct ContextMenuListener;
    struct RadioGroupListener;
    struct ScriptCallListener;
    struct DebugableObjectListener;
    struct OtherBroadcasterListener;
    struct ModuleParameterListener;
    struct ComplexDataListener;
    struct RoutingMatrixListener;
    struct EqListener;
    struct ProcessingSpecSource;

    class DelayedFunction;
    class Display;

    using TargetPtr = std::shared_ptr<TargetBase>;
    using SourcePtr = std::shared_ptr<ListenerBase>;
    using TargetList = std::vector<TargetPtr>;
    using SourceList = std::vector<SourcePtr>;

    /** Made for the script processor that owns it, from `createBroadcaster`'s value: an array of
        argument names, an object of names and defaults, {"id", "args"} with metadata, or one value. */
    ScriptBroadcaster(ScriptEngineOwner* owner, const juce::var& creationValue);
    ~ScriptBroadcaster() override;

    juce::Identifier getObjectName() const override { return "Broadcaster"; }
    bool objectExists() const override { return true; }

    // Messages ------------------------------------------------------------------------------------

    /** The entry of every message: one value per argument (an array, or the plain value of a
        one-argument broadcaster). A synchronous result lands in lastResult. */
    void sendMessageInternal(const juce::var& args, bool isSync);
    void sendMessage(const juce::var& args, bool isSync) { sendMessageInternal(juce::var(args), isSync); }
    void sendSyncMessage(const juce::var& args) { sendMessageInternal(args, true); }
    void sendAsyncMessage(const juce::var& args) { sendMessageInternal(args, false); }
    void sendMessageWithDelay(const juce::var& args, int delayMs);

    /** Delivers values to every target in priority order on this thread; the first failing target
        ends the delivery and its error is the result. */
    juce::Result sendInternal(const juce::Array<juce::var>& values);

    /** isSync: 911 synchronous, 912 asynchronous, otherwise read as a bool. */
    void resendLastMessage(const juce::var& isSync);
    void reset();
    void setBypassed(bool shouldBeBypassed, bool sendMessageIfEnabled, bool async);
    bool isBypassed() const noexcept { return bypassed.load(); }

    void callWithDelay(int delayMs, const juce::var& argArray, const juce::var& function);

    // Items ---------------------------------------------------------------------------------------

    bool addListener(const juce::var& object, const juce::var& metadata, const juce::var& function);
    bool addDelayedListener(int delayMs, const juce::var& object, const juce::var& metadata, const juce::var& function);
    bool addComponentPropertyListener(const juce::var& object, const juce::var& propertyList, const juce::var& metadata, const juce::var& optionalFunction);
    bool addComponentValueListener(const juce::var& object, const juce::var& metadata, const juce::var& optionalFunction);
    bool addComponentRefreshListener(const juce::var& componentIds, const juce::String& refreshType, const juce::var& metadata);
    bool removeListener(const juce::var& idFromMetadata);
    bool removeSource(const juce::var& metadata);
    void removeAllListeners();
    void removeAllSources();

    /** Appends a target that forwards every message to the other broadcaster (unsorted, no
        initial call). Refuses this broadcaster itself. */
    juce::Result addBroadcasterAsListener(ScriptBroadcaster* targetBroadcaster, const juce::var& transformFunction, bool async);

    /** Inserts a made target at its priority place; runs targetAdded first when asked. */
    void insertTarget(TargetPtr target, bool runTargetAdded);

    /** Appends a made source and runs its initial messages. */
    void addSource(SourcePtr source);

    /** Records a failure against an item on the error broadcaster (nothing for a null item). */
    void sendErrorMessage(ItemBase* item, const juce::String& text);

    /** Snapshots of the item lists, safe to walk on any thread but the audio thread. */
    TargetList getTargets() const;
    SourceList getSources() const;
    int getNumTargets() const;
    int getNumSources() const;

    // The attach functions of the script API; each source ends in addSource.
    void attachToComponentProperties(const juce::var& componentIds, const juce::var& propertyIds, const juce::var& optionalMetadata);
    void attachToComponentMouseEvents(const juce::var& componentIds, const juce::var& callbackLevel, const juce::var& optionalMetadata);
    void attachToComponentValue(const juce::var& componentIds, const juce::var& optionalMetadata);
    void attachToComponentVisibility(const juce::var& componentIds, const juce::var& optionalMetadata);
    void attachToRoutingMatrix(const juce::var& moduleIds, const juce::var& optionalMetadata);
    void attachToModuleParameter(const juce::var& moduleIds, const juce::var& parameterIds, const juce::var& optionalMetadata);
    void attachToRadioGroup(int radioGroupIndex, const juce::var& optionalMetadata);
    void attachToComplexData(const juce::var& dataTypeAndEvent, const juce::var& moduleIds, const juce::var& dataIndexes, const juce::var& optionalMetadata);
    void attachToEqEvents(const juce::var& moduleIds, const juce::var& eventTypes, const juce::var& optionalMetadata);
    void attachToContextMenu(const juce::var& componentIds, const juce::var& stateFunction, const juce::var& itemList, const juce::var& optionalMetadata, const juce::var& useLeftClick);
    void attachToOtherBroadcaster(const juce::var& otherBroadcaster, const juce::var& argTransformFunction, bool async, const juce::var& optionalMetadata);
    void attachToProcessingSpecs(const juce::var& optionalMetadata);
    void refreshContextMenuState();

    // Flags ---------------------------------------------------------------------------------------

    void setReplaceThisReference(bool shouldReplace) noexcept { replaceThisReference = shouldReplace; }
    void setEnableQueue(bool shouldUseQueue) noexcept { queueEnabled.store(shouldUseQueue); }
    void setRealtimeMode(bool enabled) noexcept { realtimeMode.store(enabled); }
    void setSendMessageForUndefinedArgs(bool shouldSend) noexcept { sendForUndefinedArgs = shouldSend; }
    void setForceSynchronousExecution(bool shouldBeSync) noexcept { forceSynchronous.store(shouldBeSync); }
    bool isRealtimeMode() const noexcept { return realtimeMode.load(); }
    bool isQueueEnabled() const noexcept { return queueEnabled.load(); }

    // State ---------------------------------------------------------------------------------------

    const Metadata& getMetadata() const noexcept { return metadata; }
    int getNumArguments() const noexcept { return defaultValues.size(); }
    const juce::Array<juce::Identifier>& getArgumentIds() const noexcept { return argumentIds; }
    juce::Array<juce::var> getDefaultValues() const { return defaultValues; }

    /** A copy of the current values, taken under the read side of the value lock. */
    juce::Array<juce::var> getLastValues() const;

    /** Replaces the current values (fitted to the argument count) under the write side. */
    void setLastValues(const juce::Array<juce::var>& newValues);

    /** The result of the last synchronous delivery (empty for success). */
    juce::String getLastResult() const;

    /** The script processor as a module (null when gone or none). */
    Processor* getOwningProcessor() const;

    /** (item, text) of every recorded failure; listeners are told on the message thread. */
    LambdaBroadcaster<ItemBase*, juce::String> errorBroadcaster;

    /** Advanced by every delivery that reached the targets; the debug display flashes on it. */
    int getMessageCounter() const noexcept { return messageCounter.load(); }

    /** Only the debug display writes it; a delivery does not read it. */
    std::atomic<bool> breakpointFlag { false };

    /** Whether a pending delayed call of callWithDelay waits for its timer. */
    bool isDelayedCallPending() const;

    /** True when the value is an array holding no object and no array (an empty one too). */
    static bool isPrimitiveArray(const juce::var& value);

    /** The argument list a message value stands for: the array, or the value itself once. */
    juce::Array<juce::var> argumentsOf(const juce::var& args) const;

    // CallableObject --------------------------------------------------------------------------------
    juce::Result call(MivoJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args, juce::var* returnValue) override;
    bool isRealtimeSafe() const override { return realtimeMode.load(); }
    bool allowRefCount() const override { return false; }
    void addAsSource(DebugableObjectBase* source, const juce::Identifier& callbackId) override;

    /** The broadcaster called as a function (a component's value callback, for example). */
    juce::Result callAsFunction(const juce::var::NativeFunctionArgs& args);

    // AssignableDotObject ----------------------------------------------------------------------------
    bool assign(const juce::Identifier& id, const juce::var& newValue) override;
    juce::var getDotProperty(const juce::Identifier& id) const override;

    // ConstScriptingObject / DebugableObjectBase ------------------------------------------------------
    bool recordFunctionCallSite(const juce::Identifier& function, const DebugableObjectBase::SourceLocation& location) override;
    int getNumChildren() const override { return defaultValues.size(); }
    DebugInformationBase* getChild(int index) override;
    juce::Component* createPopupComponent(const juce::MouseEvent& e, juce::Component* parent) override;

private:
    struct Wrapper;
    friend class DelayedFunction;
    friend class Display;

    void registerApi();
    void parseCreationValue(const juce::var& creationValue);
    void itemAdded(ItemBase& item, ListenerBase* asSource);
    void targetAdded(TargetBase& target);
    void timerCallback() override;
    juce::Result deliverRealtime(const juce::var& args);

    /** A message of one value per argument from the script's sends or a call as a function. */
    void sendValueList(const juce::var* newValues, bool sync);
    void sendSyncValues(const juce::var* newValues);

    /** The storage of a synchronous send's own copy, lent from one send to the next so that a warm
        send allocates nothing; a nested or concurrent send that finds it lent out uses its own. */
    struct SpareList
    {
        /** This when it is free, else null. Only under the value lock. */
        SpareList* take() noexcept
        {
            if (lent.load(std::memory_order_acquire))
                return nullptr;

            lent.store(true, std::memory_order_relaxed);
            return this;
        }

        /** Makes the list hold the n values; numbers over numbers are written in place. */
        void fill(const juce::var* values, int n);

        /** Lets go of the values that may hold objects and lends the list again. */
        void giveBack() noexcept;

        juce::Array<juce::var> list;
        std::atomic<bool> lent { false };
    };

    SpareList spareList;

    /** Guards the values: one thread at a time, which may enter again (a target that reads or sets
        them while a realtime delivery holds them). Free, it costs one exchange; a thread that finds
        it taken spins, and the audio thread only tries. */
    struct ValueLock
    {
        /** The calling thread's id: its thread pointer where the compiler reads that in place
            (what pthread_self answers, without the call), else JUCE's. */
        static juce::Thread::ThreadID currentThread() noexcept
        {
#if defined(__has_builtin) && (defined(__x86_64__) || defined(__aarch64__))
#if __has_builtin(__builtin_thread_pointer)
            return __builtin_thread_pointer();
#else
            return juce::Thread::getCurrentThreadId();
#endif
#else
            return juce::Thread::getCurrentThreadId();
#endif
        }

        void enter() noexcept
        {
            // Only this thread stores its own id here, so reading it means the lock is held.
            const auto me = currentThread();

            if (owner.load(std::memory_order_relaxed) == me)
                ++depth;
            else
                enterAsNewOwner(me);
        }

        /** Never waits: false while another thread holds the lock. Pair true with exit(). */
        bool tryEnter() noexcept;

        void exit() noexcept
        {
            if (--depth == 0)
                owner.store(nullptr, std::memory_order_release);
        }

        bool isHeldByCurrentThread() const noexcept { return owner.load(std::memory_order_relaxed) == currentThread(); }

        struct Scoped
        {
            explicit Scoped(ValueLock& l) noexcept : lock(l) { lock.enter(); }
            ~Scoped() { lock.exit(); }
            ValueLock& lock;
            JUCE_DECLARE_NON_COPYABLE(Scoped)
        };

    private:
        void enterAsNewOwner(juce::Thread::ThreadID me) noexcept;

        std::atomic<juce::Thread::ThreadID> owner { nullptr };
        int depth = 0; // touched by the owner only
    };

    /** Under the value lock: stores a message of one value per argument when it changes a value (or
        must be sent anyway); false when it changes nothing. */
    bool storeIfChanged(const juce::var* newValues);

    /** A delivery's place in the nesting count of its thread and among the deliveries that walk
        the counted target list; taken and given back under the value lock. */
    struct Delivery
    {
        const TargetList* list = nullptr; // null for a realtime delivery, which is not counted
        bool nested = false;              // counted in the nesting of its thread
    };

    void enterDelivery(Delivery& delivery, bool realtime);
    void leaveDelivery(Delivery& delivery);

    /** Under the value lock: whether a delivery may still walk a list that was replaced. */
    bool isAnyDeliveryCounted() const;

    /** Counts the delivery, or refuses it with the failure when it nests too deep. */
    bool admitDelivery(const Delivery& delivery, juce::Result& failure);

    /** The deliveries: false with the failure set when a target failed (a delivery that found
        nothing to do counts as done). */
    juce::Result sendValues(const juce::Array<juce::var>& values, bool isPrivateCopy);
    bool deliverValues(const juce::Array<juce::var>& values, bool isPrivateCopy, juce::Result& failure);
    bool deliverInRealtime(const juce::Array<juce::var>& values, juce::Result& failure);

    /** Walks the list the delivery counted in with, then leaves the delivery. */
    bool deliverCounted(Delivery& delivery, const juce::Array<juce::var>& values, juce::Result& failure);
    /** With the queue the job delivers the captured values, without it the values as they are then. */
    void queueAsyncDelivery(bool queue, juce::Array<juce::var> captured);
    int indexOfArgument(const juce::Identifier& id) const;
    bool refuseWhileRealtimeDelivery();
    void setLastResult(const juce::Result& r);

    std::atomic<bool> forceSynchronous { false };
    bool sendForUndefinedArgs = false;
    Metadata metadata;
    std::atomic<bool> bypassed { false };
    std::atomic<bool> realtimeMode { false };
    std::atomic<bool> queueEnabled { false };
    std::atomic<bool> forceSend { false };

    juce::CriticalSection delayLock;
    std::unique_ptr<DelayedFunction> currentDelayedFunction;
    std::atomic<bool> asyncPending { false };
    juce::var pendingDelayedArgs;
    std::atomic<bool> sendingFromTimer { false };

    juce::Array<juce::Identifier> argumentIds;
    mutable ValueLock lock;
    juce::Array<juce::var> defaultValues;
    juce::Array<juce::var> lastValues;
    std::atomic<int> messageCounter { 0 };
    juce::var initialValueSnapshot;
    bool replaceThisReference = true;

    // Replaced whole under the write side of itemLock, never changed in place: a delivery keeps the
    // list it started with (and its items) by one reference.
    mutable ReadWriteSpinLock itemLock;
    std::shared_ptr<const SourceList> sources = std::make_shared<const SourceList>();
    std::shared_ptr<const TargetList> targets = std::make_shared<const TargetList>();

    std::shared_ptr<const TargetList> getTargetList() const;
    std::shared_ptr<const SourceList> getSourceList() const;

    // A delivery walks the current target list without a lock or a reference of its own: it only
    // counts itself in (under the value lock, with its send). A list replaced while deliveries are
    // counted is retired and destroyed once none is; realtime deliveries walk under itemLock instead.
    std::atomic<const TargetList*> deliveryTargets { targets.get() };
    std::atomic<int> deliveriesInFlight { 0 };
    std::vector<std::shared_ptr<const TargetList>> retiredTargets;
    std::atomic<bool> hasRetiredTargets { false };
    void destroyRetiredTargets();

    template <typename List, typename Change>
    void changeList(std::shared_ptr<const List>& list, Change&& change);

    template <typename List>
    bool removeFirstWithId(std::shared_ptr<const List>& list, const juce::var& metadataValue);
    // The thread that walks the target list in realtime mode; item changes from it are refused.
    std::atomic<juce::uint32> realtimeDeliveryThread { 0 };
    // The thread whose deliveries nest into this broadcaster, and how deep: claimed under the value
    // lock, changed and given back by that thread alone.
    std::atomic<juce::Thread::ThreadID> deliveryThread { nullptr };
    std::atomic<int> deliveryDepth { 0 };

    std::atomic<int> numSources { 0 };

    juce::SpinLock resultLock;
    juce::String lastResult;
    std::atomic<bool> lastResultEmpty { true };

    juce::Array<DebugInformationBase::Ptr> debugChildren;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptBroadcaster)
    JUCE_DECLARE_NON_COPYABLE(ScriptBroadcaster)
};
} // namespace mivo::ScriptingObjects

#pragma once

#include "controller/automation/CustomAutomationData.h"
#include "scripting/components/OnDemandBroadcaster.h"
#include "scripting/content/ScriptContent.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"
#include "toolkit/notifications/SuspendableTimer.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "scripting/objects/ModulationPopupData.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace mivo
{
class MainController;
class Processor;

namespace ScriptingObjects
{
class ScriptedLookAndFeel;
} // namespace ScriptingObjects

namespace ScriptingApi
{
/** The base of every interface component: its properties (kept in its node of the content's
    property tree, only where they differ from the defaults), its value, the control-callback
    path and the connections that make a control drive the engine (macro slot, module parameter,
    custom automation slot, global cable, linked component).
*/
class Content::ScriptComponent : public RestorableObject,
                                 public ConstScriptingObject,
                                 public AssignableDotObject,
                                 public SafeChangeBroadcaster
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptComponent>;

    /** Indices of the 27 base properties; every type appends its own after them. */
    enum Properties
    {
        text = 0,
        visible,
        enabled,
        locked,
        x,
        y,
        width,
        height,
        min,
        max,
        defaultValue,
        tooltip,
        bgColour,
        itemColour,
        itemColour2,
        textColour,
        macroControl,
        saveInPreset,
        isPluginParameter,
        pluginParameterName,
        isMetaParameter,
        linkedTo,
        automationId,
        useUndoManager,
        parentComponent,
        processorId,
        parameterId,
        numProperties
    };

    class PropertyIdList;

    /** What every component of a type shares: its property ids, its defaults (but the text and
        the bounds, which are each component's own), the properties it deactivates and the ones
        it applies first. The type's first component fills it (publishTypeDefaults) and every
        later one points at it from its start; one kept per type for the process (typeDefaultsOf). */
    class TypeDefaults
    {
    public:
        TypeDefaults() = default;
        bool isReady() const noexcept { return ready.load(std::memory_order_acquire); }

    private:
        friend class ScriptComponent;
        const PropertyIdList* ids = nullptr;
        juce::Array<juce::var> values;
        juce::Array<juce::Identifier> deactivated, priority;
        std::mutex fillLock;
        std::atomic<bool> ready { false };

        JUCE_DECLARE_NON_COPYABLE(TypeDefaults)
    };

    /** The shared defaults of a component type. */
    template <class Type>
    static TypeDefaults& typeDefaultsOf() noexcept
    {
        static TypeDefaults defaults;
        return defaults;
    }

    /** typeTables: the function tables of the component's type, filled by its first component
        and used by every later one (the type's constructor publishes them when it is done);
        typeDefaults the same for its property defaults. */
    ScriptComponent(ProcessorWithScriptingContent* p, Content* parent, const juce::Identifier& name, int numConstants = 0,
                    SharedTables* typeTables = nullptr, TypeDefaults* typeDefaults = nullptr);
    ~ScriptComponent() override;

    // The type's face ----------------------------------------------------------------------

    juce::Identifier getObjectName() const override = 0;
    juce::String getValueText() const override { return getValue().toString(); }
    juce::Identifier getInstanceName() const override { return componentName; }
    juce::String getNameText() const override { return componentName.toString(); }

    juce::ValueTree exportAsValueTree() const override;

    /** Converts the saved "value" as Content::convertStoredValue does without keeping text, and
        restores through restoreFromState(). */
    void restoreFromValueTree(const juce::ValueTree& v) final;

    /** Restores from a saved state whose "value" the caller has converted already: a restore of
        many components converts each value once. The types restore their own extras here. */
    virtual void restoreFromState(const juce::ValueTree& v, const juce::var& storedValue);

    virtual juce::StringArray getOptionsFor(const juce::Identifier& id);
    virtual void restoreDefaultValue() { setValue(0); }
    virtual void applyPropertyChange(const juce::Identifier& id, const juce::var& value, bool notify);
    virtual bool canBeHostParameter() const { return false; }

    /** Whether the value is the component's text (a label): a restore keeps a stored text as it is. */
    virtual bool hasTextValue() const { return false; }
    virtual bool acceptsMouseInput() const { return (bool) getScriptObjectProperty(enabled); }
    virtual void deactivateTypeProperties();
    virtual bool isEffectivelyVisible(bool checkParents) const;
    virtual juce::var getValue() const;
    virtual void setValue(const juce::var& newValue);
    virtual void setValueNormalized(double normalizedValue) { setValue(normalizedValue); }

    /** A number set on the audio thread (a built-in module's display control): the views hear of
        it through the pooled updater, no message is posted and nothing is allocated. */
    void setNumericValueFromAudioThread(double newValue) noexcept;
    virtual double getValueNormalized() const { return (double) getValue(); }
    virtual void changed();

    /** Stops work the component does on its own (a panel's timer) before a recompile. */
    virtual void stopPendingWork() {}

    /** (property index, value) pairs a linked component takes from its target; undefined values
        copy the target's current value. */
    virtual juce::Array<std::pair<int, juce::var>> getLinkedPropertyValues() const;

    // Properties ----------------------------------------------------------------------------

    juce::var getPropertyValue(const juce::Identifier& id) const;
    juce::var getScriptObjectProperty(int index) const;

    /** What getScriptObjectProperty answers, without a copy when it is the default: a value the
        tree holds is copied into storage, as the tree may change while the caller reads it. */
    const juce::var& readScriptObjectProperty(int index, juce::var& storage) const;

    /** The id at the index (a null one out of range); property lists live as long as the process. */
    const juce::Identifier& getIdFor(int index) const noexcept
    {
        return juce::isPositiveAndBelow(index, numPropertyIds) ? propertyIdData[index] : noPropertyId();
    }

    int getNumIds() const noexcept { return numPropertyIds; }

    /** The properties of the node the content builds apart for a new component: its type, id,
        position and size. */
    static constexpr int numBuiltApartProperties = 6;

    /** Called by the content once the constructor is done and the node it built stands in the
        content's tree: from then on the node holds whatever was written. */
    void nodeJoinedContent() noexcept { nodeBuiltApart = false; }
    int getIndexForProperty(const juce::Identifier& id) const;
    bool hasPropertyId(const juce::Identifier& id) const { return getIndexForProperty(id) >= 0; }
    bool isPropertyDeactivated(const juce::Identifier& id) const { return deactivatedProperties->contains(id); }

    void setDefaultValue(int index, const juce::var& value);

    /** The same for a literal text: every component shares one string for it. */
    template <size_t N>
    void setDefaultValue(int index, const char (&text)[N]) { setDefaultText(index, text); }
    void setDefaultText(int index, const char* text);
    juce::var getDefaultValueFor(const juce::Identifier& id) const;
    void setScriptObjectProperty(int index, const juce::var& value, bool notify);
    void setScriptObjectPropertyWithChangeMessage(const juce::Identifier& id, const juce::var& value, bool notify = true);
    void loadInitialProperty(int index, bool skip = false);

    /** loadInitialProperty for a property the tree holds; nothing otherwise. For a type's
        properties whose default, applied to the new component, would change nothing. */
    void loadStoredProperty(int index);
    void applyPropertyObject(const juce::var& object);

    juce::ValueTree getPropertyValueTree() const { return propertyTree; }
    const juce::Identifier& getName() const noexcept { return componentName; }
    Content* getParentContent() const noexcept { return parent; }

    /** The controller of the owning processor; null without one. */
    MainController* getController() const;
    ScriptComponent* getParentScriptComponent() const;
    juce::Rectangle<int> getPosition() const;
    juce::Array<ScriptComponent*> getChildComponents() const;
    int getGlobalPositionX() const;
    int getGlobalPositionY() const;

    // The script face -----------------------------------------------------------------------

    void set(const juce::String& propertyName, const juce::var& value);
    juce::var get(const juce::String& propertyName) const;
    void setControlCallback(const juce::var& function);
    juce::var getCustomControlCallback() const { return customControlCallback; }
    bool hasCustomControlCallback() const { return customControlCallback.isObject(); }
    void setColour(int colourId, int colour);
    void setPosition(int newX, int newY, int w, int h);
    void setZLevel(const juce::String& level);
    int getZLevel() const noexcept { return zLevel; }
    void showControl(bool shouldBeVisible);
    void fadeComponent(bool shouldBeVisible, int milliseconds);
    void addToMacroControl(int macroIndex) { connectedMacroIndex = macroIndex; }
    juce::var getLocalBounds(float reduceAmount) const;
    juce::var getAllProperties() const;
    void setValueWithUndo(const juce::var& newValue);

    bool assign(const juce::Identifier& id, const juce::var& newValue) override;
    juce::var getDotProperty(const juce::Identifier& id) const override;

    // Connections -----------------------------------------------------------------------------

    int getConnectedMacroIndex() const noexcept { return connectedMacroIndex; }
    bool isMacroUpdateRunning() const noexcept { return macroRecursionProtection; }
    void setMacroUpdateRunning(bool running) noexcept { macroRecursionProtection = running; }

    Processor* getConnectedProcessor() const;
    int getConnectedParameterIndex() const noexcept { return connectedParameterIndex; }
    bool isConnectedToProcessor() const { return getConnectedProcessor() != nullptr && connectedParameterIndex != -1; }
    void updateValueFromProcessorConnection();

    CustomAutomationData::Ptr getCustomAutomation() const { return automationData; }
    void connectToAutomation(const juce::Identifier& id);

    bool isConnectedToGlobalCable() const;
    void sendToGlobalCable(float value);

    /** The description a modulation matrix gives its knob: the widget's modulation menu reads
        it, and its value setter takes the knob's value in place of the control callback. The
        widget takes a new one with the next repaint message, which this sends. */
    void setModulationPopupData(ModulationPopupData::Ptr data);
    ModulationPopupData::Ptr getModulationPopupData() const { return modulationPopupData; }

    ScriptComponent* getLinkedTarget() const { return linkedComponent.get(); }
    void removeLinkedComponent(ScriptComponent* c);
    void refreshLinkedProperties();

    /** Cancels a pending asynchronous control callback and drops the script functions. */
    virtual void dropScriptLinks();

    OnDemandBroadcaster<bool, int> fadeBroadcaster;
    OnDemandBroadcaster<bool> repaintBroadcaster;

    class GlobalCableConnection;

    // Events to and from the widgets -----------------------------------------------------------

    /** A widget of the component: told of z-order changes and of focus requests. */
    class ZLevelListener
    {
    public:
        virtual ~ZLevelListener() { masterReference.clear(); }
        virtual void onZLevelChange(int newLevel) = 0;
        virtual void onFocusRelease() = 0;
        virtual void onFocusRequest() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(ZLevelListener)
    };

    /** Told on the message thread when child components were added or removed. */
    class SubComponentListener
    {
    public:
        virtual ~SubComponentListener() { masterReference.clear(); }
        virtual void onSubComponentAdd(ScriptComponent* c) = 0;
        virtual void onSubComponentRemove(ScriptComponent* c) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(SubComponentListener)
    };

    void addZLevelListener(ZLevelListener* l);
    void removeZLevelListener(ZLevelListener* l);
    void grabFocus();
    void loseFocus();

    /** A scripted look-and-feel object goes to this component and every one below it; anything
        else clears only this component's. */
    void setLocalLookAndFeel(const juce::var& lafObject);

    /** The scripted look-and-feel object stored for this component's widget, null when none is
        stored (or it is gone); the view makes the widget's look-and-feel from it. */
    ScriptingObjects::ScriptedLookAndFeel* getLocalLookAndFeelObject() const;

    void addSubComponentListener(SubComponentListener* l);
    void removeSubComponentListener(SubComponentListener* l);

    /** Queues the notice; the listeners get it later on the message thread. Any thread. */
    void sendSubComponentChange(ScriptComponent* subComponent, bool wasAdded);

    void setKeyPressCallback(const juce::var& function);

    /** Whether a key-press callback is set and its function still exists. */
    bool hasKeyPressCallback() const { return keyCallback != nullptr && keyCallback->isArmed(); }

    /** A key press as the widget saw it. */
    struct KeyEvent
    {
        /** 0 for keys without a character. */
        juce::juce_wchar character = 0;
        int keyCode = 0;
        juce::String description;
        bool shift = false, cmd = false, alt = false;
    };

    /** The widget's key listener: true when the script consumed the key. */
    bool createKeyEventObject(const KeyEvent& key);

    /** The widget's focus listener; the script's answer and errors are dropped. */
    void sendFocusChange(bool hasFocus);

    /** An extra mouse listener that a broadcaster attaches; the widgets deliver it (see
        ScriptCreatedComponentWrapper::AdditionalMouseCallback). */
    struct MouseListenerData
    {
        using IndexFunction = std::function<juce::var(int)>;

        juce::WeakReference<WeakCallbackHolder::CallableObject> listener;
        int callbackLevel = 0; // 0 none, 1 context menu, 2 clicks, 3 + hover, 4 + drags, 5 all
        IndexFunction tickedFunction, enabledFunction, textFunction;
        std::function<juce::StringArray()> itemsFunction;
        int modifiers = 0; // the exact flags a mouse-down needs to open the context menu
        int delay = 0;     // milliseconds before the delivery, 0 for at once
    };

    /** Drops the entries whose listener is gone, then appends the new one. */
    void addMouseListener(const MouseListenerData& entry);

    /** Removes every entry of that listener. */
    void removeMouseListener(WeakCallbackHolder::CallableObject* listener);

    const std::vector<MouseListenerData>& getMouseListeners() const noexcept { return mouseListeners; }

    /** The one object told of value changes (a new one replaces the old and hears the value at once). */
    void setValueListener(WeakCallbackHolder::CallableObject* listener);

    /** Calls the value listener with (component, value); from the audio thread it is deferred. */
    void notifyValueListener();

    /** Tells the widgets to repaint, asynchronously. */
    virtual void sendRepaintMessage();

protected:
    /** Switches the removal of default values off while it lives (a type's initialisation). */
    struct ScopedDefaultsInTree
    {
        explicit ScopedDefaultsInTree(ScriptComponent& c) : component(c), previous(c.removePropertyIfDefault) { c.removePropertyIfDefault = false; }
        ~ScopedDefaultsInTree() { component.removePropertyIfDefault = previous; }
        ScriptComponent& component;
        bool previous;
    };

    /** True when the component took its type's shared defaults at its start: the type's
        constructor then skips what it would set up only to find it equal to them. */
    bool usesTypeDefaults() const noexcept { return sharedTypeDefaults; }

    /** Makes the ids, defaults, deactivated and first-applied properties set up so far the
        type's, when it has none yet, and shares them from then on. */
    void publishTypeDefaults(TypeDefaults& typeDefaults);

    /** A property that applyPropertyObject applies before the others. */
    void addPriorityProperty(const juce::Identifier& id);

    void addPropertyId(const juce::Identifier& id);

    /** The same for a list of ids that lives as long as the process (a type's own ids): every
        component of the type finds the extended list in one lookup. */
    void addPropertyIds(const std::vector<juce::Identifier>& ids);

    /** The type's position and size defaults. */
    void setDefaultPosition(int newX, int newY, int w, int h);

    /** (index, value) pairs of a type's defaults, one table made for every component of the type. */
    using DefaultTable = std::vector<std::pair<int, juce::var>>;

    /** setDefaultValue for every entry of the table, in one pass. */
    void setDefaultValues(const DefaultTable& table);

    /** The four bounds always stand in the tree, defaults or not. */
    void writePositionIntoTree();
    void deactivate(const juce::Identifier& id) { ownDeactivatedProperties().addIfNotAlreadyThere(id); }
    void activate(const juce::Identifier& id)
    {
        if (deactivatedProperties->contains(id))
            ownDeactivatedProperties().removeAllInstancesOf(id);
    }
    void registerBaseFunctions();
    // A JUCE message takes a lock on Linux: the audio thread raises the pooled flag instead.
    void sendValueChangeMessage()
    {
        if (isOnAudioThread())
            postUpdate();
        else
            sendChangeMessage();
    }

    /** The stored value alone, without links or notifications. Threads share it: the view reads
        it while a script, the user or the host writes it, so both go through the value lock,
        which a number written on the audio thread never waits for. */
    void storeValue(const juce::var& newValue);
    juce::var loadValue() const;

private:
    /** The audio thread's way: the value when nobody holds the lock, else the number beside it. */
    void storeNumberWithoutWaiting(const juce::var& number) noexcept;
    bool isOnAudioThread() const noexcept;

    juce::var value { 0.0 };
    // A number the audio thread could not store because a writer held the lock: it stands for
    // the value until the next write.
    std::atomic<double> audioValue { 0.0 };
    std::atomic<bool> audioValuePending { false };
    juce::var localLookAndFeel;
    struct SubComponentNotifier : public juce::AsyncUpdater
    {
        explicit SubComponentNotifier(ScriptComponent& c) : parent(c) {}
        ~SubComponentNotifier() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

        ScriptComponent& parent;
        juce::CriticalSection queueLock;
        juce::Array<std::pair<juce::WeakReference<ScriptComponent>, bool>> queue;
    };

    // Polled on the message thread: the audio thread may only set its flag.
    struct AsyncValueUpdater : public LockfreeAsyncUpdater
    {
        explicit AsyncValueUpdater(ScriptComponent& c) : parent(c) {}
        void handleAsyncUpdate() override { parent.callValueListener(); }
        ScriptComponent& parent;
    };

    void callValueListener();

    struct AsyncControlCallbackSender : public UpdateDispatcher::Listener
    {
        AsyncControlCallbackSender(ScriptComponent& c, UpdateDispatcher* d) : UpdateDispatcher::Listener(d), parent(c) {}
        void handleUpdate() override;
        void send();
        void cancel();

        ScriptComponent& parent;
        std::atomic<bool> pending { false };
    };

    /** Would linking to the named component close a chain of links back to this one? */
    bool wouldCloseLinkCycle(ScriptComponent* target) const;
    void applyConnectionChange(const juce::Identifier& id, const juce::var& newValue);

    /** Moves the node under the named component's (the root's for an empty name); false, with
        the error logged, when there is no such component or it lies below this one. */
    bool moveToParentComponent(const juce::var& parentName);

    const juce::Identifier componentName;
    Content* parent;
    const PropertyIdList* propertyIds;

    // The ids of propertyIds, read by the lookups by index without going through the list.
    const juce::Identifier* propertyIdData = nullptr;
    int numPropertyIds = 0;
    void setPropertyIds(const PropertyIdList& list) noexcept;
    static const juce::Identifier& noPropertyId() noexcept;
    // The type's lists while they are shared, else this component's own (a link changes them).
    const juce::Array<juce::Identifier>* deactivatedProperties = &ownDeactivated;
    const juce::Array<juce::Identifier>* priorityProperties = &ownPriority;
    juce::Array<juce::Identifier> ownDeactivated, ownPriority;
    juce::Array<juce::Identifier>& ownDeactivatedProperties();
    bool removePropertyIfDefault = true;
    bool sharedTypeDefaults = false;

    /** Points the lists at the type's; false while the type has none. */
    bool adoptTypeDefaults(const TypeDefaults& typeDefaults);

    // By the index of the first id of each name in propertyIds: the type's table while it is
    // shared, else this component's own. The text and bounds defaults are kept apart, each
    // component having its own.
    const juce::Array<juce::var>* defaultValues = &ownDefaultValues;
    juce::Array<juce::var> ownDefaultValues;
    juce::var textDefault;
    juce::var boundsDefaults[4];

    /** The default at a first index; null out of range. */
    const juce::var* findDefault(int defaultIndex) const noexcept;

    /** The component's own table, copied from the shared one first. */
    juce::Array<juce::var>& ownDefaults();

    /** The tree's value of the property, else its default; null for an index out of range. */
    const juce::var* findScriptObjectProperty(int index, bool& inTree) const;

    juce::ValueTree propertyTree;

    juce::var customControlCallback;
    // Made at the first asynchronous control callback: most components never send one.
    std::atomic<AsyncControlCallbackSender*> controlSender { nullptr };
    AsyncControlCallbackSender& getControlSender();
    int zLevel = 1;

    std::unique_ptr<WeakCallbackHolder> keyCallback;
    juce::WeakReference<WeakCallbackHolder::CallableObject> valueListener;
    std::vector<MouseListenerData> mouseListeners;
    std::unique_ptr<AsyncValueUpdater> valueUpdater;
    // Made when the first sub-component change is sent: most components never send one.
    std::atomic<SubComponentNotifier*> subComponentNotifier { nullptr };
    SubComponentNotifier& getSubComponentNotifier();
    juce::Array<juce::WeakReference<SubComponentListener>> subComponentListeners;
    juce::Array<juce::WeakReference<ZLevelListener>> zLevelListeners;
    mutable ReadWriteSpinLock valueLock;
    ModulationPopupData::Ptr modulationPopupData;

    juce::WeakReference<ScriptComponent> linkedComponent;
    juce::Array<juce::WeakReference<ScriptComponent>> linkedComponents;

    juce::WeakReference<Processor> connectedProcessor;
    int connectedParameterIndex = -1;
    std::unique_ptr<GlobalCableConnection> cableConnection;
    int connectedMacroIndex = -1;
    bool macroRecursionProtection = false;
    CustomAutomationData::Ptr automationData;

    // The flags a restore reads for every control, kept as fields: a listener on the property tree
    // marks them stale when one of them changes, and the next read takes them from the tree again.
public:
    struct RestoreFlags
    {
        bool saveInPreset = true;
        bool isPluginParameter = false;
        bool hasMacroControl = false; // "macroControl" stands in the tree
        int radioGroup = 0;           // 0 for a type without the property
    };

    RestoreFlags getRestoreFlags() const
    {
        if (restoreFlagWatcher.stale.load() || (flagsFollowContent && parent->getRestoreFlagChanges() != seenRestoreFlagChanges.load()))
            refreshRestoreFlags();

        const auto p = (juce::uint64) packedRestoreFlags.load(std::memory_order_relaxed);
        return { (p & 1) != 0, (p & 2) != 0, (p & 4) != 0, (int) (juce::int32) (juce::uint32) (p >> 32) };
    }

private:
    void refreshRestoreFlags() const;

    struct RestoreFlagWatcher : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& id) override;
        std::atomic<bool> stale { true };
    };

    // One word, so that any thread reads a whole set: the radio group above, the flags below;
    // until the first read the base defaults (saved in presets).
    mutable std::atomic<juce::int64> packedRestoreFlags { 1 };
    mutable RestoreFlagWatcher restoreFlagWatcher;

    // A tree under the content's root is watched there, by the content's count of changes that
    // this compares with the count its flags were read at; any other tree has the watcher.
    bool flagsFollowContent = false;

    // True while this component's node is the one the content built for it apart, holding its
    // position and size alone until the constructor writes more (see Content::addComponent).
    bool nodeBuiltApart = false;
    mutable std::atomic<juce::uint32> seenRestoreFlagChanges { 0 };

    // The bits of the stored value while it reads as a double, else noNumberBits (a NaN that no
    // check matches): setValue() compares a number set again without taking the value lock.
    static constexpr juce::uint64 noNumberBits = 0x7ff4d1ce0000f00dULL;
    static juce::uint64 numberBitsOf(double number) noexcept
    {
        juce::uint64 bits;
        std::memcpy(&bits, &number, sizeof(bits));
        return bits;
    }
    std::atomic<juce::uint64> storedNumberBits { 0 };

    // What a restore asks of every control, at the cost of a few reads.
public:
    /** True when a new value goes nowhere but to the script's control callback: no host
        parameter, macro, module parameter, custom automation, own callback, global cable or
        modulation matrix takes it, and no linked target takes it instead. */
    bool takesOnlyTheControlCallback() const noexcept
    {
        // The routes of the control path; a module connection counts even when its module is
        // gone, which only sends the value the long way.
        return connectedMacroIndex < 0 && connectedParameterIndex == -1 && automationData == nullptr
               && modulationPopupData == nullptr && cableConnection == nullptr && ! customControlCallback.isObject()
               && linkedComponent.get() == nullptr;
    }

    /** True when the value is that number and no listener or linked component would hear of
        it set again. */
    bool holdsUnheardNumber(double number) const noexcept
    {
        const auto bits = numberBitsOf(number);
        return linkedComponents.isEmpty() && valueListener.get() == nullptr && bits != noNumberBits
               && storedNumberBits.load(std::memory_order_relaxed) == bits;
    }

    /** True when setValue(number) would change nothing: the same number again while the last
        change is still on its way to the widgets. */
    bool isSameNumberOnItsWay(double number) const { return holdsUnheardNumber(number) && isChangeMessagePending(); }

    /** What setValue() does with a number, the caller knowing whether it runs on the audio
        thread: a restore asks once for all its controls. */
    void setNumber(double number, bool onAudioThread);

    /** setNumber() without its change message, for a caller that sets many values and sends
        their messages afterwards through sendChangeMessageUnlessPending(); true when this one
        owes a message. */
    bool setNumberLeavingMessage(double number, bool onAudioThread);

    /** The change message owed by setNumberLeavingMessage(), unless one is already on its way.
        The caller issues a full fence between its last store and the first of these calls: a
        message that the message thread takes in the meantime then reads the new values. */
    void sendChangeMessageUnlessPending()
    {
        if (! isChangeMessagePending())
            sendChangeMessage();
    }

private:
    /** A number in place of a number: kept beside the value, as the audio thread's number is
        when the lock is taken, so that no writer waits for the view's readers. */
    void storeNumberBeside(double number) noexcept
    {
        audioValue.store(number, std::memory_order_relaxed);
        audioValuePending.store(true, std::memory_order_release);
        storedNumberBits.store(numberBitsOf(number), std::memory_order_relaxed);
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptComponent)
};

/** The component a native function of its type is called on. */
template <class T>
T* componentOf(ApiClass* a)
{
    return static_cast<T*>(a);
}
} // namespace ScriptingApi
} // namespace mivo

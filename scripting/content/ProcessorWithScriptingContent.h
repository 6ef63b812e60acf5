#pragma once

#include "controller/presets/InterfaceContentSeam.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/content/ScriptContent.h"
#include "toolkit/notifications/LockfreeQueue.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <optional>
#include <vector>

namespace mivo
{
class MainController;
class Processor;

/** The part of a processor that owns a script interface: the interface content, the values to
    restore after the next compilation, and the routing of a component's new value to where it
    must go (host parameter, macro, module parameter, custom automation slot, the component's own
    callback, global cable, then the script's control callback).

    A mix-in: the owning processor derives from it next to its processor base and answers the few
    questions below. It calls createContent() at the end of its own constructor.
*/
class ProcessorWithScriptingContent : public InterfaceContentSeam,
                                      public SuspendableTimer::Manager
{
public:
    explicit ProcessorWithScriptingContent(MainController* mc);
    virtual ~ProcessorWithScriptingContent();

    // What the owner answers ----------------------------------------------------------------

    /** The module this content belongs to (its id names the content in presets). */
    virtual Processor* getContentProcessor() = 0;

    /** The script side of the owner: its engine and its callback jobs. */
    virtual ScriptEngineOwner* getContentScriptOwner() = 0;

    /** The callback index of "onControl". */
    virtual int getControlCallbackIndex() const = 0;

    /** Whether the script defines its control callback. */
    virtual bool isControlCallbackDefined() const { return true; }

    /** The "ContentProperties" tree of the current device type kept with the script state; an
        invalid tree lets the content make one of its own. */
    virtual juce::ValueTree getContentPropertiesForDevice() { return {}; }

    /** The presets that "restoreAllControlsFromPreset" looks through: children with a
        "FileName" and one "Content" child per processor. */
    virtual juce::ValueTree getPresetCollection() const { return {}; }

    /** The folder that relative preset names of "storeAllControlsAsPreset" resolve in; the
        product's "UserPresets/" folder by default. */
    virtual juce::File getUserPresetFolder() const;

    /** "makeFrontInterface" was called: the owner becomes the instrument's interface. */
    virtual void makeFrontInterface() {}

    /** Where the result of a control callback goes (the processor's last result). */
    virtual void setControlCallbackResult(const juce::Result& r);

    /** Tells the host that the parameter of that name changed, through the controller's plug-in. */
    virtual void sendHostParameterChange(const juce::String& parameterName, float value);

    virtual int getNumContentProperties() const;

    /** Suspends or resumes the timers of the interface's panels; resuming restarts each at the
        interval it last asked for. */
    void setTimersSuspended(bool shouldBeSuspended) override;

    virtual void controlCallback(ScriptingApi::Content::ScriptComponent* component, const juce::var& value);

    // What the user-preset handler asks ----------------------------------------------------

    bool isFrontInterface() const override;
    juce::String getInterfaceId() const override;
    juce::ValueTree exportInterfaceContent() override;
    void restoreInterfaceContent(const juce::ValueTree& contentState) override;
    juce::String getInterfaceControlName(int controlIndex) const override;

    // The content ---------------------------------------------------------------------------

    void createContent();
    ScriptingApi::Content* getScriptingContent() const noexcept { return content.get(); }
    MainController* getContentController() const noexcept { return controller; }

    float getControlValue(int index) const;
    void setControlValue(int index, float value);
    juce::Identifier getControlName(int index) const;
    int findControlIndex(const juce::Identifier& name) const;
    float getControlDefaultValue(int index) const;

    juce::Result runControlCallback(ScriptingApi::Content::ScriptComponent* component, const juce::var& value);
    juce::Result runCustomControlCallback(ScriptingApi::Content::ScriptComponent* component, const juce::var& value);

    /** Appends the content's "Content" state as a child of the tree. */
    void saveContent(juce::ValueTree& tree) const;
    void restoreContent(const juce::ValueTree& tree);

    /** The "value" of the stored control of that name; undefined when there is none. */
    juce::var getSavedControlValue(const juce::Identifier& name) const;

    void setStoredValues(const juce::ValueTree& values) { storedValues = values; }
    const juce::ValueTree& getStoredValues() const noexcept { return storedValues; }

    bool isObjectCreationAllowed() const noexcept { return objectCreationAllowed.load(); }
    void setObjectCreationAllowed(bool allowed) noexcept { objectCreationAllowed.store(allowed); }

    /** A restore is beginning: control callbacks queued for the scripting thread before it carry
        values it replaces, and run now they would put those values back into what it restored.
        They are dropped when their turn comes; the callbacks the restore queues itself run. */
    void dropQueuedControlCallbacks() noexcept { queuedCallbackEpoch.fetch_add(1); }
    uint32_t getQueuedCallbackEpoch() const noexcept { return queuedCallbackEpoch.load(); }

    /** Held while a queued callback runs, with the script lock: a restore drops under the same
        lock, so a callback that began before the drop ends before it, and one that had not
        begun finds it and stays out. */
    class ScopedQueuedCallback
    {
    public:
        ScopedQueuedCallback(ProcessorWithScriptingContent& p, uint32_t epochWhenQueued);

        bool shouldRun() const noexcept { return run; }

    private:
        std::optional<juce::ScopedLock> scriptLock;
        bool run = false;
    };

    /** The components as the processor's parameters. */
    class ContentParameterHandler : public ScriptParameterHandler
    {
    public:
        explicit ContentParameterHandler(ProcessorWithScriptingContent& p) : parent(p) {}

        juce::Identifier getParameterId(int index) const override { return parent.getControlName(index); }
        int getParameterIndexForIdentifier(const juce::Identifier& id) const override { return parent.findControlIndex(id); }
        int getNumParameters() const override { return parent.getNumContentProperties(); }
        void setParameter(int index, float newValue) override { parent.setControlValue(index, newValue); }
        float getParameter(int index) const override { return parent.getControlValue(index); }

    private:
        ProcessorWithScriptingContent& parent;
    };

    ContentParameterHandler& getContentParameterHandler() noexcept { return parameterHandler; }

    /** The last control-callback result; written by whichever thread ran the callback. */
    juce::Result getLastControlResult() const;

    /** True when the calling thread runs a callback batch: the panel is noted and repainted when
        the batch ends. False when it must paint as usual. */
    bool deferPaintToCallbackBatch(ScriptingApi::Content::ScriptPanel* panel);

    /** Holds the content processor's change messages while many controls change at once (a
        restore): its listeners, the widgets among them, refresh once when the outermost batch
        ends instead of once per control. */
    class ScopedChangeBatch
    {
    public:
        explicit ScopedChangeBatch(ProcessorWithScriptingContent* p);
        ~ScopedChangeBatch();

    private:
        ProcessorWithScriptingContent* owner;
        JUCE_DECLARE_NON_COPYABLE(ScopedChangeBatch)
    };

    /** Control callbacks that the audio thread handed on because the script lock was taken, lost
        ones beyond the queue's room counted. */
    int getNumHeldControlCallbacks() const noexcept { return heldCallbacks.numWaiting.load(); }
    int getNumLostControlCallbacks() const noexcept { return heldCallbacks.numLost.load(); }

    /** Lets the control callbacks that run at once on this thread while it lives share one hold
        of the script lock (a restore runs one per control): the lock is taken before the first
        of them and let go when the outermost batch ends. Callbacks on other threads, or queued
        for the scripting thread, take it as always. Panels that these callbacks repaint paint
        once each when the batch ends, in the order of their first request. */
    class ScopedCallbackBatch
    {
    public:
        explicit ScopedCallbackBatch(ProcessorWithScriptingContent* p);
        ~ScopedCallbackBatch();

    private:
        ProcessorWithScriptingContent* owner = nullptr;
        JUCE_DECLARE_NON_COPYABLE(ScopedCallbackBatch)
    };

    // A restore's control callbacks ---------------------------------------------------------

    /** Where the control callbacks of a restore go when they run at once on the calling thread,
        inside the callback batch it owns (not queued for the scripting thread, not handed on by
        the audio thread): settled once per restore, while the batch holds the script lock. */
    struct BatchedCallbacks
    {
        bool runAtOnce = false;
        MivoJavascriptEngine* engine = nullptr; // null when no script callback would run
        int callbackIndex = -1;
    };

    BatchedCallbacks getBatchedCallbacks();

    /** The control path of a number for a component that takesOnlyTheControlCallback(), with
        the target's runAtOnce true: the script's control callback with (component, value), the
        component given as the var that holds it. */
    void runBatchedControlCallback(const BatchedCallbacks& target, const juce::var& component, double value);

private:
    /** Runs f(engine, result) under the script lock with the callback time-out. */
    template <typename Function>
    juce::Result runWithScriptLock(const Function& f);
    void runOrQueue(bool custom, ScriptingApi::Content::ScriptComponent* component, const juce::var& value, bool onMessageThread);
    void sendContentChange(bool onMessageThread);
    bool holdForLaterIfLockTaken(bool custom, ScriptingApi::Content::ScriptComponent* component, const juce::var& value);

    // Host automation, MIDI learn and macros set controls on the audio thread, which never waits
    // for the script lock: when it is taken, the callback goes to the message thread and on to
    // the scripting thread; later changes queue behind it so callbacks keep their order.
    struct HeldControlCallbacks : public LockfreeAsyncUpdater
    {
        struct Entry
        {
            ScriptingApi::Content::ScriptComponent* component = nullptr;
            double value = 0.0;
            bool custom = false;
            uint32_t epoch = 0; // a restore begun since drops it
        };

        static constexpr int queueSize = 256;

        explicit HeldControlCallbacks(ProcessorWithScriptingContent& p) : owner(p) {}
        void handleAsyncUpdate() override;

        ProcessorWithScriptingContent& owner;
        LockfreeQueue<Entry> queue { queueSize, LockfreeQueue<Entry>::Producers::many, LockfreeQueue<Entry>::Pages::touchedAtCreation };
        std::atomic<int> numWaiting { 0 }, numLost { 0 };
    };

    MainController* controller;
    std::atomic<bool> objectCreationAllowed { false };
    std::atomic<uint32_t> queuedCallbackEpoch { 0 };
    std::atomic<int> changeBatchDepth { 0 };
    std::atomic<bool> changeHeld { false };
    juce::ValueTree storedValues { MIVO_STATIC_ID("Content") };
    juce::ReferenceCountedObjectPtr<ScriptingApi::Content> content;
    ContentParameterHandler parameterHandler { *this };
    juce::CriticalSection resultLock;
    juce::Result lastControlResult = juce::Result::ok();
    std::atomic<bool> lastControlResultFailed { false };

    // The thread of the outermost callback batch, and its hold of the script lock.
    std::atomic<void*> callbackBatchThread { nullptr };
    std::optional<juce::ScopedLock> callbackBatchLock;

    // Only the batch's own thread touches it.
    std::vector<juce::WeakReference<ScriptingApi::Content::ScriptPanel>> deferredPaints;

    HeldControlCallbacks heldCallbacks { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE(ProcessorWithScriptingContent)
};
} // namespace mivo

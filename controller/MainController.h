#pragma once

#include "controller/EngineLocks.h"
#include "controller/TempoListener.h"
#include "controller/fonts/FontRegistry.h"
#include "controller/services/JobQueue.h"
#include "controller/services/OverlayMessages.h"
#include "controller/services/ScriptCompileBroadcaster.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/events/EventIdHandler.h"
#include "toolkit/events/MivoEventBuffer.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
#include "toolkit/time/MasterClock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace juce::dsp
{
template <typename SampleType>
class Oversampling;
}

namespace mivo
{
class ModulatorSynthChain;
struct MacroManager;
class ModuleStateManager;
class ControllerPresetAccess;
class UserPresetHandler;
class ControlledObject;
class CustomKeyboardState;
class AutoSaver;
class BufferPreviewHandler;
class BufferPreviewListener;
class LottieManagerHolder;
class RLottieManager;
class UpdateDispatcher;
class PooledUIUpdater;
class DebugLogger;
class GlobalSettingManager;
class FrontendHandler;
class MacroControlBroadcaster;
class MidiControllerAutomationHandler;
class CustomAutomationSlotList;
class AutomationCableRegistry;
class ModuleTreeHooks;
class ControllerModuleHooks;
class PoolCollection;
class ExpansionHandler;
class ProjectDocDatabaseHolder;

/** The central object of one plug-in instance: it owns the engine's locks, its thread
    identity and kill state, the audio block entry and the handlers every module reaches
    through ControlledObject.

    The plug-in's processor derives from it (and from the settings owner, GlobalSettingManager)
    and owns the root synth chain.
*/
class MainController : public GlobalScriptCompileBroadcaster,
                       public OverlayMessageBroadcaster
{
public:
    class KillStateHandler;
    class BlockSizeAdapter;
    class LockFreeDispatcher;
    class CodeHandler;

    static constexpr int defaultMaximumBlockSize = 512;

    MainController();
    virtual ~MainController();

    virtual ModulatorSynthChain* getMainSynthChain() = 0;
    virtual const ModulatorSynthChain* getMainSynthChain() const = 0;

    /** The host's play head; none here: the plug-in's processor, which has the host's, gives it. */
    virtual juce::AudioPlayHead* getHostPlayHead();

    /** The product's own pools and the expansion handler, owned by the plug-in's processor
        (null in a bare controller: audio-file slots then load nothing). */
    virtual PoolCollection* getProductPoolCollection() { return nullptr; }
    virtual ExpansionHandler* getExpansionHandlerIfCreated() { return nullptr; }

    KillStateHandler& getKillStateHandler() noexcept { return *killStateHandler; }
    const KillStateHandler& getKillStateHandler() const noexcept { return *killStateHandler; }
    BlockSizeAdapter& getBlockSizeAdapter() noexcept { return *blockSizeAdapter; }
    LockFreeDispatcher& getLockFreeDispatcher() noexcept { return *dispatcher; }
    CodeHandler& getConsoleHandler() noexcept { return *codeHandler; }

    // Services -------------------------------------------------------------------------

    CustomKeyboardState& getKeyboardState() noexcept { return *keyboardState; }
    void setKeyboardColour(int key, juce::Colour colour);
    void setStoredKeyNumber(int number);

    AutoSaver& getAutoSaver() noexcept { return *autoSaver; }
    DebugLogger& getDebugLogger() noexcept { return *debugLogger; }

    /** Where the engine's jobs show their progress: the overlay of the open editor, if any. */
    JobQueue& getProgressWindowHolder() noexcept { return progressWindowHolder; }

    /** Loads, steps and saves user presets and applies them with the voices silenced. */
    UserPresetHandler& getUserPresetHandler() noexcept { return *userPresetHandler; }

    /** The macro settings of the root chain whose macros are in use. */
    MacroManager& getMacroManager() noexcept { return *macroManager; }

    // Automation ---------------------------------------------------------------------------

    /** MIDI learn and the controller assignments ("MidiAutomation"), with the MPE data. */
    MidiControllerAutomationHandler& getMidiControllerAutomationHandler() noexcept { return *midiControllerAutomation; }
    bool hasMidiControllerAutomationHandler() const noexcept { return midiControllerAutomation != nullptr; }

    /** The custom automation slots of the interface's own data model. */
    CustomAutomationSlotList& getCustomAutomationSlots() noexcept { return *customAutomationSlots; }

    /** The cables custom automation slots connect to. */
    AutomationCableRegistry& getAutomationCables() noexcept { return *automationCables; }

    /** The chain whose macros are in use (the root chain once it exists), or null. */
    MacroControlBroadcaster* getMacroChain() noexcept;

    /** The modules whose states a user preset stores and restores (and only those). */
    ModuleStateManager& getModuleStateManager() noexcept { return *moduleStateManager; }

    /** Custom fonts of the interface and the font lookup by name. */
    FontRegistry& getFontRegistry() noexcept { return *fonts; }
    juce::Result restoreCustomFonts(const juce::ValueTree& fontTree) { return fonts->restoreCustomFonts(fontTree); }
    juce::ValueTree getCustomFontTree() const { return fonts->getCustomFontTree(); }
    juce::Typeface::Ptr getCustomTypeface(const juce::String& name) const { return fonts->getCustomTypeface(name); }
    void fillCustomFontNames(juce::StringArray& names) const { fonts->fillCustomFontNames(names); }
    juce::Font getFontByName(const juce::String& name, float height) const { return fonts->getFontByName(name, height); }
    void setGlobalFont(const juce::String& name) { fonts->setGlobalFont(name); }
    juce::Font getGlobalFont() const { return fonts->getGlobalFont(); }

    /** The pooled 30 ms interface clock that objects fed from the audio thread post to (the events of
        tables, slider packs and audio files among them). */
    PooledUIUpdater* getPooledUIUpdater() noexcept { return audioThreadNotifications.get(); }

    /** The message-thread updater shared by interface objects that have no dispatcher of their own.
        Made on the first call (any thread but the audio thread): few instances ever have such an
        object, and the updater brings in its whole ring and runs a timer from the moment it exists. */
    UpdateDispatcher* getGlobalUIUpdater();

    /** Created and initialised on the first call. */
    juce::WeakReference<RLottieManager> getRLottieManager();

    /** The file handler of the product's own folders (owned by the sample manager). */
    FrontendHandler& getProjectHandler() noexcept;

    /** The settings owner the plug-in object also is; null for a controller that is not one. */
    GlobalSettingManager* getGlobalSettingManager() noexcept;

    /** One global setting ("EnableAutosave", ...). The frontend answers from its settings data;
        without one the key table's default is used. */
    virtual juce::var getGlobalSetting(const juce::Identifier& key) const;

    // Buffer preview ---------------------------------------------------------------------

    using PreviewCallback = std::function<void(int position)>;

    /** Plays a buffer on top of the output; long buffers start on the sample loading thread. */
    void startBufferPreview(const juce::AudioBuffer<float>& buffer, double sampleRate, PreviewCallback callback = {});
    void stopBufferPreview();
    /** The position in samples of the preview buffer, -1 when no preview runs. */
    int getPreviewPosition() const noexcept;
    void addPreviewListener(BufferPreviewListener* l);
    void removePreviewListener(BufferPreviewListener* l);
    BufferPreviewHandler& getBufferPreviewHandler() noexcept { return *previewHandler; }

    // Controlled objects -----------------------------------------------------------------

    void registerControlledObject(ControlledObject* o);
    void unregisterControlledObject(ControlledObject* o);
    /** Tells every registered object that still exists, in order, then empties the list. */
    void notifyRegisteredObjectsOfDeletion();
    int getNumRegisteredObjects() const;

    /** Interface controls report changes to the host only while this is set (and no
        ScopedHostUpdatesSuppressed lives on the calling thread); automation clears it around its
        writes. Several threads write it. */
    void setHostParameterUpdatesEnabled(bool shouldBeEnabled) noexcept { hostParameterUpdatesEnabled.store(shouldBeEnabled); }
    bool areHostParameterUpdatesEnabled() const noexcept;

    /** Keeps the calling thread's control changes from going back to the host while it lives.
        Per thread: a host write on one thread and a script change on another no longer switch
        each other's suppression off. Nests; allocation-free, so the audio thread may use it. */
    struct ScopedHostUpdatesSuppressed
    {
        ScopedHostUpdatesSuppressed() noexcept;
        ~ScopedHostUpdatesSuppressed() noexcept;
        JUCE_DECLARE_NON_COPYABLE(ScopedHostUpdatesSuppressed)
    };

    /** A script control marked as plug-in parameter changed: the plug-in tells its host. The
        text is the parameter's name or its control's; nothing without a plug-in. Any thread,
        the audio thread included (no identifier lookups there). */
    virtual void setScriptedPluginParameter(const juce::String& parameterName, float newValue)
    {
        juce::ignoreUnused(parameterName, newValue);
    }

    /** Queues a text for the console from any thread, the audio thread included. */
    void writeToConsole(const juce::String& text, int level = 0, const Processor* source = nullptr);

    // Locks ----------------------------------------------------------------------------

    /** The critical section of a lock type (the placeholder section for the message lock). */
    juce::CriticalSection& getLockForType(LockHelpers::Type t) noexcept;

    /** The processing lock, the one the audio callback try-enters for every block. */
    juce::CriticalSection& getLock() noexcept { return processingLock; }
    juce::CriticalSection& getIteratorLock() noexcept { return iteratorLock; }

    /** Set by the plug-in's destructor: from then on deferred work runs synchronously. */
    void setIsBeingDeleted() noexcept { beingDeleted.store(true); }
    bool isBeingDeleted() const noexcept { return beingDeleted.load(); }

    /** A diagnostic: may the calling thread change the module tree right now? */
    bool isSafeToChangeModules() const;

    // Audio ----------------------------------------------------------------------------

    /** Prepares the engine for a sample rate and a block size (already a multiple of 8). */
    void updateBufferSpecs(double sampleRate, int blockSize);

    /** One engine block: the length is a multiple of 8 and at most the processing block size. */
    void processBlockCommon(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    /** The audio thread, in a block that holds the processing lock, right before it renders: what
        had to wait for the lock is applied here, as the block renders anyway. Allocation-free. */
    virtual void blockHoldsProcessingLock() noexcept {}

    void setMaximumBlockSize(int numSamples);
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }
    int getHostBlockSize() const noexcept { return hostBlockSize; }
    double getHostSampleRate() const noexcept { return hostSampleRate; }
    int getProcessingBlockSize() const noexcept { return processingBlockSize.load(); }
    double getProcessingSampleRate() const noexcept { return processingSampleRate; }

    /** Set by the block-size adapter around the calls it makes. */
    void setSubBlockOffset(int offset) noexcept { subBlockOffset = offset; }
    int getSubBlockOffset() const noexcept { return subBlockOffset; }
    void setValidSampleCount(int numValid) noexcept { validSampleCount = numValid; }

    float getCpuUsage() const noexcept { return cpuUsage.load(); }
    double getUptime() const noexcept { return uptime.load(); }
    bool isPlaying() const noexcept { return playing.load(); }
    double getBpm() const noexcept { return bpm.load(); }
    /** The host's quarter-note position at the start of the current block. */
    double getLastPpqPosition() const noexcept { return lastPpqPosition.load(); }
    int getCurrentBlockLength() const noexcept { return currentBlockLength.load(); }
    bool takeMidiInputSeen() noexcept { return midiInputSeen.exchange(false); }

    /** The next block starts with an all-notes-off and an empty event buffer. */
    void allNotesOff() noexcept { allNotesOffPending.store(true); }

    /** The global tempo setting (owned by the machine settings); −1 or less means unset. */
    void setGlobalTempoSource(const double* globalBpm) noexcept;
    /** Applies a new host tempo through the tempo rules of the audio block. */
    void setHostBpm(double newHostBpm);
    void setLinkTempoToSyncMode(bool shouldLink) noexcept;

    MasterClock& getMasterClock() noexcept { return masterClock; }

    /** The factor every MIDI player of the instance multiplies into its playback speed. */
    void setGlobalMidiPlaybackRatio(double newRatio) noexcept { globalMidiPlaybackRatio.store(newRatio); }
    double getGlobalMidiPlaybackRatio() const noexcept { return globalMidiPlaybackRatio.load(); }

    /** The pitch ratio that scripts set for the whole instance (1 = none). */
    void setGlobalPitchFactor(double newRatio) noexcept { globalPitchFactor.store(newRatio); }
    double getGlobalPitchFactor() const noexcept { return globalPitchFactor.load(); }

    /** Outgoing MIDI: events added here (timestamps relative to the next block) go to the host. */
    void addOutgoingMidiEvent(const MivoEvent& e);

    /** Registers the listener once, then tells it (again, when it was there already) the last
        tempo, signature and transport state. */
    void addTempoListener(TempoListener* l);
    void removeTempoListener(TempoListener* l);
    void addBeatListener(TempoListener* l);
    void removeBeatListener(TempoListener* l);

    /** The event buffer of the block being rendered (valid on the audio thread). */
    const MivoEventBuffer& getMasterEventBuffer() const noexcept { return masterEventBuffer; }
    EventIdHandler& getEventIdHandler() noexcept { return eventIdHandler; }

    LambdaBroadcaster<double, int> processingSpecsBroadcaster;
    LambdaBroadcaster<int> blockLengthBroadcaster;

    // Samples, module changes, oversampling, module-tree loads, scripts ------------------------

    class SampleManager;
    class ProcessorChangeHandler;
    class AsyncModuleHandler;

    /** The "Sample Loading Thread", its deferred calls and the product's file handler. */
    SampleManager& getSampleManager() noexcept { return *sampleManager; }
    ProcessorChangeHandler& getProcessorChangeHandler() noexcept { return *processorChangeHandler; }
    AsyncModuleHandler& getAsyncModuleHandler() noexcept { return *asyncModuleHandler; }

    /** What the module tree calls: change messages, deferred deletion, the undo manager. */
    ModuleTreeHooks* getModuleTreeHooks() noexcept;

    void sendProcessorChangeMessage(Processor* p, int eventType);

    /** A user touched a control since the last preset was cleared. */
    void markChangedByUser() noexcept { changedByUser.store(true); }
    bool hasBeenChangedByUser() const noexcept { return changedByUser.load(); }

    /** Control changes; a new transaction begins every 500 ms. */
    juce::UndoManager* getControlUndoManager() noexcept { return &controlUndoManager; }

    /** Cleared while MIDI automation is restored from a host state. */
    bool isSoftBypassEnabled() const noexcept { return softBypassEnabled.load(); }
    void setSoftBypassEnabled(bool shouldBeEnabled) noexcept { softBypassEnabled.store(shouldBeEnabled); }

    /** Empties the module tree and what belongs to a preset, with the voices silenced (at once
        while the controller is being deleted). */
    void clearPreset();

    /** With resetVoices the sound generators are reset on the loading thread before the next
        block starts with an all-notes-off. */
    void allNotesOff(bool resetVoices);

    /** The voices sounding in the root chain. */
    int getNumActiveVoices() const;

    /** 1, 2, 4 or 8: renders at that multiple of the host rate. Runs with the voices silenced. */
    void setOversamplingFactor(double factor);
    int getOversamplingFactor() const noexcept { return oversamplingFactor.load(); }

    /** The rate below which the engine oversamples (0 = never); 1 to 384000. */
    void setMinimumProcessingSampleRate(double minimumRate);
    double getMinimumProcessingSampleRate() const noexcept { return minimumProcessingSampleRate; }

    /** Replaces the module tree with a "SynthChain" tree on the loading thread; false (and a
        message) for any other tree. */
    bool loadContainerPreset(const juce::ValueTree& tree);
    void scheduleModuleTreeLoad(const juce::ValueTree& tree);

    /** The reload itself: clear, build, compile, prepare, restore automation and macros. A
        failing stage stops the load, restores the loading flags, reports the error and still
        tells the preset-load listeners. */
    juce::Result loadPresetFromValueTree(const juce::ValueTree& tree);
    bool isBuildingModuleTree() const noexcept { return buildingModuleTree.load(); }

    /** Raised by whoever builds a module tree outside a reload (the plug-in at start-up). */
    void setBuildingModuleTree(bool isBuilding) noexcept { buildingModuleTree.store(isBuilding); }

    /** True on a thread that builds the instance while its host goes on: nothing shows the
        instance yet, and the thread must not wait for the message thread, which the host may
        be holding while it waits for the build. */
    virtual bool isBuildingInBackground() const noexcept { return false; }

    /** Connects every global modulator below root whose stored connection waits for the whole
        tree; a failed connection keeps its text. Answers the number connected. */
    int connectPendingGlobalModulators(Processor* root);

    /** "EnableCallstack" and "CompileTimeout" (at least 2 s) of the global settings. */
    bool isCallstackEnabled() const;
    double getCompileTimeout() const;
    void applyCallstackSetting();

    /** Compiles every script processor below root (after a module tree was built). */
    void compileAllScripts(Processor* root);

    /** Recompiles every script of the instrument and applies the default preset again. */
    void recompileAllScripts();

    /** The scripts' "Globals" object and the object every script shares. */
    juce::DynamicObject* getGlobalVariableObject() noexcept { return globalVariableObject.get(); }
    juce::DynamicObject* getSharedScriptObject() noexcept { return sharedScriptObject.get(); }

    /** Shows a message box; the plug-in's editor overrides it, the default writes to the console. */
    virtual void showMessageBox(const juce::String& title, const juce::String& text, int iconType);

    /** The scripting thread. The scripting layer makes it on first use; the controller stops it
        first when it goes, before the threads and handlers the scripts reach. */
    struct ScriptThread
    {
        virtual ~ScriptThread() = default;
        /** Ends the thread and drops the work it still holds. */
        virtual void stop() = 0;

        /** The thread may start with its first work; an audio thread cannot start it, so it starts
            when the engine is prepared for audio, and the controller's timer starts it for work that
            such a thread queued before any preparation. */
        virtual void startBeforeAudio() {}
        virtual void startForWaitingWork() {}
    };

    /** Null until made. */
    ScriptThread* getScriptThread() const noexcept { return scriptThread.load(); }

    /** The thread, made by the function when there is none yet (any thread; made once). */
    ScriptThread& getOrCreateScriptThread(const std::function<std::unique_ptr<ScriptThread>()>& create);

    /** The interface edit selection of the scripting layer: one per instance, made by that layer
        on first use (message thread), deleted with the controller. */
    struct EditSelection
    {
        virtual ~EditSelection() = default;
    };

    /** Null until made. */
    EditSelection* getEditSelection() const noexcept { return editSelection.get(); }
    EditSelection& getOrCreateEditSelection(const std::function<std::unique_ptr<EditSelection>()>& create);

    /** The scripts' processor of the product's interface: the first script MIDI processor of
        the tree, in tree order, whose script made it the front interface; null when none did. */
    ScriptProcessorSeam* getInterfaceScriptProcessor();

    /** The project's documentation, made on the first request, which also builds its database
        once (message thread); deleted with the controller. */
    ProjectDocDatabaseHolder* getDocumentationHolder();
    ProjectDocDatabaseHolder* getProjectDocHolder() { return getDocumentationHolder(); }

private:
    void storeSuspendedNoteOffs(const juce::MidiBuffer& midi) noexcept;
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples);
    void handleTransport(int numSamples, double& hostBpm);
    void handleTempo(double hostBpm, const juce::AudioPlayHead::PositionInfo& info);
    void sendOutgoingMidi(juce::MidiBuffer& midi, int numSamples);
    void storeLastPosition(const juce::AudioPlayHead::PositionInfo& info) noexcept;
    void logRefusedLocks();
    bool enterScriptLockForOfflineBlock();

    /** The controller's half-second chores on the message thread: one timer for all, since each
        timer an instance starts wakes JUCE's timer thread as it is made. */
    struct ControllerTimer : public juce::Timer
    {
        explicit ControllerTimer(MainController& o) : owner(o) {}
        void timerCallback() override;
        MainController& owner;
    };

    std::atomic<bool> beingDeleted { false };
    std::atomic<double> uptime { 0.0 };
    MasterClock masterClock;

    int validSampleCount = 0;
    juce::CriticalSection processingLock, iteratorLock;
    bool offlineScriptWaitTimedOut = false; // audio thread only

    // Held here until the scripting pool and the sample manager bring their own sections.
    juce::CriticalSection scriptLock, sampleLock;

    std::unique_ptr<BlockSizeAdapter> blockSizeAdapter;
    std::unique_ptr<CodeHandler> codeHandler;

    MivoEventBuffer suspendedNoteOffs;
    MivoEventBuffer masterEventBuffer;
    ReadWriteSpinLock outgoingLock;
    MivoEventBuffer outgoingEvents;
    EventIdHandler eventIdHandler;

    std::unique_ptr<LockFreeDispatcher> dispatcher;
    std::unique_ptr<CustomKeyboardState> keyboardState;
    std::unique_ptr<PooledUIUpdater> audioThreadNotifications;

    juce::AudioBuffer<float> multiChannelBuffer;
    int maximumBlockSize = defaultMaximumBlockSize;
    std::atomic<int> oversamplingFactor { 1 }; // the audio thread reads it while the loading thread sets it
    int hostBlockSize = 0;
    double hostSampleRate = 0.0;

    std::unique_ptr<KillStateHandler> killStateHandler;

    // Processing figures.
    std::atomic<int> processingBlockSize { -1 };
    std::atomic<int> cpuReferenceBlockSize { 0 };
    std::atomic<int> currentBlockLength { 0 };
    juce::AudioPlayHead::PositionInfo lastPosInfo;
    double noGlobalTempo = -1.0;
    const double* globalTempo = &noGlobalTempo;
    int subBlockOffset = 0;
    bool linkTempoToSyncMode = false;

    std::once_flag globalUIUpdaterMade;
    std::unique_ptr<UpdateDispatcher> globalUIUpdater;
    std::unique_ptr<LottieManagerHolder> lottieManager;
    std::unique_ptr<AutoSaver> autoSaver;
    std::unique_ptr<DebugLogger> debugLogger;
    JobQueue progressWindowHolder;
    std::unique_ptr<BufferPreviewHandler> previewHandler;
    std::unique_ptr<FontRegistry> fonts;
    std::unique_ptr<MacroManager> macroManager;
    std::unique_ptr<ModuleStateManager> moduleStateManager;
    std::unique_ptr<ControllerPresetAccess> presetAccess;
    std::unique_ptr<UserPresetHandler> userPresetHandler;

    // Automation: built after the preset handler, whose state managers they are.
    void createAutomation();
    std::unique_ptr<AutomationCableRegistry> automationCables;
    std::unique_ptr<CustomAutomationSlotList> customAutomationSlots;
    std::unique_ptr<MidiControllerAutomationHandler> midiControllerAutomation;

    ReadWriteSpinLock listenerLock;
    juce::Array<juce::WeakReference<TempoListener>> tempoListeners, beatListeners;

    // What a newly added tempo listener is told; written by the audio thread.
    std::atomic<int> lastNumerator { 4 }, lastDenominator { 4 };
    std::atomic<double> lastPpqPosition { 0.0 };

    juce::CriticalSection registeredObjectLock;
    juce::Array<juce::WeakReference<ControlledObject>> registeredObjects;

    int numRefusedLocksLogged = 0;
    ControllerTimer controllerTimer { *this };

    std::atomic<float> cpuUsage { 0.0f };
    std::atomic<bool> hostParameterUpdatesEnabled { true };
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> globalMidiPlaybackRatio { 1.0 };
    std::atomic<double> globalPitchFactor { 1.0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> allNotesOffPending { false };
    std::atomic<bool> midiInputSeen { false };
    double processingSampleRate = -1.0;
    std::atomic<double> blockStartTime { 0.0 };

    // Samples, module changes, oversampling, module-tree loads, scripts ------------------------

    void checkOversampling();
    void clearPresetNow();
    void renderOversampled(juce::AudioBuffer<float>& view, int numSamples);

    std::unique_ptr<SampleManager> sampleManager;
    std::unique_ptr<ProcessorChangeHandler> processorChangeHandler;
    std::unique_ptr<AsyncModuleHandler> asyncModuleHandler;
    std::unique_ptr<ControllerModuleHooks> moduleTreeHooks;
    juce::UndoManager controlUndoManager { 30000, 30 };
    juce::UndoManager secondUndoManager { 30000, 30 };
    std::atomic<bool> softBypassEnabled { true };
    std::atomic<bool> changedByUser { false };
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    double minimumProcessingSampleRate = 0.0;
    std::atomic<bool> buildingModuleTree { false };
    juce::DynamicObject::Ptr globalVariableObject, sharedScriptObject;

    juce::SpinLock scriptThreadCreationLock;
    std::unique_ptr<ScriptThread> ownedScriptThread;
    std::atomic<ScriptThread*> scriptThread { nullptr };
    std::unique_ptr<EditSelection> editSelection;

    // Deleted where the holder's type is known, so that this header needs only its name.
    struct DocumentationHolderDeleter
    {
        void operator()(ProjectDocDatabaseHolder* h) const;
    };

    std::unique_ptr<ProjectDocDatabaseHolder, DocumentationHolderDeleter> documentationHolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MainController)
    JUCE_DECLARE_NON_COPYABLE(MainController)
};
} // namespace mivo

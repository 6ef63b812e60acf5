#pragma once

#include "controller/MainController.h"
#include "frontend/PluginParameterProcessor.h"
#include "controller/files/AudioProcessorDriver.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace mivo
{
class ProcessorWithScriptingContent;
class ModulatorSynthChain;
class PoolCollection;
class ScriptedControlAudioParameter;
class ExpansionHandler;

/** The message thread held between two messages by a thread that takes an instance apart, from
    the step of the destructor that asks for it to the end of the instance's last base class: no
    timer or asynchronous callback of the instance runs meanwhile, and none that was stopped on the
    way can start. A host that holds the message manager's lock itself (JUCE's wrapper does, when the
    component lets go of the instance) already does the same. */
class TeardownMessageThreadHold
{
protected:
    TeardownMessageThreadHold() = default;
    ~TeardownMessageThreadHold();

    /** Holds the message thread unless this is the message thread or it is held already; gives up
        after holdTimeoutMs when the message thread serves nothing (a host's run loop it blocks). */
    void holdMessageThread();

public:
    static constexpr int holdTimeoutMs = 5000;

private:
    std::unique_ptr<juce::MessageManager::Lock> lock;

    JUCE_DECLARE_NON_COPYABLE(TeardownMessageThreadHold)
};

/** The plug-in's audio processor as the host sees it, and at the same time the engine's
    controller for this instance. It owns the root synth chain, the product's pools and the
    expansion handler, builds the module tree from the product data and hands every host block
    to the controller through the block-size adapter, so host blocks of any length reach the
    engine as multiples of 8. */
class FrontendProcessor : private TeardownMessageThreadHold,
                          public PluginParameterAudioProcessor,
                          public AudioProcessorDriver,
                          public MainController
{
public:
    /** What one preparation handed the engine. */
    struct PrepareReport
    {
        double hostSampleRate = 0.0;
        int hostBlockSize = 0;
        bool blockSizeRounded = false;
        /** The block size the controller was prepared with (a multiple of 8, at most its maximum). */
        int controllerBlockSize = 0;
        int processingBlockSize = 0;
        double processingSampleRate = 0.0;
    };

    static constexpr const char* rootChainId = "Master Chain";
    static constexpr int rootChainVoices = 256;
    static constexpr int suspendDelayMs = 500;
    /** Tries (a millisecond apart) a getState on the message thread makes for the script lock. */
    static constexpr int stateScriptLockAttempts = 2000;

    /** Builds the instance from the product data. The streams (each may be null) go to the
        pools, which keep them; a missing one is read from its fallback file in the product's
        application-data folder. */
    FrontendProcessor(const juce::ValueTree& moduleTree, juce::InputStream* imageData, juce::InputStream* audioData,
                      juce::InputStream* sampleMapData, juce::InputStream* midiData, const juce::ValueTree* externalFiles);

    /** An instance without product data: an empty module tree and no pool streams. */
    FrontendProcessor();

    /** What an instance is built from, and what its creator does with it once it is built (in
        a background build; the creator of an instance built in the constructor does it itself). */
    struct Creation
    {
        juce::ValueTree moduleTree, externalFiles;
        bool hasExternalFiles = false;
        std::unique_ptr<juce::InputStream> imageData, audioData, sampleMapData, midiData;
        std::function<void(FrontendProcessor&)> finish;
    };

    using ParameterPlan = std::vector<ScriptedControlAudioParameter::Description>;

    /** Without a plan, builds the instance here, as the constructor above does. With one (the
        host parameters of a built instance of the same product), publishes those parameters at
        once and builds on the process's build thread while the host sets up the rest, the
        creation's finish included: every entry point that needs the built instance waits for it,
        and the parameters join their controls when the build ends. */
    explicit FrontendProcessor(Creation creation, const ParameterPlan* plan = nullptr);

    /** Returns once the instance is built (at once when it was built in the constructor). */
    void waitUntilBuilt() const;
    bool isBuilt() const noexcept { return built.load(std::memory_order_acquire); }

    /** True on the build thread while it builds this instance. */
    bool isBuildingInBackground() const noexcept override;

    /** The host parameters as a further instance can publish them before it is built; nothing
        when they cannot be (parameters of custom automation slots, or a control that no longer
        publishes itself). */
    std::optional<ParameterPlan> describeParameters() const;

    ~FrontendProcessor() override;

    // juce::AudioProcessor ---------------------------------------------------------------

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    /** A deactivation: the instrument starts from silence at the next activation. Runs the
        reset at once, on the host's thread (no block runs while the plug-in is inactive). */
    void releaseResources() override;

    /** Voices, effect tails and delay lines, the MIDI players' positions and the events waiting
        for later blocks start from silence: at once on the message thread, else (a host that
        stops processing on its audio thread) at the start of the next block, allocation-free. */
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** A reset the block could not take before it (another thread held the lock a moment, and an
        offline block waited for it) is taken here, so the block renders from silence. */
    void blockHoldsProcessingLock() noexcept override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** The wrapper's listeners hear the processor through a gate. A host takes its controller
        apart on its own thread while the plug-in's message thread may be telling it of a change:
        once removeListener returns, nothing of that listener runs on the message thread or will. */
    void addListener(juce::AudioProcessorListener* listener) override;
    void removeListener(juce::AudioProcessorListener* listener) override;

    /** Calls the function with each listener added and not removed, behind the same gate. */
    void forEachListener(const std::function<void(juce::AudioProcessorListener&)>& f);

    // mivo::MainController ---------------------------------------------------------------

    ModulatorSynthChain* getMainSynthChain() override;
    const ModulatorSynthChain* getMainSynthChain() const override;
    juce::AudioPlayHead* getHostPlayHead() override { return getPlayHead(); }

    // Product data -----------------------------------------------------------------------

    /** Restores a pool from a stream (kept by the pool) or, without one, from the named file in
        the application-data folder. Types: 0 audio files, 1 images, 2 sample maps, 3 MIDI files. */
    void loadResourcePool(juce::InputStream* input, int poolType, const juce::String& fallbackFileName);

    PoolCollection& getPoolCollection() noexcept { return *pools; }
    ExpansionHandler& getExpansionHandler() noexcept { return *expansionHandler; }
    PoolCollection* getProductPoolCollection() override { return pools.get(); }
    ExpansionHandler* getExpansionHandlerIfCreated() override { return expansionHandler.get(); }

    /** The ids and types of the modules of the product tree whose module type is not available. */
    const juce::StringArray& getSkippedModules() const noexcept { return skippedModules; }

    /** The default user preset from the external files (invalid when there is none). */
    const juce::ValueTree& getDefaultPreset() const noexcept { return defaultPreset; }

    /** The scripts the interface script includes ("ExternalScripts"). */
    const juce::ValueTree& getExternalScripts() const noexcept { return externalScripts; }
    const juce::ValueTree& getMarkdownDocs() const noexcept { return markdownDocs; }

    // Editors and timers -----------------------------------------------------------------

    void noteEditorOpened();
    void noteEditorClosed();
    int getNumOpenEditors() const noexcept { return numOpenEditors.load(); }

    /** With an editor open the box shows over it; without one only the console hears of it. */
    void showMessageBox(const juce::String& title, const juce::String& text, int iconType) override;

    /** The "OPEN_GL" value of the device settings read at construction. */
    bool isOpenGLEnabled() const noexcept { return useOpenGL; }

    /** The size of the interface at scale 1: the interface script's, or the product's own
        size while no interface script processor runs. */
    juce::Point<int> getInterfaceSize() const;

    /** The processor whose interface the editor shows: the first front interface of the tree. */
    ProcessorWithScriptingContent* getInterfaceContentProcessor() const;

    /** Tells the host of a script control's change (every host parameter of that name). */
    void setScriptedPluginParameter(const juce::String& parameterName, float newValue) override;
    void applySuspendState();
    bool isSuspendRequested() const noexcept { return suspendUpdater.requested; }
    bool areTimersSuspended() const noexcept { return timersSuspended; }

    /** Tells the listed managers too whenever the engine's timers are suspended or resumed. */
    void addSuspendableTimerManager(SuspendableTimer::Manager* m) { timerManagers.addIfNotAlreadyThere(m); }
    void removeSuspendableTimerManager(SuspendableTimer::Manager* m) { timerManagers.removeAllInstancesOf(m); }

    // State ------------------------------------------------------------------------------

    /** The state chunk as a tree: root "ControlData". */
    juce::ValueTree exportState();

    /** Restores from a chunk tree; a tree that is not "ControlData" changes nothing. */
    bool restoreState(const juce::ValueTree& state);

    int getStoredProgram() const noexcept { return currentProgram; }

    /** The root chain's MIDI channel filter: bit 0 all channels, bit n MIDI channel n. */
    int getMidiChannelFilterData() const;
    void setMidiChannelFilterData(int data);

    double getHostTempo() const noexcept { return globalBPM; }

    /** True when the path names an existing ".preset" file inside the user-preset folder or an
        expansion's user-preset folder, links resolved. */
    bool isAcceptedUserPresetPath(const juce::String& path) const;

    // Diagnostics ------------------------------------------------------------------------

    PrepareReport getPrepareReport() const;

    /** The report of the latest preparation of any instance in this process: the plug-in
        module hands it to test hosts, which cannot reach an instance's controller. */
    static PrepareReport getLastPrepareReportOfAnyInstance();

    /** The module is left while this instance lives (its host kept a reference to it): the build
        is waited for and the scripting and loading threads end, with nothing queued run. */
    void stopThreadsAtModuleExit();

protected:
    void settingsLoaded(bool doSampleCheck, bool samplesFoundInFile) override;

    /** One host parameter per control marked "isPluginParameter", in component order. */
    void addInterfaceParameters() override;

private:
    struct GatedListener;

    // A wrapper's controller and a host's own listener.
    static constexpr int numGatedListenerSlots = 4;
    void addGatedListenerSlots();
    void removeGatedListenerSlots();

    juce::CriticalSection listenerGate;
    // Kept until the end: a removed one may still be on the stack of the thread that removed it.
    std::vector<std::unique_ptr<GatedListener>> gatedListeners;

    struct SuspendUpdater : public juce::Timer
    {
        explicit SuspendUpdater(FrontendProcessor& o) : owner(o) {}

        void timerCallback() override
        {
            owner.applySuspendState();
            stopTimer();
        }

        FrontendProcessor& owner;
        std::atomic<bool> requested { false }; // set by the host's thread, applied by the message thread
    };

    /** Host values that still wait for their thread reach their controls on this one. */
    void applyPendingHostValues();

    /** Waits, so long, for the host values and control callbacks queued for the scripting
        thread before a save: the state holds what they set. */
    void waitForQueuedControlCallbacks();

    /** exportState() without the module states (its first child, when there is one). */
    juce::ValueTree exportStateWithoutModules();

    /** The constructor's work, on the thread that builds. */
    void build(Creation& creation);
    void buildOnBuildThread(Creation& creation);
    void bindPlannedParameters();

    void readDeviceSettingsFile();
    void createExpansions();
    void restoreExternalFiles(const juce::ValueTree& externalFiles);
    void buildModuleTree(const juce::ValueTree& moduleTree);
    juce::ValueTree removeUnavailableModules(const juce::ValueTree& moduleTree);

    std::unique_ptr<ModulatorSynthChain> rootChain;
    std::unique_ptr<PoolCollection> pools;

    // The host parameters that publish script controls, made once with the interface: a control's
    // change finds its parameters here instead of testing the type of every parameter.
    std::vector<ScriptedControlAudioParameter*> scriptedParameters;
    std::unique_ptr<ExpansionHandler> expansionHandler;

    SuspendUpdater suspendUpdater { *this };
    std::atomic<bool> timersSuspended { false };
    juce::Array<SuspendableTimer::Manager*> timerManagers;
    std::atomic<int> numOpenEditors { 0 }; // read by showMessageBox on any thread

    juce::StringArray skippedModules;
    juce::ValueTree defaultPreset, externalScripts, markdownDocs;

    /** The reset itself: the caller holds the engine's locks or renders the blocks. */
    void resetInstrument();

    /** The reset under the engine's locks, off the audio thread; left to the next block when
        this thread may not take them. */
    void resetUnderEngineLocks();

    bool blockSizeRounded = false;
    int currentProgram = 0;
    // Set once by the thread that builds, after which the instance is whole.
    std::atomic<bool> built { false };
    mutable std::mutex buildLock;
    mutable std::condition_variable buildCondition;
    const bool madeFromPlan;
    std::atomic<std::thread::id> builderThread {};

    std::atomic<bool> resetPending { false };        // a reset the next block runs
    std::atomic<bool> adapterResetPending { false }; // the adapter's part, which only blocks touch
    std::atomic<int> lastBlockMode { -1 };           // the last host block's: 1 offline, 0 real time, -1 none yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrontendProcessor)
};

/** Creates the plug-in's processor from the data embedded in the module: dictionaries, pools,
    external files and the module tree; then installs the embedded user presets, reads the
    settings and starts or holds audio. Failures reach the user as overlay messages; the
    processor is always returned.

    With mayBuildInBackground, an instance made after the first one built in full publishes the
    first one's host parameters and builds in the background (see the constructor with a plan);
    not when the calling thread is the message thread. */
FrontendProcessor* createFrontendProcessorFromEmbeddedData(bool mayBuildInBackground = false);

/** FrontendProcessor::stopThreadsAtModuleExit() for every instance that lives; how many did. */
int stopInstancesLeftAtModuleExit();

/** Opens one data block by index (a new stream the caller owns, or null). */
using BlockSource = std::function<juce::InputStream*(int)>;

/** The same creation from any source of blocks. */
FrontendProcessor* createFrontendProcessor(const BlockSource& openBlock);
} // namespace mivo

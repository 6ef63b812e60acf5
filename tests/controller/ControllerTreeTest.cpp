/*
 * Drives a controller through module tree reloads, change messages, module deletion, preset
 * clearing, settings and sample rate changes, and checks what listeners, flags and the root chain
 * see of them. The controller template owns its root chain and its settings, so a test chooses
 * whether the chain records calls, counts them or really builds its children. Results that are
 * ready on return are checked at once, while those that come through the message loop or the
 * loading thread are awaited with pumpUntil.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/ModuleHandlers.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/presets/UserPresetHandler.h"
#include "controller/samples/SampleManager.h"
#include "controller/services/ControllerServices.h"
#include "controller/settings/SettingsData.h"

using namespace mivo;
using KSH = MainController::KillStateHandler;

namespace
{
/** A root chain that records what the reload did while it restored, and fails on request. */
struct ReloadChain : public ModulatorSynthChain
{
    ReloadChain(MainController* mc) : ModulatorSynthChain(mc, "Root"), owner(*mc) {}

    // Writes a constant 0.5 instead of sound, so a test can compare the level that comes out of
    // the controller. Length and timestamps describe the latest block alone, because the list is
    // emptied before each block's events are added.
    void renderNextBlock(juce::AudioBuffer<float>& b, const MivoEventBuffer& events) override
    {
        lastRenderLength = b.getNumSamples();
        lastEventTimes.clear();

        for (const auto& e : events)
            lastEventTimes.push_back(e.getTimestamp());

        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(b.getWritePointer(c), 0.5f, b.getNumSamples());
    }

    // The voice methods are stubs: no voice is reported active and killing does nothing, so a test
    // sees no tail from this chain. Resets are counted because a reload is expected to cause at
    // least one.
    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override { ++numResets; }
    void prepareToPlay(double sampleRate, int blockSize) override
    {
        preparedRate = sampleRate;
        preparedBlock = blockSize;
    }

    // The base class is not called, so no child modules are built from the tree. An ID seen on the
    // chain after a load was therefore set by the code around this call, not by the restore
    // itself.
    void restoreFromValueTree(const juce::ValueTree& v) override
    {
        // Both values are taken before the possible throw, so a failing load records them too.
        messageDuringRestore = owner.getSampleManager().getCurrentPreloadMessage();
        buildingDuringRestore = owner.isBuildingModuleTree();

        // The exception is a plain juce::String. Its text is what the reload must hand on in its
        // result, on the console and in the overlay.
        if (v.hasProperty("fail"))
            throw juce::String(v["fail"].toString());
    }

    MainController& owner;
    juce::String messageDuringRestore;
    bool buildingDuringRestore = false;
    int numResets = 0, lastRenderLength = 0, preparedBlock = 0;
    double preparedRate = 0.0;
    std::vector<int> lastEventTimes;
};

/** A controller around the test's root chain, owning the settings the reload reads. */
template <typename RootChain>
struct TreeControllerWith : public MainController, public GlobalSettingManager
{
    // The chain takes a pointer to the controller, which is valid here because both base classes
    // are built before the members. The settings data is created last, in the body.
    TreeControllerWith() : chain(this) { createSettingsData(this); }
    ~TreeControllerWith() override
    {
        // This body runs while the chain still exists. Shutting down and cancelling the jobs here
        // keeps the loading thread from working on a chain that is destroyed right after it.
        getKillStateHandler().setState(KSH::ShutDown);
        getSampleManager().cancelAllJobs();
    }

    ModulatorSynthChain* getMainSynthChain() override { return &chain; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &chain; }

    juce::StringArray console()
    {
        // Messages are queued before they become lines, so the queue is drained first. Otherwise
        // text logged a moment ago could be absent from the result.
        getConsoleHandler().drainQueue();
        return getConsoleHandler().getConsoleLines();
    }

    RootChain chain;
};

using TreeController = TreeControllerWith<ReloadChain>;

/** The real root chain, which builds its children from the tree. */
struct PlainRootChain : public ModulatorSynthChain
{
    // Overrides nothing, so a load goes through the restore of ModulatorSynthChain, including its
    // handling of child modules.
    explicit PlainRootChain(MainController* mc) : ModulatorSynthChain(mc, "Root") {}
};

// Registering already makes one call, so a test that adds this listener starts at 1 and waits for
// 2 after a load.
struct CountingLoadListener : public MainController::LockFreeDispatcher::PresetLoadListener
{
    void onModuleTreeLoaded() override { ++calls; }
    int calls = 0;
};

// Keeps each delivery in order of arrival, so a test can tell one merged message from two separate
// ones. The pointers are there for comparison.
struct ChangeListener : public MainController::ProcessorChangeHandler::Listener
{
    void moduleListChanged(Processor* p, int type) override { received.push_back({ p, type }); }
    std::vector<std::pair<Processor*, int>> received;
};

// Looks for the text anywhere within a line, so callers can leave out whatever the console puts
// around it. Each call also drains the console queue.
bool consoleHas(TreeController& mc, const juce::String& text)
{
    for (const auto& line : mc.console())
        if (line.contains(text))
            return true;

    return false;
}
} // namespace

TEST(ModuleTreeReload, ContainerTreeIsLoadedInStagesAndListenersAreTold)
{
    TreeController mc;
    CountingLoadListener listener;
    mc.getLockFreeDispatcher().addPresetLoadListener(&listener);
    EXPECT_EQ(listener.calls, 1) << "a new listener starts from the current tree";

    juce::ValueTree tree("Processor");
    tree.setProperty("Type", "SynthChain", nullptr);

    // Kill state inactive: the reload runs at once on this thread.
    ASSERT_TRUE(mc.loadContainerPreset(tree));
    // The tree carries no ID property, so the chain ends up with this default and not with the
    // name Root it was constructed with.
    EXPECT_EQ(mc.chain.getId(), "MainSynthChain");
    EXPECT_EQ(mc.chain.messageDuringRestore, "Building modules...");
    EXPECT_TRUE(mc.chain.buildingDuringRestore);
    EXPECT_FALSE(mc.isBuildingModuleTree());
    // The text of the last stage stays in place after the load. Whether a load is still going on
    // is told by isPreloading, not by the message.
    EXPECT_EQ(mc.getSampleManager().getCurrentPreloadMessage(), "Compiling scripts...")
        << "not prepared yet: the audio stage is skipped";
    EXPECT_FALSE(mc.getSampleManager().isPreloading());
    EXPECT_GE(mc.chain.numResets, 1);

    // The call made at registration came at once, but the one for the load arrives through the
    // message loop and has to be pumped for.
    ASSERT_TRUE(test::pumpUntil([&]() { return listener.calls == 2; }));
    // The listener is declared after the controller and so is destroyed first. It has to leave the
    // list before that.
    mc.getLockFreeDispatcher().removePresetLoadListener(&listener);
}

TEST(ModuleTreeReload, PreparedEngineRunsTheAudioStage)
{
    TreeController mc;
    // Gives the engine a sample rate and block size before the load. Without them the reload ends
    // at the script stage, as in the test above.
    mc.updateBufferSpecs(48000.0, 256);

    juce::ValueTree tree("Processor");
    tree.setProperty("Type", "SynthChain", nullptr);
    tree.setProperty("ID", "Piano", nullptr);
    ASSERT_TRUE(mc.loadPresetFromValueTree(tree).wasOk());

    EXPECT_EQ(mc.chain.getId(), "Piano");
    // This message replaces the one of the script stage, which shows that the load went on to the
    // audio stage.
    EXPECT_EQ(mc.getSampleManager().getCurrentPreloadMessage(), "Initialising audio...");
    EXPECT_EQ(mc.chain.preparedRate, 48000.0);
    EXPECT_EQ(mc.chain.preparedBlock, 256);
}

TEST(ModuleTreeReload, NonContainerIsRefusedWithAMessage)
{
    TreeController mc;
    juce::ValueTree tree("Processor");
    tree.setProperty("Type", "ModulatorSynth", nullptr);

    // Two kinds of refusal are covered: a valid tree whose type is not a container, and an invalid
    // tree without any type.
    EXPECT_FALSE(mc.loadContainerPreset(tree));
    EXPECT_FALSE(mc.loadContainerPreset({}));
    EXPECT_TRUE(consoleHas(mc, "No valid container: This preset is not a container file"));
    // The restore writes this member as its first step, so the unchanged initial value shows that
    // the refusal came before the chain was touched.
    EXPECT_EQ(mc.chain.messageDuringRestore, "") << "nothing was loaded";
}

// A stage that throws must not leave the engine in its loading mode.
TEST(ModuleTreeReload, FailedReloadRestoresTheFlagsAndTellsEveryone)
{
    TreeController mc;
    auto& sm = mc.getSampleManager();
    CountingLoadListener listener;
    mc.getLockFreeDispatcher().addPresetLoadListener(&listener);

    juce::ValueTree tree("Processor");
    tree.setProperty("Type", "SynthChain", nullptr);
    // ReloadChain throws the text of this property from its restore, which is in the middle of the
    // load, after the building flag was set.
    tree.setProperty("fail", "unknown module type", nullptr);

    const auto result = mc.loadPresetFromValueTree(tree);

    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), "unknown module type");
    // The same flag is true while the chain restores, so this proves that the failure path puts it
    // back. The preloading flags must be back on return as well.
    EXPECT_FALSE(mc.isBuildingModuleTree());
    EXPECT_FALSE(sm.isPreloading());
    EXPECT_FALSE(sm.isPreloadingSkipped());
    EXPECT_TRUE(consoleHas(mc, "unknown module type"));
    // The result, the flags and the console can be read as soon as the call returns. The overlay
    // is awaited through the message loop.
    ASSERT_TRUE(test::pumpUntil([&]() { return mc.getCurrentOverlayState() == 12; }));
    EXPECT_TRUE(mc.getCurrentOverlayMessage().contains("unknown module type"));
    // One call from the registration and one for the failed load: listeners hear of the end of a
    // load even when it did not succeed.
    ASSERT_TRUE(test::pumpUntil([&]() { return listener.calls == 2; }));
    mc.getLockFreeDispatcher().removePresetLoadListener(&listener);
}

// The real root chain only logs a module it cannot create: the reload must still fail.
TEST(ModuleTreeReload, AnUnknownModuleTypeFailsTheReload)
{
    TreeControllerWith<PlainRootChain> mc;
    CountingLoadListener listener;
    mc.getLockFreeDispatcher().addPresetLoadListener(&listener);

    // Starts from the chain's own export, so the tree is valid in all respects but the module
    // added below and the failure can be put down to that one.
    auto tree = mc.chain.exportAsValueTree();
    auto effects = tree.getChildWithName("ChildProcessors").getChildWithProperty("Type", "EffectChain");
    ASSERT_TRUE(effects.isValid()) << tree.toXmlString();

    juce::ValueTree ghost("Processor");
    ghost.setProperty("Type", "NoSuchEffect", nullptr);
    ghost.setProperty("ID", "Ghost", nullptr);
    // The exported effect chain may come without a child list while it holds no effects, so the
    // list is created when it is absent.
    effects.getOrCreateChildWithName("ChildProcessors", nullptr).appendChild(ghost, nullptr);

    const auto result = mc.loadPresetFromValueTree(tree);

    EXPECT_TRUE(result.failed());
    // The error has to name the type that could not be created. The module's ID, Ghost, would not
    // tell a user what is lacking.
    EXPECT_TRUE(result.getErrorMessage().contains("NoSuchEffect")) << result.getErrorMessage();
    EXPECT_FALSE(mc.isBuildingModuleTree());
    EXPECT_FALSE(mc.getSampleManager().isPreloading());
    ASSERT_TRUE(test::pumpUntil([&]() { return mc.getCurrentOverlayState() == 12; }));
    EXPECT_TRUE(mc.getCurrentOverlayMessage().contains("NoSuchEffect"));
    ASSERT_TRUE(test::pumpUntil([&]() { return listener.calls == 2; }));
    mc.getLockFreeDispatcher().removePresetLoadListener(&listener);
}

TEST(ModuleTreeReload, ScheduledLoadRunsOnTheLoadingThreadWithVoicesSilenced)
{
    TreeController mc;
    auto& ksh = mc.getKillStateHandler();
    // Plays the part of the host's audio thread for the kill state handler. Once these calls
    // arrive the handler becomes active, and the load is no longer run at once on the calling
    // thread.
    test::CallbackThread audio("audio", [&]() { ksh.handleKillState(); });
    audio.startThread();
    ASSERT_TRUE(test::pumpUntil([&]() { return ksh.isActive(); }));

    juce::ValueTree tree("Processor");
    tree.setProperty("Type", "SynthChain", nullptr);
    tree.setProperty("ID", "Scheduled", nullptr);
    mc.scheduleModuleTreeLoad(tree);

    // The ID alone could be seen while later stages are still running, so the end of preloading is
    // awaited together with it.
    ASSERT_TRUE(test::pumpUntil([&]() { return mc.chain.getId() == "Scheduled" && ! mc.getSampleManager().isPreloading(); }, 5000));
    // The load holds a ticket while it needs the voices silent. The engine is back to normal when
    // the state is Clear and no ticket is pending.
    ASSERT_TRUE(test::pumpUntil([&]() { return ksh.getState() == KSH::Clear && ksh.getNumPendingTickets() == 0; }, 5000));
    audio.stopThread(2000);
}

TEST(ProcessorChanges, OnlyTheLastPendingMessageIsDelivered)
{
    TreeController mc;
    auto listener = std::make_unique<ChangeListener>();
    auto dead = std::make_unique<ChangeListener>();
    mc.getProcessorChangeHandler().addProcessorChangeListener(listener.get());
    mc.getProcessorChangeHandler().addProcessorChangeListener(dead.get());
    // Destroyed while still registered: the handler must notice this and pass over the entry when
    // it delivers.
    dead.reset();

    // Both messages are sent before the message loop runs. The second replaces the first, so type
    // 3 arrives and type 4 does not.
    mc.sendProcessorChangeMessage(&mc.chain, 4);
    mc.sendProcessorChangeMessage(&mc.chain, 3);

    ASSERT_TRUE(test::pumpUntil([&]() { return ! listener->received.empty(); }));
    // Gives a wrongly kept second message time to arrive. Without this the size could be checked
    // too early and pass by chance.
    test::pumpMessages(50);
    ASSERT_EQ(listener->received.size(), 1u);
    EXPECT_EQ(listener->received[0].first, &mc.chain);
    EXPECT_EQ(listener->received[0].second, 3);

    // The module tree reaches the handler through its hooks.
    mc.chain.clear();
    ASSERT_TRUE(test::pumpUntil([&]() { return listener->received.size() == 2; }));
    EXPECT_EQ(listener->received[1].second, 3);
    mc.getProcessorChangeHandler().removeProcessorChangeListener(listener.get());
}

TEST(AsyncModuleHandler, RemovedModulesAreDeletedOnTheMessageThreadOrAtOnceInTeardown)
{
    TreeController mc;
    // Ownership goes to removeAsync, so the test does not delete the module and follows it through
    // a weak reference.
    auto* later = new ReloadChain(&mc);
    juce::WeakReference<Processor> laterRef(later);

    mc.getAsyncModuleHandler().removeAsync(later);

    // On the message thread of a running engine the job may run at once: read it only while alive.
    if (auto* stillThere = laterRef.get())
        EXPECT_TRUE(stillThere->isPendingDelete());

    ASSERT_TRUE(test::pumpUntil([&]() { return laterRef.get() == nullptr; }));

    auto* now = new ReloadChain(&mc);
    juce::WeakReference<Processor> nowRef(now);
    mc.setIsBeingDeleted();
    // With the controller marked as being deleted the module is gone when the call returns, so the
    // next line checks it without pumping.
    mc.getAsyncModuleHandler().removeAsync(now);
    EXPECT_EQ(nowRef.get(), nullptr);
}

TEST(SoftBypass, DisablerAlwaysRestoresTrue)
{
    TreeController mc;
    {
        // The disablers do not count their nesting: when the inner one ends, soft bypass is on
        // again although the outer one is still alive.
        ScopedSoftBypassDisabler outer(mc);
        {
            ScopedSoftBypassDisabler inner(mc);
            EXPECT_FALSE(mc.isSoftBypassEnabled());
        }
        EXPECT_TRUE(mc.isSoftBypassEnabled()) << "the inner one sets true, not the value before";
    }
    EXPECT_TRUE(mc.isSoftBypassEnabled());
}

TEST(ClearPreset, EmptiesPresetStateAndRunsAtOnceDuringTeardown)
{
    TreeController mc;
    mc.getGlobalVariableObject()->setProperty("x", 1);
    mc.setKeyboardColour(10, juce::Colours::red);
    mc.getControlUndoManager()->beginNewTransaction();
    mc.getMasterClock().setSyncMode(MasterClock::SyncMode::InternalOnly);

    // Must come before clearPreset. It makes the clearing run within the call, so the checks below
    // need no pumping.
    mc.setIsBeingDeleted();
    mc.clearPreset();

    EXPECT_FALSE(mc.getGlobalVariableObject()->hasProperty("x"));
    EXPECT_FALSE(mc.getKeyboardState().hasKeyColour(10));
    EXPECT_EQ(mc.getMasterClock().getSyncMode(), MasterClock::SyncMode::Inactive);
    EXPECT_EQ(mc.getNumActiveVoices(), 0);
}

TEST(ControllerSettings, GlobalSettingsComeFromTheSettingsData)
{
    TreeController mc;
    auto* data = mc.getSettingsObject();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getTree().getType().toString(), "SettingRoot");
    EXPECT_TRUE(data->getTree().getChildWithName("OtherSettings").isValid());

    EXPECT_EQ(mc.getGlobalSetting(OtherSettingIds::EnableAutosave), juce::var(true));
    EXPECT_FALSE(mc.isCallstackEnabled());

    struct Case
    {
        juce::var stored;
        double timeout;
    };

    // The timeout has a lower limit of 2.0 that is applied on reading: a stored 1.0 is accepted
    // but read as 2.0, while 2.0 and 7.5 come back unchanged.
    for (const auto& c : { Case { 1.0, 2.0 }, Case { 2.0, 2.0 }, Case { 7.5, 7.5 } })
    {
        ASSERT_TRUE(data->setSetting(ScriptingSettingIds::CompileTimeout, c.stored).wasOk());
        EXPECT_EQ(mc.getCompileTimeout(), c.timeout) << c.stored.toString();
    }

    // The switch is stored as text and has to be read as a boolean.
    ASSERT_TRUE(data->setSetting(ScriptingSettingIds::EnableCallstack, "Yes").wasOk());
    EXPECT_TRUE(mc.isCallstackEnabled());

    EXPECT_TRUE(data->setSetting(OtherSettingIds::AutosaveInterval, 99).failed()) << "checked like the window does";
    EXPECT_TRUE(data->setSetting("NoSuchKey", 1).failed());
    EXPECT_TRUE(mc.getGlobalSetting(ScriptingSettingIds::GlobalScriptPath).toString().endsWith("scripts"));
}

TEST(ControllerSettings, ControllerWithoutSettingsUsesFixedDefaults)
{
    // Derives from MainController alone, without a GlobalSettingManager, so there is no settings
    // data to read and the getters fall back to built-in values.
    struct Plain : public MainController
    {
        Plain() : chain(this) {}
        ~Plain() override { getKillStateHandler().setState(KSH::ShutDown); }
        ModulatorSynthChain* getMainSynthChain() override { return &chain; }
        const ModulatorSynthChain* getMainSynthChain() const override { return &chain; }
        ReloadChain chain;
    } mc;

    EXPECT_EQ(mc.getCompileTimeout(), 5.0);
    EXPECT_FALSE(mc.isCallstackEnabled());
}

TEST(Oversampling, MinimumRateOversamplesTheRenderPath)
{
    TreeController mc;
    // The factor is found from the host rate: 44100 times 2 reaches the minimum of 88200, so the
    // factor is 2 and a host block of 256 becomes 512.
    mc.setMinimumProcessingSampleRate(88200.0);
    mc.updateBufferSpecs(44100.0, 256);

    EXPECT_EQ(mc.getOversamplingFactor(), 2);
    EXPECT_EQ(mc.getProcessingSampleRate(), 88200.0);
    EXPECT_EQ(mc.getProcessingBlockSize(), 512);
    EXPECT_EQ(mc.chain.preparedRate, 88200.0);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    float last = 0.0f;

    // Several blocks run so that the downsampled output can settle at the constant level before a
    // late sample of the last block is compared.
    for (int block = 0; block < 8; ++block)
    {
        // The same buffer is reused, so it is emptied first. The chain must see exactly one note
        // per block.
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 40);
        mc.processBlockCommon(buffer, midi);
        last = buffer.getSample(0, 200);
    }

    EXPECT_EQ(mc.chain.lastRenderLength, 512);
    ASSERT_EQ(mc.chain.lastEventTimes.size(), 1u);
    // The note was placed at sample 40 of the host's block, and 40 times 2 is 80 in the
    // oversampled block the chain renders.
    EXPECT_EQ(mc.chain.lastEventTimes[0], 80) << "timestamps follow the factor";
    EXPECT_NEAR(last, 0.5f, 0.05f) << "the downsampled output carries the rendered level";

    // The engine is running now: the change waits for silent voices on the loading thread.
    mc.setMinimumProcessingSampleRate(0.0);
    // The factor is published before the block size follows it: wait for both.
    ASSERT_TRUE(test::pumpUntil([&]() { return mc.getOversamplingFactor() == 1
                                               && mc.getProcessingBlockSize() == 256; }, 5000));
    // No block ran to fade the voices, so the change ran under the locks: taken in order.
    EXPECT_EQ(mc.getKillStateHandler().getNumRefusedLocks(), 0);
}

namespace
{
/** A root chain that only counts, so that it may be prepared from two threads at once. */
struct CountingChain : public ModulatorSynthChain
{
    explicit CountingChain(MainController* mc) : ModulatorSynthChain(mc, "Root") {}

    void renderNextBlock(juce::AudioBuffer<float>& b, const MivoEventBuffer&) override
    {
        ++renders;
        b.clear();
    }

    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override {}
    void prepareToPlay(double, int) override { ++prepares; }

    // Atomic because the audio thread counts renders while the test thread reads them, and
    // prepares may be counted from two threads.
    std::atomic<int> renders { 0 }, prepares { 0 };
};
} // namespace

TEST(Oversampling, RateChangesUnderTheEngineLocksNeverDeadlockWithTheLoadingThread)
{
    // The message thread prepares under the engine locks and queues the factor change for the loading
    // thread; the loading thread takes the same locks inside its job. Neither may wait for the other.
    TreeControllerWith<CountingChain> mc;
    mc.updateBufferSpecs(44100.0, 256);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // The audio thread uses the buffer and the MIDI data by reference. It is declared after them
    // and the controller, so its destructor stops the thread before they go.
    test::CallbackThread audio("audio", [&]() { mc.processBlockCommon(buffer, midi); });
    audio.startThread();
    // Waits until blocks are really being rendered, because a rate change on a running engine goes
    // to the loading thread instead of being made in place.
    ASSERT_TRUE(test::pumpUntil([&]() { return mc.chain.renders.load() > 4; }, 5000));

    constexpr int numChanges = 200;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    for (int i = 0; i < numChanges; ++i)
    {
        // The two periods differ, so rate and block size meet in all four pairings within i = 0 to
        // 3. The last pass, i = 199, is odd and leaves a remainder of 1 by three, which asks for
        // no minimum rate and 256 samples.
        mc.setMinimumProcessingSampleRate(i % 2 == 0 ? 88200.0 : 0.0);
        mc.updateBufferSpecs(44100.0, i % 3 == 0 ? 128 : 256);

        if (juce::Time::getMillisecondCounter() > deadline)
            break;
    }

    // The last request wins once the queue has drained: no oversampling, the host's block.
    ASSERT_TRUE(test::pumpUntil([&]() { return mc.getOversamplingFactor() == 1
                                               && mc.getProcessingBlockSize() == 256
                                               && mc.getSampleManager().getNumPendingFunctions() == 0; }, 20000))
        << "the loading thread or the message thread is stuck";

    // Compares with a count taken after the queue has drained, so blocks rendered during the
    // changes cannot pass for a recovered audio thread.
    const int rendered = mc.chain.renders.load();
    EXPECT_TRUE(test::pumpUntil([&]() { return mc.chain.renders.load() > rendered + 4; }, 5000))
        << "the audio thread renders again";
}

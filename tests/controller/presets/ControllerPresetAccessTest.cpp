/*
 * Checks on which thread, and in which kill state, a user preset is restored when a
 * UserPresetHandler loads it through ControllerPresetAccess. With an audio callback running, the
 * load waits for suspended voices and runs on the sample loading thread; without one it completes
 * inside the call. A minimal controller with a silent chain supplies the state machine, and
 * ProbeManager notes the conditions during the restore.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/presets/ControllerPresetAccess.h"
#include "toolkit/identifiers/EngineIdentifiers.h"

using namespace mivo;
using KSH = MainController::KillStateHandler;

namespace
{
struct QuietChain : public ModulatorSynthChain
{
    explicit QuietChain(MainController* mc) : ModulatorSynthChain(mc, "Root") {}

    void renderNextBlock(juce::AudioBuffer<float>&, const MivoEventBuffer&) override {}
    // With no voice ever active, suspending the voices has nothing to wait for.
    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override {}
    void prepareToPlay(double, int) override {}
};

struct PresetController : public MainController
{
    PresetController() : chain(this) {}
    // Runs before chain is destroyed, so the handler is shut down while getMainSynthChain() still
    // returns a live object.
    ~PresetController() override { getKillStateHandler().setState(KSH::ShutDown); }

    ModulatorSynthChain* getMainSynthChain() override { return &chain; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &chain; }

    QuietChain chain;
};

struct RootedAccess : public ControllerPresetAccess
{
    using ControllerPresetAccess::ControllerPresetAccess;
    // The presets are built in memory, so no folder is needed.
    juce::File getUserPresetRoot() const override { return {}; }
};

/** Records where and how the restore ran. */
struct ProbeManager : public UserPresetStateManager
{
    ProbeManager(UserPresetHandler& h, MainController& c) : handler(h), mc(c) {}

    juce::ValueTree exportAsValueTree() const override { return {}; }

    void restoreFromValueTree(const juce::ValueTree&) override
    {
        threadType = (int)mc.getKillStateHandler().getCurrentThreadType();
        state = (int)mc.getKillStateHandler().getState();
        wasLoading = handler.isCurrentlyLoadingPreset();
        // Set last: a test that sees true can rely on the three values above being written
        // already.
        restored = true;
    }

    juce::Identifier getStateId() const override { return UserPresetStateIds::MidiAutomation; }
    // Does nothing, so a reset leaves restored at false and can be told apart from a restore.
    void resetState() override {}

    UserPresetHandler& handler;
    MainController& mc;
    // Written on the loading thread and polled from the test's thread, hence atomic; -1 means the
    // restore has not run.
    std::atomic<int> threadType { -1 }, state { -1 };
    std::atomic<bool> wasLoading { false }, restored { false };
};
} // namespace

TEST(ControllerPresetAccess, PresetIsAppliedOnTheLoadingThreadWhileVoicesAreSilent)
{
    PresetController mc;
    auto& ksh = mc.getKillStateHandler();
    test::TestWorker loader(mc, "Sample Loading Thread");
    ksh.setWorkerQueue(KSH::SampleLoadingThread, &loader);

    test::CallbackThread audio("host audio", [&]() { ksh.handleKillState(); });
    audio.startThread();
    // Loading before the handler is active would take the immediate path of the next test instead.
    ASSERT_TRUE(test::pumpUntil([&]() { return ksh.isActive(); }));

    RootedAccess access(mc);
    UserPresetHandler handler(&access);
    ProbeManager probe(handler, mc);
    handler.addStateManager(&probe);

    juce::ValueTree preset("Preset");
    preset.appendChild(juce::ValueTree(UserPresetStateIds::MidiAutomation), nullptr);
    handler.loadUserPresetTree(preset, false);

    ASSERT_TRUE(test::pumpUntil([&]() { return probe.restored.load(); }, 5000));
    EXPECT_EQ(probe.threadType.load(), (int)KSH::SampleLoadingThread);
    EXPECT_EQ(probe.state.load(), (int)KSH::VoicesSuspended);
    EXPECT_TRUE(probe.wasLoading.load());
    // The restore runs inside the load: the flag drops once the loading thread has finished it.
    EXPECT_TRUE(test::pumpUntil([&]() { return ! handler.isCurrentlyLoadingPreset(); }, 5000));

    audio.stopThread(4000);
    // loader is destroyed before mc, so the handler must drop its pointer first.
    ksh.setWorkerQueue(KSH::SampleLoadingThread, nullptr);
}

TEST(ControllerPresetAccess, BeforeTheFirstAudioCallbackThePresetAppliesAtOnce)
{
    PresetController mc;
    RootedAccess access(mc);
    UserPresetHandler handler(&access);
    ProbeManager probe(handler, mc);
    handler.addStateManager(&probe);

    handler.loadUserPresetTree(juce::ValueTree("Preset"), false);
    EXPECT_FALSE(probe.restored.load()); // no "MidiAutomation" child: reset, not restored

    juce::ValueTree preset("Preset");
    preset.appendChild(juce::ValueTree(UserPresetStateIds::MidiAutomation), nullptr);
    // Nothing pumps messages between this call and the checks, so they pass only if the restore
    // ran synchronously.
    handler.loadUserPresetTree(preset, false);
    EXPECT_TRUE(probe.restored.load());
    EXPECT_TRUE(probe.wasLoading.load());
    // Lets pending messages run while the controller, handler and probe still exist.
    test::pumpMessages(20);
}

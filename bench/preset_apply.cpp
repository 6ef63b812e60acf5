// Applying a user preset whose "Modules" state holds 50 module states: the time the loading
// thread spends on it, and how long the voices stay silenced around it while a host renders.
#include <benchmark/benchmark.h>

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/presets/UserPresetHandler.h"
#include "controller/samples/SampleManager.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace
{
using KSH = mivo::MainController::KillStateHandler;

struct Root : public mivo::ModulatorSynthChain
{
    explicit Root(mivo::MainController* mc) : ModulatorSynthChain(mc, "Root") {}
    void renderNextBlock(juce::AudioBuffer<float>&, const mivo::MivoEventBuffer&) override {}
    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override {}
    void prepareToPlay(double, int) override {}
};

struct PresetController : public mivo::MainController
{
    explicit PresetController(int numModules) : root(this)
    {
        for (int i = 0; i < numModules; ++i)
        {
            auto* sub = new mivo::ModulatorSynthChain(this, "Module " + juce::String(i));
            root.getHandler()->add(sub, nullptr);
            getModuleStateManager().registerModule(sub->getId());
        }
    }

    ~PresetController() override
    {
        getKillStateHandler().setState(KSH::ShutDown);
        getSampleManager().cancelAllJobs();
    }

    mivo::ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const mivo::ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    /** A user preset tree with the current module states, each with a changed gain. */
    juce::ValueTree createPreset()
    {
        juce::ValueTree preset("Preset");
        auto modules = getModuleStateManager().exportAsValueTree();

        for (auto m : modules)
            m.setProperty("Gain", 0.5, nullptr);

        preset.appendChild(modules, nullptr);
        return preset;
    }

    Root root;
};

constexpr int numModules = 50;

// The kill state is inactive: the preset is applied at once on the calling thread, which is
// the work the loading thread does.
void applyOnLoadingThread(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PresetController mc(int(state.range(0)));
    const auto preset = mc.createPreset();

    for (auto _ : state)
        mc.getUserPresetHandler().loadUserPresetTree(preset, false);

    state.counters["modules"] = double(state.range(0));
}

// A host thread renders 64-sample blocks every millisecond; each iteration is the time from the
// first silent block to the first block rendered again.
void voicesSilenced(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PresetController mc(int(state.range(0)));
    const auto preset = mc.createPreset();
    mc.updateBufferSpecs(48000.0, 64);

    std::atomic<double> silentSince { -1.0 }, resumedAt { -1.0 };
    std::atomic<bool> stop { false };

    struct Host : public juce::Thread
    {
        Host(PresetController& c, std::atomic<double>& s, std::atomic<double>& r)
            : juce::Thread("host audio"), mc(c), silentSince(s), resumedAt(r) {}

        void run() override
        {
            juce::AudioBuffer<float> buffer(2, 64);
            juce::MidiBuffer midi;

            while (! threadShouldExit())
            {
                const bool rendered = mc.getKillStateHandler().handleKillState();
                const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;

                if (! rendered && silentSince.load() < 0.0)
                    silentSince.store(now);
                else if (rendered && silentSince.load() >= 0.0 && resumedAt.load() < 0.0)
                    resumedAt.store(now);

                juce::Thread::sleep(1);
            }
        }

        PresetController& mc;
        std::atomic<double>& silentSince;
        std::atomic<double>& resumedAt;
    } host(mc, silentSince, resumedAt);

    host.startThread(juce::Thread::Priority::highest);

    while (! mc.getKillStateHandler().isActive())
        juce::Thread::sleep(1);

    for (auto _ : state)
    {
        silentSince.store(-1.0);
        resumedAt.store(-1.0);
        mc.getUserPresetHandler().loadUserPresetTree(preset, false);

        while (resumedAt.load() < 0.0)
            juce::Thread::sleep(1);

        state.SetIterationTime(resumedAt.load() - silentSince.load());
    }

    stop = true;
    host.stopThread(2000);
    state.counters["modules"] = double(state.range(0));
}
} // namespace

BENCHMARK(applyOnLoadingThread)->Arg(numModules)->Unit(benchmark::kMicrosecond);
BENCHMARK(voicesSilenced)->Arg(numModules)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

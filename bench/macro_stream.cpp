// Cost per block on the audio thread of a MIDI controller stream that drives the eight macros,
// each connected to 16 module attributes: the MIDI automation pass (learned CC -> macro) and the
// macro fan-out to 128 targets. Argument: controller messages per macro per block.
#include <benchmark/benchmark.h>

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <juce_events/juce_events.h>

namespace
{
using namespace mivo;

// Smallest possible macro target: whatever the index, an attribute write just stores one float, so
// the measured time goes to the path leading here rather than to the target.
struct Target : public Processor
{
    Target(MainController* mc, const juce::String& id) : Processor(mc, id) { parameterNames.add("Value"); }
    juce::Identifier getType() const override { return "BenchTarget"; }
    float getAttribute(int) const override { return value; }
    void setInternalAttribute(int, float v) override { value = v; }
    float value = 0.0f;
};

// Main chain that renders nothing and reports the targets as its child processors, so a walk down
// the processor tree reaches them.
struct Root : public ModulatorSynthChain
{
    explicit Root(MainController* mc) : ModulatorSynthChain(mc, "Root") {}
    // OwnedArray checks the bounds, so an index out of range gives null.
    Processor* getChildProcessor(int i) override { return targets[i]; }
    const Processor* getChildProcessor(int i) const override { return targets[i]; }
    int getNumChildProcessors() const override { return targets.size(); }
    void renderNextBlock(juce::AudioBuffer<float>&, const MivoEventBuffer&) override {}
    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override {}

    juce::OwnedArray<Target> targets;
};

struct Controller : public MainController
{
    Controller() : root(this) {}
    ~Controller() override
    {
        // The targets hold a pointer to this controller, so they are deleted while it is still
        // whole; members and the base class go only after this body.
        root.targets.clear();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    Root root;
};

void BM_MacroStream(benchmark::State& state)
{
    // Declared before the controller so that it is destroyed after it: JUCE stays initialised for
    // the controller's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int numMacros = 8;
    constexpr int targetsPerMacro = 16;
    constexpr int blockSize = 512;
    const int messagesPerMacro = (int) state.range(0);

    Controller mc;
    auto& handler = mc.getMidiControllerAutomationHandler();
    auto* macros = mc.getMacroChain();

    for (int m = 0; m < numMacros; ++m)
    {
        for (int t = 0; t < targetsPerMacro; ++t)
        {
            auto p = mc.root.targets.add(new Target(&mc, "T" + juce::String(m) + "_" + juce::String(t)));
            p->setParentProcessor(&mc.root);
            juce::NormalisableRange<double> r(0.0, 100.0);
            // Half of the targets are linear, half skewed: JUCE maps 0.5 to 50 with skew 1, but to
            // about 9.9 with 0.3, which costs extra maths.
            r.skew = t % 2 == 0 ? 1.0 : 0.3;
            macros->getMacroControlData(m)->addParameter(p, 0, "Value", r, false, false, juce::dontSendNotification);
        }

        // Learned as the "Learn MIDI CC" entry of a macro knob does it.
        handler.startLearning(mc.root.targets.getLast(), 0, juce::NormalisableRange<double>(0.0, 127.0), m);
        // Macro m listens to CC 20 + m, so the stream below has to send 20 to 27.
        handler.completeLearning(20 + m);
    }

    juce::MidiBuffer block;
    block.ensureSize(4096);
    int step = 0;

    for (auto _ : state)
    {
        // Filling the block is part of the timed loop; clearing keeps the reserved storage.
        block.clear();

        for (int i = 0; i < messagesPerMacro; ++i)
            for (int m = 0; m < numMacros; ++m)
                block.addEvent(juce::MidiMessage::controllerEvent(1, 20 + m, (step + i * 7 + m) % 128),
                               (i * blockSize) / messagesPerMacro);

        // Successive values for one macro always differ, within a block and across blocks: with 4
        // messages, macro 0 gets 0, 7, 14, 21, then 1, 8, 15, 22.
        handler.processMidiBuffer(block);
        benchmark::DoNotOptimize(block.getNumEvents());
        ++step;
    }

    state.counters["targets"] = numMacros * targetsPerMacro;
    state.counters["ccPerBlock"] = numMacros * messagesPerMacro;
    // Computed from the loop sizes, not counted in the targets: 4 messages give 8 * 4 * 16 = 512
    // writes per block.
    state.counters["targetWritesPerSecond"] = benchmark::Counter(
        (double) state.iterations() * numMacros * messagesPerMacro * targetsPerMacro, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_MacroStream)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

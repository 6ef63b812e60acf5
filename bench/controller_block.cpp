// The engine's fixed cost per host block: the adapter, the kill state, event input,
// transport and tempo, the copy to the host, with a root chain that renders nothing.
#include <benchmark/benchmark.h>

#include "controller/BlockSizeAdapter.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <juce_events/juce_events.h>

namespace
{
// A controller whose root chain has empty render and voice functions is prepared once and then
// driven through its block size adapter with the same stereo buffer, so what is timed is the work
// around rendering. The controller owns the chain as a member and hands it out through both
// getMainSynthChain overloads. The two benchmark arguments give the block size and whether a note
// on and a note off go in before each call; adding and clearing them happens inside the timed
// loop.
struct EmptyChain : public mivo::ModulatorSynthChain
{
    explicit EmptyChain(mivo::MainController* mc) : ModulatorSynthChain(mc, "Empty") {}
    void renderNextBlock(juce::AudioBuffer<float>&, const mivo::MivoEventBuffer&) override {}
    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override {}
    void prepareToPlay(double, int) override {}
};

struct EmptyController : public mivo::MainController
{
    EmptyController() : chain(this) {}
    // The destructor body runs before the chain member and the base class are destroyed, so the
    // chain still exists when the state changes.
    ~EmptyController() override { getKillStateHandler().setState(KillStateHandler::ShutDown); }
    mivo::ModulatorSynthChain* getMainSynthChain() override { return &chain; }
    const mivo::ModulatorSynthChain* getMainSynthChain() const override { return &chain; }
    EmptyChain chain;
};

void hostBlock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    const int blockSize = int(state.range(0));
    const bool withMidi = state.range(1) != 0;

    EmptyController mc;
    mc.getBlockSizeAdapter().prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);

    for (auto _ : state)
    {
        if (withMidi)
        {
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 3);
            // For 64 samples this is sample 33, for 512 it is 257, so the two events fall in
            // different halves of the block.
            midi.addEvent(juce::MidiMessage::noteOff(1, 60), blockSize / 2 + 1);
        }

        mc.getBlockSizeAdapter().process(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
        midi.clear();
    }

    const double budgetNs = blockSize / sampleRate * 1e9;
    state.counters["budget_ns"] = budgetNs;
    // Shown as elapsed time / (iterations × budget) × 100: the share of the real-time budget.
    state.counters["budget_share_pct"] = benchmark::Counter(double(state.iterations()) * (budgetNs * 1e-9) / 100.0,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(withMidi ? "two events per block" : "no events");
}
} // namespace

BENCHMARK(hostBlock)->Args({ 64, 0 })->Args({ 64, 1 })->Args({ 512, 0 })->Args({ 512, 1 })->Args({ 100, 0 })->Args({ 1024, 0 });

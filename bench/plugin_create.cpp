// Creating the plug-in from its embedded data, against a minimal JUCE processor's creation, and
// the frontend's cost per block on top of the controller's.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "frontend/FrontendProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
struct MinimalProcessor : public juce::AudioProcessor
{
    MinimalProcessor() : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)) {}
    const juce::String getName() const override { return "Minimal"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

/** From the creation call to a processor prepared to play, with the full embedded data. */
void BM_CreatePluginFromEmbeddedData(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<mivo::FrontendProcessor> p(mivo::createFrontendProcessorFromEmbeddedData());
        p->prepareToPlay(48000.0, 512);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_CreatePluginFromEmbeddedData)->Unit(benchmark::kMillisecond);

void BM_CreateMinimalJuceProcessor(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessor> p(new MinimalProcessor());
        p->prepareToPlay(48000.0, 512);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_CreateMinimalJuceProcessor)->Unit(benchmark::kMillisecond);

/** arg 0: through the frontend (host block, adapter, MIDI clearing); 1: the controller's block alone. */
void BM_BlockFrontendVersusController(benchmark::State& state)
{
    std::unique_ptr<mivo::FrontendProcessor> p(mivo::createFrontendProcessorFromEmbeddedData());
    const int blockSize = 512;
    p->prepareToPlay(48000.0, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const bool throughFrontend = state.range(0) == 0;

    for (auto _ : state)
    {
        midi.clear();

        if (throughFrontend)
            p->processBlock(buffer, midi);
        else
            p->processBlockCommon(buffer, midi);

        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    state.SetLabel(throughFrontend ? "frontend" : "controller");
}
BENCHMARK(BM_BlockFrontendVersusController)->Arg(0)->Arg(1);
} // namespace


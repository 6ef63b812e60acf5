// Cost of one engine block of the root chain: one generator with 64 sounding voices, each
// shaped by a velocity value and an envelope in its gain chain and a voice-start pitch value.
// The sine voice is a realistic load; the cheap voice only writes its pitch values, so what
// each event-delimited sub-block costs on top of the samples shows.
#include "bench/BenchCommon.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <string>

namespace
{
using namespace mivo;

struct Velocity : public VoiceStartModulator
{
    using VoiceStartModulator::VoiceStartModulator;
    juce::Identifier getType() const override { return "BenchVelocity"; }
    float calculateVoiceStartValue(const MivoEvent& e) override { return float(e.getVelocity()) / 127.0f; }
};

/** A slow attack so the gain values are ramps (the costly path) for the whole run. */
struct SlowAttack : public EnvelopeModulator
{
    struct State : public ModulatorState
    {
        using ModulatorState::ModulatorState;
        float level = 0.0f;
        bool playing = false;
    };

    SlowAttack(MainController* mc, const juce::String& id, int voices) : EnvelopeModulator(mc, id, voices, Modulation::GainMode) {}
    juce::Identifier getType() const override { return "BenchEnvelope"; }
    ModulatorState* createSubclassedState(int v) const override { return new State(v); }
    float startVoice(int v) override
    {
        auto s = static_cast<State*>(getState(v));
        s->level = 0.0f;
        s->playing = true;
        return 0.0f;
    }
    void stopVoice(int v) override { static_cast<State*>(getState(v))->playing = false; }
    bool isPlaying(int v) const override { return static_cast<State*>(getState(v))->playing; }
    void calculateBlock(int v, float* values, int, int num) override
    {
        auto s = static_cast<State*>(getState(v));
        for (int i = 0; i < num; ++i)
        {
            s->level = s->level >= 1.0f ? 0.0f : s->level + 1.0e-4f;
            values[i] = s->level;
        }
    }
};

struct Sound : public ModulatorSynthSound
{
    bool appliesToNote(int) override { return true; }
};

/** A sine voice whose phase advances by the pitch values. */
struct SineVoice : public ModulatorSynthVoice
{
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void calculateBlock(int start, int num) override
    {
        auto pitch = owner->getPitchBuffer();
        const float* p = pitch->getValuesFrom(start);
        const double delta = 2.0 * juce::MathConstants<double>::pi * 440.0 / getSampleRate();
        const float c = pitch->getConstantValue();
        auto l = voiceBuffer.getWritePointer(0, start);

        for (int i = 0; i < num; ++i)
        {
            l[i] = (float) std::sin(voiceUptime);
            voiceUptime += delta * (p != nullptr ? p[i] : c);
        }

        voiceBuffer.copyFrom(1, start, voiceBuffer, 0, start, num);
    }
};

/** A voice whose samples are its pitch values: next to nothing per sample. */
struct CheapVoice : public ModulatorSynthVoice
{
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void calculateBlock(int start, int num) override
    {
        auto pitch = owner->getPitchBuffer();
        auto l = voiceBuffer.getWritePointer(0, start);

        if (const float* p = pitch->getValuesFrom(start))
            juce::FloatVectorOperations::copy(l, p, num);
        else
            juce::FloatVectorOperations::fill(l, pitch->getConstantValue() * 0.01f, num);

        voiceBuffer.copyFrom(1, start, voiceBuffer, 0, start, num);
    }
};

template <class Voice>
struct Generator : public ModulatorSynth
{
    Generator(MainController* mc, int numVoices) : ModulatorSynth(mc, "Generator", numVoices)
    {
        finaliseModulationChains();
        for (int i = 0; i < numVoices; ++i)
            addVoice(new Voice(this));
        addSound(new Sound());
    }
};

using Controller = bench::Controller<>;

template <class Voice>
void rootChainBlock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numVoices = 64;

    Controller mc;
    auto g = new Generator<Voice>(&mc, numVoices);
    mc.root.getHandler()->add(g, nullptr);
    g->getGainChain()->getHandler()->add(new Velocity(&mc, "Velocity", numVoices, Modulation::GainMode), nullptr);
    g->getGainChain()->getHandler()->add(new SlowAttack(&mc, "Envelope", numVoices), nullptr);
    auto pitch = new Velocity(&mc, "PitchVelocity", numVoices, Modulation::PitchMode);
    pitch->setIntensity(1.0f / 12.0f);
    g->getPitchChain()->getHandler()->add(pitch, nullptr);
    mc.root.prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    MivoEventBuffer events;

    for (int i = 0; i < numVoices; ++i)
    {
        auto e = MivoEvent(juce::MidiMessage::noteOn(1, 24 + i, (uint8_t) (40 + i)));
        e.setTimestamp(i * 8);
        e.setEventId(uint16_t(i + 1));
        events.addEvent(e);
    }

    buffer.clear();
    mc.root.renderNextBlock(buffer, events);
    events.clear();

    if (g->getNumActiveVoices() != numVoices)
        state.SkipWithError("voices did not start");

    // Controller events spread over the block on the 8-sample raster: each one delimits a sub-block.
    const int numEvents = (int) state.range(0);

    for (int i = 0; i < numEvents; ++i)
    {
        auto e = MivoEvent(juce::MidiMessage::controllerEvent(1, 2, 10 + i));
        e.setTimestamp(((i + 1) * blockSize / (numEvents + 1)) & ~7);
        events.addEvent(e);
    }

    for (auto _ : state)
    {
        buffer.clear();
        mc.root.renderNextBlock(buffer, events);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
    }

    const double budgetNs = blockSize / sampleRate * 1e9;
    state.counters["voices"] = g->getNumActiveVoices();
    state.counters["budget_ns"] = budgetNs;
    state.SetLabel(std::to_string(numEvents) + " events per block");
}
} // namespace

BENCHMARK_TEMPLATE(rootChainBlock, SineVoice)->Arg(0)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(rootChainBlock, CheapVoice)->Arg(0)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

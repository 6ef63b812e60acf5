// Cost per stereo block of 512 samples at 48 kHz: the delay, chorus, phaser, stereo and reverb
// effects next to the JUCE class that does the same job.

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/StereoEffect.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace mivo;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

struct Signal
{
    Signal() : source(numChannels, blockSize), work(numChannels, blockSize)
    {
        juce::Random random(1234);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                source.setSample(c, i, random.nextFloat() * 1.6f - 0.8f);
    }

    juce::AudioBuffer<float>& fresh()
    {
        for (int c = 0; c < numChannels; ++c)
            work.copyFrom(c, 0, source, c, 0, blockSize);
        return work;
    }

    juce::AudioBuffer<float> source, work;
};

struct Controller : public MainController
{
    Controller() : root(this, "Root") { root.setReadyToProcess(true); }
    ~Controller() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }
    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }
    ModulatorSynthChain root;
};

/** A sine LFO for the phaser's and the panner's chains: values that change every control step. */
struct SineLfo : public TimeVariantModulator
{
    SineLfo(MainController* mc, Modulation::Mode m) : TimeVariantModulator(mc, "LFO", m) {}
    juce::Identifier getType() const override { return "BenchLfo"; }

    void calculateBlock(int startIndex, int numValues) override
    {
        auto d = getValueBuffer();
        for (int i = 0; i < numValues; ++i)
        {
            d[startIndex + i] = 0.5f + 0.5f * std::sin(phase);
            phase += 0.01f;
        }
    }

    float phase = 0.0f;
};

template <typename Effect, typename Setup>
void runMasterEffect(benchmark::State& state, Setup&& setup)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Controller mc;
    Signal signal;
    auto effect = std::make_unique<Effect>(&mc, "FX");
    setup(mc, *effect);
    effect->prepareToPlay(sampleRate, blockSize);

    for (auto _ : state)
    {
        auto& b = signal.fresh();
        effect->renderNextBlock(b, 0, blockSize);
        effect->applyEffect(b, 0, blockSize);
        benchmark::DoNotOptimize(b.getReadPointer(0)[blockSize - 1]);
    }
}

template <typename Processor, typename Setup>
void runJuceProcessor(benchmark::State& state, Setup&& setup)
{
    Signal signal;
    Processor p;
    p.prepare({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
    setup(p);

    for (auto _ : state)
    {
        auto& b = signal.fresh();
        juce::dsp::AudioBlock<float> block(b);
        p.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(b.getReadPointer(0)[blockSize - 1]);
    }
}

// Delay --------------------------------------------------------------------------------------

void delayEffect(benchmark::State& state)
{
    runMasterEffect<DelayEffect>(state, [](Controller&, DelayEffect& d) { d.setAttribute(DelayEffect::Mix, 0.5f, juce::dontSendNotification); });
}

/** The same feedback delay built on JUCE's delay line: 1/4T and 1/4 at 120 bpm, feedback 0.3. */
void juceDelayLine(benchmark::State& state)
{
    Signal signal;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line(65536);
    line.prepare({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
    const float delays[2] = { 16000.0f, 24000.0f };
    const float feedback = 0.3f, dry = 1.0f, wet = 1.0f;

    for (auto _ : state)
    {
        auto& b = signal.fresh();

        for (int c = 0; c < numChannels; ++c)
        {
            float* d = b.getWritePointer(c);
            line.setDelay(delays[c]);

            for (int i = 0; i < blockSize; ++i)
            {
                const float y = line.popSample(c);
                line.pushSample(c, d[i] + y * feedback);
                d[i] = d[i] * dry + y * wet;
            }
        }

        benchmark::DoNotOptimize(b.getReadPointer(0)[blockSize - 1]);
    }
}

// Chorus -------------------------------------------------------------------------------------

void chorusEffect(benchmark::State& state)
{
    runMasterEffect<ChorusEffect>(state, [](Controller&, ChorusEffect&) {});
}

void juceChorus(benchmark::State& state)
{
    runJuceProcessor<juce::dsp::Chorus<float>>(state, [](juce::dsp::Chorus<float>& c)
    {
        c.setRate(0.8f);
        c.setDepth(0.4f);
        c.setCentreDelay(10.0f);
        c.setFeedback(0.2f);
        c.setMix(0.47f);
    });
}

// Phaser -------------------------------------------------------------------------------------

void phaserConstant(benchmark::State& state)
{
    runMasterEffect<PhaseFX>(state, [](Controller&, PhaseFX&) {});
}

void phaserModulated(benchmark::State& state)
{
    runMasterEffect<PhaseFX>(state, [](Controller& mc, PhaseFX& p)
    {
        p.getModulationChain(PhaseFX::PhaseModulationChain)->getHandler()->add(new SineLfo(&mc, Modulation::GainMode), nullptr);
    });
}

void jucePhaser(benchmark::State& state)
{
    runJuceProcessor<juce::dsp::Phaser<float>>(state, [](juce::dsp::Phaser<float>& p)
    {
        p.setRate(1.0f);
        p.setDepth(0.5f);
        p.setCentreFrequency(1000.0f);
        p.setFeedback(0.7f);
        p.setMix(0.5f);
    });
}

// Stereo -------------------------------------------------------------------------------------

/** One voice's block through the pan stage, then the width stage on the sum. */
void stereoEffect(benchmark::State& state, bool modulated)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Controller mc;
    Signal signal;
    StereoEffect effect(&mc, "Stereo", 1);
    // Width 100 % skips the width stage: the comparison is the pan stage against JUCE's panner.
    auto* chain = effect.getModulationChain(StereoEffect::PanChain);

    if (modulated)
        chain->getHandler()->add(new SineLfo(&mc, Modulation::PanMode), nullptr);
    else
    {
        struct Fixed : public VoiceStartModulator
        {
            using VoiceStartModulator::VoiceStartModulator;
            juce::Identifier getType() const override { return "BenchFixed"; }
            float calculateVoiceStartValue(const MivoEvent&) override { return 0.3f; }
        };
        chain->getHandler()->add(new Fixed(&mc, "Fixed", 1, Modulation::PanMode), nullptr);
    }

    effect.prepareToPlay(sampleRate, blockSize);
    effect.startVoice(0, MivoEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100)));

    for (auto _ : state)
    {
        auto& b = signal.fresh();
        effect.preRenderCallback(0, blockSize);
        effect.renderVoice(0, b, 0, blockSize);
        effect.renderNextBlock(b, 0, blockSize);
        benchmark::DoNotOptimize(b.getReadPointer(0)[blockSize - 1]);
    }
}

void stereoConstantPan(benchmark::State& state) { stereoEffect(state, false); }
void stereoModulatedPan(benchmark::State& state) { stereoEffect(state, true); }

void jucePanner(benchmark::State& state)
{
    runJuceProcessor<juce::dsp::Panner<float>>(state, [](juce::dsp::Panner<float>& p)
    {
        p.setRule(juce::dsp::PannerRule::squareRoot3dB);
        p.setPan(0.3f);
    });
}

// Reverb -------------------------------------------------------------------------------------

void simpleReverb(benchmark::State& state)
{
    runMasterEffect<SimpleReverbEffect>(state, [](Controller&, SimpleReverbEffect&) {});
}

void juceReverb(benchmark::State& state)
{
    Signal signal;
    juce::Reverb reverb;
    juce::Reverb::Parameters p;
    p.roomSize = 0.8f;
    p.damping = 0.6f;
    p.wetLevel = 0.2f;
    p.dryLevel = 0.8f;
    p.width = 0.8f;
    p.freezeMode = 0.1f;
    reverb.setParameters(p);
    reverb.setSampleRate(sampleRate);

    for (auto _ : state)
    {
        auto& b = signal.fresh();
        reverb.processStereo(b.getWritePointer(0), b.getWritePointer(1), blockSize);
        benchmark::DoNotOptimize(b.getReadPointer(0)[blockSize - 1]);
    }
}
} // namespace

BENCHMARK(delayEffect);
BENCHMARK(juceDelayLine);
BENCHMARK(chorusEffect);
BENCHMARK(juceChorus);
BENCHMARK(phaserConstant);
BENCHMARK(phaserModulated);
BENCHMARK(jucePhaser);
BENCHMARK(stereoConstantPan);
BENCHMARK(stereoModulatedPan);
BENCHMARK(jucePanner);
BENCHMARK(simpleReverb);
BENCHMARK(juceReverb);

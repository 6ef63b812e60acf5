// Cost per stereo block of 512 samples at 48 kHz: the delay, chorus, phaser, stereo and reverb
// effects next to the JUCE class that does the same job.

#include "bench/BenchCommon.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/StereoEffect.h"

#include <memory>

namespace
{
using namespace mivo;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

/** Stereo noise that every iteration restores. */
struct Signal : public bench::FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 1234, 0.8f)) {}
};

using Controller = bench::Controller<>;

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
    bench::runMasterEffect(state, *effect, signal);
}

template <typename Processor, typename Setup>
void runJuceProcessor(benchmark::State& state, Setup&& setup)
{
    Signal signal;
    Processor p;
    p.prepare(bench::processSpec(sampleRate, blockSize, numChannels));
    setup(p);
    bench::runJuceProcessor(state, p, signal);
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
    line.prepare(bench::processSpec(sampleRate, blockSize, numChannels));
    const float delays[2] = { 16000.0f, 24000.0f };
    const float feedback = 0.3f, dry = 1.0f, wet = 1.0f;

    bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
    {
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
    });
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

    bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
    {
        effect.preRenderCallback(0, blockSize);
        effect.renderVoice(0, b, 0, blockSize);
        effect.renderNextBlock(b, 0, blockSize);
    });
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

    bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
    {
        reverb.processStereo(b.getWritePointer(0), b.getWritePointer(1), blockSize);
    });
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

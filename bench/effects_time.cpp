// Cost per stereo block of 512 samples at 48 kHz: the delay, chorus, phaser, stereo and reverb
// effects next to a peer doing the same job: the delay's, chorus's and phaser's peers compute the
// effect's own output (each checks it against the effect's before it is timed), the others are the
// JUCE class for the job.

#include "bench/BenchCommon.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/StereoEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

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

/** Runs ours and the peer over the same blocks from their fresh states (after warm-up blocks of
    silence for both) and tells whether every output sample is the same. */
template <class Ours, class Peer>
bool sameOutput(Ours&& ours, Peer&& peer, int numBlocks, int silentBlocks = 0)
{
    Signal a, b;
    juce::AudioBuffer<float> silence(numChannels, blockSize);

    for (int n = 0; n < silentBlocks; ++n)
    {
        silence.clear();
        ours(silence);
        silence.clear();
        peer(silence);
    }

    for (int n = 0; n < numBlocks; ++n)
    {
        auto& x = a.next();
        auto& y = b.next();
        ours(x);
        peer(y);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (x.getSample(c, i) != y.getSample(c, i))
                    return false;
    }

    return true;
}

/** A master effect made, set up and prepared as the timed runs make it, for the output checks. */
template <typename Effect>
struct CheckedEffect
{
    template <typename Setup>
    explicit CheckedEffect(Setup&& setup) : effect(std::make_unique<Effect>(&mc, "FX"))
    {
        setup(mc, *effect);
        effect->prepareToPlay(sampleRate, blockSize);
    }

    void operator()(juce::AudioBuffer<float>& b)
    {
        effect->renderNextBlock(b, 0, blockSize);
        effect->applyEffect(b, 0, blockSize);
    }

    Controller mc;
    std::unique_ptr<Effect> effect;
};

// Delay --------------------------------------------------------------------------------------

void setUpDelay(Controller&, DelayEffect& d)
{
    d.setAttribute(DelayEffect::Mix, 0.5f, juce::dontSendNotification);
}

void delayEffect(benchmark::State& state)
{
    runMasterEffect<DelayEffect>(state, setUpDelay);
}

// 1/4T and 1/4 at 120 bpm, feedback 0.3, dry and wet at full level; the effect's first block and its
// first crossfade to these times are done in the checks' silent warm-up.
constexpr int delaySamples[2] = { 16000, 24000 };
constexpr float delayFeedback = 0.3f, delayDry = 1.0f, delayWet = 1.0f;
constexpr int delayCheckBlocks = 120, delayWarmUpBlocks = 4;

/** The ours-against-peer check of a delay peer whose blocks run through process(buffer). */
template <class Peer>
bool delayMatches(Peer&& peer)
{
    CheckedEffect<DelayEffect> ours(setUpDelay);
    return sameOutput(ours, peer, delayCheckBlocks, delayWarmUpBlocks);
}

/** The same feedback delay built on JUCE's delay line. */
struct JuceDelay
{
    JuceDelay() { line.prepare(bench::processSpec(sampleRate, blockSize, numChannels)); }

    void operator()(juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            float* d = b.getWritePointer(c);
            line.setDelay((float) delaySamples[c]);

            for (int i = 0; i < blockSize; ++i)
            {
                const float y = line.popSample(c);
                line.pushSample(c, d[i] + y * delayFeedback);
                d[i] = d[i] * delayDry + y * delayWet;
            }
        }
    }

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line { 65536 };
};

/** The same feedback delay as a plain loop over one power-of-two ring per channel. */
struct OwnDelay
{
    static constexpr int size = 65536, mask = size - 1;

    OwnDelay() : rings((size_t) numChannels, std::vector<float>((size_t) size, 0.0f)) {}

    void operator()(juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            float* d = b.getWritePointer(c);
            float* ring = rings[(size_t) c].data();
            const int delay = delaySamples[c];
            int w = position;

            for (int i = 0; i < blockSize; ++i)
            {
                const float x = d[i];
                const float y = ring[(w - delay) & mask];
                ring[w] = x + y * delayFeedback;
                d[i] = x * delayDry + y * delayWet;
                w = (w + 1) & mask;
            }
        }

        position = (position + blockSize) & mask;
    }

    std::vector<std::vector<float>> rings;
    int position = 0;
};

template <class Peer>
void delayPeer(benchmark::State& state)
{
    if (! delayMatches(Peer()))
    {
        state.SkipWithError("the peer's output differs from the effect's");
        return;
    }

    Signal signal;
    Peer peer;
    bench::runBlocks(state, signal, peer);
}

void juceDelayLine(benchmark::State& state) { delayPeer<JuceDelay>(state); }
void ownDelayLoop(benchmark::State& state) { delayPeer<OwnDelay>(state); }

// Chorus -------------------------------------------------------------------------------------

void setUpChorus(Controller&, ChorusEffect&) {}

void chorusEffect(benchmark::State& state)
{
    runMasterEffect<ChorusEffect>(state, setUpChorus);
}

/** The chorus's sweep and interpolated read as a plain loop: the default rate, width, feedback and
    delay, with a parabolic sweep that stays inside the buffer so no wrap guards are needed. */
struct OwnChorus
{
    static constexpr int size = 2048, mask = size - 1;

    OwnChorus()
    {
        const float rate = 0.3f, width = 0.43f, feedback = 0.3f, delay = 1.0f;
        step = (float) (std::pow(10.0, 3.0 * (double) rate - 2.0) * 2.0 / sampleRate);
        const float depth = 2000.0f * width * width;
        base = depth - depth * delay;
        swing = depth - base;
        fb = 1.9f * feedback - 0.95f;
    }

    void operator()(juce::AudioBuffer<float>& b)
    {
        float* l = b.getWritePointer(0);
        float* r = b.getWritePointer(1);
        const float wet = ChorusEffect::mixValue, dry = 1.0f - wet;

        for (int i = 0; i < blockSize; ++i)
        {
            const float xL = l[i], xR = r[i];

            phase += step;

            if (phase > 1.0f)
                phase -= 2.0f;

            w = (w - 1) & mask;
            left[(size_t) w] = xL + lastL * fb;
            right[(size_t) w] = xR + lastR * fb;

            const float t = base + swing * (1.0f - phase * phase);
            const int d = (int) t;
            const float frac = t - (float) d;
            const auto j = (size_t) ((w + d) & mask), k = (size_t) ((w + d + 1) & mask);

            lastL = left[j] + (left[k] - left[j]) * frac;
            lastR = right[j] + (right[k] - right[j]) * frac;
            l[i] = xL * dry - lastL * wet;
            r[i] = xR * dry - lastR * wet;
        }

        if (std::abs(lastL) <= 1.0e-10f)
            lastL = lastR = 0.0f;
    }

    std::array<float, size> left {}, right {};
    float step = 0.0f, base = 0.0f, swing = 0.0f, fb = 0.0f;
    float phase = 0.0f, lastL = 0.0f, lastR = 0.0f;
    int w = 0;
};

void ownChorusLoop(benchmark::State& state)
{
    {
        CheckedEffect<ChorusEffect> ours(setUpChorus);
        auto peer = std::make_unique<OwnChorus>();

        if (! sameOutput(ours, *peer, 200))
        {
            state.SkipWithError("the peer's output differs from the effect's");
            return;
        }
    }

    Signal signal;
    auto peer = std::make_unique<OwnChorus>();
    bench::runBlocks(state, signal, *peer);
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

/** The phaser's six first-order all-passes per channel with feedback as a plain loop, at the
    default range (400 to 1600 Hz), stage feedback and mix, swept to the top of the range as the
    constant run's empty chain leaves it. */
struct OwnPhaser
{
    static constexpr int numStages = 6;

    OwnPhaser()
    {
        const float dmin = 400.0f / ((float) sampleRate / 2.0f), dmax = 1600.0f / ((float) sampleRate / 2.0f);
        const float d = std::max(0.0f, dmin + (dmax - dmin) * 1.0f);
        a = (1.0f - d) / (1.0f + d);
    }

    void operator()(juce::AudioBuffer<float>& b)
    {
        float* l = b.getWritePointer(0);
        float* r = b.getWritePointer(1);
        const float wet = 1.0f, dry = 1.0f - wet;

        for (int i = 0; i < blockSize; ++i)
        {
            l[i] = dry * l[i] + wet * process(0, l[i]);
            r[i] = dry * r[i] + wet * process(1, r[i]);
        }
    }

    float process(int c, float x) noexcept
    {
        float u = x + fb * last[c];

        for (auto& z : stages[c])
        {
            const float y = z - a * u;
            z = a * y + u;
            u = y;
        }

        last[c] = u;
        return x + u;
    }

    float stages[2][numStages] {};
    float last[2] {};
    float a = 0.0f, fb = 0.7f; // an effect whose feedback was never set keeps the stages' own
};

void ownPhaserLoop(benchmark::State& state)
{
    {
        CheckedEffect<PhaseFX> ours([](Controller&, PhaseFX&) {});

        if (! sameOutput(ours, OwnPhaser(), 200))
        {
            state.SkipWithError("the peer's output differs from the effect's");
            return;
        }
    }

    Signal signal;
    OwnPhaser peer;
    bench::runBlocks(state, signal, peer);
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
BENCHMARK(ownDelayLoop);
BENCHMARK(chorusEffect);
BENCHMARK(ownChorusLoop);
BENCHMARK(phaserConstant);
BENCHMARK(phaserModulated);
BENCHMARK(ownPhaserLoop);
BENCHMARK(stereoConstantPan);
BENCHMARK(stereoModulatedPan);
BENCHMARK(jucePanner);
BENCHMARK(simpleReverb);
BENCHMARK(juceReverb);

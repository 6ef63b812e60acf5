// Cost per stereo block of 512 samples at 48 kHz of the shaping effects, next to JUCE classes
// doing the same job (the waveshaper chain built from juce::dsp parts).
#include "bench/BenchCommon.h"
#include "modules/effects/MdaDegradeEffect.h"
#include "modules/effects/PolyshapeFX.h"
#include "modules/effects/SaturatorEffect.h"
#include "modules/effects/ShapeFX.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace mivo;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using BenchController = bench::Controller<>;

/** A sine with a little noise on both channels, restored every iteration. */
struct Signal : public bench::FixedBlock
{
    // The lambda owns its random generator, hence mutable: each call draws the next number of one
    // sequence with a fixed seed. The sine ignores the channel, so the channels differ only in
    // noise. Values stay within about ±0.7, as the noise adds between -0.1 and 0.1 to a peak of
    // 0.6.
    Signal() : FixedBlock(2, blockSize, [random = juce::Random(1234)](int, int i) mutable
                          { return 0.6f * std::sin(0.05f * (float) i) + random.nextFloat() * 0.2f - 0.1f; })
    {
    }
};

// Prepares the effect and hands it to the shared timing loop. Callers set their attributes first,
// so preparation already sees the final settings.
template <class Effect>
void runMaster(benchmark::State& state, Effect& fx)
{
    Signal s;
    fx.prepareToPlay(sampleRate, blockSize);
    bench::runMasterEffect(state, fx, s);
}

// Rate and block size scale together, so the block covers the same stretch of time: a factor of 4
// gives 192000 Hz and 2048 samples.
juce::dsp::ProcessSpec spec(int factor = 1)
{
    return bench::processSpec(sampleRate * factor, blockSize * factor);
}

/** The shaper on the block, through the oversampler when the factor is above 1. */
template <class Shaper>
void shape(Shaper& shaper, juce::dsp::Oversampling<float>& oversampler, juce::dsp::AudioBlock<float>& block, int factor)
{
    if (factor > 1)
    {
        // The upsampled block is the oversampler's own memory. The shaper changes it in place, and
        // processSamplesDown then filters that memory back into the caller's block, so the three
        // calls must keep this order.
        auto up = oversampler.processSamplesUp(block);
        shaper.process(juce::dsp::ProcessContextReplacing<float>(up));
        oversampler.processSamplesDown(block);
    }
    else
        shaper.process(juce::dsp::ProcessContextReplacing<float>(block));
}

/** A slow sine from 0 to 1 at the control rate, so the chain delivers per-sample ramps. */
struct SlowSine : public TimeVariantModulator
{
    explicit SlowSine(MainController* mc) : TimeVariantModulator(mc, "Sine", Modulation::GainMode) {}
    juce::Identifier getType() const override { return "BenchSine"; }

    void calculateBlock(int startIndex, int numValues) override
    {
        auto d = getValueBuffer();

        // The phase comes from the position in the block and not from a running counter, so the
        // curve repeats in each block and a call with a later startIndex continues it without a
        // jump. One cycle takes about 78.5 values.
        for (int i = 0; i < numValues; ++i)
            d[startIndex + i] = 0.5f + 0.5f * std::sin(0.08f * (float) (startIndex + i));
    }
};

// Saturator -----------------------------------------------------------------------------------

void saturator(benchmark::State& state)
{
    // Declared first so that it is destroyed last: JUCE's message manager then outlives the
    // controller and the effect.
    juce::ScopedJuceInitialiser_GUI juce;
    BenchController mc;
    SaturatorEffect fx(&mc, "Saturator");
    // Amount 0.5 and wet 0.8 are also the constants of the plain loop and the JUCE chain. Change
    // them together, or the timings no longer compare the same work.
    fx.setAttribute(SaturatorEffect::Saturation, 0.5f, juce::dontSendNotification);
    fx.setAttribute(SaturatorEffect::WetAmount, 0.8f, juce::dontSendNotification);
    runMaster(state, fx);
}

/** The saturator's processing stage alone (the chain's values are computed by the block stage). */
void saturatorStage(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchController mc;
    SaturatorEffect fx(&mc, "Saturator");
    fx.setAttribute(SaturatorEffect::Saturation, 0.5f, juce::dontSendNotification);
    fx.setAttribute(SaturatorEffect::WetAmount, 0.8f, juce::dontSendNotification);
    fx.prepareToPlay(sampleRate, blockSize);
    Signal s;
    // One untimed render leaves the chain's values in place before the loop, which calls
    // applyEffect alone.
    fx.renderNextBlock(s.next(), 0, blockSize);
    bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b) { fx.applyEffect(b, 0, blockSize); });
}

/** The saturator with its amount modulated per sample (a ramp in every step of eight samples). */
void saturatorModulated(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchController mc;
    SaturatorEffect fx(&mc, "Saturator");
    fx.setAttribute(SaturatorEffect::Saturation, 0.5f, juce::dontSendNotification);
    fx.setAttribute(SaturatorEffect::WetAmount, 0.8f, juce::dontSendNotification);
    // The modulator has to be in the chain before the render below, since that single render
    // computes the values the timed stage reads.
    fx.getModulationChain(SaturatorEffect::SaturationChain)->getHandler()->add(new SlowSine(&mc), nullptr);
    fx.prepareToPlay(sampleRate, blockSize);

    // The chain's values of one block stay in place: time the effect's stage alone.
    Signal s;
    fx.renderNextBlock(s.next(), 0, blockSize);

    // A null pointer means the chain has no value per sample. The run is then marked as failed, so
    // a constant amount can't be reported as the modulated case.
    if (fx.getModulationValues(SaturatorEffect::SaturationChain, 0) == nullptr)
        state.SkipWithError("no per-sample modulation");

    bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b) { fx.applyEffect(b, 0, blockSize); });
}

/** The saturator's arithmetic as a plain loop over each channel. */
void plainSaturator(benchmark::State& state)
{
    Signal s;
    const float amount = 0.5f;
    // With amount 0.5, k is 2 * 0.5 / 0.5 = 2. An input of 0.5 is shaped to 1.5 / 2 = 0.75 and
    // mixed to 0.75 * 0.8 + 0.5 * 0.2 = 0.7. The amount must stay below 1, where the divisor
    // reaches zero.
    const float k = 2.0f * amount / (1.0f - amount), post = 0.8f, dry = 0.2f;

    bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* d = b.getWritePointer(c);
            for (int i = 0; i < blockSize; ++i)
                d[i] = (1.0f + k) * d[i] / (1.0f + k * std::abs(d[i])) * post + d[i] * dry;
        }
    });
}

/** The plain loop with a factor per sample, computed from the modulation values as the saturator does. */
void plainSaturatorModulated(benchmark::State& state)
{
    Signal s;
    std::vector<float> m(blockSize), k(blockSize);
    // The modulation values are made once, outside the timing; turning them into factors is part
    // of the timed work.
    for (int i = 0; i < blockSize; ++i)
        m[(size_t) i] = 0.5f + 0.5f * std::sin(0.01f * (float) i);
    const float post = 0.8f, dry = 0.2f;

    bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The upper limit keeps the divisor above zero and caps the factor at about 1998. Here
            // the values reach at most 0.5, so the factor stays at 2 or below; the first sample
            // gives a = 0.25 and a factor of about 0.667.
            const float a = std::clamp(m[(size_t) i] * 0.5f, 0.0f, 0.999f);
            k[(size_t) i] = 2.0f * a / (1.0f - a);
        }

        // The first factor of each step of eight repeats the last one of the step before: k[8]
        // takes k[7], k[16] takes k[15]. Index 0 has no predecessor, so the loop starts at 8.
        for (int i = 8; i < blockSize; i += 8)
            k[(size_t) i] = k[(size_t) i - 1];

        for (int c = 0; c < 2; ++c)
        {
            float* d = b.getWritePointer(c);
            // Both channels read the same factors, which are therefore computed once per block.
            const float* f = k.data();
            for (int i = 0; i < blockSize; ++i)
                d[i] = (1.0f + f[i]) * d[i] / (1.0f + f[i] * std::abs(d[i])) * post + d[i] * dry;
        }
    });
}

/** The same curve, pre/post gain and mix through juce::dsp parts, the shaper being the lambda's own
    type so that JUCE's loop inlines it as ours does. */
void juceSaturator(benchmark::State& state)
{
    SaturationCurve curve;
    curve.setSaturationAmount(0.5f);
    const float k = curve.getFactor();
    auto f = [k](float x) { return (1.0f + k) * x / (1.0f + k * std::abs(x)); };

    Signal s;
    juce::dsp::WaveShaper<float, decltype(f)> shaper { f };
    juce::dsp::DryWetMixer<float> mixer;
    mixer.prepare(spec());
    mixer.setWetMixProportion(0.8f);
    // The linear rule weighs dry by 1 - 0.8 = 0.2 and wet by 0.8, the same weights as in the plain
    // loop.
    mixer.setMixingRule(juce::dsp::DryWetMixingRule::linear);

    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block(s.next());
        // The block only refers to the buffer, and the shaper overwrites it. The dry signal must
        // be stored before that, or the mixer would blend the shaped signal with itself.
        mixer.pushDrySamples(block);
        shaper.process(juce::dsp::ProcessContextReplacing<float>(block));
        mixer.mixWetSamples(block);
        benchmark::DoNotOptimize(block.getChannelPointer(0)[0]);
    }
}

// ShapeFX -------------------------------------------------------------------------------------

void shapeFx(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchController mc;
    ShapeFX fx(&mc, "Shape");
    fx.setAttribute(ShapeFX::Mode, 3.0f, juce::dontSendNotification); // tanh
    fx.setAttribute(ShapeFX::Gain, 6.0f, juce::dontSendNotification);
    fx.setAttribute(ShapeFX::Mix, 0.8f, juce::dontSendNotification);
    fx.setAttribute(ShapeFX::Oversampling, (float) state.range(0), juce::dontSendNotification);
    runMaster(state, fx);
}

/** Input filters, gain, limiter, tanh (optionally oversampled), DC filter and dry/wet mix from juce::dsp. */
void juceShapeChain(benchmark::State& state)
{
    const int factor = (int) state.range(0);
    Signal s;

    using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    Filter highPass, lowPass, dc;
    // The coefficients are assigned before prepare() because that call creates one filter per
    // channel around the current state object. Replacing the pointer later would leave those
    // filters on the old coefficients.
    highPass.state = juce::dsp::IIR::Coefficients<float>::makeHighPass(sampleRate, 20.0f);
    lowPass.state = juce::dsp::IIR::Coefficients<float>::makeLowPass(sampleRate, 20000.0f);
    dc.state = juce::dsp::IIR::Coefficients<float>::makeHighPass(sampleRate, 30.0f);

    for (auto* f : { &highPass, &lowPass, &dc })
        f->prepare(spec());

    juce::dsp::Gain<float> gain;
    gain.prepare(spec());
    gain.setGainDecibels(6.0f);
    // Setting a new ramp length resets the smoother to its target, so the 6 dB set just before (a
    // factor of about 2) applies from the first sample without a fade.
    gain.setRampDurationSeconds(0.04);

    juce::dsp::Limiter<float> limiter;
    limiter.prepare(spec());
    limiter.setThreshold(-0.5f);
    limiter.setRelease(100.0f);

    // Without a second template argument the shaper holds a plain function pointer and calls tanh
    // through it for each sample, unlike the lambda type in juceSaturator.
    juce::dsp::WaveShaper<float> shaper { std::tanh };
    juce::dsp::Gain<float> autogain;
    autogain.prepare(spec());
    autogain.setRampDurationSeconds(0.04);

    // The argument is the longest wet latency, in samples, that the mixer can compensate; the
    // oversampler's latency set below must fit in it.
    juce::dsp::DryWetMixer<float> mixer(64);
    mixer.prepare(spec());
    mixer.setWetMixProportion(0.8f);

    // Each stage doubles the rate, so factor 4 needs log2(4) = 2 stages and factor 1 needs none.
    // The cast truncates, so the factor has to be a power of two.
    juce::dsp::Oversampling<float> oversampler(2, (size_t) std::log2(factor), juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    oversampler.initProcessing(blockSize);
    // Delays the stored dry signal by the oversampling filters' latency. Otherwise dry and wet
    // would be out of step and colour the sum.
    mixer.setWetLatency(oversampler.getLatencyInSamples());

    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block(s.next());
        juce::dsp::ProcessContextReplacing<float> context(block);
        mixer.pushDrySamples(block);
        highPass.process(context);
        lowPass.process(context);
        gain.process(context);
        limiter.process(context);

        shape(shaper, oversampler, block, factor);

        // Runs after the return to the base rate, for which its coefficients were computed. The
        // context still refers to the block that shape() has just changed.
        dc.process(context);
        autogain.process(context);
        mixer.mixWetSamples(block);
        benchmark::DoNotOptimize(block.getChannelPointer(0)[0]);
    }
}

// PolyshapeFX: one voice of 512 samples --------------------------------------------------------

void polyshapeVoice(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchController mc;
    PolyshapeFX fx(&mc, "Polyshape", 4);
    fx.setAttribute(PolyshapeFX::Mode, 2.0f, juce::dontSendNotification); // atan
    fx.setAttribute(PolyshapeFX::Drive, 12.0f, juce::dontSendNotification);
    // The attribute is a switch here and not a factor: argument 4 turns it on, argument 1 leaves
    // it off.
    fx.setAttribute(PolyshapeFX::Oversampling, state.range(0) > 1 ? 1.0f : 0.0f, juce::dontSendNotification);
    fx.prepareToPlay(sampleRate, blockSize);
    // The voice is started once, before timing, and the loop renders the same voice index.
    fx.startVoice(0, MivoEvent(MivoEvent::Type::NoteOn, 60, 100, 1));
    Signal s;

    bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b) { fx.renderVoice(0, b, 0, blockSize); });
}

/** Drive gain, atan (optionally 4x oversampled) and level compensation from juce::dsp. */
void jucePolyshapeVoice(benchmark::State& state)
{
    const int factor = (int) state.range(0);
    Signal s;
    juce::dsp::Gain<float> drive, compensation;
    drive.prepare(spec());
    drive.setRampDurationSeconds(0.05);
    // The ramp length is already set, so the gain glides to 12 dB (a factor of about 3.98) over
    // 0.05 * 48000 = 2400 samples, which the first five blocks cover.
    drive.setGainDecibels(12.0f);
    compensation.prepare(spec());
    // Evaluates to about 0.888.
    compensation.setGainLinear(1.0f / (3.98f * 0.03162f + 1.0f));
    juce::dsp::WaveShaper<float> shaper { std::atan };
    // Two stages make 4x for any factor above 1, so arguments other than 1 and 4 would not match
    // their label.
    juce::dsp::Oversampling<float> oversampler(2, factor > 1 ? 2 : 0, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    oversampler.initProcessing(blockSize);

    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block(s.next());

        // The engine renders voices in slices of 64 samples.
        for (int offset = 0; offset < blockSize; offset += 64)
        {
            // The slice points into the block, so results land there directly. The length is fixed
            // at 64, so blockSize must stay a multiple of it; 512 gives eight slices, with gain
            // and filter states carried from one to the next.
            auto slice = block.getSubBlock((size_t) offset, 64);
            juce::dsp::ProcessContextReplacing<float> context(slice);
            drive.process(context);

            shape(shaper, oversampler, slice, factor);

            compensation.process(context);
        }

        benchmark::DoNotOptimize(block.getChannelPointer(0)[0]);
    }
}

// Degrade: no JUCE counterpart ------------------------------------------------------------------

void degrade(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchController mc;
    MdaDegradeEffect fx(&mc, "Degrade");
    fx.setAttribute(MdaDegradeEffect::Rate, 0.7f, juce::dontSendNotification);
    fx.setAttribute(MdaDegradeEffect::DryWet, 0.7f, juce::dontSendNotification);
    runMaster(state, fx);
}
} // namespace

BENCHMARK(saturator);
BENCHMARK(saturatorStage);
BENCHMARK(plainSaturator);
BENCHMARK(juceSaturator);
BENCHMARK(saturatorModulated);
BENCHMARK(plainSaturatorModulated);
// The arguments arrive as state.range(0). An effect and its JUCE peer take the same pair, so their
// rows can be compared factor by factor.
BENCHMARK(shapeFx)->Arg(1)->Arg(4);
BENCHMARK(juceShapeChain)->Arg(1)->Arg(4);
BENCHMARK(polyshapeVoice)->Arg(1)->Arg(4);
BENCHMARK(jucePolyshapeVoice)->Arg(1)->Arg(4);
BENCHMARK(degrade);

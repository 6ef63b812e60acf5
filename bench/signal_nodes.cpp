// Cost per stereo block of 512 samples at 48 kHz of every signal node of the library, driven through
// its opaque node in blocks and in frames, and in the same run the JUCE class each one wraps or
// matches doing the same job on the same input:
//   filters.svf                 dsp::StateVariableTPTFilter (low-pass)
//   filters.biquad / svf_eq     dsp::IIR::Filter (low-pass / peak), one per channel
//   filters.one_pole            dsp::IIR::Filter, first order
//   filters.linkwitzriley       dsp::LinkwitzRileyFilter
//   filters.moog / ladder       dsp::LadderFilter
//   filters.allpass             three dsp::IIR::Filter all-passes (the node's six first-order stages)
//   filters.ring_mod            dsp::Oscillator (a ring modulator is a sine times the signal)
//   fx.reverb                   dsp::Reverb
//   fx.haas / core.fix_delay    dsp::DelayLine (no interpolation)
//   fx.phase_delay              dsp::IIR::Filter, first-order all-pass
//   jdsp.*                      the class each wraps
//   dynamics.comp / limiter     dsp::Compressor / dsp::Limiter; dynamics.gate dsp::NoiseGate
//   core.oscillator / core.fm   dsp::Oscillator with a 2048-point sine table
// fx.sampleandhold and fx.bitcrush have no JUCE counterpart; they run alone.

#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/nodes/dynamics/DynamicsNodes.h"
#include "dsp_network/nodes/filters/FilterNode.h"
#include "dsp_network/nodes/fx/EffectNodes.h"
#include "dsp_network/nodes/jdsp/JuceWrapperNodes.h"
#include "dsp_network/nodes/oscillators/OscillatorNodes.h"

#include "bench/BenchCommon.h"

#include <memory>
#include <utility>
#include <vector>

namespace
{
using namespace scriptnode;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

struct Signal : public mivo::bench::FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 77, 0.5f)) {}
};

using Params = std::vector<std::pair<const char*, double>>;

template <typename T>
std::unique_ptr<OpaqueNode> makeNode(const Params& params)
{
    auto n = std::make_unique<OpaqueNode>();
    n->create<T>();

    for (const auto& p : n->getParameterList())
        p.callback.call(p.defaultValue);

    n->prepare({ sampleRate, blockSize, numChannels, nullptr });

    for (auto& [id, value] : params)
        for (const auto& p : n->getParameterList())
            if (p.getId() == id)
                p.callback.call(value);

    return n;
}

template <typename T>
void nodeBlocks(benchmark::State& state, Params params)
{
    juce::ScopedNoDenormals nd;
    Signal signal;
    auto n = makeNode<T>(params);

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
    {
        ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
        n->process(d);
    });
}

template <typename T>
void nodeFrames(benchmark::State& state, Params params)
{
    juce::ScopedNoDenormals nd;
    Signal signal;
    auto n = makeNode<T>(params);

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);

        for (int i = 0; i < blockSize; ++i)
        {
            float frame[2] = { l[i], r[i] };
            n->processFrame(frame, 2);
            l[i] = frame[0];
            r[i] = frame[1];
        }
    });
}

/** A JUCE processor made and set up by the caller, prepared for the block and run in place. */
template <typename P, typename Setup>
void juceProcessor(benchmark::State& state, Setup&& setup)
{
    juce::ScopedNoDenormals nd;
    Signal signal;
    P p;
    setup(p);
    p.prepare(mivo::bench::processSpec(sampleRate, blockSize));
    setup(p);
    mivo::bench::runJuceProcessor(state, p, signal);
}

using StereoIIR = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

void juceIIR(benchmark::State& state, juce::dsp::IIR::Coefficients<float>::Ptr c)
{
    juceProcessor<StereoIIR>(state, [c](StereoIIR& f) { *f.state = *c; });
}

/** Three second-order all-pass sections: the same order as the node's six first-order stages. */
void juceAllpassCascade(benchmark::State& state)
{
    juce::ScopedNoDenormals nd;
    Signal signal;
    StereoIIR stages[3];

    for (auto& f : stages)
    {
        *f.state = *juce::dsp::IIR::Coefficients<float>::makeAllPass(sampleRate, 1000.0f, 0.7071f);
        f.prepare(mivo::bench::processSpec(sampleRate, blockSize));
    }

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
    {
        for (auto& f : stages)
            mivo::bench::processInPlace(f, b);
    });
}

void juceSvf(benchmark::State& state)
{
    juceProcessor<juce::dsp::StateVariableTPTFilter<float>>(state, [](auto& f)
    {
        f.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
        f.setCutoffFrequency(1000.0f);
        f.setResonance(0.7071f);
    });
}

void juceLinkwitzRiley(benchmark::State& state)
{
    juceProcessor<juce::dsp::LinkwitzRileyFilter<float>>(state, [](auto& f) { f.setCutoffFrequency(1000.0f); });
}

void juceLadder(benchmark::State& state)
{
    juceProcessor<juce::dsp::LadderFilter<float>>(state, [](auto& f)
    {
        f.setMode(juce::dsp::LadderFilterMode::LPF24);
        f.setCutoffFrequencyHz(1000.0f);
        f.setResonance(0.3f);
    });
}

void juceChorus(benchmark::State& state)
{
    juceProcessor<juce::dsp::Chorus<float>>(state, [](auto& c)
    {
        c.setCentreDelay(7.0f);
        c.setDepth(0.25f);
        c.setRate(1.0f);
        c.setMix(0.5f);
    });
}

void juceReverb(benchmark::State& state)
{
    juceProcessor<juce::dsp::Reverb>(state, [](juce::dsp::Reverb& r)
    {
        auto p = r.getParameters();
        p.dryLevel = 0.0f;
        r.setParameters(p);
    });
}

template <typename Interpolation>
void juceDelay(benchmark::State& state, float delaySamples)
{
    juceProcessor<juce::dsp::DelayLine<float, Interpolation>>(state, [delaySamples](auto& d)
    {
        d.setMaximumDelayInSamples(48000);
        d.setDelay(delaySamples);
    });
}

void juceCompressor(benchmark::State& state)
{
    juceProcessor<juce::dsp::Compressor<float>>(state, [](auto& c)
    {
        c.setThreshold(-20.0f);
        c.setRatio(4.0f);
        c.setAttack(1.0f);
        c.setRelease(100.0f);
    });
}

void juceNoiseGate(benchmark::State& state)
{
    juceProcessor<juce::dsp::NoiseGate<float>>(state, [](auto& g)
    {
        g.setThreshold(-20.0f);
        g.setAttack(1.0f);
        g.setRelease(50.0f);
    });
}

void juceLimiter(benchmark::State& state)
{
    juceProcessor<juce::dsp::Limiter<float>>(state, [](auto& l)
    {
        l.setThreshold(-6.0f);
        l.setRelease(50.0f);
    });
}

void juceOscillator(benchmark::State& state)
{
    juceProcessor<juce::dsp::Oscillator<float>>(state, [](auto& o)
    {
        if (! o.isInitialised())
            o.initialise([](float x) { return std::sin(x); }, 2048);

        o.setFrequency(440.0f, true);
    });
}

/** A ring modulator done with JUCE: a sine oscillator times the signal, per channel. */
void juceRingMod(benchmark::State& state)
{
    juce::ScopedNoDenormals nd;
    Signal signal;
    juce::dsp::Oscillator<float> osc([](float x) { return std::sin(x); }, 2048);
    osc.prepare(mivo::bench::processSpec(sampleRate, blockSize, 1));
    osc.setFrequency(1000.0f, true);
    juce::AudioBuffer<float> mod(1, blockSize);

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
    {
        mod.clear();
        mivo::bench::processInPlace(osc, mod);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply(b.getWritePointer(c), mod.getReadPointer(0), blockSize);
    });
}

using IIRC = juce::dsp::IIR::Coefficients<float>;

const Params filterLP { { "Smoothing", 0.0 }, { "Frequency", 1000.0 }, { "Q", 0.7071 }, { "Mode", 0.0 } };
const Params filterPeak { { "Smoothing", 0.0 }, { "Frequency", 1000.0 }, { "Q", 0.7071 }, { "Gain", 6.0 }, { "Mode", 4.0 } };
} // namespace

#define SIGNAL_NODE(T, name, params)                                          \
    BENCHMARK_CAPTURE(nodeBlocks<T>, name##_blocks, params);                  \
    BENCHMARK_CAPTURE(nodeFrames<T>, name##_frames, params);

// Filters
SIGNAL_NODE(filters::svf<1>, filters_svf, filterLP)
BENCHMARK(juceSvf);
SIGNAL_NODE(filters::biquad<1>, filters_biquad, filterLP)
BENCHMARK_CAPTURE(juceIIR, juce_IIR_lowpass, IIRC::makeLowPass(sampleRate, 1000.0f, 0.7071f));
SIGNAL_NODE(filters::svf_eq<1>, filters_svf_eq, filterPeak)
BENCHMARK_CAPTURE(juceIIR, juce_IIR_peak, IIRC::makePeakFilter(sampleRate, 1000.0f, 0.7071f, 2.0f));
SIGNAL_NODE(filters::one_pole<1>, filters_one_pole, filterLP)
BENCHMARK_CAPTURE(juceIIR, juce_IIR_first_order, IIRC::makeFirstOrderLowPass(sampleRate, 1000.0f));
SIGNAL_NODE(filters::linkwitzriley<1>, filters_linkwitzriley, filterLP)
SIGNAL_NODE(jdsp::jlinkwitzriley, jdsp_jlinkwitzriley, Params({ { "Frequency", 1000.0 } }))
BENCHMARK(juceLinkwitzRiley);
SIGNAL_NODE(filters::moog<1>, filters_moog, Params({ { "Smoothing", 0.0 }, { "Frequency", 1000.0 }, { "Mode", 2.0 } }))
SIGNAL_NODE(filters::ladder<1>, filters_ladder, filterLP)
BENCHMARK(juceLadder);
SIGNAL_NODE(filters::allpass<1>, filters_allpass, filterLP)
BENCHMARK(juceAllpassCascade);
SIGNAL_NODE(filters::ring_mod<1>, filters_ring_mod, filterLP)
BENCHMARK(juceRingMod);

// Effects and delays
SIGNAL_NODE(fx::reverb, fx_reverb, Params())
BENCHMARK(juceReverb);
SIGNAL_NODE(fx::haas<1>, fx_haas, Params({ { "Position", 0.5 } }))
SIGNAL_NODE(core::fix_delay, core_fix_delay, Params({ { "DelayTime", 10.0 } }))
BENCHMARK_CAPTURE(juceDelay<juce::dsp::DelayLineInterpolationTypes::None>, juce_DelayLine_none, 480.0f);
SIGNAL_NODE(jdsp::jdelay, jdsp_jdelay, Params({ { "DelayTime", 10.0 } }))
BENCHMARK_CAPTURE(juceDelay<juce::dsp::DelayLineInterpolationTypes::Linear>, juce_DelayLine_linear, 480.0f);
SIGNAL_NODE(fx::phase_delay<1>, fx_phase_delay, Params({ { "Frequency", 1000.0 } }))
BENCHMARK_CAPTURE(juceIIR, juce_IIR_first_order_allpass, IIRC::makeFirstOrderAllPass(sampleRate, 1000.0f));
SIGNAL_NODE(fx::sampleandhold<1>, fx_sampleandhold, Params({ { "Counter", 4.0 } }))
SIGNAL_NODE(fx::bitcrush<1>, fx_bitcrush, Params({ { "BitDepth", 8.0 } }))
SIGNAL_NODE(jdsp::jchorus, jdsp_jchorus, Params())
BENCHMARK(juceChorus);

// Dynamics
SIGNAL_NODE(jdsp::jcompressor, jdsp_jcompressor, Params({ { "Treshold", -20.0 }, { "Ratio", 4.0 } }))
SIGNAL_NODE(dynamics::comp, dynamics_comp, Params({ { "Threshhold", -20.0 }, { "Ratio", 4.0 }, { "Attack", 1.0 }, { "Release", 100.0 } }))
BENCHMARK(juceCompressor);
SIGNAL_NODE(dynamics::gate, dynamics_gate, Params({ { "Threshhold", -20.0 }, { "Attack", 1.0 } }))
BENCHMARK(juceNoiseGate);
SIGNAL_NODE(dynamics::limiter, dynamics_limiter, Params({ { "Threshhold", -6.0 }, { "Attack", 1.0 } }))
BENCHMARK(juceLimiter);

// Oscillators
SIGNAL_NODE(core::oscillator<1>, core_oscillator, Params({ { "Frequency", 440.0 } }))
SIGNAL_NODE(core::fm, core_fm, Params({ { "Frequency", 440.0 }, { "Modulator", 0.2 } }))
BENCHMARK(juceOscillator);

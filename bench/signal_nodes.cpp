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

// Shared by the nodes and their JUCE peers, so the times compare directly. One block is 512 /
// 48000 s, about 10.7 ms of audio.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

// Each run builds its own Signal from the same constants, which is what gives a node and its peer
// the same input.
struct Signal : public mivo::bench::FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 77, 0.5f)) {}
};

using Params = std::vector<std::pair<const char*, double>>;

// Builds a node ready to run: defaults first, then prepare, then the caller's values in list
// order. Ids are compared exactly, and one the node lacks is skipped without notice, so a mistyped
// name leaves the default in place.
template <typename T>
std::unique_ptr<OpaqueNode> makeNode(const Params& params)
{
    auto n = std::make_unique<OpaqueNode>();
    n->create<T>();

    for (const auto& p : n->getParameterList())
        p.callback.call(p.defaultValue);

    n->prepare({ sampleRate, blockSize, numChannels, nullptr });

    // Applied after prepare, so these values replace the defaults on a node that already knows its
    // sample rate and block size.
    for (auto& [id, value] : params)
        for (const auto& p : n->getParameterList())
            if (p.getId() == id)
                p.callback.call(value);

    return n;
}

// Times whole-block processing. The node is made before the timed loop starts, so its creation and
// parameter calls are not in the figure.
template <typename T>
void nodeBlocks(benchmark::State& state, Params params)
{
    juce::ScopedNoDenormals nd;
    Signal signal;
    auto n = makeNode<T>(params);

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
    {
        // Only wraps the buffer's channel pointers, so the node overwrites the block in place. The
        // buffer must hold at least numChannels channels of blockSize samples.
        ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
        n->process(d);
    });
}

// Times the same node one stereo frame at a time. Gathering each frame from the two channels and
// writing it back is part of the measured cost.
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
            // The literal 2 here has to agree with numChannels; another channel count needs a
            // wider frame and more pointers.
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
    // First pass: settings that prepare depends on, such as an oscillator's table or a delay's
    // capacity, are in place before it runs.
    setup(p);
    p.prepare(mivo::bench::processSpec(sampleRate, blockSize));
    // Second pass: the processor now knows the 48 kHz rate, so anything derived from it or reset
    // by prepare is right before timing. A setup function must therefore tolerate being called
    // twice.
    setup(p);
    mivo::bench::runJuceProcessor(state, p, signal);
}

using StereoIIR = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

void juceIIR(benchmark::State& state, juce::dsp::IIR::Coefficients<float>::Ptr c)
{
    // Copies the values into the state object instead of swapping the pointer. The filters of both
    // channels share that object, so the assignment made after prepare still reaches them.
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
        // The sections run in series: each one reads the block the previous one has just
        // overwritten.
        for (auto& f : stages)
            mivo::bench::processInPlace(f, b);
    });
}

// Cutoff and Q repeat those of filterLP, which the svf node gets; change them together.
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
        // JUCE's ladder takes resonance from 0 to 1, not as a Q, so the 0.7071 of filterLP is not
        // carried over.
        f.setResonance(0.3f);
    });
}

void juceChorus(benchmark::State& state)
{
    juceProcessor<juce::dsp::Chorus<float>>(state, [](auto& c)
    {
        // These equal the class's own defaults; the jchorus node is registered with an empty list
        // and runs on its own.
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
        // Edits a copy of the current parameters, so everything but the dry level keeps JUCE's
        // default and the output is the wet signal alone.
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
        // Capacity must come before the delay, because setDelay limits its value to the current
        // maximum. 48000 samples is one second, well above the 480 used below.
        d.setMaximumDelayInSamples(48000);
        d.setDelay(delaySamples);
    });
}

void juceCompressor(benchmark::State& state)
{
    // With 4:1 above -20 dB, a steady level of -8 dB is 12 dB over and comes out 3 dB over, at -17
    // dB.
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
        // juceProcessor runs this twice; the check keeps the second pass from building the
        // 2048-point table again.
        if (! o.isInitialised())
            o.initialise([](float x) { return std::sin(x); }, 2048);

        // The true forces the frequency at once, so no glide towards 440 Hz falls into the timed
        // blocks.
        o.setFrequency(440.0f, true);
    });
}

/** A ring modulator done with JUCE: a sine oscillator times the signal, per channel. */
void juceRingMod(benchmark::State& state)
{
    juce::ScopedNoDenormals nd;
    Signal signal;
    juce::dsp::Oscillator<float> osc([](float x) { return std::sin(x); }, 2048);
    // One channel is enough: the sine is made once per block and multiplies both channels.
    osc.prepare(mivo::bench::processSpec(sampleRate, blockSize, 1));
    osc.setFrequency(1000.0f, true);
    juce::AudioBuffer<float> mod(1, blockSize);

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
    {
        // JUCE's oscillator adds its output to what the buffer holds, so without the clear the
        // sines of successive blocks would pile up.
        mod.clear();
        mivo::bench::processInPlace(osc, mod);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply(b.getWritePointer(c), mod.getReadPointer(0), blockSize);
    });
}

using IIRC = juce::dsp::IIR::Coefficients<float>;

// Smoothing leads because makeNode applies the list in order: it is already 0 when the frequency
// and the rest arrive.
const Params filterLP { { "Smoothing", 0.0 }, { "Frequency", 1000.0 }, { "Q", 0.7071 }, { "Mode", 0.0 } };
const Params filterPeak { { "Smoothing", 0.0 }, { "Frequency", 1000.0 }, { "Q", 0.7071 }, { "Gain", 6.0 }, { "Mode", 4.0 } };
/** Registers a node's block and frame runs under "<path>/blocks" and "<path>/frames". */
template <typename T>
void addNode(const char* path, Params params)
{
    // The lambdas run long after this function has returned, so they hold their own copy of
    // params. The temporary name only has to live through the call, as the library copies it.
    benchmark::RegisterBenchmark((juce::String(path) + "/blocks").toRawUTF8(), [params](benchmark::State& s) { nodeBlocks<T>(s, params); });
    benchmark::RegisterBenchmark((juce::String(path) + "/frames").toRawUTF8(), [params](benchmark::State& s) { nodeFrames<T>(s, params); });
}

template <typename F>
void addPeer(const char* name, F&& f)
{
    benchmark::RegisterBenchmark(name, std::forward<F>(f));
}

// The captured reference-counted pointer keeps the coefficients alive until the benchmark runs.
void iirPeer(const char* name, IIRC::Ptr c)
{
    addPeer(name, [c](benchmark::State& s) { juceIIR(s, c); });
}

/** Each node next to its JUCE peer, in the order of the table in the header comment. */
[[maybe_unused]] const bool registered = []
{
    // Runs while the globals of this file are initialised, in order of definition, so filterLP and
    // filterPeak must stay above it or they would be copied before they exist.
    addNode<filters::svf<1>>("filters.svf", filterLP);
    addPeer("juce::dsp::StateVariableTPTFilter", juceSvf);
    addNode<filters::biquad<1>>("filters.biquad", filterLP);
    iirPeer("juce::dsp::IIR::Filter/lowpass", IIRC::makeLowPass(sampleRate, 1000.0f, 0.7071f));
    addNode<filters::svf_eq<1>>("filters.svf_eq", filterPeak);
    // makePeakFilter wants a linear gain: 6 dB is 10^(6/20), about 1.995, hence 2.0 against the
    // 6.0 in filterPeak.
    iirPeer("juce::dsp::IIR::Filter/peak", IIRC::makePeakFilter(sampleRate, 1000.0f, 0.7071f, 2.0f));
    addNode<filters::one_pole<1>>("filters.one_pole", filterLP);
    iirPeer("juce::dsp::IIR::Filter/first_order", IIRC::makeFirstOrderLowPass(sampleRate, 1000.0f));
    addNode<filters::linkwitzriley<1>>("filters.linkwitzriley", filterLP);
    addNode<jdsp::jlinkwitzriley>("jdsp.jlinkwitzriley", { { "Frequency", 1000.0 } });
    addPeer("juce::dsp::LinkwitzRileyFilter", juceLinkwitzRiley);
    addNode<filters::moog<1>>("filters.moog", { { "Smoothing", 0.0 }, { "Frequency", 1000.0 }, { "Mode", 2.0 } });
    addNode<filters::ladder<1>>("filters.ladder", filterLP);
    // Serves as the peer of both moog and ladder above.
    addPeer("juce::dsp::LadderFilter", juceLadder);
    addNode<filters::allpass<1>>("filters.allpass", filterLP);
    addPeer("juce::dsp::IIR::Filter/allpass_x3", juceAllpassCascade);
    addNode<filters::ring_mod<1>>("filters.ring_mod", filterLP);
    addPeer("juce::dsp::Oscillator/ring_mod", juceRingMod);

    addNode<fx::reverb>("fx.reverb", {});
    addPeer("juce::dsp::Reverb", juceReverb);
    addNode<fx::haas<1>>("fx.haas", { { "Position", 0.5 } });
    addNode<core::fix_delay>("core.fix_delay", { { "DelayTime", 10.0 } });
    // 10 ms at 48 kHz is 480 samples, the same delay as fix_delay's DelayTime of 10.
    addPeer("juce::dsp::DelayLine/none", [](benchmark::State& s) { juceDelay<juce::dsp::DelayLineInterpolationTypes::None>(s, 480.0f); });
    addNode<jdsp::jdelay>("jdsp.jdelay", { { "DelayTime", 10.0 } });
    addPeer("juce::dsp::DelayLine/linear", [](benchmark::State& s) { juceDelay<juce::dsp::DelayLineInterpolationTypes::Linear>(s, 480.0f); });
    addNode<fx::phase_delay<1>>("fx.phase_delay", { { "Frequency", 1000.0 } });
    iirPeer("juce::dsp::IIR::Filter/first_order_allpass", IIRC::makeFirstOrderAllPass(sampleRate, 1000.0f));
    addNode<fx::sampleandhold<1>>("fx.sampleandhold", { { "Counter", 4.0 } });
    addNode<fx::bitcrush<1>>("fx.bitcrush", { { "BitDepth", 8.0 } });
    addNode<jdsp::jchorus>("jdsp.jchorus", {});
    addPeer("juce::dsp::Chorus", juceChorus);

    // Check a threshold id against the node's own parameter list before changing its spelling,
    // since makeNode drops an unknown id silently.
    addNode<jdsp::jcompressor>("jdsp.jcompressor", { { "Treshold", -20.0 }, { "Ratio", 4.0 } });
    addNode<dynamics::comp>("dynamics.comp", { { "Threshhold", -20.0 }, { "Ratio", 4.0 }, { "Attack", 1.0 }, { "Release", 100.0 } });
    addPeer("juce::dsp::Compressor", juceCompressor);
    addNode<dynamics::gate>("dynamics.gate", { { "Threshhold", -20.0 }, { "Attack", 1.0 } });
    addPeer("juce::dsp::NoiseGate", juceNoiseGate);
    addNode<dynamics::limiter>("dynamics.limiter", { { "Threshhold", -6.0 }, { "Attack", 1.0 } });
    addPeer("juce::dsp::Limiter", juceLimiter);

    addNode<core::oscillator<1>>("core.oscillator", { { "Frequency", 440.0 } });
    addNode<core::fm>("core.fm", { { "Frequency", 440.0 }, { "Modulator", 0.2 } });
    addPeer("juce::dsp::Oscillator", juceOscillator);
    // The value carries no meaning; initialising the constant is what makes the registrations
    // happen before main.
    return true;
}();
} // namespace

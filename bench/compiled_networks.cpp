// Cost per stereo block of 512 samples at 48 kHz of the product's compiled effect networks:
// - each network as the factory builds it (an opaque node around the statically composed graph),
//   with its parameters at their defaults;
// - the same network interpreted from its node tree (DspNetwork); the cross-faders and the tempo
//   node are left out of the trees, because they process no audio: the gains they would set hold
//   those values instead. Saturation and Tone use the network's own shaper, which no node of the
//   library offers: Saturation has no tree, Tone's tree runs without the shaper (cheaper than the
//   network, so the ratio errs on the interpreted side);
// - a peer doing the same work outside the network: for Chorus and Reverb, whose nodes compute
//   JUCE's chorus and reverb, an independent implementation of the same algorithm (a plain
//   modulated delay line; a Freeverb-style loop); otherwise the nearest chain of JUCE classes: dsp::DelayLine with a
//   feedback loop and a dry/wet sum; dsp::WaveShaper with the same curve inlined; two
//   dsp::StateVariableTPTFilter paths with a WaveShaper for Tone; a mid/side gain pair with
//   FloatVectorOperations for Width (dsp::Panner places, it does not widen); a high-pass and a
//   low-pass dsp::StateVariableTPTFilter for Filter; dsp::NoiseGate (the ballistics and gain
//   stage of dsp::Compressor with a gate's curve) whose threshold toggles every 1/16 for Gate; a
//   linear-interpolating dsp::DelayLine whose time a sine moves every sample for Wobble. Filter,
//   Gate and Wobble keep their control nodes in the tree (Filter's range map, Gate's tempo and
//   timer, Wobble's level follower, smoother, sine and bipolar map driving the delay per frame);
//   where this build's library has a node as a plain node rather than a modulation source (the
//   envelope follower, the tempo node) it processes but drives nothing, and its target holds the
//   settled value; so does Wobble's smoother, whose tree connection passes its 0..1 value
//   unscaled (the swing's scale holds 2 * 0.8 - 1). Each tree's output, and the Chorus, Reverb,
//   Saturation, Tone and Wobble peers' output, is compared with the compiled network's before
//   timing ("diff": largest sample difference over blocks 50 to 99);
// - all nine networks in series, as the product's slots run them.
// Targets: compiled at least 2 times faster than interpreted; at most 1.5 times its JUCE chain;
// the series at 100 times real time or more. "realtime_x" is seconds of audio per CPU second.
#include "bench/BenchCommon.h"
#include "bench/NetworkBench.h"
#include "controller/services/DllBoundaryTempoSyncer.h"
#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/core/PolyHandler.h"
#include "dsp_network/network/DspNetwork.h"
#include "networks/ProjectFactory.h"
#include "networks/SaturationTone.h"
#include "networks/SoftSaturator.h"

#include <array>
#include <cmath>
#include <vector>

using namespace mivo;
using namespace scriptnode;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

using bench::makeNode;
using bench::networkOf;
using bench::withProperty;
using bench::withChildren;
using Interpreted = bench::NetworkRig;

bench::FixedBlock input()
{
    return bench::FixedBlock::noise(numChannels, blockSize, 7, 0.5f);
}

void setRealtimeCounter(benchmark::State& state)
{
    state.counters["realtime_x"] = benchmark::Counter((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

/** The gain in dB of a cross-fade output value. */
double fadeDb(double o)
{
    return -100.0 + 100.0 * std::pow(o, 1.0 / 5.42227);
}

//==============================================================================
/** The factory's networks, prepared as a slot prepares them. */
struct Compiled
{
    explicit Compiled(const juce::StringArray& ids)
    {
        handler.setTempoSyncer(&syncer);
        syncer.tempoChanged(120.0);

        for (const auto& id : ids)
        {
            auto* n = nodes.add(new OpaqueNode());

            if (! factory.initOpaqueNode(n, project::Factory::getNetworkIds().indexOf(id), false))
                throw std::runtime_error("no compiled network " + id.toStdString());

            for (const auto& p : n->getParameterList())
                p.callback.call(p.defaultValue);

            PrepareSpecs ps { rate, blockSize, numChannels, &handler };
            n->prepare(ps);
        }
    }

    void process(juce::AudioBuffer<float>& b)
    {
        ProcessDataDyn d(b.getArrayOfWritePointers(), b.getNumSamples(), b.getNumChannels());

        for (auto* n : nodes)
            n->process(d);
    }

    project::Factory factory;
    snex::Types::DllBoundaryTempoSyncer syncer;
    PolyHandler handler { false };
    juce::OwnedArray<OpaqueNode> nodes;
};

void runCompiled(benchmark::State& state, const juce::StringArray& ids)
{
    Compiled c(ids);
    auto in = input();
    bench::runBlocks(state, in, [&](juce::AudioBuffer<float>& b) { c.process(b); });
    setRealtimeCounter(state);
}

//==============================================================================
juce::ValueTree withParameters(juce::ValueTree n, std::initializer_list<std::pair<const char*, double>> values)
{
    for (auto [id, value] : values)
        n = bench::withParameter(n, id, value);

    return n;
}

juce::ValueTree gainNode(const juce::String& id, double dB)
{
    return withParameters(makeNode("core.gain", id), { { "Gain", dB }, { "Smoothing", 20.0 }, { "ResetValue", 0.0 } });
}

juce::ValueTree filterNode(const juce::String& path, const juce::String& id, double freq, double q, int mode)
{
    return withParameters(makeNode(path, id), { { "Frequency", freq }, { "Q", q }, { "Gain", 0.0 }, { "Smoothing", 0.01 }, { "Mode", (double) mode }, { "Enabled", 1.0 } });
}

/** Connections of a modulation source: (node id, parameter id) pairs. */
juce::ValueTree withTargets(juce::ValueTree n, std::initializer_list<std::pair<const char*, const char*>> targets)
{
    juce::ValueTree list(ConnectionIds::ModulationTargets);

    for (auto [node, parameter] : targets)
    {
        juce::ValueTree c(ConnectionIds::Connection);
        c.setProperty(ConnectionIds::NodeId, node, nullptr);
        c.setProperty(ConnectionIds::ParameterId, parameter, nullptr);
        list.addChild(c, -1, nullptr);
    }

    n.addChild(list, -1, nullptr);
    return n;
}

/** Gives a parameter of the node its own range, as a network stores ranges that differ from the
    node's. */
juce::ValueTree withRange(juce::ValueTree n, const char* id, double min, double max, double skew = 1.0)
{
    auto p = n.getOrCreateChildWithName(GraphIds::Parameters, nullptr).getChildWithProperty(GraphIds::ID, id);
    jassert(p.isValid());
    p.setProperty(GraphIds::MinValue, min, nullptr);
    p.setProperty(GraphIds::MaxValue, max, nullptr);
    p.setProperty(GraphIds::SkewFactor, skew, nullptr);
    return n;
}

juce::ValueTree chorusTree()
{
    return networkOf({ withParameters(makeNode("jdsp.jchorus", "chorus"),
                                      { { "CentreDelay", 7.0 }, { "Depth", 0.3 }, { "Feedback", 0.3 }, { "Rate", 0.45 }, { "Mix", 0.5 } }) });
}

juce::ValueTree delayTree()
{
    // Mix 0.35 (overlap): dry at full level, wet at o = 0.7.
    auto feedback = withChildren(makeNode("container.fix32_block", "fb"),
                                 { withParameters(makeNode("routing.receive", "r"), { { "Feedback", 0.4 } }),
                                   withParameters(makeNode("core.fix_delay", "delay"), { { "DelayTime", 250.0 }, { "FadeTime", 1024.0 } }),
                                   withProperty(makeNode("routing.send", "s"), "Connection", "r") });

    return networkOf({ withChildren(makeNode("container.split", "split"),
                                    { withChildren(makeNode("container.chain", "dry"), { gainNode("dryGain", 0.0) }),
                                      withChildren(makeNode("container.chain", "wet"),
                                                   { feedback, gainNode("makeup", 1.3), gainNode("wetGain", fadeDb(0.7)) }) }) });
}

juce::ValueTree reverbTree()
{
    // Mix 0.25 (rms): dry o = sqrt(0.75), wet o = sqrt(0.25).
    return networkOf({ withChildren(makeNode("container.split", "split"),
                                    { withChildren(makeNode("container.chain", "dry"), { gainNode("dryGain", fadeDb(std::sqrt(0.75))) }),
                                      withChildren(makeNode("container.chain", "wet"),
                                                   { gainNode("wetGain", fadeDb(0.5)),
                                                     withParameters(makeNode("fx.reverb", "reverb"), { { "Damping", 0.4 }, { "Width", 0.5 }, { "Size", 0.8 } }) }) }) });
}

juce::ValueTree toneTree()
{
    // Tone 0.516 (linear): bright o = 0.484, warm o = 0.516.
    return networkOf({ withChildren(makeNode("container.split", "split"),
                                    { withChildren(makeNode("container.chain", "bright"),
                                                   { filterNode("filters.svf_eq", "hp", 1000.0, 1.0, 1),
                                                     withParameters(makeNode("math.mul", "x2"), { { "Value", 2.0 } }),
                                                     gainNode("fixed1", 0.0), gainNode("fade1", fadeDb(0.484)) }),
                                      withChildren(makeNode("container.chain", "warm"),
                                                   { filterNode("filters.svf_eq", "lp", 244.361, 0.370711, 0),
                                                     gainNode("fixed2", -15.0), gainNode("fade2", fadeDb(0.516)) }) }),
                       withParameters(makeNode("math.mul", "x5"), { { "Value", 5.0 } }), gainNode("out", 0.0) });
}

juce::ValueTree widthTree()
{
    return networkOf({ makeNode("routing.ms_decode", "decode"),
                       withChildren(makeNode("container.multi", "multi"), { gainNode("mid", 0.0), gainNode("side", 0.0) }),
                       makeNode("routing.ms_encode", "encode") });
}

juce::ValueTree filterTree()
{
    // HighPass 0 through the skewed map: 20 Hz; LowPass 20 kHz.
    auto map = withTargets(withParameters(makeNode("control.minmax", "map"),
                                          { { "Value", 0.0 }, { "Minimum", 20.0 }, { "Maximum", 20000.0 }, { "Skew", 0.323803 }, { "Step", 0.0 }, { "Polarity", 0.0 } }),
                           { { "hp", "Frequency" } });
    withRange(withRange(map, "Minimum", 20.0, 20000.0), "Maximum", 20.0, 20000.0);
    return networkOf({ map, filterNode("filters.svf", "hp", 20.0, 1.0, 1), filterNode("filters.svf", "lp", 20000.0, 1.0, 0) });
}

juce::ValueTree gateTree()
{
    // 1/16 at 120 bpm: the toggle flips every 125 ms between -100 dB (open) and 0 dB (closed).
    auto tempo = withParameters(makeNode("control.tempo_sync", "tempo"), { { "Tempo", 11.0 }, { "Multiplier", 1.0 }, { "Enabled", 1.0 }, { "UnsyncedTime", 200.0 } });
    auto timer = withTargets(withProperty(withParameters(makeNode("control.timer", "timer"), { { "Active", 1.0 }, { "Interval", 125.0 } }), "Mode", "Toggle"),
                             { { "gate", "Threshhold" } });
    auto gate = withParameters(makeNode("dynamics.gate", "gate"),
                               { { "Threshhold", 0.0 }, { "Attack", 3.3 }, { "Release", 250.0 * std::pow(0.132, 1.0 / 0.430677) } });
    withRange(gate, "Threshhold", -100.0, 0.0, 5.42227);
    return networkOf({ tempo, timer, gate });
}

juce::ValueTree wobbleTree()
{
    // Defaults: Amount 0.2 (the smoother at 0.8, scale 0.6), Smoothing 36.6 ms, Rate 0.7 Hz; the
    // level settled at 0.5.
    auto level = withChildren(makeNode("container.modchain", "level"),
                              { withParameters(makeNode("math.sig2mod", "levelIn"), { { "Value", 0.0 } }),
                                withParameters(makeNode("dynamics.envelope_follower", "follower"), { { "Attack", 36.6 }, { "Release", 36.6 }, { "ProcessSignal", 0.0 } }),
                                makeNode("control.resetter", "resetter"),
                                withProperty(withParameters(makeNode("control.smoothed_parameter", "smoother"),
                                                            { { "Value", 0.8 }, { "SmoothingTime", 1000.0 }, { "Enabled", 1.0 } }),
                                             "Mode", "Low Pass") });
    auto lfo = withChildren(makeNode("container.modchain", "lfo"),
                            { withRange(withParameters(makeNode("core.oscillator", "sine"),
                                                       { { "Mode", 0.0 }, { "Frequency", 0.7 }, { "Freq Ratio", 1.0 }, { "Gate", 1.0 }, { "Phase", 0.64334 }, { "Gain", 0.392 } }),
                                        "Frequency", 0.05, 10.0),
                              withParameters(makeNode("math.sig2mod", "lfoIn"), { { "Value", 0.0 } }),
                              withTargets(makeNode("core.peak", "peak"), { { "swing", "Value" } }),
                              withTargets(withParameters(makeNode("control.bipolar", "swing"), { { "Value", 0.5 }, { "Scale", 0.6 }, { "Gamma", 1.39119 } }),
                                          { { "delay", "DelayTime" } }) });
    auto delay = withRange(withParameters(makeNode("jdsp.jdelay", "delay"), { { "Limit", 199.987 }, { "DelayTime", 25.0 } }), "DelayTime", 0.0, 50.0);
    auto wet = withChildren(makeNode("container.split", "wet"),
                            { withChildren(makeNode("container.chain", "wetChain"),
                                           { lfo, delay, withParameters(makeNode("math.mul", "out"), { { "Value", 0.5 } }) }) });
    auto in = gainNode("in", 7.0);
    in.getChildWithName(GraphIds::Parameters).getChildWithProperty(GraphIds::ID, "ResetValue").setProperty(GraphIds::Value, -100.0, nullptr);
    return networkOf({ withChildren(makeNode("container.frame2_block", "frame"), { in, level, wet }) });
}


/** The largest sample difference between another processor of the same work and the compiled
    network over blocks 50 to 99 (the trees start with their levels settled, the networks glide to
    them). */
template <class Process>
double differenceFromCompiled(const juce::String& id, Process&& process)
{
    Compiled c { juce::StringArray(id) };
    auto in = input();
    double diff = 0.0;

    for (int i = 0; i < 100; ++i)
    {
        juce::AudioBuffer<float> a(in.next()), b(in.next());
        c.process(a);
        process(b);

        for (int ch = 0; ch < numChannels && i >= 50; ++ch)
            for (int s = 0; s < blockSize; ++s)
                diff = std::max(diff, (double) std::abs(a.getSample(ch, s) - b.getSample(ch, s)));
    }

    return diff;
}

void runInterpreted(benchmark::State& state, juce::ValueTree tree, const juce::String& id)
{
    Interpreted rig(tree, rate, blockSize, numChannels);
    state.counters["diff"] = differenceFromCompiled(id, [&](juce::AudioBuffer<float>& b) { rig.network->process(b); });
    rig.network->reset();
    auto in = input();
    bench::runBlocks(state, in, [&](juce::AudioBuffer<float>& b) { rig.network->process(b); });
    setRealtimeCounter(state);
}

/** A peer made twice by makePeer(): one is compared with the compiled network, the other timed. */
template <class MakePeer>
void runPeer(benchmark::State& state, const juce::String& id, MakePeer&& makePeer)
{
    {
        auto compared = makePeer();
        state.counters["diff"] = differenceFromCompiled(id, [&](juce::AudioBuffer<float>& b) { compared.process(b); });
    }

    auto peer = makePeer();
    auto in = input();
    bench::runBlocks(state, in, [&](juce::AudioBuffer<float>& b) { peer.process(b); });
    setRealtimeCounter(state);
}

/** The gain of a cross-fade output value as the networks' gain stages apply it. */
float fadeGain(double o)
{
    return (float) juce::Decibels::decibelsToGain(fadeDb(o));
}

//==============================================================================
/** The chorus algorithm written out as a plain modulated delay line: a sine LFO (depth x 0.5,
    times 20 ms, around the centre delay, at least 1 ms) sets the delay of a linearly
    interpolating line; the line's input is the signal less its fed-back output; the output is
    mixed linearly with the dry signal. */
class ChorusLoop
{
public:
    ChorusLoop(float centreMs, float depth, float feedbackGain, float rateHz, float mixValue)
        : centre(centreMs), volume(depth * 0.5f), feedback(feedbackGain), mix(mixValue),
          increment(juce::MathConstants<float>::twoPi / (float) rate * rateHz)
    {
    }

    void process(juce::AudioBuffer<float>& b)
    {
        const int n = b.getNumSamples();
        float p = phase;

        for (int i = 0; i < n; ++i)
        {
            const float lfo = std::sin(p - juce::MathConstants<float>::pi) * volume;
            delays[(size_t) i] = (float) (juce::jmax(1.0f, 20.0f * lfo + centre) * rate / 1000.0);
            p += increment;

            if (p >= juce::MathConstants<float>::twoPi)
                p -= juce::MathConstants<float>::twoPi;
        }

        phase = p;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = b.getWritePointer(c);
            auto* line = lines[(size_t) c].data();
            float last = lastOutput[(size_t) c];

            for (int i = 0; i < n; ++i)
            {
                const int w = (writePos + i) & mask;
                line[w] = x[i] - last;
                const float d = delays[(size_t) i];
                const int whole = (int) d;
                const float frac = d - (float) whole;
                const float v1 = line[(w - whole) & mask], v2 = line[(w - whole - 1) & mask];
                const float wet = v1 + frac * (v2 - v1);
                last = wet * feedback;
                x[i] = wet * mix + x[i] * (1.0f - mix);
            }

            lastOutput[(size_t) c] = last;
        }

        writePos = (writePos + n) & mask;
    }

private:
    static constexpr int size = 8192; // more than the longest delay: (100 + 20 * 0.5) ms at 48 kHz
    static constexpr int mask = size - 1;

    float centre, volume, feedback, mix, increment;
    float phase = 0.0f;
    int writePos = 0;
    float lastOutput[numChannels] {};
    std::array<float, blockSize> delays {};
    std::vector<std::array<float, size>> lines = std::vector<std::array<float, size>>(numChannels);
};

void ChorusWithOwnLoop(benchmark::State& state)
{
    runPeer(state, "Chorus", [] { return ChorusLoop(7.0f, 0.3f, 0.3f, 0.45f, 0.5f); });
}

/** A Freeverb-style reverb: per channel eight damped feedback combs in parallel and four
    all-passes in series, the right channel's delays 23 samples longer; the left and right mix
    into the dry signal with the network's cross-fade gains. */
class FreeverbLoop
{
public:
    FreeverbLoop(float damping, float roomSize, float dryGain, float wetGain)
        : damp(damping * 0.4f), feedback(roomSize * 0.28f + 0.7f), dry(dryGain), wet(wetGain * 0.99f) // wet 0.33 x 3, full width
    {
        static constexpr int combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
        static constexpr int allPassTunings[] = { 556, 441, 341, 225 };
        constexpr int spread = 23;

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numCombs; ++i)
                combs[c][i].buffer.assign((size_t) (((int) rate * (combTunings[i] + c * spread)) / 44100), 0.0f);

            for (int i = 0; i < numAllPasses; ++i)
                allPasses[c][i].buffer.assign((size_t) (((int) rate * (allPassTunings[i] + c * spread)) / 44100), 0.0f);
        }
    }

    void process(juce::AudioBuffer<float>& b)
    {
        juce::ScopedNoDenormals noDenormals;
        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float in = (l[i] + r[i]) * 0.015f;
            float out[numChannels] {};

            for (int c = 0; c < numChannels; ++c)
            {
                for (auto& comb : combs[c])
                    out[c] += comb.process(in, damp, feedback);

                for (auto& allPass : allPasses[c])
                    out[c] = allPass.process(out[c]);
            }

            l[i] = out[0] * wet + l[i] * dry;
            r[i] = out[1] * wet + r[i] * dry;
        }
    }

private:
    struct Comb
    {
        float process(float in, float dampValue, float feedbackValue) noexcept
        {
            const float out = buffer[index];
            last = out * (1.0f - dampValue) + last * dampValue;
            buffer[index] = in + last * feedbackValue;

            if (++index == buffer.size())
                index = 0;

            return out;
        }

        std::vector<float> buffer;
        size_t index = 0;
        float last = 0.0f;
    };

    struct AllPass
    {
        float process(float in) noexcept
        {
            const float buffered = buffer[index];
            buffer[index] = in + buffered * 0.5f;

            if (++index == buffer.size())
                index = 0;

            return buffered - in;
        }

        std::vector<float> buffer;
        size_t index = 0;
    };

    static constexpr int numCombs = 8, numAllPasses = 4;

    float damp, feedback, dry, wet;
    Comb combs[numChannels][numCombs];
    AllPass allPasses[numChannels][numAllPasses];
};

void ReverbWithOwnLoop(benchmark::State& state)
{
    // Mix 0.25 through the equal-power fade; "Width" 0.5 is also the damping; Size 0.8.
    runPeer(state, "Reverb", [] { return FreeverbLoop(0.5f, 0.8f, fadeGain(std::sqrt(0.75)), fadeGain(std::sqrt(0.25))); });
}

void DelayWithJuce(benchmark::State& state)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line(96000);
    line.prepare(bench::processSpec(rate, blockSize));
    line.setDelay(12000.0f);
    const float feedback = 0.4f, wet = 1.16f * 0.93f;
    auto in = input();

    bench::runBlocks(state, in, [&](juce::AudioBuffer<float>& b) {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* d = b.getWritePointer(c);

            for (int i = 0; i < blockSize; ++i)
            {
                const float delayed = line.popSample(c);
                line.pushSample(c, d[i] + feedback * delayed);
                d[i] += wet * delayed;
            }
        }
    });

    setRealtimeCounter(state);
}

/** The networks' soft clipper as a function object, so the shaper inlines it. */
struct SoftClip
{
    float operator()(float x) const noexcept { return project::soft_saturator::shape(x, k); }
    float k;
};

struct SaturationChain
{
    void process(juce::AudioBuffer<float>& b) { bench::processInPlace(shaper, b); }

    juce::dsp::WaveShaper<float, SoftClip> shaper { { project::soft_saturator::amountToShapingValue(0.25) } };
};

void SaturationWithJuce(benchmark::State& state)
{
    runPeer(state, "Saturation", [] { return SaturationChain(); });
}

/** Tone's two paths: high-pass 1 kHz (Q 1) x2, and the soft clipper into a low-pass at 244 Hz
    (Q 0.37) at -15 dB; the linear cross-fade at 0.516 between them, then x5. */
struct ToneChain
{
    ToneChain()
    {
        for (auto* f : { &hp, &lp })
            f->prepare(bench::processSpec(rate, blockSize));

        hp.setType(juce::dsp::StateVariableTPTFilterType::highpass);
        hp.setCutoffFrequency(1000.0f);
        hp.setResonance(1.0f);
        lp.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
        lp.setCutoffFrequency(244.361f);
        lp.setResonance(0.370711f);
    }

    void process(juce::AudioBuffer<float>& b)
    {
        copy.makeCopyOf(b, true);
        bench::processInPlace(hp, b);
        bench::processInPlace(shaper, copy);
        bench::processInPlace(lp, copy);

        for (int c = 0; c < numChannels; ++c)
        {
            juce::FloatVectorOperations::multiply(b.getWritePointer(c), bright, blockSize);
            juce::FloatVectorOperations::addWithMultiply(b.getWritePointer(c), copy.getReadPointer(c), warm, blockSize);
        }
    }

    juce::dsp::StateVariableTPTFilter<float> hp, lp;
    juce::dsp::WaveShaper<float, SoftClip> shaper { { project::Tone_impl::warmShapingValue } };
    juce::AudioBuffer<float> copy { numChannels, blockSize };
    const float bright = 2.0f * fadeGain(1.0 - 0.516) * 5.0f;
    const float warm = juce::Decibels::decibelsToGain(-15.0f) * fadeGain(0.516) * 5.0f;
};

void ToneWithJuce(benchmark::State& state)
{
    runPeer(state, "Tone", [] { return ToneChain(); });
}

void WidthWithJuce(benchmark::State& state)
{
    juce::AudioBuffer<float> side(1, blockSize);
    const float midGain = 1.0f, sideGain = 1.0f;
    auto in = input();

    bench::runBlocks(state, in, [&](juce::AudioBuffer<float>& b) {
        using V = juce::FloatVectorOperations;
        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);
        auto* s = side.getWritePointer(0);
        V::subtract(s, l, r, blockSize);
        V::add(l, r, blockSize);
        V::multiply(l, 0.5f * midGain, blockSize);
        V::multiply(s, 0.5f * sideGain, blockSize);
        V::subtract(r, l, s, blockSize);
        V::add(l, s, blockSize);
    });

    setRealtimeCounter(state);
}

void FilterWithJuce(benchmark::State& state)
{
    juce::dsp::StateVariableTPTFilter<float> hp, lp;
    hp.prepare(bench::processSpec(rate, blockSize));
    lp.prepare(bench::processSpec(rate, blockSize));
    hp.setType(juce::dsp::StateVariableTPTFilterType::highpass);
    hp.setCutoffFrequency(20.0f);
    lp.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    lp.setCutoffFrequency(20000.0f);
    auto in = input();

    bench::runBlocks(state, in, [&](juce::AudioBuffer<float>& b) {
        bench::processInPlace(hp, b);
        bench::processInPlace(lp, b);
    });

    setRealtimeCounter(state);
}

void GateWithJuce(benchmark::State& state)
{
    juce::dsp::NoiseGate<float> gate;
    gate.prepare(bench::processSpec(rate, blockSize));
    gate.setAttack(3.3f);
    gate.setRelease(2.27f);
    gate.setRatio(100.0f);
    const int interval = 6000; // 1/16 at 120 bpm
    int left = interval;
    bool closed = true;
    gate.setThreshold(0.0f);
    auto in = input();

    bench::runBlocks(state, in, [&](juce::AudioBuffer<float>& b) {
        if ((left -= blockSize) < 1)
        {
            left += interval;
            closed = ! closed;
            gate.setThreshold(closed ? 0.0f : -100.0f);
        }

        bench::processInPlace(gate, b);
    });

    setRealtimeCounter(state);
}

/** Wobble as a JUCE delay line whose delay a bent sine swings, between the input gain and an
    output level, frame by frame as the network runs: the level follows a constant 0.5 with the
    smoothing time's attack (the network's follower listens to its silent control frame); the sine
    is read from a 2,048-point float table at the rate and start phase of the network's
    oscillator, scaled by 0.392 and raised to 0..1; the bipolar bend (gamma 1.39119) and swing
    (0.6 from the amount 0.2) give the delay between 0 and 50 ms. */
struct WobbleChain
{
    static constexpr int tableSize = 2048;

    WobbleChain()
    {
        line.prepare(bench::processSpec(rate, blockSize));

        for (int i = 0; i < tableSize; ++i)
            table[(size_t) i] = std::sin((float) i * 3.1415927f * (1.0f / 1024.0f));
    }

    float sine(double position) const noexcept
    {
        const int i = (int) position;
        const auto f = (float) (position - (double) i);
        return (1.0f - f) * table[(size_t) (i & (tableSize - 1))] + f * table[(size_t) ((i + 1) & (tableSize - 1))];
    }

    void process(juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);

        for (int i = 0; i < blockSize; ++i)
        {
            const float x[2] = { l[i] * inGain, r[i] * inGain };

            const double target = 0.5;
            level = target + (level < target ? attack : release) * (level - target);
            const auto sent = (double) (float) level;
            const auto outGain = (float) juce::jlimit(0.0, 1.0, 1.0 - std::abs(sent - 1.0));

            const float lfo = 0.5f * (sine(uptime + phase) * sineGain) + 0.5f;
            uptime += delta;

            if (uptime >= tableSize || uptime < 0.0)
                uptime -= tableSize * std::floor(uptime * (1.0 / tableSize));

            const auto centred = (double) std::abs(lfo) - 0.5;
            const auto bent = 0.5 * (centred >= 0.0 ? 1.0 : -1.0) * std::pow(std::abs(2.0 * centred), gamma);
            const auto ms = 50.0 * juce::jlimit(0.0, 1.0, 0.5 + swing * bent);
            line.setDelay((float) (ms * 0.001 * rate));

            for (int c = 0; c < 2; ++c)
                line.pushSample(c, x[c]);

            l[i] = line.popSample(0) * outGain;
            r[i] = line.popSample(1) * outGain;
        }
    }

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line { 9600 };
    std::array<float, tableSize> table {};
    const float inGain = (float) juce::Decibels::decibelsToGain(7.0), sineGain = 0.392f;
    const double attack = std::exp(std::log(0.01) / ((double) 36.6f * rate * 0.001));
    const double release = attack;
    const double swing = -1.0 + 2.0 * (double) 0.8f, gamma = 1.39119;
    const double delta = 0.7 / rate * tableSize, phase = 0.64334 * tableSize;
    double uptime = 0.0, level = 0.0;
};

void WobbleWithJuce(benchmark::State& state)
{
    runPeer(state, "Wobble", [] { return WobbleChain(); });
}

//==============================================================================
void ChorusCompiled(benchmark::State& s) { runCompiled(s, { "Chorus" }); }
void DelayCompiled(benchmark::State& s) { runCompiled(s, { "Delay" }); }
void FilterCompiled(benchmark::State& s) { runCompiled(s, { "Filter" }); }
void GateCompiled(benchmark::State& s) { runCompiled(s, { "Gate" }); }
void ReverbCompiled(benchmark::State& s) { runCompiled(s, { "Reverb" }); }
void SaturationCompiled(benchmark::State& s) { runCompiled(s, { "Saturation" }); }
void ToneCompiled(benchmark::State& s) { runCompiled(s, { "Tone" }); }
void WidthCompiled(benchmark::State& s) { runCompiled(s, { "Width" }); }
void WobbleCompiled(benchmark::State& s) { runCompiled(s, { "Wobble" }); }
void AllNetworksInSeries(benchmark::State& s) { runCompiled(s, project::Factory::getNetworkIds()); }

void ChorusInterpreted(benchmark::State& s) { runInterpreted(s, chorusTree(), "Chorus"); }
void DelayInterpreted(benchmark::State& s) { runInterpreted(s, delayTree(), "Delay"); }
void FilterInterpreted(benchmark::State& s) { runInterpreted(s, filterTree(), "Filter"); }
void GateInterpreted(benchmark::State& s) { runInterpreted(s, gateTree(), "Gate"); }
void ReverbInterpreted(benchmark::State& s) { runInterpreted(s, reverbTree(), "Reverb"); }
void ToneInterpreted(benchmark::State& s) { runInterpreted(s, toneTree(), "Tone"); }
void WidthInterpreted(benchmark::State& s) { runInterpreted(s, widthTree(), "Width"); }
void WobbleInterpreted(benchmark::State& s) { runInterpreted(s, wobbleTree(), "Wobble"); }
} // namespace

BENCHMARK(ChorusCompiled);
BENCHMARK(ChorusInterpreted);
BENCHMARK(ChorusWithOwnLoop);
BENCHMARK(DelayCompiled);
BENCHMARK(DelayInterpreted);
BENCHMARK(DelayWithJuce);
BENCHMARK(FilterCompiled);
BENCHMARK(FilterInterpreted);
BENCHMARK(FilterWithJuce);
BENCHMARK(GateCompiled);
BENCHMARK(GateInterpreted);
BENCHMARK(GateWithJuce);
BENCHMARK(ReverbCompiled);
BENCHMARK(ReverbInterpreted);
BENCHMARK(ReverbWithOwnLoop);
BENCHMARK(SaturationCompiled);
BENCHMARK(SaturationWithJuce);
BENCHMARK(ToneCompiled);
BENCHMARK(ToneInterpreted);
BENCHMARK(ToneWithJuce);
BENCHMARK(WidthCompiled);
BENCHMARK(WidthInterpreted);
BENCHMARK(WidthWithJuce);
BENCHMARK(WobbleCompiled);
BENCHMARK(WobbleInterpreted);
BENCHMARK(WobbleWithJuce);
BENCHMARK(AllNetworksInSeries);

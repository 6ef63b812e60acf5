// Cost per stereo block of 512 samples at 48 kHz of the signal-path control nodes (gain, panner,
// mid/side, envelopes, smoother) driven through their opaque nodes in blocks and in frames, next to
// the JUCE class each one matches doing the same work on the same block.

#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/nodes/core/GainNode.h"
#include "dsp_network/nodes/core/PannerNode.h"
#include "dsp_network/nodes/core/SmootherNode.h"
#include "dsp_network/nodes/envelope/AhdsrNode.h"
#include "dsp_network/nodes/envelope/SimpleArNode.h"
#include "dsp_network/nodes/routing/ChannelRoutingNodes.h"

#include "bench/BenchCommon.h"

namespace
{
using namespace scriptnode;
using mivo::bench::FixedBlock;

constexpr double sampleRate = 48000.0;
// At 48 kHz a block lasts 512 / 48000 s, about 10.67 ms. The ramp time and the gate period below
// both scale with this value.
constexpr int blockSize = 512;
// The frame loops take write pointers 0 and 1 and fill a two-element array, so a different channel
// count means changing those loops too.
constexpr int numChannels = 2;

/** Envelope outputs with nothing connected: the envelope's own work is measured. */
struct NoOutputs
{
    void initialise(NodeBase*) {}
    // Takes the envelope's output calls and discards the values, which keeps the cost of a
    // connected target out of the figures.
    void call(int, double) {}
};

struct Signal : public FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 4321, 0.8f)) {}
};

/** An opaque node of type T, prepared for the benchmark block, with parameters given by position. */
template <typename T>
struct Node
{
    // Each pair is a parameter index and a value. Parameters that are not listed keep the default
    // pushed in below, so { { 1, 10.67 } } changes only parameter 1.
    explicit Node(std::initializer_list<std::pair<int, double>> values = {})
    {
        node.create<T>();

        // The defaults go straight to each parameter's callback, so the node has a complete set of
        // values before prepare() and reset() run.
        for (const auto& p : node.getParameterList())
            p.callback.call((double) p.defaultValue);

        node.prepare({ sampleRate, blockSize, numChannels, nullptr });
        node.reset();

        // The listed values come last because the loop over the defaults would otherwise overwrite
        // them.
        for (auto [index, value] : values)
            node.setParameter(index, value);
    }

    T& obj() { return *static_cast<T*>(node.getObjectPtr()); }

    void blocks(benchmark::State& state, Signal& signal)
    {
        mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
        {
            ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
            node.process(d);
        });
    }

    // Measures the per-sample path: one processFrame() call for each of the 512 samples, so call
    // overhead and the gathering of samples count towards the result.
    void frames(benchmark::State& state, Signal& signal)
    {
        mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& b)
        {
            auto* l = b.getWritePointer(0);
            auto* r = b.getWritePointer(1);

            for (int i = 0; i < blockSize; ++i)
            {
                // The channels are stored separately, while a frame needs one sample of each side
                // by side. The samples are gathered here and written back after the call.
                float frame[2] = { l[i], r[i] };
                node.processFrame(frame, 2);
                l[i] = frame[0];
                r[i] = frame[1];
            }
        });
    }

    OpaqueNode node;
};

// Gain at a steady level --------------------------------------------------------------------

void gainSteadyNodeBlocks(benchmark::State& state)
{
    // The setup is local to the function, and Google Benchmark may call the function several times
    // while it settles on an iteration count, so every such run begins with a fresh signal and
    // node.
    Signal s;
    Node<core::gain_impl<1>> n({ { 0, -6.0 } });
    n.blocks(state, s);
}

void gainSteadyNodeFrames(benchmark::State& state)
{
    Signal s;
    Node<core::gain_impl<1>> n({ { 0, -6.0 } });
    n.frames(state, s);
}

void gainSteadyJuce(benchmark::State& state)
{
    Signal s;
    juce::dsp::Gain<float> g;
    g.prepare(mivo::bench::processSpec(sampleRate, blockSize));
    g.setGainDecibels(-6.0f);
    // reset() puts the smoothed gain on its target, about 0.501 for -6 dB, so no ramp is part of
    // the steady measurement.
    g.reset();
    mivo::bench::runJuceProcessor(state, g, s);
}

// Gain ramping over the whole block (a new target every block) ------------------------------

constexpr double rampMs = 1000.0 * blockSize / sampleRate;

void gainRampNodeBlocks(benchmark::State& state)
{
    Signal s;
    // Parameter 1 gets the block length in milliseconds, 1000 * 512 / 48000 = 10.67. Parameter 0
    // then changes at the start of every block.
    Node<core::gain_impl<1>> n({ { 1, rampMs } });
    bool up = false;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        // The flag flips before it is read, so the first block heads for 0 dB, the second for -12
        // dB and so on. A repeated target would leave nothing to ramp.
        n.node.setParameter(0, (up = ! up) ? 0.0 : -12.0);
        ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
        n.node.process(d);
    });
}

void gainRampJuce(benchmark::State& state)
{
    Signal s;
    juce::dsp::Gain<float> g;
    g.prepare(mivo::bench::processSpec(sampleRate, blockSize));
    // JUCE takes seconds, hence the division by 1000. The ramp covers 512 samples, so one ends
    // just as the next block sets a new target.
    g.setRampDurationSeconds(rampMs / 1000.0);
    bool up = false;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        g.setGainDecibels((up = ! up) ? 0.0f : -12.0f);
        mivo::bench::processInPlace(g, b);
    });
}

// Panner -------------------------------------------------------------------------------------

void pannerNodeBlocks(benchmark::State& state)
{
    Signal s;
    Node<jdsp::jpanner<1>> n({ { 0, 0.3 } });
    n.blocks(state, s);
}

void pannerNodeFrames(benchmark::State& state)
{
    Signal s;
    Node<jdsp::jpanner<1>> n({ { 0, 0.3 } });
    n.frames(state, s);
}

void pannerJuce(benchmark::State& state)
{
    Signal s;
    juce::dsp::Panner<float> p;
    p.prepare(mivo::bench::processSpec(sampleRate, blockSize));
    // With JUCE's default balanced rule, 0.3 maps to a position of 0.65, and the gains settle at
    // 0.7 on the left and 1.0 on the right.
    p.setPan(0.3f);
    mivo::bench::runJuceProcessor(state, p, s);
}

// Mid/side encode and decode (JUCE has no class for it: the peer is JUCE's vector operations) --

void msNodeBlocks(benchmark::State& state)
{
    Signal s;
    Node<routing::ms_encode> enc;
    Node<routing::ms_decode> dec;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
        // Both nodes get the same data object, so the order matters: the decoder has to run on
        // what the encoder left there.
        enc.node.process(d);
        dec.node.process(d);
    });
}

void msNodeFrames(benchmark::State& state)
{
    Signal s;
    Node<routing::ms_encode> enc;
    Node<routing::ms_decode> dec;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);

        for (int i = 0; i < blockSize; ++i)
        {
            // One array passes through both nodes before it is written back, so encoding and
            // decoding alternate per sample here instead of per block.
            float frame[2] = { l[i], r[i] };
            enc.node.processFrame(frame, 2);
            dec.node.processFrame(frame, 2);
            l[i] = frame[0];
            r[i] = frame[1];
        }
    });
}

void msJuceVectorOps(benchmark::State& state)
{
    Signal s;
    // Allocated once, outside the measured callback, so the heap is not touched per block.
    juce::HeapBlock<float> tmp((size_t) blockSize);
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        using V = juce::FloatVectorOperations;
        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);

        // Encode, then decode.
        V::copy(tmp, l, blockSize);
        // This overwrites the left channel, which is why it was copied to tmp first: the side
        // signal still needs it. With left 0.6 and right 0.2, mid becomes 0.4 and side (0.6 - 0.2)
        // * 0.5 = 0.2.
        V::add(l, r, blockSize);
        V::multiply(l, 0.5f, blockSize);
        V::subtract(tmp, r, blockSize);
        V::multiply(r, tmp, 0.5f, blockSize);
        // Mid is saved before the sum replaces it, because the right channel needs mid minus side.
        // In the example left returns to 0.4 + 0.2 = 0.6 and right to 0.4 - 0.2 = 0.2.
        V::copy(tmp, l, blockSize);
        V::add(l, r, blockSize);
        V::subtract(r, tmp, r, blockSize);
    });
}

// Envelopes against juce::ADSR (the gate opens at every block and the attack spans several blocks)

void simpleArNodeBlocks(benchmark::State& state)
{
    Signal s;
    Node<envelope::simple_ar<1, NoOutputs>> n({ { 0, 100.0 }, { 1, 100.0 } });
    bool on = false;
    int count = 0;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        // The gate, parameter 2 here, toggles on block 0 and then every 32 blocks, or 16384
        // samples (about 341 ms). The first block therefore switches it on.
        if (count++ % 32 == 0)
            n.node.setParameter(2, (on = ! on) ? 1.0 : 0.0);

        ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
        n.node.process(d);
    });
}

void ahdsrNodeBlocks(benchmark::State& state)
{
    Signal s;
    Node<envelope::ahdsr<1, NoOutputs>> n({ { 0, 100.0 }, { 3, 100.0 }, { 5, 100.0 } });
    bool on = false;
    int count = 0;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        // Same gate pattern as for the simpler envelope, but this node's gate is parameter 8.
        if (count++ % 32 == 0)
            n.node.setParameter(8, (on = ! on) ? 1.0 : 0.0);

        ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
        n.node.process(d);
    });
}

void ahdsrNodeFrames(benchmark::State& state)
{
    Signal s;
    Node<envelope::ahdsr<1, NoOutputs>> n({ { 0, 100.0 }, { 3, 100.0 }, { 5, 100.0 } });
    bool on = false;
    int count = 0;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        if (count++ % 32 == 0)
            n.node.setParameter(8, (on = ! on) ? 1.0 : 0.0);

        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);

        for (int i = 0; i < blockSize; ++i)
        {
            float frame[2] = { l[i], r[i] };
            n.node.processFrame(frame, 2);
            l[i] = frame[0];
            r[i] = frame[1];
        }
    });
}

void adsrJuce(benchmark::State& state)
{
    Signal s;
    juce::ADSR adsr;
    // The sample rate has to be set before the parameters, because setParameters() works out the
    // per-sample rates from it.
    adsr.setSampleRate(sampleRate);
    // Times are in seconds and sustain is a level. Attack and decay take 4800 samples each, so
    // sustain is reached after 18.75 blocks, well inside the 32 blocks the gate stays open.
    adsr.setParameters({ 0.1f, 0.1f, 0.5f, 0.1f });
    bool on = false;
    int count = 0;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        if (count++ % 32 == 0)
        {
            // noteOn() and noteOff() are sent only when the gate changes, so the envelope runs
            // undisturbed through the blocks in between.
            if ((on = ! on))
                adsr.noteOn();
            else
                adsr.noteOff();
        }

        adsr.applyEnvelopeToBuffer(b, 0, blockSize);
    });
}

// Smoother: a one-pole low-pass on the first channel, against JUCE's one-pole IIR ---------------

void smootherNodeBlocks(benchmark::State& state)
{
    Signal s;
    Node<core::smoother<1>> n({ { 0, 50.0 } });
    n.blocks(state, s);
}

void smootherNodeFrames(benchmark::State& state)
{
    Signal s;
    Node<core::smoother<1>> n({ { 0, 50.0 } });
    n.frames(state, s);
}

void smootherJuceIir(benchmark::State& state)
{
    Signal s;
    // One-pole feedback factor for a cutoff of 1000 / 50 = 20 Hz: exp(-2 * pi * 20 / 48000), about
    // 0.99738.
    const auto x = std::exp(-juce::MathConstants<double>::twoPi * (1000.0 / 50.0) / sampleRate);
    // The arguments are b0, b1, a0 and a1, giving y = (1 - x) * in + x * previous y, which has
    // unity gain at DC. The filter holds the coefficients by reference count, so the raw new is
    // released with it.
    juce::dsp::IIR::Filter<float> f(new juce::dsp::IIR::Coefficients<float>((float) (1.0 - x), 0.0f, 1.0f, (float) -x));
    // JUCE's IIR filter keeps the state of a single channel, so it is prepared for one and gets a
    // one-channel block below.
    f.prepare(mivo::bench::processSpec(sampleRate, blockSize, 1));
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer(0);
        // The block refers to the pointer variable itself, so l must stay alive until process()
        // returns.
        juce::dsp::AudioBlock<float> block(&l, 1, (size_t) blockSize);
        f.process(juce::dsp::ProcessContextReplacing<float>(block));
    });
}
} // namespace

// Benchmarks are reported under their function names and run in this order, which puts each JUCE
// peer next to its nodes. A filter such as gainRamp selects one group.
BENCHMARK(gainSteadyNodeBlocks);
BENCHMARK(gainSteadyNodeFrames);
BENCHMARK(gainSteadyJuce);
BENCHMARK(gainRampNodeBlocks);
BENCHMARK(gainRampJuce);
BENCHMARK(pannerNodeBlocks);
BENCHMARK(pannerNodeFrames);
BENCHMARK(pannerJuce);
BENCHMARK(msNodeBlocks);
BENCHMARK(msNodeFrames);
BENCHMARK(msJuceVectorOps);
BENCHMARK(simpleArNodeBlocks);
BENCHMARK(ahdsrNodeBlocks);
BENCHMARK(ahdsrNodeFrames);
BENCHMARK(adsrJuce);
BENCHMARK(smootherNodeBlocks);
BENCHMARK(smootherNodeFrames);
BENCHMARK(smootherJuceIir);

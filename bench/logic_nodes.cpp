// Cost per stereo block of 512 samples at 48 kHz of the control-logic nodes: one new input value
// per block (as a modulation connection sends it) and the block callback, through the opaque node.
// Each is next to a plain inlined loop doing the same math, and to the cheapest signal path (one
// gain over the block), beside which the control nodes must be negligible.

#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/nodes/control_logic/CloneValueNodes.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"
#include "dsp_network/nodes/control_logic/TimerNode.h"
#include "dsp_network/nodes/control_logic/ValueNodes.h"

#include "bench/BenchCommon.h"

#include <cmath>

namespace
{
using namespace scriptnode;
using mivo::bench::FixedBlock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

struct Signal : public FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 99, 0.8f)) {}
};

/** The target the nodes send to: keeps the last value so nothing is optimised away. */
struct Sink
{
    static void receive(void* obj, double v) { static_cast<Sink*>(obj)->last = v; }
    double last = 0.0;
};

/** An opaque node of type T, prepared, whose single output goes to a sink. */
template <typename T>
struct Node
{
    explicit Node(snex::Types::PolyHandler* handler = nullptr)
    {
        node.create<T>();

        for (const auto& p : node.getParameterList())
            p.callback.call((double) p.defaultValue);

        if constexpr (std::is_base_of_v<control::pimpl::parameter_node_base, T>)
            static_cast<T*>(node.getObjectPtr())->getParameter().setParameter(new parameter::dynamic_base(&sink, Sink::receive));

        node.prepare({ sampleRate, blockSize, numChannels, handler });
        node.reset();
    }

    /** Per block: a new value for the parameter at this position, then the block callback. */
    void run(benchmark::State& state, int parameterIndex)
    {
        Signal s;
        double v = 0.0;
        mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
        {
            v = v > 0.9 ? 0.0 : v + 0.01;
            node.setParameter(parameterIndex, v);
            ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
            node.process(d);
            double m = 0.0;

            if (node.handleModulation(m))
                sink.last = m;
        });

        benchmark::DoNotOptimize(sink.last);
    }

    OpaqueNode node;
    Sink sink;
};

/** The peer: the same math written out inline, sent through a plain function pointer. */
template <typename F>
void runPlain(benchmark::State& state, F&& math)
{
    Signal s;
    Sink sink;
    void (*send)(void*, double) = Sink::receive;
    double v = 0.0;

    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>&)
    {
        v = v > 0.9 ? 0.0 : v + 0.01;
        send(&sink, math(v));
    });

    benchmark::DoNotOptimize(sink.last);
}

// The multi-parameter logic -------------------------------------------------------------------

void pmaNode(benchmark::State& state)
{
    Node<control::multi_parameter<1, control::multilogic::pma>> n;
    n.node.setParameter(2, 0.1);
    n.run(state, 0);
}

void pmaPoly256Node(benchmark::State& state)
{
    snex::Types::PolyHandler handler(true);
    Node<control::multi_parameter<256, control::multilogic::pma>> n(&handler);
    snex::Types::PolyHandler::ScopedVoiceSetter voice(handler, 17);
    n.node.setParameter(2, 0.1);
    n.run(state, 0);
}

void pmaPlain(benchmark::State& state)
{
    runPlain(state, [](double v) { return juce::jlimit(0.0, 1.0, v * 1.0 + 0.1); });
}

void minmaxNode(benchmark::State& state)
{
    Node<control::multi_parameter<1, control::multilogic::minmax>> n;
    n.node.setParameter(1, 0.2);
    n.node.setParameter(3, 2.0);
    n.run(state, 0);
}

void minmaxPlain(benchmark::State& state)
{
    runPlain(state, [](double v) { return juce::jlimit(0.2, 1.0, 0.2 + 0.8 * std::sqrt(v)); });
}

void delayCableNode(benchmark::State& state)
{
    Node<control::multi_parameter<1, control::multilogic::delay_cable>> n;
    n.node.setParameter(1, 100.0);
    n.run(state, 0);
}

// Converter, timer and clone values ------------------------------------------------------------

void converterNode(benchmark::State& state)
{
    Node<control::converter> n; // "Ms2Freq"
    n.run(state, 0);
}

void converterPlain(benchmark::State& state)
{
    runPlain(state, [](double v) { return v == 0.0 ? 0.0 : 1.0 / (v * 0.001); });
}

void timerNode(benchmark::State& state)
{
    Node<control::timer<1>> n;
    n.node.setParameter(1, 5.0); // a tick every 240 samples: one per block
    Signal s;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
        n.node.process(d);
        double m = 0.0;

        if (n.node.handleModulation(m))
            n.sink.last += m;
    });

    benchmark::DoNotOptimize(n.sink.last);
}

void timerPlain(benchmark::State& state)
{
    Signal s;
    int samplesLeft = 240;
    double sum = 0.0;

    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>&)
    {
        samplesLeft -= blockSize;

        if (samplesLeft <= 0)
        {
            sum += 1.0;
            samplesLeft += 240;
        }
    });

    benchmark::DoNotOptimize(sum);
}

void cloneCable16Node(benchmark::State& state)
{
    Node<control::clone_cable> n;
    n.node.setParameter(0, 16.0);
    n.run(state, 1);
    benchmark::DoNotOptimize(static_cast<control::clone_cable*>(n.node.getObjectPtr())->getCloneOutput().getStoredCloneValue(15));
}

void cloneCable16Plain(benchmark::State& state)
{
    Signal s;
    double values[16] = {};
    double v = 0.0;

    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>&)
    {
        v = v > 0.9 ? 0.0 : v + 0.01;

        for (int i = 0; i < 16; ++i)
            values[i] = 0.5 + ((double) i / 15.0 - 0.5) * v;
    });

    benchmark::DoNotOptimize(values[15]);
}

// The signal path they sit beside -----------------------------------------------------------

void signalPathGain(benchmark::State& state)
{
    Signal s;
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply(b.getWritePointer(c), 0.5f, blockSize);
    });
}
} // namespace

BENCHMARK(pmaNode);
BENCHMARK(pmaPoly256Node);
BENCHMARK(pmaPlain);
BENCHMARK(minmaxNode);
BENCHMARK(minmaxPlain);
BENCHMARK(delayCableNode);
BENCHMARK(converterNode);
BENCHMARK(converterPlain);
BENCHMARK(timerNode);
BENCHMARK(timerPlain);
BENCHMARK(cloneCable16Node);
BENCHMARK(cloneCable16Plain);
BENCHMARK(signalPathGain);

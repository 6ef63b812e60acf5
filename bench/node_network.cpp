// Cost per stereo block of 512 samples at 48 kHz of a chain of math nodes interpreted as a network
// (container.chain root, alternating math.mul 0.999 and math.add 0.0001), against the same
// operations written as plain loops: in blocks one pass over the buffer per node; in frames (the
// network's root walked one stereo frame at a time) a loop over the nodes' operations and values
// per frame, the frame held in registers. And the time to build a network of
// 100 nodes from its tree. The counter "realtime_x" is seconds of audio per second of CPU.
#include "bench/BenchCommon.h"
#include "bench/NetworkBench.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"

#include <vector>

using namespace mivo;
using namespace scriptnode;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float mulValue = 0.999f;
constexpr float addValue = 0.0001f;

using Holder = DspNetwork::Holder;

using bench::makeNode;

juce::ValueTree chainTree (int numNodes)
{
    juce::ValueTree network (GraphIds::Network);
    network.setProperty (GraphIds::ID, "bench", nullptr);
    auto root = makeNode ("container.chain", "bench");
    juce::ValueTree nodes (GraphIds::Nodes);

    for (int i = 0; i < numNodes; ++i)
    {
        const bool isMul = i % 2 == 0;
        auto n = makeNode (isMul ? "math.mul" : "math.add", "n" + juce::String (i));
        juce::ValueTree params (GraphIds::Parameters);
        juce::ValueTree p (GraphIds::Parameter);
        p.setProperty (GraphIds::ID, "Value", nullptr);
        p.setProperty (GraphIds::Value, isMul ? mulValue : addValue, nullptr);
        params.addChild (p, -1, nullptr);
        n.addChild (params, -1, nullptr);
        nodes.addChild (n, -1, nullptr);
    }

    root.addChild (nodes, -1, nullptr);
    network.addChild (root, -1, nullptr);
    return network;
}

struct Rig
{
    explicit Rig (int numNodes) : network (new DspNetwork (&mc, &holder, chainTree (numNodes), false))
    {
        network->setNumChannels (2);
        network->prepareToPlay (rate, blockSize);
    }

    bench::Controller<> mc;
    Holder holder;
    DspNetwork::Ptr network;
};

bench::FixedBlock input()
{
    return bench::FixedBlock::noise (2, blockSize, 7, 0.5f);
}

void setRealtimeCounter (benchmark::State& state)
{
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

void NetworkChainBlocks (benchmark::State& state)
{
    Rig rig ((int) state.range (0));
    auto in = input();
    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b) { rig.network->process (b); });
    setRealtimeCounter (state);
}

void PlainLoopsBlocks (benchmark::State& state)
{
    const int numNodes = (int) state.range (0);
    auto in = input();

    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b)
    {
        for (int n = 0; n < numNodes; ++n)
        {
            for (int c = 0; c < 2; ++c)
            {
                if (n % 2 == 0)
                    juce::FloatVectorOperations::multiply (b.getWritePointer (c), mulValue, blockSize);
                else
                    juce::FloatVectorOperations::add (b.getWritePointer (c), addValue, blockSize);
            }
        }
    });

    setRealtimeCounter (state);
}

void NetworkChainFrames (benchmark::State& state)
{
    Rig rig ((int) state.range (0));
    auto in = input();
    auto* root = rig.network->getRootNode();

    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer (0);
        auto* r = b.getWritePointer (1);

        for (int i = 0; i < blockSize; ++i)
        {
            float frame[2] = { l[i], r[i] };
            root->processFrame (frame, 2);
            l[i] = frame[0];
            r[i] = frame[1];
        }
    });

    setRealtimeCounter (state);
}

void PlainLoopsFrames (benchmark::State& state)
{
    // Each node's operation and value are read per frame, as the nodes read their parameters; the
    // frame stays in registers from node to node, as a compiler keeps it.
    struct Step
    {
        bool isMul;
        float value;
    };

    std::vector<Step> steps;

    for (int n = 0; n < (int) state.range (0); ++n)
        steps.push_back ({ n % 2 == 0, n % 2 == 0 ? mulValue : addValue });

    auto in = input();

    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer (0);
        auto* r = b.getWritePointer (1);

        for (int i = 0; i < blockSize; ++i)
        {
            float a = l[i], c = r[i];

            for (const auto& step : steps)
            {
                if (step.isMul)
                {
                    a *= step.value;
                    c *= step.value;
                }
                else
                {
                    a += step.value;
                    c += step.value;
                }
            }

            l[i] = a;
            r[i] = c;
        }
    });

    setRealtimeCounter (state);
}

void BuildNetworkOf100Nodes (benchmark::State& state)
{
    bench::Controller<> mc;
    Holder holder;
    const auto tree = chainTree (100);

    for (auto _ : state)
    {
        DspNetwork::Ptr network (new DspNetwork (&mc, &holder, tree.createCopy(), false));
        benchmark::DoNotOptimize (network->getRootNode());
    }
}
} // namespace

BENCHMARK (NetworkChainBlocks)->Arg (16)->Arg (64);
BENCHMARK (PlainLoopsBlocks)->Arg (16)->Arg (64);
BENCHMARK (NetworkChainFrames)->Arg (16)->Arg (64);
BENCHMARK (PlainLoopsFrames)->Arg (16)->Arg (64);
BENCHMARK (BuildNetworkOf100Nodes)->Unit (benchmark::kMillisecond);

// Cost per stereo block of 512 samples at 48 kHz of a global signal slot that carries the block from
// one network to another (a global_send node in one network, a global_receive node in the other),
// against the same work written directly: the block copied into a buffer and that buffer added onto
// the receiving block. Measured with the two routing nodes called directly and with both networks
// around them (two network lock tries and two chain containers more).
#include "bench/NetworkBench.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/routing/GlobalRoutingNodes.h"

using namespace mivo;
using namespace scriptnode;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using Holder = DspNetwork::Holder;

juce::ValueTree networkWith (const juce::String& id, const juce::String& path)
{
    return bench::networkOf ({ bench::withProperty (bench::makeNode (path, "node"), "Connection", "bus") }, id);
}

struct Rig
{
    Rig()
        : sender (new DspNetwork (&mc, &holderA, networkWith ("a", "routing.global_send"), false)),
          receiver (new DspNetwork (&mc, &holderB, networkWith ("b", "routing.global_receive"), false)),
          output (2, blockSize)
    {
        for (auto* n : { sender.get(), receiver.get() })
        {
            n->setNumChannels (2);
            n->prepareToPlay (rate, blockSize);
        }

        output.clear();
    }

    bench::Controller<> mc;
    Holder holderA, holderB;
    DspNetwork::Ptr sender, receiver;
    juce::AudioBuffer<float> output;
};

void setRealtimeCounter (benchmark::State& state)
{
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

void GlobalSlotNodes (benchmark::State& state)
{
    Rig rig;
    auto in = bench::FixedBlock::noise (2, blockSize, 7, 0.5f);
    auto* send = rig.sender->getNodeWithId ("node");
    auto* receive = rig.receiver->getNodeWithId ("node");

    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b)
    {
        ProcessDataDyn sd (b.getArrayOfWritePointers(), blockSize, 2);
        send->process (sd);

        rig.output.clear();
        ProcessDataDyn rd (rig.output.getArrayOfWritePointers(), blockSize, 2);
        receive->process (rd);
        benchmark::DoNotOptimize (rig.output.getReadPointer (1)[blockSize - 1]);
    });

    setRealtimeCounter (state);
}

void GlobalSlotNetworks (benchmark::State& state)
{
    Rig rig;
    auto in = bench::FixedBlock::noise (2, blockSize, 7, 0.5f);

    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b)
    {
        rig.sender->process (b);
        rig.output.clear();
        rig.receiver->process (rig.output);
        benchmark::DoNotOptimize (rig.output.getReadPointer (1)[blockSize - 1]);
    });

    setRealtimeCounter (state);
}

void PlainCopyThroughBuffer (benchmark::State& state)
{
    auto in = bench::FixedBlock::noise (2, blockSize, 7, 0.5f);
    juce::AudioBuffer<float> slot (2, blockSize), output (2, blockSize);
    const float sendGain = 1.0f, receiveGain = 1.0f;

    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (slot.getWritePointer (c), b.getReadPointer (c), sendGain, blockSize);

        output.clear();

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::addWithMultiply (output.getWritePointer (c), slot.getReadPointer (c), receiveGain, blockSize);

        benchmark::DoNotOptimize (output.getReadPointer (1)[blockSize - 1]);
    });

    setRealtimeCounter (state);
}
} // namespace

BENCHMARK (GlobalSlotNodes);
BENCHMARK (GlobalSlotNetworks);
BENCHMARK (PlainCopyThroughBuffer);

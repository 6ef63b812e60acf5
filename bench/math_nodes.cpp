// Cost per stereo block of 512 samples at 48 kHz: a chain of math nodes driven through their
// opaque nodes (the compiled-node path every network node takes), in blocks and in frames, next to
// the same operations written as plain loops over the buffer, one pass per node.

#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/nodes/math/MathNodes.h"

#include "bench/BenchCommon.h"

#include <memory>
#include <vector>

namespace
{
using namespace scriptnode;
namespace Ops = scriptnode::math::Operations;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

struct Signal : public mivo::bench::FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 1234, 0.8f)) {}
};

/** The chain repeats mul 0.9, add 0.01, clip 0.95, sub 0.01: values stay finite at any length. */
std::vector<std::unique_ptr<OpaqueNode>> makeChain(int length)
{
    std::vector<std::unique_ptr<OpaqueNode>> chain;

    for (int i = 0; i < length; ++i)
    {
        auto n = std::make_unique<OpaqueNode>();

        switch (i % 4)
        {
        case 0: n->create<math::OpNode<Ops::mul, 1>>(); n->prepare({ sampleRate, blockSize, numChannels, nullptr }); n->setParameter(0, 0.9); break;
        case 1: n->create<math::OpNode<Ops::add, 1>>(); n->prepare({ sampleRate, blockSize, numChannels, nullptr }); n->setParameter(0, 0.01); break;
        case 2: n->create<math::OpNode<Ops::clip, 1>>(); n->prepare({ sampleRate, blockSize, numChannels, nullptr }); n->setParameter(0, 0.95); break;
        default: n->create<math::OpNode<Ops::sub, 1>>(); n->prepare({ sampleRate, blockSize, numChannels, nullptr }); n->setParameter(0, 0.01); break;
        }

        chain.push_back(std::move(n));
    }

    return chain;
}

void opaqueBlocks(benchmark::State& state)
{
    Signal signal;
    auto chain = makeChain((int) state.range(0));

    for (auto _ : state)
    {
        auto& buffer = signal.next();
        ProcessDataDyn d(buffer.getArrayOfWritePointers(), blockSize, numChannels);

        for (auto& n : chain)
            n->process(d);

        benchmark::DoNotOptimize(buffer.getReadPointer(0)[blockSize - 1]);
    }
}

void opaqueFrames(benchmark::State& state)
{
    Signal signal;
    auto chain = makeChain((int) state.range(0));

    for (auto _ : state)
    {
        auto& buffer = signal.next();
        auto* l = buffer.getWritePointer(0);
        auto* r = buffer.getWritePointer(1);

        for (int i = 0; i < blockSize; ++i)
        {
            float frame[2] = { l[i], r[i] };

            for (auto& n : chain)
                n->processFrame(frame, 2);

            l[i] = frame[0];
            r[i] = frame[1];
        }

        benchmark::DoNotOptimize(buffer.getReadPointer(0)[blockSize - 1]);
    }
}

/** The peer: the same operations as plain loops, one pass over the buffer per node. */
void plainLoops(benchmark::State& state)
{
    Signal signal;
    const auto length = (int) state.range(0);

    for (auto _ : state)
    {
        auto& buffer = signal.next();

        for (int k = 0; k < length; ++k)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto* d = buffer.getWritePointer(c);

                switch (k % 4)
                {
                case 0: for (int i = 0; i < blockSize; ++i) d[i] *= 0.9f; break;
                case 1: for (int i = 0; i < blockSize; ++i) d[i] += 0.01f; break;
                case 2: for (int i = 0; i < blockSize; ++i) d[i] = std::max(std::min(d[i], 0.95f), -0.95f); break;
                default: for (int i = 0; i < blockSize; ++i) d[i] -= 0.01f; break;
                }
            }
        }

        benchmark::DoNotOptimize(buffer.getReadPointer(0)[blockSize - 1]);
    }
}
} // namespace

BENCHMARK(opaqueBlocks)->Arg(16)->Arg(64);
BENCHMARK(plainLoops)->Arg(16)->Arg(64);
BENCHMARK(opaqueFrames)->Arg(16)->Arg(64);

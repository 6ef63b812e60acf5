// Cost per stereo block of 512 samples at 48 kHz of the network's parallel, oversampling and clone
// containers against the same work written directly with JUCE classes:
// - container.split with 2, 4 and 8 math.mul children (each fed with the input, outputs summed)
//   against copies and sums with juce::FloatVectorOperations;
// - container.oversample4x around a math.mul against juce::dsp::Oversampling (two half-band
//   polyphase IIR stages, normal quality) with the same multiply in between;
// - container.clone with 16 chain clones of a math.mul in "Parallel" (and "Copy") against the same
//   clears, copies, multiplies and sums.
// Target: a container costs at most 1.5 times its peer. "realtime_x" is seconds of audio per CPU second.
#include "bench/BenchCommon.h"
#include "bench/NetworkBench.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"

using namespace mivo;
using namespace scriptnode;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr float gain = 0.5f;

using bench::makeNode;
using bench::withChildren;
using bench::withParameter;

// Fixes rate, block size and channel count for the container side, so it runs on the same format
// as the JUCE peers.
struct Rig : bench::NetworkRig
{
    explicit Rig (juce::ValueTree tree) : bench::NetworkRig (tree, rate, blockSize, numChannels) {}
};

juce::ValueTree mulNode (const juce::String& id)
{
    return withParameter (makeNode ("math.mul", id), "Value", gain);
}

juce::ValueTree networkAround (juce::ValueTree container)
{
    return bench::networkOf ({ container });
}

// Both sides of each pair get their input here, with the same arguments, so neither is timed on a
// different kind of signal.
bench::FixedBlock input()
{
    return bench::FixedBlock::noise (numChannels, blockSize, 11, 0.5f);
}

// Call it after the timed loop, when state.iterations() is the final count. 1000 iterations of 512
// samples are about 10.67 s of audio; done in 0.1 s of CPU time, the counter shows about 107.
void setRealtimeCounter (benchmark::State& state)
{
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

//==============================================================================
void SplitContainer (benchmark::State& state)
{
    juce::Array<juce::ValueTree> children;

    // The ids g0, g1 and so on keep the children distinct within the network.
    for (int i = 0; i < (int) state.range (0); ++i)
        children.add (mulNode ("g" + juce::String (i)));

    Rig rig (networkAround (withChildren (makeNode ("container.split", "split"), children)));
    auto in = input();
    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b) { rig.network->process (b); });
    setRealtimeCounter (state);
}

void SplitWithJuce (benchmark::State& state)
{
    const int numChildren = (int) state.range (0);
    juce::AudioBuffer<float> saved (numChannels, blockSize), work (numChannels, blockSize);
    auto in = input();

    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b)
    {
        // Needed because the first branch multiplies b in place, after which the input would be
        // lost to the others. The true argument avoids reallocating inside the timed block.
        saved.makeCopyOf (b, true);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (b.getWritePointer (c), gain, blockSize);

        // Starts at 1, as b already holds the first branch. With 4 children the result is 4 * 0.5
        // = 2 times the input.
        for (int n = 1; n < numChildren; ++n)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                juce::FloatVectorOperations::multiply (work.getWritePointer (c), saved.getReadPointer (c), gain, blockSize);
                juce::FloatVectorOperations::add (b.getWritePointer (c), work.getReadPointer (c), blockSize);
            }
        }
    });

    setRealtimeCounter (state);
}

//==============================================================================
void Oversample4xContainer (benchmark::State& state)
{
    Rig rig (networkAround (withChildren (makeNode ("container.oversample4x", "os"), { mulNode ("g") })));
    auto in = input();
    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b) { rig.network->process (b); });
    setRealtimeCounter (state);
}

void Oversample4xWithJuce (benchmark::State& state)
{
    // The 2 is the number of doubling stages, not the factor: two stages give 4x, so 512 samples
    // become 2048.
    juce::dsp::Oversampling<float> os (numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false);
    // Allocates the internal buffers for the largest block; it must run before the first
    // processSamplesUp().
    os.initProcessing (blockSize);
    auto in = input();

    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b)
    {
        // Refers to b's samples without copying them, so processSamplesDown() at the end writes
        // the result straight back into b.
        juce::dsp::AudioBlock<float> block (b);
        auto up = os.processSamplesUp (block);

        // Length and pointers come from the upsampled block; blockSize would cover only a quarter
        // of its samples.
        for (size_t c = 0; c < up.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (up.getChannelPointer (c), gain, (int) up.getNumSamples());

        os.processSamplesDown (block);
    });

    setRealtimeCounter (state);
}

//==============================================================================
constexpr int numClones = 16;

void CloneContainer (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    juce::Array<juce::ValueTree> clones;

    // Each clone is a chain with one multiplier, and both get a number in their id, such as c3 and
    // g3.
    for (int i = 0; i < numClones; ++i)
        clones.add (withChildren (makeNode ("container.chain", "c" + juce::String (i)), { mulNode ("g" + juce::String (i)) }));

    auto clone = withChildren (makeNode ("container.clone", "clone"), clones);
    // The return values are dropped: this relies on ValueTree being a shared handle, so that the
    // parameters end up in clone itself. Both are set before the network is built.
    withParameter (clone, "NumClones", numClones);
    withParameter (clone, "SplitSignal", mode);

    Rig rig (networkAround (clone));
    auto in = input();
    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b) { rig.network->process (b); });
    setRealtimeCounter (state);
}

void CloneWithJuce (benchmark::State& state)
{
    const bool copy = state.range (0) == 2;
    juce::AudioBuffer<float> saved (numChannels, blockSize), work (numChannels, blockSize);
    auto in = input();

    bench::runBlocks (state, in, [&] (juce::AudioBuffer<float>& b)
    {
        // In "Copy" the input is saved and b cleared, so the output is only the sum of the clones:
        // 16 * 0.5 = 8 times the input. In "Parallel" b keeps the input, and the clones add
        // silence to it.
        if (copy)
        {
            saved.makeCopyOf (b, true);
            b.clear();
        }

        for (int n = 0; n < numClones; ++n)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                if (copy)
                    juce::FloatVectorOperations::copy (work.getWritePointer (c), saved.getReadPointer (c), blockSize);
                else
                    juce::FloatVectorOperations::clear (work.getWritePointer (c), blockSize);

                // Runs on the cleared buffer too, so both modes do the same multiplies and sums.
                juce::FloatVectorOperations::multiply (work.getWritePointer (c), gain, blockSize);
                juce::FloatVectorOperations::add (b.getWritePointer (c), work.getReadPointer (c), blockSize);
            }
        }
    });

    setRealtimeCounter (state);
}
} // namespace

// The argument is the number of children; both lists must match for the results to be comparable.
BENCHMARK (SplitContainer)->Arg (2)->Arg (4)->Arg (8);
BENCHMARK (SplitWithJuce)->Arg (2)->Arg (4)->Arg (8);
BENCHMARK (Oversample4xContainer);
BENCHMARK (Oversample4xWithJuce);
// 1 = "Parallel", 2 = "Copy"
BENCHMARK (CloneContainer)->Arg (1)->Arg (2);
// CloneWithJuce tests for 2 to choose "Copy" and treats any other value as "Parallel".
BENCHMARK (CloneWithJuce)->Arg (1)->Arg (2);

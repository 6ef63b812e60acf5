// Connections of a node network: one modulation source driving 1, 16 and 128 parameter targets
// (each target's range differs from the source's, so every value goes through the scaled chain
// and one range conversion per target), against a plain loop that converts and stores the same
// values. And the switch of a 32-node network between its interpreted graph and its compiled
// replacement while another thread processes blocks: the time of one switch, against a plain
// flag flip that waits for the block in flight the same way, with a count of blocks that came
// out neither interpreted nor compiled (silent or skipped), which must stay 0.
#include "bench/BenchCommon.h"
#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/holder/FrontendHostFactory.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace mivo;
using namespace scriptnode;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;

/** A compiled modulation source with a 0..1 output; its value is sent through its receiver. */
struct Source
{
    // Registered under this same name, and reached by ModulationTargets through the path
    // "project.source".
    static juce::Identifier getStaticId() { return "source"; }
    static constexpr bool isNormalisedModulation() { return true; }
    void process (ProcessDataDyn&) {}
    // Reports no value, so processing alone would not drive the targets. The benchmark pushes each
    // value through the callback receiver instead.
    int handleModulation (double&) { return 0; }
};

/** The compiled form of the 32-node network: a gain of 0.5. */
struct CompiledGain
{
    // The network in SwitchCompiledReplacement carries the same id, "net32"; keep the two equal.
    static juce::Identifier getStaticId() { return "net32"; }
    void prepare (PrepareSpecs) {}
    void reset() {}

    void process (ProcessDataDyn& d)
    {
        d.forEachChannel ([] (float* c, int n) { juce::FloatVectorOperations::multiply (c, 0.5f, n); });
    }
};

struct CompiledNetworks
{
    // Installs a process-wide creator, so an object of this type has to exist before the network
    // is built. Both benchmarks declare it first, which also makes it the last to be destroyed.
    CompiledNetworks()
    {
        FrontendHostFactory::setStaticFactoryCreator ([]
        {
            auto f = std::make_unique<dll::StaticLibraryHostFactory>();
            f->registerNode<Source> ("source", true);
            f->registerNode<CompiledGain> ("net32");
            return f;
        });
    }

    ~CompiledNetworks() { FrontendHostFactory::setStaticFactoryCreator (nullptr); }
};

// value and maxValue matter only for paths starting with "math."; other nodes are built without a
// parameter tree and ignore both arguments.
juce::ValueTree makeNode (const juce::String& path, const juce::String& id, double value = 0.0, double maxValue = 1.0)
{
    juce::ValueTree t (GraphIds::Node);
    t.setProperty (GraphIds::ID, id, nullptr);
    t.setProperty (GraphIds::FactoryPath, path, nullptr);

    if (path.startsWith ("math."))
    {
        juce::ValueTree params (GraphIds::Parameters);
        juce::ValueTree p (GraphIds::Parameter);
        p.setProperty (GraphIds::ID, "Value", nullptr);
        p.setProperty (GraphIds::MinValue, 0.0, nullptr);
        p.setProperty (GraphIds::MaxValue, maxValue, nullptr);
        p.setProperty (GraphIds::Value, value, nullptr);
        params.addChild (p, -1, nullptr);
        t.addChild (params, -1, nullptr);
    }

    return t;
}

// The root chain takes the same id as the network. The children are added in order and become part
// of this tree, so each of them must not already belong to another parent.
juce::ValueTree networkOf (const juce::String& id, const std::vector<juce::ValueTree>& children)
{
    juce::ValueTree network (GraphIds::Network);
    network.setProperty (GraphIds::ID, id, nullptr);
    auto root = makeNode ("container.chain", id);
    juce::ValueTree nodes (GraphIds::Nodes);

    for (auto& c : children)
        nodes.addChild (c, -1, nullptr);

    root.addChild (nodes, -1, nullptr);
    network.addChild (root, -1, nullptr);
    return network;
}

//==============================================================================
void ModulationTargets (benchmark::State& state)
{
    const int numTargets = (int) state.range (0);
    CompiledNetworks compiled;
    bench::Controller<> mc;
    DspNetwork::Holder holder (&mc);

    auto source = makeNode ("project.source", "mod");
    juce::ValueTree targets (ConnectionIds::ModulationTargets);
    std::vector<juce::ValueTree> children { source };

    for (int i = 0; i < numTargets; ++i)
    {
        const auto id = "t" + juce::String (i);
        // Target i gets the range 0 to 2 + i: 0..2 for the first, 0..17 for the sixteenth. None
        // equals the source's 0..1, so no connection can pass the value on unconverted.
        children.push_back (makeNode ("math.add", id, 0.0, 2.0 + i));
        juce::ValueTree c (ConnectionIds::Connection);
        c.setProperty (ConnectionIds::NodeId, id, nullptr);
        c.setProperty (ConnectionIds::ParameterId, "Value", nullptr);
        targets.addChild (c, -1, nullptr);
    }

    // This still reaches the copy pushed into children earlier, because a ValueTree is a handle to
    // shared data. It has to happen before the network is built from those children.
    source.addChild (targets, -1, nullptr);
    DspNetwork::Ptr network = new DspNetwork (&mc, &holder, networkOf ("conn", children), false);
    network->setNumChannels (2);
    network->prepareToPlay (rate, blockSize);

    auto* mod = dynamic_cast<ModulationSourceNode*> (network->getNodeWithId ("mod"));
    auto* receiver = mod != nullptr ? mod->getCallbackReceiver() : nullptr;

    // Guards against timing an unconnected source, where call() would have no targets to drive and
    // the result would look far too fast.
    if (receiver == nullptr || receiver->getTarget() == nullptr)
    {
        state.SkipWithError ("the source is not connected");
        return;
    }

    double v = 0.0;

    for (auto _ : state)
    {
        // Climbs in steps of 0.01 and returns to 0 once it reaches 0.9, so it stays within 0..1
        // and two successive calls never carry the same value.
        v = v < 0.9 ? v + 0.01 : 0.0;
        receiver->call (v);
    }

    // Looks up the last target by its generated id, for example "t15" for 16 targets, so at least
    // one target is required.
    auto* last = network->getNodeWithId ("t" + juce::String (numTargets - 1))->getParameterFromName ("Value");
    benchmark::DoNotOptimize (last->getValue());
    state.counters["targets"] = numTargets;
}

void PlainLoopTargets (benchmark::State& state)
{
    const int numTargets = (int) state.range (0);
    std::vector<ParameterRange> ranges;
    std::vector<double> values ((size_t) numTargets, 0.0);
    const ParameterRange sourceRange (0.0, 1.0);

    // The same ranges as the network's targets: 0 to 2 + i.
    for (int i = 0; i < numTargets; ++i)
        ranges.emplace_back (0.0, 2.0 + i);

    double v = 0.0;

    for (auto _ : state)
    {
        v = v < 0.9 ? v + 0.01 : 0.0;
        // The source value is normalised once per iteration and shared by the targets; only the
        // conversion back from 0..1 is done for each of them.
        const auto normalised = sourceRange.convertTo0to1 (v, true);

        for (int i = 0; i < numTargets; ++i)
            values[(size_t) i] = ranges[(size_t) i].convertFrom0to1 (normalised, true);

        // Makes the compiler treat the stored values as read, so the inner loop's writes cannot be
        // dropped.
        benchmark::ClobberMemory();
    }

    benchmark::DoNotOptimize (values.back());
    state.counters["targets"] = numTargets;
}

//==============================================================================
/** An audio thread that processes blocks until stopped and sorts their results. */
struct AudioThread
{
    // The callable is copied into the thread's lambda, but whatever it captured by reference must
    // outlive this object. The thread may start calling it before the constructor returns.
    template <typename F>
    explicit AudioThread (F&& process)
        : thread ([this, process]
          {
              juce::AudioBuffer<float> b (2, blockSize);

              while (! stop)
              {
                  // Refilled before each call because processing is in place. With an input of 1.0
                  // the output equals the gain applied: 0.25 or 0.5 for the two valid sides, 1.0
                  // for a skipped block and 0.0 for a silent one.
                  for (int c = 0; c < 2; ++c)
                      for (int i = 0; i < blockSize; ++i)
                          b.setSample (c, i, 1.0f);

                  process (b);
                  const float out = b.getSample (0, blockSize / 2);

                  // Exact comparison works since 0.25 and 0.5 are powers of two and have exact
                  // float values. One sample, from the middle of the first channel, stands for the
                  // block.
                  if (out == 0.25f || out == 0.5f)
                      ++good;
                  else
                      ++odd;

                  ++blocks;
              }
          })
    {
    }

    // The flag comes first, otherwise join() would wait forever. The block being processed is
    // finished before the thread ends.
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, good { 0 }, odd { 0 };
    // Has to stay the last member: members are initialised in order of declaration, and the
    // running thread uses the flag and counters above.
    std::thread thread;
};

void SwitchCompiledReplacement (benchmark::State& state)
{
    CompiledNetworks compiled;
    bench::Controller<> mc;
    DspNetwork::Holder holder (&mc);

    // Interpreted: x 0.25 and 31 nodes adding 0; compiled: x 0.5.
    std::vector<juce::ValueTree> children { makeNode ("math.mul", "n0", 0.25) };

    for (int i = 1; i < 32; ++i)
        children.push_back (makeNode ("math.add", "n" + juce::String (i), 0.0));

    DspNetwork::Ptr network = new DspNetwork (&mc, &holder, networkOf ("net32", children), false);
    network->setNumChannels (2);
    network->prepareToPlay (rate, blockSize);

    // Without a loaded replacement the switch would have nothing to switch to, and its time would
    // mean nothing.
    if (! network->getProjectNodeHolder().isLoaded())
    {
        state.SkipWithError ("no compiled replacement");
        return;
    }

    int odd = 0, blocks = 0;

    {
        // The inner scope joins the thread before the network and its controller are destroyed,
        // and it is why the counters are copied out before the closing brace.
        AudioThread audio ([&network] (juce::AudioBuffer<float>& b) { network->process (b); });
        bool on = false;

        for (auto _ : state)
        {
            // Flips on each iteration, starting with the compiled side, so each timed call is a
            // real change and not a repeated request.
            on = ! on;
            network->setUseFrozenNode (on);
        }

        odd = audio.odd.load();
        blocks = audio.blocks.load();
    }

    state.counters["odd_blocks"] = odd;
    state.counters["blocks"] = blocks;

    if (odd != 0)
        state.SkipWithError ("a block came out silent or skipped while switching");
}

void PlainFlagSwitch (benchmark::State& state)
{
    std::atomic<bool> compiledSide { false };
    std::atomic<int> inFlight { 0 };
    std::atomic<uint32_t> done { 0 };
    int odd = 0;

    {
        AudioThread audio ([&] (juce::AudioBuffer<float>& b)
        {
            // Must come before the flag is read. In the other order the switching thread could see
            // no block in flight while this one still goes on to use the old gain.
            ++inFlight;
            // Read once per block, so a flip in the middle cannot give the two channels different
            // gains.
            const float gain = compiledSide ? 0.5f : 0.25f;

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::multiply (b.getWritePointer (c), gain, blockSize);

            --inFlight;
            ++done;
        });

        for (auto _ : state)
        {
            compiledSide = ! compiledSide;
            // Taken after the flip. A block that starts later sees the new side, so the wait may
            // end as soon as none is in flight or done has moved on. Testing inFlight alone could
            // keep waiting through later blocks, as the audio thread starts the next one at once.
            const auto d = done.load();

            while (inFlight.load() > 0 && done.load() == d)
                std::this_thread::yield();
        }

        odd = audio.odd.load();
    }

    state.counters["odd_blocks"] = odd;
}
} // namespace

BENCHMARK (ModulationTargets)->Arg (1)->Arg (16)->Arg (128);
BENCHMARK (PlainLoopTargets)->Arg (1)->Arg (16)->Arg (128);
BENCHMARK (SwitchCompiledReplacement)->Unit (benchmark::kMicrosecond);
BENCHMARK (PlainFlagSwitch)->Unit (benchmark::kMicrosecond);

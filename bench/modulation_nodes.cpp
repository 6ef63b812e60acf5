// Cost per 512-sample block at 48 kHz of the modulation-group nodes driven through their opaque
// nodes (smoothed parameter, MIDI control, the reader of a host's extra chain), each next to an
// inlined peer that does the same work with the same data: these nodes must stay negligible
// beside the signal path.

#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/nodes/midi/MidiNodes.h"
#include "dsp_network/nodes/modulation/ModulationReaders.h"
#include "dsp_network/nodes/modulation/SmoothedParameterNode.h"
#include "modules/modulators/Modulators.h"

#include "bench/BenchCommon.h"
#include "bench/NetworkBench.h"
#include "dsp_network/data/DisplayBuffer.h"

#include <array>
#include <cmath>

namespace
{
using namespace scriptnode;

// The peers need these numbers too. blockSize / sampleRate gives 93.75 blocks per second, the rate
// at which the inlined smoother is stepped.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numEvents = 16;
// Has to divide blockSize evenly: the extra_mod loops run blockSize / subBlock = 64 times, and a
// remainder would leave samples at the end of the block unread.
constexpr int subBlock = 8; // the readers run in sub-blocks, one host value per call

/** An opaque node of type T, prepared for the benchmark block. */
template <typename T>
struct Node
{
    // The order matters: create<T>() fills the parameter list that the loop walks, each default is
    // then pushed through its callback, and prepare() and reset() run on a node that already holds
    // its defaults. A benchmark that wants another value sets it after construction.
    Node()
    {
        node.create<T>();

        for (const auto& p : node.getParameterList())
            p.callback.call((double) p.defaultValue);

        // One channel and no further context: the last field stays null, so a node type used here
        // must manage without it.
        node.prepare({ sampleRate, blockSize, 1, nullptr });
        node.reset();
    }

    // The cast is unchecked. It holds because the constructor created exactly a T in this
    // OpaqueNode; calling create() on node with another type would break it.
    T& obj() { return *static_cast<T*>(node.getObjectPtr()); }

    OpaqueNode node;
};

/** Where the control nodes send: the value stays observable. */
struct Sink
{
    // Gets back the pointer that target() passed as this, so obj must be a Sink that is still
    // alive and at the same address when a value arrives.
    static void receive(void* obj, double v) { static_cast<Sink*>(obj)->value = v; }
    parameter::dynamic_base::Ptr target() { return new parameter::dynamic_base(this, receive); }
    double value = 0.0;
};

// Smoothed parameter: a new target every 32 blocks, one step and one report per block ----------

void smoothedParameterNode(benchmark::State& state)
{
    Node<control::smoothed_parameter<1>> n;
    // Parameter 1 is the smoothing time: 200 here corresponds to the 0.2 seconds given to the
    // inlined peer. Change both together, or the two ramps differ in length.
    n.node.setParameter(1, 200.0);
    int counter = 0;
    double out = 0.0;

    for (auto _ : state)
    {
        // Fires at counter 32, 64, 96 and so on. Bit 5 of the counter then alternates, so the
        // target goes to 1.0 at 32, to 0.0 at 64 and to 1.0 at 96, which makes each firing start a
        // new ramp.
        if ((++counter & 31) == 0)
            n.node.setParameter(0, (counter & 32) != 0 ? 1.0 : 0.0);

        // A single null channel pointer with a channel count of 0: the node gets the block length
        // to advance by, but no audio to touch.
        std::array<float*, 1> none {};
        ProcessDataDyn d(none.data(), blockSize, 0);
        n.node.process(d);
        n.node.handleModulation(out);
        benchmark::DoNotOptimize(out);
    }
}

void smoothedParameterInlined(benchmark::State& state)
{
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> s;
    // One step stands for a whole block, so the smoother's rate is 48000 / 512 = 93.75 steps per
    // second. 0.2 s is 18.75 steps, which JUCE rounds down to 18, so a ramp ends well before the
    // next target 32 blocks later.
    s.reset(sampleRate / blockSize, 0.2);
    int counter = 0;
    float last = 0.0f;
    double out = 0.0;

    for (auto _ : state)
    {
        if ((++counter & 31) == 0)
            s.setTargetValue((counter & 32) != 0 ? 1.0 : 0.0);

        const auto v = (float) s.getNextValue();

        // Only a changed value is passed on. During the 18 ramp steps the store happens; in the
        // remaining 14 blocks before the next target the value stands still and the branch is
        // skipped.
        if (v != last)
        {
            last = v;
            out = v;
        }

        benchmark::DoNotOptimize(out);
    }
}

// midi_cc: sixteen controller events per block, half of them for the followed controller --------

std::array<mivo::MivoEvent, numEvents> makeControllerEvents()
{
    std::array<mivo::MivoEvent, numEvents> events;

    // Even entries carry controller 1 and odd ones controller 7, with values 0, 8, 16 up to 120.
    // The followed controller thus sends 0, 16, 32 up to 112, a different value each time, and a
    // block ends on 112 / 127, about 0.88.
    for (int i = 0; i < numEvents; ++i)
        events[(size_t) i] = mivo::MivoEvent(mivo::MivoEvent::Type::Controller, (uint8_t) (i % 2 == 0 ? 1 : 7), (uint8_t) (i * 8));

    return events;
}

void midiCcNode(benchmark::State& state)
{
    Node<control::midi_cc<parameter::dynamic_base_holder>> n;
    Sink sink;
    // The connection goes through the node's own parameter holder. Without it the events would
    // have no sink to reach and sink.value would stay 0.
    n.obj().getParameter().setParameter(sink.target());
    auto events = makeControllerEvents();

    for (auto _ : state)
    {
        for (auto& e : events)
            n.node.handleMivoEvent(e);

        benchmark::DoNotOptimize(sink.value);
    }
}

void midiCcInlined(benchmark::State& state)
{
    // Sends through the same replaceable output the node owns.
    Sink sink;
    parameter::dynamic_base_holder output;
    output.setParameter(sink.target());
    // Calls go to the holder and not straight to the sink's parameter, so the peer pays for the
    // same indirection as the node.
    auto* target = &output;
    auto events = makeControllerEvents();

    for (auto _ : state)
    {
        for (auto& e : events)
            if (e.isController() && e.getControllerNumber() == 1)
                target->call((double) e.getControllerValue() / 127.0);

        benchmark::DoNotOptimize(sink.value);
    }
}

// midi ("NoteNumber"): sixteen note events per block, one report per block ----------------------

std::array<mivo::MivoEvent, numEvents> makeNoteEvents()
{
    std::array<mivo::MivoEvent, numEvents> events;

    // Alternates note-on (48, 50, ...) with note-off (49, 51, ...). The last event, at index 15,
    // is a note-off, so a block ends in the off state and the next one begins with a change.
    for (int i = 0; i < numEvents; ++i)
        events[(size_t) i] = mivo::MivoEvent(i % 2 == 0 ? mivo::MivoEvent::Type::NoteOn : mivo::MivoEvent::Type::NoteOff,
                                            (uint8_t) (48 + i), (uint8_t) 100);

    return events;
}

void midiNode(benchmark::State& state)
{
    Node<control::midi<midi_logic::dynamic>> n;
    auto events = makeNoteEvents();
    double out = 0.0;

    for (auto _ : state)
    {
        for (auto& e : events)
            n.node.handleMivoEvent(e);

        n.node.handleModulation(out);
        benchmark::DoNotOptimize(out);
    }
}

void midiInlined(benchmark::State& state)
{
    auto events = makeNoteEvents();
    // Lies outside the two values 0 and 1 that v can take, so the very first note event counts as
    // a change.
    float pending = -1.0f;
    bool changed = false;
    double out = 0.0;

    for (auto _ : state)
    {
        for (auto& e : events)
        {
            if (! e.isNoteOnOrOff())
                continue;

            const auto v = e.isNoteOn() ? 1.0f : 0.0f; // the default mode, "Gate"

            if (v != pending)
            {
                pending = v;
                changed = true;
            }
        }

        // Changes within a block collapse into one report of the latest value. With the
        // alternating events, pending runs 1, 0, 1, 0 and ends at 0, so out receives 0 once per
        // block.
        if (changed)
        {
            changed = false;
            out = pending;
        }

        benchmark::DoNotOptimize(out);
    }
}

// extra_mod: reading a host chain that changes every eight samples, 64 reads per block ----------

struct ScriptSynth : public mivo::ModulatorSynth, public DspNetwork::Holder, public ScriptnodeSynthesiser
{
    explicit ScriptSynth(mivo::MainController* mc) : mivo::ModulatorSynth(mc, "ScriptSynth", 1), DspNetwork::Holder(mc)
    {
        // Both records have to be in place before finaliseModulationChains(), and the chain at
        // index 2 is configured only after that call.
        modChains.addChainRecord({ this, "Extra1", mivo::ModulatorChain::Collection::Type::Normal, mivo::Modulation::GainMode });
        modChains.addChainRecord({ this, "Extra2", mivo::ModulatorChain::Collection::Type::Normal, mivo::Modulation::GainMode });
        finaliseModulationChains();
        // Keeps the chain's values at control rate, which the inlined peer relies on when it
        // indexes them with p / 8. The LFO and the peer both use this same index 2.
        modChains[2]->options.expandToAudioRate = false;
    }

    mivo::ModulatorSynth& getScriptnodeSynth() override { return *this; }
    int getCurrentSamplePosition() const override { return 0; }
};

/** An LFO of alternating values: the reader sees a new value at every read. */
struct Alternating : public mivo::TimeVariantModulator
{
    using TimeVariantModulator::TimeVariantModulator;
    juce::Identifier getType() const override { return "BenchLfo"; }

    // The value depends on the absolute index, not on the position in the call, so the pattern
    // continues across split calls: a start at 3 writes 1, 0, 1.
    void calculateBlock(int startIndex, int numValues) override
    {
        for (int i = 0; i < numValues; ++i)
            getValueBuffer()[startIndex + i] = (float) ((startIndex + i) % 2);
    }
};

struct ReaderRig
{
    // The LFO joins the chain before prepareToPlay(), the network is built on the prepared synth,
    // and the modulation is rendered last. That rendering happens once: the timed loops read the
    // same values again and again, so the cost of producing them is not measured.
    ReaderRig() : synth(&mc)
    {
        synth.getModulationChains()[2]->getChain()->getHandler()->add(new Alternating(&mc, "LFO", mivo::Modulation::GainMode), nullptr);
        synth.prepareToPlay(sampleRate, blockSize);

        juce::ValueTree net(GraphIds::Network);
        net.setProperty(GraphIds::ID, "net", nullptr);
        auto root = mivo::bench::makeNode("container.chain", "net");
        juce::ValueTree nodes(GraphIds::Nodes);
        nodes.addChild(mivo::bench::makeNode("core.extra_mod", "reader"), -1, nullptr);
        root.addChild(nodes, -1, nullptr);
        net.addChild(root, -1, nullptr);

        network = new DspNetwork(&mc, &synth, net, false);
        network->setNumChannels(1);
        // The network is prepared for 8 samples although the synth was prepared for 512, because
        // the benchmark calls the reader once per sub-block.
        network->prepareToPlay(sampleRate, subBlock);
        // Stays null if the node was not created or has another type, so users of the rig must
        // test it before use.
        reader = dynamic_cast<InterpretedModNode*>(network->getNodeWithId("reader"));

        mivo::MivoEventBuffer none;
        synth.preRenderEvents(none, blockSize);
        synth.calculateModulationValuesForVoice(0, 0, blockSize);
    }

    // The order of the members matters: synth is constructed with &mc, and network holds pointers
    // to both, so it has to be destroyed before them.
    mivo::bench::Controller<> mc;
    ScriptSynth synth;
    DspNetwork::Ptr network;
    InterpretedModNode* reader = nullptr;
    std::array<float, subBlock> samples {};
};

void extraModNode(benchmark::State& state)
{
    ReaderRig rig;

    if (rig.reader == nullptr)
    {
        state.SkipWithError("no reader");
        return;
    }

    std::array<float*, 1> channels { rig.samples.data() };
    double out = 0.0, sum = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize / subBlock; ++i)
        {
            ProcessDataDyn d(channels.data(), subBlock, 1);
            rig.reader->obj.process(d);

            if (rig.reader->obj.handleModulation(out))
                sum += out;
        }

        benchmark::DoNotOptimize(sum);
    }
}

void extraModInlined(benchmark::State& state)
{
    // The peer builds the same full rig, though it does not use the network, so both sides read a
    // chain set up in the same way.
    ReaderRig rig;
    auto* chain = rig.synth.getModulationChains()[2];

    // The node shows what it reads in a display ring buffer: the peer writes one as well.
    mivo::SimpleRingBuffer::Ptr ring = new mivo::SimpleRingBuffer();
    data::display_buffer_base display;
    display.setExternalData(snex::ExternalData(ring.get()), 0);
    display.prepare({ sampleRate, subBlock, 1, nullptr });
    double position = 0.0, out = 0.0, sum = 0.0;
    float last = -1.0f;
    const int length = rig.synth.getLargestBlockSize();

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize / subBlock; ++i)
        {
            // Advances before reading. With a length of 512 the first read is at 8, giving
            // values[1], the second at 16, giving values[2], and the 64th wraps to 0, giving
            // values[0].
            position = std::fmod(position + subBlock, (double) length);
            const auto p = (int) std::lround(position);
            const float* values = chain->getValuesFrom(0);
            // A chain without a buffer of values yields its constant value instead. The test
            // against length keeps a rounded position from indexing past the end.
            const float v = values != nullptr && p < length ? values[p / 8] : chain->getConstantValue();

            if (v != last)
            {
                last = v;
                out = v;
                sum += out;
            }

            // Written on every read, changed or not, and for subBlock samples each time, so the
            // display advances by a full block per iteration.
            display.writeToBuffer(v, subBlock);
        }

        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(smoothedParameterNode);
BENCHMARK(smoothedParameterInlined);
BENCHMARK(midiCcNode);
BENCHMARK(midiCcInlined);
BENCHMARK(midiNode);
BENCHMARK(midiInlined);
BENCHMARK(extraModNode);
BENCHMARK(extraModInlined);

// Cost per stereo block of 512 samples at 44.1 kHz of the nodes that play, record or look up
// complex data (file player, granulator, recorder, stretch player, slider-pack and table control
// nodes), driven through their opaque nodes, next to a plain inlined loop doing the same work on
// the same data.

#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/nodes/data/SliderPackNodes.h"
#include "dsp_network/nodes/file/FilePlayerNode.h"
#include "dsp_network/nodes/file/GranulatorNode.h"
#include "dsp_network/nodes/file/RecorderNode.h"
#include "dsp_network/nodes/file/StretchPlayerNode.h"
#include "toolkit/dsp/TimestretchWrapper.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include "bench/BenchCommon.h"
#include "bench/BenchMain.h"

#include <cmath>

namespace
{
using namespace scriptnode;
using mivo::bench::FixedBlock;

// Each node is created inside an opaque node, bound to its data and prepared, then timed through
// process or setParameter; its counterpart does comparable work without the node. The audio
// benchmarks hand a fixed block of noise or silence to a lambda through runBlocks. The control
// benchmarks use no audio: they sweep one value and add the results to a sum, which is read at the
// end so that the work is not optimised away.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int fileLength = 44100 * 4;

struct Silence : public FixedBlock
{
    Silence() : FixedBlock(numChannels, blockSize, [](int, int) { return 0.0f; }) {}
};

struct Signal : public FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 1234, 0.8f)) {}
};

/** A file of stereo noise served from memory. */
struct MemoryFile : public mivo::MultiChannelAudioBuffer::DataProvider
{
    mivo::MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& ref) override
    {
        auto r = new mivo::MultiChannelAudioBuffer::SampleReference(true, ref);
        r->buffer = FixedBlock::noise(2, fileLength, 99, 0.5f).source;
        r->sampleRate = sampleRate;
        return r;
    }
};

mivo::MultiChannelAudioBuffer::Ptr makeFile()
{
    mivo::MultiChannelAudioBuffer::Ptr b = new mivo::MultiChannelAudioBuffer();
    b->setProvider(new MemoryFile());
    // The provider is set before this call so that it is in place when the reference string is
    // loaded.
    b->fromBase64String("{MEMORY}noise");
    return b;
}

// obj must not be null, as its lock is taken here. The node is bound under the write lock, so no
// reader holds the data meanwhile.
void bind(OpaqueNode& n, mivo::ComplexDataUIBase* obj)
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl(obj->getDataLock());
    n.bindExternalData(snex::ExternalData(obj), 0);
}

template <typename T>
struct Node
{
    // The order matters: defaults go in first, then the data and the specs, and the given values
    // last, so that they replace the defaults on a node that already has its data and sample rate.
    // Parameters not listed stay at their default.
    explicit Node(mivo::ComplexDataUIBase* data, std::initializer_list<std::pair<int, double>> values = {})
    {
        node.create<T>();

        for (const auto& p : node.getParameterList())
            p.callback.call((double) p.defaultValue);

        if (data != nullptr)
            bind(node, data);

        node.prepare({ sampleRate, blockSize, numChannels, nullptr });
        node.reset();

        for (auto [index, value] : values)
            node.setParameter(index, value);
    }

    T& obj() { return *static_cast<T*>(node.getObjectPtr()); }

    void process(juce::AudioBuffer<float>& b)
    {
        ProcessDataDyn d(b.getArrayOfWritePointers(), blockSize, numChannels);
        node.process(d);
    }

    OpaqueNode node;
};

// File player: the file added to the signal at a speed ------------------------------------------

void filePlayerNode(benchmark::State& state)
{
    auto file = makeFile();
    Signal s;
    Node<core::file_player<1>> n(file.get(), { { 3, (double) state.range(0) / 100.0 } });
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b) { n.process(b); });
}

void filePlayerPeer(benchmark::State& state)
{
    auto file = makeFile();
    Signal s;
    // Benchmark arguments are whole numbers, so 137 gives a speed of 1.37.
    const auto speed = (double) state.range(0) / 100.0;
    const auto& data = file->getWholeBuffer();
    double position = 0.0;

    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Only the copy p is wrapped, while position keeps growing. At speed 1.37 the second
            // sample takes 0.63 of frame 1 and 0.37 of frame 2. After the last frame the neighbour
            // is frame 0, so the read stays inside the file.
            const auto p = std::fmod(position, (double) fileLength);
            const auto i0 = (int) p;
            const auto i1 = (i0 + 1) % fileLength;
            const auto f = (float) (p - i0);

            for (int c = 0; c < numChannels; ++c)
            {
                const auto* x = data.getReadPointer(c);
                b.getWritePointer(c)[i] += x[i0] + (x[i1] - x[i0]) * f;
            }

            position += speed;
        }
    });
}

// Granulator: notes held, grains summed ----------------------------------------------------------

void granulatorNode(benchmark::State& state)
{
    auto file = makeFile();
    Silence s;
    Node<core::granulator> n(file.get(), { { 0, 0.3 }, { 2, 80.0 }, { 3, 0.9 }, { 4, 0.5 } });
    mivo::MivoEvent on(mivo::MivoEvent::Type::NoteOn, 64, 100);
    n.node.handleMivoEvent(on);

    // These 40 blocks, about 464 ms, let the grains build up before their number is noted and the
    // timing starts.
    for (int i = 0; i < 40; ++i)
    {
        auto& b = s.next();
        n.process(b);
    }

    state.counters["grains"] = n.obj().getNumActiveGrains();
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b) { n.process(b); });
}

/** The same number of grains as the node keeps alive, each a fade-windowed linear read. */
void granulatorPeer(benchmark::State& state)
{
    auto file = makeFile();
    Silence s;
    const auto& data = file->getWholeBuffer();

    struct PeerGrain
    {
        double position;
        double increment;
        int start, length, fade;
    };

    const int numGrains = 8, length = 3528;
    std::vector<PeerGrain> grains;

    // The grains begin 441 samples apart in their cycle (3528 / 8), so they are at different
    // points of the window. The last one covers frames 3800 to 7327, well inside the file.
    for (int g = 0; g < numGrains; ++g)
        grains.push_back({ (double) (g * length / numGrains), 1.0, 1000 + g * 400, length, length / 4 });

    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);

        for (int i = 0; i < blockSize; ++i)
        {
            float sumL = 0.0f, sumR = 0.0f;

            for (auto& g : grains)
            {
                const auto i0 = (int) g.position;
                const auto i1 = juce::jmin(i0 + 1, g.length - 1);
                const auto f = (float) (g.position - i0);
                const auto* x = data.getReadPointer(0) + g.start;
                const auto* y = data.getReadPointer(1) + g.start;
                // The window rises over the first quarter, holds at 1 and falls over the last
                // quarter. At position 441 the fade of 882 gives 0.5, which squared is a gain of
                // 0.25.
                const auto env = (float) juce::jmin(1.0, juce::jmin(g.position, (double) (g.length - i0)) / g.fade);
                const auto gain = env * env;
                sumL += (x[i0] + (x[i1] - x[i0]) * f) * gain;
                sumR += (y[i0] + (y[i1] - y[i0]) * f) * gain;
                g.position += g.increment;

                // A grain starts over as soon as it ends, so the number of grains stays the same
                // in every block.
                if (g.position >= g.length)
                    g.position = 0.0;
            }

            l[i] += sumL * 0.8f;
            r[i] += sumR * 0.8f;
        }
    });
}

// Recorder: the input copied into the recording -------------------------------------------------

void recorderNode(benchmark::State& state)
{
    // The file is given a pointer to the updater, so the updater is declared first and destroyed
    // after the file and node variables below.
    mivo::PooledUIUpdater updater;
    mivo::MultiChannelAudioBuffer::Ptr file = new mivo::MultiChannelAudioBuffer();
    file->setUpdater(&updater);
    Signal s;
    Node<core::recorder> n(file.get(), { { 1, 2000.0 } });
    n.obj().updateOnMessageThread();

    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        // Whenever the node is not recording, the update and then the restart are done with the
        // clock stopped, so that the figure covers the processing of blocks and not this upkeep.
        if (n.obj().getState() != core::recorder::Recording)
        {
            state.PauseTiming();
            n.obj().updateOnMessageThread();
            n.node.setParameter(0, 1.0);
            state.ResumeTiming();
        }

        n.process(b);
    });
}

void recorderPeer(benchmark::State& state)
{
    Signal s;
    juce::AudioBuffer<float> recording(2, (int) (2.0 * sampleRate));
    int position = 0;

    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        // The recording holds 88,200 frames, so after 172 full blocks only 136 frames fit. The
        // rest of that block is dropped and the next one starts at 0.
        const auto num = juce::jmin(blockSize, recording.getNumSamples() - position);

        for (int c = 0; c < numChannels; ++c)
            recording.copyFrom(c, position, b, c, 0, num);

        position = position + num == recording.getNumSamples() ? 0 : position + num;
        benchmark::DoNotOptimize(recording.getReadPointer(0)[position]);
    });
}

// Stretch player: the file through the time-stretch engine --------------------------------------

void stretchPlayerNode(benchmark::State& state)
{
    auto file = makeFile();
    Silence s;
    Node<core::stretch_player> n(file.get(), { { 1, (double) state.range(0) / 100.0 } });
    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b) { n.process(b); });
}

/** The engine fed directly with the same amount of input per block. */
void stretchPlayerPeer(benchmark::State& state)
{
    auto file = makeFile();
    Silence s;
    const auto ratio = (double) state.range(0) / 100.0;
    mivo::timestretch_wrapper engine(true);
    engine.prepare(2, sampleRate);
    engine.setResampleRatio(1.0, nullptr, 0);
    const auto& data = file->getWholeBuffer();
    int position = 0;
    double carry = 0.0;

    mivo::bench::runBlocks(state, s, [&](juce::AudioBuffer<float>& b)
    {
        // The rounding error of each block is carried into the next, so the total input stays
        // within half a frame of the exact amount. At ratio 1.5 a block takes 768 frames and carry
        // stays 0.
        const auto exact = blockSize * ratio + carry;
        const auto numInput = (int) std::round(exact);
        carry = exact - numInput;

        // The input is passed as one continuous stretch, so a block that would run over the end
        // starts at frame 0 instead. At ratio 1.5 this skips the last 528 frames.
        if (position + numInput > fileLength)
            position = 0;

        const float* in[2] = { data.getReadPointer(0, position), data.getReadPointer(1, position) };
        float* out[2] = { b.getWritePointer(0), b.getWritePointer(1) };
        engine.process(in, numInput, out, blockSize);
        position += numInput;
    });
}

// Control nodes: one value per block --------------------------------------------------------------

struct NoTarget
{
    // obj must point to a double that outlives the parameter using it; in cableTableNode that is
    // sum, declared before the node.
    static void receive(void* obj, double v) { *static_cast<double*>(obj) += v; }
};

void cableTableNode(benchmark::State& state)
{
    mivo::SampleLookupTable::Ptr table = new mivo::SampleLookupTable();

    for (int k = 0; k < 512; ++k)
        table->lookupWriteData()[k] = std::sqrt((float) k / 511.0f);

    double sum = 0.0;
    Node<control::cable_table> n(table.get());
    n.obj().getParameter().setParameter(new parameter::dynamic_base(&sum, NoTarget::receive));
    double x = 0.0;

    for (auto _ : state)
    {
        // x climbs in steps of 0.001 and can pass 1 by at most one step before it goes back to 0,
        // which is why the plain version clamps it.
        x = x > 1.0 ? 0.0 : x + 0.001;
        n.node.setParameter(0, x);
    }

    benchmark::DoNotOptimize(sum);
}

void cableTablePeer(benchmark::State& state)
{
    float table[512];

    for (int k = 0; k < 512; ++k)
        table[k] = std::sqrt((float) k / 511.0f);

    double sum = 0.0, x = 0.0;

    for (auto _ : state)
    {
        x = x > 1.0 ? 0.0 : x + 0.001;
        // Makes the compiler treat x as unknown, so that it cannot work out the sweep ahead of
        // time.
        benchmark::DoNotOptimize(x);
        const auto p = (float) (512.0 * juce::jlimit(0.0, 1.0, x));
        // For x = 0.25, p is 128 and falls exactly on an entry. For x = 1, p is 512, so both
        // indices are held at 511, their difference is 0 and the last entry comes out.
        const auto i = juce::jmin(511, (int) p);
        const auto j = juce::jmin(511, i + 1);
        sum += table[i] + (table[j] - table[i]) * (p - (float) i);
    }

    benchmark::DoNotOptimize(sum);
}

/** Eight outputs that add what they receive. */
struct SumOutputs
{
    void initialise(NodeBase*) {}
    void call(int, double v) { sum += v; }
    // Has the same number as the sliders set up in sliderbankNode.
    int countOutputs() const { return 8; }
    double sum = 0.0;
};

void sliderbankNode(benchmark::State& state)
{
    mivo::SliderPackData::Ptr pack = new mivo::SliderPackData();
    pack->setNumSliders(8);
    Node<control::sliderbank<SumOutputs>> n(pack.get());
    double x = 0.0;

    for (auto _ : state)
    {
        x = x > 1.0 ? 0.0 : x + 0.001;
        n.node.setParameter(0, x);
    }

    // The sum is kept in the node's own output object here, not in a local variable as in the
    // table benchmark.
    benchmark::DoNotOptimize(n.obj().getParameter().sum);
}

void sliderbankPeer(benchmark::State& state)
{
    float sliders[8];
    std::fill(sliders, sliders + 8, 1.0f);
    double sum = 0.0, x = 0.0;

    for (auto _ : state)
    {
        x = x > 1.0 ? 0.0 : x + 0.001;
        benchmark::DoNotOptimize(x);

        // With all sliders at 1 each pass adds 8 * x, so x = 0.5 adds 4.
        for (int k = 0; k < 8; ++k)
            sum += (double) sliders[k] * x;
    }

    benchmark::DoNotOptimize(sum);
}
} // namespace

BENCHMARK(filePlayerNode)->Arg(100)->Arg(137);
BENCHMARK(filePlayerPeer)->Arg(100)->Arg(137);
BENCHMARK(granulatorNode);
BENCHMARK(granulatorPeer);
BENCHMARK(recorderNode);
BENCHMARK(recorderPeer);
BENCHMARK(stretchPlayerNode)->Arg(100)->Arg(150);
BENCHMARK(stretchPlayerPeer)->Arg(100)->Arg(150);
BENCHMARK(cableTableNode);
BENCHMARK(cableTablePeer);
BENCHMARK(sliderbankNode);
BENCHMARK(sliderbankPeer);


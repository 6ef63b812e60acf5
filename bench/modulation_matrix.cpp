// The script modulation matrix. A parameter target's update on a new cable value (the audio
// thread's path: the connection stores the value, the target mixes all its connections, maps the
// result into the knob's range and writes the module parameter) with 1, 8 and 32 connections,
// against a plain loop over the same connection values doing the same mix and write. And the
// state text of 64 connections: toBase64 and the decoding part of fromBase64 against libzstd at
// level 19 plus JUCE's base-64 directly on the same tree; the whole fromBase64 (decoding, then
// restoring the 64 connections onto their cables) is reported beside them.
// The update's lack of allocation and blocking locks is checked by the tests' real-time guard
// (tests/scripting/objects/ModulationMatrixTest.cpp); here it runs on the benchmark's thread.
#include "bench/BenchCommon.h"
#include "bench/ScriptInterface.h"

#include "modules/core/MidiProcessor.h"
#include "modules/modulators/Modulators.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "scripting/objects/ParameterTargetData.h"
#include "scripting/objects/ScriptModulationMatrix.h"

#include <zstd.h>

namespace
{
using namespace mivo;
using Matrix = ScriptingObjects::ScriptModulationMatrix;

/** A MIDI processor with eight plain attributes "A".."H", the targets' modules. */
struct ParameterSink : public MidiProcessor
{
    explicit ParameterSink(MainController* mc) : MidiProcessor(mc, "Sink")
    {
        for (auto* n : { "A", "B", "C", "D", "E", "F", "G", "H" })
            parameterNames.add(juce::Identifier(n));
    }

    juce::Identifier getType() const override { return "ParameterSink"; }
    void processMivoEvent(MivoEvent&) override {}
    float getAttribute(int i) const override { return values[(size_t) i]; }
    void setInternalAttribute(int i, float v) override { values[(size_t) i] = v; }

    std::array<float, 8> values {};
};

/** A container with numSources constant modulators "S0".., numTargets parameter targets
    "P0".. on knobs "K0".. (modes Scale, Unipolar, Bipolar in turn), each connected to every source. */
struct MatrixRig
{
    MatrixRig(int numSources, int numTargets)
    {
        auto* gmc = new GlobalModulatorContainer(&mc, "GMC", 8);
        mc.root.getHandler()->add(gmc, nullptr);

        for (int i = 0; i < numSources; ++i)
            gmc->getGainChain()->getHandler()->add(new ConstantModulator(&mc, "S" + juce::String(i), 8, Modulation::GainMode), nullptr);

        sink = new ParameterSink(&mc);
        mc.root.getMidiChain()->getHandler()->add(sink, nullptr);

        juce::String onInit;

        for (int t = 0; t < numTargets; ++t)
            onInit << "Content.addKnob(\"K" << t << "\", 0, 0);\n";

        iface = std::make_unique<bench::ScriptInterface>(&mc, onInit, "");
        matrix = new Matrix(iface.get(), "GMC");

        // Declarations belong to onInit.
        iface->setObjectCreationAllowed(true);
        iface->getScriptingContent()->beginInitialization();

        for (int t = 0; t < numTargets; ++t)
        {
            auto* d = new juce::DynamicObject();
            d->setProperty("ID", "P" + juce::String(t));
            d->setProperty("Target", "Sink");
            d->setProperty("Parameter", juce::String::charToString(juce::juce_wchar('A' + t % 8)));
            d->setProperty("Component", "K" + juce::String(t));
            d->setProperty("Mode", Matrix::getValueModeName(1 + t % 3));
            matrix->addParameterTarget(juce::var(d));
        }

        iface->getScriptingContent()->endInitialization();
        iface->setObjectCreationAllowed(false);

        for (int t = 0; t < numTargets; ++t)
        {
            for (int s = 0; s < numSources; ++s)
            {
                const auto source = "S" + juce::String(s), target = "P" + juce::String(t);
                matrix->applyConnection(source, target, true);
                matrix->applyIntensity(source, target, 0.25f + 0.5f * (float) s / (float) numSources);
                matrix->applyValueMode(source, target, Matrix::getValueModeName(1 + (s + t) % 3));
            }
        }
    }

    ~MatrixRig()
    {
        matrix = nullptr;
        iface.reset();
    }

    Matrix::ParameterTargetData* target(int index) const { return dynamic_cast<Matrix::ParameterTargetData*>(matrix->getTarget(index)); }

    bench::Controller<> mc;
    ParameterSink* sink = nullptr;
    std::unique_ptr<bench::ScriptInterface> iface;
    juce::ReferenceCountedObjectPtr<Matrix> matrix;
};

/** The same connections as plain values and the same mix, written to the same kind of module. */
struct PlainMix
{
    struct Connection
    {
        double cableValue = 1.0, intensity = 1.0;
        bool inverted = false;
        int mode = 0;
    };

    PlainMix(Matrix::ParameterTargetData& t, Processor& m) : module(m), index(t.getParameterIndex()), range(t.getRange())
    {
        defaultMode = t.getDefaultValueMode();

        for (int i = 0; i < t.getNumConnections(); ++i)
        {
            const auto& s = t.getSlot(t.getConnection(i)->slotIndex);
            connections.push_back({ s.cableValue.load(), s.intensity.load(), s.inverted.load(), s.valueMode.load() });
        }
    }

    // Called through a function boundary, as the cable calls its targets.
    [[gnu::noinline]] void sendValue(int connection, double v)
    {
        connections[(size_t) connection].cableValue = v;
        double x = 0.0;

        for (const auto& c : connections)
        {
            const int mode = (c.mode == 0 || c.mode == 4) ? defaultMode : c.mode;
            const double h = c.inverted ? 1.0 - c.cableValue : c.cableValue;

            if (mode == 1)
                x = x * (c.intensity * h + (1.0 - c.intensity));
            else if (mode == 2)
                x = juce::jlimit(0.0, 1.0, c.intensity * h + x);
            else if (mode == 3)
                x = juce::jlimit(0.0, 1.0, 2.0 * c.intensity * (h - 0.5) + x);
        }

        const double p = range.convertFrom0to1(x, true);

        if (p == (double) last)
            return;

        last = (float) p;
        module.setInternalAttribute(index, (float) p);
        module.postUpdate();
    }

    Processor& module;
    const int index;
    const scriptnode::ParameterRange range;
    int defaultMode = 1;
    std::vector<Connection> connections;
    float last = 0.0f;
};

constexpr int numValues = 251;

double valueAt(int i)
{
    return (double) (i % numValues) / (double) numValues;
}

/** Both mixes fed the same values must have written the same parameter value. */
bool updatesAgree(int n)
{
    MatrixRig a(n, 1), b(n, 1);
    auto* t = a.target(0);
    PlainMix plain(*b.target(0), *b.sink);
    b.target(0)->clearConnections(); // only the plain loop writes b's parameter now

    for (int i = 0; i < 4 * numValues; ++i)
    {
        t->getConnection(i % n)->sendValue(valueAt(i));
        plain.sendValue(i % n, valueAt(i));

        if (a.sink->values[0] != b.sink->values[0])
            return false;
    }

    return true;
}

void BM_MatrixParameterTargetUpdate(benchmark::State& state)
{
    const int n = (int) state.range(0);

    if (! updatesAgree(n))
    {
        state.SkipWithError("the target and the plain loop wrote different values");
        return;
    }

    MatrixRig rig(n, 1);
    auto* t = rig.target(0);
    std::vector<Matrix::ParameterTargetCable::Ptr> connections;

    for (int i = 0; i < n; ++i)
        connections.push_back(t->getConnection(i));

    int i = 0;

    for (auto _ : state)
    {
        connections[(size_t) (i % n)]->sendValue(valueAt(i));
        ++i;
        benchmark::ClobberMemory();
    }

    state.counters["connections"] = n;
}

void BM_PlainLoopParameterUpdate(benchmark::State& state)
{
    const int n = (int) state.range(0);
    MatrixRig rig(n, 1);
    PlainMix plain(*rig.target(0), *rig.sink);
    rig.target(0)->clearConnections();
    int i = 0;

    for (auto _ : state)
    {
        plain.sendValue(i % n, valueAt(i));
        ++i;
        benchmark::ClobberMemory();
    }

    state.counters["connections"] = n;
}

// The state text --------------------------------------------------------------------------------

/** 8 targets x 8 sources. */
MatrixRig& stateRig()
{
    static MatrixRig rig(8, 8);
    return rig;
}

juce::String peerEncode(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    juce::MemoryBlock compressed(ZSTD_compressBound(out.getDataSize()));
    const auto size = ZSTD_compress(compressed.getData(), compressed.getSize(), out.getData(), out.getDataSize(), 19);

    if (ZSTD_isError(size))
        return {};

    compressed.setSize(size);
    return compressed.toBase64Encoding();
}

juce::ValueTree peerDecode(const juce::String& text)
{
    juce::MemoryBlock compressed;

    if (! compressed.fromBase64Encoding(text))
        return {};

    const auto contentSize = ZSTD_getFrameContentSize(compressed.getData(), compressed.getSize());

    if (contentSize == ZSTD_CONTENTSIZE_ERROR || contentSize == ZSTD_CONTENTSIZE_UNKNOWN)
        return {};

    juce::MemoryBlock raw((size_t) contentSize);
    const auto size = ZSTD_decompress(raw.getData(), raw.getSize(), compressed.getData(), compressed.getSize());

    if (ZSTD_isError(size))
        return {};

    return juce::ValueTree::readFromData(raw.getData(), size);
}

/** Both writers' texts read back to the matrix's tree with either reader. */
bool stateFormsAgree()
{
    auto& rig = stateRig();
    const auto tree = rig.matrix->exportAsValueTree();
    const auto ours = rig.matrix->toBase64(), theirs = peerEncode(tree);
    juce::ValueTree a, b;

    return tree.getNumChildren() == 64 && Matrix::decodeState(theirs, a) && a.isEquivalentTo(tree) && peerDecode(ours).isEquivalentTo(tree)
           && Matrix::decodeState(ours, b) && b.isEquivalentTo(tree);
}

void BM_MatrixToBase64(benchmark::State& state)
{
    if (! stateFormsAgree())
    {
        state.SkipWithError("the state texts do not agree");
        return;
    }

    auto& matrix = *stateRig().matrix;

    for (auto _ : state)
        benchmark::DoNotOptimize(matrix.toBase64());
}

void BM_ZstdBase64Encode(benchmark::State& state)
{
    const auto tree = stateRig().matrix->exportAsValueTree();

    for (auto _ : state)
        benchmark::DoNotOptimize(peerEncode(tree));
}

void BM_MatrixDecodeState(benchmark::State& state)
{
    const auto text = stateRig().matrix->toBase64();
    juce::ValueTree tree;

    for (auto _ : state)
        benchmark::DoNotOptimize(Matrix::decodeState(text, tree));
}

void BM_ZstdBase64Decode(benchmark::State& state)
{
    const auto text = stateRig().matrix->toBase64();

    for (auto _ : state)
        benchmark::DoNotOptimize(peerDecode(text));
}

void BM_MatrixFromBase64(benchmark::State& state)
{
    auto& matrix = *stateRig().matrix;
    const auto text = matrix.toBase64();

    for (auto _ : state)
        matrix.fromBase64(text);

    if (matrix.toBase64() != text)
        state.SkipWithError("the restore changed the connections");
}
} // namespace

BENCHMARK(BM_MatrixParameterTargetUpdate)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_PlainLoopParameterUpdate)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_MatrixToBase64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZstdBase64Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatrixDecodeState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZstdBase64Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatrixFromBase64)->Unit(benchmark::kMicrosecond);

// Expansion of a module tree of about 185 KB compressed with a dictionary: the engine's compressor
// against calling libzstd directly on the same frame.
#include <benchmark/benchmark.h>

#include "tests/toolkit/compression/CompressionTestMaterial.h"
#include "toolkit/compression/DictionaryProviders.h"
#include "toolkit/compression/ZCompressor.h"

#include <zstd.h>

namespace
{
using Kind = mivo::CompressionDictionaryKind;

// Shared input of the benchmarks: the tree's plain stream form, the frame made from the same tree,
// and the dictionary needed to expand it. It is filled once and then only read, so the engine and
// libzstd work on identical bytes.
struct Material
{
    Material()
    {
        dictionary = mivo::test::trainModuleTreeDictionary(64 * 1024);
        // Registered before the compressor below is built, so that the frame is made with the same
        // dictionary bytes that Direct hands to libzstd; with a different dictionary the direct
        // expansion could not reproduce the tree.
        mivo::CompressionDictionaries::set(Kind::preset, dictionary);

        tree = mivo::test::makeModuleTreeOfSize(185 * 1000);
        treeBytes = mivo::test::toStreamForm(tree);

        zstd::ZCompressor<mivo::PresetDictionaryProvider> compressor;
        compressor.compress(tree, frame);
    }

    juce::MemoryBlock dictionary, treeBytes, frame;
    juce::ValueTree tree;
};

const Material& material()
{
    // Built on the first call and shared afterwards. Benchmarks call material() ahead of their
    // timed loop, so training the dictionary and compressing the tree stay out of the measured
    // time.
    static const Material m;
    return m;
}

void setCounters(benchmark::State& state)
{
    const auto& m = material();
    // Throughput counts expanded bytes, not frame bytes, so the expansion benchmarks compare
    // directly. The product needs 64 bits: 100,000 iterations of 185,000 bytes make 18.5 billion.
    state.SetBytesProcessed(juce::int64(state.iterations()) * juce::int64(m.treeBytes.getSize()));
    state.counters["treeBytes"] = double(m.treeBytes.getSize());
    state.counters["frameBytes"] = double(m.frame.getSize());
    state.counters["dictBytes"] = double(m.dictionary.getSize());
}

// libzstd directly: a reused context and prepared dictionary, output of the frame's content size.
struct Direct
{
    // Creates both handles ahead of the timed loop, so the loop doesn't pay for digesting the
    // dictionary. The object owns them and frees them in its destructor, so it must not be copied.
    Direct()
    {
        const auto& m = material();
        context = ZSTD_createDCtx();
        dictionary = ZSTD_createDDict(m.dictionary.getData(), m.dictionary.getSize());
    }

    ~Direct()
    {
        ZSTD_freeDDict(dictionary);
        ZSTD_freeDCtx(context);
    }

    // Returns either the number of bytes written or a libzstd error code in the same size_t;
    // ZSTD_isError() tells them apart.
    size_t expandInto(void* dest, size_t capacity, const juce::MemoryBlock& frame)
    {
        return ZSTD_decompress_usingDDict(context, dest, capacity, frame.getData(), frame.getSize(), dictionary);
    }

    ZSTD_DCtx* context;
    ZSTD_DDict* dictionary;
};

void BM_ZCompressorExpandToValueTree(benchmark::State& state)
{
    const auto& m = material();
    zstd::ZCompressor<mivo::PresetDictionaryProvider> compressor;

    for (auto _ : state)
    {
        juce::ValueTree tree;
        if (compressor.expand(m.frame, tree).failed())
            state.SkipWithError("expansion failed");
        benchmark::DoNotOptimize(tree);
    }

    setCounters(state);
}

void BM_DirectExpandToValueTree(benchmark::State& state)
{
    const auto& m = material();
    Direct direct;

    for (auto _ : state)
    {
        const auto size = ZSTD_getFrameContentSize(m.frame.getData(), m.frame.getSize());
        // The size comes from the frame's header, and false leaves the block unfilled: zeroing
        // about 185 KB would add time that isn't expansion.
        juce::MemoryBlock out(size_t(size), false);
        const auto result = direct.expandInto(out.getData(), out.getSize(), m.frame);
        if (ZSTD_isError(result))
            state.SkipWithError("expansion failed");
        auto tree = juce::ValueTree::readFromData(out.getData(), result);
        benchmark::DoNotOptimize(tree);
    }

    setCounters(state);
}

void BM_ZCompressorExpandToMemoryBlock(benchmark::State& state)
{
    const auto& m = material();
    zstd::ZCompressor<mivo::PresetDictionaryProvider> compressor;

    for (auto _ : state)
    {
        juce::MemoryBlock out;
        if (compressor.expand(m.frame, out).failed())
            state.SkipWithError("expansion failed");
        benchmark::DoNotOptimize(out.getData());
    }

    setCounters(state);
}

void BM_DirectExpandToMemoryBlock(benchmark::State& state)
{
    const auto& m = material();
    Direct direct;

    for (auto _ : state)
    {
        const auto size = ZSTD_getFrameContentSize(m.frame.getData(), m.frame.getSize());
        juce::MemoryBlock out(size_t(size), false);
        if (ZSTD_isError(direct.expandInto(out.getData(), out.getSize(), m.frame)))
            state.SkipWithError("expansion failed");
        benchmark::DoNotOptimize(out.getData());
    }

    setCounters(state);
}

// The floor: decompression into one reused buffer, nothing else.
void BM_DirectExpandIntoReusedBuffer(benchmark::State& state)
{
    const auto& m = material();
    Direct direct;
    // Allocated once, outside the loop, unlike in BM_DirectExpandToMemoryBlock. The stream form's
    // size must cover the frame's content, or libzstd reports an error and the run is skipped.
    juce::MemoryBlock out(m.treeBytes.getSize(), false);

    for (auto _ : state)
    {
        if (ZSTD_isError(direct.expandInto(out.getData(), out.getSize(), m.frame)))
            state.SkipWithError("expansion failed");
        benchmark::DoNotOptimize(out.getData());
    }

    setCounters(state);
}

// What a start-up expansion pays besides the expansion: building the compressor and its dictionaries.
void BM_ZCompressorConstructWithDictionary(benchmark::State& state)
{
    // Called for its side effect: it registers the preset dictionary before the first compressor
    // is built here, even when a filter runs this benchmark alone.
    material();

    for (auto _ : state)
    {
        zstd::ZCompressor<mivo::PresetDictionaryProvider> compressor;
        benchmark::DoNotOptimize(&compressor);
    }
}
} // namespace

BENCHMARK(BM_ZCompressorExpandToValueTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectExpandToValueTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZCompressorExpandToMemoryBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectExpandToMemoryBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectExpandIntoReusedBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZCompressorConstructWithDictionary)->Unit(benchmark::kMicrosecond);

namespace
{
// The check every value-tree expansion runs before JUCE reads the stream form.
void BM_ValueTreeDataCheck(benchmark::State& state)
{
    const auto& m = material();

    // Works on the uncompressed stream form with no expansion in the loop, so the time is that of
    // the check alone.
    for (auto _ : state)
        benchmark::DoNotOptimize(zstd::ZCompressorBase::isSafeValueTreeData(m.treeBytes.getData(), m.treeBytes.getSize()));

    setCounters(state);
}
} // namespace

BENCHMARK(BM_ValueTreeDataCheck)->Unit(benchmark::kMicrosecond);

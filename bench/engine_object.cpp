/*
 * Times the decoding of one compressed JSON text through Engine and through direct library calls.
 * Each benchmark packs the same 500-entry object once before its timed loop, so only decoding is
 * measured. The Engine benchmark first compares both decoders' results as JSON text; a difference
 * marks the run as failed and its loop body is not run.
 */
#include <benchmark/benchmark.h>

#include "scripting/api/ScriptingApiEngine.h"

#include <zstd.h>

// Reading a compressed JSON text back: the script object's checked path against the plain
// library calls (base-64 decode, zstd decompress, JUCE JSON parse) that do the same work.

namespace
{
using mivo::ScriptingApi::Engine;

juce::var makeObject(int numEntries)
{
    auto* o = new juce::DynamicObject();
    // Every third entry is a number, the rest are strings: key3 holds 0.75, key4 holds "value 4".
    for (int i = 0; i < numEntries; ++i)
        o->setProperty("key" + juce::String(i), i % 3 == 0 ? juce::var(i * 0.25) : juce::var("value " + juce::String(i)));
    return juce::var(o);
}

juce::var plainUncompress(const juce::String& b64)
{
    juce::MemoryBlock compressed;
    if (! compressed.fromBase64Encoding(b64))
        return {};

    const auto size = ZSTD_getFrameContentSize(compressed.getData(), compressed.getSize());
    // Both results are huge unsigned marker values, not sizes, so they must be caught before the
    // allocation below.
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
        return {};

    juce::MemoryBlock text((size_t) size);
    const auto written = ZSTD_decompress(text.getData(), text.getSize(), compressed.getData(), compressed.getSize());
    if (ZSTD_isError(written))
        return {};

    juce::var result;
    juce::JSON::parse(juce::String::fromUTF8(static_cast<const char*>(text.getData())), result);
    return result;
}
} // namespace

static void BM_EngineUncompressJSON(benchmark::State& state)
{
    const auto text = Engine::compressJSON(makeObject(500));
    if (juce::JSON::toString(Engine::uncompressJSON(text)) != juce::JSON::toString(plainUncompress(text)))
        state.SkipWithError("the objects differ");

    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::uncompressJSON(text));
}
BENCHMARK(BM_EngineUncompressJSON)->Unit(benchmark::kMicrosecond);

static void BM_ZstdAndJuceJSONDirectly(benchmark::State& state)
{
    const auto text = Engine::compressJSON(makeObject(500));

    for (auto _ : state)
        benchmark::DoNotOptimize(plainUncompress(text));
}
BENCHMARK(BM_ZstdAndJuceJSONDirectly)->Unit(benchmark::kMicrosecond);

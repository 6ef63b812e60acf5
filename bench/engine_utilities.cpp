/*
 * Times JSON file round trips, regex searches and JSON compression, each as a pair of an Engine
 * call and a hand-written equivalent. Inputs are built before the timed loops. The three Engine
 * benchmarks also check their result there, against the source object or the plain helper, and a
 * mismatch skips the timing.
 */
#include <benchmark/benchmark.h>

#include "scripting/api/ScriptingApiEngine.h"

#include <zstd.h>

#include <regex>

// The script object's data helpers against the plain library calls that do the same work.

namespace
{
using mivo::ScriptingApi::Engine;

juce::var makeObject(int numEntries)
{
    auto* o = new juce::DynamicObject();
    for (int i = 0; i < numEntries; ++i)
        o->setProperty("key" + juce::String(i), i % 3 == 0 ? juce::var(i * 0.25) : juce::var("value " + juce::String(i)));
    return juce::var(o);
}

// Owns a fresh folder in the temp directory for one benchmark run and deletes it with its contents
// on leaving scope. The file path is derived from the folder, so the folder must stay declared
// first.
struct TempFile
{
    TempFile() { folder.createDirectory(); }
    ~TempFile() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("mivo_engine_bench", "");
    juce::File file = folder.getChildFile("data.json");
};

juce::String plainCompress(const juce::var& object)
{
    const auto text = juce::JSON::toString(object, true, 15);
    // The extra byte takes the terminating zero into the compressed data.
    const auto numBytes = text.getNumBytesAsUTF8() + 1;
    // The bound is zstd's worst case for this input size, so compression cannot run out of room;
    // the block is cut to the real size afterwards.
    juce::MemoryBlock out(ZSTD_compressBound(numBytes));
    const auto size = ZSTD_compress(out.getData(), out.getSize(), text.toRawUTF8(), numBytes, 19);
    out.setSize(ZSTD_isError(size) ? 0 : size);
    return out.toBase64Encoding();
}

// Lists each match followed by its groups, in text order. With the pattern below, "a1b2c3 " gives
// a1, a, 1, b2, b, 2, c3, c, 3, so 200 repeats give 1800 strings.
juce::StringArray plainRegexMatches(const std::string& text, const std::regex& re)
{
    juce::StringArray result;
    auto rest = text.cbegin();
    std::smatch m;

    // The count ends the loop after 99999 matches; an empty match would otherwise leave the search
    // position where it is and repeat for ever.
    for (int count = 1; std::regex_search(rest, text.cend(), m, re) && count < 100000; ++count)
    {
        // A group that took no part still adds an empty string, which keeps the number of entries
        // per match constant.
        for (size_t i = 0; i < m.size(); ++i)
            result.add(m[i].matched ? juce::String(m[i].str()) : juce::String());
        rest = m[0].second;
    }

    return result;
}

const juce::String regexText = juce::String::repeatedString("a1b2c3 ", 200);
const juce::String regexPattern = "([a-z])(\\d)";
} // namespace

static void BM_EngineDumpAndLoadJSON(benchmark::State& state)
{
    TempFile temp;
    const auto object = makeObject(500);
    const auto path = temp.file.getFullPathName();

    Engine::dumpAsJSON(object, path);
    if (juce::JSON::toString(Engine::loadFromJSON(path)) != juce::JSON::toString(object))
        state.SkipWithError("the round trip differs");

    for (auto _ : state)
    {
        Engine::dumpAsJSON(object, path);
        benchmark::DoNotOptimize(Engine::loadFromJSON(path));
    }
}
BENCHMARK(BM_EngineDumpAndLoadJSON)->Unit(benchmark::kMicrosecond);

static void BM_JuceJSONFileDirectly(benchmark::State& state)
{
    TempFile temp;
    const auto object = makeObject(500);

    for (auto _ : state)
    {
        // Eight decimals lose nothing here, as the numbers are multiples of 0.25.
        temp.file.replaceWithText(juce::JSON::toString(object, false, 8), false, false, "\n");
        juce::var result;
        benchmark::DoNotOptimize(juce::JSON::parse(temp.file.loadFileAsString(), result));
    }
}
BENCHMARK(BM_JuceJSONFileDirectly)->Unit(benchmark::kMicrosecond);

static void BM_EngineGetRegexMatches(benchmark::State& state)
{
    const auto mine = Engine::getRegexMatches(regexText, regexPattern);
    const auto plain = plainRegexMatches(regexText.toStdString(), std::regex(regexPattern.toStdString()));
    if (mine.size() != plain.size() || mine[mine.size() - 1].toString() != plain[plain.size() - 1])
        state.SkipWithError("the matches differ");

    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::getRegexMatches(regexText, regexPattern));
}
BENCHMARK(BM_EngineGetRegexMatches)->Unit(benchmark::kMicrosecond);

static void BM_StdRegexLoop(benchmark::State& state)
{
    const auto text = regexText.toStdString();

    // The regex is built inside the loop so that compiling the pattern is timed too; the Engine
    // call also gets the pattern as a string each time.
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRegexMatches(text, std::regex(regexPattern.toStdString())));
}
BENCHMARK(BM_StdRegexLoop)->Unit(benchmark::kMicrosecond);

static void BM_EngineCompressJSON(benchmark::State& state)
{
    const auto object = makeObject(500);
    // Compares the decoded objects, not the compressed texts, so the two encoders may produce
    // different bytes for the same content.
    if (juce::JSON::toString(Engine::uncompressJSON(plainCompress(object))) != juce::JSON::toString(Engine::uncompressJSON(Engine::compressJSON(object))))
        state.SkipWithError("the compressed texts differ");

    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::compressJSON(object));
}
BENCHMARK(BM_EngineCompressJSON)->Unit(benchmark::kMicrosecond);

static void BM_ZstdAndBase64Directly(benchmark::State& state)
{
    const auto object = makeObject(500);

    for (auto _ : state)
        benchmark::DoNotOptimize(plainCompress(object));
}
BENCHMARK(BM_ZstdAndBase64Directly)->Unit(benchmark::kMicrosecond);

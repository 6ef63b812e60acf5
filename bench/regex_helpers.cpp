/*
 * Times the regex helpers on a filter text and an editor line, with std::regex on the same filter
 * pattern as the peer, then on texts that strain a matcher. Each text is built before its loop, so
 * the timed part is the pattern's compilation and the search.
 */
#include <benchmark/benchmark.h>

#include "toolkit/text/RegexHelpers.h"

#include <regex>

// Filter-sized texts: the pattern is compiled on every call, as the helpers do.
static void BM_MatchesRegexFilter (benchmark::State& state)
{
    const juce::String text ("Sampler1_Kick_Velocity_127");

    for (auto _ : state)
        benchmark::DoNotOptimize (mivo::matchesRegex (".*Kick.*", text));
}
BENCHMARK (BM_MatchesRegexFilter);

static void BM_StdRegexFilter (benchmark::State& state)
{
    const std::string text ("Sampler1_Kick_Velocity_127");

    for (auto _ : state)
        benchmark::DoNotOptimize (std::regex_search (text, std::regex (".*Kick.*")));
}
BENCHMARK (BM_StdRegexFilter);

static void BM_FindMatchRangesEditorLine (benchmark::State& state)
{
    // Nine words match, among them Sampler1 inside the quotes and the three letters after the
    // slashes.
    const juce::String text ("const var x = Synth.getChildSynth(\"Sampler1\"); // x, y, z");

    for (auto _ : state)
        benchmark::DoNotOptimize (mivo::findMatchRanges ("\\b\\w+\\b", text));
}
BENCHMARK (BM_FindMatchRangesEditorLine);

static void BM_AllMatchesLongText (benchmark::State& state)
{
    // Every character is a match of its own: the two sizes hold 1000 and 100000 matches.
    const auto text = juce::String::repeatedString ("a", (int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (mivo::findAllMatchesOfGroup ("a", text, 0));
}
BENCHMARK (BM_AllMatchesLongText)->Arg (1000)->Arg (100000);

static void BM_CatastrophicPatternHitsLimit (benchmark::State& state)
{
    // The "!" keeps "$" from matching, so plain backtracking faces 2^29 ways to split the 30
    // letters.
    const auto text = juce::String::repeatedString ("a", 30) + "!";

    for (auto _ : state)
        benchmark::DoNotOptimize (mivo::matchesRegex ("(a+)+$", text));
}
BENCHMARK (BM_CatastrophicPatternHitsLimit)->Unit (benchmark::kMillisecond);

static void BM_LongAlternationStar (benchmark::State& state)
{
    // The star must repeat 100000 times before it reaches the "c".
    const auto text = juce::String::repeatedString ("a", 100000) + "c";

    for (auto _ : state)
        benchmark::DoNotOptimize (mivo::matchesRegex ("(a|b)*c", text));
}
BENCHMARK (BM_LongAlternationStar)->Unit (benchmark::kMillisecond);

// Start-up cost of the expansion handler: the first scan creates, initialises and lists every
// expansion (each instance of the product pays it as it starts); an expansion's sample maps and MIDI
// files are read when its pools are first asked for, timed on their own: by the first instance in a
// process, and by a further one, which finds the maps parsed already.

#include "pools/expansion/ExpansionHandler.h"

#include <benchmark/benchmark.h>

namespace
{
struct TempProduct : public mivo::FileHandlerBase
{
    explicit TempProduct(const juce::File& r) : FileHandlerBase(nullptr), root(r) {}
    juce::File getRootFolder() const override { return root; }
    juce::File root;
};

/** Writes the expansion's maps; another round gives each map other bytes (a new ID). */
void writeMaps(const juce::File& folder, int e, int mapsPerExpansion, int round)
{
    for (int m = 0; m < mapsPerExpansion; ++m)
    {
        juce::String xml = "<samplemap ID=\"Map" + juce::String(m) + "-" + juce::String(round) + "\" SaveMode=\"0\">";

        for (int s = 0; s < 64; ++s)
            xml << "<sample Root=\"" << s << "\" LoKey=\"" << s << "\" HiKey=\"" << s
                << "\" FileName=\"{EXP::Pack" << e << "}Long/sample_" << s << ".wav\"/>";

        xml << "</samplemap>";
        folder.getChildFile("SampleMaps/Map" + juce::String(m) + ".xml").replaceWithText(xml, false, false, "\n");
    }
}

juce::File makeProduct(int numExpansions, int mapsPerExpansion)
{
    auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getNonexistentChildFile("mivo-bench-expansions", "", false);

    for (int e = 0; e < numExpansions; ++e)
    {
        auto folder = root.getChildFile("Expansions").getChildFile("Pack" + juce::String(e));
        folder.getChildFile("SampleMaps").createDirectory();
        folder.getChildFile("expansion_info.xml")
            .replaceWithText("<ExpansionInfo Name=\"Pack" + juce::String(e) + "\"/>", false, false, "\n");

        writeMaps(folder, e, mapsPerExpansion, 0);
    }

    return root;
}

void BM_FirstScan(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto root = makeProduct((int) state.range(0), (int) state.range(1));
    TempProduct product(root);

    for (auto _ : state)
    {
        auto handler = std::make_unique<mivo::ExpansionHandler>(nullptr, product);
        handler->setCreateFunctionForFolderExpansions();
        benchmark::DoNotOptimize(handler->scanExpansionFolder());

        // The destructor rewrites every info file: not part of the scan.
        state.PauseTiming();
        handler.reset();
        state.ResumeTiming();
    }

    state.counters["expansions"] = (double) state.range(0);
    state.counters["maps"] = (double) (state.range(0) * state.range(1));
    root.deleteRecursively();
}

BENCHMARK(BM_FirstScan)->Args({ 1, 10 })->Args({ 10, 10 })->Args({ 20, 50 })->Unit(benchmark::kMillisecond);

/** The first ask for every scanned expansion's pools: what choosing or browsing them reads (arg 2: 1 the
    first instance in the process, its maps rewritten with other bytes before each round; 0 a further
    instance, which reads the same files again). */
void BM_FirstAskForThePools(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto root = makeProduct((int) state.range(0), (int) state.range(1));
    const bool mapsNewToTheProcess = state.range(2) != 0;
    TempProduct product(root);
    int round = 0;

    for (auto _ : state)
    {
        state.PauseTiming();

        if (mapsNewToTheProcess)
        {
            ++round;

            for (int e = 0; e < (int) state.range(0); ++e)
                writeMaps(root.getChildFile("Expansions").getChildFile("Pack" + juce::String(e)), e, (int) state.range(1), round);
        }

        auto handler = std::make_unique<mivo::ExpansionHandler>(nullptr, product);
        handler->setCreateFunctionForFolderExpansions();
        handler->scanExpansionFolder();
        state.ResumeTiming();

        for (int i = 0; i < handler->getNumExpansions(); ++i)
            benchmark::DoNotOptimize(handler->getExpansion(i)->getPoolCollection());

        state.PauseTiming();
        handler.reset();
        state.ResumeTiming();
    }

    state.counters["maps"] = (double) (state.range(0) * state.range(1));
    root.deleteRecursively();
}

// A fixed count: most of each round (the scan and the tear-down) is untimed.
BENCHMARK(BM_FirstAskForThePools)
    ->Args({ 1, 10, 1 })
    ->Args({ 1, 10, 0 })
    ->Args({ 10, 10, 1 })
    ->Args({ 10, 10, 0 })
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_RescanWithoutNewFolders(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto root = makeProduct((int) state.range(0), 1);
    TempProduct product(root);

    mivo::ExpansionHandler handler(nullptr, product);
    handler.setCreateFunctionForFolderExpansions();
    handler.scanExpansionFolder();

    for (auto _ : state)
        benchmark::DoNotOptimize(handler.scanExpansionFolder());

    root.deleteRecursively();
}

BENCHMARK(BM_RescanWithoutNewFolders)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
} // namespace

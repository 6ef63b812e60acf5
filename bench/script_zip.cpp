// A script's zip extraction (the File object's task with its status objects and guards) against
// juce::ZipFile::uncompressTo and Debian's unzip tool unpacking the same archive into a fresh
// folder. Each run's result is compared with the archive's contents; nothing is left behind.

#include "scripting/objects/ZipExtractionTask.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <benchmark/benchmark.h>

namespace
{
using mivo::ScriptingObjects::ZipExtractionTask;

/** A folder below the temporary folder with two archives of the same 16 MiB: 64 entries of
    256 KiB (the per-entry path), and one entry (the large-entry copy when the threshold is lowered). */
struct ZipFixture
{
    static constexpr int numEntries = 64;
    static constexpr int entryBytes = 256 * 1024;

    // The folder name must not exist yet, so an earlier or parallel run's files are left alone.
    // The fixed seed below makes the archives' contents the same in each run.
    ZipFixture() : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("mivo-zip-bench", ""))
    {
        folder.createDirectory();
        juce::Random random(11);
        juce::ZipFile::Builder many, one;
        juce::MemoryBlock whole;

        for (int e = 0; e < numEntries; ++e)
        {
            // Text-like data: deflate shrinks it to about a third, as with presets and samples' metadata.
            juce::MemoryBlock data(entryBytes);
            auto* bytes = static_cast<char*>(data.getData());
            // The masks narrow the letters: each seventh byte is one of a to p, the others one of
            // a to d. A random 25 gives 25 & 15 = 9, a 'j', or 25 & 3 = 1, a 'b'.
            for (int i = 0; i < entryBytes; ++i)
                bytes[i] = (char) ('a' + (random.nextInt(26) & (i % 7 == 0 ? 15 : 3)));

            const auto name = "entry" + juce::String(e) + ".txt";
            expected.set(name, juce::SHA256(data).toHexString());
            // The builder owns the stream and reads it only in writeToStream(). The stream
            // therefore keeps its own copy (true), as data is gone by then. Months count from 0 in
            // juce::Time, so this is 1 January.
            many.addEntry(new juce::MemoryInputStream(data, true), 6, name, juce::Time(2024, 0, 1, 0, 0));
            whole.append(data.getData(), data.getSize());
        }

        one.addEntry(new juce::MemoryInputStream(whole, true), 6, "whole.bin", juce::Time(2024, 0, 1, 0, 0));
        expectedWhole = juce::SHA256(whole).toHexString();

        write(many, manyEntries);
        write(one, oneEntry);
    }

    ~ZipFixture() { folder.deleteRecursively(); }

    static void write(juce::ZipFile::Builder& builder, const juce::File& target)
    {
        // A FileOutputStream appends to an existing file; here the folder is new, so each archive
        // starts empty.
        juce::FileOutputStream out(target);
        builder.writeToStream(out, nullptr);
    }

    /** An empty target folder for the next run. */
    juce::File freshTarget() const
    {
        // The last run's output is deleted first, so that a file left from it cannot make
        // matches() succeed.
        const auto t = folder.getChildFile("out");
        t.deleteRecursively();
        t.createDirectory();
        return t;
    }

    bool matches(const juce::File& target, bool single) const
    {
        if (single)
        {
            juce::FileInputStream in(target.getChildFile("whole.bin"));
            return in.openedOk() && juce::SHA256(in).toHexString() == expectedWhole;
        }

        // Each entry is compared by its hash, and the final count also rejects additional files in
        // the target.
        for (const auto& name : expected.getAllKeys())
        {
            juce::FileInputStream in(target.getChildFile(name));

            if (! in.openedOk() || juce::SHA256(in).toHexString() != expected[name])
                return false;
        }

        return target.getNumberOfChildFiles(juce::File::findFiles) == numEntries;
    }

    const juce::File& archive(bool single) const { return single ? oneEntry : manyEntries; }

    // Must stay declared before the two archive files, whose initialisers use it.
    juce::File folder;
    juce::File manyEntries = folder.getChildFile("many.zip"), oneEntry = folder.getChildFile("one.zip");
    juce::StringPairArray expected;
    juce::String expectedWhole;
};

ZipFixture& fixture()
{
    // Built on first use, outside the timed loops, and destroyed at program exit, which removes
    // the folder.
    static ZipFixture f;
    return f;
}

// 64 * 262,144 = 16,777,216 unpacked bytes, the same for both archives, so their throughputs can
// be compared.
constexpr juce::int64 totalBytes = (juce::int64) ZipFixture::numEntries * ZipFixture::entryBytes;

void finish(benchmark::State& state, bool ok)
{
    state.SetBytesProcessed(state.iterations() * totalBytes);

    if (! ok)
        state.SkipWithError("the extracted files differ from the archive's contents");

    fixture().folder.getChildFile("out").deleteRecursively();
}

// range(0): 0 = 64 entries, 1 = one entry.
void BM_ZipExtractionTask(benchmark::State& state)
{
    auto& f = fixture();
    const bool single = state.range(0) != 0;
    bool ok = true;
    int numReports = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto target = f.freshTarget();
        state.ResumeTiming();

        // The callback counts the reports through a reference, so numReports has to outlive the
        // task.
        ZipExtractionTask task(f.archive(single), target.getFullPathName(), true, [&numReports](const juce::var&) { ++numReports; });

        // One entry goes through the measured large-entry copy.
        if (single)
            task.setLargeEntryBytes(0);

        // Called directly rather than on a thread of its own, so the files are complete when
        // matches() reads them.
        task.run();

        state.PauseTiming();
        ok = ok && f.matches(target, single);
        state.ResumeTiming();
    }

    // Averaged over the iterations: 30 reports in 10 passes show as 3.
    state.counters["reports"] = benchmark::Counter((double) numReports, benchmark::Counter::kAvgIterations);
    finish(state, ok);
}
BENCHMARK(BM_ZipExtractionTask)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipJuceUncompressTo(benchmark::State& state)
{
    auto& f = fixture();
    const bool single = state.range(0) != 0;
    bool ok = true;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto target = f.freshTarget();
        state.ResumeTiming();

        juce::ZipFile zip(f.archive(single));
        // The extraction stands left of && so that it still runs after an earlier failure; the
        // other way round, later passes would time nothing.
        ok = zip.uncompressTo(target, true).wasOk() && ok;

        state.PauseTiming();
        ok = ok && f.matches(target, single);
        state.ResumeTiming();
    }

    finish(state, ok);
}
BENCHMARK(BM_ZipJuceUncompressTo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipUnzipTool(benchmark::State& state)
{
    auto& f = fixture();
    const bool single = state.range(0) != 0;
    bool ok = true;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto target = f.freshTarget();
        state.ResumeTiming();

        juce::ChildProcess unzip;
        // -o overwrites without asking and -qq silences the tool, so it doesn't wait for input.
        // With stream flags of 0 no output is captured, and no pipe can fill up.
        ok = unzip.start({ "unzip", "-o", "-qq", f.archive(single).getFullPathName(), "-d", target.getFullPathName() }, 0) && ok;
        // A timeout after 60 seconds counts as a failure, and the exit code is read only once the
        // process has ended.
        ok = unzip.waitForProcessToFinish(60000) && unzip.getExitCode() == 0 && ok;

        state.PauseTiming();
        ok = ok && f.matches(target, single);
        state.ResumeTiming();
    }

    finish(state, ok);
}
// The tool works in a child process, whose CPU time is not counted as this thread's, so all three
// benchmarks compare wall-clock time.
BENCHMARK(BM_ZipUnzipTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

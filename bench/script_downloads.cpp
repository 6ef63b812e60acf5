// Downloads of a 16 MB and a 64 MB file from a loopback HTTP server: the script download object
// (one connection whose answer is probed, then read into a sibling file that replaces the target)
// against the curl tool fetching the same URL into a file. Both must leave the exact bytes. The
// tool's figure includes starting its process (some milliseconds); the larger file shows the
// throughput apart from such fixed costs.
#include <benchmark/benchmark.h>

#include "scripting/objects/ScriptDownloadObject.h"
#include "tests/common/LoopbackHttpServer.h"

#include <map>

namespace
{
using mivo::ScriptingObjects::ScriptDownloadObject;
using mivo::test::LoopbackHttpServer;

constexpr size_t megabyte = 1024 * 1024;

/** The served files of 16 and 64 MB ("/16.bin", "/64.bin"). */
struct Material
{
    Material()
    {
        for (const int mb : { 16, 64 })
        {
            bodies[mb] = LoopbackHttpServer::makePattern((size_t) mb * megabyte, (juce::uint32) mb);
            server.serveBytes("/" + juce::String(mb) + ".bin", bodies[mb]);
        }

        folder.createDirectory();
    }

    ~Material() { folder.deleteRecursively(); }

    juce::URL url(int mb) const { return juce::URL(server.getBaseURL() + juce::String(mb) + ".bin"); }
    juce::File target(const char* name) const { return folder.getChildFile(name); }

    /** The file holds the served bytes; it is deleted either way. */
    bool takeExact(const juce::File& f, int mb)
    {
        juce::MemoryBlock b;
        const bool same = f.loadFileAsData(b) && b == bodies[mb];
        f.deleteFile();
        return same;
    }

    std::map<int, juce::MemoryBlock> bodies;
    LoopbackHttpServer server;
    const juce::File folder = juce::File::createTempFile("mivo-bench-downloads");
};

Material& material()
{
    static Material m;
    return m;
}

void setCounters(benchmark::State& state)
{
    const auto bytes = juce::int64(state.range(0)) * juce::int64(megabyte);
    state.SetBytesProcessed(juce::int64(state.iterations()) * bytes);
    state.counters["fileBytes"] = double(bytes);
}

void BM_ScriptDownloadObjectLoopback(benchmark::State& state)
{
    auto& m = material();
    const auto target = m.target("engine.bin");
    const int mb = (int) state.range(0);

    for (auto _ : state)
    {
        // Driven as the server thread drives it; no script is told.
        ScriptDownloadObject::Ptr d(new ScriptDownloadObject(nullptr, m.url(mb), {}, target, {}));
        d->beginDownload();

        while (! d->attemptDone.load() || d->isRunning())
            juce::Thread::sleep(1);

        d->appendPartialFile();

        state.PauseTiming();
        if (! m.takeExact(target, mb))
            state.SkipWithError("the downloaded file differs");
        state.ResumeTiming();
    }

    setCounters(state);
}

void BM_CurlToolLoopback(benchmark::State& state)
{
    auto& m = material();
    const auto target = m.target("curl.bin");
    const int mb = (int) state.range(0);

    for (auto _ : state)
    {
        juce::ChildProcess curl;

        if (! curl.start(juce::StringArray { "curl", "-s", "-o", target.getFullPathName(), m.url(mb).toString(true) }, 0))
        {
            state.SkipWithError("curl did not start");
            break;
        }

        curl.waitForProcessToFinish(60000);

        state.PauseTiming();
        if (curl.getExitCode() != 0 || ! m.takeExact(target, mb))
            state.SkipWithError("curl failed or its file differs");
        state.ResumeTiming();
    }

    setCounters(state);
}
} // namespace

BENCHMARK(BM_ScriptDownloadObjectLoopback)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlToolLoopback)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Downloads of a 16 MB file from a loopback HTTP server: the script download object (probe, then
// the transfer into a sibling file that replaces the target) against the curl tool fetching the
// same URL into a file. Both must leave the exact bytes.
#include <benchmark/benchmark.h>

#include "scripting/objects/ScriptDownloadObject.h"
#include "tests/common/LoopbackHttpServer.h"

namespace
{
using mivo::ScriptingObjects::ScriptDownloadObject;
using mivo::test::LoopbackHttpServer;

constexpr size_t fileBytes = 16 * 1024 * 1024;

struct Material
{
    Material()
    {
        server.serveBytes("/file.bin", body);
        folder.createDirectory();
    }

    ~Material() { folder.deleteRecursively(); }

    juce::URL url() const { return juce::URL(server.getBaseURL() + "file.bin"); }
    juce::File target(const char* name) const { return folder.getChildFile(name); }

    /** The file holds the served bytes; it is deleted either way. */
    bool takeExact(const juce::File& f) const
    {
        juce::MemoryBlock b;
        const bool same = f.loadFileAsData(b) && b == body;
        f.deleteFile();
        return same;
    }

    const juce::MemoryBlock body = LoopbackHttpServer::makePattern(fileBytes, 3);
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
    state.SetBytesProcessed(juce::int64(state.iterations()) * juce::int64(fileBytes));
    state.counters["fileBytes"] = double(fileBytes);
}

void BM_ScriptDownloadObjectLoopback(benchmark::State& state)
{
    auto& m = material();
    const auto target = m.target("engine.bin");

    for (auto _ : state)
    {
        // Driven as the server thread drives it; no script is told.
        ScriptDownloadObject::Ptr d(new ScriptDownloadObject(nullptr, m.url(), {}, target, {}));
        d->beginDownload();

        while (! d->attemptDone.load() || d->isRunning())
            juce::Thread::sleep(1);

        d->appendPartialFile();

        state.PauseTiming();
        if (! m.takeExact(target))
            state.SkipWithError("the downloaded file differs");
        state.ResumeTiming();
    }

    setCounters(state);
}

void BM_CurlToolLoopback(benchmark::State& state)
{
    auto& m = material();
    const auto target = m.target("curl.bin");

    for (auto _ : state)
    {
        juce::ChildProcess curl;

        if (! curl.start(juce::StringArray { "curl", "-s", "-o", target.getFullPathName(), m.url().toString(true) }, 0))
        {
            state.SkipWithError("curl did not start");
            break;
        }

        curl.waitForProcessToFinish(60000);

        state.PauseTiming();
        if (curl.getExitCode() != 0 || ! m.takeExact(target))
            state.SkipWithError("curl failed or its file differs");
        state.ResumeTiming();
    }

    setCounters(state);
}
} // namespace

BENCHMARK(BM_ScriptDownloadObjectLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlToolLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// Audio-thread cost of the debug logger: what a block pays for probes, the burst test and the
// event log, with the logger off and recording. Peer: a bare high-resolution clock read.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "controller/logging/DebugLogger.h"

#include <juce_events/juce_events.h>


namespace
{
struct Fixture
{
    ~Fixture() { logger.stopLogging(); }

    explicit Fixture(bool recording) : on(recording)
    {
        if (on)
            logger.startLogging();
    }

    bool on = false;
    mivo::bench::TemporaryHome home; // logs go below it, never into the user's folders
    juce::ScopedJuceInitialiser_GUI juce;
    mivo::DebugLogger logger { nullptr };
    mivo::Processor processor { nullptr, "Bench" };
};

void probe(benchmark::State& state)
{
    Fixture f(state.range(0) != 0);

    for (auto _ : state)
    {
        mivo::DebugLogger::ScopedPerformanceProbe p(f.logger, &f.processor, mivo::DebugLogger::MainRenderCallback, 1.0e9);
        benchmark::ClobberMemory();
    }

    f.logger.flush();
}
BENCHMARK(probe)->Arg(0)->Arg(1)->ArgName("recording");

void clockRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::Time::getMillisecondCounterHiRes());
}
BENCHMARK(clockRead);

void burstTest512(benchmark::State& state)
{
    Fixture f(state.range(0) != 0);
    juce::HeapBlock<float> data(512, true);

    for (int i = 0; i < 512; ++i)
        data[i] = std::sin((float) i * 0.1f);

    for (auto _ : state)
        benchmark::DoNotOptimize(f.logger.checkSampleData(&f.processor, 10, true, data.get(), 512));
}
BENCHMARK(burstTest512)->Arg(0)->Arg(1)->ArgName("recording");

void logEvents64(benchmark::State& state)
{
    Fixture f(true);
    mivo::MivoEventBuffer events;

    for (int i = 0; i < 64; ++i)
        events.addEvent(mivo::MivoEvent(mivo::MivoEvent::Type::NoteOn, (uint8_t) (i + 30), 100));

    int blocks = 0;

    for (auto _ : state)
    {
        f.logger.logEvents(events);

        // The message thread empties the queue every 200 ms; here every 4 blocks (256 records).
        if (++blocks % 4 == 0)
        {
            state.PauseTiming();
            f.logger.flush();
            f.logger.getLogFile().deleteFile();
            state.ResumeTiming();
        }
    }
}
// A fixed count: every fourth block writes 256 records (about 18 KB), so an open-ended run would
// write gigabytes; 4096 blocks write about 18 MB in all, to a file deleted after each write.
BENCHMARK(logEvents64)->Iterations(4096);
} // namespace

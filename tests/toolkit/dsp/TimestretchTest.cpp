#include "toolkit/dsp/TimestretchWrapper.h"

#include "PitchTestSignals.h"
#include "common/RealtimeGuard.h"
#include "toolkit/dsp/PitchDetection.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Records what the wrapper asks of an engine; its latency is 2048 + 2048 x ratio. */
struct MockEngine : public timestretch_engine_base
{
    struct Call
    {
        int numInput, numOutput;
        bool outputEnabled;
    };

    juce::Identifier getEngineId() const override { return "mock"; }

    void process (const float* const*, int numInput, float* const* output, int numOutput) override
    {
        calls.push_back ({ numInput, numOutput, enabled });

        if (enabled)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numOutput; ++i)
                    output[c][i] = (float) i;
    }

    void reset() override { ++resets; }

    void configure (int, double) override
    {
        ++configures;

        // A configuration that takes its time, as the real engine's does, while the test calls in.
        if (duringConfigure != nullptr)
        {
            configuring = true;
            duringConfigure();
            configuring = false;
        }
    }

    void setTransposeSemitones (double, double) override { noteCallDuringConfigure(); }
    void setTransposeFactor (double, double) override { noteCallDuringConfigure(); }
    void setEnableOutput (bool shouldOutput) override { enabled = shouldOutput; }

    double getLatency (double ratio) const override
    {
        noteCallDuringConfigure();
        return 2048.0 + 2048.0 * ratio;
    }

    void noteCallDuringConfigure() const
    {
        if (configuring)
            ++callsDuringConfigure;
    }

    std::vector<Call> calls;
    bool enabled = true;
    int resets = 0, configures = 0;
    std::function<void()> duringConfigure;
    std::atomic<bool> configuring { false };
    mutable std::atomic<int> callsDuringConfigure { 0 };
};

MockEngine* useMock (timestretch_wrapper& w)
{
    static thread_local MockEngine* created = nullptr;
    w.registerEngine ([] (const juce::Identifier& id) -> std::unique_ptr<timestretch_engine_base>
    {
        if (id != juce::Identifier ("mock"))
            return nullptr;

        auto e = std::make_unique<MockEngine>();
        created = e.get();
        return e;
    });

    w.setEngine (true, "mock");
    return created;
}
} // namespace

TEST (TimestretchWrapper, UnknownEnginesFallBackToTheDefaultAndOldIdsStillResolve)
{
    timestretch_wrapper w;
    EXPECT_FALSE (w.isEnabled());

    w.setEngine (true, "other");
    ASSERT_TRUE (w.isEnabled());
    EXPECT_EQ (w.getEngine()->getEngineId(), timestretch_wrapper::getDefaultEngineId());

    timestretch_wrapper old;
    old.setEngine (true, "signalsmith");
    ASSERT_TRUE (old.isEnabled());
    EXPECT_EQ (old.getEngine()->getEngineId(), rubberband_stretcher::engineId);

    old.setEngine (false, {});
    EXPECT_FALSE (old.isEnabled());
}

TEST (TimestretchWrapper, SkipLatencyFeedsTheLatencyInChunksAndSwitchesOutputBackOn)
{
    timestretch_wrapper w;
    w.prepare (2, 44100.0);
    auto* mock = useMock (w);
    ASSERT_NE (mock, nullptr);

    std::vector<float> input (8192, 0.5f);
    const float* in[2] = { input.data(), input.data() };
    const auto consumed = w.skipLatency (in, 1.0);

    EXPECT_EQ (consumed, 4096.0);
    ASSERT_EQ (mock->calls.size(), 8u);

    for (size_t i = 0; i < mock->calls.size(); ++i)
    {
        EXPECT_EQ (mock->calls[i].numInput, 512);
        EXPECT_EQ (mock->calls[i].numOutput, 512);
        EXPECT_EQ (mock->calls[i].outputEnabled, i >= 3) << "output comes back after the third chunk";
    }
}

TEST (TimestretchWrapper, APreRollBeforePrepareFeedsNothingAndAfterItRuns)
{
    timestretch_wrapper w;
    auto* mock = useMock (w);
    ASSERT_NE (mock, nullptr);

    std::vector<float> input (8192, 0.5f);
    const float* in[2] = { input.data(), input.data() };

    // Without a prepared scratch output there is nowhere to send the engine's pre-roll.
    EXPECT_EQ (w.skipLatency (in, 1.0), 0.0);
    EXPECT_TRUE (mock->calls.empty());

    w.prepare (2, 44100.0);
    EXPECT_EQ (w.skipLatency (in, 1.0), 4096.0);
    EXPECT_FALSE (mock->calls.empty());
}

TEST (TimestretchWrapper, ResamplesTheEngineOutputAndSkipsBlocksWhileTheEngineIsBusy)
{
    timestretch_wrapper w;
    w.prepare (2, 44100.0);
    useMock (w);

    std::vector<float> memory (2 * 512);
    w.setResampleRatio (2.0, memory.data(), (int) memory.size());

    std::vector<float> input (512), left (512, -1.0f), right (512, -1.0f);
    const float* in[2] = { input.data(), input.data() };
    float* out[2] = { left.data(), right.data() };
    w.process (in, 512, out, 512);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (left[(size_t) i], (float) (2 * i)) << i;

    EXPECT_EQ (left[256], -1.0f) << "only numOutput / ratio samples are written";

    // While another thread holds the engine, the block is skipped and the outputs stay untouched.
    std::fill (left.begin(), left.end(), -1.0f);
    juce::WaitableEvent held, done;
    std::thread holder ([&] { const juce::ScopedLock sl (w.getLock()); held.signal(); done.wait (5000); });
    held.wait (5000);
    w.process (in, 512, out, 512);
    done.signal();
    holder.join();
    EXPECT_EQ (left[0], -1.0f);
}

TEST (TimestretchEngine, StretchingASineByOneAndAHalfKeepsItsPitchAndLengthensIt)
{
    constexpr double rate = 44100.0;
    constexpr double frequency = 440.0;
    constexpr int toneLength = 44100;
    constexpr int blockIn = 512;
    constexpr int blockOut = 768;

    rubberband_stretcher engine;
    engine.configure (2, rate);

    std::vector<float> input ((size_t) toneLength * 3, 0.0f);

    for (int i = 0; i < toneLength; ++i)
        input[(size_t) i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);

    std::vector<float> output, scratchRight ((size_t) blockOut);

    for (size_t start = 0; start + blockIn <= input.size(); start += blockIn)
    {
        std::vector<float> block ((size_t) blockOut);
        const float* in[2] = { input.data() + start, input.data() + start };
        float* out[2] = { block.data(), scratchRight.data() };
        engine.process (in, blockIn, out, blockOut);
        output.insert (output.end(), block.begin(), block.end());
    }

    EXPECT_EQ (output.size(), input.size() / blockIn * blockOut);

    // The length between the half-level points of the tone's envelope (the window smears both edges alike).
    constexpr int hop = 256;
    std::vector<double> envelope;

    for (size_t i = 0; i + hop <= output.size(); i += hop)
    {
        double sum = 0.0;

        for (size_t j = i; j < i + hop; ++j)
            sum += (double) output[j] * output[j];

        envelope.push_back (std::sqrt (sum / hop));
    }

    const double steady = 0.5 / std::sqrt (2.0);
    int first = -1, last = -1;

    for (int i = 0; i < (int) envelope.size(); ++i)
    {
        if (envelope[(size_t) i] > steady * 0.5)
        {
            if (first < 0)
                first = i;

            last = i;
        }
    }

    ASSERT_GE (first, 0);
    const double length = (double) (last - first + 1) * hop;
    EXPECT_NEAR (length / toneLength, 1.5, 0.03) << "the tone lasts 1.5 times as long";

    // The pitch: the strongest frequency near the tone's over the steady middle of the stretched tone.
    const int from = first * hop + (int) (length * 0.25), to = first * hop + (int) (length * 0.75);
    double bestMagnitude = 0.0, measured = 0.0;

    for (double f = 400.0; f < 480.0; f += 0.1)
    {
        double re = 0.0, im = 0.0;

        for (int i = from; i < to; ++i)
        {
            re += output[(size_t) i] * std::cos (juce::MathConstants<double>::twoPi * f * i / rate);
            im += output[(size_t) i] * std::sin (juce::MathConstants<double>::twoPi * f * i / rate);
        }

        if (re * re + im * im > bestMagnitude)
        {
            bestMagnitude = re * re + im * im;
            measured = f;
        }
    }

    EXPECT_NEAR (measured / frequency, 1.0, 0.01) << measured << " Hz";
}

// The audio thread transposes every block and reads the latency at note start while the loading thread may
// configure the engine for new options (the real engine builds its library stretcher again then): the two
// met inside the library and freed its buffers twice. The audio thread's calls only try the lock.
TEST (TimestretchWrapper, TheAudioThreadNeverReachesAnEngineThatIsBeingConfigured)
{
    timestretch_wrapper w;
    auto* mock = useMock (w);
    ASSERT_NE (mock, nullptr);

    juce::WaitableEvent inConfigure, release;
    mock->duringConfigure = [&] { inConfigure.signal(); release.wait (5000); };
    std::thread loading ([&] { w.prepare (2, 48000.0); });
    ASSERT_TRUE (inConfigure.wait (5000));

    double latencyWhileBusy = -1.0;

    {
        RealtimeGuard guard;
        w.setTransposeSemitones (3.0, 0.0);
        w.setTransposeFactor (1.5, 0.0);
        latencyWhileBusy = w.getLatency (1.0);
        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    release.signal();
    loading.join();
    mock->duringConfigure = nullptr;

    EXPECT_EQ (mock->callsDuringConfigure.load(), 0);
    EXPECT_EQ (latencyWhileBusy, 0.0) << "no latency is known while the engine is configured";
    EXPECT_EQ (w.getLatency (1.0), 4096.0);
}

TEST (TimestretchEngine, TheSameLayoutAgainKeepsTheLibrarysStretcher)
{
    rubberband_stretcher engine;
    const double latency = engine.getLatency (1.0);
    engine.configure (2, 44100.0);
    EXPECT_EQ (engine.getLatency (1.0), latency);

    // A stretcher built again would be a new library object: the output after a reset is the same either way,
    // so the proof is that reconfiguring is cheap enough to run under the guard without allocating.
    RealtimeGuard guard;
    engine.configure (2, 44100.0);
    EXPECT_EQ (guard.report(), RealtimeReport {});
}

namespace
{
/** Counts the engines a pool makes: mocks, each answering the id "mock". */
struct CountingFactory
{
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>> (0);

    timestretch_engine_pool::Factory get() const
    {
        auto counter = made;
        return [counter] { counter->fetch_add (1); return std::make_unique<MockEngine>(); };
    }
};
} // namespace

TEST (TimestretchEnginePool, LendsReadyEnginesWithoutMakingAnyAndAsksForMoreWhenLow)
{
    timestretch_engine_pool pool;
    CountingFactory factory;
    int requests = 0;
    pool.setRefillRequest ([&] { ++requests; });
    pool.setRefillThreshold (2);

    pool.prepare ("mock", factory.get(), 2, 48000.0);
    pool.fill (4);
    EXPECT_EQ (pool.getNumReady(), 4);
    EXPECT_EQ (pool.getNumEngines(), 4);
    EXPECT_EQ (pool.getLatency (1.0), 4096.0);
    const int madeBefore = factory.made->load();

    std::vector<std::unique_ptr<timestretch_engine_base>> lent;
    lent.reserve (5);

    {
        RealtimeGuard guard;

        for (int i = 0; i < 5; ++i)
            lent.push_back (pool.take());

        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    EXPECT_EQ (factory.made->load(), madeBefore) << "taking never makes an engine";
    EXPECT_EQ (lent[4], nullptr) << "four were ready";

    for (int i = 0; i < 4; ++i)
        ASSERT_NE (lent[(size_t) i], nullptr);

    EXPECT_EQ (requests, 3) << "asked again with each take below the threshold";
    EXPECT_EQ (pool.getNumReady(), 0);

    {
        RealtimeGuard guard;

        for (auto& e : lent)
            pool.giveBack (std::move (e));

        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    EXPECT_EQ (pool.getNumReady(), 4);
    pool.fill (6);
    EXPECT_EQ (pool.getNumEngines(), 6);

    // Another layout configures the ready engines again; another id replaces them.
    auto* probe = pool.take().release();
    const int configuresBefore = static_cast<MockEngine*> (probe)->configures;
    pool.giveBack (std::unique_ptr<timestretch_engine_base> (probe));
    pool.prepare ("mock", factory.get(), 2, 44100.0);
    EXPECT_EQ (pool.getNumEngines(), 6);
    EXPECT_GT (static_cast<MockEngine*> (probe)->configures, configuresBefore);

    pool.prepare ("other", factory.get(), 2, 44100.0);
    EXPECT_EQ (pool.getNumEngines(), 0);
    pool.clearReady();
    EXPECT_EQ (pool.getNumReady(), 0);
}

// Most pools never make an engine (most samplers never stretch), so their slots are made with the first
// engine: before it, taking finds none, an engine given back is deleted, and clearing or preparing again
// reaches no slot.
TEST (TimestretchEnginePool, APoolThatMadeNoEngineLendsNoneAndMakesItsSlotsWithTheFirst)
{
    timestretch_engine_pool pool;
    CountingFactory factory;

    {
        RealtimeGuard guard;
        EXPECT_EQ (pool.take(), nullptr);
        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    pool.giveBack (std::make_unique<MockEngine>());
    EXPECT_EQ (pool.getNumReady(), 0);
    pool.clearReady();
    pool.prepare ("mock", factory.get(), 2, 48000.0);
    pool.prepare ("mock", factory.get(), 1, 44100.0);
    EXPECT_EQ (pool.getNumEngines(), 0);
    EXPECT_EQ (pool.take(), nullptr);

    pool.fill (2);
    EXPECT_EQ (pool.getNumReady(), 2);

    auto e = pool.take();
    ASSERT_NE (e, nullptr);
    pool.giveBack (std::move (e));
    EXPECT_EQ (pool.getNumReady(), 2);
}

TEST (TimestretchEnginePool, EnginesPastTheFirstPagesOfSlotsAreLentAndTakenBackWhole)
{
    // 600 engines fill more than one page of slots; they go out and come back in another order.
    timestretch_engine_pool pool;
    CountingFactory factory;
    pool.prepare ("mock", factory.get(), 2, 48000.0);

    for (int wanted : { 3, 600, 1100 })
    {
        pool.fill (wanted);
        ASSERT_EQ (pool.getNumReady(), wanted);
        ASSERT_EQ (pool.getNumEngines(), wanted);

        std::vector<std::unique_ptr<timestretch_engine_base>> lent ((size_t) wanted + 1);

        {
            RealtimeGuard guard;

            for (auto& e : lent)
                e = pool.take();

            EXPECT_EQ (guard.report(), RealtimeReport {});
        }

        EXPECT_EQ (lent.back(), nullptr) << wanted << " were ready";
        std::set<timestretch_engine_base*> distinct;

        for (size_t i = 0; i + 1 < lent.size(); ++i)
            distinct.insert (lent[i].get());

        EXPECT_EQ (distinct.size(), (size_t) wanted);
        EXPECT_EQ (distinct.count (nullptr), 0u);

        {
            RealtimeGuard guard;

            for (size_t i = 0; i < lent.size(); i += 2)
                pool.giveBack (std::move (lent[i]));

            for (size_t i = 1; i < lent.size(); i += 2)
                pool.giveBack (std::move (lent[i]));

            EXPECT_EQ (guard.report(), RealtimeReport {});
        }

        EXPECT_EQ (pool.getNumReady(), wanted);
        EXPECT_EQ (pool.getNumEngines(), wanted);
    }

    EXPECT_EQ (factory.made->load(), 1100 + 1); // and the model
}

TEST (TimestretchWrapper, WithAPoolANoteBorrowsAnEngineAndGivesItBack)
{
    auto pool = std::make_shared<timestretch_engine_pool>();
    CountingFactory factory;
    pool->prepare ("mock", factory.get(), 2, 44100.0);
    pool->fill (1);

    {
        timestretch_wrapper w;
        w.setEnginePool (pool);
        w.setEngine (true, {});
        EXPECT_FALSE (w.isEnabled()) << "no engine is held before a note";
        EXPECT_EQ (pool->getNumEngines(), 1) << "switching on makes nothing";

        {
            RealtimeGuard guard;
            EXPECT_TRUE (w.borrowEngine());
            EXPECT_TRUE (w.borrowEngine()) << "a held engine is kept";
            EXPECT_EQ (guard.report(), RealtimeReport {});
        }

        EXPECT_TRUE (w.isEnabled());
        EXPECT_EQ (pool->getNumReady(), 0);

        // A second player finds none ready and plays without stretching.
        timestretch_wrapper other;
        other.setEnginePool (pool);
        other.setEngine (true, {});
        EXPECT_FALSE (other.borrowEngine());

        w.returnEngine();
        EXPECT_FALSE (w.isEnabled());
        EXPECT_EQ (pool->getNumReady(), 1);

        // Switched off, a wrapper takes nothing; one that goes gives its engine back.
        other.setEngine (false, {});
        EXPECT_FALSE (other.borrowEngine());
        EXPECT_TRUE (w.borrowEngine());
    }

    EXPECT_EQ (pool->getNumReady(), 1);
    EXPECT_EQ (pool->getNumEngines(), 1);
}

// A note played away from its root makes the engine shift its pitch: the library's resampler built its state
// again (allocating) on the audio thread at every new transposition and after each reset. Transpositions up
// and down, changing while a note sounds, at slow and fast stretches, neither allocate nor wait.
TEST (TimestretchEngine, NotesAwayFromTheirRootShiftWithoutAllocatingOnTheAudioThread)
{
    constexpr int blockSize = 512;

    struct Note
    {
        double stretchRatio;               // input per output
        std::vector<double> semitones;     // one per stretch of blocks, changing while the note sounds
    };

    const std::vector<Note> notes = {
        { 1.0, { 7.0 } },
        { 1.0, { -12.0 } },
        { 0.5, { 12.0, -5.0, 24.0 } },
        { 2.0, { -24.0, 3.0, -36.0 } },
        { 0.0625, { 36.0, -36.0, 0.0, 19.0 } },
        { 1.0, { -0.5, 0.25, 36.0, -24.0, 12.0, -36.0 } },
    };

    // The library's window sizes grow with the rate; its limits hold there too.
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        timestretch_wrapper w (true);
        w.prepare (2, rate);

        const int maxInput = (int) std::ceil (blockSize * 2.0);
        std::vector<float> input ((size_t) maxInput * 2);

        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.5f * (float) std::sin (0.03 * (double) (i % (size_t) maxInput));

        juce::AudioBuffer<float> out (2, blockSize);
        const float* in[2] = { input.data(), input.data() + maxInput };
        float* outs[2] = { out.getWritePointer (0), out.getWritePointer (1) };
        float peak = 0.0f;

        for (const auto& note : notes)
        {
            SCOPED_TRACE (note.stretchRatio);
            const int numInput = juce::roundToInt (blockSize * note.stretchRatio);

            RealtimeGuard guard;
            ASSERT_TRUE (w.tryReset());

            for (double semitones : note.semitones)
            {
                for (int block = 0; block < 24; ++block)
                {
                    w.setTransposeSemitones (semitones, 0.0);
                    w.process (in, numInput, outs, blockSize);
                    peak = juce::jmax (peak, out.getMagnitude (0, blockSize));
                }
            }

            const auto report = guard.report();
            EXPECT_EQ (report, RealtimeReport {}) << report.describe();
        }

        EXPECT_GT (peak, 0.05f) << "the shifted notes sound";
    }
}

// The engine's own resampling of a transposition: the pitch moves by the interval while the length follows
// the stretch alone. A transposition that would take the library past its ratios is held at the edge.
TEST (TimestretchEngine, TranspositionsMoveThePitchByTheirInterval)
{
    constexpr double rate = 44100.0;
    constexpr double frequency = 330.0;
    constexpr int blockOut = 512;

    struct Case
    {
        double semitones, outputPerInput, heldFactor = 0.0;
    };

    const auto held = rubberband_stretcher::maxLibraryRatio / 16.0;

    for (const auto& c : { Case { 12.0, 1.0 }, Case { -12.0, 1.0 }, Case { 7.0, 1.5 }, Case { -5.0, 0.75 }, Case { 24.0, 2.0 },
                           Case { 36.0, 16.0, held } })
    {
        SCOPED_TRACE (c.semitones);
        rubberband_stretcher engine;
        engine.configure (2, rate);
        engine.setTransposeSemitones (c.semitones, 0.0);

        const int blockIn = juce::roundToInt (blockOut / c.outputPerInput);
        // Enough input to pass the library's latency, which grows with its ratio.
        const int numBlocks = juce::jmax (60, 12000 / blockIn);
        const auto input = makeSine (frequency, rate, blockIn * numBlocks, 0.5f);
        std::vector<float> output ((size_t) (blockOut * numBlocks)), right ((size_t) blockOut);

        for (int b = 0; b < numBlocks; ++b)
        {
            const float* in[2] = { input.data() + b * blockIn, input.data() + b * blockIn };
            float* out[2] = { output.data() + b * blockOut, right.data() };
            engine.process (in, blockIn, out, blockOut);
        }

        // The steady second half, past the engine's latency.
        const int from = blockOut * numBlocks / 2;
        const double expected = frequency * (c.heldFactor > 0.0 ? c.heldFactor : std::pow (2.0, c.semitones / 12.0));
        const double measured = PitchDetection::detectPitch (output.data() + from, blockOut * numBlocks - from, rate);
        EXPECT_NEAR (measured / expected, 1.0, 0.015) << measured << " Hz, expected " << expected;

        float peak = 0.0f;

        for (int i = from; i < (int) output.size(); ++i)
            peak = juce::jmax (peak, std::abs (output[(size_t) i]));

        EXPECT_GT (peak, 0.3f) << "the level is kept";
        EXPECT_LT (peak, 0.8f);
    }
}

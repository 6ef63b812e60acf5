#include "StreamingTestHelpers.h"

#include "sampler/streaming/TimestretchOptions.h"
#include "sampler/streaming/TimestretchWrapper.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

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
    void configure (int, double) override { ++configures; }
    void setTransposeSemitones (double, double) override {}
    void setTransposeFactor (double, double) override {}
    void setEnableOutput (bool shouldOutput) override { enabled = shouldOutput; }
    double getLatency (double ratio) const override { return 2048.0 + 2048.0 * ratio; }

    std::vector<Call> calls;
    bool enabled = true;
    int resets = 0, configures = 0;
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

TEST (TimestretchOptions, ReadsJsonWithItsLimitsAndDefaults)
{
    TimestretchOptions o;
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("Tonality", 1.7);
    obj->setProperty ("SkipLatency", true);
    obj->setProperty ("Mode", "TempoSynced");
    obj->setProperty ("NumQuarters", 8.0);
    obj->setProperty ("PreferredEngine", "rubberband");
    o.fromJSON (juce::var (obj));

    EXPECT_EQ (o.tonality, 1.0);
    EXPECT_TRUE (o.skipLatency);
    EXPECT_EQ (o.mode, (int) TimestretchOptions::Mode::TempoSynced);
    EXPECT_EQ (o.numQuarters, 8.0);
    EXPECT_EQ (o.preferredEngine, juce::Identifier ("rubberband"));

    // The tree form carries the same values back.
    TimestretchOptions restored;
    restored.restoreFromValueTree (o.exportAsValueTree());
    EXPECT_EQ (restored.exportAsValueTree().toXmlString(), o.exportAsValueTree().toXmlString());

    // Mode names match exactly: another letter case is no mode, written back as an empty text.
    auto* lower = new juce::DynamicObject();
    lower->setProperty ("Mode", "temposynced");
    o.fromJSON (juce::var (lower));
    EXPECT_TRUE (o.isEnabled());
    EXPECT_EQ (o.toJSON()["Mode"].toString(), "");
    EXPECT_EQ (o.tonality, 0.0);
    EXPECT_FALSE (o.preferredEngine.isValid());

    // A tree of another type resets everything.
    o.restoreFromValueTree (juce::ValueTree ("Other"));
    EXPECT_EQ (o.mode, 0);
    EXPECT_EQ (o.numQuarters, 0.0);
    EXPECT_FALSE (o.skipLatency);
}

TEST (TimestretchOptions, TempoSyncedRatioStaysOneForEmptyOrUnmeasuredSamples)
{
    TimestretchOptions o;

    struct Case { juce::int64 length; double rate; double bpm; double expected; };
    const Case cases[] = {
        { 0, 44100.0, 120.0, 1.0 },          // empty sample
        { 88200, -1.0, 120.0, 1.0 },         // rate not yet known
        { 88200, 44100.0, 0.0, 1.0 },        // no host tempo
        { 88200, 44100.0, 120.0, 1.0 },      // two seconds are four quarters at 120
        { 88200, 44100.0, 90.0, 0.75 },
    };

    for (const auto& c : cases)
    {
        const auto ratio = o.getTempoSyncedRatio (c.bpm, c.length, c.rate, 0.0);
        EXPECT_TRUE (std::isfinite (ratio));
        EXPECT_NEAR (ratio, c.expected, 1.0e-9) << c.length << " " << c.rate << " " << c.bpm;
    }

    // A sample of a given length in quarters is never played faster than twice its speed.
    EXPECT_EQ (o.getTempoSyncedRatio (400.0, 88200, 44100.0, 2.0), 2.0);
}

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

// The pre-roll at note start fits the buffers the owner made, even with a short preload, and a stretched
// note renders without allocating or locking.
TEST (StreamingSamplerVoice, StretchedNotesPreRollAndRenderInsideTheirBuffers)
{
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile ("stretch.wav");
    std::vector<std::vector<float>> signal (2, std::vector<float> (60000));

    for (int i = 0; i < 60000; ++i)
        signal[0][(size_t) i] = signal[1][(size_t) i] = 0.5f * (float) std::sin (0.05 * i);

    writeAudioFile (soundPool, file, signal);

    StreamingSamplerSound::Ptr sound = new StreamingSamplerSound (file.getFullPathName(), &soundPool);
    sound->checkFileReference();
    sound->setPreloadSize (2048, true);

    for (double ratio : { 0.5, 1.0, 2.0 })
    {
        SCOPED_TRACE (ratio);
        VoiceRig rig;
        rig.voice.setTimestretch (true);
        rig.voice.setStretchRatio (ratio);
        rig.voice.setSkipLatency (true);

        // The owner sizes the shared buffers for the largest latency, off the audio thread.
        const int latency = (int) std::ceil (rig.voice.getTimestretcher().getLatency (2.0)) + 8;
        StreamingSamplerVoice::ensureTemporaryBufferSize (rig.temp, latency + 8 * VoiceRig::blockSize);
        rig.stretch.setSize (2, juce::jmax (rig.stretch.getNumSamples(), latency + 8 * VoiceRig::blockSize));
        rig.voice.setTemporaryVoiceBuffer (&rig.temp, &rig.stretch);

        // A first note warms the engine's internal buffers.
        rig.start (sound.get());
        rig.render (VoiceRig::blockSize * 4);
        rig.voice.resetVoice();
        rig.waitForLoader();

        RealtimeReport startReport;

        {
            RealtimeGuard guard;
            rig.start (sound.get());
            startReport = guard.report();
        }

        EXPECT_EQ (startReport, RealtimeReport {});
        ASSERT_TRUE (rig.voice.isPlaying());
        EXPECT_GT (rig.voice.getVoiceUptime(), 0.0) << "the pre-roll consumed source samples";

        RealtimeReport report;
        const auto out = rig.render (VoiceRig::blockSize * 20, true, &report);
        EXPECT_EQ (report, RealtimeReport {});

        float peak = 0.0f;

        for (float v : out[0])
            peak = juce::jmax (peak, std::abs (v));

        EXPECT_GT (peak, 0.1f) << "the stretched note sounds from the start";
    }
}

#include "StreamingTestHelpers.h"

#include "sampler/streaming/TimestretchOptions.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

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

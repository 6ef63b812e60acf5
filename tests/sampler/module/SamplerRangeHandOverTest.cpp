// A zone's range changes while one of its notes plays, the engine running on an audio thread of
// its own as in a host: the note goes on as it began, the next note plays the new range, the audio
// thread takes the new sounds over without allocating, locking or touching files, and the sounds
// they replaced go once no voice plays them, without a further change.

#include "SamplerTestRig.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;
using S = ModulatorSampler;

namespace
{
namespace ids = SamplePropertyIds;

/** Renders on a new thread that the engine knows as an audio thread, as a host's process thread. */
juce::AudioBuffer<float> renderOnAudioThread (SamplerRig& rig, std::initializer_list<MivoEvent> events, int numBlocks)
{
    juce::AudioBuffer<float> out;
    std::thread audio ([&] {
        rig.mc.getKillStateHandler().handleKillState();
        out = rig.render (events, numBlocks);
    });
    audio.join();
    return out;
}
} // namespace

TEST (SamplerRangeHandOver, APlayingNoteGoesOnAndTheNextOnePlaysTheNewRange)
{
    constexpr int numFrames = 20000, blocks = 4, newStart = 6000;
    const int b = SamplerRig::blockSize;

    for (const auto& id : { ids::SampleStart, ids::SampleEnd })
    {
        SCOPED_TRACE (id.toString());
        SamplerRig rig;
        writeRampWav (rig.mc.samples().getChildFile ("ramp.wav"), numFrames);
        rig.sampler->loadSampleMapFromTree (makeMap ({ { "ramp.wav", 60, 60 } }));
        rig.sampler->setAttribute (S::KillFadeTime, 1.0f, juce::dontSendNotification);
        ASSERT_EQ (rig.sampler->getNumZones(), 1);

        auto* zone = rig.sampler->getZone (0);
        const juce::WeakReference<StreamingSamplerSound> original (zone->getReferenceToSound());
        auto& notifier = rig.sampler->getSampleMap()->getNotifier();

        const auto first = renderOnAudioThread (rig, { noteOn (60, 100, 0, 1) }, blocks);
        EXPECT_NEAR (first.getSample (0, 10), rampValue (10), 1.0e-6);

        // The host moves the range while the note plays: the loading thread prepares the zone's new sounds.
        const int passes = notifier.getNumStreamingPasses();
        zone->setSampleProperty (id, id == ids::SampleStart ? newStart : 3 * b, false);
        ASSERT_TRUE (pumpUntil ([&] { return notifier.getNumStreamingPasses() > passes; }, 5000));
        ASSERT_TRUE (rig.waitForLoaders());

        // The note reads on where it was, past the new end too, with no fade and no gap.
        const auto after = renderOnAudioThread (rig, {}, blocks);

        for (int i : { 0, 1, b, 2 * b + 7, blocks * b - 1 })
            EXPECT_NEAR (after.getSample (0, i), rampValue (blocks * b + i), 1.0e-6) << "sample " << i << " after the change";

        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 1);
        EXPECT_NE (zone->getReferenceToSound(), original.get()) << "the zone plays new sounds";
        ASSERT_TRUE (rig.waitForLoaders());
        EXPECT_NE (original.get(), nullptr) << "kept while the note plays it";

        // Once it ends, the next note plays the new range: it starts at the new start, or ends at the new end.
        renderOnAudioThread (rig, { noteOff (60, 0, 1) }, 30);
        ASSERT_EQ (rig.sampler->getNumActiveVoices(), 0);
        const auto next = renderOnAudioThread (rig, { noteOn (60, 100, 0, 2) }, blocks);

        if (id == ids::SampleStart)
        {
            EXPECT_NEAR (next.getSample (0, 10), rampValue (newStart + 10), 1.0e-6);
        }
        else
        {
            EXPECT_NEAR (next.getSample (0, 10), rampValue (10), 1.0e-6);
            EXPECT_EQ (next.getMagnitude (0, 3 * b + 64, b - 64), 0.0f) << "silent after the new end";
        }

        renderOnAudioThread (rig, { noteOff (60, 0, 2) }, 30);
        EXPECT_EQ (rig.report, RealtimeReport {});

        // The replaced sounds go once no voice plays them, while blocks render.
        renderOnAudioThread (rig, {}, 2 * 50);
        ASSERT_TRUE (rig.waitForLoaders());
        EXPECT_EQ (original.get(), nullptr);
        EXPECT_EQ (rig.report, RealtimeReport {});
    }
}

TEST (SamplerRangeHandOver, TheInterfaceReadsTheZonesSoundsWhileTheHostMovesTheRangeAndBlocksRender)
{
    constexpr int numFrames = 40000, moves = 12;
    SamplerRig rig;
    writeRampWav (rig.mc.samples().getChildFile ("ramp.wav"), numFrames);
    rig.sampler->loadSampleMapFromTree (makeMap ({ { "ramp.wav", 60, 60 } }));
    ASSERT_EQ (rig.sampler->getNumZones(), 1);
    auto* zone = rig.sampler->getZone (0);
    auto& notifier = rig.sampler->getSampleMap()->getNotifier();
    const auto fileName = zone->getFullFileName();
    const juce::WeakReference<StreamingSamplerSound> original (zone->getReferenceToSound());

    // A host's process thread holds a note, so that every move puts new sounds into the zone.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        rig.mc.getKillStateHandler().handleKillState();
        rig.renderWithoutWaiting ({ noteOn (60, 100, 0, 1) });

        while (! stop.load())
        {
            rig.renderWithoutWaiting ({});
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The interface asks what a waveform or a script asks of the zone while each move is taken over.
    int reads = 0;
    const auto readZone = [&] {
        EXPECT_EQ (zone->getNumMultiMicSamples(), 1);
        EXPECT_TRUE (zone->hasStreamingSound());
        EXPECT_EQ (zone->getFileLength(), numFrames);
        EXPECT_FALSE (zone->isSoundMissing());
        EXPECT_EQ (zone->getFullFileName(), fileName);
        EXPECT_GT (zone->getCurrentSampleEnd(), 0);
        auto sound = zone->holdSound();
        EXPECT_NE (sound, nullptr);
        std::unique_ptr<juce::AudioFormatReader> reader (zone->createAudioReader (0));
        EXPECT_NE (reader, nullptr);
        ++reads;
    };

    for (int i = 1; i <= moves; ++i)
    {
        const int passes = notifier.getNumStreamingPasses();
        zone->setSampleProperty (ids::SampleStart, 1000 * i, false);
        const int blocksBefore = blocks.load();
        EXPECT_TRUE (pumpUntil ([&] {
            readZone();
            return notifier.getNumStreamingPasses() > passes && blocks.load() > blocksBefore + 4;
        }, 5000));
    }

    stop.store (true);
    audio.join();
    EXPECT_GT (reads, moves);
    EXPECT_NE (zone->getReferenceToSound(), original.get()) << "the moves put new sounds into the zone";
    EXPECT_EQ ((int) zone->getSampleProperty (ids::SampleStart), 1000 * moves);
}

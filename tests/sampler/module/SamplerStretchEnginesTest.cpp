#include "SamplerTestRig.h"

#include "common/TestHelpers.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
int numVoicesHoldingEngines (ModulatorSampler& s)
{
    int n = 0;

    for (int i = 0; i < s.getNumVoices(); ++i)
        if (s.getSamplerVoice (i)->getStreamingVoice().getTimestretcher().isEnabled())
            ++n;

    return n;
}
} // namespace

// Making an engine takes milliseconds: a sampler of hundreds of voices that turned stretching on made one for
// every voice (a restored state took longer than a host waits). Engines are made for the voices that sound.
TEST (SamplerTimestretch, EnginesAreLentToTheVoicesThatSoundAndNotMadeForEveryVoice)
{
    constexpr int numVoices = 256;
    constexpr int numNotes = 12;
    constexpr int ready = ModulatorSampler::numStretchVoicesReady;
    static_assert (numNotes < ready, "the chord starts on engines made before");

    SamplerRig rig (numVoices);
    const auto names = rig.writeLevels ({ 0.25f }, 44100 * 2);
    std::vector<ZoneSpec> zones;

    // Each note at its zone's root: a pitch shift would make the library's resampler allocate (left alone here).
    for (int i = 0; i < numNotes; ++i)
    {
        ZoneSpec zone;
        zone.file = names[0];
        zone.loKey = zone.hiKey = zone.root = 60 + i;
        zones.push_back (zone);
    }

    rig.sampler->loadSampleMapFromTree (makeMap (zones));

    TimestretchOptions options;
    options.mode = (int) TimestretchOptions::Mode::VoiceStart;
    rig.sampler->setTimestretchOptions (options);
    rig.sampler->setTimestretchRatio (0.5);

    const auto& engines = *rig.sampler->getStretchEngines();
    EXPECT_EQ (engines.getNumEngines(), ready) << "not one per voice";
    EXPECT_EQ (engines.getNumReady(), ready);
    EXPECT_EQ (numVoicesHoldingEngines (*rig.sampler), 0);

    std::vector<MivoEvent> chord;

    for (int i = 0; i < numNotes; ++i)
        chord.push_back (noteOn (60 + i, 100, 0, (uint16_t) (1 + i)));

    MivoEventBuffer first;

    for (const auto& e : chord)
        first.addEvent (e);

    juce::AudioBuffer<float> block (2, SamplerRig::blockSize);
    block.clear();

    {
        RealtimeGuard guard;
        rig.mc.root.renderNextBlock (block, first);
        EXPECT_EQ (guard.report(), RealtimeReport {}) << "lending an engine neither waits nor allocates";
    }

    EXPECT_EQ (numVoicesHoldingEngines (*rig.sampler), numNotes) << "every sounding voice stretches";
    EXPECT_GT (rig.render ({}, 12).getMagnitude (0, 8 * SamplerRig::blockSize, 4 * SamplerRig::blockSize), 1.0f)
        << "the chord sounds once the engines' latency has passed";

    // Taking most of the ready engines asked the loading thread for more.
    EXPECT_TRUE (pumpUntil ([&] { return engines.getNumReady() >= ready; }, 10000));
    EXPECT_EQ (engines.getNumEngines(), numNotes + engines.getNumReady());
    EXPECT_LT (engines.getNumEngines(), numVoices / 4);

    // Ended voices give their engines back.
    for (int i = 0; i < numNotes; ++i)
        rig.render ({ noteOff (60 + i, 0, (uint16_t) (1 + i)) }, 1);

    rig.render ({}, 40);
    EXPECT_EQ (numVoicesHoldingEngines (*rig.sampler), 0);
    EXPECT_EQ (engines.getNumReady(), engines.getNumEngines());
    EXPECT_EQ (rig.report, RealtimeReport {});

    // Off: the ready engines go.
    options.mode = (int) TimestretchOptions::Mode::Disabled;
    rig.sampler->setTimestretchOptions (options);
    EXPECT_EQ (engines.getNumEngines(), 0);
}

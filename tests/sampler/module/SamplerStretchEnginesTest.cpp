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

// Notes away from their zone's root are transposed by the stretch engine: its library rebuilt its resampler
// (allocating) for every new transposition on the audio thread. Notes up to three octaves either way, alone
// and together, at a slower and a faster stretch.
TEST (SamplerTimestretch, NotesAwayFromTheRootStretchWithoutAllocating)
{
    SamplerRig rig (16);
    const auto names = rig.writeLevels ({ 0.25f }, 44100 * 2);

    ZoneSpec zone;
    zone.file = names[0];
    zone.loKey = 24;
    zone.hiKey = 108;
    zone.root = 60;
    rig.sampler->loadSampleMapFromTree (makeMap ({ zone }));

    TimestretchOptions options;
    options.mode = (int) TimestretchOptions::Mode::VoiceStart;
    rig.sampler->setTimestretchOptions (options);

    const std::vector<std::vector<int>> chords = { { 72 }, { 48 }, { 24, 96 }, { 55, 67, 84, 36 } };
    uint16_t id = 1;

    for (double ratio : { 0.5, 1.5 })
    {
        rig.sampler->setTimestretchRatio (ratio);

        for (const auto& chord : chords)
        {
            SCOPED_TRACE (chord.front());
            const uint16_t first = id;

            for (int note : chord)
                rig.render ({ noteOn (note, 100, 0, id++) }, 1);

            const auto out = rig.render ({}, 16);
            EXPECT_GT (out.getMagnitude (0, 8 * SamplerRig::blockSize, 8 * SamplerRig::blockSize), 0.05f) << "the notes sound";

            for (int i = 0; i < (int) chord.size(); ++i)
                rig.render ({ noteOff (chord[(size_t) i], 0, (uint16_t) (first + i)) }, 1);

            rig.render ({}, 20);
        }
    }

    EXPECT_EQ (rig.report, RealtimeReport {});
}

// A restored state of three microphone positions kept 48 engines ready at once, more than a gigabyte with the
// library's buffers: the ready engines are bounded whatever the positions, and the state keeps stretching.
TEST (SamplerTimestretch, AStateOfSeveralMicPositionsKeepsABoundedNumberOfEnginesReady)
{
    SamplerRig rig (64);

    TimestretchOptions options;
    options.mode = (int) TimestretchOptions::Mode::VoiceStart;

    auto state = rig.sampler->exportAsValueTree();
    state.setProperty ("NumChannels", 3, nullptr);
    state.appendChild (options.exportAsValueTree(), nullptr);
    rig.sampler->restoreFromValueTree (state);
    rig.prepare();

    ASSERT_EQ (rig.sampler->getNumMicPositions(), 3);
    EXPECT_TRUE (rig.sampler->getTimestretchOptions().isEnabled());

    const auto& engines = *rig.sampler->getStretchEngines();
    EXPECT_EQ (engines.getNumReady(), ModulatorSampler::maxReadyStretchEngines);
    EXPECT_EQ (engines.getNumEngines(), ModulatorSampler::maxReadyStretchEngines);
    EXPECT_LT (ModulatorSampler::maxReadyStretchEngines, 3 * ModulatorSampler::numStretchVoicesReady);

    // Taking them asks for more, up to the same bound.
    std::vector<std::unique_ptr<timestretch_engine_base>> taken;

    for (int i = 0; i < ModulatorSampler::maxReadyStretchEngines; ++i)
        taken.push_back (rig.sampler->getStretchEngines()->take());

    EXPECT_TRUE (pumpUntil ([&] { return engines.getNumReady() == ModulatorSampler::maxReadyStretchEngines; }, 20000));

    for (auto& e : taken)
        rig.sampler->getStretchEngines()->giveBack (std::move (e));
}

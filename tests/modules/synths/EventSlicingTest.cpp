#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "modules/synths/TestSynthFixtures.h"

#include <cstring>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Every sample's bits, folded into one number (FNV-1a): two renders are sample-exact alike
    exactly when they fold alike (barring a collision). */
struct SampleHash
{
    void add(const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                juce::uint32 bits;
                const float v = b.getSample(c, i);
                std::memcpy(&bits, &v, sizeof(bits));

                for (int k = 0; k < 4; ++k)
                {
                    value ^= (bits >> (8 * k)) & 0xffu;
                    value *= 0x100000001b3ull;
                }
            }
    }

    juce::uint64 value = 0xcbf29ce484222325ull;
};

/** Eight voices of the probe generator (left: the gain values, right: the pitch factor) under
    velocity and an envelope in the gain chain, a time-variant value on top, and velocity and an
    envelope in the pitch chain; the notes start and stop inside blocks, and each block carries
    the given number of controller events (which nothing here reacts to: they only delimit the
    stretches the voices render in). */
juce::uint64 renderScene(int eventsPerBlock, RealtimeReport& report)
{
    constexpr int numVoices = 8, blockSize = 256, numBlocks = 12;
    ProbeRig rig(numVoices, 48000.0, blockSize);
    rig.addGain(new VelocityMod(&rig.mc, "Velocity", numVoices, Modulation::GainMode));
    rig.addGain(new LinearEnvelope(&rig.mc, "Env", numVoices, Modulation::GainMode, 90, 40));
    auto lfo = rig.addGain(new SteppedLfo(&rig.mc, "Lfo", Modulation::GainMode));
    lfo->table = { 1.0f, 0.75f, 0.9f, 0.6f, 0.8f };
    lfo->setIntensity(0.5f);
    auto pitchVelocity = rig.addPitch(new VelocityMod(&rig.mc, "PitchVelocity", numVoices, Modulation::PitchMode));
    pitchVelocity->setIntensity(0.5f);
    auto pitchEnvelope = rig.addPitch(new LinearEnvelope(&rig.mc, "PitchEnv", numVoices, Modulation::PitchMode, 300, 10));
    pitchEnvelope->setIntensity(0.25f);

    MivoEventBuffer events;
    juce::AudioBuffer<float> out(2, blockSize);
    SampleHash hash;

    // Built before the guarded scope: the event buffer keeps its storage.
    std::vector<MivoEvent> blockEvents[numBlocks];

    for (int block = 0; block < numBlocks; ++block)
    {
        auto& list = blockEvents[block];

        for (int i = 0; i < eventsPerBlock; ++i)
        {
            MivoEvent cc(juce::MidiMessage::controllerEvent(1, 2, (7 * i + block) % 128));
            cc.setTimestamp(((i + 1) * blockSize / (eventsPerBlock + 1)) & ~7);
            list.push_back(cc);
        }

        if (block < 4)
            for (int v = 0; v < 2; ++v)
                list.push_back(noteOn(48 + 7 * block + v, 40 + 20 * v + 5 * block, 24 * v + 8 * block, uint16_t(1 + 2 * block + v)));

        if (block == 6 || block == 8)
            for (int v = 0; v < 3; ++v)
                list.push_back(noteOff(48 + 7 * (block - 6 + v) + v % 2, 16 + 40 * v, uint16_t(1 + 2 * (block - 6 + v) + v % 2)));
    }

    {
        RealtimeGuard guard;

        for (auto& list : blockEvents)
        {
            {
                RealtimeGuard::Pause pause;
                events.clear();

                for (const auto& e : list)
                    events.addEvent(e);
            }

            out.clear();
            rig.mc.root.renderNextBlock(out, events);

            RealtimeGuard::Pause pause;
            hash.add(out);
        }

        report = guard.report();
    }

    return hash.value;
}
} // namespace

TEST(ModulatorSynth, EventsDelimitTheVoicesStretchesWithTheSameSamplesAsBefore)
{
    // What this engine renders today. Events change the samples on purpose (values that hold
    // within 0.001 over a stretch become its constant), so the four differ; a change to how the
    // stretches are rendered must keep every one of them.
    struct Case
    {
        int eventsPerBlock;
        juce::uint64 expected;
    };

    const Case cases[] = {
        { 0, 0x96d4da0cff1dac93ull },
        { 1, 0x23a092c24f3b2259ull },
        { 8, 0x40233428e6b7a00bull },
        { 32, 0x04d276244bf9e67aull },
    };

    for (const auto& c : cases)
    {
        RealtimeReport report;
        const auto hash = renderScene(c.eventsPerBlock, report);
        EXPECT_EQ(hash, c.expected) << c.eventsPerBlock << " events per block: 0x" << std::hex << hash;

        if (RealtimeGuard::isAvailable())
            EXPECT_EQ(report, RealtimeReport {}) << c.eventsPerBlock << " events per block";
    }
}

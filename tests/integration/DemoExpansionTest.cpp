// The product's main job on small material: an expansion pack built the way the demo builds it
// (a drum kit's description -> SFZ -> the product's importer -> sample map and monolith), installed
// where the plug-in looks, played through the VST3 bundle in the test host.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "tools/TinyKit.h"

#include "controller/files/FrontendHandler.h"
#include "pools/expansion/ExpansionHandler.h"
#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/OnsetCheck.h"
#include "tools/expansion/PluginState.h"
#include "tools/expansion/SyntheticKit.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace mivo;
using namespace mivo::expansion;

constexpr double rate = 48000.0;

using test::Hit;

struct DemoExpansionTest : public ::testing::Test
{
    void SetUp() override { kit.install(temp.folder); }

    /** Plays the MIDI file as the demo does: the state restored, then an offline bounce (voices wait
        for their streams) from the first block on, without pre-roll. The host's output lines. */
    juce::StringArray runHostOnBundleWithState(const juce::File& state, const juce::File& midi, const juce::File& wav,
                                               int& exitCode)
    {
        return test::runHostOnBundle({ "--rate", juce::String(rate), "--block", "512", "--load-state", state.getFullPathName(),
                                       "--offline", "--midi", midi.getFullPathName(), "--wav", wav.getFullPathName() },
                                     exitCode);
    }

    /** Renders the MIDI file with the map selected (and the effects in the slots) through a
        restored plug-in state; the WAV's audio. */
    juce::AudioBuffer<float> render(const juce::File& midi, const juce::String& mapReference, juce::StringArray& output,
                                    const std::vector<EffectChoice>& effects = {})
    {
        const auto state = temp.folder.getChildFile("state.bin");
        const auto written = PluginState::writeWithSampleMap(mapReference, state, true, effects);
        EXPECT_TRUE(written.wasOk()) << written.getErrorMessage();

        const auto wav = temp.folder.getChildFile("render.wav");
        int exitCode = -1;
        output = runHostOnBundleWithState(state, midi, wav, exitCode);
        EXPECT_EQ(exitCode, 0) << output.joinIntoString("\n");
        return test::readWav(wav);
    }

    test::ScopedTempFolder temp;
    test::InstalledTinyKit kit;
};
} // namespace

TEST_F(DemoExpansionTest, TheSelectedMapPlaysEveryNoteAtItsTime)
{
    // Sixteenths at 120 bpm over the four instruments, with rests; the first one in the very first block.
    std::vector<Hit> hits;

    for (int step = 0; step < 24; ++step)
        if (step % 6 != 5)
            hits.push_back({ step * 0.125, 36 + step % 4, 100 });

    const auto midi = temp.folder.getChildFile("groove.mid");
    test::writeHitsMidi(midi, hits);

    juce::StringArray output;
    const auto audio = render(midi, "{EXP::Tiny Drums}Tiny Kit", output);
    ASSERT_GT(audio.getNumSamples(), (int) (3.0 * rate));
    EXPECT_TRUE(output.joinIntoString("\n").contains("state restored: ")) << output.joinIntoString("\n");

    const auto result = OnsetCheck::compare(audio, rate, OnsetCheck::readNoteOnTimes(midi));
    EXPECT_TRUE(result.passes(1.0, 1.0)) << result.describe() << "\n" << output.joinIntoString("\n");
}

TEST_F(DemoExpansionTest, AStateNamingAMapThatIsNotInstalledIsRefusedBeforeAnythingPlays)
{
    const auto r = PluginState::writeWithSampleMap("{EXP::Tiny Drums}No Such Kit", temp.folder.getChildFile("s.bin"));
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.getErrorMessage().contains("has no zones")) << r.getErrorMessage();
    EXPECT_FALSE(temp.folder.getChildFile("s.bin").exists());
}

TEST_F(DemoExpansionTest, VelocityPicksTheLayerAndKeysWithoutZonesStaySilent)
{
    // The kick's layers peak at 0.25, 0.5 and 0.75 and split at velocities 41/42 and 84/85: two
    // hits one velocity step apart differ by the layers' ratio, whatever the plug-in's velocity
    // curve does to the gain. Then a note the map does not hold.
    const std::vector<Hit> hits = { { 0.2, 36, 84 }, { 1.0, 36, 85 }, { 1.8, 36, 41 }, { 2.6, 90, 127 } };
    const auto midi = temp.folder.getChildFile("layers.mid");
    test::writeHitsMidi(midi, hits);

    juce::StringArray output;
    const auto audio = render(midi, "{EXP::Tiny Drums}Tiny Kit", output);
    ASSERT_GT(audio.getNumSamples(), (int) (3.2 * rate));

    auto peakAround = [&](double t) {
        const int start = (int) (t * rate);
        const int length = (int) (0.5 * rate);
        return juce::jmax(audio.getMagnitude(0, start, length), audio.getMagnitude(1, start, length));
    };

    const float middle = peakAround(0.2), loud = peakAround(1.0), soft = peakAround(1.8);
    ASSERT_GT(soft, 1.0e-3f) << output.joinIntoString("\n");

    const auto layerRatio = SyntheticKit::getLayerPeak(2) / SyntheticKit::getLayerPeak(1);
    EXPECT_NEAR(loud / middle, layerRatio, 0.1f * layerRatio) << soft << " " << middle << " " << loud;
    EXPECT_LT(soft, middle);
    EXPECT_LT(peakAround(2.6), 1.0e-4f);
}

TEST_F(DemoExpansionTest, AStateSavedByTheHostStillNamesTheMapAndPlaysItAgain)
{
    const auto first = temp.folder.getChildFile("first.bin");
    ASSERT_TRUE(PluginState::writeWithSampleMap("{EXP::Tiny Drums}Tiny Kit", first).wasOk());

    // The host restores the chunk, plays, and saves the plug-in's state again, as a project save does.
    const auto saved = temp.folder.getChildFile("saved.bin");
    int exitCode = -1;
    const auto output = test::runHostOnBundle({ "--seconds", "0.1", "--load-state", first.getFullPathName(), "--save-state",
                                                saved.getFullPathName() },
                                              exitCode);
    ASSERT_EQ(exitCode, 0) << output.joinIntoString("\n");
    ASSERT_TRUE(saved.existsAsFile());

    juce::MemoryBlock chunk;
    ASSERT_TRUE(saved.loadFileAsData(chunk));
    const auto tree = juce::ValueTree::readFromData(chunk.getData(), chunk.getSize());
    const auto sampler = tree.getChildWithName("Modules").getChildWithProperty("ID", "Sampler");
    ASSERT_TRUE(sampler.isValid()) << tree.toXmlString();
    EXPECT_EQ(sampler["SampleMapID"].toString(), "{EXP::Tiny Drums}Tiny Kit");
    EXPECT_EQ((int) sampler["OneShot"], 1);

    // That chunk plays the map.
    const std::vector<Hit> hits = { { 0.2, 36, 100 }, { 0.6, 38, 100 } };
    const auto midi = temp.folder.getChildFile("two.mid");
    test::writeHitsMidi(midi, hits);
    const auto wav = temp.folder.getChildFile("again.wav");
    runHostOnBundleWithState(saved, midi, wav, exitCode);
    ASSERT_EQ(exitCode, 0);

    const auto audio = test::readWav(wav);
    const auto result = OnsetCheck::compare(audio, rate, OnsetCheck::readNoteOnTimes(midi));
    EXPECT_TRUE(result.passes(1.0, 1.0)) << result.describe();
}

TEST_F(DemoExpansionTest, TheEffectsPickedInTheStateRingOnAfterTheLastNote)
{
    const std::vector<Hit> hits = { { 0.2, 36, 110 }, { 0.5, 38, 110 } };
    const auto midi = temp.folder.getChildFile("two.mid");
    test::writeHitsMidi(midi, hits);

    EffectChoice reverb;
    ASSERT_TRUE(EffectChoice::parse("Reverb:Mix=0.5,Size=0.9,Damping=0.3", reverb).wasOk());

    juce::StringArray output;
    const auto dry = render(midi, "{EXP::Tiny Drums}Tiny Kit", output);
    const auto wet = render(midi, "{EXP::Tiny Drums}Tiny Kit", output, { reverb });
    ASSERT_EQ(wet.getNumSamples(), dry.getNumSamples()) << output.joinIntoString("\n");

    const auto d = TailLevel::measure(dry, rate, 0.5);
    const auto w = TailLevel::measure(wet, rate, 0.5);
    EXPECT_GT(w.leveldB, d.leveldB + 6.0f) << "wet: " << w.describe() << "; dry: " << d.describe();
    EXPECT_GT(w.decaySeconds, d.decaySeconds) << "wet: " << w.describe() << "; dry: " << d.describe();

    // The effect plays the notes too (its wash may hide an onset).
    EXPECT_GT(OnsetCheck::compare(wet, rate, OnsetCheck::readNoteOnTimes(midi)).numMatched, 0);

    // A slot asked for an effect the product does not have is refused before anything plays.
    EffectChoice unknown;
    ASSERT_TRUE(EffectChoice::parse("Flanger", unknown).wasOk());
    auto r = PluginState::writeWithSampleMap("{EXP::Tiny Drums}Tiny Kit", temp.folder.getChildFile("x.bin"), true, { unknown });
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.getErrorMessage().contains("cannot load \"Flanger\"")) << r.getErrorMessage();

    ASSERT_TRUE(EffectChoice::parse("Reverb:Loudness=1", unknown).wasOk());
    r = PluginState::writeWithSampleMap("{EXP::Tiny Drums}Tiny Kit", temp.folder.getChildFile("x.bin"), true, { unknown });
    EXPECT_TRUE(r.getErrorMessage().contains("has no parameter \"Loudness\" (it has Mix, Damping, Width, Size)"))
        << r.getErrorMessage();
    EXPECT_FALSE(temp.folder.getChildFile("x.bin").exists());
}

// Hosts deactivate and activate every plug-in before each export: the second export in a row
// starts in digital silence, with the effect of the first one still ringing or with its notes still
// sounding, and the next note plays.
TEST_F(DemoExpansionTest, AnExportAfterADeactivationStartsFromSilence)
{
    const std::vector<Hit> hits = { { 0.05, 36, 110 }, { 0.2, 38, 110 } };
    const auto midi = temp.folder.getChildFile("two.mid");
    test::writeHitsMidi(midi, hits);

    EffectChoice reverb;
    ASSERT_TRUE(EffectChoice::parse("Reverb:Mix=0.5,Size=0.9,Damping=0.3", reverb).wasOk());

    struct Case
    {
        const char* name;
        std::vector<EffectChoice> effects;
        const char* soundingStep; // what sounds when the host deactivates
    };

    const Case cases[] = {
        { "the reverb ringing", { reverb }, "render 100" },
        { "a note still sounding", {}, "render 20 36" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto state = temp.folder.getChildFile("state.bin");
        const auto written = PluginState::writeWithSampleMap("{EXP::Tiny Drums}Tiny Kit", state, false, c.effects);
        ASSERT_TRUE(written.wasOk()) << written.getErrorMessage();

        const auto steps = temp.folder.getChildFile("steps.txt");
        ASSERT_TRUE(steps.replaceWithText(juce::StringArray { "play", "wait-play", c.soundingStep, "reactivate", "render 500",
                                                              "render 300 38" }
                                              .joinIntoString("\n")));

        int exitCode = -1;
        const auto output = test::runHostOnBundle({ "--rate", juce::String(rate), "--block", "512", "--load-state",
                                                    state.getFullPathName(), "--offline", "--midi", midi.getFullPathName(),
                                                    "--tail", "0.1", "--ui", steps.getFullPathName() },
                                                  exitCode);
        const auto all = output.joinIntoString("\n");
        ASSERT_EQ(exitCode, 0) << all;

        juce::StringArray renders;

        for (const auto& l : output)
            if (l.startsWith("render: "))
                renders.add(l);

        ASSERT_EQ(renders.size(), 3) << all;
        EXPECT_TRUE(renders[0].contains(", peak ")) << "sounding before: " << renders[0];
        EXPECT_TRUE(output.contains("reactivated: rate=48000 block=512")) << all;
        EXPECT_EQ(renders[1], "render: 24000 samples, digital silence") << all;
        EXPECT_TRUE(renders[2].startsWith("render: 14400 samples, note 38, peak ")) << renders[2];
    }
}

// The conformance run's own deactivation check, on an instrument that has something to sound.
TEST_F(DemoExpansionTest, TheConformanceRunFindsHeldNotesSilencedByADeactivation)
{
    const auto state = temp.folder.getChildFile("state.bin");
    ASSERT_TRUE(PluginState::writeWithSampleMap("{EXP::Tiny Drums}Tiny Kit", state, false).wasOk());

    const std::vector<Hit> hits = { { 0.05, 36, 110 } };
    const auto midi = temp.folder.getChildFile("one.mid");
    test::writeHitsMidi(midi, hits);

    // The state's map is ready once the first render has played it (offline, which waits for it).
    int exitCode = -1;
    const auto output = test::runHostOnBundle({ "--rate", juce::String(rate), "--block", "512", "--load-state",
                                                state.getFullPathName(), "--offline", "--midi", midi.getFullPathName(),
                                                "--tail", "0.1", "--conformance" },
                                              exitCode);
    const auto all = output.joinIntoString("\n");
    EXPECT_EQ(exitCode, 0) << all;
    EXPECT_TRUE(output.contains("conformance reset on deactivation: ok")) << all;
}

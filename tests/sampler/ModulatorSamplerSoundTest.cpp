/*
 * Builds sample maps over short WAV files, loads them through a test controller and checks how the
 * resulting zones compute gains, ranges, states and envelopes. Most tests start from a fixture
 * that writes the audio, sets the properties on the map's tree and loads it, in that order. The
 * tree stays shared with the loaded zone, so a test can edit the tree and read the effect from the
 * zone, or edit the zone and read the tree. Other tests hand a value straight to the zone, or load
 * maps of missing or multiple files.
 */
#include "MapTestHost.h"

#include "common/RealtimeGuard.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;
namespace ids = SamplePropertyIds;

namespace
{
/** One zone over a.wav (10000 frames), with extra properties set before it is built. */
struct OneZone
{
    // The audio must be on disk before the map loads, because a zone whose file is absent at that
    // point reports itself as missing and accepts no note.
    explicit OneZone (const juce::NamedValueSet& properties = {}, int numFrames = 10000)
    {
        writeWav (mc.samples().getChildFile ("a.wav"), numFrames);
        tree = makeSingleFileMap ({ "a.wav" });

        for (auto& p : properties)
            tree.getChild (0).setProperty (p.name, p.value, nullptr);

        mc.map().loadFromValueTree (tree);
    }

    ModulatorSamplerSound& zone() { return *mc.host.getZone (0); }

    MapTestController mc;
    // A juce::ValueTree is a counted handle on shared data, so this is the very element the zone
    // works with: writing to it here changes the zone, and edits made by the zone can be read back
    // from it.
    juce::ValueTree tree;
};
} // namespace

TEST (ModulatorSamplerSound, GainPanAndPitchFollowTheirProperties)
{
    OneZone z;
    auto& zone = z.zone();

    struct Case { juce::Identifier id; int value; float gain, left, right; double pitch; };
    // The rows build on each other, since the zone is not reset between them: after the second row
    // the volume stays at -6 dB, so the later rows keep a gain of 10^(-6/20), about 0.501. At -100
    // the gain must be a true zero, because 10^(-100/20) = 0.00001 would miss the tolerance.
    // Panning hard right gives sqrt(2) so that the centre stays at 1. Pitch is in cents.
    const Case cases[] = {
        { ids::Volume, -100, 0.0f, 1.0f, 1.0f, 1.0 },
        { ids::Volume, -6, std::pow (10.0f, -0.3f), 1.0f, 1.0f, 1.0 },
        { ids::Pan, 100, std::pow (10.0f, -0.3f), 0.0f, juce::MathConstants<float>::sqrt2, 1.0 },
        { ids::Pan, 0, std::pow (10.0f, -0.3f), 1.0f, 1.0f, 1.0 },
        { ids::Pitch, 100, std::pow (10.0f, -0.3f), 1.0f, 1.0f, std::pow (2.0, 100.0 / 1200.0) },
    };

    for (const auto& c : cases)
    {
        zone.updateInternalData (c.id, c.value);
        EXPECT_NEAR (zone.getPropertyVolume(), c.gain, 1e-6) << c.id.toString() << " " << c.value;
        EXPECT_NEAR (zone.getBalanceGain (false), c.left, 1e-6) << c.id.toString() << " " << c.value;
        EXPECT_NEAR (zone.getBalanceGain (true), c.right, 1e-6) << c.id.toString() << " " << c.value;
        EXPECT_NEAR (zone.getPropertyPitch(), c.pitch, 1e-9) << c.id.toString() << " " << c.value;
    }
}

TEST (ModulatorSamplerSound, VelocityCrossfadesAreLinearSteps)
{
    {
        // The upper fade covers the top 27 steps below 127, so it starts at 100 and falls as (127
        // - velocity) / 27: velocity 109 gives 18 / 27 and 126 gives 1 / 27. Velocity 127 itself
        // is expected at full gain.
        OneZone z ({ { ids::LoVel, 0 }, { ids::HiVel, 127 }, { ids::UpperVelocityXFade, 27 } });
        auto& zone = z.zone();
        const std::pair<int, float> cases[] = { { 99, 1.0f }, { 100, 1.0f }, { 109, 2.0f / 3.0f }, { 126, 1.0f / 27.0f }, { 127, 1.0f } };

        for (auto [velocity, gain] : cases)
            EXPECT_NEAR (zone.getVelocityXFadeGain (velocity), gain, 1e-6) << velocity;
    }

    {
        // The lower fade rises from the low velocity as (velocity - 20) / 10, so 20 is silent
        // although it still belongs to the zone, 25 gives 0.5 and 30 reaches full gain.
        OneZone z ({ { ids::LoVel, 20 }, { ids::LowerVelocityXFade, 10 } });
        auto& zone = z.zone();
        const std::pair<int, float> cases[] = { { 20, 0.0f }, { 25, 0.5f }, { 30, 1.0f } };

        for (auto [velocity, gain] : cases)
            EXPECT_NEAR (zone.getVelocityXFadeGain (velocity), gain, 1e-6) << velocity;

        EXPECT_FALSE (zone.appliesToVelocity (19));
        EXPECT_TRUE (zone.appliesToVelocity (127));
    }

    OneZone plain;
    // Without fades the gain has to be exactly 1, hence the comparison without a tolerance.
    for (int v = 0; v < 128; ++v)
        ASSERT_EQ (plain.zone().getVelocityXFadeGain (v), 1.0f);
}

TEST (ModulatorSamplerSound, AHighVelocityBelowTheRangeLeavesOneVelocity)
{
    OneZone z ({ { ids::LoVel, 40 }, { ids::HiVel, 90 } });
    // The new upper limit of 10 lies below the lower limit of 40. The lower limit has to give way,
    // which leaves the range 10 to 10 rather than an empty or reversed one.
    z.zone().updateInternalData (ids::HiVel, 10);

    for (int v = 0; v < 128; ++v)
        EXPECT_EQ (z.zone().appliesToVelocity (v), v == 10) << v;
}

TEST (ModulatorSamplerSound, WidePitchRangesKeepTheWholeSampleInMemory)
{
    // The highest key is 40 semitones above the root, so the fastest playback ratio is 2^(40/12),
    // about 10.1. The file is long enough not to fit the normal preload, as the narrow zone below
    // shows with the same length.
    OneZone z ({ { ids::Root, 60 }, { ids::HiKey, 100 }, { ids::LoKey, 40 } }, 30000);
    EXPECT_NEAR (z.zone().getMaxPitchRatio(), std::pow (2.0, 40.0 / 12.0), 1e-9);
    EXPECT_TRUE (z.zone().getReferenceToSound()->isEntireSampleLoaded());

    // Twelve semitones above the root give a ratio of just 2, which leaves the sample partly
    // loaded.
    OneZone narrow ({ { ids::Root, 60 }, { ids::HiKey, 72 } }, 30000);
    EXPECT_FALSE (narrow.zone().getReferenceToSound()->isEntireSampleLoaded());
}

TEST (ModulatorSamplerSound, MissingFilesNeverStartAVoice)
{
    MapTestController mc;
    mc.map().loadFromValueTree (makeSingleFileMap ({ "not-there.wav" }));
    // A missing file does not remove the zone from the map; it stays and can be inspected.
    ASSERT_EQ (mc.host.getNumZones(), 1);

    auto& zone = *mc.host.getZone (0);
    EXPECT_FALSE (zone.allFilesExistOnDisk());
    // Note 36 is a key that the first zone of such a map accepts when its file is present, so the
    // refusal comes from the missing file and not from the key range.
    EXPECT_FALSE (zone.appliesToNote (36));
    EXPECT_EQ (zone.getPropertyAsString (ids::SampleState), "Missing");
}

TEST (ModulatorSamplerSound, PurgingAndNormalisation)
{
    OneZone z ({ { ids::Normalized, true } });
    auto& zone = z.zone();

    // The ramp's peak is 1000 / 32768.
    EXPECT_NEAR (zone.getNormalizationGain(), 32768.0f / 1000.0f, 0.05f);
    // Despite its name the property holds the gain that lifts the peak to full scale, about 32.77,
    // and not the peak itself. The zone writes it back into the shared tree.
    EXPECT_NEAR ((float) z.tree.getChild (0)[ids::NormalizedPeak], 32768.0f / 1000.0f, 0.05f);

    // Purging changes the zone and the sound it refers to together, and clearing it lets the same
    // zone accept its note again without a reload of the map.
    zone.setPurged (true);
    EXPECT_FALSE (zone.appliesToNote (36));
    EXPECT_TRUE (zone.getReferenceToSound()->isPurged());
    EXPECT_EQ (zone.getPropertyAsString (ids::SampleState), "Purged");
    zone.setPurged (false);
    EXPECT_TRUE (zone.appliesToNote (36));
}

TEST (ModulatorSamplerSound, SelectionByPattern)
{
    MapTestController mc;
    juce::StringArray names { "piano_soft_c3.wav", "piano_loud_c3.wav", "piano_soft_d3.wav", "organ_soft_c3.wav" };

    for (auto& n : names)
        writeWav (mc.samples().getChildFile (n), 500);

    mc.map().loadFromValueTree (makeSingleFileMap (names));
    ModulatorSamplerSound::SelectionSet selection;

    // Sorting makes the result independent of the order of selection, so the expected lists have
    // to be written in sorted order. Entries whose object is gone are skipped.
    auto selectedNames = [&]
    {
        juce::StringArray s;
        for (auto& w : selection)
            if (auto* z = w.get())
                s.add (z->getPropertyAsString (ids::FileName).fromLastOccurrenceOf ("/", false, false));
        s.sort (false);
        return s;
    };

    // A pattern is searched in the zone's whole path, and that runs through the test process's
    // randomly named home folder: "[^/]*$" holds a word to the file name, so a folder named like
    // "mivo-test-home-Xc3abc" cannot match it.
    const auto inName = [] (const juce::String& word) { return word + "[^/]*$"; };

    ModulatorSamplerSound::selectSoundsByRegex (inName ("piano"), mc.host, selection);
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "piano_loud_c3.wav", "piano_soft_c3.wav", "piano_soft_d3.wav" }));

    // The prefix "sub:" takes matches out of the current selection, whereas a pattern without a
    // prefix replaces the selection.
    ModulatorSamplerSound::selectSoundsByRegex ("sub:" + inName ("loud"), mc.host, selection);
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "piano_soft_c3.wav", "piano_soft_d3.wav" }));

    ModulatorSamplerSound::selectSoundsByRegex (inName ("organ"), mc.host, selection);
    // Both words joined by "&" must match, so piano_soft_d3 is left out. The organ file matches
    // too but is already selected, and it must not appear twice.
    ModulatorSamplerSound::selectSoundsByRegex ("add:" + inName ("soft") + "&" + inName ("c3"), mc.host, selection);
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "organ_soft_c3.wav", "piano_soft_c3.wav" }));

    // The folder is part of what is searched.
    ModulatorSamplerSound::selectSoundsByRegex (mc.samples().getFileName() + "/piano_soft", mc.host, selection);
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "piano_soft_c3.wav", "piano_soft_d3.wav" }));

    // An invalid expression must empty the selection, not leave the two zones of the previous
    // search in it.
    ModulatorSamplerSound::selectSoundsByRegex ("([", mc.host, selection);
    EXPECT_EQ (selection.getNumSelected(), 0);
}

TEST (ModulatorSamplerSound, EnvelopesAreCreatedAndDroppedWithTheirText)
{
    OneZone z;
    auto& zone = z.zone();
    SampleLookupTable curve;
    curve.replaceCurvePoints (juce::Array<Table::CurvePoint> { Table::CurvePoint { 0.0f, 0.25f, 0.5f }, Table::CurvePoint { 1.0f, 0.25f, 0.5f } });

    // Only the tree is written. The zone has to react within this call, because the envelope is
    // fetched on the next line.
    z.tree.getChild (0).setProperty (ids::GainTable, curve.exportAsText(), nullptr);
    ASSERT_NE (zone.getEnvelope (SamplerEnvelopeTable::Gain), nullptr);
    // One lookup value stands for 32 frames, plus one for the end: 10000 / 32 is 312 in integer
    // division, so 313.
    EXPECT_EQ (zone.getEnvelope (SamplerEnvelopeTable::Gain)->getNumLookupValues(), 10000 / 32 + 1);
    EXPECT_NEAR (zone.getEnvelope (SamplerEnvelopeTable::Gain)->getValue (100.0), 0.5f, 1e-4);

    z.tree.getChild (0).setProperty (ids::GainTable, "", nullptr);
    EXPECT_EQ (zone.getEnvelope (SamplerEnvelopeTable::Gain), nullptr);
}

TEST (ModulatorSamplerSound, VoiceReadsNeitherAllocateNorLock)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the guard's hooks are not built into sanitizer builds";

    OneZone z ({ { ids::LoVel, 10 }, { ids::UpperVelocityXFade, 20 }, { ids::Pan, -30 }, { ids::LoopEnabled, true },
                 { ids::LoopStart, 1000 }, { ids::LoopEnd, 3000 } });
    auto& zone = z.zone();
    SampleLookupTable curve;
    curve.addTablePoint (0.3f, 0.7f);
    z.tree.getChild (0).setProperty (ids::PitchTable, curve.exportAsText(), nullptr);
    // Everything that may allocate, including the creation of this envelope, happens before the
    // guard is set up.
    auto* envelope = zone.getEnvelope (SamplerEnvelopeTable::Pitch);
    ASSERT_NE (envelope, nullptr);

    float sum = 0.0f;
    {
        RealtimeGuard guard;

        // The counter serves as note and as velocity. Note 36 passes both checks, so the guarded
        // gain reads run at least once.
        for (int note = 0; note < 128; ++note)
        {
            if (zone.appliesToNote (note) && zone.appliesToVelocity (note))
                sum += zone.getVelocityXFadeGain (note) * zone.getBalanceGain (note % 2 == 0) * zone.getNormalizationGain();

            // Positions go up to 127 * 97 = 12319, so lookups past the 10000 frames of the file
            // are covered as well.
            sum += envelope->getValue ((double) note * 97.0) + zone.getPropertyVolume() + (float) zone.getPropertyPitch();
        }

        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    // Using the sum keeps the guarded reads from being dropped as dead code.
    EXPECT_GT (sum, 0.0f);
}

TEST (ModulatorSamplerSound, EditsWithUndoGoThroughTheElementAndBack)
{
    OneZone z ({ { ids::Volume, -6 } });
    auto& zone = z.zone();
    auto* undo = z.mc.getControlUndoManager();
    // A fresh transaction makes the undo below take back this one edit and nothing earlier.
    undo->beginNewTransaction();

    zone.setSampleProperty (ids::Volume, -40, true);
    EXPECT_EQ ((int) z.tree.getChild (0)[ids::Volume], -40);
    // -40 dB is 10^(-40/20) = 0.01. The cached gain must follow the tree on the edit and again on
    // the undo.
    EXPECT_NEAR (zone.getPropertyVolume(), std::pow (10.0f, -2.0f), 1e-7);

    ASSERT_TRUE (undo->undo());
    EXPECT_EQ ((int) z.tree.getChild (0)[ids::Volume], -6);
    EXPECT_NEAR (zone.getPropertyVolume(), std::pow (10.0f, -0.3f), 1e-6);

    // Without undo nothing is recorded.
    undo->beginNewTransaction();
    zone.setSampleProperty (ids::Pan, 50, false);
    EXPECT_EQ (undo->getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ ((int) z.tree.getChild (0)[ids::Pan], 50);
}

TEST (ModulatorSamplerSound, AnEnvelopeDisplayReadsTheZonesFirstMicrophone)
{
    struct Display : public SamplerEnvelopeTable::WaveformDisplay
    {
        // The reader is owned by the argument and dies on return, so the values needed later are
        // copied out here. A length of -1 means that no reader ever arrived.
        void setEnvelopeReader (std::unique_ptr<juce::AudioFormatReader> r) override
        {
            ASSERT_NE (r, nullptr);
            length = r->lengthInSamples;
            juce::AudioBuffer<float> b (1, 10);
            // The read starts at source frame 1000, which puts frame 1003 at index 3 of the
            // buffer.
            r->read (&b, 0, 10, 1000, true, false);
            frame1003 = b.getSample (0, 3);
        }

        juce::int64 length = -1;
        float frame1003 = 0.0f;
    };

    OneZone z;
    SampleLookupTable curve;
    curve.replaceCurvePoints (juce::Array<Table::CurvePoint> { Table::CurvePoint { 0.0f, 0.25f, 0.5f }, Table::CurvePoint { 1.0f, 0.25f, 0.5f } });
    z.tree.getChild (0).setProperty (ids::GainTable, curve.exportAsText(), nullptr);

    auto* env = z.zone().getEnvelope (SamplerEnvelopeTable::Gain);
    ASSERT_NE (env, nullptr);

    ASSERT_NE (z.mc.getControlUndoManager(), nullptr);
    EXPECT_EQ (env->getUndoManager(), z.mc.getControlUndoManager());

    Display display;
    env->setWaveformDisplay (&display);
    env->rebuildLookupTable();

    EXPECT_EQ (display.length, 10000);
    EXPECT_FLOAT_EQ (display.frame1003, (float) (1003 - 1000) / 32768.0f); // the ramp written into a.wav
    // The display is declared after the zone and is destroyed first, so it must be detached before
    // the envelope is left with a dangling pointer.
    env->setWaveformDisplay (nullptr);
}

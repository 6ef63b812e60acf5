// The wavetable synthesiser: its sounds and root notes, the table position the voices play and
// the displays show, its stored state, its rendering and the list of wavetables it offers.

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"
#include "modules/synths/ProcessorCreation.h"
#include "modules/synths/TestSynthFixtures.h"
#include "modules/synths/wavetable/WavetableMonolith.h"
#include "modules/synths/wavetable/WavetableSynth.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A sound whose tables each hold one constant value, so the output shows which table plays. */
WavetableSound::Ptr constantTables(std::initializer_list<float> values, int rootNote, int size = 64)
{
    juce::AudioSampleBuffer tables(1, size * (int) values.size());
    int t = 0;

    for (float v : values)
        juce::FloatVectorOperations::fill(tables.getWritePointer(0, size * t++), v, size);

    return new WavetableSound(tables, size, rootNote);
}

juce::ReferenceCountedArray<WavetableSound> soundList(std::initializer_list<WavetableSound::Ptr> list)
{
    juce::ReferenceCountedArray<WavetableSound> sounds;

    for (const auto& s : list)
        sounds.add(s.get());

    return sounds;
}

/** A root chain with one wavetable synthesiser "Wavetable" and no gain envelope, at 48 kHz / 512. */
struct WavetableRig
{
    WavetableRig()
    {
        synth = new WavetableSynth(&mc, "Wavetable", 8);
        mc.root.getHandler()->add(synth, nullptr);
        mc.root.prepareToPlay(48000.0, 512);
    }

    /** The last sample of a block that starts the note (after the block, a second one). */
    float playedValue(int note = 60)
    {
        auto first = renderRoot(mc.root, { noteOn(note, 127, 0, 1) }, 256);
        renderRoot(mc.root, { noteOff(note, 0, 1) }, 64);
        return first.getSample(0, 255);
    }

    RootController mc;
    WavetableSynth* synth = nullptr;
};
} // namespace

TEST(WavetableSynth, TheCatalogueMakesOneWithABuiltInSineSoundAtMiddleC)
{
    ProbeRigOf<RootController> rig;
    rig.addProbe();

    auto* created = dynamic_cast<WavetableSynth*>(createAndAddProcessor(&rig.mc.root, "WavetableSynth", -1));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getType(), juce::Identifier("WavetableSynth"));
    EXPECT_EQ(created->getName(), "Wavetable Synthesiser");

    ASSERT_EQ(created->getNumSounds(), 1);
    auto* sine = created->getWavetableSound(0);
    ASSERT_NE(sine, nullptr);
    EXPECT_EQ(sine->getRootNote(), 60);
    EXPECT_EQ(sine->getNumTables(), 1);
    EXPECT_EQ(sine->getSamplesPerTable(), WavetableSynth::builtInTableSize);
    EXPECT_FALSE(sine->isStereo());
    EXPECT_NEAR(sine->getPeaks()[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR(sine->getTableData(0)[WavetableSynth::builtInTableSize / 4], 1.0f, 1.0e-6f);

    for (int index : { -1, 1, 1000 })
        EXPECT_EQ(created->getWavetableSound(index), nullptr) << index;

    const juce::StringArray ids { "HqMode", "TablePosition", "Reversed" };

    for (int i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ(created->getIdentifierForParameterIndex(WavetableSynth::HqMode + i).toString(), ids[i]);
        EXPECT_EQ(created->getParameterIndexForIdentifier(ids[i]), WavetableSynth::HqMode + i);
    }
}

TEST(WavetableSynth, SoundsAreCountedAndReachedByIndexWithTheirRootNotes)
{
    WavetableRig rig;
    juce::ReferenceCountedArray<WavetableSound> sounds;
    sounds.add(constantTables({ 0.1f }, 48));
    sounds.add(constantTables({ 0.5f, 0.6f }, 60));
    sounds.add(constantTables({ 0.9f }, 72));
    rig.synth->setWavetableSounds(sounds);

    ASSERT_EQ(rig.synth->getNumSounds(), 3);
    const int roots[] = { 48, 60, 72 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rig.synth->getWavetableSound(i), sounds[i]);
        EXPECT_EQ(rig.synth->getWavetableSound(i)->getRootNote(), roots[i]);
    }

    // New sounds end the voices of the old ones, which the synthesiser lets go of.
    renderRoot(rig.mc.root, { noteOn(60, 100, 0, 1) });
    ASSERT_EQ(rig.synth->getNumActiveVoices(), 1);
    WavetableSound* previous = sounds[1].get();
    ASSERT_NE(rig.synth->getLastStartedVoice(), nullptr);
    EXPECT_EQ(rig.synth->getLastStartedVoice()->getCurrentlyPlayingSound(), previous);
    rig.synth->setWavetableSounds(soundList({ constantTables({ 0.3f }, 60) }));
    EXPECT_EQ(rig.synth->getNumActiveVoices(), 0);
    EXPECT_EQ(previous->getReferenceCount(), 1) << "only the test holds it now";
    rig.synth->setWavetableSounds(sounds);

    // Another kind of sound is counted but is no wavetable sound.
    rig.synth->addSound(new AllNotes());
    EXPECT_EQ(rig.synth->getNumSounds(), 4);
    EXPECT_EQ(rig.synth->getWavetableSound(3), nullptr);
}

TEST(WavetableSynth, TwoPositionValuesCombineAsOneMinusAbPlusOneMinusBa)
{
    struct Case
    {
        float a, b, expected;
    };

    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },   { 0.0f, 0.3f, 0.3f },   { 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 1.0f },
        { 1.0f, 0.3f, 0.7f },   { 1.0f, 1.0f, 0.0f },   { 0.5f, 0.2f, 0.5f }, { 0.25f, 0.5f, 0.5f },
        { 0.2f, 0.4f, 0.44f },  { 0.4f, 0.2f, 0.44f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR(WavetableSynth::combinePositions(c.a, c.b), c.expected, 1.0e-6f) << c.a << " " << c.b;

    // The synthesiser's own values: the reverse value mirrors the table position.
    WavetableRig rig;
    struct Attributes
    {
        float position, reversed, expectedPosition, expectedReverse, played;
    };

    const Attributes attributes[] = {
        { 0.25f, 0.0f, 0.25f, 0.0f, 0.25f },
        { 0.25f, 1.0f, 0.25f, 1.0f, 0.75f },
        { 0.9f, 0.7f, 0.9f, 1.0f, 0.1f },     // reverse is 0 or 1
        { 1.5f, 0.2f, 1.0f, 0.0f, 1.0f },     // positions are clamped
        { -3.0f, 1.0f, 0.0f, 1.0f, 1.0f },
    };

    for (const auto& c : attributes)
    {
        rig.synth->setAttribute(WavetableSynth::TablePosition, c.position, juce::dontSendNotification);
        rig.synth->setAttribute(WavetableSynth::Reversed, c.reversed, juce::dontSendNotification);
        EXPECT_FLOAT_EQ(rig.synth->getAttribute(WavetableSynth::TablePosition), c.expectedPosition) << c.position;
        EXPECT_FLOAT_EQ(rig.synth->getAttribute(WavetableSynth::Reversed), c.expectedReverse) << c.reversed;
        EXPECT_NEAR(rig.synth->getPlayedTablePosition(), c.played, 1.0e-6f) << c.position << " " << c.reversed;
    }

    // Not-a-number changes nothing.
    rig.synth->setAttribute(WavetableSynth::TablePosition, std::nanf(""), juce::dontSendNotification);
    EXPECT_FLOAT_EQ(rig.synth->getTablePosition(), 0.0f);
}

TEST(WavetableSynth, VoicesPlayTheTableAtTheSamePositionTheDisplaysShow)
{
    WavetableRig rig;
    rig.synth->setWavetableSounds(soundList({ constantTables({ 0.0f, 0.2f, 0.4f, 0.6f, 0.8f }, 60) }));

    struct Case
    {
        float position, reversed, expected;
    };

    // Five tables: position x plays table 4x, fractions crossfade the two neighbours.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.8f }, { 0.5f, 0.0f, 0.4f }, { 0.125f, 0.0f, 0.1f },
        { 0.0f, 1.0f, 0.8f }, { 0.25f, 1.0f, 0.6f }, { 1.0f, 1.0f, 0.0f },
    };

    for (bool hq : { true, false })
    {
        rig.synth->setAttribute(WavetableSynth::HqMode, hq ? 1.0f : 0.0f, juce::dontSendNotification);

        for (const auto& c : cases)
        {
            rig.synth->setAttribute(WavetableSynth::TablePosition, c.position, juce::dontSendNotification);
            rig.synth->setAttribute(WavetableSynth::Reversed, c.reversed, juce::dontSendNotification);
            EXPECT_NEAR(rig.playedValue(), c.expected, 1.0e-5f) << c.position << " " << c.reversed << " hq " << hq;
        }
    }
}

TEST(WavetableSynth, ANotePlaysOnlyTheSoundWithTheNearestRootNote)
{
    WavetableRig rig;
    rig.synth->setWavetableSounds(soundList({ constantTables({ 0.1f }, 48), constantTables({ 0.9f }, 72) }));

    const std::pair<int, float> cases[] = { { 30, 0.1f }, { 50, 0.1f }, { 59, 0.1f }, { 60, 0.1f }, // equal: the first
                                            { 61, 0.9f }, { 72, 0.9f }, { 127, 0.9f } };

    for (const auto& c : cases)
        EXPECT_NEAR(rig.playedValue(c.first), c.second, 1.0e-6f) << c.first;

    rig.synth->clearSounds();
    EXPECT_EQ(rig.playedValue(60), 0.0f) << "without sounds nothing plays";
}

TEST(WavetableSynth, TheSineSoundsAtTheNotesFrequencyInsideTheRealtimeGuard)
{
    WavetableRig rig;
    constexpr int blockSize = 512, numBlocks = 8;
    juce::AudioBuffer<float> all(2, blockSize * numBlocks);
    juce::AudioBuffer<float> out(2, blockSize);
    MivoEventBuffer none;

    const std::pair<int, double> notes[] = { { 69, 440.0 }, { 57, 220.0 }, { 93, 1760.0 } };

    for (const auto& note : notes)
        for (bool hq : { true, false })
        {
            rig.synth->setAttribute(WavetableSynth::HqMode, hq ? 1.0f : 0.0f, juce::dontSendNotification);
            rig.mc.root.resetAllVoices();
            all.clear();
            MivoEventBuffer start;
            start.addEvent(noteOn(note.first, 127, 0, 1));

            {
                RealtimeGuard guard;

                for (int b = 0; b < numBlocks; ++b)
                {
                    out.clear();
                    rig.mc.root.renderNextBlock(out, b == 0 ? start : none);

                    RealtimeGuard::Pause pause;
                    for (int c = 0; c < 2; ++c)
                        all.copyFrom(c, b * blockSize, out, c, 0, blockSize);
                }

                if (RealtimeGuard::isAvailable())
                    MIVO_EXPECT_REALTIME_SAFE(guard);
            }

            // A sine of full scale in both channels, to well below the noise of the table.
            double largestError = 0.0;

            for (int i = 0; i < all.getNumSamples(); ++i)
            {
                const double expected = std::sin(juce::MathConstants<double>::twoPi * note.second * (double) i / 48000.0);
                largestError = std::max(largestError, std::abs((double) all.getSample(0, i) - expected));
                ASSERT_EQ(all.getSample(0, i), all.getSample(1, i)) << i;
            }

            EXPECT_LT(largestError, hq ? 1.0e-4 : 1.0e-3) << "note " << note.first << " hq " << hq;
        }
}

TEST(WavetableSynth, APositionChangedWhileANotePlaysGlidesOverOneBlock)
{
    WavetableRig rig;
    rig.synth->setWavetableSounds(soundList({ constantTables({ 0.0f, 1.0f }, 60) }));
    constexpr int blockSize = 64;
    juce::AudioBuffer<float> first(2, blockSize), second(2, blockSize), third(2, blockSize);
    MivoEventBuffer start, none;
    start.addEvent(noteOn(60, 127, 0, 1));

    {
        RealtimeGuard guard;
        first.clear();
        rig.mc.root.renderNextBlock(first, start);
        rig.synth->setAttribute(WavetableSynth::TablePosition, 1.0f, juce::dontSendNotification);
        second.clear();
        rig.mc.root.renderNextBlock(second, none);
        third.clear();
        rig.mc.root.renderNextBlock(third, none);

        if (RealtimeGuard::isAvailable())
            MIVO_EXPECT_REALTIME_SAFE(guard);
    }

    for (int i = 0; i < blockSize; ++i)
    {
        EXPECT_EQ(first.getSample(0, i), 0.0f) << i;
        EXPECT_NEAR(second.getSample(0, i), (float) (i + 1) / (float) blockSize, 1.0e-5f) << i;
        EXPECT_NEAR(third.getSample(0, i), 1.0f, 1.0e-6f) << i;
    }
}

TEST(WavetableSynth, CubicReadsFollowTheFourPointFormula)
{
    struct Case
    {
        float ym1, y0, y1, y2, t, expected;
    };

    const Case cases[] = {
        { 0.0f, 1.0f, 2.0f, 3.0f, 0.5f, 1.5f },   // a line stays a line
        { 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f },   // symmetric step
        { 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, -0.125f },
        { 5.0f, -2.0f, 7.0f, 1.0f, 0.0f, -2.0f }, // the ends are the samples
        { 5.0f, -2.0f, 7.0f, 1.0f, 1.0f, 7.0f },
        { 0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 0.0f + 0.25f * (0.5f + 0.25f * (2.0f + 0.25f * -1.5f)) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR(WavetableSynth::interpolateCubic(c.ym1, c.y0, c.y1, c.y2, c.t), c.expected, 1.0e-6f)
            << c.ym1 << " " << c.y0 << " " << c.y1 << " " << c.y2 << " " << c.t;

    // Table reads wrap from the last sample to the first.
    const float table[] = { 0.0f, 1.0f, 2.0f, 3.0f };
    EXPECT_NEAR(WavetableSynth::readTable(table, 4, 3.5, false), 1.5f, 1.0e-6f);
    EXPECT_NEAR(WavetableSynth::readTable(table, 4, 3.5, true), WavetableSynth::interpolateCubic(2.0f, 3.0f, 0.0f, 1.0f, 0.5f), 1.0e-6f);
    EXPECT_NEAR(WavetableSynth::readTable(table, 4, 0.25, true), WavetableSynth::interpolateCubic(3.0f, 0.0f, 1.0f, 2.0f, 0.25f), 1.0e-6f);
}

TEST(WavetableSynth, ItsValuesSurviveAStateRoundTrip)
{
    WavetableRig rig;
    rig.synth->setAttribute(WavetableSynth::HqMode, 0.0f, juce::dontSendNotification);
    rig.synth->setAttribute(WavetableSynth::TablePosition, 0.625f, juce::dontSendNotification);
    rig.synth->setAttribute(WavetableSynth::Reversed, 1.0f, juce::dontSendNotification);
    rig.synth->setAttribute(ModulatorSynth::Gain, 0.5f, juce::dontSendNotification);

    const auto state = rig.synth->exportAsValueTree();
    EXPECT_EQ(state.getProperty("Type").toString(), "WavetableSynth");
    EXPECT_EQ((float) state.getProperty("HqMode"), 0.0f);
    EXPECT_EQ((float) state.getProperty("TablePosition"), 0.625f);
    EXPECT_EQ((float) state.getProperty("Reversed"), 1.0f);

    WavetableSynth restored(&rig.mc, "Restored", 4);
    restored.restoreFromValueTree(state);

    for (int i = 0; i < WavetableSynth::numWavetableSynthParameters; ++i)
        EXPECT_EQ(restored.getAttribute(i), rig.synth->getAttribute(i)) << restored.getIdentifierForParameterIndex(i).toString();

    EXPECT_EQ(restored.exportAsValueTree().getProperty("TablePosition"), state.getProperty("TablePosition"));

    // Missing or broken values give the defaults; texts of numbers are read as numbers.
    auto broken = state.createCopy();
    broken.removeProperty("HqMode", nullptr);
    broken.setProperty("TablePosition", "0.5", nullptr);
    broken.setProperty("Reversed", "garbage", nullptr);
    restored.restoreFromValueTree(broken);
    EXPECT_EQ(restored.getAttribute(WavetableSynth::HqMode), 1.0f);
    EXPECT_EQ(restored.getAttribute(WavetableSynth::TablePosition), 0.5f);
    EXPECT_EQ(restored.getAttribute(WavetableSynth::Reversed), 0.0f);
}

// Wavetable files -----------------------------------------------------------------------------

namespace
{
void writeMonolith(const juce::File& f, const juce::StringArray& names, const juce::String& product = FrontendHandler::productName)
{
    f.getParentDirectory().createDirectory();
    f.deleteFile();
    juce::FileOutputStream out(f);
    juce::Array<juce::MemoryBlock> blocks;

    for (int i = 0; i < names.size(); ++i)
        blocks.add(juce::MemoryBlock((size_t) (16 * (i + 1)), true));

    ASSERT_TRUE(WavetableMonolith::write(out, product, WavetableMonolith::identityText, names, blocks));
}

/** The product's folders in a temporary place: the sample folder points there. */
struct ProductFolders
{
    ProductFolders() { FrontendHandler::setSampleLocation(samples); }
    ~ProductFolders()
    {
        root.deleteRecursively();
        FrontendHandler::getAudioFileDirectory().deleteRecursively();
    }

    juce::File root { juce::File::createTempFile("wavetables") };
    juce::File samples { root.getChildFile("Samples") };
};
} // namespace

TEST(WavetableSynth, WithoutAMonolithTheListNamesTheTableFilesBelowTheAudioFiles)
{
    ProductFolders folders;
    WavetableRig rig;
    const auto audio = FrontendHandler::getAudioFileDirectory();

    EXPECT_EQ(rig.synth->getWavetableList(), juce::StringArray());

    for (auto* path : { "Pads/Warm.mwt", "Basses/Growl.mwt", "Airy.mwt", "Basses/readme.txt", "Basses/Deep/Sub.mwt" })
    {
        audio.getChildFile(path).getParentDirectory().createDirectory();
        audio.getChildFile(path).replaceWithText("x");
    }

    EXPECT_EQ(rig.synth->getWavetableMonolithFile(), folders.samples.getChildFile("wavetables.mwm"));
    EXPECT_EQ(rig.synth->getWavetableList(), juce::StringArray({ "Airy", "Sub", "Growl", "Warm" }))
        << "sorted by full path, without the extension";

    // A folder of that name is no monolith either.
    folders.samples.getChildFile("wavetables.mwm").createDirectory();
    EXPECT_EQ(rig.synth->getWavetableList().size(), 4);
}

TEST(WavetableSynth, AMonolithInTheSampleFolderGivesItsTableOfContents)
{
    ProductFolders folders;
    WavetableRig rig;
    const auto monolith = folders.samples.getChildFile("wavetables.mwm");
    FrontendHandler::getAudioFileDirectory().getChildFile("Ignored.mwt").replaceWithText("x");

    writeMonolith(monolith, { "Sine", "Saw Stack", "Vowel" });
    EXPECT_EQ(rig.synth->getWavetableList(), juce::StringArray({ "Sine", "Saw Stack", "Vowel" }));

    writeMonolith(monolith, { "Sine" }, "Another Product");
    EXPECT_EQ(rig.synth->getWavetableList(), juce::StringArray()) << "another product's monolith lists nothing";
}

namespace
{
/** A root controller with a folder expansion "Alpha" below a product folder of its own. */
struct ExpansionController : public RootController
{
    struct Product : public FileHandlerBase
    {
        explicit Product(const juce::File& r) : FileHandlerBase(nullptr), root(r) {}
        juce::File getRootFolder() const override { return root; }
        juce::File root;
    };

    ExpansionController()
    {
        const auto folder = folderRoot.getChildFile("Expansions/Alpha");
        folder.getChildFile("SampleMaps").createDirectory();
        folder.getChildFile(Expansion::infoFileName).replaceWithText("<ExpansionInfo Name=\"Alpha\" Version=\"1.0.0\"/>");
        handler.setCreateFunctionForFolderExpansions();
        handler.setMessageBoxFunction([](const juce::String&, const juce::String&, int) {});
        handler.scanExpansionFolder();
    }

    ~ExpansionController() override { folderRoot.deleteRecursively(); }

    ExpansionHandler* getExpansionHandlerIfCreated() override { return &handler; }

    juce::File folderRoot { juce::File::createTempFile("product") };
    Product product { folderRoot };
    ExpansionHandler handler { this, product };
};
} // namespace

TEST(WavetableSynth, TheCurrentExpansionsMonolithComesFirstWhenItHasOne)
{
    ProductFolders folders;
    ExpansionController mc;
    auto* synth = new WavetableSynth(&mc, "Wavetable", 2);
    mc.root.getHandler()->add(synth, nullptr);

    writeMonolith(folders.samples.getChildFile("wavetables.mwm"), { "Product Table" });
    ASSERT_TRUE(mc.handler.setCurrentExpansion("Alpha"));
    auto* alpha = mc.handler.getCurrentExpansion();
    ASSERT_NE(alpha, nullptr);

    EXPECT_EQ(synth->getWavetableList(), juce::StringArray({ "Product Table" })) << "the expansion has none";

    const auto own = alpha->getSubDirectory(FileHandlerBase::SampleMaps).getChildFile("wavetables.mwm");
    writeMonolith(own, { "Alpha One", "Alpha Two" });
    EXPECT_EQ(synth->getWavetableMonolithFile(), own);
    EXPECT_EQ(synth->getWavetableList(), juce::StringArray({ "Alpha One", "Alpha Two" }));

    mc.handler.setCurrentExpansion(nullptr, juce::dontSendNotification);
    EXPECT_EQ(synth->getWavetableList(), juce::StringArray({ "Product Table" }));
}

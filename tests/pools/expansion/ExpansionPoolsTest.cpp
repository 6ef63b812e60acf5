/*
 * Checks how an expansion's pools are filled and how references lead to them. The tests write
 * sample maps, MIDI files or images into temporary expansion folders, let `handler` scan them,
 * fetch an `Expansion` by name and ask it for its `PoolCollection`. Two moments matter throughout:
 * the scan that lists a folder, and the first `getPoolCollection` call, which reads its maps and
 * MIDI files. What is put on disk between or after those moments decides what a test expects, so
 * the order of writes, scans and asks must be kept. The last two tests cover resolving references
 * to files and loading images through the pools of the expansion or the product.
 */
#include "pools/expansion/ExpansionTestHelpers.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"

#include <atomic>
#include <thread>
#include <vector>

namespace mivo::test::expansions
{
namespace
{
// The map's one sample names `{EXP::Strings}a.wav` whichever expansion it is written for, and no
// test here creates that file. The tests look only at the map's reference, its `ID` and the number
// of maps in the pool.
void writeSampleMap(const juce::File& file, const juce::String& id)
{
    // The file stream does not make missing parent folders, and a map such as
    // `SampleMaps/Legato/Violins.xml` is written before anything has made `Legato`.
    file.getParentDirectory().createDirectory();
    file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<samplemap ID=\"" + id
                             + "\" SaveMode=\"0\"><sample Root=\"60\" FileName=\"{EXP::Strings}a.wav\"/></samplemap>\n",
                         false, false, "\n");
}

// Writes a single track holding one note of a quarter: 480 ticks long at 480 ticks per quarter
// note.
void writeMidiFile(const juce::File& file)
{
    juce::MidiMessageSequence seq;
    // The cast selects the overload that takes a velocity from 0 to 127; the other one takes a
    // float from 0 to 1.
    seq.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0.0);
    seq.addEvent(juce::MidiMessage::noteOff(1, 60), 480.0);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(480);
    midi.addTrack(seq);

    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out(file);
    // A JUCE file stream opens an existing file at its end. Going back to 0 and cutting the file
    // there replaces the old content instead of appending to it.
    out.setPosition(0);
    out.truncate();
    midi.writeTo(out);
}

// Fills the whole image with one colour, so a test can tell which file was loaded from its size
// and any one pixel. The stream closes on return, so the file is complete for the caller.
void writePng(const juce::File& file, juce::Colour colour, int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    image.clear(image.getBounds(), colour);

    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out(file);
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace

using ExpansionPoolsTest = ExpansionFixture;

TEST_F(ExpansionPoolsTest, SampleMapsAndMidiFilesArePooledAtTheFirstAsk)
{
    const auto strings = makeNamedExpansion("StringsFolder", "Strings");
    writeSampleMap(strings.getChildFile("SampleMaps/Legato/Violins.xml"), "Legato/Violins");
    writeSampleMap(strings.getChildFile("SampleMaps/Pizz.xml"), "Pizz");
    writeMidiFile(strings.getChildFile("MidiFiles/Groove.mid"));
    // A dot file in the same folder must not be pooled: three XML files are on disk, but the count
    // below is 2.
    strings.getChildFile("SampleMaps/.hidden.xml").replaceWithText("<samplemap/>");

    ASSERT_TRUE(handler.scanExpansionFolder());
    auto* e = handler.getExpansionFromName("Strings");
    ASSERT_NE(e, nullptr);

    auto* maps = e->getPoolCollection()->getSampleMapPool();
    auto* midi = e->getPoolCollection()->getMidiFilePool();

    EXPECT_EQ(maps->getNumLoadedFiles(), 2);
    EXPECT_EQ(midi->getNumLoadedFiles(), 1);

    auto refs = maps->getLoadedReferenceStrings();
    // Sorting makes the comparison independent of the order in which the folder was read.
    refs.sort(false);
    // A pooled map's reference is the wildcard plus its path below `SampleMaps` without `.xml`, so
    // the subfolder `Legato` stays part of it.
    EXPECT_EQ(refs, juce::StringArray({ "{EXP::Strings}Legato/Violins", "{EXP::Strings}Pizz" }));

    // The same reference from anywhere finds the pooled tree without loading it again.
    const auto& ref = handler.getReferenceContext();
    const PoolReference violins(ref, "{EXP::Strings}Legato/Violins", SubDirectoryType::SampleMaps);
    EXPECT_EQ(violins.getMode(), PoolReference::ExpansionFolder);

    auto entry = maps->loadFromReference(violins, ExistingOnly);
    ASSERT_TRUE((bool) entry);
    EXPECT_EQ(entry.getData()->getProperty("ID").toString(), "Legato/Violins");

    // The product's pools know nothing of them.
    EXPECT_EQ(&handler.getFileHandlerForReference("{EXP::Strings}Legato/Violins"), static_cast<FileHandlerBase*>(e));
}

TEST_F(ExpansionPoolsTest, EachExpansionHasItsOwnSamplePoolBeforeAnySamplerExists)
{
    makeNamedExpansion("StringsFolder", "Strings");
    makeNamedExpansion("KeysFolder", "Keys");
    ASSERT_TRUE(handler.scanExpansionFolder());
    auto* strings = handler.getExpansionFromName("Strings");
    auto* keys = handler.getExpansionFromName("Keys");
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(keys, nullptr);

    // The cast checks the concrete type of the pool: it gives null if the collection holds another
    // kind of sample pool, and the assertions below stop the test before it is used.
    auto* stringSamples = dynamic_cast<ModulatorSamplerSoundPool*>(strings->getPoolCollection()->getSamplePool());
    auto* keySamples = dynamic_cast<ModulatorSamplerSoundPool*>(keys->getPoolCollection()->getSamplePool());
    ASSERT_NE(stringSamples, nullptr);
    ASSERT_NE(keySamples, nullptr);
    EXPECT_NE(stringSamples, keySamples);
    EXPECT_EQ(stringSamples->getFileHandler(), static_cast<FileHandlerBase*>(strings));
    EXPECT_EQ(keySamples->getFileHandler(), static_cast<FileHandlerBase*>(keys));

    // A setting of one expansion's pool is that expansion's alone.
    stringSamples->setAllowDuplicateSamples(false);
    EXPECT_FALSE(stringSamples->isAllowDuplicateSamples());
    // The other pool still has its initial value, true. If both shared the setting, this would be
    // false after the call on the strings pool.
    EXPECT_TRUE(keySamples->isAllowDuplicateSamples());
}

// Every instance of the product scans the installed expansions as it starts: the scan lists them, and an
// expansion's maps and MIDI files are read only when something first asks for its pools.
TEST_F(ExpansionPoolsTest, SampleMapsAndMidiFilesAreReadWhenThePoolsAreFirstAskedFor)
{
    const auto strings = makeNamedExpansion("StringsFolder", "Strings");
    writeSampleMap(strings.getChildFile("SampleMaps/Pizz.xml"), "Pizz");

    ASSERT_TRUE(handler.scanExpansionFolder());
    auto* e = handler.getExpansionFromName("Strings");
    ASSERT_NE(e, nullptr);
    // This query does not fill the pools, so it can tell whether something else did. It has to
    // come before the first `getPoolCollection`, which would fill them.
    EXPECT_EQ(e->getPoolCollectionIfFilled(), nullptr) << "the scan read the expansion's pools";

    // What lands in the folders until the first ask is read with the rest.
    writeSampleMap(strings.getChildFile("SampleMaps/Legato.xml"), "Legato");
    writeMidiFile(strings.getChildFile("MidiFiles/Groove.mid"));

    auto* pools = e->getPoolCollection();
    ASSERT_NE(pools, nullptr);
    EXPECT_EQ(e->getPoolCollectionIfFilled(), pools);
    auto refs = pools->getSampleMapPool()->getLoadedReferenceStrings();
    refs.sort(false);
    // `Pizz` was there before the scan and `Legato` came after it; both are found, so the listing
    // was made at the ask and not at the scan.
    EXPECT_EQ(refs, juce::StringArray({ "{EXP::Strings}Legato", "{EXP::Strings}Pizz" }));
    EXPECT_EQ(pools->getMidiFilePool()->getNumLoadedFiles(), 1);

    // Read once: a later ask hands out the same pools without reading the folder again.
    writeSampleMap(strings.getChildFile("SampleMaps/Tremolo.xml"), "Tremolo");
    EXPECT_EQ(e->getPoolCollection(), pools);
    // Three maps are on disk by now, but the pool still holds the two it read at the first ask.
    EXPECT_EQ(pools->getSampleMapPool()->getNumLoadedFiles(), 2);
}

// A bank rebuilt on disk while it is listed: a plain scan, which only looks for new folders, leaves
// its pools as they were read; the user's rescan has the next ask read its maps and MIDI files
// again, so that the maps it lost are gone and the ones it gained are there.
TEST_F(ExpansionPoolsTest, ARescanHasAListedExpansionReadItsMapsAndMidiFilesAgain)
{
    const auto drums = makeNamedExpansion("DrumsFolder", "Drums");
    writeSampleMap(drums.getChildFile("SampleMaps/Kit 1.0.xml"), "Kit 1.0");
    writeSampleMap(drums.getChildFile("SampleMaps/Kit 2.0.xml"), "Kit 2.0");
    writeMidiFile(drums.getChildFile("MidiFiles/Groove.mid"));
    ASSERT_TRUE(handler.scanExpansionFolder());
    auto* e = handler.getExpansionFromName("Drums");
    ASSERT_NE(e, nullptr);
    auto* pools = e->getPoolCollection();
    ASSERT_EQ(pools->getSampleMapPool()->getNumLoadedFiles(), 2);

    // Removes the whole folder, so both kits go at once; `writeSampleMap` makes it again for the
    // new map.
    ASSERT_TRUE(drums.getChildFile("SampleMaps").deleteRecursively());
    ASSERT_TRUE(drums.getChildFile("MidiFiles/Groove.mid").deleteFile());
    // The dots in the name check that only the last extension is dropped: the reference must end
    // in `Brushes v.2`, not `Brushes v`.
    writeSampleMap(drums.getChildFile("SampleMaps/Brushes v.2.xml"), "Brushes v.2");

    // False means that no expansion was added. The count of 2 on the next line is the old content,
    // as the disk holds just one map at this point.
    EXPECT_FALSE(handler.scanExpansionFolder());
    EXPECT_EQ(e->getPoolCollection()->getSampleMapPool()->getNumLoadedFiles(), 2);

    // Nothing new: no expansion is added, and the listed one is the same object.
    EXPECT_FALSE(handler.rescanExpansions());
    EXPECT_EQ(handler.getExpansionFromName("Drums"), e);
    // The collection keeps its address through the rescan, so pointers to it stay usable while its
    // content changes. This call is also the ask that reads the folder again, so it must stay
    // ahead of the two checks below.
    EXPECT_EQ(e->getPoolCollection(), pools);
    EXPECT_EQ(pools->getSampleMapPool()->getLoadedReferenceStrings(), juce::StringArray({ "{EXP::Drums}Brushes v.2" }));
    EXPECT_EQ(pools->getMidiFilePool()->getNumLoadedFiles(), 0);

    // A new bank still counts as added.
    makeNamedExpansion("KeysFolder", "Keys");
    EXPECT_TRUE(handler.rescanExpansions());
    EXPECT_NE(handler.getExpansionFromName("Keys"), nullptr);
}

TEST_F(ExpansionPoolsTest, ThreadsAskingForThePoolsAtOnceGetThemReadOnce)
{
    const auto strings = makeNamedExpansion("StringsFolder", "Strings");

    // With 24 maps, a thread that was handed half-filled pools would count fewer than 24.
    for (int i = 0; i < 24; ++i)
        writeSampleMap(strings.getChildFile("SampleMaps/Map" + juce::String(i) + ".xml"), "Map" + juce::String(i));

    ASSERT_TRUE(handler.scanExpansionFolder());
    auto* e = handler.getExpansionFromName("Strings");
    ASSERT_NE(e, nullptr);

    // Each thread sees every map as soon as it has the pools, however the asks interleave.
    constexpr int numThreads = 4;
    // Counts the threads that have started. Each waits until all four have arrived, so that their
    // calls to `getPoolCollection` fall as close together as possible.
    std::atomic<int> ready { 0 };
    // Plain arrays are enough: each thread writes only its own slot, and the main thread reads
    // them after joining.
    int seen[numThreads] = {};
    PoolCollection* got[numThreads] = {};
    std::vector<std::thread> threads;

    // `t` is captured by value because the loop variable changes and goes away while the threads
    // run; the rest outlives them and is captured by reference.
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;

            while (ready.load() < numThreads)
                std::this_thread::yield();

            got[t] = e->getPoolCollection();
            // -1 tells missing pools from pools without any maps, which would give 0.
            seen[t] = got[t] != nullptr ? got[t]->getSampleMapPool()->getNumLoadedFiles() : -1;
        });

    for (auto& t : threads)
        t.join();

    for (int t = 0; t < numThreads; ++t)
    {
        // If every thread got null, this comparison would still pass; the count of 24 below then
        // fails on -1.
        EXPECT_EQ(got[t], got[0]) << "thread " << t;
        EXPECT_EQ(seen[t], 24) << "thread " << t;
    }
}

TEST_F(ExpansionPoolsTest, ReferencesResolveToTheNamedExpansionsFolders)
{
    const auto strings = makeNamedExpansion("StringsFolder", "Strings");
    const auto other = temp.folder.getChildFile("OtherDrive/StringsSamples");
    other.createDirectory();
    strings.getChildFile("Samples").createDirectory();
    // The link file holds the full path of a folder outside the expansion and has to exist before
    // the scan, so that the sample folder resolves to that place.
    strings.getChildFile("Samples/LinkWindows").replaceWithText(other.getFullPathName(), false, false, "\n");

    handler.scanExpansionFolder();
    const auto& context = handler.getReferenceContext();

    struct Case
    {
        const char* text;
        SubDirectoryType type;
        PoolReference::Mode mode;
        juce::File file;
    };

    // None of the four files is created, since resolving needs only the path. The last case goes
    // through the link: `Long/a.wav` lands in `OtherDrive/StringsSamples`, while the other types
    // stay inside the expansion.
    const Case cases[] = {
        { "{EXP::Strings}Loops/a.wav", SubDirectoryType::AudioFiles, PoolReference::ExpansionFolder,
          strings.getChildFile("AudioFiles/Loops/a.wav") },
        { "{EXP::Strings}logo.png", SubDirectoryType::Images, PoolReference::ExpansionFolder,
          strings.getChildFile("Images/logo.png") },
        { "{EXP::Strings}Grooves/a.mid", SubDirectoryType::MidiFiles, PoolReference::ExpansionFolder,
          strings.getChildFile("MidiFiles/Grooves/a.mid") },
        { "{EXP::Strings}Long/a.wav", SubDirectoryType::Samples, PoolReference::ExpansionFolder,
          other.getChildFile("Long/a.wav") },
    };

    for (const auto& c : cases)
    {
        const PoolReference r(context, c.text, c.type);
        EXPECT_EQ(r.getMode(), c.mode) << c.text;
        EXPECT_EQ(r.getFile(), c.file) << c.text;
        // The hash comes from the reference text as written, not from the resolved path, so it
        // does not depend on where the expansion is installed.
        EXPECT_EQ(r.getHashCode(), juce::String(c.text).hashCode64()) << c.text;
    }

    // Expansions off: no wildcard resolves.
    handler.setEnabled(false);
    EXPECT_NE(PoolReference(context, "{EXP::Strings}logo.png", SubDirectoryType::Images).getFile(),
              strings.getChildFile("Images/logo.png"));
    // Must be on again for the next check to mean anything: with expansions off, the unknown name
    // would fail to resolve in any case.
    handler.setEnabled(true);

    // An unknown expansion name does not resolve to some folder of another one.
    EXPECT_NE(PoolReference(context, "{EXP::Brass}logo.png", SubDirectoryType::Images).getFile(),
              strings.getChildFile("Images/logo.png"));

    // The user-preset folder of the current expansion.
    handler.setCurrentExpansion("Strings");
    EXPECT_EQ(handler.getCurrentExpansion()->getSubDirectory(FileHandlerBase::UserPresets),
              strings.getChildFile("UserPresets"));
}

TEST_F(ExpansionPoolsTest, ImagesLoadThroughThePoolsOfTheirHandler)
{
    const auto strings = makeNamedExpansion("StringsFolder", "Strings");
    // Both files are called `logo.png` but differ in size and colour: a width of 8 means the
    // expansion's image, a width of 3 the product's.
    writePng(strings.getChildFile("Images/logo.png"), juce::Colours::red, 8, 4);
    writePng(product.root.getChildFile("Images/logo.png"), juce::Colours::blue, 3, 3);

    handler.scanExpansionFolder();
    product.checkSubDirectories();

    // The handler gets only a pointer to this local object, so it has to be detached with
    // `setProductPools(nullptr)` before the test ends.
    PoolCollection productPools(nullptr, &product);
    handler.setProductPools(&productPools);

    auto* e = handler.getExpansionFromName("Strings");
    auto fromExpansion = handler.loadImageReference("{EXP::Strings}logo.png", CacheStrong);
    ASSERT_TRUE((bool) fromExpansion);
    EXPECT_EQ(fromExpansion.getData()->getWidth(), 8);
    EXPECT_EQ(fromExpansion.getData()->getPixelAt(0, 0), juce::Colours::red);
    EXPECT_EQ(e->getPoolCollection()->getImagePool()->getNumLoadedFiles(), 1);
    // The expansion's image was counted in its own pool and must not show up in the product's as
    // well.
    EXPECT_EQ(productPools.getImagePool()->getNumLoadedFiles(), 0);

    // A full path without a wildcard is served by the product's pools.
    const auto productImage = product.root.getChildFile("Images/logo.png").getFullPathName();
    auto fromProduct = handler.loadImageReference(productImage, CacheStrong);
    ASSERT_TRUE((bool) fromProduct);
    EXPECT_EQ(fromProduct.getData()->getWidth(), 3);
    EXPECT_EQ(productPools.getImagePool()->getNumLoadedFiles(), 1);

    EXPECT_FALSE((bool) handler.loadImageReference("{EXP::Strings}missing.png", CacheWeak));

    handler.setProductPools(nullptr);
    // The same path loaded a moment ago; without product pools the result is an empty entry, even
    // though the earlier one is still held.
    EXPECT_FALSE((bool) handler.loadImageReference(productImage, CacheStrong));
}
} // namespace mivo::test::expansions

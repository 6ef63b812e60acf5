/*
 * Follows drum kits and SFZ files from their source folders to a finished expansion, testing each
 * stage by itself and then the whole. HydrogenKit reads a kit description and turns it into SFZ
 * text, SfzImporter turns such text into a sample map, and ExpansionWriter stores maps and
 * monoliths in a pack's folders. KitExpansion drives complete builds, which the tests open again
 * through the fixture's expansion handler. Inputs are written to a temporary folder by
 * SyntheticKit or as short SFZ texts, so the expected counts, keys and names follow from what a
 * test wrote. The tests also pin what must stay untouched when a build fails.
 */
#include "pools/expansion/ExpansionTestHelpers.h"

#include "codec/MonolithIds.h"
#include "sampler/streaming/MonolithInfo.h"
#include "tools/expansion/ExpansionWriter.h"
#include "tools/expansion/HydrogenKit.h"
#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/SyntheticKit.h"

#include "sampler/import/SfzImporter.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace mivo;
using namespace mivo::expansion;

// Decodes a file from end to end with JUCE's basic formats, as the reference for what a monolith
// gives back. A file that no format can open yields an empty buffer, so the caller's length
// comparison fails.
juce::AudioBuffer<float> readWholeFile(const juce::File& f)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r(formats.createReaderFor(f));

    if (r == nullptr)
        return {};

    juce::AudioBuffer<float> b((int) r->numChannels, (int) r->lengthInSamples);
    r->read(&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

struct KitExpansionTest : public test::expansions::ExpansionFixture
{
    // Source kits stay out of the expansions folder, because several tests count or list
    // everything in there.
    juce::File kits() const { return temp.folder.getChildFile("kits"); }
};
} // namespace

// Kit layers give velocities as fractions from 0 to 1, and the ranges must cover 1 to 127 with no
// hole and no overlap. In "overlapping" the upper layer starts at 0.35, and 0.35 * 127 = 44.45, so
// it begins at 44 and the lower one ends at 43. In "gap" the lower layer ends at 0.2 * 127 = 25.4,
// so it keeps 1 to 25 and the upper one takes over from 26, although its own minimum lies at 63.5.
TEST(HydrogenKitTest, VelocityRangesTileTheMidiRangeOncePerLayer)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> layers;
        // Results stay in the order of the input: in "unsorted" the louder layer comes first and
        // so does its range, 64 to 127. Two identical layers still get at least one velocity each,
        // here 1 and 2 to 127.
        std::vector<std::pair<int, int>> expected; // first, last velocity; in layer order
    };

    const Case cases[] = {
        { "one layer", { { 0.0f, 1.0f } }, { { 1, 127 } } },
        { "three even", { { 0.0f, 0.333f }, { 0.333f, 0.667f }, { 0.667f, 1.0f } }, { { 1, 41 }, { 42, 84 }, { 85, 127 } } },
        // Hydrogen kits overlap their layers by a few hundredths: the lower layer is cut.
        { "overlapping", { { 0.0f, 0.4f }, { 0.35f, 1.0f } }, { { 1, 43 }, { 44, 127 } } },
        // A gap between layers goes to the upper one.
        { "gap", { { 0.0f, 0.2f }, { 0.5f, 1.0f } }, { { 1, 25 }, { 26, 127 } } },
        { "unsorted", { { 0.5f, 1.0f }, { 0.0f, 0.5f } }, { { 64, 127 }, { 1, 63 } } },
        { "same range twice", { { 0.0f, 1.0f }, { 0.0f, 1.0f } }, { { 1, 1 }, { 2, 127 } } },
    };

    for (const auto& c : cases)
    {
        juce::Array<HydrogenKit::Layer> layers;

        for (auto [lo, hi] : c.layers)
        {
            HydrogenKit::Layer l;
            l.minVelocity = lo;
            l.maxVelocity = hi;
            layers.add(l);
        }

        const auto ranges = HydrogenKit::getVelocityRanges(layers);
        // Fatal, because the loop below indexes ranges by the expected count.
        ASSERT_EQ(ranges.size(), (int) c.expected.size()) << c.name;

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(ranges[(int) i].getStart(), c.expected[i].first) << c.name << " layer " << i;
            // juce::Range excludes its end, so the last velocity is one below it: the range of a
            // single full layer is [1, 128).
            EXPECT_EQ(ranges[(int) i].getEnd() - 1, c.expected[i].second) << c.name << " layer " << i;
        }
    }
}

// First reads a good kit, then the same kit with two layers spoiled, then descriptions that must
// be refused. A spoiled layer costs just itself, while a kit left without any sample file is an
// error.
TEST_F(KitExpansionTest, KitDescriptionsAreReadWithTheirLayersAndBadOnesAreRefused)
{
    const auto kit = kits().getChildFile("Synth");
    ASSERT_TRUE(SyntheticKit::write(kit));

    HydrogenKit k;
    ASSERT_TRUE(HydrogenKit::read(kit, k).wasOk());
    EXPECT_EQ(k.name, "Synthetic Kit");
    ASSERT_EQ(k.instruments.size(), SyntheticKit::numInstruments);
    EXPECT_EQ(k.getNumLayers(), SyntheticKit::numInstruments * SyntheticKit::numLayers);

    for (int i = 0; i < k.instruments.size(); ++i)
        EXPECT_EQ(k.instruments[i].note, 36 + i);

    // Ties the indices to the files: instrument 2 is the snare and its second layer is
    // Snare-2.wav, the file deleted next. The hi-hat, whose path is altered, is instrument 3.
    EXPECT_EQ(k.instruments[2].layers[1].file, kit.getChildFile("Snare-2.wav"));

    // A layer whose file is missing or whose name leaves the folder is dropped.
    kit.getChildFile("Snare-2.wav").deleteFile();
    // The path now points to the parent folder. Such a layer has to go even though HiHat-1.wav
    // itself still lies in the kit.
    auto text = kit.getChildFile("drumkit.xml").loadFileAsString().replace("HiHat-1.wav", "../HiHat-1.wav");
    kit.getChildFile("drumkit.xml").replaceWithText(text);
    ASSERT_TRUE(HydrogenKit::read(kit, k).wasOk());
    // One layer fewer in each of the two instruments; both keep their place in the list, so
    // indices and notes don't shift.
    EXPECT_EQ(k.instruments[2].layers.size(), SyntheticKit::numLayers - 1);
    EXPECT_EQ(k.instruments[3].layers.size(), SyntheticKit::numLayers - 1);

    struct Case
    {
        const char* text;
        const char* error;
    };

    const Case cases[] = {
        { nullptr, "no drumkit.xml" },
        { "<drumkit_info><name>x</name>", "" },
        { "<other/>", "is not a Hydrogen drum kit" },
        { "<drumkit_info><instrumentList><instrument><filename>none.wav</filename></instrument></instrumentList></drumkit_info>",
          "the kit has no sample files" },
    };

    for (const auto& c : cases)
    {
        const auto bad = kits().getChildFile("Bad");
        // Clears the description of the case before; otherwise a case without a text would find an
        // old drumkit.xml.
        bad.deleteRecursively();
        bad.createDirectory();

        if (c.text != nullptr)
            bad.getChildFile("drumkit.xml").replaceWithText(c.text);

        // The output starts as a copy of a valid kit, so a failed read that had already
        // overwritten its name would show up below.
        HydrogenKit unchanged = k;
        const auto r = HydrogenKit::read(bad, unchanged);
        EXPECT_TRUE(r.failed()) << (c.text != nullptr ? c.text : "missing");
        EXPECT_TRUE(r.getErrorMessage().contains(c.error)) << r.getErrorMessage();
        EXPECT_EQ(unchanged.name, k.name);
    }
}

TEST_F(KitExpansionTest, TheKitsSfzImportsAsOneGroupWithAZonePerLayer)
{
    const auto kit = kits().getChildFile("Synth Kit");
    ASSERT_TRUE(SyntheticKit::write(kit));
    HydrogenKit k;
    ASSERT_TRUE(HydrogenKit::read(kit, k).wasOk());

    // The SFZ lives elsewhere: sample paths are relative to it, across folders with spaces.
    const auto sfz = temp.folder.getChildFile("elsewhere/kit.sfz");
    sfz.getParentDirectory().createDirectory();
    // toSfz() gets the folder the SFZ will be in, since the sample paths it writes are relative to
    // that folder. A different folder here would make the importer look in the wrong place.
    ASSERT_TRUE(sfz.replaceWithText(k.toSfz(sfz.getParentDirectory())));

    SfzImporter importer(sfz);
    const auto map = importer.importSfzFile();

    EXPECT_EQ((int) map.getProperty("RRGroupAmount"), 1);
    ASSERT_EQ(map.getNumChildren(), k.getNumLayers());

    // Runs across all instruments: the importer must keep the order of the kit, instrument by
    // instrument and layer by layer. With n layers in the first instrument, the second one starts
    // at child n.
    int index = 0;

    for (const auto& instrument : k.instruments)
    {
        // The same ranges that the velocity test pins are expected to survive the trip through SFZ
        // text and importer.
        const auto ranges = HydrogenKit::getVelocityRanges(instrument.layers);

        for (int l = 0; l < instrument.layers.size(); ++l)
        {
            const auto s = map.getChild(index++);
            EXPECT_EQ(juce::File(s["FileName"].toString()), instrument.layers[l].file);
            // Low key, high key and root are all the instrument's one note, so a hit plays at its
            // recorded pitch and no neighbouring key triggers it.
            EXPECT_EQ((int) s["LoKey"], instrument.note);
            EXPECT_EQ((int) s["HiKey"], instrument.note);
            EXPECT_EQ((int) s["Root"], instrument.note);
            EXPECT_EQ((int) s["LoVel"], ranges[l].getStart());
            // The map stores an inclusive upper velocity, hence the end of the range less one: [1,
            // 42) becomes LoVel 1 and HiVel 41.
            EXPECT_EQ((int) s["HiVel"], ranges[l].getEnd() - 1);
            EXPECT_EQ((int) s["RRGroup"], 1);
        }
    }
}

// Builds a pack from two good kits and a broken one, has the handler discover it, and compares the
// audio of Kit B with its WAV files. Kit B is the second map built, so this also shows that its
// monolith holds its own samples and not those of Kit A.
TEST_F(KitExpansionTest, APackIsFoundByTheProductAndItsMonolithHoldsEverySample)
{
    ASSERT_TRUE(SyntheticKit::write(kits().getChildFile("A"), "Kit A"));
    ASSERT_TRUE(SyntheticKit::write(kits().getChildFile("B"), "Kit B"));
    kits().getChildFile("Broken").createDirectory();
    // XML cut off in its first tag: findKits() may hand this folder on, but the build must log it
    // as skipped and still succeed with the other two.
    kits().getChildFile("Broken/drumkit.xml").replaceWithText("<drumkit_info");

    juce::StringArray log;
    KitExpansion::Report report;
    const auto root = expansions().getChildFile("Demo Drums");
    const auto r = KitExpansion::build(KitExpansion::findKits(kits()), root, "Demo Drums", report,
                                       [&](const juce::String& m) { log.add(m); });
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ(report.mapNames, juce::StringArray({ "Kit A", "Kit B" }));
    EXPECT_EQ(report.references, juce::StringArray({ "{EXP::Demo Drums}Kit A", "{EXP::Demo Drums}Kit B" }));
    EXPECT_TRUE(log.joinIntoString("\n").contains("skipped")) << log.joinIntoString("\n");

    // Only the pack is left in the expansions folder, without the importer's SFZ files.
    EXPECT_EQ(expansions().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    // The importer's working files must be gone once the maps are built; the folder itself is part
    // of the layout and stays.
    EXPECT_EQ(root.getChildFile("AdditionalSourceCode").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    ASSERT_TRUE(handler.scanExpansionFolder());
    auto* e = handler.getExpansionFromName("Demo Drums");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getProperty("ProjectName"), "Orvandel Lumivex");

    auto* maps = e->getPoolCollection()->getSampleMapPool();
    auto refs = maps->getLoadedReferenceStrings();
    // Sorted because the pool's order is not part of the test; the report's references are already
    // in alphabetical order.
    refs.sort(false);
    EXPECT_EQ(refs, report.references);

    const PoolReference ref(handler.getReferenceContext(), "{EXP::Demo Drums}Kit B", SubDirectoryType::SampleMaps);
    auto entry = maps->loadFromReference(ref, ExistingOnly);
    ASSERT_TRUE((bool) entry);
    const auto map = *entry.getData();
    EXPECT_EQ(map["ID"].toString(), "Kit B");
    EXPECT_EQ((int) map["SaveMode"], 2);
    ASSERT_EQ(map.getNumChildren(), SyntheticKit::numInstruments * SyntheticKit::numLayers);

    // The monolith, found and read the way the sampler does, gives back every recording.
    MonolithFileReference files(map);
    files.sampleRoots.add(e->getSubDirectory((int) SubDirectoryType::Samples));
    MlacMonolithInfo::Ptr info = new MlacMonolithInfo(files.getAllFiles());
    // Loads the layout of the samples from the map. It has to come before the sample count and the
    // preview readers are used.
    ASSERT_NO_THROW(info->fillMetadataInfo(map));
    ASSERT_EQ(info->getNumSamples(), map.getNumChildren());

    // The kit is read again from its source folder, so its layers give the expected order of the
    // samples in the monolith.
    HydrogenKit k;
    ASSERT_TRUE(HydrogenKit::read(kits().getChildFile("B"), k).wasOk());
    int index = 0;

    for (const auto& instrument : k.instruments)
    {
        for (const auto& layer : instrument.layers)
        {
            const auto original = readWholeFile(layer.file);
            std::unique_ptr<juce::AudioFormatReader> reader(info->createPreviewReader(index, 0));
            ASSERT_NE(reader, nullptr);
            // Fatal, because the comparison below reads both buffers up to the length of the
            // recording.
            ASSERT_EQ(reader->lengthInSamples, original.getNumSamples()) << layer.file.getFileName();
            EXPECT_EQ(reader->sampleRate, SyntheticKit::sampleRate);

            // Two channels are read whatever the recording has, and both are compared with the
            // recording's first channel.
            juce::AudioBuffer<float> stored(2, original.getNumSamples());
            reader->read(&stored, 0, stored.getNumSamples(), 0, true, true);

            // One 16-bit step is 1 / 32767, about 0.00003, so the limit of 0.0001 leaves room for
            // roughly three steps of scaling and rounding, but not for wrong or shifted audio.
            float maxError = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < original.getNumSamples(); ++i)
                    maxError = juce::jmax(maxError, std::abs(stored.getSample(c, i) - original.getSample(0, i)));

            // 16-bit words both ways; the codec reads them back as value / 32767.
            EXPECT_LT(maxError, 1.0e-4f) << layer.file.getFileName();
            ++index;
        }
    }
}

// Three builds into the same folder: a first one, one that must sweep out a file planted in
// between, and one that fails and must leave the second result in place.
TEST_F(KitExpansionTest, ABuildReplacesAnOlderPackWholeAndAFailedOneLeavesItAlone)
{
    ASSERT_TRUE(SyntheticKit::write(kits().getChildFile("A"), "Kit A"));
    const auto root = expansions().getChildFile("Drums");
    KitExpansion::Report report;

    ASSERT_TRUE(KitExpansion::build({ kits().getChildFile("A") }, root, "Drums", report).wasOk());
    // Planted by hand, so no build knows of it. It can vanish only if the old folder is replaced
    // as a whole rather than written over.
    root.getChildFile("SampleMaps/Stale.xml").replaceWithText("<samplemap ID=\"Stale\"/>");

    ASSERT_TRUE(KitExpansion::build({ kits().getChildFile("A") }, root, "Drums", report).wasOk());
    EXPECT_FALSE(root.getChildFile("SampleMaps/Stale.xml").exists());
    EXPECT_TRUE(root.getChildFile("SampleMaps/Kit A.xml").existsAsFile());
    EXPECT_TRUE(root.getChildFile("Samples/Kit A.ch1").existsAsFile());

    // The only kit given does not exist, so no map can be made and the build has to fail before it
    // touches the installed pack.
    const auto r = KitExpansion::build({ kits().getChildFile("Missing") }, root, "Drums", report);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(root.getChildFile("SampleMaps/Kit A.xml").existsAsFile());
    // Hidden entries count here too, as JUCE skips them only on request, so a scratch folder left
    // by the failed build would make this 2.
    EXPECT_EQ(expansions().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// Guards two promises of a build: neighbouring folders with suspicious names survive it, and a
// product that scans in the middle of it never sees a partial pack. The log callback serves as the
// moment to scan, since it is called while the build is running.
TEST_F(KitExpansionTest, ABuildLeavesTheFoldersBesideItAloneAndNoScanListsItHalfBuilt)
{
    ASSERT_TRUE(SyntheticKit::write(kits().getChildFile("A"), "Kit A"));
    ASSERT_TRUE(SyntheticKit::write(kits().getChildFile("B"), "Kit B"));

    // The user's own expansions, in folders named as a build's scratch folders could be.
    makeNamedExpansion("Drums.old", "Old Drums");
    makeNamedExpansion("Drums.building", "Building Drums");
    const auto root = expansions().getChildFile("Drums");

    // A product instance scans after every map the build adds: "name in folder" of all it lists.
    juce::StringArray listed;
    const auto scan = [&](const juce::String&) {
        handler.scanExpansionFolder();

        // Name and folder are recorded together: a half-built pack may already carry the name
        // "Drums", and only its folder would give it away.
        for (int i = 0; i < handler.getNumExpansions(); ++i)
            listed.addIfNotAlreadyThere(handler.getExpansion(i)->getName() + " in "
                                        + handler.getExpansion(i)->getRootFolder().getFileName());
    };

    KitExpansion::Report report;

    // The first round creates the pack and the second replaces it, so scans also happen while an
    // older pack is in place.
    for (int round = 0; round < 2; ++round)
    {
        const auto r = KitExpansion::build(KitExpansion::findKits(kits()), root, "Drums", report, scan);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    }

    listed.sort(false);
    EXPECT_EQ(listed.joinIntoString(", "), "Building Drums in Drums.building, Drums in Drums, Old Drums in Drums.old");

    // Looks at the disk rather than the handler, so a leftover that no scan would list is still
    // found and marked "(no expansion)".
    juce::StringArray left;

    for (const auto& f : expansions().findChildFiles(juce::File::findFilesAndDirectories, false))
        left.add(f.getFileName() + (ExpansionHandler::isExpansionFolder(f) ? "" : " (no expansion)"));

    left.sort(false);
    EXPECT_EQ(left.joinIntoString(", "), "Drums, Drums.building, Drums.old");
    // Two names after two rounds on the same report: a build starts the report afresh instead of
    // adding to it.
    EXPECT_EQ(report.mapNames, juce::StringArray({ "Kit A", "Kit B" }));
}

// Works on ExpansionWriter directly to tell three outcomes apart: a syntax error, a map with no
// readable sample, and a map where some samples can be read. The first two fail without leaving
// files, the third succeeds and lists what it lost.
TEST_F(KitExpansionTest, AnSfzErrorOrOnlyUnreadableSamplesFailTheMapWithTheirReason)
{
    ExpansionWriter writer(expansions().getChildFile("W"), "W");
    // The folders have to exist before a map is added.
    ASSERT_TRUE(writer.createLayout().wasOk());

    const auto sfz = temp.folder.getChildFile("bad.sfz");
    sfz.replaceWithText("<region> key=36 sample=a.wav\nnot an opcode\n");
    auto r = writer.addSampleMapFromSfz(sfz, "Bad");
    EXPECT_TRUE(r.getErrorMessage().startsWith("bad.sfz: Line 2: ")) << r.getErrorMessage();

    // The syntax is right this time, but the only zone has no sample, which would leave an empty
    // map.
    sfz.replaceWithText("<region> key=36 sample=missing.wav\n");
    r = writer.addSampleMapFromSfz(sfz, "Missing");
    EXPECT_TRUE(r.getErrorMessage().startsWith("cannot read the sample ")) << r.getErrorMessage();

    // A sample that cannot be decoded loses its zone; the rest of the map is kept.
    ASSERT_TRUE(SyntheticKit::write(temp.folder.getChildFile("kit")));
    temp.folder.getChildFile("kit/broken.wav").replaceWithText("RIFF, but not audio");
    sfz.replaceWithText("<region> key=36 sample=kit/Kick-1.wav\n<region> key=37 sample=kit/broken.wav\n");
    r = writer.addSampleMapFromSfz(sfz, "Partly");
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    // Just broken.wav is listed; missing.wav from the failed call before must not turn up here.
    ASSERT_EQ(writer.getSkippedSamples().size(), 1);
    EXPECT_TRUE(writer.getSkippedSamples()[0].endsWith("broken.wav")) << writer.getSkippedSamples()[0];

    const auto partly = juce::ValueTree::fromXml(writer.getSubFolder("SampleMaps").getChildFile("Partly.xml").loadFileAsString());
    ASSERT_EQ(partly.getNumChildren(), 1);
    // Key 36 belongs to Kick-1.wav, which shows that the readable zone is the one that was kept.
    EXPECT_EQ((int) partly.getChild(0)["LoKey"], 36);
    // The files of the one successful map are removed, so the two zero counts at the end speak for
    // the failed calls alone.
    writer.getSubFolder("SampleMaps").getChildFile("Partly.xml").deleteFile();
    writer.getSubFolder("Samples").getChildFile("Partly.ch1").deleteFile();

    // A map name becomes a file name, so a path separator in it has to be refused before anything
    // is written.
    EXPECT_TRUE(writer.addSampleMap(juce::ValueTree("samplemap"), "a/b").failed());
    EXPECT_EQ(writer.getSubFolder("SampleMaps").getNumberOfChildFiles(juce::File::findFiles), 0);
    EXPECT_EQ(writer.getSubFolder("Samples").getNumberOfChildFiles(juce::File::findFiles), 0);
}

TEST_F(KitExpansionTest, AFolderOfSfzFilesBecomesAPackWithAMapPerFileAndBadFilesAreLeftOut)
{
    // A user's folder: SFZ files beside their samples, one of them broken.
    const auto folder = temp.folder.getChildFile("My Pianos");
    ASSERT_TRUE(SyntheticKit::write(folder.getChildFile("samples"), "Samples"));
    folder.getChildFile("Soft Keys.sfz").replaceWithText("<region> key=60 sample=samples/Kick-1.wav\n"
                                                         "<region> key=61 sample=samples/Kick-2.wav\n");
    folder.getChildFile("Bright.sfz").replaceWithText("<region> key=48 sample=samples/Snare-3.wav\n");
    folder.getChildFile("Broken.sfz").replaceWithText("<region> key=36 sample=samples/Kick-1.wav\nnot an opcode\n");
    folder.getChildFile("notes.txt").replaceWithText("not an SFZ file");

    const auto files = KitExpansion::findSfzFiles(folder);
    // Broken.sfz is counted, since the search does not judge contents; notes.txt is left out. The
    // bad file is sorted out later by the build.
    ASSERT_EQ(files.size(), 3);

    juce::StringArray log;
    KitExpansion::Report report;
    const auto root = expansions().getChildFile("My Pianos");
    const auto r = KitExpansion::buildFromSfz(files, root, "My Pianos", report, [&](const juce::String& m) { log.add(m); });
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ(report.mapNames, juce::StringArray({ "Bright", "Soft Keys" }));
    // Two zones from Soft Keys and one from Bright; the region in Broken.sfz is valid by itself
    // but is not counted, because its file is refused as a whole.
    EXPECT_EQ(report.numZones, 3);
    // The file name appears twice: once from the build's "skipped" line and once at the start of
    // the writer's own error.
    EXPECT_TRUE(log.joinIntoString("\n").contains("skipped Broken.sfz: Broken.sfz: Line 2: ")) << log.joinIntoString("\n");
    EXPECT_FALSE(root.getChildFile("AdditionalSourceCode/sfz").exists());

    ASSERT_TRUE(handler.scanExpansionFolder());
    auto* e = handler.getExpansionFromName("My Pianos");
    ASSERT_NE(e, nullptr);
    const PoolReference ref(handler.getReferenceContext(), "{EXP::My Pianos}Soft Keys", SubDirectoryType::SampleMaps);
    auto entry = e->getPoolCollection()->getSampleMapPool()->loadFromReference(ref, ExistingOnly);
    ASSERT_TRUE((bool) entry);
    const auto map = *entry.getData();
    ASSERT_EQ(map.getNumChildren(), 2);
    // Zones keep the order of the regions in the file, so the first one is key 60.
    EXPECT_EQ((int) map.getChild(0)["LoKey"], 60);

    // No readable SFZ file: a clear failure and no pack.
    const auto none = KitExpansion::buildFromSfz({ folder.getChildFile("Broken.sfz") }, expansions().getChildFile("None"),
                                                 "None", report);
    EXPECT_EQ(none.getErrorMessage(), "no SFZ file could be turned into a sample map");
    EXPECT_FALSE(expansions().getChildFile("None").exists());
}

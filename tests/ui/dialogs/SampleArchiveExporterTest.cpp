/*
 * Runs the sample export dialog on small files and checks the archives, message boxes, log and
 * metadata it produces. A dialog whose OK button is pressed deletes itself when the work is over,
 * so the tests watch a SafePointer and read the results only after it turns null; the metadata
 * tests never press OK and own the dialog themselves. The largest test is a round trip: it renders
 * two drum hits, exports the samples, installs them into another home folder, renders again and
 * compares the two results sample by sample.
 */
#include <gtest/gtest.h>

#include "common/SettingsTestController.h"
#include "common/TestHelpers.h"
#include "tools/TinyKit.h"

#include "codec/MlacArchiver.h"
#include "frontend/FrontendProcessor.h"
#include "sampler/module/ModulatorSampler.h"
#include "tools/expansion/PluginState.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/SampleArchiveExporter.h"
#include "ui/dialogs/SampleDataImporter.h"

#include <cstdlib>
#include <thread>

using namespace mivo;
using mivo::test::SettingsTestController;

namespace
{
/** The export over sample files the test writes (the pool's collection is not what is checked here). */
struct FileExporter : public SampleArchiveExporter
{
    FileExporter(MainController& mc, juce::Array<juce::File> files) : SampleArchiveExporter(mc), samples(std::move(files)) {}
    // Replaces the collecting step, so exactly the given files are exported, in the given order.
    juce::Array<juce::File> collectSampleFiles() override { return samples; }
    juce::Array<juce::File> samples;
};

// Fills the file with pseudo-random bytes seeded by its size: a run can be repeated exactly, and
// the two files of a pair such as 400 and 624 KiB differ in content as well as length.
juce::File writeSample(const juce::File& folder, const juce::String& name, int kib)
{
    juce::MemoryBlock data((size_t) kib * 1024);
    juce::Random r(kib);

    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) r.nextInt(256);

    auto f = folder.getChildFile(name);
    f.replaceWithData(data.getData(), data.getSize());
    return f;
}

// Lists the entries in the order of the zip's directory, so a comparison checks the order too. A
// file that is missing or no zip has no entries and gives an empty list, which fails the
// comparison instead of crashing.
juce::StringArray entriesOf(const juce::File& zip)
{
    juce::ZipFile z(zip);
    juce::StringArray names;

    for (int i = 0; i < z.getNumEntries(); ++i)
        names.add(z.getEntry(i)->filename);

    return names;
}

struct Boxes
{
    // Answers true to every box at once, so no export waits for a user, and keeps the request for
    // the checks.
    Boxes() : hook([this](const MessageBoxRequest& r) { list.add(r); return juce::var(true); }) {}
    ScopedMessageBoxHook hook;
    juce::Array<MessageBoxRequest> list;
};
} // namespace

TEST(SampleExport, ZipPartsSplitAtThePartSize)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    const auto source = temp.folder.getChildFile("source");
    const auto target = temp.folder.getChildFile("out");
    source.createDirectory();
    target.createDirectory();

    // Without a selection the part size is 1 MiB: 400 + 600 KiB fill one part exactly, 1500 KiB
    // is alone in the next, 100 KiB opens the third.
    Boxes boxes;
    // 400 + 624 KiB is 1024 KiB = 1048576 bytes, so the first part is full to the last byte and
    // must still take both files. 1500 KiB is over the limit on its own: a file is not cut, it
    // gets a part to itself, and the 100 KiB file has to start another.
    auto* e = new FileExporter(mc, { writeSample(source, "a.ch1", 400), writeSample(source, "b.ch1", 624),
                                     writeSample(source, "big.ch1", 1500), writeSample(source, "c.ch1", 100) });
    juce::Component::SafePointer<juce::Component> safe(e);
    e->getTargetField().setCurrentFile(target, false, juce::dontSendNotification);
    // Id 0 clears a combo box's selection, which brings in the fallback part size checked below.
    e->getComboBoxComponent("split")->setSelectedId(0, juce::dontSendNotification);
    EXPECT_EQ(e->getPartSize(), 1048576);
    // The first part carries the plain name; later ones add "(2)" and "(3)" before the extension.
    EXPECT_EQ(e->getArchiveFile(), target.getChildFile("orvandel_lumivex_samples_1_0_0.qjx"));

    e->buttonClicked(e->findButton("OK"));
    ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 20000));

    EXPECT_EQ(entriesOf(target.getChildFile("orvandel_lumivex_samples_1_0_0.qjx")), juce::StringArray({ "a.ch1", "b.ch1" }));
    EXPECT_EQ(entriesOf(target.getChildFile("orvandel_lumivex_samples_1_0_0(2).qjx")), juce::StringArray({ "big.ch1" }));
    EXPECT_EQ(entriesOf(target.getChildFile("orvandel_lumivex_samples_1_0_0(3).qjx")), juce::StringArray({ "c.ch1" }));
    EXPECT_EQ(target.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3) << "no temporary file is left";

    // The oversized file is the one checked byte for byte, since it is longer than a whole part.
    juce::ZipFile z(target.getChildFile("orvandel_lumivex_samples_1_0_0(2).qjx"));
    juce::MemoryBlock unpacked;
    std::unique_ptr<juce::InputStream>(z.createStreamForEntry(0))->readIntoMemoryBlock(unpacked);
    juce::MemoryBlock original;
    source.getChildFile("big.ch1").loadFileAsData(original);
    EXPECT_TRUE(unpacked == original);

    ASSERT_EQ(boxes.list.size(), 1);
    EXPECT_EQ(boxes.list[0].title, "Samples successfully exported");
    EXPECT_EQ(boxes.list[0].text, "All samples were exported without errors");
}

namespace
{
constexpr double renderRate = 48000.0;
constexpr int renderBlock = 512;

/** The plug-in restored from the state plays a kick and a snare, offline (voices wait for their streams). */
juce::AudioBuffer<float> renderHits(const juce::File& state)
{
    juce::MemoryBlock chunk;
    EXPECT_TRUE(state.loadFileAsData(chunk));
    std::unique_ptr<FrontendProcessor> plugin(createFrontendProcessorFromEmbeddedData());
    plugin->setStateInformation(chunk.getData(), (int) chunk.getSize());

    // The sample map loads in the background. Rendering before there are zones and no pending load
    // could give silence or half a kit, so this waits for both.
    if (auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(plugin->getMainSynthChain(), "Sampler")))
        EXPECT_TRUE(test::pumpUntil([&] { return sampler->getNumZones() > 0 && ! sampler->hasPendingLoadJob(); }, 20000));
    else
        ADD_FAILURE() << "no sampler";

    // Set before prepareToPlay(), so the plug-in is already in offline mode when it prepares its
    // voices.
    plugin->setNonRealtime(true);
    plugin->setRateAndBufferSizeDetails(renderRate, renderBlock);
    plugin->prepareToPlay(renderRate, renderBlock);

    // One second of stereo at 48000 Hz. It holds 93 whole blocks (93 * 512 = 47616 samples), and
    // the last 384 samples stay as cleared here.
    juce::AudioBuffer<float> result(2, (int) renderRate);
    result.clear(); // the blocks leave a tail unwritten; it must compare equal between renders

    // On a thread of its own, as a host's audio thread plays.
    std::thread audio([&] {
        // At least two channels because two are copied out below, and more if the plug-in's inputs
        // or outputs need them, as processBlock() works in place on one buffer for both.
        const int numChannels = juce::jmax(2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(numChannels, renderBlock);
        juce::MidiBuffer midi;

        for (int pos = 0; pos + renderBlock <= result.getNumSamples(); pos += renderBlock)
        {
            // Both are reused for each block: without clearing, the last output would be fed back
            // as input and the note would be played again in every block.
            buffer.clear();
            midi.clear();

            if (pos == 0)
                midi.addEvent(juce::MidiMessage::noteOn(10, 36, (juce::uint8) 100), 10);

            // Block 20 starts at sample 20 * 512 = 10240, about 0.21 s in. The position has to be
            // a multiple of the block size, or this comparison would never be true.
            if (pos == 20 * renderBlock)
                midi.addEvent(juce::MidiMessage::noteOn(10, 38, (juce::uint8) 100), 0);

            plugin->processBlock(buffer, midi);

            for (int c = 0; c < 2; ++c)
                result.copyFrom(c, pos, buffer, c, 0, renderBlock);
        }
    });

    // The thread works on locals of this function by reference, so it must end before the result
    // is returned and the plug-in released.
    audio.join();
    plugin->releaseResources();
    return result;
}

/** HOME and XDG_CONFIG_HOME point at another folder while it lives: the user of another machine. */
struct ScopedHome
{
    // The old values are read in the initialiser list, before the body overwrites them. The
    // environment belongs to the whole process, so every path lookup made while this object lives
    // sees the new home.
    explicit ScopedHome(const juce::File& folder)
        : previousHome(juce::SystemStats::getEnvironmentVariable("HOME", {})),
          previousConfig(juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {}))
    {
        folder.getChildFile(".config").createDirectory();
        // The last argument allows overwriting; with 0 an existing HOME would stay in force.
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        setenv("HOME", previousHome.toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
    }

    const juce::String previousHome, previousConfig;
};

// Decodes a monolith and returns its samples as integers, all of channel 0 first, then the next
// channel. A sample of 0.25 becomes 0.25 * 32767 = 8191.75, rounded to 8192. A file that cannot be
// read gives an empty list, so a caller comparing two files must rule that out first.
std::vector<int> wordsOf(const juce::File& monolith)
{
    mlac::MivoLosslessAudioFormat format;
    // The format takes the stream over from here; passing true makes it delete the stream even
    // when no reader can be created.
    std::unique_ptr<juce::AudioFormatReader> r(format.createReaderFor(monolith.createInputStream().release(), true));
    std::vector<int> words;

    if (r == nullptr)
        return words;

    juce::AudioBuffer<float> b((int) r->numChannels, (int) r->lengthInSamples);
    r->read(&b, 0, b.getNumSamples(), 0, true, true);

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            words.push_back(juce::roundToInt(b.getSample(c, i) * 32767.0f));

    return words;
}
} // namespace

TEST(SampleExport, OwnArchiveOfAnExpansionInstallsIntoAFreshHomeAndPlaysTheSame)
{
    test::ScopedTempFolder temp;
    test::InstalledTinyKit kit;
    kit.install(temp.folder);
    const auto packSamples = test::InstalledTinyKit::root().getChildFile("Samples");
    const auto originals = packSamples.findChildFiles(juce::File::findFiles, false, "*.ch*");
    ASSERT_EQ(originals.size(), 1);
    // A copy outside the pack, because the pack's own sample folder is deleted later and the
    // installed file still has to be compared with something.
    const auto original = temp.folder.getChildFile("original").getChildFile(originals[0].getFileName());
    ASSERT_TRUE(original.getParentDirectory().createDirectory());
    ASSERT_TRUE(originals[0].copyFileTo(original));

    const auto state = temp.folder.getChildFile("state.bin");
    const auto written = expansion::PluginState::writeWithSampleMap(test::InstalledTinyKit::reference, state);
    ASSERT_TRUE(written.wasOk()) << written.getErrorMessage();
    const auto before = renderHits(state);
    // Two silent renders would compare equal, so the first one has to be audible for the final
    // comparison to mean anything.
    ASSERT_GT(before.getMagnitude(0, before.getNumSamples()), 0.1f);

    // Exported from the plug-in that has the pack, as an expansion's samples.
    const auto out = temp.folder.getChildFile("out");
    ASSERT_TRUE(out.createDirectory());
    {
        // The exporter works on this plug-in, which therefore outlives it; the block then destroys
        // the plug-in before the home folder is switched.
        std::unique_ptr<FrontendProcessor> plugin(createFrontendProcessorFromEmbeddedData());
        Boxes boxes;
        auto* e = new SampleArchiveExporter(*plugin);
        juce::Component::SafePointer<juce::Component> safe(e);
        e->getTargetField().setCurrentFile(out, false, juce::dontSendNotification);
        e->getComboBoxComponent("format")->setSelectedItemIndex(0, juce::dontSendNotification);
        auto* expansions = e->getComboBoxComponent("expansions");
        // Two entries with a single pack installed; the second is that pack, as the archive name
        // below confirms.
        ASSERT_EQ(expansions->getNumItems(), 2);
        expansions->setSelectedItemIndex(1, juce::dontSendNotification);
        EXPECT_EQ(e->getArchiveFile(), out.getChildFile("Tiny Drums_Samples.mr1"));

        e->buttonClicked(e->findButton("OK"));
        ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 60000));
        ASSERT_EQ(boxes.list.size(), 1);
        EXPECT_EQ(boxes.list[0].title, "Samples successfully exported") << boxes.list[0].text;
    }

    const auto archive = out.getChildFile("Tiny Drums_Samples.mr1");
    ASSERT_TRUE(archive.existsAsFile());
    EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "one part, no temporary file";
    const auto metadata = mlac::MlacArchiver::getMetadataJSON(archive);
    // The product's name stays under Name even for an expansion, whose own name goes into a
    // separate field.
    EXPECT_EQ(metadata["Name"].toString(), "Orvandel Lumivex");
    EXPECT_EQ(metadata["Expansion"].toString(), "Tiny Drums");

    // A fresh home with the pack but none of its samples, as a download gives it; the exporting
    // home loses its samples too, so nothing can play but what the installer writes.
    ASSERT_TRUE(packSamples.deleteRecursively());
    const auto packWithoutSamples = test::InstalledTinyKit::root();
    // Worked out while both folders still belong to the old home. The relative path is then
    // applied to the data directory of the new one, which puts the pack in the same place there.
    const auto expansionsFolderName = packWithoutSamples.getRelativePathFrom(FrontendHandler::getAppDataDirectory());
    const auto freshHome = temp.folder.getChildFile("fresh home");
    // Lives to the end of the test, so the installation and the second render both run in the new
    // home.
    ScopedHome home(freshHome);
    ASSERT_TRUE(packWithoutSamples.copyDirectoryTo(FrontendHandler::getAppDataDirectory().getChildFile(expansionsFolderName)));

    // The installer's default folder, as a user who only picks the archive gets it.
    const auto installed = SampleDataImporter::getDefaultSampleFolder();
    // Stops the test before anything is written if the default folder is not inside the temporary
    // home.
    ASSERT_TRUE(installed.isAChildOf(freshHome));
    {
        SettingsTestController mc;
        juce::Array<MessageBoxRequest> boxes;
        ScopedMessageBoxHook boxHook([&](const MessageBoxRequest& r) { boxes.add(r); return juce::var(true); });
        // The folder chooser gets an empty file, which counts as cancelled and leaves the default
        // folder in place; the other chooser gets the archive. The hooks have to exist before the
        // importer, whose constructor opens both choosers.
        ScopedFileChooserHook chooser([&](const FileChooserRequest& r) { return r.chooseFolder ? juce::File() : archive; });
        auto* importer = new SampleDataImporter(mc);
        juce::Component::SafePointer<juce::Component> safe(importer);
        EXPECT_EQ(importer->getTargetDirectory(), installed);
        // Drops the boxes shown while the dialog opened, so the count below covers the
        // installation alone.
        boxes.clear();
        importer->buttonClicked(importer->findButton("OK"));
        ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 60000));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "Samples imported") << boxes[0].text;
    }

    const auto back = installed.getChildFile(original.getFileName());
    ASSERT_TRUE(back.existsAsFile());
    const auto expectedWords = wordsOf(original);
    // Unreadable files give empty lists, and two of those would pass the next check.
    ASSERT_FALSE(expectedWords.empty());
    EXPECT_TRUE(wordsOf(back) == expectedWords) << "the installed monolith holds the exported one word for word";

    // The installer made its folder the sample location, where the pack's map now finds its monolith.
    EXPECT_EQ(FrontendHandler::getSampleLocation(), installed);
    // The same state file in a new plug-in: only the home folder and the origin of the samples
    // have changed since the first render.
    const auto after = renderHits(state);
    ASSERT_EQ(after.getNumSamples(), before.getNumSamples());

    // Exact equality is intended: the samples went through a lossless format and both renders ran
    // offline with the same notes. The first difference ends the test and prints its channel and
    // position.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < after.getNumSamples(); ++i)
            ASSERT_EQ(after.getSample(c, i), before.getSample(c, i)) << c << " " << i;
}

TEST(SampleExport, AFailedExportIsAnErrorWithALogAndLeavesNoPart)
{
    // One way to fail: the index in the format box, the target relative to the temporary folder,
    // and a text the log must contain.
    struct Case
    {
        int format;
        const char* target;
        const char* logged;
    };

    // The zip parts cannot be written into a missing folder; the own archive cannot read a sample that is no monolith.
    const Case cases[] = { { 1, "no/such/folder", "CRITICAL ERROR: Can't write" },
                           { 0, "out", "CRITICAL ERROR: Can't read monolith b.ch1" } };

    for (const auto& c : cases)
    {
        SettingsTestController mc;
        test::ScopedTempFolder temp;
        Boxes boxes;
        const auto target = temp.folder.getChildFile(c.target);
        // Created in both cases. In the first it is not the target, whose folder stays missing; in
        // the second it is the target and must still be empty at the end.
        temp.folder.getChildFile("out").createDirectory();
        const auto noMonolith = temp.folder.getChildFile("b.ch1");
        noMonolith.replaceWithText("no monolith");
        auto* e = new FileExporter(mc, { writeSample(temp.folder, "a.ch1", 10), noMonolith });
        juce::Component::SafePointer<juce::Component> safe(e);
        e->getTargetField().setCurrentFile(target, false, juce::dontSendNotification);
        e->getComboBoxComponent("format")->setSelectedItemIndex(c.format, juce::dontSendNotification);

        e->buttonClicked(e->findButton("OK"));
        ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 10000));
        ASSERT_EQ(boxes.list.size(), 1);
        EXPECT_EQ(boxes.list[0].title, "Export Error");
        EXPECT_EQ(boxes.list[0].iconType, 3);

        const auto log = SampleArchiveExporter::getLogFile();
        EXPECT_EQ(log.getFileName(), "MLACLog.txt");
        // Both cases read the same log location, but their expected texts differ, so a line left
        // by the first cannot satisfy the second.
        EXPECT_TRUE(log.loadFileAsString().contains(c.logged)) << log.loadFileAsString();
        EXPECT_EQ(temp.folder.getChildFile("out").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    }
}

TEST(SampleExport, MetadataNamesTheProductAndTheInfoFile)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    auto* e = new FileExporter(mc, {});
    // OK is never pressed here, so the dialog does not delete itself and needs an owner.
    std::unique_ptr<juce::Component> owner(e);

    // Without an info file there is no MxiName entry at all, and the untouched supportFull box
    // stands for 24 bits; its second item, chosen below, gives 16.
    EXPECT_EQ(e->getMetadata(), R"({"Name": "Orvandel Lumivex", "Version": "1.0.0", "Company": "Orvandel", "BitDepth": 24})");

    const auto info = temp.folder.getChildFile("info.mxi");
    juce::ValueTree tree("Expansion");
    juce::ValueTree infoChild("ExpansionInfo");
    infoChild.setProperty("Name", "Bonus", nullptr);
    tree.appendChild(infoChild, nullptr);
    juce::MemoryOutputStream out;
    // The binary form of a ValueTree. The same field must also accept XML, which is tried at the
    // end.
    tree.writeToStream(out);
    info.replaceWithData(out.getData(), out.getDataSize());

    e->getInfoFileField().setCurrentFile(info, false, juce::dontSendNotification);
    e->getComboBoxComponent("supportFull")->setSelectedItemIndex(1, juce::dontSendNotification);
    EXPECT_EQ(e->getMetadata(), R"({"Name": "Orvandel Lumivex", "Version": "1.0.0", "Company": "Orvandel", "MxiName": "Bonus", "BitDepth": 16})");

    // The field is not set again: getMetadata() reads the file on each call, so the new content is
    // enough to change the name.
    info.replaceWithText("<Expansion><ExpansionInfo Name=\"Xml Bonus\"/></Expansion>");
    EXPECT_TRUE(e->getMetadata().contains(R"("MxiName": "Xml Bonus")"));
}

TEST(SampleExport, ABrokenInfoFileGivesNoNameAndNoCrash)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    auto* e = new FileExporter(mc, {});
    std::unique_ptr<juce::Component> owner(e);
    const auto info = temp.folder.getChildFile("info.mxi");

    // A chain of single children far deeper than any expansion's tree: read without a check, the
    // nesting alone exhausts the stack.
    juce::MemoryOutputStream deep;
    // Each level is a type name, a property count of 0 and a child count of 1. That takes 5 bytes,
    // so 200000 levels fit into a file of about 1 MB.
    for (int i = 0; i < 200000; ++i)
    {
        deep.writeString("a");
        deep.writeCompressedInt(0);
        deep.writeCompressedInt(1);
    }

    // A property count far beyond the bytes that follow.
    juce::MemoryOutputStream count;
    count.writeString("Expansion");
    // Announces 2147483647 properties, and then the data ends.
    count.writeCompressedInt(0x7fffffff);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    // The explicit lengths, 33 and 36 bytes, leave out the literals' terminating zero, so the
    // reader gets no end marker. In the first XML case the last byte, 0xe2, opens a three-byte
    // UTF-8 character whose other two bytes are absent.
    const Case cases[] = {
        { "deep binary tree", deep.getMemoryBlock() },
        { "property count past the end", count.getMemoryBlock() },
        { "XML cut inside a character", juce::MemoryBlock("<Expansion><ExpansionInfo Name=\"\xe2", 33) },
        { "XML without its end", juce::MemoryBlock("<Expansion><ExpansionInfo Name=\"A\"/>", 36) },
        { "an empty file", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(info.replaceWithData(c.bytes.getData(), c.bytes.getSize()));
        e->getInfoFileField().setCurrentFile(info, false, juce::dontSendNotification);
        const auto metadata = e->getMetadata();
        // A bad info file may cost only the MxiName entry; the rest must still parse as a JSON
        // object.
        EXPECT_TRUE(juce::JSON::parse(metadata).isObject()) << metadata;
        EXPECT_FALSE(metadata.contains("MxiName")) << metadata;
    }
}

TEST(SampleExport, AnEmptySampleListWritesNoPart)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    Boxes boxes;
    auto* e = new FileExporter(mc, {});
    juce::Component::SafePointer<juce::Component> safe(e);
    e->getTargetField().setCurrentFile(temp.folder, false, juce::dontSendNotification);
    e->buttonClicked(e->findButton("OK"));
    ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 10000));
    EXPECT_EQ(temp.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    ASSERT_EQ(boxes.list.size(), 1);
    // Nothing to export counts as success, not as an error, although no archive is written.
    EXPECT_EQ(boxes.list[0].title, "Samples successfully exported");
}

/*
 * Packs a folder expansion, installs the package and compares what lands on disk with the source.
 * Most tests call the installer directly and wait for its result; the last one goes through the
 * handler, which works on its own thread and reports on the message thread. Besides successful
 * installs and updates, they cover damaged, mismatched and badly named packages, which must fail
 * with a given reason and leave the folders as they were. The source folder is written anew for
 * each test, and the handler scans only after an install, so a successful scan shows that the
 * result is a complete expansion.
 */
#include "pools/expansion/ExpansionTestHelpers.h"

#include "pools/expansion/ExpansionPackageInstaller.h"
#include "pools/expansion/PackageTestHelpers.h"

namespace mivo::test::expansions
{
namespace
{
// Lists files by paths relative to the folder, with forward slashes on every platform, so one
// expected list serves all. Empty folders don't show, and links are not followed, so samples kept
// elsewhere are not counted as the expansion's own.
juce::StringArray filesBelow(const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        names.add(f.getRelativePathFrom(folder).replaceCharacter('\\', '/'));

    // Sorts with case, capitals first: "SampleMaps/Keys.xml" comes before "header.dat". Expected
    // lists have to be written in that order.
    names.sort(false);
    return names;
}

// Looks one level deep and includes folders, so it catches an empty folder left by a broken
// install, which filesBelow would miss.
juce::StringArray entriesOf(const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add(f.getFileName());

    names.sort(false);
    return names;
}

// Files and folders, hidden ones too, by their full paths, one a line.
juce::String everythingBelow(const juce::File& folder)
{
    juce::StringArray paths;

    // Compares names and not contents: a snapshot shows what was added, removed or renamed, while
    // a change inside an existing file goes unseen.
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        paths.add(f.getFullPathName());

    paths.sort(false);
    return paths.joinIntoString("\n");
}

// A file that can't be read gives an empty block and no failure, so the file lists are compared
// before the bytes are.
juce::MemoryBlock bytesOf(const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData(m);
    return m;
}

/** A folder expansion "Keys" outside the expansions folder, as a developer has it before packing. */
struct PackageFixture : public ExpansionFixture
{
    PackageFixture()
    {
        source = temp.folder.getChildFile("Developer/Keys");
        writeSourceExpansion(source, "Keys");
    }

    // Changes the source expansion, so it affects packages made afterwards and not one packed
    // before.
    void write(const juce::String& path, const juce::String& text) const
    {
        const auto f = source.getChildFile(path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText(text);
    }

    // Packs the source as it stands at the time of the call. A caller that wants the package split
    // into several parts passes a small part size.
    juce::File pack(const juce::String& fileName = "Keys.mr1", juce::int64 partSize = 1048576000) const
    {
        return writePackage(source, temp.folder.getChildFile("Downloads").getChildFile(fileName), partSize);
    }

    // Runs the installer on the calling thread, so the result and all files are there on return.
    // The handler is used just to work out the target folder.
    juce::Result install(const juce::File& package, const juce::File& sampleFolder = {})
    {
        ExpansionPackageInstaller installer;
        ExpansionPackageInstaller::Request request;
        request.package = package;
        // The folder follows from the name inside the package, not from the file name: "Keys2.mr1"
        // still goes to "Keys". A name that can't be a folder name gives an empty file here, and
        // the installer then refuses.
        request.expansionRoot = handler.getInstallRoot(ExpansionPackage::getExpansionName(package));
        // Left empty, the samples go to the expansion's own Samples folder.
        request.sampleFolder = sampleFolder;
        return installer.install(request);
    }

    juce::File source;
};

using ExpansionPackageTest = PackageFixture;
} // namespace

TEST_F(ExpansionPackageTest, APackageNamesItsExpansionAndCarriesItsFilesAndSamples)
{
    // The smallest part size allowed forces a second part even for these small samples.
    const auto package = pack("Keys.mr1", mlac::MlacArchiver::minimumPartSize);

    EXPECT_EQ(ExpansionPackage::getExpansionName(package), "Keys");
    const auto metadata = mlac::MlacArchiver::getMetadataJSON(package);
    EXPECT_EQ(metadata["Name"].toString(), "Orvandel Lumivex");
    EXPECT_EQ(metadata["Expansion"].toString(), "Keys");
    EXPECT_EQ(metadata["MxiName"].toString(), "Keys");
    EXPECT_EQ((int) metadata["BitDepth"], 24);

    // Split into parts, as a large download is.
    EXPECT_TRUE(package.getSiblingFile("Keys.mr2").existsAsFile());

    // What the plain extractor makes of it: the info as header, the files under their paths.
    const auto out = temp.folder.getChildFile("extracted");
    // Unpacks with the archiver and not the installer, which shows the raw layout that the
    // installer has to sort into place.
    mlac::MlacArchiver::DecompressData d;
    d.sourceFile = package;
    d.targetDirectory = out;
    d.overwriteMode = mlac::MlacArchiver::ForceOverwrite;
    mlac::MlacArchiver extractor;
    ASSERT_TRUE(extractor.extractSampleData(d));
    // The samples and wavetables.mwm lose their "Samples/" in the package and lie at the top,
    // while images and sample maps keep their paths. The installer has to put the former back
    // below Samples.
    EXPECT_EQ(filesBelow(out), (juce::StringArray { "Images/Logo/logo.png", "Keys.ch1", "Keys.ch2", "SampleMaps/Keys.xml",
                                                    "header.dat", "wavetables.mwm" }));
    auto header = juce::parseXML(out.getChildFile("header.dat"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->hasTagName("Expansion"));
    // The info element is wrapped in an Expansion element inside the package, unlike in
    // expansion_info.xml, where it is the root.
    EXPECT_EQ(header->getChildByName("ExpansionInfo")->getStringAttribute("Version"), "1.2.0");

    const struct { const char* what; const char* info; const char* error; } refused[] = {
        { "no info file", nullptr, "is no expansion with a name" },
        { "no name", "<ExpansionInfo Name=\"\"/>", "is no expansion with a name" },
    };

    for (const auto& c : refused)
    {
        // The second case gets a new folder beside the first, so nothing left from the first can
        // influence it.
        const auto folder = temp.folder.getChildFile("Bad").getNonexistentSibling();
        folder.createDirectory();

        if (c.info != nullptr)
            folder.getChildFile("expansion_info.xml").replaceWithText(c.info);

        const auto target = temp.folder.getChildFile("Bad.mr1");
        // A name is needed to pack at all. A missing info file and an empty name fail in the same
        // way, and no target file may be left behind.
        const auto r = ExpansionPackage::write(folder, target);
        EXPECT_TRUE(r.failed()) << c.what;
        EXPECT_TRUE(r.getErrorMessage().contains(c.error)) << c.what << ": " << r.getErrorMessage();
        EXPECT_FALSE(target.exists()) << c.what;
    }
}

TEST_F(ExpansionPackageTest, SamplesGoWhereAskedAndTheExpansionFolderTakesTheRest)
{
    const auto package = pack();
    const auto elsewhere = temp.folder.getChildFile("Big Disk/Keys Samples");
    elsewhere.createDirectory();

    // An empty file asks for the expansion's own Samples folder; any other folder takes the
    // samples and leaves a link behind. The last field says which of the two to expect.
    const struct { const char* what; juce::File sampleFolder; juce::File expectedSamples; bool linked; } cases[] = {
        { "own folder", {}, expansions().getChildFile("Keys/Samples"), false },
        { "another folder", elsewhere, elsewhere, true },
    };

    for (const auto& c : cases)
    {
        // Both cases install to the same place, so each starts with no expansion and an empty
        // sample folder. Otherwise files of the first run could make the second one pass.
        expansions().getChildFile("Keys").deleteRecursively();
        elsewhere.deleteRecursively();
        elsewhere.createDirectory();

        const auto r = install(package, c.sampleFolder);
        ASSERT_TRUE(r.wasOk()) << c.what << ": " << r.getErrorMessage();

        // Only the expansion is left in the expansions folder: no half-way folder.
        EXPECT_EQ(entriesOf(expansions()), juce::StringArray { "Keys" }) << c.what;

        const auto root = expansions().getChildFile("Keys");
        juce::StringArray expectedRoot { "Images/Logo/logo.png", "SampleMaps/Keys.xml", "expansion_info.xml" };

        // With samples elsewhere, the expansion's Samples folder holds nothing but the link file
        // that names the place.
        if (c.linked)
            expectedRoot.add("Samples/LinkWindows");
        else
            expectedRoot.addArray({ "Samples/Keys.ch1", "Samples/Keys.ch2", "Samples/wavetables.mwm" });

        expectedRoot.sort(false);
        EXPECT_EQ(filesBelow(root), expectedRoot) << c.what;
        EXPECT_EQ(filesBelow(c.expectedSamples), (juce::StringArray { "Keys.ch1", "Keys.ch2", "wavetables.mwm" })) << c.what;

        for (const auto* name : { "Keys.ch1", "Keys.ch2" })
        {
            const auto words = wordsOf(c.expectedSamples.getChildFile(name));
            // Two files that yielded no words would compare equal below, so emptiness is ruled out
            // first.
            EXPECT_FALSE(words.empty()) << c.what << " " << name;
            EXPECT_TRUE(words == wordsOf(source.getChildFile("Samples").getChildFile(name))) << c.what << " " << name;
        }

        EXPECT_TRUE(bytesOf(root.getChildFile("Images/Logo/logo.png")) == bytesOf(source.getChildFile("Images/Logo/logo.png")));

        // The handler finds it, with its info and its samples where they went.
        ASSERT_TRUE(handler.scanExpansionFolder()) << c.what;
        auto* e = handler.getExpansionFromName("Keys");
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->getProperty("Version"), "1.2.0");
        // Without a link file the Samples folder resolves to itself, with one to the folder it
        // names, so one check serves both cases.
        EXPECT_EQ(FileHandlerBase::resolveLinkFile(root.getChildFile("Samples")), c.expectedSamples) << c.what;
        // A scan never drops a listed expansion by itself. Without unloading, "Keys" would still
        // be listed in the next round, and the scan there would return false.
        handler.unloadExpansion(e);
    }
}

TEST_F(ExpansionPackageTest, ABrokenOrCutPackageIsRefusedAndLeavesNothingBehind)
{
    const auto good = pack();
    juce::MemoryBlock bytes;
    ASSERT_TRUE(good.loadFileAsData(bytes));
    // A separate sample folder gives the installer two places to write to, and both must be empty
    // again after a failure.
    const auto samples = temp.folder.getChildFile("Sample Disk");
    samples.createDirectory();

    const auto writeBytes = [&](const juce::String& name, const void* data, size_t size)
    {
        const auto f = temp.folder.getChildFile("Downloads").getChildFile(name);
        f.replaceWithData(data, size);
        return f;
    };

    // Keeps the given number of bytes from the start of the good package, as a download that broke
    // off would.
    const auto cut = [&](const juce::String& name, size_t size) { return writeBytes(name, bytes.getData(), size); };

    // The metadata holds "Keys"; each cut leaves it readable, so the install gets past the name.
    const auto metadataEnd = (size_t) juce::String(static_cast<const char*>(bytes.getData()) + 4).getNumBytesAsUTF8() + 9;

    // A package without an info file, one whose info names another expansion, one with a file
    // that has no place in an expansion.
    const auto writeArchive = [&](const juce::String& name, const juce::String& info, const juce::String& strayName)
    {
        // Goes to the archiver directly, since ExpansionPackage::write refuses a folder without a
        // named info and could not produce the package that lacks one.
        mlac::MlacArchiver::CompressData data;
        data.targetFile = temp.folder.getChildFile("Downloads").getChildFile(name);
        // The metadata names "Keys" in every one of these packages, so a target folder is found
        // and the install fails at the check under test.
        data.metadataJSON = "{\"Expansion\": \"Keys\"}";
        data.sampleFiles = { source.getChildFile("Samples/Keys.ch1") };
        // Deletes its file when the lambda returns. The archiver has read it by then, as
        // compressSampleData runs before that.
        juce::TemporaryFile infoFile(".mxi");

        // With an empty text no info file is handed to the archiver, which is the "no info" case.
        if (info.isNotEmpty())
        {
            infoFile.getFile().replaceWithText(info);
            data.infoFile = infoFile.getFile();
        }

        if (strayName.isNotEmpty())
            data.namedFiles.add({ source.getChildFile("SampleMaps/Keys.xml"), strayName });

        mlac::MlacArchiver writer;
        EXPECT_TRUE(writer.compressSampleData(data)) << name;
        return data.targetFile;
    };

    // The packages are all written while this table is built, before the first install. Three are
    // cut short, one is no archive at all, and four are complete archives with wrong contents: no
    // info, an info that names "Pads" against "Keys", an info that is no XML, and a file outside
    // the known folders.
    const struct { const char* what; juce::File package; const char* error; } cases[] = {
        { "cut in the info", cut("a.mr1", metadataEnd + 20), "is damaged: Read error" },
        { "cut in a sample", cut("b.mr1", bytes.getSize() / 2), "is damaged: Read error" },
        { "without its end", cut("c.mr1", bytes.getSize() - 4), "is damaged: Read error" },
        { "no package", writeBytes("d.mr1", "hello", 5), "d.mr1 is no expansion package" },
        { "no info", writeArchive("e.mr1", {}, {}), "holds no expansion info" },
        { "info of another", writeArchive("f.mr1", "<Expansion><ExpansionInfo Name=\"Pads\"/></Expansion>", {}),
          "names \"Pads\", its metadata \"Keys\"" },
        { "info that is no XML", writeArchive("g.mr1", "<Expansion><ExpansionInfo", {}), "can't be read" },
        { "a stray file", writeArchive("h.mr1", "<Expansion><ExpansionInfo Name=\"Keys\"/></Expansion>", "Scripts/run.sh"),
          "has no place in an expansion: Scripts/run.sh" },
    };

    for (const auto& c : cases)
    {
        const auto r = install(c.package, samples);
        EXPECT_TRUE(r.failed()) << c.what;
        EXPECT_TRUE(r.getErrorMessage().contains(c.error)) << c.what << ": " << r.getErrorMessage();
        // Some of these fail late, such as the one missing its last four bytes. Whatever was
        // unpacked until then has to be gone from both folders, and the scan below must find
        // nothing.
        EXPECT_TRUE(entriesOf(expansions()).isEmpty()) << c.what << ": " << entriesOf(expansions()).joinIntoString(" ");
        EXPECT_TRUE(entriesOf(samples).isEmpty()) << c.what << ": " << entriesOf(samples).joinIntoString(" ");
        EXPECT_FALSE(handler.scanExpansionFolder()) << c.what;
    }

    // The whole package still installs.
    EXPECT_TRUE(install(good, samples).wasOk());
}

TEST_F(ExpansionPackageTest, AnInfoWrittenAsABinaryTreeInstallsAsTheXmlOneDoes)
{
    // Has the same shape as the XML form, an Expansion tree with an ExpansionInfo child. The null
    // arguments mean that no undo manager records the changes.
    juce::ValueTree wrapper("Expansion");
    juce::ValueTree info("ExpansionInfo");
    info.setProperty("Name", "Keys", nullptr);
    info.setProperty("Version", "3.0.0", nullptr);
    wrapper.appendChild(info, nullptr);
    juce::MemoryOutputStream binary;
    wrapper.writeToStream(binary);

    // Stores the bytes exactly as given, so the same helper writes both the complete tree and the
    // cut one.
    const auto writeWithInfo = [&](const juce::String& name, const void* bytes, size_t size)
    {
        const auto infoFile = temp.folder.getChildFile(name + ".mxi");
        infoFile.replaceWithData(bytes, size);
        mlac::MlacArchiver::CompressData data;
        data.targetFile = temp.folder.getChildFile("Downloads").getChildFile(name + ".mr1");
        // This test never calls pack(), so it makes the folder for its packages itself.
        data.targetFile.getParentDirectory().createDirectory();
        data.metadataJSON = "{\"Expansion\": \"Keys\"}";
        data.sampleFiles = { source.getChildFile("Samples/Keys.ch1") };
        data.infoFile = infoFile;
        mlac::MlacArchiver writer;
        EXPECT_TRUE(writer.compressSampleData(data)) << name;
        return data.targetFile;
    };

    // With three bytes missing at the end, the tree must be refused as incomplete and not accepted
    // as far as it could be read.
    const auto cut = install(writeWithInfo("Cut", binary.getData(), binary.getDataSize() - 3));
    EXPECT_TRUE(cut.getErrorMessage().contains("can't be read: the info is neither XML nor a complete value tree")) << cut.getErrorMessage();
    EXPECT_TRUE(entriesOf(expansions()).isEmpty()) << entriesOf(expansions()).joinIntoString(" ");

    const auto r = install(writeWithInfo("Binary", binary.getData(), binary.getDataSize()));
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    ASSERT_TRUE(handler.scanExpansionFolder());
    // 3.0.0 was set in the tree above, while the source folder's own info says 1.2.0, so the
    // installed info really comes from the binary form.
    EXPECT_EQ(handler.getExpansionFromName("Keys")->getProperty("Version"), "3.0.0");
    // The archive was given one sample, so one is installed. The installer adds nothing from the
    // source folder.
    EXPECT_EQ(filesBelow(expansions().getChildFile("Keys/Samples")), juce::StringArray { "Keys.ch1" });
}

TEST_F(ExpansionPackageTest, AnUpdateReplacesTheFilesOfTheInstalledExpansion)
{
    ASSERT_TRUE(install(pack()).wasOk());
    ASSERT_TRUE(handler.scanExpansionFolder());
    const auto root = expansions().getChildFile("Keys");
    // Stands for a file the user made after installing. The package doesn't contain it, so the
    // update has to leave it alone.
    root.getChildFile("UserPresets/Mine.preset").replaceWithText("MINE");

    // Changes the sample map in the source before packing again. The new package has another file
    // name but the same expansion name, and so goes to the same folder.
    write("SampleMaps/Keys.xml", "<samplemap ID=\"Keys\" SaveMode=\"2\" Version=\"2\"/>");
    ASSERT_TRUE(install(pack("Keys2.mr1")).wasOk());

    EXPECT_EQ(handler.getInstallRoot("Keys"), root);
    EXPECT_EQ(root.getChildFile("SampleMaps/Keys.xml").loadFileAsString(), "<samplemap ID=\"Keys\" SaveMode=\"2\" Version=\"2\"/>");
    EXPECT_EQ(root.getChildFile("UserPresets/Mine.preset").loadFileAsString(), "MINE");
    EXPECT_EQ(entriesOf(expansions()), juce::StringArray { "Keys" });
    // The expansion was listed before the update and its folder is the same, so the scan has
    // nothing new to report.
    EXPECT_FALSE(handler.scanExpansionFolder());
}

TEST_F(ExpansionPackageTest, AFolderLinkedOutsideTheExpansionTakesNoFileOfThePackage)
{
    const auto package = pack();
    // The expansion exists before the install, so the package meets a folder that is already
    // there, with a link inside it.
    const auto root = makeNamedExpansion("Keys", "Keys");
    const auto outside = temp.folder.getChildFile("Outside");
    outside.createDirectory();
    // The link takes the place of an entry that may already be there, hence true. From here on,
    // anything written to SampleMaps would land in "Outside".
    ASSERT_TRUE(outside.createSymbolicLink(root.getChildFile("SampleMaps"), true));

    const auto r = install(package);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.getErrorMessage().contains("has no place in an expansion: SampleMaps/Keys.xml")) << r.getErrorMessage();
    EXPECT_TRUE(entriesOf(outside).isEmpty()) << entriesOf(outside).joinIntoString(" ");
    // The install is refused as a whole: images and samples, which would have had a proper place,
    // were not left behind either.
    EXPECT_EQ(entriesOf(root), (juce::StringArray { "SampleMaps", "expansion_info.xml" }));
}

TEST_F(ExpansionPackageTest, ExpansionNamesThatAreNoFolderNamesGetNoInstallFolder)
{
    // The folder, or the reason there is none.
    const struct { juce::String name; juce::String folder; const char* why; } cases[] = {
        { "Keys", "Keys", nullptr },
        { "Keys: Grand Upright?", "Keys Grand Upright", nullptr },
        { ".Keys", ".Keys", nullptr },
        { "Console", "Console", nullptr },
        { "COM10", "COM10", nullptr },
        { "Keys: Grand/Upright", "", "it holds a path separator" },
        { "../../Evil", "", "it holds a path separator" },
        { "..\\..\\Evil", "", "it holds a path separator" },
        { "Keys\x07" "Bell", "", "it holds a control character" },
        { "Keys\x7f", "", "it holds a control character" },
        { "..", "", "it is made of dots alone" },
        { " . ", "", "it is made of dots alone" },
        { "...", "", "it is made of dots alone" },
        { ".:.", "", "it is made of dots alone" },
        { "~root", "", "it starts with \"~\"" },
        { "CON", "", "Windows reserves it for a device" },
        { "nul.txt", "", "Windows reserves it for a device" },
        { "Lpt9", "", "Windows reserves it for a device" },
        { "???", "", "it holds no character a folder name can carry" },
        { "", "", "it is empty" },
    };

    // Characters a folder can't carry are dropped: "Keys: Grand Upright?" becomes "Keys Grand
    // Upright". The dots are judged after that, so ".:." turns into ".." and is refused, as " . "
    // is despite its spaces. Device names count in any case and with an extension ("nul.txt",
    // "Lpt9"), but "Console" and "COM10" merely begin like one and are allowed.
    for (const auto& c : cases)
    {
        const auto root = handler.getInstallRoot(c.name);
        // An empty file means there is no folder. It is mapped to an empty text so that both
        // outcomes compare with one column of the table.
        EXPECT_EQ(root == juce::File() ? juce::String() : root.getFileName(), c.folder) << c.name;

        // Whatever the name was, the folder lies directly below the expansions folder.
        if (root != juce::File())
            EXPECT_EQ(root.getParentDirectory(), expansions()) << c.name;

        // The check and getInstallRoot have to agree: a name passes here exactly when it got a
        // folder above.
        const auto check = ExpansionHandler::checkFolderName(c.name);
        EXPECT_EQ(check.failed(), c.why != nullptr) << c.name;

        if (c.why != nullptr)
            EXPECT_EQ(check.getErrorMessage(), "The expansion name " + c.name.quoted() + " can't be a folder name: " + c.why);
    }
}

TEST_F(ExpansionPackageTest, AForgedPackageWhoseNameIsNoFolderNameIsRefusedAndWritesNothing)
{
    // The result is dropped; the call makes sure the expansions folder exists. If it were created
    // during the first install, the snapshots would differ.
    handler.getExpansionFolder();
    RecordingExpansionListener listener;
    handler.addListener(&listener);

    const struct { const char* name; const char* why; } cases[] = {
        { "../../Evil", "it holds a path separator" },
        { "..\\..\\Evil", "it holds a path separator" },
        { "CON", "Windows reserves it for a device" },
    };

    for (const auto& c : cases)
    {
        // Packed by our own writer from an expansion whose info was given that name.
        const auto forged = temp.folder.getChildFile("Developer/Forged");
        // Clears the expansion of the previous case, so each package is packed from a folder with
        // this name alone.
        forged.deleteRecursively();
        writeSourceExpansion(forged, c.name);
        const auto package = writePackage(forged, temp.folder.getChildFile("Downloads/Forged.mr1"));
        // The packer carries the name over unchanged, so it is up to the installing side to refuse
        // it.
        ASSERT_EQ(ExpansionPackage::getExpansionName(package), c.name);

        // Taken after packing, so the package and its source are part of the snapshot and any
        // difference comes from installing.
        const auto before = everythingBelow(temp.folder);
        listener.messages.clear();

        // The refusal comes before any work starts: the call returns false, and the critical
        // message is there without pumping.
        EXPECT_FALSE(handler.installFromPackage(package, {})) << c.name;
        EXPECT_EQ(listener.messages.joinIntoString("\n"),
                  "The expansion name " + juce::String(c.name).quoted() + " can't be a folder name: " + c.why);
        EXPECT_TRUE(listener.lastCritical);
        EXPECT_FALSE(handler.getInstallInfo().running);
        EXPECT_EQ(everythingBelow(temp.folder), before) << c.name;
        EXPECT_TRUE(entriesOf(expansions()).isEmpty()) << entriesOf(expansions()).joinIntoString(" ");

        // The installer on its own is given no folder for it either.
        EXPECT_TRUE(install(package).failed()) << c.name;
        EXPECT_EQ(everythingBelow(temp.folder), before) << c.name;
    }

    handler.removeListener(&listener);
}

namespace
{
// Adds the result of an installation to the recorded events, along with the kind of thread the
// callback ran on.
struct InstallListener : public RecordingExpansionListener
{
    // Results pile up, one entry per installation, so a test can wait for a given count. The
    // expansion is kept as a weak reference and is null after a failed install.
    void expansionPackageInstalled(Expansion* e, const juce::Result& r) override
    {
        installed = e;
        results.add(r.wasOk() ? juce::String("ok") : r.getErrorMessage());
        thread = juce::MessageManager::existsAndIsCurrentThread() ? "message" : "other";
    }

    juce::WeakReference<Expansion> installed;
    juce::StringArray results;
    juce::String thread;
};
} // namespace

TEST_F(ExpansionPackageTest, TheHandlerInstallsOnItsWorkerAndTellsTheMessageThread)
{
    const auto package = pack();
    InstallListener listener;
    handler.addListener(&listener);

    EXPECT_FALSE(handler.getInstallFullDynamics());
    handler.setInstallFullDynamics(true);
    EXPECT_TRUE(handler.getInstallFullDynamics());

    // Refused at once, with a critical message.
    handler.setEnabled(false);
    EXPECT_FALSE(handler.installFromPackage(package, {}));
    handler.setEnabled(true);
    EXPECT_FALSE(handler.installFromPackage(temp.folder.getChildFile("none.mr1"), {}));
    // This file exists but is no package, so it gets a different reason than the missing one
    // before it.
    EXPECT_FALSE(handler.installFromPackage(source.getChildFile("SampleMaps/Keys.xml"), {}));
    EXPECT_EQ(listener.messages, (juce::StringArray { "Expansions are switched off",
                                                      "The package " + temp.folder.getChildFile("none.mr1").getFullPathName() + " does not exist",
                                                      "Keys.xml is no expansion package" }));
    EXPECT_TRUE(entriesOf(expansions()).isEmpty());
    EXPECT_TRUE(listener.lastCritical);
    // A refused call never started an installation, so listeners get the message but no result.
    EXPECT_TRUE(listener.results.isEmpty());

    ASSERT_TRUE(handler.installFromPackage(package, {}));
    // Set before the call returns, so the state can be asked for at once, whether or not the
    // worker has begun.
    EXPECT_TRUE(handler.getInstallInfo().running);

    // One at a time: the first is running until the message thread has told its end.
    EXPECT_FALSE(handler.installFromPackage(package, {}));
    EXPECT_EQ(listener.messages.strings.getLast(), "An expansion is being installed already");
    // Removes the refusals, so that later messages can only come from an installation.
    listener.messages.clear();

    // The deadline allows for a sanitizer build on a busy machine, where one install takes over 20 s.
    ASSERT_TRUE(pumpUntil([&] { return listener.results.size() == 1; }, 120000));
    EXPECT_EQ(listener.results[0], "ok");
    EXPECT_EQ(listener.thread, "message");
    ASSERT_NE(listener.installed.get(), nullptr);
    EXPECT_EQ(listener.installed->getName(), "Keys");
    // The test doesn't scan here: the handler lists the new expansion itself before it reports the
    // end.
    EXPECT_EQ(handler.getExpansionFromName("Keys"), listener.installed.get());
    EXPECT_GE(listener.numListChanged, 1);

    // The details of the last installation stay available after it has ended; just the running
    // flag goes back.
    const auto info = handler.getInstallInfo();
    EXPECT_FALSE(info.running);
    EXPECT_EQ(info.package, package);
    EXPECT_EQ(info.expansionRoot, expansions().getChildFile("Keys"));
    // No sample folder was asked for, yet the info names the one that was really used.
    EXPECT_EQ(info.sampleFolder, expansions().getChildFile("Keys/Samples"));
    EXPECT_EQ(info.totalProgress, 1.0);
    EXPECT_EQ(info.status, "Installed Keys");

    // A failed installation tells its reason both ways.
    const auto broken = temp.folder.getChildFile("Downloads/Broken.mr1");
    juce::MemoryBlock bytes;
    package.loadFileAsData(bytes);
    // Half of the good package: the start with the name is still readable, so the call is accepted
    // and the failure comes later, from the worker.
    broken.replaceWithData(bytes.getData(), bytes.getSize() / 2);
    listener.messages.clear();

    ASSERT_TRUE(handler.installFromPackage(broken, {}));
    ASSERT_TRUE(pumpUntil([&] { return listener.results.size() == 2; }, 120000));
    EXPECT_EQ(listener.results[1], "The package Broken.mr1 is damaged: Read error");
    // The reference was set by the first installation, so null here shows that the failed one
    // reported no expansion.
    EXPECT_EQ(listener.installed.get(), nullptr);
    EXPECT_EQ(listener.messages, juce::StringArray { "The package Broken.mr1 is damaged: Read error" });
    // The expansion installed before is still there, and the failed attempt left no folder of its
    // own beside it.
    EXPECT_EQ(entriesOf(expansions()), juce::StringArray { "Keys" });
    handler.removeListener(&listener);
}
} // namespace mivo::test::expansions

/*
 * Checks a single `Expansion` built directly on a folder, without going through a handler.
 * Construction alone touches nothing; `initialise` reads or repairs `expansion_info.xml`, adds
 * missing defaults, creates the subfolders and resolves the sample link; the destructor writes the
 * info tree again if the file differs from it. Many tests therefore end an expansion's life in an
 * inner scope or as a temporary, and look at the file afterwards. Others initialise the same
 * folder several times, since what one instance read may serve the next one only while the disk is
 * unchanged.
 */
#include "pools/expansion/ExpansionTestHelpers.h"

#include "toolkit/identifiers/EngineIdentifiers.h"

#include <functional>

namespace mivo::test::expansions
{
namespace
{
// Lists the attributes in file order, which the tests compare along with the names. A file that
// does not parse gives an empty list, so the comparison in the caller fails.
juce::StringArray getAttributeNames(const juce::File& infoFile)
{
    juce::StringArray names;

    if (auto xml = juce::XmlDocument::parse(infoFile))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.add(xml->getAttributeName(i));

    return names;
}

// Builds an expansion on the folder and runs `initialise`. It is returned even if that failed, as
// a failed one must still be usable; pass `result` to see the error, which is dropped otherwise.
// The caller owns the object, and letting go of it runs the destructor, which may write the info
// file. In `initialised(folder)->getName()` that happens at the end of the statement.
std::unique_ptr<Expansion> initialised(const juce::File& folder, juce::Result* result = nullptr)
{
    auto e = std::make_unique<Expansion>(nullptr, folder);
    const auto r = e->initialise();

    if (result != nullptr)
        *result = r;

    return e;
}
} // namespace

using ExpansionTest = ExpansionFixture;

TEST_F(ExpansionTest, ConstructionReadsAndWritesNothing)
{
    const auto folder = makeExpansionFolder("Strings");
    Expansion e(nullptr, folder);

    EXPECT_EQ(e.getProperty(ExpansionIds::Name), "");
    // With no name read yet, the wildcard has an empty name part.
    EXPECT_EQ(e.getWildcard(), "{EXP::}");
    // `getSize` gives 0 for an empty file and for a missing one, so this holds in either case.
    EXPECT_EQ(folder.getChildFile("expansion_info.xml").getSize(), 0);
    EXPECT_FALSE(folder.getChildFile("Images").exists());
}

TEST_F(ExpansionTest, NewInfoFileGetsEveryDefaultInOrderAndExactFormat)
{
    const auto folder = makeExpansionFolder("Strings");
    // Starts as a failure, so that success below can only come from `initialise`.
    juce::Result r = juce::Result::fail("");
    auto e = initialised(folder, &r);

    EXPECT_TRUE(r.wasOk());

    const auto info = folder.getChildFile("expansion_info.xml");
    EXPECT_EQ(getAttributeNames(info), juce::StringArray({ "Name", "Version", "ProjectName", "ProjectVersion", "Tags" }));

    // Compares the whole text, so the blank line after the declaration, the line break before
    // `ProjectVersion`, its indent and the final newline all count. Any change in how the tree is
    // written shows up here.
    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "\n"
                                  "<ExpansionInfo Name=\"Strings\" Version=\"1.0.0\" ProjectName=\"Orvandel Lumivex\"\n"
                                  "               ProjectVersion=\"1.0.0\" Tags=\"\"/>\n";
    EXPECT_EQ(info.loadFileAsString(), expected);

    EXPECT_EQ(e->getName(), "Strings");
    EXPECT_EQ(e->getData()->projectName.get(), "Orvandel Lumivex");
    EXPECT_EQ(e->getData()->version.get(), "1.0.0");
    EXPECT_EQ(e->getData()->projectVersion.get(), "1.0.0");
    EXPECT_EQ(e->getData()->tags.get(), "");
    EXPECT_EQ(e->getWildcard(), "{EXP::Strings}");
    EXPECT_EQ(e->getExpansionType(), 0);
    EXPECT_EQ(Expansion::getTypeName(0), "FileBased");
    // The info file's path can be worked out from the folder and type alone, without an expansion
    // object.
    EXPECT_EQ(Expansion::getInfoFile(folder, 0), info);
}

TEST_F(ExpansionTest, NameDefaultsToTheFolderNameWithoutExtension)
{
    // Only the last extension goes: `My Pack.v2.zip` becomes `My Pack.v2`, not `My Pack`.
    const std::pair<const char*, const char*> cases[] = {
        { "Strings.old", "Strings" }, { "Strings", "Strings" }, { "My Pack.v2.zip", "My Pack.v2" },
    };

    for (const auto& [folderName, name] : cases)
    {
        auto e = initialised(makeExpansionFolder(folderName));
        EXPECT_EQ(e->getName(), name) << folderName;
        // The name is read both from the expansion and from its data, as the default has to reach
        // the two alike.
        EXPECT_EQ(e->getData()->name.get(), name) << folderName;
    }
}

TEST_F(ExpansionTest, UnknownAttributesAndChildrenSurviveInitialisationAndDestruction)
{
    // The folder is `Brass` but the file says `Horns`: a name in the file wins over the folder
    // name. `Custom` and `Extra` are not among the defaults, and must come through unchanged.
    const auto folder = makeExpansionFolder("Brass", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                     "<ExpansionInfo Name=\"Horns\" Custom=\"keep me\" MivoVersion=\"3.6.2\">"
                                                     "<Extra a=\"1\"/></ExpansionInfo>\n");
    const auto info = folder.getChildFile("expansion_info.xml");

    {
        auto e = initialised(folder);
        EXPECT_EQ(e->getName(), "Horns");
        EXPECT_EQ(e->getProperty("Custom"), "keep me");

        // Existing attributes first, the missing defaults after them.
        EXPECT_EQ(getAttributeNames(info), juce::StringArray({ "Name", "Custom", "MivoVersion", "Version", "ProjectName",
                                                               "ProjectVersion", "Tags" }));

        // The destructor writes the tree once more: a change made now reaches the file.
        auto tree = e->getData()->tree; // shares the data
        tree.setProperty(ExpansionIds::Tags, "brass, warm", nullptr);
        // Overwrites the file after the change, so that only a write by the destructor can make it
        // valid XML again below.
        info.replaceWithText("stale", false, false, "\n");
    }

    auto xml = juce::XmlDocument::parse(info);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("Custom"), "keep me");
    EXPECT_EQ(xml->getStringAttribute("Tags"), "brass, warm");
    ASSERT_NE(xml->getChildByName("Extra"), nullptr);
    EXPECT_EQ(xml->getChildByName("Extra")->getStringAttribute("a"), "1");
    // Line ends are plain `\n` on every platform, which keeps the file's text the same everywhere.
    EXPECT_FALSE(info.loadFileAsString().containsChar('\r'));
}

// An instance starts and ends with every installed expansion: a file that already says what it would write is
// left alone, since each write is flushed to the disk.
TEST_F(ExpansionTest, AnInfoFileThatHoldsItsOwnTextIsNotWrittenAgain)
{
    const auto folder = makeExpansionFolder("Strings");
    const auto info = folder.getChildFile("expansion_info.xml");
    // `reset` ends the expansion at once, so whatever its destructor writes is on disk before the
    // text is read.
    initialised(folder).reset(); // writes the defaults

    const auto text = info.loadFileAsString();
    // Two days back is far beyond the resolution of any file clock, so a write would show as a
    // clearly different time.
    ASSERT_TRUE(info.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::days(2)));
    const auto past = info.getLastModificationTime(); // as the file system keeps it

    {
        auto e = initialised(folder);
        EXPECT_EQ(e->getName(), "Strings");
        EXPECT_EQ(info.getLastModificationTime(), past) << "initialising wrote the unchanged file";
    }

    // Checked again after the scope, because the destructor is the second place that could write.
    EXPECT_EQ(info.getLastModificationTime(), past) << "the destructor wrote the unchanged file";
    EXPECT_EQ(info.loadFileAsString(), text);

    // A file that lacks a default, or differs from the tree when the expansion ends, is written.
    const auto lacking = makeNamedExpansion("Brass", "Horns");
    const auto lackingInfo = lacking.getChildFile("expansion_info.xml");
    ASSERT_TRUE(lackingInfo.setLastModificationTime(past));

    {
        auto e = initialised(lacking);
        EXPECT_NE(lackingInfo.getLastModificationTime(), past);
        EXPECT_EQ(getAttributeNames(lackingInfo), juce::StringArray({ "Name", "Version", "ProjectName", "ProjectVersion", "Tags" }));
        auto tree = e->getData()->tree; // shares the data
        // A change after that write, left for the destructor: the tags are in the tree but not yet
        // in the file.
        tree.setProperty(ExpansionIds::Tags, "brass", nullptr);
    }

    auto xml = juce::XmlDocument::parse(lackingInfo);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("Tags"), "brass");
}

// Each instance of the product initialises every installed expansion: one that reads an info file this
// process has already read, unchanged since, gets what that gave, as a tree of its own, and a file
// changed in any way in between is read again.
TEST_F(ExpansionTest, AnInfoFileChangedSinceAnEarlierInstanceReadItIsReadAgain)
{
    const auto folder = makeNamedExpansion("Keys", "Grand");
    const auto info = folder.getChildFile("expansion_info.xml");
    // Both expansions stay alive to the end of the test, so the checks below compare instances
    // that exist side by side.
    auto first = initialised(folder);
    auto second = initialised(folder);
    EXPECT_EQ(second->getName(), "Grand");
    EXPECT_EQ(second->getProperty(ExpansionIds::Version), "1.0.0");

    // Not shared: a change one instance makes is its own.
    auto tree = second->getData()->tree;
    tree.setProperty(ExpansionIds::Tags, "piano", nullptr);
    EXPECT_EQ(first->getProperty(ExpansionIds::Tags), "");
    // A third instance sees empty tags too: the change made through `second` reached neither the
    // file nor what is kept from the earlier read.
    EXPECT_EQ(initialised(folder)->getProperty(ExpansionIds::Tags), "");

    // One rewrite of the info file: the values to put in, which the next instance must then
    // report.
    struct Change
    {
        const char* name;
        const char* tags;
    };

    // The same size as before, and another size.
    for (const auto& c : { Change { "Grend", "" }, Change { "Upright Grand", "keys" } })
    {
        // Each round starts from the file as it is on disk, so attributes other than `Name` and
        // `Tags` carry over. `Grend` is as long as `Grand`, so the file size alone cannot reveal
        // the first change.
        auto xml = juce::XmlDocument::parse(info);
        ASSERT_NE(xml, nullptr);
        xml->setAttribute("Name", c.name);
        xml->setAttribute("Tags", c.tags);
        // The `\n` argument replaces the line ends that `toString` produces, which keeps the first
        // rewrite at the same size as before.
        ASSERT_TRUE(info.replaceWithText(xml->toString(), false, false, "\n"));

        auto e = initialised(folder);
        EXPECT_EQ(e->getName(), c.name);
        EXPECT_EQ(e->getProperty(ExpansionIds::Tags), c.tags);
    }

    // A file that broke after it was read gives its error again.
    ASSERT_TRUE(info.replaceWithText("<ExpansionInfo Name=\"Grand", false, false, "\n"));
    juce::Result r = juce::Result::ok();
    auto broken = initialised(folder, &r);
    EXPECT_TRUE(r.getErrorMessage().contains("is not valid XML")) << r.getErrorMessage();
    // The name falls back to the folder's, `Keys`. Had the earlier read been used, it would be
    // `Upright Grand`.
    EXPECT_EQ(broken->getName(), "Keys");
}

TEST_F(ExpansionTest, UnusableInfoFilesGiveAClearErrorAndKeepTheOldFile)
{
    // An info file that cannot be used as it is, with a part of the expected error and the name
    // the expansion ends up with.
    struct Case
    {
        const char* folder;
        const char* text;
        const char* errorPart;
        const char* expectedName;
    };

    // Text that fails to parse yields nothing, so the name comes from the folder: `Open` contains
    // `Horns` but is called `Open`. `WrongRoot` does parse, and its `Name` attribute is taken
    // over, which gives `Keys`.
    const Case cases[] = {
        { "Broken", "<ExpansionInfo Name=\"Broken", "is not valid XML", "Broken" },
        { "Truncated", "<?xml version=\"1.0\"?>\n<ExpansionInfo Name=", "is not valid XML", "Truncated" },
        { "Garbage", "\x01\x02 not xml at all", "is not valid XML", "Garbage" },
        { "WrongRoot", "<Info Name=\"Keys\" Version=\"2.0.0\"/>", "has the root element <Info>", "Keys" },
        { "Instruction", "<ExpansionInfo Name=\"Horns\"><?b?>c</ExpansionInfo>", "processing instruction", "Instruction" },
        { "Open", "<ExpansionInfo Name=\"Horns\">", "is not valid XML", "Open" },
    };

    for (const auto& c : cases)
    {
        const auto folder = makeExpansionFolder(c.folder, c.text);
        // Starts as success, so the failure checked below must have been set by `initialise`.
        juce::Result r = juce::Result::ok();
        auto e = initialised(folder, &r);

        EXPECT_TRUE(r.failed()) << c.folder;
        EXPECT_TRUE(r.getErrorMessage().contains(c.errorPart)) << r.getErrorMessage();
        // The message names the full path, so the user can find the file among several expansions.
        EXPECT_TRUE(r.getErrorMessage().contains(folder.getChildFile("expansion_info.xml").getFullPathName()));

        // Usable with defaults; the info file is a valid one now and the old text is kept beside it.
        EXPECT_EQ(e->getName(), c.expectedName);
        // `e` is still alive here, so the valid file comes from `initialise` and not from the
        // destructor.
        auto xml = juce::XmlDocument::parse(folder.getChildFile("expansion_info.xml"));
        ASSERT_NE(xml, nullptr) << c.folder;
        EXPECT_EQ(xml->getTagName(), "ExpansionInfo");
        // The backup must equal the old text exactly, as it is the only copy left of what the user
        // had.
        EXPECT_EQ(folder.getChildFile("expansion_info.xml.bak").loadFileAsString(), c.text);
    }

    {
        // Wrong root element: its attributes are kept.
        auto e = initialised(expansions().getChildFile("WrongRoot"));
        // The loop has already repaired this folder, so this is a fresh read of the new file.
        // `2.0.0` comes from the old root element; a lost attribute would have been filled with
        // the default `1.0.0`.
        EXPECT_EQ(e->getProperty(ExpansionIds::Version), "2.0.0");
    }
}

TEST_F(ExpansionTest, InfoFileThatIsAFolderOrTooLargeIsNotRead)
{
    // With null as the text no info file is made, which leaves the name free for a folder.
    const auto folderCase = makeExpansionFolder("Dir", nullptr);
    folderCase.getChildFile("expansion_info.xml").createDirectory();

    auto content = Expansion::readInfoFileWithResult(folderCase);
    EXPECT_TRUE(content.result.failed());
    EXPECT_TRUE(content.result.getErrorMessage().contains("is a folder"));
    // Even on failure the caller gets a tree of the right type, only without properties, and need
    // not check for an invalid one.
    EXPECT_TRUE(content.tree.hasType(ExpansionIds::ExpansionInfo));
    EXPECT_EQ(content.tree.getNumProperties(), 0);

    const auto big = makeExpansionFolder("Big", nullptr);
    {
        // The inner scope closes the stream, so the whole file is on disk before it is read.
        juce::FileOutputStream out(big.getChildFile("expansion_info.xml"));
        out << "<ExpansionInfo Name=\"Big\" Pad=\"";
        // The padding alone has the size of the limit, so the markup around it puts the file just
        // above. The XML is well formed, so size is the only reason to refuse it.
        juce::MemoryBlock pad((size_t) Expansion::maxInfoFileSize, false);
        pad.fillWith('x');
        out.write(pad.getData(), pad.getSize());
        out << "\"/>";
    }

    content = Expansion::readInfoFileWithResult(big);
    EXPECT_TRUE(content.result.failed());
    EXPECT_TRUE(content.result.getErrorMessage().contains("too large"));
    // The file does contain a name; its absence shows that the content was not taken over in part.
    EXPECT_FALSE(content.tree.hasProperty(ExpansionIds::Name));

    // Missing: silently the empty default tree.
    content = Expansion::readInfoFileWithResult(makeExpansionFolder("None", nullptr));
    EXPECT_TRUE(content.result.wasOk());
    EXPECT_TRUE(content.tree.hasType(ExpansionIds::ExpansionInfo));
}

TEST_F(ExpansionTest, WildcardNames)
{
    // The wildcard counts only at the start of the text and needs a closing brace. The name runs
    // to the last brace on the same line: `{EXP::A}b}c.wav` gives `A}b`, while in `{EXP::A}x\n}y`
    // the second brace is on the next line and the name is `A`. Everything else gives an empty
    // name.
    const std::pair<const char*, const char*> cases[] = {
        { "{EXP::Strings}SampleMaps/a.xml", "Strings" },
        { "{EXP::A}b}c.wav", "A}b" },
        { "{EXP::Strings", "" },
        { "Images/{EXP::A}x.png", "" },
        { "{PROJECT_FOLDER}a.png", "" },
        { "{EXP::}x", "" },
        { "{EXP::A}x\n}y", "A" },
        { "", "" },
    };

    for (const auto& [text, name] : cases)
        EXPECT_EQ(Expansion::getWildcardName(text), name) << text;
}

TEST_F(ExpansionTest, FoldersAreCreatedAndListedInTheirOrder)
{
    const auto folder = makeExpansionFolder("Strings");
    auto e = initialised(folder);

    // The order of this table is part of the test: the ids collected from it are compared with
    // `getSubDirectoryIds` as a sequence.
    const std::pair<int, const char*> folders[] = {
        { FileHandlerBase::AdditionalSourceCode, "AdditionalSourceCode" }, { FileHandlerBase::Images, "Images" },
        { FileHandlerBase::AudioFiles, "AudioFiles" }, { FileHandlerBase::SampleMaps, "SampleMaps" },
        { FileHandlerBase::MidiFiles, "MidiFiles" }, { FileHandlerBase::Samples, "Samples" },
        { FileHandlerBase::UserPresets, "UserPresets" },
    };

    juce::Array<int> expectedIds;

    for (const auto& [type, name] : folders)
    {
        expectedIds.add(type);
        EXPECT_TRUE(folder.getChildFile(name).isDirectory()) << name;
        EXPECT_EQ(e->getSubDirectory(type), folder.getChildFile(name)) << name;
    }

    EXPECT_EQ(e->getSubDirectoryIds(), expectedIds);
    // A type that expansions do not have gives an empty `File` rather than a path that does not
    // exist.
    EXPECT_EQ(e->getSubDirectory(FileHandlerBase::Scripts), juce::File());
    EXPECT_EQ(e->getRootFolder(), folder);
}

TEST_F(ExpansionTest, SampleFolderFollowsOnlyAnAbsoluteLinkToAnExistingFolder)
{
    const auto elsewhere = temp.folder.getChildFile("OtherDrive/StringsSamples");
    elsewhere.createDirectory();

    // Link text and whether it is followed. A newline at the end does not matter; a relative path
    // or a missing target is ignored, and the expansion's own `Samples` folder is used.
    const std::pair<juce::String, bool> cases[] = {
        { elsewhere.getFullPathName() + "\n", true },
        { elsewhere.getFullPathName(), true },
        { "../../OtherDrive/StringsSamples", false },
        { temp.folder.getChildFile("missing").getFullPathName(), false },
    };

    int i = 0;

    for (const auto& [linkText, followed] : cases)
    {
        // Each case gets a new folder, so no link file or remembered state from the case before
        // can affect it.
        const auto folder = makeExpansionFolder("Linked" + juce::String(i++));
        // The folder and its link file are made before `initialise`, which finds them already in
        // place.
        folder.getChildFile("Samples").createDirectory();
        folder.getChildFile("Samples/LinkWindows").replaceWithText(linkText, false, false, "\n");

        auto e = initialised(folder);
        EXPECT_EQ(e->getSubDirectory(FileHandlerBase::Samples), followed ? elsewhere : folder.getChildFile("Samples"))
            << linkText;
    }
}

TEST_F(ExpansionTest, ReferencesForFilesStayInsideTheirFolder)
{
    // The smallest context these references need: expansions are on, one named `Strings` is
    // installed at `root`, and the product's folders are empty paths. A reference can therefore
    // only resolve into this expansion.
    struct Context : public PoolReferenceContext
    {
        juce::File expansionsFolder, root;
        juce::File getProductSubDirectory(SubDirectoryType) const override { return {}; }
        juce::File getAudioFileDirectory() const override { return {}; }
        bool areExpansionsEnabled() const override { return true; }
        juce::File getExpansionFolder() const override { return expansionsFolder; }

        std::optional<juce::File> getExpansionSubDirectoryForWildcard(const juce::String& text,
                                                                      SubDirectoryType type) const override
        {
            // Builds the folder from the type, so a sample map reference leads to
            // `root/SampleMaps`. Other names get no folder at all.
            if (Expansion::getWildcardName(text) == "Strings")
                return root.getChildFile(FileHandlerBase::getSubDirectoryName(toInt(type)));

            return std::nullopt;
        }

        std::optional<juce::String> getInstalledExpansionName(const juce::File& r) const override
        {
            // The way back from folder to name, which lets a full path inside `root` become a
            // `{EXP::Strings}` reference.
            return r == root ? std::optional<juce::String>("Strings") : std::nullopt;
        }
    };

    const auto folder = makeExpansionFolder("Strings");
    auto e = initialised(folder);

    Context context;
    context.expansionsFolder = expansions();
    // Has to be the folder `e` was built on, or the context would not recognise its files as
    // belonging to `Strings`.
    context.root = folder;

    const auto ref = e->createReferenceForFile(context, "Legato/Violins.xml", SubDirectoryType::SampleMaps);
    const PoolReference direct(context, folder.getChildFile("SampleMaps/Legato/Violins.xml").getFullPathName(),
                               SubDirectoryType::SampleMaps);

    EXPECT_EQ(ref.getMode(), PoolReference::ExpansionFolder);
    // A path relative to the expansion and the full path of the same file must give the same text
    // and hash, or one file could end up in a pool twice.
    EXPECT_EQ(ref.getReferenceString(), direct.getReferenceString());
    EXPECT_EQ(ref.getHashCode(), direct.getHashCode());
    EXPECT_EQ(ref.getFile(), folder.getChildFile("SampleMaps/Legato/Violins.xml"));

    // Ways out of the folder: climbing up with either kind of slash, an absolute path and the home
    // folder. The empty text names no file. All five are refused as invalid, with a hash of 0,
    // instead of being cut down to something inside the folder.
    for (auto escape : { "../../Product/x.xml", "/etc/passwd", "..\\..\\x.xml", "", "~/x.xml" })
    {
        const auto bad = e->createReferenceForFile(context, escape, SubDirectoryType::SampleMaps);
        EXPECT_EQ(bad.getMode(), PoolReference::Invalid) << escape;
        EXPECT_EQ(bad.getHashCode(), 0) << escape;
    }
}

TEST_F(ExpansionTest, PropertiesAsScriptObject)
{
    // `Tags` is set in the file, whereas `ProjectName` is not and has to appear in the object with
    // its default.
    auto e = initialised(makeNamedExpansion("Keys", "Grand", "Tags=\"piano\""));
    const auto obj = e->getPropertiesAsObject();

    EXPECT_EQ(obj["Name"].toString(), "Grand");
    EXPECT_EQ(obj["Tags"].toString(), "piano");
    EXPECT_EQ(obj["ProjectName"].toString(), "Orvandel Lumivex");
}
TEST_F(ExpansionTest, AFolderChangedAfterAnEarlierInstanceLookedAtItIsLookedAtAgain)
{
    const auto elsewhere = temp.folder.getChildFile("OtherDrive/Samples");
    ASSERT_TRUE(elsewhere.createDirectory());

    // Something done to the `Samples` folder between two instances, and whether the next instance
    // should end up in the linked folder.
    struct Case
    {
        const char* change;
        std::function<void(const juce::File& samples)> apply;
        bool followed;
    };

    // The lambdas refer to `elsewhere`, which outlives the array. A failed assertion inside one
    // leaves only that lambda; the test still goes on to its own checks.
    const Case cases[] = {
        { "nothing", [](const juce::File&) {}, false },
        { "a link file is put in", [&](const juce::File& samples)
          { ASSERT_TRUE(samples.getChildFile("LinkWindows").replaceWithText(elsewhere.getFullPathName())); }, true },
        { "the folder is removed", [](const juce::File& samples) { ASSERT_TRUE(samples.deleteRecursively()); }, false },
        { "the folder is replaced by one with a link file", [&](const juce::File& samples)
          {
              ASSERT_TRUE(samples.deleteRecursively());
              ASSERT_TRUE(samples.createDirectory());
              ASSERT_TRUE(samples.getChildFile("LinkWindows").replaceWithText(elsewhere.getFullPathName()));
          },
          true },
    };

    int i = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        const auto folder = makeExpansionFolder("Changing" + juce::String(i++));
        const auto samples = folder.getChildFile("Samples");

        // The first instance makes the folders; once their times are behind the clock, the next
        // one remembers them without a link file.
        initialised(folder);
        waitUntilSettled(samples);
        // Done twice on purpose: the first call looks at the settled folder, the second can be
        // answered from what was remembered. Both must give the plain folder.
        EXPECT_EQ(initialised(folder)->getSubDirectory(FileHandlerBase::Samples), samples);
        EXPECT_EQ(initialised(folder)->getSubDirectory(FileHandlerBase::Samples), samples);

        // Read once the change is behind the clock too: then only the folder's status tells it.
        c.apply(samples);
        // A removed folder has no times to wait for, so the parent is used, whose entry list the
        // removal changed.
        waitUntilSettled(samples.isDirectory() ? samples : folder);
        auto e = initialised(folder);
        EXPECT_EQ(e->getSubDirectory(FileHandlerBase::Samples), c.followed ? elsewhere : samples);
        // Matters for the cases without a link: after the removal, `initialise` must have created
        // `Samples` again, not just returned its path.
        EXPECT_TRUE(c.followed || samples.isDirectory()) << "a missing folder is made again";
    }
}

TEST_F(ExpansionTest, ALinkFilePutInRightAfterTheFolderWasMadeIsFollowed)
{
    // Within one tick of the file clock a new entry can leave the folder's times as they were.
    const auto elsewhere = temp.folder.getChildFile("OtherDrive/Samples");
    ASSERT_TRUE(elsewhere.createDirectory());

    // Whether both steps fall within one tick depends on timing, so the sequence is repeated on 20
    // new folders. There is deliberately no `waitUntilSettled` here, as waiting would remove the
    // situation being tested.
    for (int i = 0; i < 20; ++i)
    {
        const auto folder = makeExpansionFolder("Quick" + juce::String(i));
        const auto samples = folder.getChildFile("Samples");
        ASSERT_TRUE(samples.createDirectory());
        // This instance sees the folder without a link and is gone before the link file is
        // written. If its finding were remembered for so recent a folder, the check after the
        // write would still give `samples`.
        EXPECT_EQ(initialised(folder)->getSubDirectory(FileHandlerBase::Samples), samples);
        ASSERT_TRUE(samples.getChildFile("LinkWindows").replaceWithText(elsewhere.getFullPathName()));
        EXPECT_EQ(initialised(folder)->getSubDirectory(FileHandlerBase::Samples), elsewhere) << "round " << i;
    }
}
} // namespace mivo::test::expansions

/*
 * Runs the file handlers against real folders: those below HOME for the product's data, and a
 * temporary folder for a handler's sub-folders. The fixture removes the sample link and the
 * default sample folder around each test, so every test begins like a first start. A missing
 * redirect only posts its question, so such tests install scripted prompts and then pump messages
 * before looking at what was asked. Tests that change HOME or the default prompts have to put the
 * old value back, because both are shared by the whole process.
 */
#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <deque>
#include <optional>
#include <thread>

namespace mivo
{
namespace
{
// Reads the environment on each call, so the result moves as soon as a test sets HOME. A test that
// needs the old folder afterwards has to keep it in a variable first.
juce::File homeFolder()
{
    return juce::File(juce::SystemStats::getEnvironmentVariable("HOME", {}));
}

// Computes the expected path independently of the handler and creates nothing. It follows HOME in
// the same way as homeFolder().
juce::File appData()
{
    return homeFolder().getChildFile(".config/Orvandel/Orvandel Lumivex");
}

/** Answers the handler's questions from a script and records what was asked. */
struct ScriptedPrompts : FileHandlerBase::UserPrompts
{
    // Registration lasts as long as the object. The destructor sets no prompts at all and does not
    // bring back earlier ones, so after a nested instance ends, an outer one is no longer in use.
    ScriptedPrompts() { FileHandlerBase::setUserPrompts(this); }
    ~ScriptedPrompts() override { FileHandlerBase::setUserPrompts(nullptr); }

    void askOkCancel(const juce::String& title, const juce::String& text, int, std::function<void(bool)> onAnswer) override
    {
        // Questions may be caused by a worker thread, but they must arrive here on the message
        // thread.
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        questions.add(title + ": " + text);
        // Answers inside the call, so a follow-up question can be recorded before this one
        // returns.
        onAnswer(answerOk);
    }

    void chooseFolder(const juce::String& title, std::function<void(juce::File)> onChosen) override
    {
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        questions.add(title);
        onChosen(folderToChoose);
    }

    bool answerOk = true;
    // Left unset, this hands an empty file to the callback, as if no folder had been picked.
    juce::File folderToChoose;
    juce::StringArray questions;
};

/** A handler whose root is a temporary folder, as an expansion's would be. */
struct TestHandler : FileHandlerBase
{
    // There is no controller behind this handler, so the tests only reach what works without one.
    explicit TestHandler(juce::File r) : FileHandlerBase(nullptr), root(std::move(r)) {}
    juce::File getRootFolder() const override { return root; }
    juce::File getGlobalSampleFolder() const override { return FrontendHandler::getSampleLocation(); }
    juce::File root;
};

struct FileHandlerTest : ::testing::Test
{
    void SetUp() override
    {
        // The folder has to exist before a test writes a link file into it directly.
        appData().createDirectory();
        // Deletes recursively because one test puts a folder where the link file belongs.
        FrontendHandler::getLinkFile(appData()).deleteRecursively();
        FrontendHandler::getDefaultSampleLocation().deleteRecursively();
    }

    // Cleans up with the same steps, so neither a link nor sample folders are left for the next
    // test or run.
    void TearDown() override { SetUp(); }

    // Gives the path only and creates nothing, so a test can also ask about a sub-folder that does
    // not exist.
    juce::File sub(int type) { return temp.folder.getChildFile(FileHandlerBase::getSubDirectoryName(type)); }

    // Makes the sub-folder as well as its link, so a resolution that rejects the link still has a
    // plain folder to return. A failed ASSERT leaves only this helper, not the calling test.
    void writeLink(int type, const juce::String& text)
    {
        ASSERT_TRUE(sub(type).createDirectory());
        ASSERT_TRUE(FileHandlerBase::getLinkFile(sub(type)).replaceWithText(text));
    }

    test::ScopedTempFolder temp;
};
} // namespace

TEST_F(FileHandlerTest, ProductFoldersLiveBelowTheUserConfigFolder)
{
    const auto folder = FrontendHandler::getAppDataDirectory();
    EXPECT_EQ(folder, appData());
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(FrontendHandler::getAudioFileDirectory(), appData().getChildFile("AudioFiles"));
    EXPECT_TRUE(FrontendHandler::getAudioFileDirectory().isDirectory());
    EXPECT_EQ(FrontendHandler::getEngineAppDataDirectory(), homeFolder().getChildFile(".config/MIVO"));
    EXPECT_TRUE(FrontendHandler::getEngineAppDataDirectory().isDirectory());
}

TEST_F(FileHandlerTest, ACreationScopeLooksTheApplicationDataFolderUpOnceOnItsThread)
{
    const auto home = homeFolder();
    const auto ownAppData = appData();
    // Removed so that the lookup inside the scope has to create it again.
    ownAppData.deleteRecursively();
    const auto otherHome = temp.folder.getChildFile("otherHome");
    ASSERT_TRUE(otherHome.createDirectory());
    const auto otherAppData = otherHome.getChildFile(".config/Orvandel/Orvandel Lumivex");

    {
        const FrontendHandler::CreationScope scope;
        EXPECT_EQ(FrontendHandler::getAppDataDirectory(), ownAppData);
        EXPECT_TRUE(ownAppData.isDirectory()) << "made by the first question, as without a scope";

        // Only a test moves HOME while the process runs: the scope's thread is not asked again.
        setenv("HOME", otherHome.getFullPathName().toRawUTF8(), 1);
        // HOME now names the other folder, so only an answer kept since the first lookup can still
        // give the old path.
        EXPECT_EQ(FrontendHandler::getAppDataDirectory(), ownAppData);
        EXPECT_EQ(FrontendHandler::getUserPresetDirectory(), ownAppData.getChildFile("User Presets"));

        juce::File seenElsewhere;
        std::thread other([&] { seenElsewhere = FrontendHandler::getAppDataDirectory(); });
        // Joining before the comparison makes the other thread's write to seenElsewhere visible
        // here.
        other.join();
        EXPECT_EQ(seenElsewhere, otherAppData) << "another thread looks up for itself";
    }

    // With the scope closed, this thread reads HOME again and creates the folder there.
    EXPECT_EQ(FrontendHandler::getAppDataDirectory(), otherAppData);
    EXPECT_TRUE(otherAppData.isDirectory());
    // Restored from the copy taken at the start, since homeFolder() would by now return the other
    // folder.
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(FrontendHandler::getAppDataDirectory(), ownAppData);
}

TEST_F(FileHandlerTest, TheApplicationDataFolderFollowsAChangedFolderListOrHome)
{
    const auto list = homeFolder().getChildFile(".config/user-dirs.dirs");
    const auto elsewhere = temp.folder.getChildFile("Config Elsewhere");
    const auto later = temp.folder.getChildFile("Config Later");
    ASSERT_TRUE(elsewhere.createDirectory());
    ASSERT_TRUE(later.createDirectory());

    // The list's times behind the clock they come from, as a list written some time ago has them.
    const auto settle = [&list]
    {
        // Waits until the clock is strictly past the list's change time. Equal times are not
        // enough, because a second write in the same tick would carry the same time. It gives up
        // after 1000 rounds of 2 ms, about two seconds, and ends at once when there is no list to
        // stat.
        struct stat info {};

        for (int i = 0; i < 1000 && ::stat(list.getFullPathName().toRawUTF8(), &info) == 0; ++i)
        {
            timespec now {};
            clock_gettime(CLOCK_REALTIME_COARSE, &now);

            if (now.tv_sec > info.st_ctim.tv_sec || (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec))
                return;

            juce::Thread::sleep(2);
        }
    };

    const auto withFolder = [](const juce::File& f) { return f.getChildFile("Orvandel/Orvandel Lumivex"); };

    // Produces one line in the form of the list, for example XDG_CONFIG_HOME="/tmp/x/Config Later"
    // with a line end, so lines can be joined.
    const auto line = [](const juce::File& f) { return "XDG_CONFIG_HOME=\"" + f.getFullPathName() + "\"\n"; };
    const juce::String music = "XDG_MUSIC_DIR=\"$HOME/Music\"\n";

    struct Case
    {
        std::optional<juce::String> listText; // none: no list
        juce::File expected;
    };

    // The order is part of the test: each case starts from the state the one before it left. The
    // last one deletes a list that existed, which must lead back to the default. A list without
    // the config entry, or one that names a folder that does not exist, gives the default too.
    const Case cases[] = {
        { std::nullopt, appData() },
        { music, appData() },
        { line(elsewhere), withFolder(elsewhere) },
        { line(later), withFolder(later) },
        { line(later) + music, withFolder(later) },
        { line(temp.folder.getChildFile("Config Gone")), appData() },
        { std::nullopt, appData() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.listText.value_or("no list"));

        if (! c.listText)
            list.deleteFile();
        else
            ASSERT_TRUE(list.replaceWithText(*c.listText));

        // Lets the list grow older than the current tick, so the lookups below see a settled file.
        settle();

        // Asks twice because the second answer has to be right even if it is a remembered one.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(FrontendHandler::getAppDataDirectory().getFullPathName(), c.expected.getFullPathName());

        // Rewritten at once, within the tick of the file clock: followed too.
        if (c.listText)
        {
            // "Config" and "Confix" are equally long, so the size of the list does not give the
            // change away. The replacement is case-sensitive and leaves the key XDG_CONFIG_HOME
            // alone. The list with only the music line stays the same and expects the default
            // anyway.
            ASSERT_TRUE(list.replaceWithText(c.listText->replace("Config", "Confix")));
            EXPECT_EQ(FrontendHandler::getAppDataDirectory().getFullPathName(), appData().getFullPathName())
                << "no such folder: the default";
            ASSERT_TRUE(list.replaceWithText(*c.listText));
        }
    }

    // Another HOME with the same list status: its own folder.
    list.deleteFile();
    const auto otherHome = temp.folder.getChildFile("otherHome");
    ASSERT_TRUE(otherHome.createDirectory());
    const auto home = homeFolder();
    // Asks once under the old HOME, so that there is an earlier answer which the change of HOME
    // must replace.
    EXPECT_EQ(FrontendHandler::getAppDataDirectory(), appData());
    setenv("HOME", otherHome.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(FrontendHandler::getAppDataDirectory(), otherHome.getChildFile(".config/Orvandel/Orvandel Lumivex"));
    // Put back for the tests that follow, and checked once more in this direction.
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(FrontendHandler::getAppDataDirectory(), appData());
}

TEST_F(FileHandlerTest, FirstStartWritesTheLinkToTheDocumentsSampleFolder)
{
    const auto expected = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                              .getChildFile("Orvandel/Orvandel Lumivex/Samples");
    // Stops the test before the lookup below can create sample folders somewhere outside HOME.
    ASSERT_TRUE(expected.isAChildOf(homeFolder()));

    EXPECT_EQ(FrontendHandler::getSampleLocation(), expected);
    EXPECT_TRUE(expected.isDirectory());

    const auto link = appData().getChildFile("LinkWindows");
    ASSERT_TRUE(link.existsAsFile());
    EXPECT_EQ(link.loadFileAsString(), expected.getFullPathName()) << "the path alone, no line end";

    // The link is what later starts read.
    auto elsewhere = temp.folder.getChildFile("MySamples");
    ASSERT_TRUE(elsewhere.createDirectory());
    // From here on the link has to win over the documents folder, although that folder still
    // exists.
    FrontendHandler::setSampleLocation(elsewhere);
    EXPECT_EQ(FrontendHandler::getSampleLocation(), elsewhere);
}

TEST_F(FileHandlerTest, SampleLinkTextIsUsedOnlyWhenItNamesAnExistingFolder)
{
    const auto link = appData().getChildFile("LinkWindows");
    const auto fallback = FrontendHandler::getDefaultSampleLocation();
    const auto missing = temp.folder.getChildFile("unplugged/Samples").getFullPathName();

    struct Case
    {
        juce::String text;
        bool linkIsRewritten;
    };

    // Text that cannot be an absolute path on this platform is replaced by the default's path. An
    // absolute path to a missing folder also gives the default for now, but its text stays, so the
    // link can be followed again once the folder is back.
    const Case cases[] = {
        { "", true },
        { "relative/Samples", true },
        { "\r\n  ", true },
        { "C:\\Samples", true },
        { "~/Samples", true },
        { missing, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE("link text: " + c.text.toStdString());
        // Written anew for each case, because the lookup in the case before may have replaced the
        // text.
        ASSERT_TRUE(link.replaceWithText(c.text));

        EXPECT_EQ(FrontendHandler::getSampleLocation(), fallback);
        EXPECT_TRUE(fallback.isDirectory());
        EXPECT_FALSE(juce::File(missing).exists()) << "nothing is created where the link points";
        EXPECT_EQ(link.loadFileAsString(), c.linkIsRewritten ? fallback.getFullPathName() : c.text);
        // A relative text must not be resolved against the working directory, where it would
        // create a stray folder.
        EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("relative").exists());
    }
}

TEST_F(FileHandlerTest, SampleLinkThatIsAFolderGivesTheDefault)
{
    const auto link = appData().getChildFile("LinkWindows");
    ASSERT_TRUE(link.createDirectory());
    // A folder in the link's place cannot be read as text. The lookup falls back and must not
    // remove the folder to write its own link.
    EXPECT_EQ(FrontendHandler::getSampleLocation(), FrontendHandler::getDefaultSampleLocation());
    EXPECT_TRUE(link.isDirectory());
}

TEST_F(FileHandlerTest, LinkFilesAreWrittenWithoutCarriageReturnsOrBom)
{
    // A carriage return is a legal character in a folder name here, so the target path itself
    // brings one into the text to be written.
    auto target = temp.folder.getChildFile("Target\rFolder");
    ASSERT_TRUE(target.createDirectory());
    auto folder = temp.folder.getChildFile("Sub");

    // "Sub" does not exist yet, so writing the link has to create its folder as well.
    FileHandlerBase::createLinkFile(folder, target);

    juce::MemoryBlock bytes;
    ASSERT_TRUE(FileHandlerBase::getLinkFile(folder).loadFileAsData(bytes));
    const auto text = bytes.toString();
    EXPECT_EQ(text, target.getFullPathName().removeCharacters("\r"));
    // 0xEF is the first byte of a UTF-8 byte order mark, which would otherwise become part of the
    // path when the link is read.
    EXPECT_NE((uint8_t) bytes[0], 0xEF);
    EXPECT_FALSE(folder.getChildFile("LinkWindows").withFileExtension("tmp").exists());
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 1) << "no temporary file left";
}

TEST_F(FileHandlerTest, ResolvesSubFoldersThroughTheirLinks)
{
    TestHandler handler(temp.folder);
    auto redirected = temp.folder.getChildFile("Elsewhere");
    ASSERT_TRUE(redirected.createDirectory());

    // An absolute path to an existing folder wins even without the sub-folder itself.
    writeLink(FileHandlerBase::Images, redirected.getFullPathName() + "\n");
    // The line end after the path is not taken as part of the folder name.
    EXPECT_EQ(handler.getFolderOrRedirect(FileHandlerBase::Images), redirected);

    writeLink(FileHandlerBase::Samples, "{GLOBAL_SAMPLE_FOLDER}");
    // The placeholder is answered through the handler's getGlobalSampleFolder(), which this test's
    // handler takes from the product's sample location.
    EXPECT_EQ(handler.getFolderOrRedirect(FileHandlerBase::Samples), FrontendHandler::getSampleLocation());

    writeLink(FileHandlerBase::Scripts, "some/relative/folder");
    // Relative text is not a redirect. The result is the sub-folder itself, which writeLink() has
    // just created.
    EXPECT_EQ(handler.getFolderOrRedirect(FileHandlerBase::Scripts), sub(FileHandlerBase::Scripts));

    // A file, not a folder, at the link's path is not followed.
    auto plainFile = temp.folder.getChildFile("file.txt");
    ASSERT_TRUE(plainFile.replaceWithText("x"));
    writeLink(FileHandlerBase::MidiFiles, plainFile.getFullPathName());
    EXPECT_EQ(handler.getFolderOrRedirect(FileHandlerBase::MidiFiles), sub(FileHandlerBase::MidiFiles));

    EXPECT_EQ(handler.getFolderOrRedirect(FileHandlerBase::Presets), juce::File()) << "neither folder nor link";

    auto linkTarget = temp.folder.getChildFile("RealPresets");
    ASSERT_TRUE(linkTarget.createDirectory());
    // Creates the symbolic link at the sub-folder's path, pointing to linkTarget. No link file is
    // involved in this case.
    ASSERT_TRUE(linkTarget.createSymbolicLink(sub(FileHandlerBase::XmlPresetBackups), true));
    // The returned path is still the symbolic link and not its target, hence the comparison
    // through getLinkedTarget().
    EXPECT_EQ(handler.getFolderOrRedirect(FileHandlerBase::XmlPresetBackups).getLinkedTarget(), linkTarget);

    // Resolves the sub-folders so that getSubDirectory() can answer. The results must match those
    // of the direct calls above, including the empty one.
    handler.checkSubDirectories();
    EXPECT_EQ(handler.getSubDirectory(FileHandlerBase::Images), redirected);
    EXPECT_EQ(handler.getSubDirectory(FileHandlerBase::Presets), juce::File());
}

TEST_F(FileHandlerTest, MissingRedirectAsksLaterAndWritesTheLinkOfTheTypeBeingResolved)
{
    ScriptedPrompts prompts;
    TestHandler handler(temp.folder);

    auto sampleTarget = temp.folder.getChildFile("SampleTarget");
    ASSERT_TRUE(sampleTarget.createDirectory());
    // A valid sample link serves as a bystander: the question's wording speaks of samples, yet the
    // redirect belongs to the user presets.
    writeLink(FileHandlerBase::Samples, sampleTarget.getFullPathName());
    const auto missing = temp.folder.getChildFile("gone").getFullPathName();
    writeLink(FileHandlerBase::UserPresets, missing);

    prompts.folderToChoose = temp.folder.getChildFile("NewPresets");
    ASSERT_TRUE(prompts.folderToChoose.createDirectory());

    // The answer comes at once: the plain sub-folder, not the missing path.
    EXPECT_EQ(handler.getFolderOrRedirect(FileHandlerBase::UserPresets), sub(FileHandlerBase::UserPresets));
    EXPECT_TRUE(prompts.questions.isEmpty()) << "nothing is asked inside the call";

    // The three entries are the offer to redirect, the folder choice and the question about
    // replacing the old link. All are accepted, because answerOk starts as true.
    test::pumpUntil([&] { return prompts.questions.size() == 3; });
    // Must be an ASSERT, since the lines below index into the list.
    ASSERT_EQ(prompts.questions.size(), 3);
    EXPECT_TRUE(prompts.questions[0].startsWith("Missing Sample Folder: The sample relocation folder does not exist."));
    EXPECT_EQ(prompts.questions[1], "Redirect sample folder to the following location");
    EXPECT_TRUE(prompts.questions[2].startsWith("Already there: ")) << "the old link is replaced through the usual question";

    EXPECT_EQ(FileHandlerBase::getLinkFile(sub(FileHandlerBase::UserPresets)).loadFileAsString(),
              prompts.folderToChoose.getFullPathName());
    EXPECT_EQ(FileHandlerBase::getLinkFile(sub(FileHandlerBase::Samples)).loadFileAsString(),
              sampleTarget.getFullPathName())
        << "the sample link is not touched by another type's redirect";
    // The next resolution reads the new link, so the handler needs no restart to follow it.
    EXPECT_EQ(handler.getFolderOrRedirect(FileHandlerBase::UserPresets), prompts.folderToChoose);
}

TEST_F(FileHandlerTest, WorkerThreadsNeverWaitForTheMissingFolderQuestion)
{
    ScriptedPrompts prompts;
    prompts.answerOk = false;
    TestHandler handler(temp.folder);
    writeLink(FileHandlerBase::AudioFiles, temp.folder.getChildFile("gone").getFullPathName());

    // Starts with a path that no resolution here returns, so a worker that never assigned its
    // result would be noticed.
    juce::File result { "/unset" };
    std::thread worker([&] { result = handler.getFolderOrRedirect(FileHandlerBase::AudioFiles); });
    worker.join(); // the message thread is not pumping: a blocking question would hang here

    EXPECT_EQ(result, sub(FileHandlerBase::AudioFiles));
    test::pumpUntil([&] { return prompts.questions.size() == 1; });
    EXPECT_EQ(prompts.questions.size(), 1) << "Cancel ends the question";

    // Several resolutions of the same type while a question is open ask once.
    prompts.questions.clear();
    // Keeps the answer callbacks and does not call them, so the question stays open for as long as
    // the test wants. Its base constructor makes it the prompts in use in place of the outer ones.
    struct HoldingPrompts : ScriptedPrompts
    {
        void askOkCancel(const juce::String& t, const juce::String& x, int, std::function<void(bool)> a) override
        {
            questions.add(t + x);
            held.push_back(std::move(a));
        }
        std::deque<std::function<void(bool)>> held;
    } holding;

    // All three calls come before any message is handled, so they must share a single pending
    // question.
    for (int i = 0; i < 3; ++i)
        handler.getFolderOrRedirect(FileHandlerBase::AudioFiles);

    // Pumps for a fixed time. Waiting for the first question would end too early to notice a
    // second one.
    test::pumpMessages(50);
    EXPECT_EQ(holding.questions.size(), 1);
    // Ends the open question with Cancel while the handler it belongs to still exists.
    holding.held.front()(false);
}

TEST_F(FileHandlerTest, QuestionsOutliveNoHandler)
{
    ScriptedPrompts prompts;
    {
        TestHandler handler(temp.folder);
        writeLink(FileHandlerBase::Images, temp.folder.getChildFile("gone").getFullPathName());
        // The question is posted here, but the handler is destroyed before the message loop gets
        // to run it.
        handler.getFolderOrRedirect(FileHandlerBase::Images);
    }
    // The posted message must notice that its handler is gone and ask nothing.
    test::pumpMessages(50);
    EXPECT_TRUE(prompts.questions.isEmpty());
}

TEST_F(FileHandlerTest, QuestionsGoToTheSetPromptsElseTheDefaultOnesElseGetCancel)
{
    // The interface library registers its dialogs as the default; the engine alone has none.
    auto* dialogs = FileHandlerBase::setDefaultUserPrompts(nullptr);

    std::optional<bool> answer;
    // With no prompts of either kind the answer is Cancel. The callback refers to a local
    // variable, so the test has to wait for it before it returns.
    FileHandlerBase::askUser("Replace", "Replace it?", 2, [&](bool ok) { answer = ok; });
    EXPECT_FALSE(answer.has_value()) << "answered on a later message, as a dialog is";
    EXPECT_TRUE(test::pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional<bool>(false));

    // A missing redirect is asked about, cancelled, and left as it was.
    {
        TestHandler handler(temp.folder);
        const auto gone = temp.folder.getChildFile("gone").getFullPathName();
        writeLink(FileHandlerBase::Images, gone);
        EXPECT_EQ(handler.getFolderOrRedirect(FileHandlerBase::Images), sub(FileHandlerBase::Images));
        test::pumpMessages(50);
        // Without anyone to ask, the link keeps naming the missing folder, and the plain
        // sub-folder is used in the meantime.
        EXPECT_EQ(FileHandlerBase::getLinkFile(sub(FileHandlerBase::Images)).loadFileAsString(), gone);
    }

    ScriptedPrompts fallback; // sets itself as the prompts in use
    // Taken out of the first place again, so that the next question can reach this object only as
    // the default.
    FileHandlerBase::setUserPrompts(nullptr);
    FileHandlerBase::setDefaultUserPrompts(&fallback);
    FileHandlerBase::askUser("Default", "Asked?", 1, [](bool) {});
    // No pumping is needed here: with prompts registered, a question from the message thread is
    // passed on within the call.
    EXPECT_EQ(fallback.questions, juce::StringArray("Default: Asked?"));

    {
        // Takes the first place for this block only. Its destructor clears that place, and the
        // default counts again.
        ScriptedPrompts set;
        FileHandlerBase::askUser("Set", "Asked?", 1, [](bool) {});
        EXPECT_EQ(set.questions, juce::StringArray("Set: Asked?")) << "the prompts set come before the default";
    }

    // The returned pointer shows that the default was untouched by the other prompts. The exchange
    // has to happen before "fallback" is destroyed, or the handler would keep a dangling pointer.
    EXPECT_EQ(FileHandlerBase::setDefaultUserPrompts(dialogs), &fallback);
    // Still one question: the one answered by "set" was not passed on to the default as well.
    EXPECT_EQ(fallback.questions.size(), 1);
}

TEST_F(FileHandlerTest, CreateLinkFileRules)
{
    ScriptedPrompts prompts;
    auto folder = temp.folder.getChildFile("Sub");
    auto a = temp.folder.getChildFile("A");
    auto b = temp.folder.getChildFile("B");
    ASSERT_TRUE(a.createDirectory() && b.createDirectory());
    const auto link = FileHandlerBase::getLinkFile(folder);

    FileHandlerBase::createLinkFile(folder, temp.folder.getChildFile("NoFolder"));
    EXPECT_FALSE(link.exists()) << "a non-folder target writes nothing";

    FileHandlerBase::createLinkFile(folder, a);
    EXPECT_EQ(link.loadFileAsString(), a.getFullPathName());
    EXPECT_TRUE(prompts.questions.isEmpty());

    // An old date makes a rewrite visible, because any write would move it to the present.
    const auto stamp = juce::Time(2001, 1, 1, 0, 0);
    ASSERT_TRUE(link.setLastModificationTime(stamp));
    FileHandlerBase::createLinkFile(folder, a);
    EXPECT_EQ(link.getLastModificationTime(), stamp) << "the same target leaves the file alone";

    // On the message thread a different target is asked about.
    prompts.answerOk = false;
    // Cancel keeps the old link: the question is recorded, but the text must still name A.
    FileHandlerBase::createLinkFile(folder, b);
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions[0], "Already there: Link redirect file exists. Do you want to replace it?");
    EXPECT_EQ(link.loadFileAsString(), a.getFullPathName());

    prompts.answerOk = true;
    FileHandlerBase::createLinkFile(folder, b);
    EXPECT_EQ(link.loadFileAsString(), b.getFullPathName());

    // Any other thread replaces without asking.
    std::thread([&] { FileHandlerBase::createLinkFile(folder, a); }).join();
    EXPECT_EQ(link.loadFileAsString(), a.getFullPathName());
    // The count is the refused and the accepted replacement. The one made on the other thread
    // added nothing.
    EXPECT_EQ(prompts.questions.size(), 2);

    FileHandlerBase::createLinkFile(folder, temp.folder.getChildFile("NoFolder"));
    EXPECT_FALSE(link.exists()) << "a non-folder target removes the link";
}

TEST(FileHandlerPaths, AbsolutePathsAndPortableReferences)
{
    EXPECT_TRUE(FileHandlerBase::isAbsolutePathCrossPlatform("C:\\Samples\\a.wav"));
    EXPECT_TRUE(FileHandlerBase::isAbsolutePathCrossPlatform("/Users/x/a.wav"));
    EXPECT_FALSE(FileHandlerBase::isAbsolutePathCrossPlatform("{PROJECT_FOLDER}a.wav"));
    EXPECT_FALSE(FileHandlerBase::isAbsolutePathCrossPlatform("Piano/a.wav"));
    EXPECT_FALSE(FileHandlerBase::isAbsolutePathCrossPlatform(""));

    // Placeholders are cut off up to their closing brace. A Windows path keeps its last folder, so
    // C:\Users\x\Samples\Piano\a.wav becomes Piano/a.wav with a forward slash, while a native
    // absolute path is reduced to the file name. Text that is already relative passes unchanged.
    const std::pair<const char*, const char*> refs[] = {
        { "{PROJECT_FOLDER}Piano/a.wav", "Piano/a.wav" },
        { "/Users/x/Samples/Piano/a.wav", "a.wav" }, // a native absolute path here
        { "C:\\Users\\x\\Samples\\Piano\\a.wav", "Piano/a.wav" },
        { "C:\\a.wav", "C:\\a.wav" }, // too short for a parent folder
        { "Piano/a.wav", "Piano/a.wav" },
        { "{EXP::Name}Sub/b.wav", "Sub/b.wav" },
        { "", "" },
    };

    for (const auto& [in, out] : refs)
        EXPECT_EQ(FileHandlerBase::getFileReference(in), juce::String(out)) << in;
}

TEST(FileHandlerPaths, NamesAndPatterns)
{
    EXPECT_EQ(FileHandlerBase::getSubDirectoryName(FileHandlerBase::DspNetworks), "DspNetworks");
    EXPECT_EQ(FileHandlerBase::getSubDirectoryName(FileHandlerBase::UserPresets), "UserPresets/");
    // Numbers above and below the known types must be caught before they are used to pick a name.
    EXPECT_EQ(FileHandlerBase::getSubDirectoryName(13), "");
    EXPECT_EQ(FileHandlerBase::getSubDirectoryName(-1), "");
    EXPECT_EQ(FileHandlerBase::getWildcardForFiles(FileHandlerBase::Samples), FileHandlerBase::getWildcardForFiles(FileHandlerBase::AudioFiles));
    EXPECT_EQ(FileHandlerBase::getWildcardForFiles(FileHandlerBase::Presets), "*.mip");
    EXPECT_EQ(FileHandlerBase::getWildcardForFiles(99), "*.*");
}

// The quick join gives the file getChildFile gives, for plain names and for every other kind.
TEST(FileHandlerPaths, PlainChildFilesAreTheChildFilesJuceMakes)
{
    // Besides a normal folder these are the root, whose path already ends in a slash, a path with
    // a space and a dot, and the empty file. Each is paired with the 19 names, which makes 76
    // comparisons.
    const juce::File folders[] = { juce::File("/tmp/Orvandel/Orvandel Lumivex"), juce::File("/"), juce::File("/a b./c"), juce::File() };
    // Only some of these can simply be appended. Trailing slashes are dropped, "../up" climbs to
    // the parent, and names starting with "/" or "~" replace the folder altogether.
    const char* names[] = { "GeneralSettings.xml", "User Presets", "UserPresets/", "Samples//", ".hidden", "..x", "x.", "a.b",
                            "~", "~/in home", "~user", "a/b", "./a", "../up", ".", "..", "", "/absolute", "a\\b" };

    for (const auto& folder : folders)
        for (const auto* name : names)
            EXPECT_EQ(FileHandlerBase::getPlainChildFile(folder, name).getFullPathName(), folder.getChildFile(name).getFullPathName())
                << "\"" << folder.getFullPathName() << "\" and \"" << name << "\"";
}

TEST_F(FileHandlerTest, FileListsSkipDotFilesAndForeignTypes)
{
    TestHandler handler(temp.folder);
    const auto images = sub(FileHandlerBase::Images);

    // Covers a nested folder and an upper-case extension, which are listed, as well as hidden
    // files and another type, which are not. create() also makes the missing parent folders.
    for (auto name : { "a.png", "deep/b.JPG", ".hidden.png", "notes.txt", "deep/.DS_Store" })
        ASSERT_TRUE(images.getChildFile(name).create());

    // Has to come before the list is read, because it resolves the folder that is searched.
    handler.checkSubDirectories();
    juce::StringArray names;

    for (auto& f : handler.getFileList(FileHandlerBase::Images))
        names.add(f.getRelativePathFrom(images));

    // The file system promises no order, so the names are sorted before they are joined.
    names.sort(false);
    EXPECT_EQ(names.joinIntoString(","), "a.png,deep/b.JPG");
    EXPECT_TRUE(handler.getFileList(FileHandlerBase::Scripts).isEmpty());
}

TEST_F(FileHandlerTest, EmbeddedNetworksById)
{
    FrontendHandler handler(nullptr);
    // A lookup before any networks are set must give an invalid tree.
    EXPECT_FALSE(handler.getEmbeddedNetwork("x").isValid());

    juce::ValueTree networks("Networks");
    juce::ValueTree n("Network");
    n.setProperty("ID", "filter", nullptr);
    networks.appendChild(n, nullptr);
    handler.setNetworks(networks);

    // Networks are found by their ID property. The comparison is by content, so it does not matter
    // whether the handler returns the same tree or a copy.
    EXPECT_TRUE(handler.getEmbeddedNetwork("filter").isEquivalentTo(n));
    EXPECT_FALSE(handler.getEmbeddedNetwork("other").isValid());
    EXPECT_EQ(handler.getDefaultUserPreset(), "Choose A Preset");
    // The product's handler keeps user presets in the application data folder under their own
    // name, not in a sub-folder named after the type.
    EXPECT_EQ(handler.getSubDirectory(FileHandlerBase::UserPresets), appData().getChildFile("User Presets"));
    EXPECT_EQ(handler.getSubDirectory(FileHandlerBase::Images), juce::File());
}

TEST_F(FileHandlerTest, CompressedValueTreeFilesRoundTripAndRejectBadData)
{
    juce::ValueTree tree("Archive");
    tree.setProperty("Name", "x", nullptr);
    // A binary property and a child are included because both need their own encoding in the
    // stream.
    tree.appendChild(juce::ValueTree("Preset").setProperty("Data", juce::var(juce::MemoryBlock(100, true)), nullptr), nullptr);

    // Folder "a" does not exist, so the writer has to create it.
    const auto file = temp.folder.getChildFile("a/archive.dat");
    ASSERT_TRUE(writeValueTreeAsFile(tree, file.getFullPathName()));

    juce::MemoryBlock data;
    ASSERT_TRUE(file.loadFileAsData(data));
    EXPECT_EQ((uint8_t) data[0], 0x78) << "a zlib stream";
    EXPECT_TRUE(readValueTreeFromCompressedData(data.getData(), data.getSize()).isEquivalentTo(tree));

    // Truncated, garbage and lying sizes give an invalid tree.
    EXPECT_FALSE(readValueTreeFromCompressedData(data.getData(), data.getSize() / 2).isValid());
    EXPECT_FALSE(readValueTreeFromCompressedData("hello", 5).isValid());
    EXPECT_FALSE(readValueTreeFromCompressedData(nullptr, 0).isValid());

    // Builds a tree stream by hand: type "T", one property "p", and a size for its value that the
    // stream does not contain. The reader must reject it and must not trust the size when it
    // allocates memory.
    juce::MemoryOutputStream lie;
    {
        // The compressor writes its remaining data when it is destroyed, so the inner block has to
        // end before "lie" is read.
        juce::GZIPCompressorOutputStream zip(lie, 9);
        zip.writeString("T");
        zip.writeCompressedInt(1);
        zip.writeString("p");
        zip.writeCompressedInt(0x7ffffff0); // a property that claims ~2 GB
        zip.writeByte(1);
    }
    EXPECT_FALSE(readValueTreeFromCompressedData(lie.getData(), lie.getDataSize()).isValid());

    // A relative path is refused, so the result can't depend on the working directory.
    EXPECT_FALSE(writeValueTreeAsFile(tree, "relative/file"));
}
} // namespace mivo

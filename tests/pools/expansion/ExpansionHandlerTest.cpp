/*
 * Runs ExpansionHandler against real folders on disk and checks what it lists, finds, announces
 * and keeps alive. A test writes expansion folders first, lets a handler scan them, then reads the
 * result back as a list of names or through a listener that counts events. The fixture's handler,
 * product and temporary folder are shared by the helpers, and a test that needs a handler without
 * history builds one on the same product and gives it a creation function before scanning.
 * Asynchronous events arrive once the test pumps the message loop, so counts are compared before
 * and after pumping.
 */
#include "pools/expansion/ExpansionTestHelpers.h"

#include "controller/files/FrontendHandler.h"
#include "toolkit/identifiers/EngineIdentifiers.h"

#include <atomic>
#include <thread>

namespace mivo::test::expansions
{
namespace
{
// Keeps the handler's own order and doesn't sort, so comparing the result with a literal list
// checks the order as well as the names.
juce::StringArray namesOf(const ExpansionHandler& h)
{
    juce::StringArray names;
    // Held in a local because getArray() points into it: looping over the array of a temporary
    // would read memory that is already released.
    const auto list = h.getListOfExpansionNames();

    for (const auto& v : *list.getArray())
        names.add(v.toString());

    return names;
}
} // namespace

using ExpansionHandlerTest = ExpansionFixture;

// Folder names and info names differ on purpose ("one" is named "b"), so the lists show that the
// name in the info decides both label and order.
TEST_F(ExpansionHandlerTest, ScanFindsInfoFoldersSortsByNameAndNeverDrops)
{
    makeNamedExpansion("one", "b");
    makeNamedExpansion("two", "A");
    makeNamedExpansion("three", "a");
    // This folder and the loose text file below are the two entries that must not be listed: five
    // folders and one file give four expansions.
    makeExpansionFolder("NoInfo", nullptr);
    makeExpansionFolder(".hidden");
    expansions().getChildFile("loose.txt").replaceWithText("x");

    RecordingExpansionListener listener;
    handler.addListener(&listener);

    EXPECT_TRUE(handler.scanExpansionFolder());
    // The order goes by character code: "." is 46, "A" 65, "a" 97 and "b" 98. Names that differ in
    // case alone are therefore two expansions, and capitals come before small letters.
    EXPECT_EQ(namesOf(handler), juce::StringArray({ ".hidden", "A", "a", "b" }));
    EXPECT_EQ(handler.getNumExpansions(), 4);

    // On the message thread the list change is told at once; the default forwards it.
    EXPECT_EQ(listener.numListChanged, 1);
    EXPECT_EQ(listener.numCurrentChanged, 1);
    // Nothing was made current yet, so the forwarded event carries null. A listener has to cope
    // with that.
    EXPECT_EQ(listener.lastCurrent.get(), nullptr);

    // Nothing new: false and no event. A deleted folder stays listed.
    EXPECT_FALSE(handler.scanExpansionFolder());
    expansions().getChildFile("one").deleteRecursively();
    EXPECT_FALSE(handler.scanExpansionFolder());
    // Gives an event that was wrongly queued the time to arrive. Without pumping, the unchanged
    // count below would say nothing about asynchronous events.
    pumpMessages(20);
    EXPECT_EQ(listener.numListChanged, 1);
    EXPECT_EQ(namesOf(handler), juce::StringArray({ ".hidden", "A", "a", "b" }));

    // A new folder is added and the list sorted again.
    makeNamedExpansion("four", "B");
    EXPECT_TRUE(handler.scanExpansionFolder());
    // "B" is 66 and lands between "A" and "a", which shows that the new expansion is sorted in and
    // not appended.
    EXPECT_EQ(namesOf(handler), juce::StringArray({ ".hidden", "A", "B", "a", "b" }));
    EXPECT_EQ(listener.numListChanged, 2);

    handler.removeListener(&listener);
}

// Three more scans follow the first one on the same folder. Folders that appear in between must
// reach a handler built later as well as the one that had scanned before.
TEST_F(ExpansionHandlerTest, AnExpansionInstalledAfterAnInstanceScannedAppearsForTheNext)
{
    makeNamedExpansion("one", "One");
    ASSERT_TRUE(handler.scanExpansionFolder());
    EXPECT_EQ(namesOf(handler), juce::StringArray({ "One" }));
    waitUntilSettled(expansions());
    waitUntilSettled(expansions().getChildFile("one/Samples"));

    {
        // The inner scope ends this handler before the new folders are made, so the third one
        // starts after it is gone.
        ExpansionHandler second(nullptr, product);
        // A handler without a creation function scans to nothing and returns false, so each
        // handler built by hand needs this call first.
        second.setCreateFunctionForFolderExpansions();
        ASSERT_TRUE(second.scanExpansionFolder());
        EXPECT_EQ(namesOf(second), juce::StringArray({ "One" }));
    }

    // Installed while the host runs: a folder, and a link to a folder elsewhere.
    makeNamedExpansion("two", "Two");
    const auto outside = temp.folder.getChildFile("Elsewhere/three");
    ASSERT_TRUE(outside.createDirectory());
    ASSERT_TRUE(outside.getChildFile("expansion_info.xml").replaceWithText("<ExpansionInfo Name=\"Three\"/>"));
    // The link is what brings "three" into the expansions folder; the real folder stays elsewhere.
    // Passing false means an entry already at the link's place is not overwritten.
    ASSERT_TRUE(outside.createSymbolicLink(expansions().getChildFile("three"), false));

    ExpansionHandler third(nullptr, product);
    third.setCreateFunctionForFolderExpansions();
    ASSERT_TRUE(third.scanExpansionFolder());
    EXPECT_EQ(namesOf(third), juce::StringArray({ "One", "Three", "Two" }));

    // The fixture's handler knew "One" alone. Its own rescan has to pick up both additions, the
    // linked one included.
    EXPECT_TRUE(handler.scanExpansionFolder());
    EXPECT_EQ(namesOf(handler), juce::StringArray({ "One", "Three", "Two" }));
}

TEST_F(ExpansionHandlerTest, InstancesScanningOnTwoThreadsAtOnceListTheSameExpansions)
{
    makeNamedExpansion("one", "One");
    makeNamedExpansion("two", "Two");
    ASSERT_TRUE(handler.scanExpansionFolder());
    waitUntilSettled(expansions().getChildFile("two/Samples"));

    // The threads just count mismatches, and the main thread asserts on the total after both have
    // ended. It is atomic because both may add to it at once.
    std::atomic<int> wrongLists { 0 };
    std::atomic<bool> go { false };

    auto scanner = [&]()
    {
        // Both threads wait here until the flag goes up, so their scans overlap. Otherwise the
        // first could be through before the second has started.
        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < 10; ++i)
        {
            // A new handler in each round means a full first scan every time: two threads with ten
            // rounds each make twenty scans of the same folder.
            ExpansionHandler h(nullptr, product);
            h.setCreateFunctionForFolderExpansions();

            // The order of the conditions matters: index 1 is read after the list has proved to be
            // exactly "One", "Two", so it is there and is "Two".
            if (! h.scanExpansionFolder() || namesOf(h) != juce::StringArray({ "One", "Two" })
                || h.getExpansion(1)->getSubDirectory(FileHandlerBase::Samples) != expansions().getChildFile("two/Samples"))
                ++wrongLists;
        }
    };

    std::thread first(scanner), second(scanner);
    go = true;
    // The lambda holds the locals above by reference, so both threads must have ended before the
    // total is read and before the function returns.
    first.join();
    second.join();
    EXPECT_EQ(wrongLists.load(), 0);
}

TEST_F(ExpansionHandlerTest, LookupsByIndexNameRootAndWildcard)
{
    const auto strings = makeNamedExpansion("StringsFolder", "Strings");
    makeNamedExpansion("BrassFolder", "Brass");
    handler.scanExpansionFolder();

    auto* e = handler.getExpansionFromName("Strings");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getRootFolder(), strings);
    EXPECT_EQ(handler.getExpansionFromRootFile(strings), e);
    // Sorted by name, "Brass" takes index 0 and "Strings" index 1, although "Strings" was made
    // first.
    EXPECT_EQ(handler.getExpansion(1), e);
    // An index outside the list, here -1 and 2 with two expansions, gives null, so callers can
    // probe without checking the count.
    EXPECT_EQ(handler.getExpansion(-1), nullptr);
    EXPECT_EQ(handler.getExpansion(2), nullptr);
    // Names compare with case, and an empty name matches nothing. The wildcard lookup below
    // follows the same rule about case.
    EXPECT_EQ(handler.getExpansionFromName("strings"), nullptr);
    EXPECT_EQ(handler.getExpansionFromName(""), nullptr);

    // Just the name between "{EXP::" and "}" decides. The test never writes SampleMaps/a.xml, so
    // the lookup doesn't depend on the file being there.
    EXPECT_EQ(handler.getExpansionForWildcardReference("{EXP::Strings}SampleMaps/a.xml"), e);
    EXPECT_EQ(handler.getExpansionForWildcardReference("{EXP::strings}SampleMaps/a.xml"), nullptr);
    EXPECT_EQ(handler.getExpansionForWildcardReference("{PROJECT_FOLDER}a.xml"), nullptr);
    // This lookup returns a reference and has no null to report a miss, so an unknown expansion
    // falls back to the product's own handler. The cast brings both addresses to the same base
    // type before they are compared.
    EXPECT_EQ(&handler.getFileHandlerForReference("{EXP::Strings}a.png"), static_cast<FileHandlerBase*>(e));
    EXPECT_EQ(&handler.getFileHandlerForReference("{EXP::Nope}a.png"), static_cast<FileHandlerBase*>(&product));

    // The expansion's own folders, user presets included, resolve below its root.
    EXPECT_EQ(e->getSubDirectory(FileHandlerBase::UserPresets), strings.getChildFile("UserPresets"));
    EXPECT_EQ(e->getSubDirectory(FileHandlerBase::SampleMaps), strings.getChildFile("SampleMaps"));

    // While disabled, the handler answers as if it had no expansions: count and name list are
    // empty, lookups give null, and a reference to a listed expansion resolves to the product.
    handler.setEnabled(false);
    EXPECT_EQ(handler.getNumExpansions(), 0);
    EXPECT_EQ(handler.getExpansion(0), nullptr);
    EXPECT_EQ(handler.getExpansionFromName("Strings"), nullptr);
    EXPECT_EQ(handler.getExpansionForWildcardReference("{EXP::Strings}a.xml"), nullptr);
    EXPECT_EQ(handler.getListOfExpansionNames().size(), 0);
    EXPECT_EQ(&handler.getFileHandlerForReference("{EXP::Strings}a.png"), static_cast<FileHandlerBase*>(&product));
}

TEST_F(ExpansionHandlerTest, ExpansionsFolderRedirectOnlyToAnExistingAbsoluteFolder)
{
    const auto target = temp.folder.getChildFile("OtherDrive/Packs");
    target.createDirectory();

    const auto defaultFolder = expansions();
    EXPECT_EQ(handler.getExpansionFolder(), defaultFolder);
    EXPECT_TRUE(defaultFolder.isDirectory());

    // Each case pairs the text of the link file with whether it is followed. White space at the
    // end is tolerated; a relative path, a path starting with "~", a folder that isn't there, an
    // empty text and control characters all leave the default folder in force.
    const std::pair<juce::String, bool> cases[] = {
        { target.getFullPathName(), true },
        { target.getFullPathName() + " \n", true },
        { "../OtherDrive/Packs", false },
        { "OtherDrive/Packs", false },
        { "~/Packs", false },
        { temp.folder.getChildFile("Missing").getFullPathName(), false },
        { "", false },
        { juce::String("\x01\x02garbage"), false },
    };

    for (const auto& [text, redirected] : cases)
    {
        // The two false arguments write plain UTF-8 without a byte order mark, and the last one
        // keeps "\n" from being turned into "\r\n", so the file holds just the case's text.
        defaultFolder.getChildFile("LinkWindows").replaceWithText(text, false, false, "\n");
        // A new handler for each case, so nothing one handler may have remembered from the
        // previous text can decide the result.
        ExpansionHandler fresh(nullptr, product);
        EXPECT_EQ(fresh.getExpansionFolder(), redirected ? target : defaultFolder) << text;
        // Asking for the expansions folder must not create a redirect target that is missing.
        EXPECT_FALSE(temp.folder.getChildFile("Missing").exists());
    }

    // Expansions are scanned in the redirect's target.
    defaultFolder.getChildFile("LinkWindows").replaceWithText(target.getFullPathName(), false, false, "\n");
    target.getChildFile("Far").createDirectory();
    // An empty info file is enough to be listed. As it holds no name, the expansion goes by its
    // folder's name, "Far".
    target.getChildFile("Far/expansion_info.xml").create();

    ExpansionHandler redirected(nullptr, product);
    redirected.setCreateFunctionForFolderExpansions();
    EXPECT_TRUE(redirected.scanExpansionFolder());
    EXPECT_EQ(namesOf(redirected), juce::StringArray({ "Far" }));

    // A folder that goes away is noticed on the next call.
    target.deleteRecursively();
    EXPECT_EQ(redirected.getExpansionFolder(), defaultFolder);
}

TEST_F(ExpansionHandlerTest, TheProductsExpansionsFolderIsInItsApplicationDataFolder)
{
    // Takes the place of the fixture's product here, because this test is about where a real
    // product keeps its expansions.
    FrontendHandler frontend(nullptr);
    ExpansionHandler h(nullptr, frontend);
    h.setCreateFunctionForFolderExpansions();

    const auto folder = FrontendHandler::getAppDataDirectory().getChildFile("Expansions");
    EXPECT_EQ(h.getExpansionFolder(), folder);
    EXPECT_TRUE(folder.getFullPathName().startsWith(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName()));

    folder.getChildFile("Piano").createDirectory();
    folder.getChildFile("Piano/expansion_info.xml").create();
    EXPECT_TRUE(h.scanExpansionFolder());
    ASSERT_NE(h.getExpansionFromName("Piano"), nullptr);
    // The test made just "Piano" and its info file, so this folder was created while the expansion
    // was being loaded.
    EXPECT_TRUE(folder.getChildFile("Piano/UserPresets").isDirectory());

    h.setCurrentExpansion("Piano");
    EXPECT_EQ(h.getCurrentExpansion(), h.getExpansionFromName("Piano"));

    // The folder comes from the application data directory, so the test removes it itself. The
    // handler is still alive here; its destructor writes only info files that still exist and so
    // doesn't bring the folder back.
    folder.deleteRecursively();
}

// The result of the call by name is true for a known name, even the current one, and for an empty
// name that clears something. It is false for an unknown name, even though that clears the current
// expansion too, and for an empty name with nothing to clear.
TEST_F(ExpansionHandlerTest, CurrentExpansionByName)
{
    makeNamedExpansion("s", "Strings");
    makeNamedExpansion("b", "Brass");
    handler.scanExpansionFolder();

    // Counts every change from here on: 1 "Strings", 2 "Strings" again, 3 cleared, 4 "Brass", 5
    // cleared by an unknown name. Each is pumped through before the next, since pending events
    // would merge into one.
    RecordingExpansionListener listener;
    handler.addListener(&listener);

    // Nothing current: an empty name does nothing.
    EXPECT_FALSE(handler.setCurrentExpansion(""));
    pumpMessages(20);
    EXPECT_EQ(listener.numCurrentChanged, 0);

    EXPECT_TRUE(handler.setCurrentExpansion("Strings"));
    EXPECT_EQ(handler.getCurrentExpansion(), handler.getExpansionFromName("Strings"));
    EXPECT_EQ(listener.numCurrentChanged, 0); // asynchronous
    EXPECT_TRUE(pumpUntil([&] { return listener.numCurrentChanged == 1; }));
    EXPECT_EQ(listener.lastCurrent.get(), handler.getExpansionFromName("Strings"));

    // Naming it again makes it current anew.
    EXPECT_TRUE(handler.setCurrentExpansion("Strings"));
    EXPECT_TRUE(pumpUntil([&] { return listener.numCurrentChanged == 2; }));

    EXPECT_TRUE(handler.setCurrentExpansion(""));
    EXPECT_EQ(handler.getCurrentExpansion(), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return listener.numCurrentChanged == 3; }));
    EXPECT_EQ(listener.lastCurrent.get(), nullptr);

    // An unknown name clears the current expansion, and the listeners hear of it.
    EXPECT_TRUE(handler.setCurrentExpansion("Brass"));
    EXPECT_TRUE(pumpUntil([&] { return listener.numCurrentChanged == 4; }));
    EXPECT_FALSE(handler.setCurrentExpansion("Woodwinds"));
    EXPECT_EQ(handler.getCurrentExpansion(), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return listener.numCurrentChanged == 5; }));
    EXPECT_EQ(listener.lastCurrent.get(), nullptr);

    // Without a current one, an unknown name tells nobody.
    EXPECT_FALSE(handler.setCurrentExpansion("Woodwinds"));
    // A late event would show up during this wait, so the count staying at 5 means none was sent.
    pumpMessages(20);
    EXPECT_EQ(listener.numCurrentChanged, 5);

    handler.removeListener(&listener);
}

TEST_F(ExpansionHandlerTest, NewerEngineVersionsWarnButStillBecomeCurrent)
{
    const std::pair<const char*, bool> cases[] = {
        { "3.6.3", true }, { "3.7.0", true }, { "4.0.0", true }, { "V3.6.10", true },
        { "3.6.2", false }, { "3.5.9", false }, { "4.0", false }, { "3.7", false }, { "4.0.0.0", false },
        { "", false }, { nullptr, false },
    };

    int i = 0;

    for (const auto& [version, warns] : cases)
    {
        const auto name = "V" + juce::String(i++);
        // A null version leaves the attribute out, an empty one writes it with no text. Both are
        // tested, as they are different info files.
        makeNamedExpansion(name, name, version != nullptr ? "MivoVersion=\"" + juce::String(version) + "\"" : juce::String());
    }

    handler.scanExpansionFolder();
    RecordingExpansionListener listener;
    handler.addListener(&listener);

    // Starts again at zero so that the second loop builds the same names in the same order.
    // Looking up by index would not do: sorted as text, "V10" comes before "V2".
    i = 0;

    for (const auto& [version, warns] : cases)
    {
        const auto name = "V" + juce::String(i++);
        listener.messages.clear();

        // Synchronous, so a warning has arrived by the time the messages are counted and no
        // pumping is needed.
        handler.setCurrentExpansion(handler.getExpansionFromName(name), juce::sendNotificationSync);
        EXPECT_EQ(handler.getCurrentExpansion(), handler.getExpansionFromName(name));
        ASSERT_EQ(listener.messages.size(), warns ? 1 : 0) << (version != nullptr ? version : "missing");

        if (warns)
        {
            EXPECT_EQ(listener.messages[0], "The expansion " + name + " was made with MIVO version " + version
                                                + " but the player was compiled with the MIVO version 3.6.2. "
                                                  "Please upgrade the player to ensure full compatibility.");
            EXPECT_FALSE(listener.lastCritical);
        }
    }

    handler.removeListener(&listener);
}

TEST_F(ExpansionHandlerTest, PendingEventsCoalesceAndWaitForADelivery)
{
    makeNamedExpansion("s", "Strings");
    handler.scanExpansionFolder();
    RecordingExpansionListener listener;
    handler.addListener(&listener);

    auto& notifier = handler.getNotifier();

    // Current changed, then list changed before the message thread runs: one list delivery.
    notifier.notifyListeners(ExpansionHandler::CurrentExpansionChanged, juce::sendNotificationAsync);
    // A current change is pending already. The list change takes its place and is not queued
    // behind it, which loses nothing, as listeners forward a list change to the current change by
    // default.
    notifier.notifyListeners(ExpansionHandler::ExpansionListChanged, juce::sendNotificationAsync);
    pumpMessages(30);
    EXPECT_EQ(listener.numListChanged, 1);
    EXPECT_EQ(listener.numCurrentChanged, 1); // the default forwarding
    EXPECT_EQ(notifier.getPendingEvent(), ExpansionHandler::Nothing);

    // sendNotification only raises the event; the next delivery tells it.
    handler.setCurrentExpansion(handler.getExpansionFromName("Strings"), juce::sendNotification);
    // Even a running message loop doesn't deliver an event that was merely raised; it stays
    // pending until someone asks for a delivery.
    pumpMessages(30);
    EXPECT_EQ(listener.numCurrentChanged, 1);
    EXPECT_EQ(notifier.getPendingEvent(), ExpansionHandler::CurrentExpansionChanged);
    // Passing Nothing adds no event and must not wipe the pending one: the synchronous call
    // delivers what was raised before.
    notifier.notifyListeners(ExpansionHandler::Nothing, juce::sendNotificationSync);
    EXPECT_EQ(listener.numCurrentChanged, 2);
    EXPECT_EQ(listener.numListChanged, 1);
    EXPECT_EQ(listener.lastCurrent.get(), handler.getExpansionFromName("Strings"));

    // A dead listener is skipped without being removed.
    {
        // Added twice, never removed and destroyed at the closing brace while the handler still
        // has it registered. The deliveries below have to step over it and still reach the living
        // listener.
        RecordingExpansionListener shortLived;
        handler.addListener(&shortLived);
        handler.addListener(&shortLived);
    }

    notifier.notifyListeners(ExpansionHandler::CurrentExpansionChanged, juce::sendNotificationSync);
    EXPECT_EQ(listener.numCurrentChanged, 3);
    handler.sendMessageToListeners("hello", true);
    EXPECT_EQ(listener.messages, juce::StringArray({ "hello" }));
    EXPECT_TRUE(listener.lastCritical);

    handler.removeListener(&listener);
}

TEST_F(ExpansionHandlerTest, UnloadedExpansionsStayValidUntilTheHandlerGoes)
{
    const auto folder = makeNamedExpansion("s", "Strings");
    makeNamedExpansion("b", "Brass");

    // Declared outside the handler's scope so that it can be asked after the handler is gone. The
    // listener is outside too and outlives the handler, so it needs no removal.
    juce::WeakReference<Expansion> held;
    RecordingExpansionListener listener;

    {
        ExpansionHandler h(nullptr, product);
        h.setCreateFunctionForFolderExpansions();
        h.scanExpansionFolder();
        h.addListener(&listener);

        auto* strings = h.getExpansionFromName("Strings");
        held = strings;
        h.setCurrentExpansion(strings, juce::sendNotificationSync);
        // Making the expansion current was counted; from zero, the checks below see the events of
        // unloading alone.
        listener.numCurrentChanged = 0;
        listener.numListChanged = 0;

        // Unloading the current expansion clears it and tells the listeners before returning, as
        // nothing is pumped here. It sends no list change.
        h.unloadExpansion(strings);
        EXPECT_EQ(h.getCurrentExpansion(), nullptr);
        EXPECT_EQ(listener.numCurrentChanged, 1);
        EXPECT_EQ(listener.lastCurrent.get(), nullptr);
        EXPECT_EQ(listener.numListChanged, 0);

        // Unloading takes the expansion off the list but doesn't delete it, so raw pointers held
        // elsewhere stay usable until the handler is destroyed.
        EXPECT_EQ(held.get(), strings);
        EXPECT_EQ(h.getNumExpansions(), 1);
        EXPECT_EQ(h.getExpansionFromName("Strings"), nullptr);
        EXPECT_EQ(h.getExpansionFromRootFile(folder), nullptr);

        // Unloading twice, or something never listed, does nothing.
        h.unloadExpansion(strings);
        h.unloadExpansion(nullptr);
        EXPECT_EQ(listener.numCurrentChanged, 1);

        // A rescan brings the folder back as a new expansion.
        EXPECT_TRUE(h.scanExpansionFolder());
        // Comparing addresses is meaningful because the old object is still alive, so the new one
        // can't have been given its memory.
        EXPECT_NE(h.getExpansionFromName("Strings"), strings);
        EXPECT_EQ(held.get(), strings);

        // Has to happen before the brace: the handler's destructor writes the info files, and this
        // one must not come back.
        folder.getChildFile("expansion_info.xml").deleteFile();
    }

    EXPECT_EQ(held.get(), nullptr);

    // Destruction writes only info files that are still there.
    EXPECT_FALSE(folder.getChildFile("expansion_info.xml").exists());
    EXPECT_TRUE(expansions().getChildFile("b/expansion_info.xml").existsAsFile());
}

TEST_F(ExpansionHandlerTest, AddNewExpansion)
{
    RecordingExpansionListener listener;
    handler.addListener(&listener);

    const auto existing = makeNamedExpansion("Existing", "Existing");
    // The folder exists already, so nothing is made or listed and no message box appears. Listing
    // existing folders is the job of a scan.
    handler.addNewExpansion(existing);
    EXPECT_EQ(handler.getNumExpansions(), 0);

    // "Inner" would lie two levels below the expansions folder. It is refused with a box and not
    // created.
    const auto grandChild = expansions().getChildFile("Existing/Inner");
    handler.addNewExpansion(grandChild);
    EXPECT_EQ(boxes, juce::StringArray({ "Invalid location|An expansion must be a child folder of the expansion folder|3" }));
    EXPECT_FALSE(grandChild.exists());

    const auto fresh = expansions().getChildFile("Fresh");
    handler.addNewExpansion(fresh);
    ASSERT_EQ(handler.getNumExpansions(), 1);
    EXPECT_EQ(handler.getExpansion(0)->getName(), "Fresh");
    // The new folder's info file is on disk when the call returns, with a project name that the
    // caller didn't pass in.
    EXPECT_EQ(Expansion::readInfoFile(fresh).getProperty(ExpansionIds::ProjectName).toString(), "Orvandel Lumivex");
    // The expansion is listed at once, but the event is asynchronous, so listeners hear of it
    // after the handler has changed.
    EXPECT_EQ(listener.numListChanged, 0);
    EXPECT_TRUE(pumpUntil([&] { return listener.numListChanged == 1; }));

    handler.removeListener(&listener);
}

TEST_F(ExpansionHandlerTest, BadInfoFilesAreReportedAndTheExpansionStillLoads)
{
    // The text breaks off inside an attribute, so no name can be read and the expansion goes by
    // its folder's name.
    makeExpansionFolder("Broken", "<ExpansionInfo Name=");
    RecordingExpansionListener listener;
    handler.addListener(&listener);

    EXPECT_TRUE(handler.scanExpansionFolder());
    ASSERT_NE(handler.getExpansionFromName("Broken"), nullptr);
    ASSERT_EQ(listener.messages.size(), 1);
    EXPECT_TRUE(listener.messages[0].startsWith("The expansion Broken was loaded with default properties: "));
    EXPECT_TRUE(listener.messages[0].contains("is not valid XML"));
    EXPECT_TRUE(listener.messages[0].contains("expansion_info.xml.bak"));
    // The unreadable text is kept unchanged under this name, so nothing written in it is lost when
    // the expansion loads with defaults.
    EXPECT_EQ(expansions().getChildFile("Broken/expansion_info.xml.bak").loadFileAsString(), "<ExpansionInfo Name=");

    handler.removeListener(&listener);
}

TEST_F(ExpansionHandlerTest, NoCreationFunctionOrNoObjectMeansNoExpansion)
{
    makeNamedExpansion("s", "Strings");

    ExpansionHandler none(nullptr, product);
    EXPECT_FALSE(none.scanExpansionFolder());
    EXPECT_EQ(none.getNumExpansions(), 0);

    ExpansionHandler refusing(nullptr, product);
    // A creation function may turn a folder down by returning null. The scan then reports nothing
    // new, and a direct call hands the null on to its caller.
    refusing.setCreateFunction([](const juce::File&) { return nullptr; });
    EXPECT_FALSE(refusing.scanExpansionFolder());
    EXPECT_EQ(refusing.createExpansionForFolder(expansions().getChildFile("s")), nullptr);
}
} // namespace mivo::test::expansions

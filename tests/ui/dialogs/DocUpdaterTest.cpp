/*
 * Runs the documentation updater against a loopback HTTP server and a temporary cache folder, and
 * checks which files it fetches, keeps or refuses. A test stores a local cache, tells the server
 * what to answer, then calls update(), which clicks OK, waits for the dialog to delete itself and
 * returns the message box it ended with. The result is then read from that box, the server's
 * request list and the files on disk. Later tests cover hash parsing, result texts, the local
 * rebuild, the HTML export and the help buttons.
 */
#include <gtest/gtest.h>

#include <optional>

#include "common/LoopbackHttpServer.h"
#include "common/SettingsTestController.h"
#include "common/TestHelpers.h"
#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/ProjectDocDatabaseHolder.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/HelpHost.h"
#include "ui/dialogs/docs/DocUpdater.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/compression/ZstdStreams.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

using namespace mivo;
using mivo::test::LoopbackHttpServer;
using mivo::test::SettingsTestController;

namespace
{
// The marker makes two files of one root type differ, so a byte comparison tells which of them is
// on disk.
juce::MemoryBlock cacheFile(const juce::String& rootType, const juce::String& marker)
{
    juce::ValueTree tree(rootType);
    tree.setProperty("Marker", marker, nullptr);
    juce::MemoryBlock data;
    EXPECT_TRUE(DocumentationCacheFile::writeTree(tree, data).wasOk());
    return data;
}

/** A content file whose one page has the given title, as the database reads it. */
juce::MemoryBlock contentWithPage(const juce::String& title)
{
    MarkdownDataBase::Item page;
    page.tocString = title;
    page.link = MarkdownLinkRecord(juce::File(), "/");
    juce::ValueTree tree("Content");
    tree.appendChild(page.toValueTree(), nullptr);
    juce::MemoryBlock data;
    EXPECT_TRUE(DocumentationCacheFile::writeTree(tree, data).wasOk());
    return data;
}

juce::String hashJson(int content, int images)
{
    return "{\"content-hash\": " + juce::String(content) + ", \"image-hash\": " + juce::String(images) + "}";
}

/** A documentation holder over a temporary cache folder, with the updater's boxes recorded. */
struct UpdaterRig
{
    // The documentation folder is a static function shared by the whole process, so its old value
    // is saved here and put back by the destructor. The hook answers true to each box, so no
    // window waits for a user.
    UpdaterRig()
        : previousFolder(ProjectDocDatabaseHolder::documentationFolder),
          hook([this](const MessageBoxRequest& r) { boxes.add(r); return juce::var(true); })
    {
        const auto folder = temp.folder;
        // Replaced before the holder is built, so a lookup made by the holder lands in the
        // temporary folder. The folder is captured by value and does not depend on the rig.
        ProjectDocDatabaseHolder::documentationFolder = [folder] { return folder; };
        holder = std::make_unique<ProjectDocDatabaseHolder>(&mc);
        holder->baseURL = juce::URL(server.getBaseURL());
    }

    ~UpdaterRig()
    {
        // The holder is destroyed while the folder override is still in place.
        holder.reset();
        ProjectDocDatabaseHolder::documentationFolder = previousFolder;
    }

    juce::File cache() const { return holder->getCachedDocFolder(); }

    /** The cache as an earlier update left it: its "hash.json" and whichever files are given. */
    void storeLocal(const juce::String& hashText, const juce::MemoryBlock* content, const juce::MemoryBlock* images)
    {
        // A null pointer leaves its file out, which is how a test sets up a missing file.
        cache().createDirectory();
        cache().getChildFile("hash.json").replaceWithText(hashText);

        if (content != nullptr)
            cache().getChildFile("content.dat").replaceWithData(content->getData(), content->getSize());

        if (images != nullptr)
            cache().getChildFile("images.dat").replaceWithData(images->getData(), images->getSize());
    }

    /** Runs "Update docs from server" as a click on OK; the box it ends with. */
    MessageBoxRequest update()
    {
        // Nothing here deletes the updater: it does so itself when it finishes, and the safe
        // pointer turning null is the signal for that.
        auto* updater = new DocUpdater(*holder, false, false, &mc);
        juce::Component::SafePointer<juce::Component> safe(updater);
        EXPECT_EQ(updater->getComboBoxComponent("action")->getSelectedItemIndex(), 1) << "not editing: the server action";
        // Cleared after construction, so the count below covers the run alone.
        boxes.clear();
        updater->buttonClicked(updater->findButton("OK"));
        EXPECT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 30000));
        EXPECT_EQ(boxes.size(), 1);
        return boxes.isEmpty() ? MessageBoxRequest() : boxes.getLast();
    }

    test::ScopedTempFolder temp;
    std::function<juce::File()> previousFolder;
    SettingsTestController mc;
    LoopbackHttpServer server;
    std::unique_ptr<ProjectDocDatabaseHolder> holder;
    ScopedMessageBoxHook hook;
    juce::Array<MessageBoxRequest> boxes;
};
} // namespace

TEST(DocumentationUpdater, EqualHashesNeedNoDownload)
{
    UpdaterRig rig;
    const auto content = cacheFile("Content", "local");
    // Both files have to be present: with equal hashes a missing one would still be fetched, as
    // the next test shows.
    rig.storeLocal(hashJson(11, 22), &content, &content);
    rig.server.serveText("/cache/hash.json", hashJson(11, 22), 200, "application/json");

    const auto box = rig.update();
    EXPECT_EQ(box.title, "Update finished");
    EXPECT_EQ(box.text, "Everything is up to date");
    // Icon 0 goes with a finished update; the failures below show icon 3.
    EXPECT_EQ(box.iconType, 0);
    EXPECT_TRUE(rig.server.getRequestsFor("/cache/content.dat").isEmpty());
    // The stored hash still reads 11 after a run that changed nothing.
    EXPECT_EQ(juce::JSON::parse(rig.cache().getChildFile("hash.json").loadFileAsString())["content-hash"], juce::var(11));
}

TEST(DocumentationUpdater, AMissingFileIsDownloadedAndChecked)
{
    UpdaterRig rig;
    const auto images = cacheFile("Images", "local");
    // The hashes match the server's, so the missing content.dat is the sole reason for a download.
    // The server has no images.dat to offer, which also shows that the local one is left alone.
    rig.storeLocal(hashJson(11, 22), nullptr, &images);

    const auto served = cacheFile("Content", "from server");
    rig.server.serveText("/cache/hash.json", hashJson(11, 22), 200, "application/json");
    rig.server.serveBytes("/cache/content.dat", served);

    const auto box = rig.update();
    EXPECT_EQ(box.text, "Updated Content blob");
    juce::MemoryBlock local;
    rig.cache().getChildFile("content.dat").loadFileAsData(local);
    // The bytes on disk are the compressed file exactly as served, not a version written anew.
    EXPECT_TRUE(local == served);
    EXPECT_FALSE(rig.cache().getChildFile("temp.dat").exists());
}

TEST(DocumentationUpdater, ALocalHashFileThatDoesNotParseCountsAsNoHashes)
{
    UpdaterRig rig;
    const auto images = cacheFile("Images", "local");
    const auto content = cacheFile("Content", "local");
    // The first number has 33 digits and exceeds 64 bits, so the JSON as a whole fails to parse.
    // The image hash 22 equals the server's, yet it is lost as well and both files are fetched.
    rig.storeLocal(R"({"content-hash": 123456789012345678901234567890123, "image-hash": 22})", &content, &images);

    const auto served = cacheFile("Content", "from server");
    rig.server.serveText("/cache/hash.json", hashJson(11, 22), 200, "application/json");
    rig.server.serveBytes("/cache/content.dat", served);
    rig.server.serveBytes("/cache/images.dat", images);

    rig.update();
    EXPECT_FALSE(rig.server.getRequestsFor("/cache/content.dat").isEmpty());
    EXPECT_FALSE(rig.server.getRequestsFor("/cache/images.dat").isEmpty()) << "the whole file is unreadable, not one key";
    juce::MemoryBlock local;
    rig.cache().getChildFile("content.dat").loadFileAsData(local);
    EXPECT_TRUE(local == served);
    // The unreadable hash file has been replaced by a valid one.
    EXPECT_EQ(juce::JSON::parse(rig.cache().getChildFile("hash.json").loadFileAsString())["content-hash"], juce::var(11));
}

TEST(DocumentationUpdater, ACorruptDownloadLeavesTheLocalFileAndItsHash)
{
    UpdaterRig rig;
    const auto old = cacheFile("Content", "old");
    rig.storeLocal(hashJson(11, 22), &old, &old);

    // Content 12 differs from the local 11 and is fetched; images 22 is equal and is not. The
    // served pattern is no cache file, so the check has to refuse it.
    rig.server.serveText("/cache/hash.json", hashJson(12, 22), 200, "application/json");
    rig.server.serveBytes("/cache/content.dat", LoopbackHttpServer::makePattern(4096));

    const auto box = rig.update();
    EXPECT_EQ(box.text, "The Content.dat file is corrupt");
    EXPECT_EQ(box.iconType, 3);

    juce::MemoryBlock local;
    rig.cache().getChildFile("content.dat").loadFileAsData(local);
    EXPECT_TRUE(local == old) << "the local file is unchanged";
    EXPECT_EQ(juce::JSON::parse(rig.cache().getChildFile("hash.json").loadFileAsString())["content-hash"], juce::var(11))
        << "the old hash stays, so the next update tries again";
    EXPECT_FALSE(rig.cache().getChildFile("temp.dat").exists());
}

TEST(DocumentationUpdater, TheRebuildShowsWhatTheDownloadBroughtOrTheOldFile)
{
    const auto served = contentWithPage("from server");
    // Without its last 3 bytes the compressed data is incomplete, although its beginning is valid.
    const auto cutShort = juce::MemoryBlock(served.getData(), served.getSize() - 3);

    // A whole download, one cut short and one of other bytes: the database shows the file kept.
    const std::pair<juce::MemoryBlock, const char*> cases[] = {
        { served, "from server" },
        { cutShort, "old" },
        { LoopbackHttpServer::makePattern(4096), "old" },
    };

    for (const auto& [bytes, expected] : cases)
    {
        // A new rig per case gives it its own folder, server and database, so nothing carries over
        // from the case before.
        UpdaterRig rig;
        const auto old = contentWithPage("old");
        const auto images = cacheFile("Images", "local");
        rig.storeLocal(hashJson(11, 22), &old, &images);

        rig.server.serveText("/cache/hash.json", hashJson(12, 22), 200, "application/json");
        rig.server.serveBytes("/cache/content.dat", bytes);
        rig.update();

        const auto& children = rig.holder->getDatabase().rootItem.children;
        // An assertion rather than an expectation, because front() below needs a child to exist.
        ASSERT_EQ(children.size(), 1u) << expected;
        EXPECT_EQ(children.front().tocString, expected);

        // The same content as a fresh read of the file left in place.
        MarkdownDataBase fresh;
        fresh.setRoot(rig.cache());
        fresh.buildDataBase(true);
        // Compares the whole tree, so the database in memory cannot differ from the kept file in
        // something other than the title.
        EXPECT_TRUE(fresh.rootItem.toValueTree().isEquivalentTo(rig.holder->getDatabase().rootItem.toValueTree())) << expected;
    }
}

TEST(DocumentationUpdater, ADownloadIsJudgedAsTheWholeFileIs)
{
    // Expanded while it arrives, a download must still pass or fail exactly as a check of the
    // whole file would: the odd frames go to that check, the plain ones are judged on the way.
    juce::ValueTree large("Content");
    large.setProperty("Blob", LoopbackHttpServer::makePattern(3 * 1000 * 1000, 5), nullptr); // several reads
    juce::MemoryBlock largeFile;
    ASSERT_TRUE(DocumentationCacheFile::writeTree(large, largeFile).wasOk());

    const auto served = cacheFile("Content", "from server");
    // A stream compressor does not know the total length when it writes the frame header, so this
    // frame carries no content size. It holds a proper tree and has to be refused all the same.
    juce::MemoryBlock withoutSize;
    {
        zstd::ZstdOutputStream out(std::make_unique<juce::MemoryOutputStream>(withoutSize, false));
        const auto raw = ValueTreeConverters::writeBinaryValueTree(juce::ValueTree("Content"));
        out.write(raw.getData(), raw.getSize());
        // A juce::MemoryOutputStream trims its block to the real size on flush or destruction, so
        // both streams end with this scope, before withoutSize is used.
        out.flush();
    }

    auto withTrailer = served;
    // One extra byte after a complete frame: the frame alone would pass, the file as a whole must
    // not.
    withTrailer.append("\0", 1);
    auto twoFrames = served;
    // Two complete frames in a row are legal for zstd, but do not count as one cache file.
    twoFrames.append(served.getData(), served.getSize());
    juce::MemoryBlock noTree;
    zstd::ZCompressor<> compressor;
    // Four zero bytes compress into a sound frame, so this case fails on what is inside it and not
    // on the compression.
    ASSERT_TRUE(compressor.compress(juce::MemoryBlock("\0\0\0\0", 4), noTree).wasOk());

    // The passes field is the expected verdict of the whole-file check; the download is then
    // compared with that check's actual result.
    struct Case { const char* name; juce::MemoryBlock bytes; bool passes; };
    const Case cases[] = {
        { "large", largeFile, true },           { "small", served, true },          { "no content size", withoutSize, false },
        { "a byte after it", withTrailer, false }, { "two frames", twoFrames, false }, { "no tree inside", noTree, false },
    };

    for (const auto& [name, bytes, passes] : cases)
    {
        juce::ValueTree unused;
        // Kept for the checks below, so they compare the download with the real file check and not
        // with the table.
        const bool wholeFileOk = DocumentationCacheFile::readTree(bytes, unused).wasOk();
        EXPECT_EQ(wholeFileOk, passes) << name;

        UpdaterRig rig;
        const auto old = cacheFile("Content", "old");
        rig.storeLocal(hashJson(11, 22), &old, &old);
        rig.server.serveText("/cache/hash.json", hashJson(12, 22), 200, "application/json");
        rig.server.serveBytes("/cache/content.dat", bytes);

        const auto box = rig.update();
        EXPECT_EQ(box.text, wholeFileOk ? "Updated Content blob" : "The Content.dat file is corrupt") << name;
        juce::MemoryBlock local;
        rig.cache().getChildFile("content.dat").loadFileAsData(local);
        EXPECT_TRUE(local == (wholeFileOk ? bytes : old)) << name;
        // An accepted file brings the server's hash 12 with it. A refused one leaves 11, which
        // still differs from the server's, so a later update tries again.
        EXPECT_EQ(juce::JSON::parse(rig.cache().getChildFile("hash.json").loadFileAsString())["content-hash"],
                  juce::var(wholeFileOk ? 12 : 11)) << name;
        // The temporary file has to be gone after a refusal as well as after a success.
        EXPECT_FALSE(rig.cache().getChildFile("temp.dat").exists()) << name;
    }
}

TEST(DocumentationUpdater, NoServerOrNoHashFileIsNoConnection)
{
    struct Case
    {
        const char* name;
        // Runs on the finished rig before the update, so it can redirect the holder or add a route
        // to the server.
        std::function<void(UpdaterRig&)> setUp;
    };

    // The cases fail at different depths: no connection, an error status, a success status with a
    // page that is not JSON, JSON with the wrong type, and a number too large to parse. The 404
    // case sets up nothing, since a path without a route is answered that way.
    const Case cases[] = {
        { "stopped server", [](UpdaterRig& r) { r.holder->baseURL = juce::URL("http://127.0.0.1:" + juce::String(LoopbackHttpServer::findClosedPort()) + "/"); } },
        { "404", [](UpdaterRig&) {} },
        { "an HTML page", [](UpdaterRig& r) { r.server.serveText("/cache/hash.json", "<html>login</html>", 200, "text/html"); } },
        { "hashes that are no integers", [](UpdaterRig& r) { r.server.serveText("/cache/hash.json", R"({"content-hash": "x", "image-hash": 1})"); } },
        { "a hash beyond 64 bits", [](UpdaterRig& r) { r.server.serveText("/cache/hash.json", R"({"content-hash": 123456789012345678901234567890123, "image-hash": 1})"); } },
    };

    for (const auto& c : cases)
    {
        UpdaterRig rig;
        c.setUp(rig);
        const auto box = rig.update();
        EXPECT_EQ(box.text, "Can't connect to server") << c.name;
        EXPECT_EQ(box.iconType, 3) << c.name;
        // The cache started without a hash file, and a failed answer must not create one.
        EXPECT_FALSE(rig.cache().getChildFile("hash.json").exists()) << c.name;
    }
}

TEST(DocumentationUpdater, OnlyIntegerHashesCount)
{
    using Hashes = DocUpdater::CacheHashes;
    // The largest signed 64-bit value. A double cannot hold it exactly and would round it to 2 to
    // the power of 63, so reading it back unchanged shows that the hashes do not pass through
    // floating point.
    constexpr juce::int64 big = 9223372036854775807;

    struct ServerCase
    {
        const char* answer;
        int status;
        // No value means the answer is refused as a whole: one bad hash spoils the good one beside
        // it.
        std::optional<Hashes> expected;
    };

    const ServerCase answers[] = {
        { R"({"content-hash": 11, "image-hash": 22})", 200, Hashes { 11, 22 } },
        { R"({"content-hash": 11, "image-hash": 22})", 404, std::nullopt },
        { R"({"content-hash": 9223372036854775807, "image-hash": -9223372036854775807})", 200, Hashes { big, -big } },
        { R"({"content-hash": 1e300, "image-hash": 22})", 200, std::nullopt },
        { R"({"content-hash": 11, "image-hash": 2.5})", 200, std::nullopt },
        { R"([11, 22])", 200, std::nullopt },
    };

    for (const auto& c : answers)
    {
        const auto read = DocUpdater::readServerHashes(c.answer, c.status);
        // Asserted first, because the expected value is dereferenced whenever a hash pair was
        // read.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.answer;

        if (read.has_value())
        {
            EXPECT_EQ(read->content, c.expected->content) << c.answer;
            EXPECT_EQ(read->images, c.expected->images) << c.answer;
        }
    }

    // The cache folder's copy: a hash that is no integer is none, so that file is fetched again.
    struct LocalCase
    {
        const char* text;
        Hashes expected;
    };

    // Locally each key is judged by itself: in the second row 1e300 becomes 0 while 22 survives.
    // The string "11" and the value true are not converted to numbers, and an array holds neither
    // key.
    const LocalCase copies[] = {
        { R"({"content-hash": 11, "image-hash": 22})", { 11, 22 } },
        { R"({"content-hash": 1e300, "image-hash": 22})", { 0, 22 } },
        { R"({"content-hash": -1e300, "image-hash": 2.5})", { 0, 0 } },
        { R"({"content-hash": "11", "image-hash": true})", { 0, 0 } },
        { R"([11, 22])", { 0, 0 } },
        { "", { 0, 0 } },
    };

    test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile(DocUpdater::hashFileName);

    for (const auto& c : copies)
    {
        ASSERT_TRUE(file.replaceWithText(c.text));
        const auto read = DocUpdater::readLocalHashes(file);
        EXPECT_EQ(read.content, c.expected.content) << c.text;
        EXPECT_EQ(read.images, c.expected.images) << c.text;
    }

    EXPECT_TRUE(file.deleteFile());
    EXPECT_EQ(DocUpdater::readLocalHashes(file).content, 0) << "no file";

    // What the updater writes reads back the same, as its copy and as an answer.
    ASSERT_TRUE(file.replaceWithText(DocUpdater::writeHashes({ big, -big })));
    EXPECT_EQ(DocUpdater::readLocalHashes(file).content, big);
    EXPECT_EQ(DocUpdater::readLocalHashes(file).images, -big);
    const auto again = DocUpdater::readServerHashes(DocUpdater::writeHashes({ big, -big }), 200);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->content, big);
    EXPECT_EQ(again->images, -big);
}

TEST(DocumentationUpdater, ResultTexts)
{
    // From 4 to 7 the codes add up: 4 is no change, 1 more is the image file and 2 more the
    // content file, so 7 names both. Codes without a text of their own, such as 15 and 1, give an
    // empty one.
    const std::pair<int, const char*> cases[] = { { 4, "Everything is up to date" }, { 5, "Updated Image blob" },
                                                  { 6, "Updated Content blob" }, { 7, "Updated Content and Image blob" },
                                                  { 8, "Can't connect to server" }, { 13, "The Image.dat file is corrupt" },
                                                  { 14, "The Content.dat file is corrupt" }, { 24, "Operation aborted by user" },
                                                  { 15, "" }, { 1, "" } };

    for (const auto& [code, text] : cases)
        EXPECT_EQ(DocUpdater::getResultText(code), text) << code;
}

TEST(DocumentationUpdater, LocalRebuildWritesTheCacheFiles)
{
    UpdaterRig rig;
    rig.cache().createDirectory();
    // Deletes itself like the one in update(), which cannot be used here because it expects the
    // server action to be preselected.
    auto* updater = new DocUpdater(*rig.holder, false, true, &rig.mc);
    juce::Component::SafePointer<juce::Component> safe(updater);
    EXPECT_EQ(updater->getComboBoxComponent("action")->getSelectedItemIndex(), 0) << "editing: the local rebuild";

    rig.boxes.clear();
    updater->buttonClicked(updater->findButton("OK"));
    ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 30000));

    ASSERT_EQ(rig.boxes.size(), 1);
    EXPECT_EQ(rig.boxes[0].title, "Cache was updated");
    EXPECT_EQ(rig.boxes[0].text, "Press OK to rebuild the indexes");

    // Reading the files back shows that they are complete cache files and do not merely exist.
    for (auto* name : { "content.dat", "images.dat" })
    {
        juce::ValueTree tree;
        EXPECT_TRUE(DocumentationCacheFile::readFile(rig.cache().getChildFile(name), tree).wasOk()) << name;
    }

    EXPECT_TRUE(rig.server.getRequests().isEmpty()) << "a local rebuild asks no server";
}

TEST(DocumentationUpdater, HtmlExportNeedsABaseUrlWithASlash)
{
    UpdaterRig rig;
    auto* updater = new DocUpdater(*rig.holder, false, true, &rig.mc);
    juce::Component::SafePointer<juce::Component> safe(updater);
    auto* chooser = updater->getTargetDirectoryChooser();
    ASSERT_NE(chooser, nullptr);
    // The target folder matters for the HTML export alone, so its chooser is disabled under the
    // preselected rebuild.
    EXPECT_FALSE(chooser->isEnabled());

    // Index 2 is the HTML export. The synchronous notification makes the dialog react before the
    // next line checks the chooser.
    updater->getComboBoxComponent("action")->setSelectedItemIndex(2, juce::sendNotificationSync);
    EXPECT_TRUE(chooser->isEnabled());
    // This folder does not exist yet, so its absence at the end proves that the export wrote
    // nothing.
    chooser->setCurrentFile(rig.temp.folder.getChildFile("html"), false, juce::dontSendNotification);
    updater->getTextEditor("baseURL")->setText("https://docs.example.org/manual");

    rig.boxes.clear();
    updater->buttonClicked(updater->findButton("OK"));
    // The refusal is reported in the dialog's status field and not in a message box, as the empty
    // list of boxes confirms below.
    ASSERT_TRUE(test::pumpUntil([&] { return updater->getTextEditor("state")->getText() == "The base URL needs to end with a slash!"; }, 10000));
    // The worker has to be given up and not just finished, since a worker that is still held
    // blocks another OK.
    ASSERT_TRUE(test::pumpUntil([&] { return updater->getCurrentThread() == nullptr; }, 10000));
    // Leaves time for a late close to arrive before the dialog is checked for being open.
    test::pumpMessages(50);

    EXPECT_NE(safe, nullptr) << "the dialog stays open for a corrected address";
    EXPECT_TRUE(rig.boxes.isEmpty());
    EXPECT_FALSE(rig.temp.folder.getChildFile("html").exists());
    // The dialog did not close itself, so the test has to delete it.
    delete safe.getComponent();
}

TEST(DocumentationUpdater, HelpSitsAboveTheActionAndTheBaseUrl)
{
    UpdaterRig rig;
    // No job is started here, so the updater does not delete itself and a unique_ptr can own it.
    auto updater = std::make_unique<DocUpdater>(*rig.holder, false, true, &rig.mc);
    auto* action = updater->getComboBoxComponent("action");
    auto* baseUrl = updater->getTextEditor("baseURL");
    auto* actionHelp = updater->getActionHelp();
    auto* baseUrlHelp = updater->getBaseUrlHelp();
    ASSERT_NE(actionHelp, nullptr);
    ASSERT_NE(baseUrlHelp, nullptr);

    const struct { MarkdownHelpButton* help; juce::Component* field; } pairs[] = { { actionHelp, action }, { baseUrlHelp, baseUrl } };

    for (const auto& p : pairs)
    {
        EXPECT_EQ(p.help->getParentComponent(), updater.get());
        // The expected place is worked out from the field's current bounds, so the test holds for
        // other dialog layouts too.
        EXPECT_EQ(p.help->getPosition(), MarkdownHelpButton::getPositionFor(p.field->getBoundsInParent(), MarkdownHelpButton::AboveRight));
        ASSERT_NE(p.help->getRenderer(), nullptr);
    }

    const auto actionText = actionHelp->getRenderer()->getCurrentText();
    // Start and end are compared instead of the full text, which shows that it is neither cut off
    // nor preceded by something else.
    EXPECT_TRUE(actionText.startsWith("### Action\nThere are three actions available here:  \n- You can create the cached files"));
    EXPECT_TRUE(actionText.endsWith("using the supplied templates\n"));
    const auto baseText = baseUrlHelp->getRenderer()->getCurrentText();
    EXPECT_TRUE(baseText.startsWith("### BaseURL\n"));
    EXPECT_TRUE(baseText.contains("> Important: The Base URL **must** end with a slash (`/`), otherwise the links won't work.  \n"));
    EXPECT_TRUE(baseText.endsWith("\n\n```\n<base href=\"{BASE_URL}\"/>\n```\n"));

    updater->setVisible(true);
    // The host is 40 pixels larger than the dialog in both directions.
    test::HelpHost host(*updater, updater->getWidth() + 40, updater->getHeight() + 40);
    host.click(*actionHelp);
    ASSERT_TRUE(test::pumpUntil([&] { return host.openBox() != nullptr; }));
    // A second click on the same button closes the box again.
    host.click(*actionHelp);
    EXPECT_TRUE(test::pumpUntil([&] { return host.openBox() == nullptr; }));

    // This box is left open on purpose for the deletion below.
    host.click(*baseUrlHelp);
    EXPECT_TRUE(test::pumpUntil([&] { return host.openBox() != nullptr; }));

    // The dialog goes with the help open: its buttons and their call-out go first.
    updater.reset();
    EXPECT_TRUE(test::pumpUntil([&] { return host.openBox() == nullptr; }));
}

TEST(DocumentationUpdater, FastModeHasNoHelp)
{
    UpdaterRig rig;
    auto* updater = new DocUpdater(*rig.holder, true, false, &rig.mc);
    juce::Component::SafePointer<juce::Component> safe(updater);
    // Both getters return null in this mode, so a caller has to check them before use.
    EXPECT_EQ(updater->getActionHelp(), nullptr);
    EXPECT_EQ(updater->getBaseUrlHelp(), nullptr);
    EXPECT_TRUE(test::findHelpButtons(*updater).empty());
    // No button is clicked here: in fast mode the updater starts its work and ends without an OK.
    EXPECT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 30000)) << "the dialog deletes itself when done";
}

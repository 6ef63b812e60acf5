/*
 * Brings a documentation cache up to date by one of three jobs: rebuild it from markdown, fetch it
 * from the server, or export HTML. The dialog's choices are copied to members on the message
 * thread, run() picks the job from them on the worker, and threadFinished() reports the outcome.
 * The server job compares two hashes, downloads what differs through downloadCacheFile, then
 * stores the new hashes and rebuilds the database. Its steps share resultCode, a set of bits whose
 * sums select the final message.
 */
#include "ui/dialogs/docs/DocUpdater.h"

#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/DocumentationCacheWriter.h"
#include "markdown/database/MarkdownDatabaseHolder.h"
#include "toolkit/buffers/BlockPipeline.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/compression/ZstdFrameExpander.h"
#include "toolkit/network/HttpStream.h"
#include "toolkit/text/CheckedText.h"
#include "ui/dialogs/MessageBoxes.h"

namespace mivo
{
namespace
{
/** The hash of that key when it is an integer, else 0 and not valid. Nothing else is converted:
    a number beyond 64 bits (1e300) has no integer to become. */
juce::int64 readHash(const juce::var& object, const char* name, bool& valid)
{
    // A missing key yields a void value, which fails the test below like a string or a double
    // does. The flag is only ever cleared here, so one flag can collect the outcome of several
    // reads.
    const auto v = object.getProperty(name, {});

    if (! v.isInt() && ! v.isInt64())
    {
        valid = false;
        return 0;
    }

    return (juce::int64) v;
}

/** A GET whose answer headers are in, or null. Our own stream: JUCE's waits 100 ms before the
    first step of every connection, which the three fetches of an update paid each time. */
std::unique_ptr<HttpStream> openStream(const juce::URL& url, int timeoutMs, int& status)
{
    // Stays 0 when no answer arrives, which keeps a failed connection apart from an HTTP error
    // status.
    status = 0;

    if (! HttpStream::isAvailable())
        return nullptr;

    auto stream = std::make_unique<HttpStream>(url, juce::String(), timeoutMs);
    stream->setStallTimeout(timeoutMs);

    if (! stream->connect())
        return nullptr;

    status = stream->getStatusCode();
    return stream;
}

std::unique_ptr<MarkdownHelpButton> attachHelp(juce::Component* field, const juce::String& markdown)
{
    // The caller has to keep the returned button, as the help disappears with it.
    auto b = std::make_unique<MarkdownHelpButton>();
    b->attachTo(field, MarkdownHelpButton::AboveRight);
    b->setHelpText(markdown);
    b->setPopupWidth(400);
    return b;
}

juce::String joinLines(std::initializer_list<const char*> lines)
{
    // Every line gets its own line end; the two spaces that close some of the texts are markdown's
    // hard line break.
    juce::String text;

    for (auto* l : lines)
        text << l << "\n";

    return text;
}
} // namespace

juce::String DocUpdater::getActionHelpText()
{
    return joinLines({ "### Action", "There are three actions available here:  ",
                       "- You can create the cached files from the markdown files on your system",
                       "- You can choose to download the cached files from the server.",
                       "- You can create an HTML version of your documentation using the supplied templates" });
}

juce::String DocUpdater::getBaseUrlHelpText()
{
    // exportHtmlDocs enforces both rules told here: it stops when the URL lacks its final slash or
    // the header lacks the wildcard.
    return joinLines({ "### BaseURL",
                       "You can specify a Base URL that will be used in the generated HTML files to resolve relative links.  ",
                       "If you want it to work on your local computer, leave it empty to use the html link to your specified html folder:  ",
                       "`file::///{PATH}/`  ",
                       "otherwise just add your root URL for the online docs, eg.:  ",
                       "`https://docs.example.com/manual/`  ",
                       "> Important: The Base URL **must** end with a slash (`/`), otherwise the links won't work.  ",
                       "Also your template header has to have this wildcard (which will be replaced before creating the HTML files...:  ",
                       "",
                       "```",
                       "<base href=\"{BASE_URL}\"/>",
                       "```" });
}

DocUpdater::DocUpdater(MarkdownDatabaseHolder& h, bool fast, bool editing, MainController* controller)
    : DialogWindowWithBackgroundThread("Update documentation", controller), fastMode(fast), editingEnabled(editing),
      holder(h), mc(controller)
{
    crawler = std::make_unique<DatabaseCrawler>(holder);

    if (fastMode)
    {
        // Fast mode leaves before the action box, the help buttons and the choosers exist, so
        // their pointers stay null. The job starts from inside the constructor, so whatever run()
        // needs in this mode must be set above.
        addBasicComponents(false);
        runThread();
        return;
    }

    // The order of these entries is a contract: run() and threadFinished() test the selected
    // index, 0 for the rebuild, 1 for the server and 2 for the HTML export.
    addComboBox("action", { "Update local cached file", "Update docs from server", "Create local HTML offline docs" }, "Action");
    auto* action = getComboBoxComponent("action");
    // The choice is preset before the listener is added and without a notification, so
    // comboBoxChanged does not run while the choosers are still missing.
    action->setSelectedItemIndex(editingEnabled ? 0 : 1, juce::dontSendNotification);
    action->addListener(this);
    actionHelp = attachHelp(action, getActionHelpText());

    addTextEditor("baseURL", {}, "Base URL");
    baseUrlHelp = attachHelp(getTextEditor("baseURL"), getBaseUrlHelpText());

    const auto root = holder.getDatabaseRootDirectory();
    markdownRepositoryChooser = std::make_unique<juce::FilenameComponent>("Markdown Repository", root, false, true, false,
                                                                          juce::String(), juce::String(),
                                                                          "No markdown repository specified");
    markdownRepositoryChooser->setSize(400, 32);
    // The proposed target lies beside the repository: a root of /docs/manual gives /docs/html.
    targetDirectoryChooser = std::make_unique<juce::FilenameComponent>("Target directory", root.getSiblingFile("html"), true,
                                                                       true, true, juce::String(), juce::String(),
                                                                       "Select a HTML target directory");
    targetDirectoryChooser->setSize(400, 32);
    // Only the HTML export writes to this folder, so the field waits for comboBoxChanged to enable
    // it.
    targetDirectoryChooser->setEnabled(false);
    addCustomComponent(markdownRepositoryChooser.get());
    addCustomComponent(targetDirectoryChooser.get());

    crawler->setProgressCounter(&getProgressCounter());
    addBasicComponents(true);
}

DocUpdater::~DocUpdater()
{
    // The worker uses the crawler, the holder and the members, so it has to end before any of them
    // is taken apart.
    stopThreadAndWait();

    if (auto* action = getComboBoxComponent("action"))
        action->removeListener(this);

    // The holder outlives this dialog and must not keep a pointer to its progress counter.
    holder.setProgressCounter(nullptr);
    crawler.reset();

    // The choosers belong to members of this class, so they are taken out of the dialog before
    // those members delete them. Removing index 0 each time works because the rest move up.
    while (getNumCustomComponents() > 0)
        removeCustomComponent(0);

    actionHelp.reset();
    baseUrlHelp.reset();
}

juce::String DocUpdater::getResultText(int code)
{
    // The codes are sums of ResultBits: 5 is serverReached + imageUpdated, 14 is failed +
    // serverReached + contentUpdated, and 24 is failed + aborted.
    switch (code)
    {
        case 4: return "Everything is up to date";
        case 5: return "Updated Image blob";
        case 6: return "Updated Content blob";
        case 7: return "Updated Content and Image blob";
        case 8: return "Can't connect to server";
        case 13: return "The Image.dat file is corrupt";
        case 14: return "The Content.dat file is corrupt";
        case 24: return "Operation aborted by user";
        default: return {};
    }
}

std::optional<DocUpdater::CacheHashes> DocUpdater::readServerHashes(const juce::String& answer, int status)
{
    // Only a real answer counts: an error page or a portal's HTML is no hash file.
    const auto server = CheckedText::parseJson(answer);
    // Both reads below can only clear the flag, so one bad hash rejects the whole answer: a 200
    // with content-hash 12 and image-hash "x" gives nullopt.
    bool valid = status == 200 && server.isObject();
    CacheHashes hashes;
    hashes.content = readHash(server, contentHashKey, valid);
    hashes.images = readHash(server, imageHashKey, valid);

    if (! valid)
        return std::nullopt;

    return hashes;
}

DocUpdater::CacheHashes DocUpdater::readLocalHashes(const juce::File& localHashFile)
{
    // A hash that is no integer is none: the next update fetches that file again.
    const auto local = CheckedText::parseJsonFile(localHashFile);
    // The flag is needed for the call but not looked at afterwards: unlike the server's answer,
    // one bad local hash does not discard the other.
    bool valid = true;
    CacheHashes hashes;
    hashes.content = readHash(local, contentHashKey, valid);
    hashes.images = readHash(local, imageHashKey, valid);
    return hashes;
}

juce::String DocUpdater::writeHashes(const CacheHashes& hashes)
{
    auto* object = new juce::DynamicObject();
    // The var takes over the reference-counted object, so nothing has to delete it.
    const juce::var written(object);
    object->setProperty(contentHashKey, hashes.content);
    object->setProperty(imageHashKey, hashes.images);
    return juce::JSON::toString(written, false, 15).replace("\r\n", "\n");
}

juce::URL DocUpdater::serverBaseUrl() const
{
    return holder.getBaseURL();
}

juce::URL DocUpdater::serverHashUrl() const
{
    return serverBaseUrl().getChildURL(juce::String("cache/") + hashFileName);
}

juce::String DocUpdater::readText(const juce::URL& url, int& status) const
{
    // Without a connection the result is an empty text with status 0, which readServerHashes
    // rejects.
    auto stream = openStream(url, networkTimeoutMs, status);

    if (stream == nullptr)
        return {};

    juce::MemoryOutputStream text;
    char block[8192];

    // A count of zero or below ends the loop, and whatever arrived until then is returned; the
    // caller has to judge whether it is usable.
    for (int n; (n = stream->read(block, (int) sizeof(block))) > 0;)
        text.write(block, (size_t) n);

    return text.toString();
}

bool DocUpdater::probeInternetConnection() const
{
    int status = 0;
    // The headers are enough here, so the body is not read. The limit is 2 seconds instead of
    // networkTimeoutMs, since fast mode probes before it fetches.
    return openStream(serverHashUrl(), 2000, status) != nullptr && status == 200;
}

bool DocUpdater::checkConditionsBeforeStartingThread()
{
    // What the job needs from the dialog is read here, on the message thread.
    actionIndex = getComboBoxComponent("action")->getSelectedItemIndex();
    exportTarget = targetDirectoryChooser->getCurrentFile();

    if (auto* e = getTextEditor("baseURL"))
        exportBaseUrl = e->getText();

    return true;
}

void DocUpdater::comboBoxChanged(juce::ComboBox* box)
{
    if (box->getSelectedItemIndex() == 2 && targetDirectoryChooser != nullptr)
        targetDirectoryChooser->setEnabled(true);
}

void DocUpdater::run()
{
    // Clears the bits of an earlier run; the rebuild and the export leave it at 0, so
    // threadFinished shows no result text for them.
    resultCode = 0;

    if (fastMode)
    {
        if (probeInternetConnection())
        {
            holder.setProgressCounter(&getProgressCounter());
            fetchServerCache();
            // This follows the fetch whatever its result code was. With no server in reach, a
            // holder that is not being edited keeps its present setting.
            holder.setForceCachedDataUse(! editingEnabled);
        }
        else if (editingEnabled)
            holder.setForceCachedDataUse(false);

        return;
    }

    if (actionIndex == 0)
        rebuildLocalCache();
    else if (actionIndex == 2)
        exportHtmlDocs();
    else
        fetchServerCache();
}

void DocUpdater::rebuildLocalCache()
{
    showStatusMessage("Rebuilding index");
    holder.setForceCachedDataUse(false);
    showStatusMessage("Create Content cache");
    // The crawler is made anew after the holder's setting has changed, instead of using the one
    // from the constructor.
    crawler = std::make_unique<DatabaseCrawler>(holder);
    crawler->setLogger(this, false);
    crawler->setProgressCounter(&getProgressCounter());
    crawler->createContentTree();
    showStatusMessage("Create Image cache");
    crawler->createImageTree();
    crawler->writeDataFiles(holder.getCachedDocFolder());
}

void DocUpdater::fetchServerCache()
{
    if (! fastMode)
        showStatusMessage("Fetching hash from server");

    int status = 0;
    const auto text = readText(serverHashUrl(), status);

    // Tested before the text is parsed: a cancelled read may leave an empty answer, which would
    // otherwise be reported as 8, no connection, instead of 24.
    if (threadShouldExit())
    {
        resultCode = failed | aborted;
        return;
    }

    const auto server = readServerHashes(text, status);

    if (! server.has_value())
    {
        resultCode = failed;
        return;
    }

    // The downloads add their bits to this 4. If nothing differs it stays 4, up to date; if only
    // the images are fetched it becomes 4 + 1 = 5.
    resultCode = serverReached;
    const auto cache = holder.getCachedDocFolder();
    const auto localHashFile = cache.getChildFile(hashFileName);
    const auto local = readLocalHashes(localHashFile);
    // Starts from the old hashes, and the loop replaces one only after its file has passed.
    auto written = local;

    // Pointers to members tie each hash to its file, so one loop body serves both.
    const std::tuple<juce::int64 CacheHashes::*, const char*> files[] = {
        { &CacheHashes::content, DocumentationCacheFile::contentFileName },
        { &CacheHashes::images, DocumentationCacheFile::imageFileName },
    };

    for (const auto& [hash, fileName] : files)
    {
        bool passed = true;

        // A file that is gone is fetched even when the hashes agree, since the hash file alone
        // does not prove that the data is there.
        if (local.*hash != (*server).*hash || ! cache.getChildFile(fileName).existsAsFile())
            passed = downloadCacheFile(fileName);

        if (threadShouldExit() || (resultCode & aborted) != 0)
        {
            // Leaving here skips the hash file. A content file already replaced in this run keeps
            // its old hash on disk, so the next update fetches it again.
            resultCode = failed | aborted;
            return;
        }

        // A file that failed its check keeps its old hash: the next update fetches it again.
        if (passed)
            written.*hash = (*server).*hash;
    }

    cache.createDirectory();
    localHashFile.replaceWithText(writeHashes(written), false, false, "\n");

    if (! fastMode)
        showStatusMessage("Rebuilding indexes");

    // The holder hands its processors and listeners to the message thread itself.
    holder.rebuildDatabase();
}

bool DocUpdater::downloadCacheFile(const juce::String& fileName)
{
    if (! fastMode)
        showStatusMessage("Downloading " + fileName);

    const auto cache = holder.getCachedDocFolder();

    if (! cache.isDirectory())
        cache.createDirectory();

    const auto target = cache.getChildFile(fileName);
    // The temporary file lies in the cache folder itself, so the final move stays on one volume.
    // Both downloads can share the name because they run one after the other.
    const auto temp = cache.getChildFile("temp.dat");
    int status = 0;
    auto stream = openStream(serverBaseUrl().getChildURL("cache/" + fileName), networkTimeoutMs, status);

    // The file's bit is set before the outcome is known, so that a failure can name the file:
    // adding failed gives 14 for the content and 13 for the images.
    resultCode |= (fileName == DocumentationCacheFile::contentFileName ? contentUpdated : imageUpdated) | serverReached;

    if (stream == nullptr || status != 200)
    {
        resultCode |= failed;
        return false;
    }

    const auto total = stream->getTotalLength();
    juce::int64 received = 0;
    // A juce::FileOutputStream appends to an existing file, so leftovers of an earlier download
    // would end up in front of the new data.
    temp.deleteFile();

    // The frame is expanded while its bytes arrive, so the check after the transfer finds the
    // expansion done. The announced length only sizes the first block, within a cap: a false one
    // cannot make it huge, and the frame's own size claim only caps it.
    constexpr juce::int64 maxReserve = 256 * 1024 * 1024;
    // An unknown length of -1 reserves 0 bytes, 50 MiB is taken as it is, and 1 GiB is cut to 256
    // MiB.
    zstd::ZstdFrameExpander expander(zstd::ZCompressorBase::maxContentSize,
                                     (juce::uint64) juce::jlimit<juce::int64>(0, maxReserve, total));
    bool written = true;

    {
        // The enclosing block closes the file before it is read back, moved or deleted; Windows
        // refuses to move or delete a file that is still open this way.
        juce::FileOutputStream out(temp);
        written = out.openedOk();
        constexpr int blockSize = 1 << 20;

        // The pipeline's thread writes and expands each block while the next one is read; it
        // alone touches the file and the expander until finish returns.
        BlockPipeline pipeline(blockSize, [&](const char* data, size_t n)
                               {
                                   // The write stands left of the && so that it runs for every
                                   // block, while one failure keeps the flag false for good.
                                   written = out.write(data, n) && written;
                                   expander.write(data, n);
                               });

        while (! stream->isExhausted())
        {
            if (threadShouldExit())
            {
                // Assigned, not added: the bits set so far would make a sum other than 24, for
                // which getResultText has no text.
                resultCode = failed | aborted;
                break;
            }

            auto* block = pipeline.nextBlock();
            const auto n = stream->read(block, blockSize);

            if (n <= 0)
                break;

            pipeline.submit((size_t) n);
            // Progress runs from 0 to 1: 3 MiB received of 12 gives 0.25.
            received += n;

            // An unknown length (-1) leaves the bar where it is.
            if (total > 0)
                setProgress((double) received / (double) total);
        }

        // From here on this thread may read the flag, the file and the expander again. The flush
        // comes before the status test, so an error in the last buffered bytes, such as a full
        // disk, still counts.
        pipeline.finish();
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    if ((resultCode & aborted) != 0)
    {
        temp.deleteFile();
        return false;
    }

    if (! fastMode)
        showStatusMessage("Check file integrity");

    // The content tree is built by the check itself and handed to the next rebuild, which then
    // neither reads nor expands the file again; other files are only checked.
    const bool isContent = fileName == DocumentationCacheFile::contentFileName;
    const bool transferred = written && ! stream->isError();
    juce::ValueTree tree;
    // Starts as a failure, so a broken transfer or a temporary file that cannot be read back is
    // never taken for a pass.
    auto check = juce::Result::fail("Transfer failed");

    if (transferred && expander.isComplete())
    {
        check = isContent ? DocumentationCacheFile::readExpandedTree(expander.getData(), expander.getSize(), tree)
                          : DocumentationCacheFile::checkExpandedData(expander.getData(), expander.getSize());
    }
    else if (transferred)
    {
        // Whatever the expander could not judge is checked whole from the file, which names the fault.
        juce::MemoryBlock downloaded;

        if (temp.loadFileAsData(downloaded))
            check = isContent ? DocumentationCacheFile::readTree(downloaded, tree) : DocumentationCacheFile::checkData(downloaded);
    }

    expander.release();

    // A rename, not a copy: the checked file simply becomes the cache file.
    const bool passed = transferred && check.wasOk() && temp.moveFileTo(target);

    // A move that fails counts like a failed check. The tree is offered only once the file it was
    // built from is in place.
    if (! passed)
        resultCode |= failed;
    else if (isContent)
        holder.getDatabase().offerCacheTree(target, std::move(tree));

    // After a successful move there is nothing left to delete; this clears away a rejected
    // download.
    temp.deleteFile();
    return passed;
}

void DocUpdater::abortExport(const juce::String& message)
{
    // The reason appears only as a status message: resultCode is still 0, so no result box
    // follows.
    showStatusMessage(message);
    setProgress(0.0);
    resetThread();
}

void DocUpdater::exportHtmlDocs()
{
    showStatusMessage("Create local HTML files");

    const auto target = exportTarget;
    auto baseUrl = exportBaseUrl;

    if (baseUrl.isEmpty())
    {
        auto path = target.getFullPathName().replaceCharacter('\\', '/');
        baseUrl = "file:///" + (path.endsWithChar('/') ? path : path + "/");
    }

    if (! baseUrl.endsWithChar('/'))
        return abortExport("The base URL needs to end with a slash!");

    // The wildcard is replaced in a copy under the target, so the repository's own template keeps
    // it and a later export with another base URL finds it again.
    const auto templateFolder = target.getChildFile("template");
    holder.getDatabaseRootDirectory().getChildFile("template").copyDirectoryTo(templateFolder);
    const auto header = templateFolder.getChildFile("header.html");
    auto headerText = DocumentationCacheWriter::readText(header);

    if (! headerText.contains("{BASE_URL}"))
        return abortExport("Your header file doesn't contain the {BASE_URL} wildcard");

    header.replaceWithText(headerText.replace("{BASE_URL}", baseUrl), false, false, "\n");

    // Both exports report through this dialog: their log lines arrive in logMessage, which shows
    // them as status text.
    DatabaseCrawler::exportImages(target, holder, this, &getProgressCounter());
    DatabaseCrawler::exportHtml(target, holder, this, &getProgressCounter());
}

void DocUpdater::threadFinished()
{
    // Fast mode runs unseen, so neither success nor failure opens a box.
    if (fastMode)
        return;

    if (actionIndex == 0)
    {
        showMessageBox("Cache was updated", "Press OK to rebuild the indexes", 0, mc);
        // Ends the phase that rebuildLocalCache began by switching this off for its crawl.
        holder.setForceCachedDataUse(true);
    }

    // An aborted update carries the failed bit too, so it gets the same kind of box as a failure.
    if (resultCode != 0)
        showMessageBox("Update finished", getResultText(resultCode), (resultCode & failed) != 0 ? 3 : 0, mc);
}
} // namespace mivo

#include "scripting/objects/ZipExtractionTask.h"

#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"
#include "modules/core/Processor.h"
#include "scripting/interpreter/wrappers/PartUpdater.h"
#include "scripting/objects/ScriptFile.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/text/CheckedText.h"

#include <cstring>

namespace mivo::ScriptingObjects
{
namespace ids
{
const juce::Identifier status = IdentifierTable::get("Status"), progress = IdentifierTable::get("Progress"),
                       totalBytesWritten = IdentifierTable::get("TotalBytesWritten"), cancel = IdentifierTable::get("Cancel"),
                       target = IdentifierTable::get("Target"), currentFile = IdentifierTable::get("CurrentFile"),
                       error = IdentifierTable::get("Error");
}

/** The object a script receives for an entry: a plain status object whose "Cancel" also sets the
    run's atomic flag, so the extraction thread never reads the script's object. */
struct ZipExtractionTask::EntryStatus : public juce::DynamicObject
{
    explicit EntryStatus(std::shared_ptr<std::atomic<bool>> flag) : cancelFlag(std::move(flag)) {}

    void setProperty(const juce::Identifier& name, const juce::var& value) override
    {
        if (name == ids::cancel)
            cancelFlag->store((bool) value);

        juce::DynamicObject::setProperty(name, value);
    }

    std::shared_ptr<std::atomic<bool>> cancelFlag;
};

namespace
{
juce::DynamicObject::Ptr copyOf(juce::DynamicObject& o)
{
    auto* c = new juce::DynamicObject();

    for (const auto& p : o.getProperties())
        c->setProperty(p.name, p.value);

    return c;
}

// No system holds a longer path.
constexpr int maxPathLength = 4096;

/** Whether the file lies below the folder, by its name: JUCE's own test recurses once per folder
    of the path, and an entry's path or a chain of links can hold tens of thousands. */
bool isInside(const juce::File& folder, const juce::File& file)
{
    auto prefix = folder.getFullPathName();

    if (! prefix.endsWithChar('/'))
        prefix << '/';

    const auto path = file.getFullPathName();
    return path.length() > prefix.length() && path.startsWith(prefix);
}

/** Whether a folder between the target folder and the entry's folder is a symbolic link. */
bool leadsThroughSymlink(const juce::File& targetFolder, const juce::File& folder)
{
    for (auto f = folder; f != targetFolder && isInside(targetFolder, f); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return true;

    return false;
}

/** The file a link at linkFile naming linkText leads to, following the links already unpacked,
    or an empty file when a step of the way leaves the target folder (absolute names included). */
juce::File linkDestinationInside(const juce::File& targetFolder, const juce::File& linkFile, const juce::String& linkText)
{
    if (linkText.isEmpty() || linkText.startsWithChar('/'))
        return {};

    juce::StringArray parts;
    parts.addTokens(linkText, "/", "");
    auto current = linkFile.getParentDirectory();
    // As the system's own limit on nested links: a loop of links is refused, not followed.
    int linksFollowed = 0;

    for (int i = 0; i < parts.size(); ++i)
    {
        const auto part = parts[i];

        if (part.isEmpty() || part == ".")
            continue;

        // Joined by hand: getChildFile would read "~" as the home folder.
        current = part == ".." ? current.getParentDirectory() : juce::File(current.getFullPathName() + "/" + part);

        // No system holds a longer path; links that expand into one lead nowhere.
        if (current.getFullPathName().length() > maxPathLength || (current != targetFolder && ! isInside(targetFolder, current)))
            return {};

        if (current.isSymbolicLink())
        {
            const auto text = current.getNativeLinkedTarget();

            if (++linksFollowed > 40 || text.startsWithChar('/'))
                return {};

            juce::StringArray rest;
            rest.addTokens(text, "/", "");
            rest.addArray(parts, i + 1);
            parts = rest;
            i = -1;
            current = current.getParentDirectory();
        }
    }

    return isInside(targetFolder, current) ? current : juce::File();
}
} // namespace

ZipExtractionTask::ZipExtractionTask(ScriptFile& archive, const juce::String& targetPath, bool overwriteFiles, const juce::var& callbackFunction)
    : fileObject(&archive), archiveFile(archive.file), target(targetPath), overwrite(overwriteFiles)
{
    callback = std::make_unique<WeakCallbackHolder>(archive.getScriptProcessor(), &archive, callbackFunction, 1);
    callback->setThisObject(&archive);
    callback->keepCallableAlive();
}

ZipExtractionTask::ZipExtractionTask(const juce::File& archive, const juce::String& targetPath, bool overwriteFiles, ReportFunction reports)
    : archiveFile(archive), target(targetPath), overwrite(overwriteFiles), reportFunction(std::move(reports))
{
}

ZipExtractionTask::~ZipExtractionTask() = default;

bool ZipExtractionTask::canReport() const
{
    if (reportFunction)
        return true;

    return callback != nullptr && callback->isArmed() && callback->getScriptProcessor() != nullptr;
}

void ZipExtractionTask::report(juce::DynamicObject& status)
{
    if (canReport())
        deliver(juce::var(copyOf(status).get()));
}

void ZipExtractionTask::deliver(const juce::var& object)
{
    if (reportFunction)
        reportFunction(object);
    else
        callback->callWithArguments(juce::var::NativeFunctionArgs(callback->getThisObject(), &object, 1));
}

juce::var ZipExtractionTask::makeEntryObject(juce::DynamicObject& entry) const
{
    auto* o = new EntryStatus(cancelRequested);

    for (const auto& p : entry.getProperties())
        o->juce::DynamicObject::setProperty(p.name, p.value);

    return juce::var(o);
}

void ZipExtractionTask::run(Processor* owner)
{
    auto* samples = owner != nullptr ? &owner->getMainController()->getSampleManager() : nullptr;
    auto setLoadingProgress = [samples](double p) {
        if (samples != nullptr)
            samples->setPreloadProgress(p);
    };

    juce::DynamicObject::Ptr status = new juce::DynamicObject();
    status->setProperty(ids::status, 0);
    status->setProperty(ids::progress, 0.0);
    status->setProperty(ids::totalBytesWritten, (juce::int64) 0);
    status->setProperty(ids::cancel, false);
    status->setProperty(ids::target, target);
    status->setProperty(ids::currentFile, juce::String());
    status->setProperty(ids::error, juce::String());

    report(*status);
    status->setProperty(ids::status, 1);

    auto finish = [&] {
        status->setProperty(ids::status, 2);
        status->setProperty(ids::progress, 1.0);
        status->setProperty(ids::totalBytesWritten, bytesWritten.load());
        status->setProperty(ids::currentFile, juce::String());
        report(*status);
    };

    // An empty or relative target would resolve against the file-system root.
    if (! juce::File::isAbsolutePath(target))
    {
        status->setProperty(ids::error, juce::String(invalidTargetText));
        finish();
        return;
    }

    const juce::File targetFolder(target);
    juce::ZipFile zip(archiveFile);
    const int n = zip.getNumEntries();
    const bool small = n < smallArchiveEntries;

    juce::int64 total = 0;

    for (int i = 0; i < n; ++i)
        total += juce::jmax<juce::int64>(0, zip.getEntry(i)->uncompressedSize);

    totalBytes = total;
    bytesWritten = 0;

    for (int i = 0; i < n; ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;

        const auto* e = zip.getEntry(i);
        const auto size = juce::jmax<juce::int64>(0, e->uncompressedSize);
        const auto progress = (double) i / (double) n;
        setLoadingProgress(progress);

        // Task-owned: the timed reports copy it on the message thread while the script has its own object.
        auto entry = copyOf(*status);
        entry->setProperty(ids::progress, progress);
        entry->setProperty(ids::totalBytesWritten, bytesWritten.load());
        entry->setProperty(ids::currentFile, e->filename);

        std::unique_ptr<PartUpdater> updater;
        const bool large = size > largeEntryBytes;

        if (! large)
        {
            if (small && canReport())
                deliver(makeEntryObject(*entry));
        }
        else
        {
            entryFraction = 0.0;
            currentEntryBytes = size;

            updater = std::make_unique<PartUpdater>([this, entry, setLoadingProgress] {
                const auto t = juce::jmax<juce::int64>(1, totalBytes.load());
                const auto p = ((double) currentEntryBytes.load() * entryFraction.load() + (double) bytesWritten.load()) / (double) t;
                setLoadingProgress(p);
                auto c = copyOf(*entry);
                c->setProperty(ids::progress, p);
                report(*c);
            });
        }

        const auto result = unzipEntry(zip, i, targetFolder, large);
        updater.reset();
        bytesWritten += size;

        if (result.failed())
        {
            entry->setProperty(ids::error, result.getErrorMessage());
            report(*entry);
            status = entry;
            break;
        }

        if (cancelRequested->load())
        {
            entry->setProperty(ids::cancel, true);
            entry->setProperty(ids::error, juce::String(userAbortText));
            report(*entry);
            status = entry;
            break;
        }
    }

    finish();
}

juce::Result ZipExtractionTask::unzipEntry(juce::ZipFile& zip, int index, const juce::File& targetFolder, bool large)
{
    const auto* e = zip.getEntry(index);

    // The archive keeps an entry's name bytes as they are. A name that is not UTF-8 would become
    // a file name that JUCE's directory listing reads past its end (every later listing of the
    // folder, deleting it included), so such an entry is never written.
    // The bytes are counted as stored: the string's own count decodes them first, so it would
    // leave the tail of a broken name unchecked.
    const auto* rawName = e->filename.toRawUTF8();
    const auto numNameBytes = std::strlen(rawName);

    if (! CheckedText::isValidUTF8(rawName, numNameBytes) || (size_t) e->filename.getNumBytesAsUTF8() != numNameBytes)
        return juce::Result::fail(invalidNameText + juce::String(index));

    // No system writes a longer path, and the checks below walk it folder by folder.
    if (targetFolder.getFullPathName().length() + (int) numNameBytes + 1 > maxPathLength)
        return juce::Result::fail("Entry " + juce::String(index) + " has a path longer than " + juce::String(maxPathLength) + " characters");

    // JUCE reads a name that starts with "~" as a path from a home folder, never one inside the
    // target (and one of "~" alone recurses without end in its own check).
    if (e->filename.startsWithChar('~'))
        return juce::Result::fail("Entry " + e->filename + " is outside the target directory");

    if (e->isSymbolicLink)
        return unzipLink(zip, index, targetFolder);

    return large ? unzipLargeEntry(zip, index, targetFolder) : zip.uncompressEntry(index, targetFolder, overwrite);
}

juce::Result ZipExtractionTask::clearTheWay(const juce::File& targetFolder, const juce::File& targetFile, bool& keep) const
{
    // A link standing where the entry goes is replaced too, never written through.
    if (targetFile.exists() || targetFile.isSymbolicLink())
    {
        if (! overwrite)
        {
            keep = true;
            return juce::Result::ok();
        }

        if (! targetFile.deleteFile())
            return juce::Result::fail("Failed to write to target file: " + targetFile.getFullPathName());
    }

    if (leadsThroughSymlink(targetFolder, targetFile.getParentDirectory()))
        return juce::Result::fail("Parent directory leads through symlink for target file: " + targetFile.getFullPathName());

    if (! targetFile.getParentDirectory().createDirectory())
        return juce::Result::fail("Failed to create target folder: " + targetFile.getParentDirectory().getFullPathName());

    return juce::Result::ok();
}

juce::Result ZipExtractionTask::unzipLink(juce::ZipFile& zip, int index, const juce::File& targetFolder)
{
    const auto* e = zip.getEntry(index);
    const auto entryPath = e->filename.replaceCharacter('\\', '/');
    const auto linkFailed = juce::Result::fail("Failed to create symbolic link: " + e->filename);

    if (entryPath.isEmpty())
        return juce::Result::ok();

    const auto targetFile = targetFolder.getChildFile(entryPath);

    if (! isInside(targetFolder, targetFile))
        return juce::Result::fail("Entry " + entryPath + " is outside the target directory");

    // A link holds a path. The archive's unzip would read it whole into memory sized by the
    // stream's length (for a stored entry the compressed size, which nothing checks), so both
    // sizes are bounded and the read stops at the bound whatever the entry claims.
    if (e->uncompressedSize > maxLinkBytes || entryPath.endsWithChar('/'))
        return linkFailed;

    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));

    if (in == nullptr)
        return juce::Result::fail("Failed to open the zip file for reading");

    if (in->getTotalLength() > maxLinkBytes)
        return linkFailed;

    char text[maxLinkBytes + 1];
    int numBytes = 0;

    while (numBytes <= (int) maxLinkBytes)
    {
        const auto numRead = in->read(text + numBytes, (int) maxLinkBytes + 1 - numBytes);

        if (numRead <= 0)
            break;

        numBytes += numRead;
    }

    if (numBytes > (int) maxLinkBytes || std::memchr(text, 0, (size_t) numBytes) != nullptr
        || ! CheckedText::isValidUTF8(text, (size_t) numBytes))
        return linkFailed;

    const auto linkText = juce::String::fromUTF8(text, numBytes);

    if (linkDestinationInside(targetFolder, targetFile, linkText) == juce::File())
        return juce::Result::fail("Symbolic link " + entryPath + " points outside the target directory: " + linkText);

    bool keep = false;

    if (auto r = clearTheWay(targetFolder, targetFile, keep); r.failed() || keep)
        return r;

    if (! juce::File::createSymbolicLink(targetFile, linkText, true))
        return linkFailed;

    return juce::Result::ok();
}

juce::Result ZipExtractionTask::unzipLargeEntry(juce::ZipFile& zip, int index, const juce::File& targetFolder)
{
    const auto* e = zip.getEntry(index);
    const auto entryPath = e->filename.replaceCharacter('\\', '/');

    // Folders and links are tiny: the archive's own unzip handles them with its guards.
    if (entryPath.isEmpty() || entryPath.endsWithChar('/') || e->isSymbolicLink)
        return zip.uncompressEntry(index, targetFolder, overwrite);

    // The same guards as juce::ZipFile::uncompressEntry, then a copy that measures its progress.
    const auto targetFile = targetFolder.getChildFile(entryPath);

    if (! isInside(targetFolder, targetFile))
        return juce::Result::fail("Entry " + entryPath + " is outside the target directory");

    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));

    if (in == nullptr)
        return juce::Result::fail("Failed to open the zip file for reading");

    bool keep = false;

    if (auto r = clearTheWay(targetFolder, targetFile, keep); r.failed() || keep)
        return r;

    {
        juce::FileOutputStream out(targetFile);

        if (out.failedToOpen())
            return juce::Result::fail("Failed to write to target file: " + targetFile.getFullPathName());

        juce::HeapBlock<char> block(largeEntryBlockBytes);
        const auto size = juce::jmax<juce::int64>(1, e->uncompressedSize);
        juce::int64 written = 0;

        for (;;)
        {
            const auto numRead = in->read(block.get(), largeEntryBlockBytes);

            if (numRead <= 0)
                break;

            if (! out.write(block.get(), (size_t) numRead))
                return juce::Result::fail("Failed to write to target file: " + targetFile.getFullPathName());

            written += numRead;
            entryFraction = juce::jmin(1.0, (double) written / (double) size);

            if (blockListener)
                blockListener(written);
        }

        out.flush();

        if (out.getStatus().failed())
            return juce::Result::fail("Failed to write to target file: " + targetFile.getFullPathName());
    }

    targetFile.setCreationTime(e->fileTime);
    targetFile.setLastModificationTime(e->fileTime);
    targetFile.setLastAccessTime(e->fileTime);
    return juce::Result::ok();
}
} // namespace mivo::ScriptingObjects

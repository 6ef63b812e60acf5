#include "pools/expansion/Expansion.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "codec/MlacAudioFormat.h"
#include "controller/files/FileStatus.h"
#include "controller/files/FrontendHandler.h"
#include "toolkit/SafePaths.h"
#include "toolkit/identifiers/EngineIdentifiers.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/text/RegexHelpers.h"
#include "toolkit/valuetree/ValueTreeConverters.h"


#include <cstring>
#include <mutex>
#include <vector>

namespace mivo
{
namespace
{
juce::String getDefaultName(const juce::File& root)
{
    return root.getFileNameWithoutExtension();
}

// Missing properties are added in this order, so a new info file lists them so.
void addDefaults(juce::ValueTree& tree, const juce::File& root)
{
    namespace E = ExpansionIds;

    const std::pair<const juce::Identifier*, juce::String> defaults[] = {
        { &E::Name, getDefaultName(root) },
        { &E::Version, "1.0.0" },
        { &E::ProjectName, FrontendHandler::productName },
        { &E::ProjectVersion, "1.0.0" },
        { &E::Tags, "" },
    };

    for (const auto& [id, value] : defaults)
        if (!tree.hasProperty(*id))
            tree.setProperty(*id, value, nullptr);
}
/** Compares the bytes: juce::String's comparison decodes every character, and paths are long. */
bool samePath(const juce::String& a, const juce::String& b) noexcept
{
    return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) == 0;
}

/** The info files this process read and found up to date, each with the status it had then: every
    instance of the product initialises every installed expansion, and a file whose status is
    unchanged (device, inode, size, modification and change times) holds the same text. */
class KnownInfoFiles
{
public:
    using Status = FileStatus;

    /** The status of a regular file; false for anything else. */
    static bool statusOf(const juce::File& file, Status& status) { return FileStatus::read(file.getFullPathName(), status); }

    static KnownInfoFiles& get()
    {
        static KnownInfoFiles files;
        return files;
    }

    /** A copy of the tree the file at path gave when it had that status; invalid when unknown. */
    juce::ValueTree find(const juce::String& path, const Status& status)
    {
        const std::lock_guard<std::mutex> lock(mutex);

        for (const auto& f : files)
            if (f.status == status && samePath(f.path, path))
                return f.tree.createCopy();

        return {};
    }

    /** The file at path, with that status, holds the text of the tree. */
    void remember(const juce::String& path, const Status& status, const juce::ValueTree& tree)
    {
        const std::lock_guard<std::mutex> lock(mutex);

        for (auto& f : files)
        {
            if (samePath(f.path, path))
            {
                f.status = status;
                f.tree = tree.createCopy();
                return;
            }
        }

        // A host lists a few expansions; a process that sees many keeps the latest.
        if (files.size() >= maxFiles)
            files.erase(files.begin());

        files.push_back({ path, status, tree.createCopy() });
    }

private:
    struct File
    {
        juce::String path;
        Status status;
        juce::ValueTree tree;
    };

    static constexpr size_t maxFiles = 64;
    std::mutex mutex;
    std::vector<File> files;
};

/** The sub-folders of expansions this process found without a link file, each with the status it
    had then: a link file made or removed in a folder changes the folder's times, so a folder whose
    status is unchanged still has none. Only folders last changed before the clock's current tick
    are kept, as a change within the tick could leave the times as they were. */
class FoldersWithoutLink
{
public:
    using Status = FileStatus;

    static FoldersWithoutLink& get()
    {
        static FoldersWithoutLink folders;
        return folders;
    }

    /** The folder's status when it is a folder that was last changed before `now`; false otherwise.
        isFolder tells whether it is a folder. */
    static bool settledStatusOf(const juce::String& path, const timespec& now, Status& status, bool& isFolder)
    {
        isFolder = FileStatus::read(path, status, S_IFDIR);
        return isFolder && status.settledBefore(now);
    }

    /** The sub-folder of that type below the root, as remembered with the status it had then. */
    bool find(const juce::String& rootPath, int type, juce::File& folder, Status& status)
    {
        const std::lock_guard<std::mutex> lock(mutex);

        for (const auto& f : folders)
        {
            if (f.type == type && samePath(f.rootPath, rootPath))
            {
                folder = f.folder;
                status = f.status;
                return true;
            }
        }

        return false;
    }

    void remember(const juce::String& rootPath, int type, const juce::File& folder, const Status& status)
    {
        const std::lock_guard<std::mutex> lock(mutex);

        for (auto& f : folders)
            if (f.type == type && samePath(f.rootPath, rootPath))
                return void(f.status = status);

        // Seven per expansion; a process that sees very many keeps the latest.
        if (folders.size() >= maxFolders)
            folders.erase(folders.begin());

        folders.push_back({ rootPath, type, folder, status });
    }

    /** Forgets the sub-folder: it has a link file or is no folder now. */
    void forget(const juce::String& rootPath, int type)
    {
        const std::lock_guard<std::mutex> lock(mutex);

        for (auto it = folders.begin(); it != folders.end(); ++it)
            if (it->type == type && samePath(it->rootPath, rootPath))
                return void(folders.erase(it));
    }

private:
    struct Folder
    {
        juce::String rootPath;
        int type = 0;
        juce::File folder;
        Status status;
    };

    static constexpr size_t maxFolders = 512;
    std::mutex mutex;
    std::vector<Folder> folders;
};
} // namespace

Expansion::Data::Data(const juce::File& rootFolder, const juce::ValueTree& infoTree) : tree(infoTree)
{
    namespace E = ExpansionIds;

    addDefaults(tree, rootFolder);

    name.referTo(tree, E::Name, nullptr, getDefaultName(rootFolder));
    projectName.referTo(tree, E::ProjectName, nullptr, FrontendHandler::productName);
    version.referTo(tree, E::Version, nullptr, "1.0.0");
    projectVersion.referTo(tree, E::ProjectVersion, nullptr, "1.0.0");
    tags.referTo(tree, E::Tags, nullptr, "");
}

Expansion::Expansion(MainController* mc, const juce::File& rootFolder, const PoolReferenceContext* referenceContext)
    : FileHandlerBase(mc), root(rootFolder)
{
    CheckedFlacAudioFormat::registerBasicFormats(formatManager);
    formatManager.registerFormat(new mlac::MivoLosslessAudioFormat(), false);

    PoolCollection::Options options;
    options.expansionsEnabled = true; // an expansion exists only while expansions are on
    options.referenceContext = referenceContext;
    pools = std::make_unique<PoolCollection>(mc, this, options);
}

Expansion::~Expansion()
{
    if (root.isDirectory() && getInfoFile(root).existsAsFile())
        updateInfoFile();

    masterReference.clear();
    data.reset();
    pools.reset();
}

juce::Array<int> Expansion::getSubDirectoryIds() const
{
    return { AdditionalSourceCode, Images, AudioFiles, SampleMaps, MidiFiles, Samples, UserPresets };
}

juce::ValueTree Expansion::getEmbeddedNetwork(const juce::String& networkId)
{
    return productHandler != nullptr ? productHandler->getEmbeddedNetwork(networkId) : juce::ValueTree();
}

juce::Result Expansion::initialise()
{
    const auto info = getInfoFile(root);
    const auto infoPath = info.getFullPathName();
    auto& known = KnownInfoFiles::get();
    KnownInfoFiles::Status status;
    InfoFileContent content;

    // The clock file times come from, then the status, both before the read: a file last changed
    // before then gets other times from any later write.
    const auto now = FileStatus::clockNow();
    const bool hasStatus = KnownInfoFiles::statusOf(info, status);

    // A file this process has read and found up to date gives its tree again, and needs no writing.
    if (auto tree = hasStatus ? known.find(infoPath, status) : juce::ValueTree(); tree.isValid())
    {
        data = std::make_unique<Data>(root, tree);
    }
    else
    {
        content = readInfoFileWithResult(root);

        // Keep what the user had: the defaults are about to replace it.
        if (content.result.failed() && info.existsAsFile())
            info.copyFileTo(root.getChildFile(brokenInfoFileName));

        data = std::make_unique<Data>(root, content.tree);

        // Kept only when the file read was the one found up to date: unchanged since the status was
        // taken (neither written here nor by anyone else) and last changed before the clock's tick.
        KnownInfoFiles::Status after;

        if (updateInfoFile(content.result.wasOk() ? &content.text : nullptr) && hasStatus && status.settledBefore(now)
            && KnownInfoFiles::statusOf(info, after) && after == status)
            known.remember(infoPath, status, data->tree);
    }

    // Each sub-folder is made when missing and listed with its redirect in one pass: every instance
    // of the product does this for every installed expansion as it starts.
    subDirectories.clear();

    if (root.isDirectory())
    {
        auto& withoutLink = FoldersWithoutLink::get();
        const auto rootPath = root.getFullPathName();
        const auto now = FileStatus::clockNow(); // before the statuses it is held against

        for (auto type : getSubDirectoryIds())
        {
            juce::File folder;
            FoldersWithoutLink::Status knownStatus, status;
            const bool known = withoutLink.find(rootPath, type, folder, knownStatus);

            if (! known)
                folder = FileHandlerBase::getPlainChildFile(root, getSubDirectoryName(type));

            bool exists = false;
            const bool settled = FoldersWithoutLink::settledStatusOf(folder.getFullPathName(), now, status, exists);

            if (settled && known && status == knownStatus)
            {
                subDirectories.add({ type, false, folder });
                continue;
            }

            const bool redirected = getLinkFile(folder).existsAsFile();
            const bool isFolder = ! redirected && (exists || folder.createDirectory().wasOk());

            if (settled && isFolder)
                withoutLink.remember(rootPath, type, folder, status);
            else if (known)
                withoutLink.forget(rootPath, type);

            subDirectories.add({ type, redirected, isFolder ? folder : getFolderOrRedirect(type) });
        }
    }

    // Every instance of the product lists the installed expansions as it starts; their maps are
    // wanted only once one is chosen or browsed.
    poolsToFill.store(true, std::memory_order_release);
    return content.result;
}

PoolCollection* Expansion::getPoolCollection() const
{
    if (poolsToFill.load(std::memory_order_acquire))
        fillPools();

    return pools.get();
}

void Expansion::fillPools() const
{
    const juce::ScopedLock sl(poolFillLock);

    // Loading a map may ask for the pools again on this thread: it gets them as they are.
    if (fillingPools || ! poolsToFill.load(std::memory_order_relaxed))
        return;

    fillingPools = true;

    // Sample maps and MIDI files are small and wanted at once; the rest loads on demand.
    for (auto* pool : { static_cast<PoolBase*>(pools->getSampleMapPool()), static_cast<PoolBase*>(pools->getMidiFilePool()) })
        pool->clearData();

    pools->getSampleMapPool()->loadAllFilesInFolder();
    pools->getMidiFilePool()->loadAllFilesInFolder();

    fillingPools = false;
    poolsToFill.store(false, std::memory_order_release);
}

PoolReference Expansion::createReferenceForFile(const PoolReferenceContext& context, const juce::String& relativePath,
                                                SubDirectoryType type) const
{
    const auto file = SafePaths::getChildFileInside(getSubDirectory(toInt(type)), relativePath);

    if (file == juce::File())
        return {};

    return PoolReference(context, file.getFullPathName(), type);
}

juce::String Expansion::getProperty(const juce::Identifier& id) const
{
    return data != nullptr ? data->tree.getProperty(id).toString() : juce::String();
}

juce::var Expansion::getPropertiesAsObject() const
{
    return ValueTreeConverters::valueTreeToVar(data != nullptr ? data->tree : juce::ValueTree());
}

juce::String Expansion::getWildcard() const
{
    return "{EXP::" + getProperty(ExpansionIds::Name) + "}";
}

void Expansion::addSubFolder(int type)
{
    const auto folder = FileHandlerBase::getPlainChildFile(root, getSubDirectoryName(type));
    subDirectories.add({ type, false, folder });

    if (!folder.isDirectory())
        folder.createDirectory();
}

bool Expansion::writeInfoFile() const
{
    if (data == nullptr || !root.isDirectory())
        return false;

    return replaceTextFile(getInfoFile(root), toInfoFileText(data->tree));
}

bool Expansion::updateInfoFile(const juce::String* textOnDisk) const
{
    if (data == nullptr || ! root.isDirectory())
        return false;

    // An unchanged file is left alone: each write is flushed to the disk, which every start would pay.
    const auto info = getInfoFile(root);
    const auto text = toInfoFileText(data->tree);

    if (textOnDisk != nullptr ? *textOnDisk == text
                              : info.existsAsFile() && info.getSize() == (juce::int64) text.getNumBytesAsUTF8()
                                    && info.loadFileAsString() == text)
        return true;

    return replaceTextFile(info, text);
}

juce::String Expansion::toInfoFileText(const juce::ValueTree& tree)
{
    auto xml = ValueTreeConverters::createFiniteXml(tree);

    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    format.lineWrapLength = 60;
    return xml->toString(format);
}

Expansion::InfoFileContent Expansion::readInfoFileWithResult(const juce::File& rootFolder)
{
    InfoFileContent content;
    content.tree = juce::ValueTree(ExpansionIds::ExpansionInfo);

    const auto file = getInfoFile(rootFolder);
    const auto path = file.getFullPathName();

    if (file.isDirectory())
    {
        content.result = juce::Result::fail("The expansion info file " + path + " is a folder");
        return content;
    }

    if (!file.existsAsFile())
        return content;

    const auto size = file.getSize();

    if (size > maxInfoFileSize)
    {
        content.result = juce::Result::fail("The expansion info file " + path + " is too large ("
                                            + juce::String(size) + " bytes)");
        return content;
    }

    juce::String text;
    auto read = CheckedText::readTextFile(file, text, (size_t) maxInfoFileSize);

    if (read.failed())
    {
        content.result = juce::Result::fail("The expansion info file " + path + " is not valid XML: " + read.getErrorMessage());
        return content;
    }

    // A new expansion starts with an empty info file: it simply gets the defaults.
    if (text.trim().isEmpty())
        return content;

    std::unique_ptr<juce::XmlElement> xml;
    auto parsed = CheckedText::parseXml(text, xml);

    if (parsed.failed())
    {
        content.result = juce::Result::fail("The expansion info file " + path + " is not valid XML: " + parsed.getErrorMessage());
        return content;
    }

    auto tree = juce::ValueTree::fromXml(*xml);

    if (!tree.hasType(ExpansionIds::ExpansionInfo))
    {
        // Keep its attributes and children: they are most likely the info, under a wrong name.
        content.tree.copyPropertiesAndChildrenFrom(tree, nullptr);
        content.result = juce::Result::fail("The expansion info file " + path + " has the root element <"
                                            + xml->getTagName() + "> instead of <ExpansionInfo>");
        return content;
    }

    content.tree = tree;
    content.text = text;
    return content;
}

juce::String Expansion::getWildcardName(const juce::String& text)
{
    if (!text.startsWith("{EXP::"))
        return {};

    const auto groups = findFirstMatchGroups("^\\{EXP::(.*)\\}", text);
    return groups.size() == 2 ? groups[1] : juce::String();
}

juce::String Expansion::getTypeName(int typeCode)
{
    return typeCode == fileBasedType ? "FileBased" : juce::String();
}

juce::File Expansion::getInfoFile(const juce::File& rootFolder, int typeCode)
{
    if (typeCode != fileBasedType || rootFolder == juce::File())
        return {};

    return FileHandlerBase::getPlainChildFile(rootFolder, infoFileName);
}
} // namespace mivo

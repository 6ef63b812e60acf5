/*
 * Installs a package in two phases: everything is extracted into a staging folder beside the
 * target, then the info is checked and the files are moved into place. The whole run happens on
 * the thread that calls install(), and the archiver reports back through the listener callbacks
 * during extraction. The progress values are atomic and the status text sits behind a lock, so
 * another thread can read them meanwhile. The first critical error and the plain progress doubles
 * have no such protection and belong to the installing thread.
 */
#include "pools/expansion/ExpansionPackageInstaller.h"

#include "controller/files/FileHandlerBase.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionPackage.h"
#include "toolkit/identifiers/EngineIdentifiers.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include <filesystem>
#include <system_error>

namespace mivo
{
namespace
{
// Removes a folder with everything in it when the scope ends.
struct ScopedFolderRemover
{
    explicit ScopedFolderRemover(juce::File f) : folder(std::move(f)) {}
    ~ScopedFolderRemover()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    juce::File folder;
};

// With links resolved, as the file system will see the path when it writes.
std::filesystem::path canonical(const juce::File& f)
{
    std::error_code ec;
    // The weak form also accepts a path whose last parts don't exist yet, which is the normal case
    // for a file about to be installed. An error gives an empty path, which isInside() treats as
    // outside.
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(f.getFullPathName().toStdString()), ec);
    return ec ? std::filesystem::path() : p;
}

// Compares whole path elements, not text, so "/a/Kit2/x" is not inside "/a/Kit" although the
// strings share a prefix. Something must be left of the file's path after the folder's elements: a
// folder is not inside itself.
bool isInside(const juce::File& file, const juce::File& folder)
{
    const auto f = canonical(file);
    const auto root = canonical(folder);

    if (f.empty() || root.empty())
        return false;

    auto fi = f.begin();

    for (auto ri = root.begin(); ri != root.end(); ++ri, ++fi)
    {
        // A trailing separator gives an empty last element.
        if (ri->empty())
            continue;

        if (fi == f.end() || *fi != *ri)
            return false;
    }

    return fi != f.end();
}

// The target of an entry inside a folder, or an empty file when the entry would leave it.
juce::File placeInside(const juce::File& folder, const juce::String& relativePath)
{
    // The name is resolved first, then the result is checked with links followed, so a link below
    // the folder that points elsewhere also gives an empty file.
    const auto f = mlac::MlacArchiver::resolveEntryName(folder, relativePath);
    return f != juce::File() && isInside(f, folder) ? f : juce::File();
}
} // namespace

juce::Result ExpansionPackageInstaller::readInfo(const juce::File& header, juce::ValueTree& info)
{
    // Cleared first, so a failed read leaves the caller with an invalid tree and not with an older
    // one.
    info = {};
    const auto size = header.getSize();

    // Tested before loading, so that an oversized header never gets into memory.
    if (size > Expansion::maxInfoFileSize)
        return juce::Result::fail("the info is larger than " + juce::File::descriptionOfSizeInBytes(Expansion::maxInfoFileSize));

    juce::MemoryBlock bytes;

    if (! header.loadFileAsData(bytes))
        return juce::Result::fail("Read error");

    juce::ValueTree tree;

    // As the sample export reads an info file: XML when it starts with "<", else a binary tree.
    if (bytes.getSize() > 0 && static_cast<const char*>(bytes.getData())[0] == '<')
    {
        std::unique_ptr<juce::XmlElement> xml;
        CheckedText::Limits limits;
        limits.maxBytes = (size_t) Expansion::maxInfoFileSize;

        if (! CheckedText::isValidUTF8(bytes.getData(), bytes.getSize()))
            return juce::Result::fail("the info is no UTF-8 text");

        if (auto r = CheckedText::parseXml(bytes.toString(), xml, limits); r.failed())
            return r;

        tree = juce::ValueTree::fromXml(*xml);
    }
    else if (! ValueTreeConverters::readBinaryValueTreeIfSafe(bytes.getData(), bytes.getSize(), tree, true))
    {
        return juce::Result::fail("the info is neither XML nor a complete value tree");
    }

    // Accepts the info as the root itself or inside a wrapper such as the "Expansion" element that
    // ExpansionPackage::write() makes. A tree with neither still returns ok with an invalid info,
    // so callers must test isValid() as well.
    info = tree.hasType("ExpansionInfo") ? tree : tree.getChildWithName("ExpansionInfo");
    return juce::Result::ok();
}

// The thread may be null; a failed extraction is then reported as damage, never as a stop.
ExpansionPackageInstaller::ExpansionPackageInstaller(juce::Thread* threadToPoll) : thread(threadToPoll) {}

ExpansionPackageInstaller::~ExpansionPackageInstaller() = default;

juce::File ExpansionPackageInstaller::getSampleTarget(const Request& request)
{
    // A folder named in the request wins. Otherwise the expansion's own samples folder is used,
    // through its link file if it has one, so an update goes where the samples already are.
    if (request.sampleFolder != juce::File())
        return request.sampleFolder;

    return FileHandlerBase::resolveLinkFile(
        request.expansionRoot.getChildFile(FileHandlerBase::getSubDirectoryName(FileHandlerBase::Samples)));
}

juce::String ExpansionPackageInstaller::getStatusMessage() const
{
    const juce::ScopedLock sl(statusLock);
    return status;
}

void ExpansionPackageInstaller::setStatus(const juce::String& message)
{
    const juce::ScopedLock sl(statusLock);
    status = message;
}

// Publishes the archiver's plain double to the atomic that other threads read, limited to 0..1: a
// value of 1.02 is stored as 1.0.
void ExpansionPackageInstaller::logStatusMessage(const juce::String& message)
{
    // The extractor writes these plain values on this thread just before it reports an entry.
    totalProgress.store(juce::jlimit(0.0, 1.0, totalProgressValue));
    setStatus(message);
}

void ExpansionPackageInstaller::criticalErrorOccurred(const juce::String& message)
{
    // The first error becomes the reason in the result of install(); later ones are dropped.
    if (criticalError.isEmpty())
        criticalError = message;
}

juce::Result ExpansionPackageInstaller::install(const Request& request)
{
    // Resets what an earlier run left, so that one installer can run again without reporting an
    // old error or old progress.
    criticalError = {};
    progress.store(0.0);
    totalProgress.store(0.0);
    partProgressValue = totalProgressValue = 0.0;

    const auto& package = request.package;

    if (! package.existsAsFile())
        return juce::Result::fail("The package " + package.getFullPathName() + " does not exist");

    const auto metadata = mlac::MlacArchiver::getMetadataJSON(package);
    const auto name = ExpansionPackage::getExpansionName(metadata);

    if (name.isEmpty())
        return juce::Result::fail(package.getFileName() + " is no expansion package");

    const auto& root = request.expansionRoot;

    // The root itself may be missing, as for a new expansion, but its parent must exist because
    // the staging folder is created there. A plain file at the root's path is refused.
    if (root == juce::File() || root.existsAsFile() || ! root.getParentDirectory().isDirectory())
        return juce::Result::fail("Can't install the expansion " + name + " into " + root.getFullPathName());

    // Hidden beside the expansion, so the move into place stays on one disk; no scan takes it for an
    // expansion, it never holds an info file.
    const auto staging = root.getSiblingFile("." + root.getFileName() + ".install").getNonexistentSibling(false);

    if (! staging.createDirectory().wasOk())
        return juce::Result::fail("Can't create " + staging.getFullPathName());

    // From here on each return removes the staging folder. After a success it still holds the
    // header and any skipped link files.
    ScopedFolderRemover removeStaging(staging);

    // One level down: whatever the package holds, the hidden folder itself never looks like an expansion.
    const auto extracted = staging.getChildFile("package");
    setStatus("Extracting " + package.getFileName());

    mlac::MlacArchiver extractor(thread);
    extractor.setListener(this);

    double sampleProgress = 0.0;
    mlac::MlacArchiver::DecompressData data;
    data.overwriteMode = mlac::MlacArchiver::ForceOverwrite;
    // Needs both the request's flag and 24-bit content. Metadata without "BitDepth" counts as 16,
    // which leaves this off.
    data.normaliseSamples = request.fullDynamics && (int) metadata.getProperty("BitDepth", 16) == 24;
    data.sourceFile = package;
    data.targetDirectory = extracted;
    data.progress = &sampleProgress;
    data.partProgress = &partProgressValue;
    data.totalProgress = &totalProgressValue;
    data.sharedProgress = &progress;

    if (! extractor.extractSampleData(data))
    {
        // A stop also makes the extraction return false, so it is told apart first; otherwise a
        // stopped installation would be reported as a damaged package.
        if (thread != nullptr && thread->threadShouldExit())
            return juce::Result::fail("The installation of " + name + " was stopped");

        return juce::Result::fail("The package " + package.getFileName() + " is damaged: "
                                  + (criticalError.isNotEmpty() ? criticalError : juce::String("Read error")));
    }

    const auto header = extracted.getChildFile(ExpansionPackage::headerFileName);

    if (! header.existsAsFile())
        return juce::Result::fail("The package " + package.getFileName() + " holds no expansion info");

    juce::ValueTree info;

    if (auto r = readInfo(header, info); r.failed())
        return juce::Result::fail("The expansion info of " + package.getFileName() + " can't be read: " + r.getErrorMessage());

    if (! info.isValid())
        return juce::Result::fail("The package " + package.getFileName() + " holds no expansion info");

    // The name from the metadata must match the info that will be written to disk. The metadata
    // name is already trimmed, so the info's name is trimmed too: "Kit " matches "Kit", but "kit"
    // does not.
    if (info[ExpansionIds::Name].toString().trim() != name)
        return juce::Result::fail("The expansion info of " + package.getFileName() + " names "
                                  + info[ExpansionIds::Name].toString().quoted() + ", its metadata " + name.quoted());

    setStatus("Installing " + name);
    auto result = placeFiles(extracted, request, info);

    if (result.wasOk())
    {
        // Set here as well, because a package with nothing to move never reaches the progress
        // update in the move loop.
        progress.store(1.0);
        totalProgress.store(1.0);
        setStatus("Installed " + name);
    }

    return result;
}

// Works in a fixed order: plan all the moves, create the folders, move the files, write the link
// file, write the info file. A failure while planning leaves the target untouched; a later one
// goes through undo().
juce::Result ExpansionPackageInstaller::placeFiles(const juce::File& staging, const Request& request, const juce::ValueTree& info)
{
    const auto& root = request.expansionRoot;
    const auto samplesFolder = root.getChildFile(FileHandlerBase::getSubDirectoryName(FileHandlerBase::Samples));
    const auto sampleTarget = getSampleTarget(request);
    const auto packedFolders = ExpansionPackage::getPackedFolderNames();
    // Must be read before the root is created below, since undo() deletes the whole root only if
    // this installation made it.
    const bool newRoot = ! root.isDirectory();

    struct Move
    {
        juce::File from, to;
    };

    juce::Array<Move> moves;

    // Every entry finds its place before anything moves.
    for (const auto& f : staging.findChildFiles(juce::File::findFiles, true))
    {
        const auto path = f.getRelativePathFrom(staging).replaceCharacter('\\', '/');

        if (path == ExpansionPackage::headerFileName)
            continue;

        // Redirects are the user's choice, never a download's.
        if (f.getFileName() == FileHandlerBase::linkFileName)
            continue;

        // An entry without a slash, such as "Kit.ch1", goes to the sample folder. In
        // "SampleMaps/Kit.xml" the slash is at index 10, so the first 11 characters,
        // "SampleMaps/", are looked up with the trailing slash that the packed names carry. With
        // an unlisted folder the target stays empty and the package is refused.
        const auto slash = path.indexOfChar('/');
        juce::File target;

        if (slash < 0)
            target = placeInside(sampleTarget, path);
        else if (packedFolders.contains(path.substring(0, slash + 1)))
            target = placeInside(root, path);

        // An existing folder at the target is refused too, because a file must not take the place
        // of a folder and its content.
        if (target == juce::File() || target.isDirectory())
            return juce::Result::fail("The package holds a file that has no place in an expansion: " + path);

        moves.add({ f, target });
    }

    juce::Array<juce::File> created;

    // Deletes the files that this run added, one by one, because the samples may lie outside the
    // root. Files that were there before the run are not in the list and stay.
    const auto undo = [&]
    {
        for (const auto& f : created)
            f.deleteFile();

        if (newRoot)
            root.deleteRecursively();
    };

    if (! root.createDirectory().wasOk() || ! sampleTarget.createDirectory().wasOk())
    {
        undo();
        return juce::Result::fail("Can't create the folders of " + root.getFileName());
    }

    for (int i = 0; i < moves.size(); ++i)
    {
        const auto& m = moves.getReference(i);
        // Read before the move, after which the target exists in either case.
        const bool existed = m.to.exists();

        // Entries may lie in deeper folders, such as "SampleMaps/Drums/Kit.xml", so the parent is
        // created for each file. The move replaces a file that is already at the target.
        if (! m.to.getParentDirectory().createDirectory().wasOk() || ! m.from.moveFileTo(m.to))
        {
            undo();
            return juce::Result::fail("File write error for " + m.to.getFullPathName());
        }

        if (! existed)
            created.add(m.to);

        progress.store(1.0);
        // Never goes backwards: with 4 moves the first one gives 0.25, but if extraction had
        // already reached 0.9, the value stays at 0.9.
        totalProgress.store(juce::jmax(totalProgress.load(), (double) (i + 1) / (double) moves.size()));
    }

    // True only when the request names a folder other than the one the samples folder already
    // leads to. The link file then records that folder, so that later lookups of the samples find
    // it.
    if (sampleTarget != FileHandlerBase::resolveLinkFile(samplesFolder))
    {
        samplesFolder.createDirectory();

        if (! FileHandlerBase::replaceTextFile(FileHandlerBase::getLinkFile(samplesFolder), sampleTarget.getFullPathName()))
        {
            undo();
            return juce::Result::fail("File write error for " + FileHandlerBase::getLinkFile(samplesFolder).getFullPathName());
        }
    }

    // Last: the info file makes the folder an expansion.
    if (! FileHandlerBase::replaceTextFile(Expansion::getInfoFile(root), Expansion::toInfoFileText(info)))
    {
        undo();
        return juce::Result::fail("File write error for " + Expansion::getInfoFile(root).getFullPathName());
    }

    return juce::Result::ok();
}
} // namespace mivo

// Input: mode byte (bit 0: the samples go to a folder of their own instead of the expansion's,
// bit 1: the expansions folder holds a "LinkWindows" file whose text is the input up to its first
// zero byte), then an expansion package (".mr1"); the bytes "MR1SPLIT" split it into its parts.
// The package is installed as a script's installExpansionFromPackage does it: a name with path steps
// gets no folder, nothing may land outside the expansion and sample folders, and a failed
// installation must leave nothing behind.

#include "FuzzSupport.h"

#include "pools/expansion/ExpansionHandler.h"
#include "pools/expansion/ExpansionPackage.h"
#include "pools/expansion/ExpansionPackageInstaller.h"

namespace
{
juce::Array<juce::File> everyFileBelow(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();
    ScopedRunFolder run;

    const auto input = splitMode(data, size);
    const auto* bytes = input.data;
    auto numBytes = input.size;

    fuzz::RunFileHandler product(run.folder.getChildFile("Product"));
    product.root.createDirectory();
    ExpansionHandler handler(nullptr, product);

    if ((input.mode & 2) != 0)
    {
        size_t end = 0;

        while (end < numBytes && bytes[end] != 0)
            ++end;

        const auto expansions = product.root.getChildFile(ExpansionHandler::expansionsFolderName);
        expansions.createDirectory();
        writeFile(FileHandlerBase::getLinkFile(expansions), bytes, end);
        const auto skipped = juce::jmin(numBytes, end + 1);
        bytes += skipped;
        numBytes -= skipped;
    }

    const auto downloads = run.folder.getChildFile("Downloads");
    downloads.createDirectory();
    const auto base = downloads.getChildFile("Package");
    static constexpr char splitMark[] = "MR1SPLIT";
    constexpr size_t markSize = sizeof(splitMark) - 1;
    size_t partStart = 0;
    int part = 1;

    for (size_t i = 0; i <= numBytes; ++i)
    {
        const bool atMark = i + markSize <= numBytes && std::memcmp(bytes + i, splitMark, markSize) == 0;

        if (atMark || i == numBytes)
        {
            writeFile(base.withFileExtension(".mr" + juce::String(part++)), bytes + partStart, i - partStart);
            partStart = i + markSize;
            i += markSize - 1;
        }
    }

    const auto package = base.withFileExtension(".mr1");
    const auto name = ExpansionPackage::getExpansionName(package);

    if (name.isEmpty())
        return 0;

    // A link may lead anywhere; only a folder of this run is written to.
    const auto expansionsFolder = handler.getExpansionFolder();
    const auto root = handler.getInstallRoot(name);

    // A name with path steps gets no folder: dropping its separators would join them into one name.
    if (root != juce::File() && name.containsAnyOf("/\\"))
        abort();

    if (root == juce::File() || ! expansionsFolder.isAChildOf(run.folder))
        return 0;

    ExpansionPackageInstaller::Request request;
    request.package = package;
    request.expansionRoot = root;

    if ((input.mode & 1) != 0)
    {
        request.sampleFolder = run.folder.getChildFile("Sample Disk");
        request.sampleFolder.createDirectory();
    }

    const auto before = everyFileBelow(run.folder);
    ExpansionPackageInstaller installer;
    const auto result = installer.install(request);
    const auto sampleTarget = ExpansionPackageInstaller::getSampleTarget(request);

    for (const auto& f : everyFileBelow(run.folder))
    {
        if (before.contains(f))
            continue;

        // A failure leaves nothing; a success only the expansion and its samples.
        if (result.failed())
            abort();

        if (f != root && ! f.isAChildOf(root) && f != sampleTarget && ! f.isAChildOf(sampleTarget))
            abort();
    }

    if (result.wasOk() && ! ExpansionHandler::isExpansionFolder(root))
        abort();

    return 0;
}

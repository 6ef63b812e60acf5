/*
 * Finds the typed sub-folders of a content root, follows and writes the link files that redirect
 * them, and stores text and value trees by replacing whole files. checkSubDirectories() resolves
 * the types through getFolderOrRedirect() and keeps the results in subDirectories, which
 * getSubDirectory() and getFileList() then read; a changed link or root shows up there after the
 * next check. Questions to the user go through a prompts object looked up when the question is
 * asked, and the answer comes back through a callback. Both file writers fill a temporary file
 * first, so a failed write leaves the old target in place.
 */
#include "controller/files/FileHandlerBase.h"
#include "controller/files/KnownXmlFiles.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include <juce_events/juce_events.h>

namespace mivo
{
namespace
{
/** Without dialogs every question gets Cancel: on the message thread when there is one, at
    once otherwise. */
struct HeadlessPrompts final : FileHandlerBase::UserPrompts
{
    // Without a message manager f runs before the asking call returns, so a caller must have its
    // own state ready before it asks.
    static void answer(std::function<void()> f)
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::callAsync(std::move(f));
        else
            f();
    }

    void askOkCancel(const juce::String&, const juce::String&, int, std::function<void(bool)> onAnswer) override
    {
        answer([onAnswer] { if (onAnswer) onAnswer(false); });
    }

    void chooseFolder(const juce::String&, std::function<void(juce::File)> onChosen) override
    {
        answer([onChosen] { if (onChosen) onChosen({}); });
    }
};

// Neither pointer owns its object: installed prompts must stay alive until they are replaced and
// no question is using them.
std::atomic<FileHandlerBase::UserPrompts*> customPrompts { nullptr };
std::atomic<FileHandlerBase::UserPrompts*> defaultPrompts { nullptr };

FileHandlerBase::UserPrompts& getPrompts()
{
    static HeadlessPrompts headless;

    // Custom prompts win over the default ones, so clearing them uncovers the default ones again;
    // the headless object is the last resort and makes sure there is always something to ask.
    if (auto* p = customPrompts.load())
        return *p;

    if (auto* p = defaultPrompts.load())
        return *p;

    return headless;
}

bool isOnMessageThreadOrLocked()
{
    // Looks the manager up without creating one. A thread holding the message manager lock counts
    // as well; without a manager the answer is false, and createLinkFile() then writes without
    // asking.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}

} // namespace

void FileHandlerBase::setUserPrompts(UserPrompts* prompts) noexcept
{
    customPrompts.store(prompts);
}

FileHandlerBase::UserPrompts* FileHandlerBase::setDefaultUserPrompts(UserPrompts* prompts) noexcept
{
    // The exchange hands back the previous prompts, so the caller can reinstate them later.
    return defaultPrompts.exchange(prompts);
}

void FileHandlerBase::askUser(const juce::String& title, const juce::String& text, int messageType,
                              std::function<void(bool)> onAnswer)
{
    getPrompts().askOkCancel(title, text, messageType, std::move(onAnswer));
}

FileHandlerBase::FileHandlerBase(MainController* mc) : mainController(mc) {}

FileHandlerBase::~FileHandlerBase()
{
    subDirectories.clear();
}

juce::File FileHandlerBase::getSubDirectory(int type) const
{
    // An empty file can mean two things: the type is not in the list, or its entry was added
    // although no folder was found.
    for (const auto& e : subDirectories)
        if (e.type == type)
            return e.file;

    return {};
}

juce::ValueTree FileHandlerBase::getEmbeddedNetwork(const juce::String&)
{
    return {};
}

juce::Array<int> FileHandlerBase::getSubDirectoryIds() const
{
    juce::Array<int> ids;

    // Gives 0 to 12. An override of this method decides which types checkSubDirectories()
    // resolves.
    for (int i = 0; i < numSubDirectories; ++i)
        ids.add(i);

    return ids;
}

juce::String FileHandlerBase::getSubDirectoryName(int type)
{
    // Indexed by the enum value, so order and length must match SubDirectories: a new type without
    // a name here would pass the range check below and read past the table.
    static const char* names[] = { "AudioFiles/", "Images/", "SampleMaps/", "MidiFiles/", "UserPresets/",
                                   "Samples/", "Scripts/", "Binaries/", "Presets/", "XmlPresetBackups/",
                                   "AdditionalSourceCode/", "Documentation/", "DspNetworks" };

    return juce::isPositiveAndBelow(type, (int) numSubDirectories) ? juce::String(names[type]) : juce::String();
}

juce::String FileHandlerBase::getWildcardForFiles(int type)
{
    // Both spellings are listed because wildcard matching respects case on systems whose file
    // names do.
    static const juce::String audio = "*.wav;*.aif;*.aiff;*.mlac;*.flac;*.WAV;*.AIF;*.AIFF;*.MLAC;*.FLAC";

    switch (type)
    {
        case AudioFiles:
        case Samples: return audio;
        case Images: return "*.jpg;*.png;*.PNG;*.JPG";
        case SampleMaps:
        case XmlPresetBackups:
        case DspNetworks: return "*.xml";
        case MidiFiles: return "*.mid;*.MID";
        case UserPresets: return "*.preset";
        case Scripts: return "*.js";
        case Presets: return "*.mip";
        default: return "*.*";
    }
}

juce::File FileHandlerBase::getGlobalSampleFolder() const
{
    return {};
}

juce::File FileHandlerBase::getFolderOrRedirect(int type)
{
    const auto root = getRootFolder();

    // A handler without a root has no sub-folders; stopping here keeps an empty path from being
    // joined with a folder name.
    if (root == juce::File())
        return {};

    const auto folder = getPlainChildFile(root, getSubDirectoryName(type));
    const auto link = getLinkFile(folder);

    // The link is looked at before the plain folder, so a valid redirection wins although the
    // folder holding the link exists too.
    if (link.existsAsFile())
    {
        const auto text = link.loadFileAsString().trim();

        // Tests for a path of any platform, not just this one: "D:\Samples" read on macOS is still
        // recognised as a lost folder and leads to the question instead of being ignored.
        if (isAbsolutePathCrossPlatform(text))
        {
            if (auto target = getExistingFolderFromLinkText(text); target != juce::File())
                return target;

            // Never wait for the user here: this runs on loader threads too.
            askForMissingFolder(type, text);
        }
        else if (text.contains(globalSampleFolderWildcard))
        {
            // The wildcard begins with "{" and so fails the path test above. The answer is final
            // even when it is empty, as in the base class: the plain folder is not used instead.
            return getGlobalSampleFolder();
        }
    }

    if (folder.isDirectory())
        return folder;

    if (folder.isSymbolicLink())
    {
        // Reached when the link's target does not answer as a folder, for example on a volume that
        // is not mounted. An absolute target is returned without checking that it exists; a
        // relative one is not resolved, and the link itself is returned.
        const auto target = folder.getNativeLinkedTarget();

        if (target.isNotEmpty() && juce::File::isAbsolutePath(target))
            return juce::File(target);

        return folder;
    }

    return {};
}

void FileHandlerBase::askForMissingFolder(int type, const juce::String& missingPath)
{
    juce::ignoreUnused(missingPath);
    // The answer may arrive long after this call, when the handler is already gone, so each stage
    // checks the weak reference again before touching it.
    juce::WeakReference<FileHandlerBase> safeThis(this);

    auto ask = [safeThis, type]()
    {
        // insert() reports false for a type already in the set, so several loaders hitting the
        // same missing folder cause one question. The set is used on the message thread alone and
        // needs no lock.
        if (safeThis == nullptr || !safeThis->pendingMissingFolderQuestions.insert(type).second)
            return;

        getPrompts().askOkCancel("Missing Sample Folder",
                                 "The sample relocation folder does not exist. Press OK to choose a new location or Cancel to ignore this.",
                                 1,
                                 [safeThis, type](bool ok)
                                 {
                                     if (safeThis == nullptr)
                                         return;

                                     if (!ok)
                                     {
                                         // Cancel releases the type again, so a later lookup of
                                         // the same missing folder can repeat the question.
                                         safeThis->pendingMissingFolderQuestions.erase(type);
                                         return;
                                     }

                                     getPrompts().chooseFolder("Redirect sample folder to the following location",
                                                               [safeThis, type](juce::File chosen)
                                                               {
                                                                   if (safeThis == nullptr)
                                                                       return;

                                                                   // Released whatever was chosen: a dismissed chooser
                                                                   // gives an empty file, which is no directory and
                                                                   // changes nothing.
                                                                   safeThis->pendingMissingFolderQuestions.erase(type);

                                                                   if (chosen.isDirectory())
                                                                   {
                                                                       safeThis->createLinkFileForSubDirectory(type, chosen);
                                                                       safeThis->checkSubDirectories();
                                                                   }
                                                               });
                                 });
    };

    // Always posted, also from the message thread: the caller gets its answer at once.
    juce::MessageManager::callAsync(std::move(ask));
}

juce::Array<juce::File> FileHandlerBase::getFileList(int type) const
{
    juce::Array<juce::File> result;
    // Uses the folder from the last check, with its redirection already followed, and searches it
    // recursively.
    const auto folder = getSubDirectory(type);

    if (!folder.isDirectory())
        return result;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, getWildcardForFiles(type), juce::File::findFiles))
    {
        const auto f = entry.getFile();

        // The pattern alone would let in hidden companions such as "._Kick.wav", which also end in
        // ".wav".
        if (!f.getFileName().startsWithChar('.'))
            result.add(f);
    }

    return result;
}

void FileHandlerBase::checkSubDirectories()
{
    // Cleared before the root is tested, so a vanished root leaves an empty list and not the
    // folders of the previous one.
    subDirectories.clear();

    if (!getRootFolder().isDirectory())
        return;

    for (auto type : getSubDirectoryIds())
    {
        const auto folder = getPlainChildFile(getRootFolder(), getSubDirectoryName(type));
        // The reference flag says that a link file exists, not that it could be followed: with a
        // missing target the entry is still marked, while its file is the plain folder.
        subDirectories.add({ type, getLinkFile(folder).existsAsFile(), getFolderOrRedirect(type) });
    }
}

void FileHandlerBase::createLinkFileForSubDirectory(int type, const juce::File& target)
{
    createLinkFile(getPlainChildFile(getRootFolder(), getSubDirectoryName(type)), target);
}

juce::File FileHandlerBase::getLinkFile(const juce::File& folder)
{
    return getPlainChildFile(folder, linkFileName);
}

juce::File FileHandlerBase::getPlainChildFile(const juce::File& folder, juce::StringRef name)
{
    // Every instance looks up its settings, expansion and link files by name as it starts, and
    // juce::File parses each joined path as if it came from outside.
    const auto& path = folder.getFullPathName();
    const auto separator = juce::File::getSeparatorChar();
    auto text = juce::String(name.text);

    // A sub-folder's name may end with a separator, which the parsed path leaves out.
    if (text.endsWithChar(separator))
        text = text.trimCharactersAtEnd(juce::String::charToString(separator));

    // The join below does no checking, so whatever needs parsing must leave here: relative steps,
    // a home path, nested names. A name made of separators alone is empty after trimming and
    // leaves here too.
    if (path.isEmpty() || text.isEmpty() || text == "." || text == ".." || text.startsWithChar('~')
        || text.containsChar(separator) || text.containsChar('/') || text.containsChar('\\'))
        return folder.getChildFile(name);

    // "/Content" and "Samples/" give "/Content/Samples". A root such as "/" already ends with the
    // separator, so no second one is added.
    return juce::File::createFileWithoutCheckingPath(path.endsWithChar(separator) ? path + text : path + separator + text);
}

void FileHandlerBase::createLinkFile(const juce::File& folder, const juce::File& target)
{
    const auto link = getLinkFile(folder);

    // Captures copies because it may run after this function has returned. The target is tested at
    // that moment, as the folder can disappear while the question is open.
    auto write = [link, target]()
    {
        if (target.isDirectory())
            replaceTextFile(link, target.getFullPathName());
    };

    if (link.existsAsFile())
    {
        // The link already holds this path, so there is neither a question nor a write.
        if (link.loadFileAsString() == target.getFullPathName())
            return;

        if (!target.isDirectory())
        {
            link.deleteFile();
            return;
        }

        // After asking, the function returns with the old link still in place; it is replaced once
        // OK arrives, and Cancel keeps it.
        if (isOnMessageThreadOrLocked())
        {
            getPrompts().askOkCancel("Already there", "Link redirect file exists. Do you want to replace it?", 2,
                                     [write](bool ok)
                                     {
                                         if (ok)
                                             write();
                                     });
            return;
        }
    }

    write();
}

juce::File FileHandlerBase::resolveLinkFile(const juce::File& folder)
{
    const auto link = getLinkFile(folder);

    // Follows one step: a link file inside the target is not read. A missing target or the
    // wildcard text gives the folder itself, without the question that getFolderOrRedirect()
    // posts.
    if (link.existsAsFile())
        if (auto target = getExistingFolderFromLinkText(link.loadFileAsString().trim()); target != juce::File())
            return target;

    return folder;
}

juce::File FileHandlerBase::getExistingFolderFromLinkText(const juce::String& text)
{
    // Relative or foreign paths would resolve against the working directory.
    if (text.isEmpty() || !juce::File::isAbsolutePath(text) || text.startsWithChar('~'))
        return {};

    // The "~" test above is needed because juce::File counts home-relative paths as absolute on
    // POSIX systems.
    const juce::File f(text);
    return f.isDirectory() ? f : juce::File();
}

bool FileHandlerBase::isAbsolutePathCrossPlatform(const juce::String& path)
{
    // Tested first, so that references with a leading wildcard are never taken for paths.
    if (path.startsWithChar('{'))
        return false;

    // Characters 1 and 2 of "D:\Samples" are ":\", which identifies a drive path on any system.
    if (path.substring(1, 3) == ":\\")
        return true;

    if (path.startsWithChar('/'))
        return true;

    return juce::File::isAbsolutePath(path);
}

juce::String FileHandlerBase::getFileReference(const juce::String& path)
{
    // A path native to this system gives the bare name: "/Lib/Drums/Kick.wav" becomes "Kick.wav"
    // on macOS.
    if (path.isNotEmpty() && juce::File::isAbsolutePath(path) && !path.startsWithChar('~'))
        return juce::File(path).getFileName().replaceCharacter('\\', '/');

    if (isAbsolutePathCrossPlatform(path))
    {
        const auto parts = juce::StringArray::fromTokens(path.replaceCharacter('\\', '/'), "/", "");

        // On macOS "D:\Lib\Drums\Kick.wav" splits into four parts and gives "Drums/Kick.wav".
        // "D:\Kick.wav" has just two, so it falls through and comes back unchanged.
        if (parts.size() > 2)
            return parts[parts.size() - 2] + "/" + parts[parts.size() - 1];
    }

    if (!path.containsChar('}') || !path.startsWithChar('{'))
        return path;

    // Drops the leading wildcard: "{X}Drums/Kick.wav" becomes "Drums/Kick.wav".
    return path.fromFirstOccurrenceOf("}", false, false);
}

bool FileHandlerBase::replaceTextFile(const juce::File& file, const juce::String& text)
{
    // The next read of the file parses what it holds then.
    KnownXmlFiles::forget(file);

    if (!file.getParentDirectory().createDirectory())
        return false;

    // Lies beside the target, so the final step is a move within one folder. Its destructor
    // deletes what is left over after an early return.
    juce::TemporaryFile temp(file);

    {
        // The block closes the stream before the swap, since Windows does not replace a file from
        // one that is still open.
        juce::FileOutputStream out(temp.getFile());

        if (!out.openedOk())
            return false;

        out.writeText(text.removeCharacters("\r"), false, false, nullptr);
        out.flush();

        // Catches a failed write, such as a full disk, before the target is touched.
        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

bool writeValueTreeAsFile(const juce::ValueTree& tree, const juce::String& filePath)
{
    // A relative path would depend on the working directory, so it is refused.
    if (!juce::File::isAbsolutePath(filePath))
        return false;

    const juce::File file(filePath);

    if (!file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp(file);

    {
        juce::FileOutputStream fos(temp.getFile());

        if (!fos.openedOk())
            return false;

        {
            // The inner block ends the compressor, and with it the zlib stream, before the file
            // stream below is flushed and its status read.
            juce::GZIPCompressorOutputStream zip(fos, 9); // zlib stream (RFC 1950)
            tree.writeToStream(zip);
            zip.flush();
        }

        fos.flush();

        if (fos.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

juce::ValueTree readValueTreeFromCompressedData(const void* data, size_t numBytes)
{
    // Bounds the memory a small input can unpack to. The size is tested after each block, so at
    // most 8192 bytes more than this are held.
    constexpr size_t maxUncompressedSize = 256 * 1024 * 1024;

    if (data == nullptr || numBytes == 0)
        return {};

    juce::MemoryInputStream compressed(data, numBytes, false);
    juce::GZIPDecompressorInputStream zip(compressed);
    juce::MemoryOutputStream plain;

    char buffer[8192];

    for (;;)
    {
        const auto n = zip.read(buffer, (int) sizeof(buffer));

        // End of stream and undecodable data both stop the loop. Input that is not compressed
        // normally yields no bytes and gives an invalid tree below; bytes unpacked before an error
        // still go to the tree reader, which decides.
        if (n <= 0)
            break;

        plain.write(buffer, (size_t) n);

        if (plain.getDataSize() > maxUncompressedSize)
            return {};
    }

    if (plain.getDataSize() == 0)
        return {};

    return ValueTreeConverters::readBinaryValueTree(plain.getData(), plain.getDataSize());
}
} // namespace mivo

/*
 * Turns folders of presets into one compressed collection and back. An export asks, reads the
 * presets as XML documents with their paths relative to the root, deflates their value-tree
 * stream, and puts the bytes into a file or, as tagged base64, on the clipboard. An import runs
 * the other way with limits on size, then checks where each path leads before anything is written.
 * The boxes and the file chooser answer through callbacks, so the later steps live in lambdas that
 * carry the folders and the collection along. The chooser hook and the kept compressor are shared
 * by the whole process, each behind its own mutex.
 */
#include "ui/dialogs/PresetCollections.h"

#include "presets/UserPresetIO.h"
#include "toolkit/SafePaths.h"
#include "toolkit/complex_data/SafeBase64.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"
#include "ui/dialogs/MessageBoxes.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <zlib.h>

namespace mivo::PresetCollections
{
namespace
{
// The hook that ScopedChooserHook installs and choose reads; both take the lock around it.
struct ChooserHookStore
{
    std::mutex lock;
    ScopedChooserHook::Hook hook;

    static ChooserHookStore& get()
    {
        static ChooserHookStore s;
        return s;
    }
};

// With a hook installed, onChosen runs before this returns; with the real chooser it runs later.
// Callers must therefore put all that depends on the file into onChosen. A cancelled chooser hands
// over an empty file in both cases.
void choose(bool saving, std::function<void(juce::File)> onChosen)
{
    // The hook is copied out and called without the lock: the mutex is not recursive, so a hook
    // that installed another hook would otherwise block itself.
    ScopedChooserHook::Hook hook;

    {
        auto& s = ChooserHookStore::get();
        const std::lock_guard<std::mutex> sl(s.lock);
        hook = s.hook;
    }

    if (hook)
    {
        onChosen(hook(saving));
        return;
    }

    // The callback holds the chooser too, since launchAsync returns at once and the local pointer
    // ends with this function.
    auto chooser = std::make_shared<juce::FileChooser>(saving ? "Select Preset Archive Destination"
                                                              : "Select Preset Collection to load",
                                                       juce::File(), "*.mpa");
    const auto flags = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync(flags, [chooser, onChosen](const juce::FileChooser& fc) { onChosen(fc.getResult()); });
}

juce::String relativePath(const juce::File& f, const juce::File& root)
{
    // Stored paths use forward slashes on every platform: "Bass\Sub\A.preset" becomes
    // "Bass/Sub/A.preset".
    return f.getRelativePathFrom(root).replaceCharacter('\\', '/');
}

bool isCollectedPreset(const juce::File& f)
{
    // The extension is compared with its case, so "A.PRESET" is not collected.
    return !f.isHidden() && !f.getFileName().startsWithChar('.') && f.getFileExtension() == UserPresetIO::fileExtension;
}
} // namespace

ScopedChooserHook::ScopedChooserHook(Hook h)
{
    auto& s = ChooserHookStore::get();
    const std::lock_guard<std::mutex> sl(s.lock);
    // Keeping the earlier hook lets scopes nest. They must end in reverse order, or an older hook
    // would come back over a newer one.
    previous = std::move(s.hook);
    s.hook = std::move(h);
}

ScopedChooserHook::~ScopedChooserHook()
{
    auto& s = ChooserHookStore::get();
    const std::lock_guard<std::mutex> sl(s.lock);
    s.hook = std::move(previous);
}

juce::Array<juce::File> listPresetFiles(const juce::File& folder)
{
    juce::Array<juce::File> result;

    if (!folder.isDirectory())
        return result;

    // The search goes into subfolders; a folder that does not exist was answered with an empty
    // list above.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
        if (isCollectedPreset(entry.getFile()))
            result.add(entry.getFile());

    return result;
}

std::unique_ptr<juce::XmlElement> buildCollectionXml(const juce::File& root, const juce::File& category, juce::String& error)
{
    auto collection = std::make_unique<juce::XmlElement>("PresetCollection");
    // A category that is no existing folder means the whole root, the same test the questions and
    // getImportTarget use.
    const auto folder = category.isDirectory() ? category : root;

    for (const auto& f : listPresetFiles(folder))
    {
        auto xml = UserPresetIO::readPresetXml(f);

        // One unreadable preset drops the whole collection, so a caller gets all of the presets or
        // none.
        if (xml == nullptr)
        {
            error = "The preset " + f.getFullPathName() + " could not be found";
            return {};
        }

        // The path starts at the root even when one category is exported: "Drums/Kick.preset", not
        // "Kick.preset". An import into a root can so rebuild the category folders.
        xml->setAttribute("FilePath", relativePath(f, root));
        // The collection takes ownership of the released element.
        collection->addChildElement(xml.release());
    }

    return collection;
}

juce::ValueTree buildCollection(const juce::File& root, const juce::File& category, juce::String& error)
{
    // A null document, with error already set, becomes an invalid tree.
    const auto xml = buildCollectionXml(root, category, error);
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

namespace
{
/** Asks, then reads the presets as documents (null when cancelled or failed, with the error shown). */
void askAndBuild(const juce::File& root, const juce::File& category, MainController* mc,
                 std::function<void(std::shared_ptr<const juce::XmlElement>)> onDone)
{
    const auto question = category.isDirectory()
                              ? "Export all presets from the Category " + relativePath(category, root) + "?"
                              : juce::String("Export All Presets?");

    showOkCancelBox("Export Presets", question, 2,
                    [root, category, mc, onDone](bool ok)
                    {
                        if (!ok)
                        {
                            onDone({});
                            return;
                        }

                        juce::String error;
                        // Shared rather than unique because the callbacks are std::functions,
                        // which must be copyable, and exportToFile keeps the documents until a
                        // file is chosen.
                        std::shared_ptr<const juce::XmlElement> collection = buildCollectionXml(root, category, error);

                        if (error.isNotEmpty())
                            showMessageBox("Error", error, 0, mc);

                        // Reached after an error as well, with null, so onDone hears of every
                        // answer to the box exactly once.
                        onDone(collection);
                    },
                    mc);
}

juce::String clipboardTextOf(const juce::MemoryBlock& binary)
{
    // The base64 text is JUCE's own form, which begins with the byte count and a dot;
    // fromClipboardText relies on that count.
    return juce::String(startTag) + binary.toBase64Encoding() + endTag;
}

/** A level-9 compressor kept from one collection to the next and reset for each: a new one is
    about 270 KB, which the allocator may hand back to the system after every collection and
    fault in page by page the next time. */
struct KeptCompressor
{
    // When zlib cannot set itself up, ready stays false and deflateStream returns an empty block
    // instead of using the stream.
    KeptCompressor() { ready = deflateInit(&z, 9) == Z_OK; }
    ~KeptCompressor()
    {
        if (ready)
            deflateEnd(&z);
    }

    // Held for a whole collection, because the stream's state spans many deflate calls.
    std::mutex lock;
    z_stream z {};
    bool ready = false;
};

/** Deflates the stream the writer hands over in chunks, as compress2 at level 9 would over the whole stream. */
juce::MemoryBlock deflateStream(const std::function<void(const std::function<void(const void*, size_t)>&, size_t)>& writeStream)
{
    // Built on first use. As the lock is held while writeStream runs, the writer must not start
    // another compression itself.
    static KeptCompressor kept;
    const std::lock_guard<std::mutex> sl(kept.lock);
    auto& z = kept.z;

    // The reset keeps the buffers and the level but forgets the last collection, even one that
    // stopped halfway.
    if (! kept.ready || deflateReset(&z) != Z_OK)
        return {};

    juce::MemoryBlock compressed;
    // The block's size is its capacity here; produced counts the bytes in it that are valid.
    size_t produced = 0;
    bool ok = true;

    const auto compress = [&](const char* data, size_t numBytes, int flush)
    {
        z.next_in = (Bytef*) const_cast<char*>(data);
        z.avail_in = (uInt) numBytes;

        for (;;)
        {
            // Grows only when full: 0 becomes 16384, then 32768, 65536 and so on, with the bytes
            // so far kept.
            if (produced == compressed.getSize())
                compressed.setSize(juce::jmax((size_t) 16384, compressed.getSize() * 2));

            // Worked out anew in each round, since growing may move the block.
            z.next_out = (Bytef*) compressed.getData() + produced;
            // zlib counts the room in 32 bits, so it is offered at most 1 GiB at a time and the
            // cast below loses nothing.
            const auto room = juce::jmin(compressed.getSize() - produced, (size_t) 1 << 30);
            z.avail_out = (uInt) room;
            const auto result = deflate(&z, flush);
            // avail_out now holds what was left over: of 16384 bytes offered with 4000 left, 12384
            // were written.
            produced += room - z.avail_out;

            // Z_BUF_ERROR is not a failure here. If a chunk's output exactly fills the block, the
            // next round has more room but nothing to do; zlib reports that code, and the room
            // left ends the loop.
            if (result == Z_STREAM_ERROR)
            {
                ok = false;
                return;
            }

            // Done once the input is taken and there was room left (or, at the end, the stream closed).
            if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_out > 0)
                return;
        }
    };

    // Each chunk of the tree's stream goes to zlib while it is still in the cache, instead of the
    // whole stream being written first and read again. Chunks fed without flushing give the same
    // bytes as compress2 over the whole stream, which earlier collections were written with.
    constexpr size_t chunkSize = 16 * 1024;
    // compress takes the whole chunk before it returns, so the writer may fill the same buffer
    // again.
    writeStream([&](const void* data, size_t n) { compress(static_cast<const char*>(data), n, Z_NO_FLUSH); }, chunkSize);

    // Without this last call the data zlib still holds back and the closing checksum would be
    // missing, and fromBinary would refuse the result.
    compress(nullptr, 0, Z_FINISH);

    if (! ok)
        return {};

    // Cuts off the spare capacity, which would otherwise be stored behind the stream.
    compressed.setSize(produced);
    return compressed;
}
} // namespace

void createCollection(const juce::File& root, const juce::File& category, MainController* mc,
                      std::function<void(juce::ValueTree)> onDone)
{
    // The documents become a tree only here; the exports below skip that step. Cancelling and
    // failing both give onDone an invalid tree.
    askAndBuild(root, category, mc,
                [onDone](std::shared_ptr<const juce::XmlElement> xml)
                { onDone(xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree()); });
}

juce::MemoryBlock toBinary(const juce::ValueTree& collection)
{
    return deflateStream([&](const auto& sink, size_t chunkSize)
                         { ValueTreeConverters::writeBinaryValueTree(collection, sink, chunkSize); });
}

juce::MemoryBlock toBinary(const juce::XmlElement& collection)
{
    return deflateStream([&](const auto& sink, size_t chunkSize)
                         { ValueTreeConverters::writeBinaryValueTree(collection, sink, chunkSize); });
}

juce::ValueTree fromBinary(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    z_stream z {};

    if (inflateInit(&z) != Z_OK)
        return {};

    // The first guess is eight times the input, but at least 64 KiB and at most the limit: 1000
    // bytes get 65536, 100000 bytes get 800000. The loop below doubles it when it proves too
    // small.
    juce::MemoryBlock inflated(juce::jmin(maxInflatedSize, juce::jmax((size_t) 65536, numBytes * 8)));
    z.next_in = (Bytef*) const_cast<void*>(data);
    z.avail_in = (uInt) numBytes;
    size_t written = 0;
    int status = Z_OK;

    // Goes on only while zlib reports progress. The end of the stream, damaged data and input that
    // stops too early each give another status.
    while (status == Z_OK)
    {
        if (written == inflated.getSize())
        {
            // A bomb stops at the limit instead of filling the memory.
            if (inflated.getSize() >= maxInflatedSize)
                break;

            inflated.setSize(juce::jmin(maxInflatedSize, inflated.getSize() * 2));
        }

        z.next_out = (Bytef*) inflated.getData() + written;
        z.avail_out = (uInt) (inflated.getSize() - written);
        status = inflate(&z, Z_NO_FLUSH);
        // Counted from the start of the block, as avail_out is the unused rest of it.
        written = inflated.getSize() - z.avail_out;
    }

    // Comes before the status check so that refused data frees zlib's state too.
    inflateEnd(&z);

    // Only this status means that the stream was complete and its checksum matched; data cut short
    // or stopped at the limit ends with another one.
    if (status != Z_STREAM_END)
        return {};

    // Passes on the bytes written, not the block's capacity. A readable tree of another type is
    // refused as well.
    auto tree = ValueTreeConverters::readBinaryValueTree(inflated.getData(), written);
    return tree.hasType("PresetCollection") ? tree : juce::ValueTree();
}

juce::String toClipboardText(const juce::ValueTree& collection)
{
    return clipboardTextOf(toBinary(collection));
}

juce::ValueTree fromClipboardText(const juce::String& text, bool& hasTags)
{
    // Clipboard text reaches JUCE's strings unchecked: broken UTF-8 would make every search below
    // read past its bytes.
    const auto* raw = text.toRawUTF8();
    // Set before the first return, so the caller can tell two failures apart: false means no
    // tagged text, true with an invalid tree means a damaged payload.
    hasTags = false;

    if (! CheckedText::isValidUTF8(raw, std::strlen(raw)))
        return {};

    // The start tag must be the very first characters; text after the end tag is ignored.
    hasTags = text.startsWith(startTag) && text.contains(endTag);

    if (!hasTags)
        return {};

    const auto payload = text.fromFirstOccurrenceOf(startTag, false, false).upToFirstOccurrenceOf(endTag, false, false);
    juce::MemoryBlock mb;

    // The text's own byte count is checked before anything is allocated for it.
    if (payload.isEmpty() || ! SafeBase64::decode(payload, maxInflatedSize, mb))
        return {};

    return fromBinary(mb.getData(), mb.getSize());
}

void exportToClipboard(const juce::File& root, const juce::File& category, MainController* mc)
{
    // The documents are written straight into the stored form: a tree of them would only be
    // built to be written once.
    askAndBuild(root, category, mc,
                [mc](std::shared_ptr<const juce::XmlElement> collection)
                {
                    // Null after a cancel or a failure; askAndBuild has already shown the error,
                    // so nothing is added here.
                    if (collection == nullptr)
                        return;

                    juce::SystemClipboard::copyTextToClipboard(clipboardTextOf(toBinary(*collection)));
                    showMessageBox("Success",
                                   juce::String(collection->getNumChildElements())
                                       + " presets were compressed and stored to the clipboard",
                                   0, mc);
                });
}

void exportToFile(const juce::File& root, const juce::File& category, MainController* mc)
{
    askAndBuild(root, category, mc,
                [mc](std::shared_ptr<const juce::XmlElement> collection)
                {
                    if (collection == nullptr)
                        return;

                    // The file is asked for only after all presets were read, so an unreadable
                    // preset ends the export before the chooser opens. The lambda's copy of the
                    // pointer keeps the documents alive until then.
                    choose(true,
                           [mc, collection](juce::File chosen)
                           {
                               if (chosen == juce::File())
                                   return;

                               // A chosen "Drums 1.0" keeps its dot: "Drums 1.0.mpa".
                               const auto target = SafePaths::withExtensionAdded(chosen, collectionExtension);
                               // The temporary file is made beside the target, so the folder must
                               // exist first.
                               target.getParentDirectory().createDirectory();
                               const auto data = toBinary(*collection);

                               // The old file goes only once the new one is complete.
                               juce::TemporaryFile temp(target);

                               // The data goes into the temporary file, which then takes the
                               // target's place. If either step fails, the message is shown, and
                               // the temporary file is deleted when temp goes out of scope.
                               if (!temp.getFile().replaceWithData(data.getData(), data.getSize())
                                   || !temp.overwriteTargetFileWithTemporary())
                               {
                                   showMessageBox("Error", "The collection could not be written to " + target.getFullPathName(), 3, mc);
                                   return;
                               }

                               showMessageBox("Success",
                                              juce::String(collection->getNumChildElements())
                                                  + " presets were compressed and stored to " + target.getFullPathName(),
                                              0, mc);
                           });
                });
}

void importFromClipboard(const juce::File& root, const juce::File& category, MainController* mc)
{
    bool hasTags = false;
    const auto collection = fromClipboardText(juce::SystemClipboard::getTextFromClipboard(), hasTags);

    // Tested before the tree, since missing tags also leave the tree invalid and would get the
    // wrong message.
    if (!hasTags)
    {
        showMessageBox("No preset data found in clipboard",
                       "Make sure you've copied everything including the [START_PRESETS] and [END_PRESETS] tags", 3, mc);
        return;
    }

    if (!collection.isValid())
    {
        showMessageBox("Preset Data is corrupt", "The preset data can't be parsed from the clipboard data. Aborting...", 3, mc);
        return;
    }

    importCollection(root, category, collection, mc);
}

void importFromFile(const juce::File& root, const juce::File& category, MainController* mc)
{
    choose(false,
           [root, category, mc](juce::File chosen)
           {
               if (chosen == juce::File())
                   return;

               juce::MemoryBlock mb;

               // A file above the limit is not loaded at all. It leaves mb empty, as a failed load
               // may, and fromBinary turns an empty block into an invalid tree.
               if (chosen.getSize() <= (juce::int64) maxInflatedSize)
                   chosen.loadFileAsData(mb);

               importCollection(root, category, fromBinary(mb.getData(), mb.getSize()), mc);
           });
}

namespace
{
/** The file with the symbolic links of its existing part resolved, or an empty file when that
    part cannot be resolved (a dangling link on the way). */
juce::File resolveExistingPart(const juce::File& file)
{
    auto existing = file;
    juce::StringArray rest;

    // Climbs to the nearest part that exists. For "/p/User/New/A.preset" without a "New" folder,
    // existing ends as "/p/User" and rest as "New", "A.preset".
    while (! existing.exists())
    {
        // exists follows links, so a dangling link looks like a missing file and has to be caught
        // by itself. The second test ends the climb at the top folder, which is its own parent.
        if (existing.isSymbolicLink() || existing == existing.getParentDirectory())
            return {};

        // Inserted at the front, because the climb meets the last name first.
        rest.insert(0, existing.getFileName());
        existing = existing.getParentDirectory();
    }

    char resolved[PATH_MAX];

    // realpath needs a path that exists, which is why the missing names were taken off; they are
    // put back below.
    if (::realpath(existing.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    auto result = juce::File(juce::CharPointer_UTF8(resolved));

    for (const auto& part : rest)
        result = result.getChildFile(part);

    return result;
}
} // namespace

// Checks the path twice: first as text, then as the place it leads to on disk. An empty file means
// refused, and writeCollection counts it as such.
juce::File getImportTarget(const juce::File& root, const juce::File& category, const juce::String& filePath)
{
    // Comes first so that "..\A.preset" is split at its backslash and its ".." is seen below.
    const auto path = filePath.replaceCharacter('\\', '/');

    // getChildFile takes an absolute path as it stands and ignores the folder it is called on, so
    // such paths are refused before they get there.
    if (path.isEmpty() || path.startsWithChar('/') || path.startsWithChar('~') || path.containsChar(':')
        || path.containsChar('\0'))
        return {};

    auto parts = juce::StringArray::fromTokens(path, "/", "");

    // Refuses "../A.preset" as well as "Drums//A.preset", whose middle part is empty.
    for (const auto& p : parts)
        if (p.isEmpty() || p == "." || p == "..")
            return {};

    juce::File target;

    if (category.isDirectory())
    {
        // Only the file name counts here: "Bass/Sub/A.preset" imported into "Drums" becomes
        // "Drums/A.preset". Children from different folders can therefore share one target.
        target = category.getChildFile(parts[parts.size() - 1]);

        if (!target.isAChildOf(category))
            return {};
    }
    else
    {
        target = root.getChildFile(parts.joinIntoString("/"));
    }

    // Holds for both branches, so a category must itself lie below the root. The extension has to
    // match in case too.
    if (!target.isAChildOf(root) || target.getFileExtension() != UserPresetIO::fileExtension)
        return {};

    // The text stays inside; a symbolic link on the way may still lead out.
    const auto resolvedRoot = resolveExistingPart(root);
    // If "Shared" below the root links to a folder elsewhere, "Shared/A.preset" resolves to that
    // folder and is refused here. A target that cannot be resolved is an empty file, which is no
    // child of the root either.
    const auto resolvedTarget = resolveExistingPart(target);

    if (resolvedRoot == juce::File() || ! resolvedTarget.isAChildOf(resolvedRoot))
        return {};

    return target;
}

ImportCounts writeCollection(const juce::File& root, const juce::File& category, const juce::ValueTree& collection,
                             bool replaceExisting)
{
    // Each child raises exactly one of the three counters, so their sum is the number of children.
    ImportCounts counts;

    for (auto child : collection)
    {
        // A child without "FilePath" gives an empty text, which is refused.
        const auto target = getImportTarget(root, category, child["FilePath"].toString());

        if (target == juce::File())
        {
            ++counts.refused;
            continue;
        }

        // Trees share their data when assigned, so removing the path from child itself would
        // change the caller's collection. The path was added by the export and does not belong in
        // the preset file.
        auto copy = child.createCopy();
        copy.removeProperty("FilePath", nullptr);
        auto xml = copy.createXml();

        if (xml == nullptr)
        {
            ++counts.refused;
            continue;
        }

        // Looked up for each child as it comes: if two share a target and nothing is to be
        // replaced, the first one written stays and the second counts as not updated.
        if (replaceExisting || !target.existsAsFile())
        {
            target.getParentDirectory().createDirectory();

            // A preset that could not be written counts as not updated, together with those kept
            // on purpose.
            if (UserPresetIO::writePresetFile(target, *xml).wasOk())
                ++counts.imported;
            else
                ++counts.notUpdated;
        }
        else
        {
            ++counts.notUpdated;
        }
    }

    return counts;
}

void importCollection(const juce::File& root, const juce::File& category, const juce::ValueTree& collection,
                      MainController* mc)
{
    const auto question = category.isDirectory()
                              ? "Import all presets from the collection into " + relativePath(category, root) + "?"
                              : juce::String("Import All Presets from the collection?");

    showOkCancelBox("Import Presets", question, 2,
                    [root, category, collection, mc](bool ok)
                    {
                        if (!ok || !collection.isValid())
                            return;

                        // Cancel means something else in this box: the import still runs, but
                        // skips files that exist. The first box is the one that stops it.
                        showOkCancelBox("Replace existing presets",
                                        "Do you want to replace existing presets? Press Cancel to keep the old ones.", 2,
                                        [root, category, collection, mc](bool replace)
                                        {
                                            // Both lambdas hold the tree by value, which shares
                                            // its data and keeps it alive until this answer.
                                            const auto c = writeCollection(root, category, collection, replace);
                                            auto text = juce::String(c.imported) + " presets were imported from the collection";

                                            if (c.notUpdated > 0)
                                                text << "\n" << c.notUpdated << " presets were not updated.";

                                            if (c.refused > 0)
                                                text << "\n" << c.refused << " presets were refused: their paths lie outside the preset folder.";

                                            showMessageBox("Successful", text, 0, mc);
                                        },
                                        mc);
                    },
                    mc);
}
} // namespace mivo::PresetCollections

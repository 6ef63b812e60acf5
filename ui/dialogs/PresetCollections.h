#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
class MainController;

/** Moves many user presets at once: as clipboard text framed by "[START_PRESETS]" and
    "[END_PRESETS]", or as a ".mpa" collection file (a zlib-compressed "PresetCollection" tree).
    The browser's folder menu calls these with the user-preset root and the selected category
    (empty or missing: all presets). Message thread; every answer comes through the engine's boxes. */
namespace PresetCollections
{
inline constexpr const char* startTag = "[START_PRESETS]";
inline constexpr const char* endTag = "[END_PRESETS]";
inline constexpr const char* collectionExtension = ".mpa";

/** A collection larger than this when inflated is refused: the data comes from outside. */
inline constexpr size_t maxInflatedSize = 64 * 1024 * 1024;

/** Picks the file of the save (true) or open chooser instead of a person (tests); an empty
    file cancels. Installed for its lifetime. */
class ScopedChooserHook
{
public:
    using Hook = std::function<juce::File(bool saving)>;
    explicit ScopedChooserHook(Hook h);
    ~ScopedChooserHook();

private:
    Hook previous;
    JUCE_DECLARE_NON_COPYABLE(ScopedChooserHook)
};

/** Every ".preset" below the folder in the order the file system lists them (no hidden or dot files). */
juce::Array<juce::File> listPresetFiles(const juce::File& folder);

/** The collection of the category (or of the whole root) without asking; invalid, with the
    error in the result, when a preset cannot be read. */
juce::ValueTree buildCollection(const juce::File& root, const juce::File& category, juce::String& error);

/** The same collection as documents: a "PresetCollection" element holding each preset's parsed
    document with its "FilePath"; null when a preset cannot be read. Exports write this form. */
std::unique_ptr<juce::XmlElement> buildCollectionXml(const juce::File& root, const juce::File& category,
                                                     juce::String& error);

/** Asks first, then builds; onDone gets the tree (invalid when cancelled or failed). */
void createCollection(const juce::File& root, const juce::File& category, MainController* mc,
                      std::function<void(juce::ValueTree)> onDone);

/** The binary form: the tree's value-tree stream, zlib-compressed at level 9. */
juce::MemoryBlock toBinary(const juce::ValueTree& collection);

/** The same bytes for the collection as documents (those of the tree juce::ValueTree::fromXml makes of it). */
juce::MemoryBlock toBinary(const juce::XmlElement& collection);

/** Reads the binary form with bounds on the inflated size, counts and depth; invalid when it
    is no "PresetCollection". */
juce::ValueTree fromBinary(const void* data, size_t numBytes);

/** The clipboard text of a collection, and the collection of such a text (invalid when there
    are no tags or the payload is damaged). */
juce::String toClipboardText(const juce::ValueTree& collection);
juce::ValueTree fromClipboardText(const juce::String& text, bool& hasTags);

void exportToClipboard(const juce::File& root, const juce::File& category, MainController* mc);
void exportToFile(const juce::File& root, const juce::File& category, MainController* mc);
void importFromClipboard(const juce::File& root, const juce::File& category, MainController* mc);
void importFromFile(const juce::File& root, const juce::File& category, MainController* mc);

/** Asks, then writes every child as a preset below the root (or straight into the category).
    A path that would leave the root, or that names no ".preset", is refused and counted. */
void importCollection(const juce::File& root, const juce::File& category, const juce::ValueTree& collection,
                      MainController* mc);

/** The file a child's "FilePath" names below the root (or in the category), or an empty file
    when it would leave the folder or is no ".preset". */
juce::File getImportTarget(const juce::File& root, const juce::File& category, const juce::String& filePath);

struct ImportCounts
{
    int imported = 0;
    int notUpdated = 0;
    int refused = 0;
};

/** The writing step of an import, without questions. */
ImportCounts writeCollection(const juce::File& root, const juce::File& category, const juce::ValueTree& collection,
                             bool replaceExisting);
} // namespace PresetCollections
} // namespace mivo

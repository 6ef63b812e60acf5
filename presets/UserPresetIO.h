#pragma once

#include "presets/UserPresetContext.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace mivo
{
/** The user-preset file layer: ".preset" files in bank and category folders below a user-preset
    root, their notes, tags, required expansions and favourite ids, and the preset lists.

    A preset file is an XML document (UTF-8, "\n" line ends) with the root "Preset"; it is always
    replaced through a hidden temporary file, so a failed write keeps the old file.
*/
namespace UserPresetIO
{
inline constexpr const char* fileExtension = ".preset";
inline constexpr const char* currentVersion = "1.0.0";

/** Larger files are no presets: they are neither parsed nor written back. */
inline constexpr juce::int64 maxPresetFileSize = 64 * 1024 * 1024;

// Names ------------------------------------------------------------------------------------

/** Names longer than this (in characters, or in UTF-8 bytes so that the file name with its
    extension stays within the 255 bytes file systems allow) are refused. */
inline constexpr int maxNameLength = 128;
inline constexpr int maxNameBytes = 248;

/** Whether a typed name can name a preset file or a folder, and if not, why: the text tells
    the user what to change. */
juce::Result checkName(const juce::String& name);

/** The preset file for a name typed by a user or passed by a script: name + ".preset" in the
    folder. An empty file when checkName refuses the name (empty, a separator, "." or "..",
    control characters, too long), so no name reaches outside the folder. */
juce::File getPresetFileForName(const juce::File& folder, const juce::String& name);

/** A sub-folder (bank or category) for a user's name, with the same rules; empty when refused. */
juce::File getSubFolderForName(const juce::File& folder, const juce::String& name);

/** The name a user sees for a browser entry: a folder's whole name ("Bank 2.0"), a preset
    file's name without ".preset". */
juce::String getNameOfEntry(const juce::File& entry);

// Files ------------------------------------------------------------------------------------

/** The preset tree of the current state; invalid when there is no interface script processor. */
juce::ValueTree createPresetData(UserPresetContext& context);

/** Sets "RequiredExpansions" to the used expansions' names, each followed by ";", when there are any. */
void addRequiredExpansions(const UserPresetContext& context, juce::ValueTree& preset);

/** The document text of a preset file: header, empty line, element, final "\n". */
juce::String createFileText(const juce::XmlElement& preset);

/** Writes the element as a preset file through a hidden temporary file that then replaces the target. */
juce::Result writePresetFile(const juce::File& target, const juce::XmlElement& preset);

/** Reads and parses a preset file; nullptr when it is missing, too large or no XML. */
std::unique_ptr<juce::XmlElement> readPresetXml(const juce::File& file);

/** Writes the current state into the target without asking. The notes and tags of a file it
    replaces are kept. Only after a successful write are the current preset file set (with
    notify) and the listeners told; a failure leaves the old file as it was. */
juce::Result writeUserPreset(UserPresetContext& context, const juce::File& target, bool notify);

/** The save of the interface, the browser and the scripts: on the message thread an existing
    target is only replaced after the user said OK ("Confirm overwrite"); on other threads it is
    replaced at once. onDone gets the result: at once, or after the answer. */
void saveUserPreset(UserPresetContext& context, const juce::File& target, bool notify,
                    std::function<void(const juce::Result&)> onDone = {});

/** Reads the file and hands its tree to the user-preset handler; fails, changing nothing, when
    the file is no preset XML. */
juce::Result loadUserPreset(UserPresetContext& context, const juce::File& file);

/** Writes a packed "UserPresets" tree below the folder: "isDirectory" nodes become folders named
    by "FileName", the others preset files. Nodes whose names would leave the folder are skipped
    and reported in the result. */
juce::Result extractUserPresets(const juce::ValueTree& packed, const juce::File& folder);

/** Writes one "PresetFile" node as "FileName" + ".preset" in the folder. */
juce::Result writePresetFileNode(const juce::ValueTree& node, const juce::File& folder);

/** At the first start: when the root does not exist, creates it and extracts the embedded,
    dictionary-compressed "UserPresets" tree into it. An existing root is left alone. */
juce::Result extractEmbeddedUserPresets(const juce::MemoryBlock& compressedPresets, const juce::File& root);

// Attributes ---------------------------------------------------------------------------------

/** The id under which a preset's favourite flag is stored: its path from the folder three
    levels up, with separators and "'" made "_" and blanks, "!", "+", "&" removed. Empty when
    the file is no ".preset" or the result has other characters than the allowed ones. */
juce::Identifier getPresetId(const juce::File& presetFile);

bool isFavorite(const juce::var& database, const juce::File& presetFile);
void setFavorite(juce::var& database, const juce::File& presetFile, bool shouldBeFavorite);

juce::String getNotes(const juce::File& presetFile);
juce::Result setNotes(const juce::File& presetFile, const juce::String& notes);

/** The "Tags" of the root element, split at ";" (empty pieces kept). Reads only the start of
    the file: it runs for every file of a listing. */
juce::StringArray getTags(const juce::File& presetFile);
juce::Result setTags(const juce::File& presetFile, const juce::StringArray& tags);

/** False only when the file's "RequiredExpansions" names an expansion that is not loaded. */
bool areRequiredExpansionsAvailable(const UserPresetContext& context, const juce::File& presetFile);

/** The raw text of an attribute of the file's root element, found without parsing the document;
    empty when there is none. Entities are resolved. */
juce::String readRootAttribute(const juce::File& presetFile, const juce::String& attributeName);

// Lists ------------------------------------------------------------------------------------

/** Removes hidden entries, dot files, files that are no ".preset" and, with a context, presets
    whose required expansions are missing. Folders stay. The order is kept. */
void filterPresetFiles(const UserPresetContext* context, juce::Array<juce::File>& files);

/** Sorts by full path, ignoring case. */
void sortPresetFiles(juce::Array<juce::File>& files);

/** The entries of a folder as the browser's columns show them: its folders (banks, categories)
    or its preset files, recursively on request; filtered and sorted. */
juce::Array<juce::File> listFolder(const juce::File& folder, bool listFolders, bool recursive,
                                   const UserPresetContext* context);

/** Every preset below the root, filtered and sorted: the list that next and previous step through. */
juce::Array<juce::File> getAllPresetFiles(const juce::File& root, const UserPresetContext* context);

/** Every ".preset" file below the root as its relative path without the extension, with "/"
    between folders ("Bank/Category/Name"), in the order the file system lists them. */
juce::StringArray getRelativePresetPaths(const juce::File& root);
} // namespace UserPresetIO
} // namespace mivo

#include "presets/UserPresetIO.h"

#include "toolkit/SafePaths.h"
#include "toolkit/compression/DictionaryProviders.h"
#include "toolkit/identifiers/EngineIdentifiers.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace mivo::UserPresetIO
{
namespace
{
const juce::Identifier versionId = IdentifierTable::get("Version");
const juce::Identifier requiredExpansionsId = IdentifierTable::get("RequiredExpansions");
const juce::Identifier notesId = IdentifierTable::get("Notes");
const juce::Identifier tagsId = IdentifierTable::get("Tags");
const juce::Identifier processorId = IdentifierTable::get("Processor");
const juce::Identifier macroControlsId = IdentifierTable::get("macro_controls");
const juce::Identifier fileNameId = IdentifierTable::get("FileName");
const juce::Identifier isDirectoryId = IdentifierTable::get("isDirectory");
const juce::Identifier favoriteId = IdentifierTable::get("Favorite");

/** The name a packed node gives its file or folder; only text names anything (JUCE cannot even
    print a NaN). */
juce::String packedNameOf(const juce::ValueTree& node)
{
    const auto& name = node[fileNameId];
    return name.isString() ? name.toString() : juce::String();
}

bool hasPresetExtension(const juce::File& f)
{
    return f.getFileExtension() == fileExtension;
}

juce::String joinTags(const juce::StringArray& tags)
{
    return tags.joinIntoString(";");
}

// Resolves the entities JUCE (or a hand-written file) may use in an attribute value. Works on
// the raw bytes, which must be valid UTF-8: a broken value is no value (empty).
juce::String unescapeAttributeBytes(const char* data, size_t size)
{
    if (!CheckedText::isValidUTF8(data, size))
        return {};

    const auto* amp = static_cast<const char*>(memchr(data, '&', size));

    if (amp == nullptr)
        return juce::String::fromUTF8(data, (int) size);

    juce::MemoryOutputStream out(size);
    size_t i = 0;

    while (i < size)
    {
        if (data[i] != '&')
        {
            out.writeByte(data[i++]);
            continue;
        }

        const auto* semicolon = static_cast<const char*>(memchr(data + i, ';', juce::jmin<size_t>(size - i, 13)));
        juce::juce_wchar decoded = 0;

        if (semicolon != nullptr)
        {
            const std::string_view entity(data + i + 1, (size_t) (semicolon - (data + i + 1)));

            if (entity == "amp")
                decoded = '&';
            else if (entity == "lt")
                decoded = '<';
            else if (entity == "gt")
                decoded = '>';
            else if (entity == "quot")
                decoded = '"';
            else if (entity == "apos")
                decoded = '\'';
            else if (entity.size() > 1 && entity[0] == '#')
            {
                const bool hex = entity[1] == 'x' || entity[1] == 'X';
                const auto digits = entity.substr(hex ? 2 : 1);
                uint32_t value = 0;
                const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
                const bool whole = !digits.empty() && parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();

                if (whole && value > 0 && value <= 0x10ffff && !(value >= 0xd800 && value <= 0xdfff))
                    decoded = (juce::juce_wchar) value;
            }
        }

        if (decoded == 0)
        {
            out.writeByte('&');
            ++i;
            continue;
        }

        char encoded[8] = {};
        const auto numBytes = juce::CharPointer_UTF8(encoded).getBytesRequiredFor(decoded);
        juce::CharPointer_UTF8(encoded).write(decoded);
        out.write(encoded, numBytes);
        i = (size_t) (semicolon - data) + 1;
    }

    return out.toUTF8();
}

enum class ScanResult
{
    found,
    notFound,
    needMoreData
};

// Finds an attribute of the root element in the leading bytes of an XML document without
// parsing the rest: the root start tag is all that listings need.
ScanResult scanRootAttribute(const char* data, size_t size, const char* name, size_t nameLength,
                             juce::String& value)
{
    size_t i = 0;

    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    auto findText = [&](const char* text, size_t from) -> size_t
    {
        const auto len = strlen(text);

        for (size_t k = from; k + len <= size; ++k)
            if (memcmp(data + k, text, len) == 0)
                return k;

        return size;
    };

    // Skip the declaration, comments, processing instructions and the doctype.
    for (;;)
    {
        while (i < size && data[i] != '<')
            ++i;

        if (i + 1 >= size)
            return i >= size ? ScanResult::notFound : ScanResult::needMoreData;

        const auto next = data[i + 1];

        if (next == '?')
        {
            auto end = findText("?>", i + 2);

            if (end >= size)
                return ScanResult::needMoreData;

            i = end + 2;
        }
        else if (next == '!')
        {
            if (i + 4 > size)
                return ScanResult::needMoreData;

            size_t end;

            if (memcmp(data + i, "<!--", 4) == 0)
            {
                end = findText("-->", i + 4);

                if (end >= size)
                    return ScanResult::needMoreData;

                i = end + 3;
                continue;
            }

            // A doctype may carry an internal subset in brackets.
            size_t k = i + 2;
            int brackets = 0;

            while (k < size && (data[k] != '>' || brackets > 0))
            {
                if (data[k] == '[')
                    ++brackets;
                else if (data[k] == ']')
                    --brackets;

                ++k;
            }

            if (k >= size)
                return ScanResult::needMoreData;

            i = k + 1;
        }
        else
        {
            break;
        }
    }

    // The root element's name.
    ++i;

    while (i < size && !isSpace(data[i]) && data[i] != '>' && data[i] != '/')
        ++i;

    for (;;)
    {
        while (i < size && isSpace(data[i]))
            ++i;

        if (i >= size)
            return ScanResult::needMoreData;

        if (data[i] == '>' || data[i] == '/')
            return ScanResult::notFound;

        const auto nameStart = i;

        while (i < size && !isSpace(data[i]) && data[i] != '=' && data[i] != '>' && data[i] != '/')
            ++i;

        const auto thisNameLength = i - nameStart;

        while (i < size && isSpace(data[i]))
            ++i;

        if (i >= size)
            return ScanResult::needMoreData;

        if (data[i] != '=')
            return ScanResult::notFound; // malformed: no reliable attribute follows

        ++i;

        while (i < size && isSpace(data[i]))
            ++i;

        if (i >= size)
            return ScanResult::needMoreData;

        const auto quote = data[i];

        if (quote != '"' && quote != '\'')
            return ScanResult::notFound;

        const auto valueStart = ++i;

        while (i < size && data[i] != quote)
            ++i;

        if (i >= size)
            return ScanResult::needMoreData;

        if (thisNameLength == nameLength && memcmp(data + nameStart, name, nameLength) == 0)
        {
            value = unescapeAttributeBytes(data + valueStart, i - valueStart);
            return ScanResult::found;
        }

        ++i;
    }
}

void sendSaved(UserPresetContext& context)
{
    context.sendPresetSaved(context.getCurrentPresetFile());
}

juce::Result checkTarget(const juce::File& target)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail("No preset file given");

    if (!hasPresetExtension(target))
        return juce::Result::fail("Not a preset file: " + target.getFullPathName());

    if (target.isDirectory())
        return juce::Result::fail("A folder is in the way: " + target.getFullPathName());

    return juce::Result::ok();
}
} // namespace

//==============================================================================
juce::Result checkName(const juce::String& name)
{
    const auto trimmed = name.trim();
    auto fail = [](const juce::String& why) { return juce::Result::fail(why); };

    if (trimmed.isEmpty())
        return fail("Enter a name");

    if (trimmed.containsAnyOf("/\\"))
        return fail("A name can't hold \"/\" or \"\\\": it would lead into another folder");

    if (trimmed == "." || trimmed == "..")
        return fail("\"" + trimmed + "\" is no name for a file");

    if (trimmed.startsWithChar('~'))
        return fail("A name can't start with \"~\"");

    for (auto c : trimmed)
        if (c < 0x20 || c == 0x7f)
            return fail("A name can't hold line breaks, tabs or other control characters");

    // Short enough to show in one line of the browser's dialog.
    if (trimmed.length() > maxNameLength)
        return fail("The name is too long (" + juce::String(trimmed.length()) + " characters): at most "
                    + juce::String(maxNameLength) + " fit");

    if ((int) trimmed.getNumBytesAsUTF8() > maxNameBytes)
        return fail("The name is too long for a file: use fewer accented letters or symbols");

    // The rules above are the ones of any folder entry, with the reasons spelled out.
    jassert(SafePaths::isSafeEntryName(trimmed));
    return juce::Result::ok();
}

juce::File getPresetFileForName(const juce::File& folder, const juce::String& name)
{
    if (folder.getFullPathName().isEmpty() || !SafePaths::isSafeEntryName(name) || checkName(name).failed())
        return {};

    return folder.getChildFile(name.trim() + fileExtension);
}

juce::File getSubFolderForName(const juce::File& folder, const juce::String& name)
{
    if (folder.getFullPathName().isEmpty() || !SafePaths::isSafeEntryName(name) || checkName(name).failed())
        return {};

    return folder.getChildFile(name.trim());
}

juce::String getNameOfEntry(const juce::File& entry)
{
    return entry.isDirectory() ? entry.getFileName() : entry.getFileNameWithoutExtension();
}

//==============================================================================
juce::ValueTree createPresetData(UserPresetContext& context)
{
    if (!context.hasInterfaceProcessor())
        return {};

    juce::ValueTree preset(UserPresetStateIds::Preset);

    if (context.isUsingCustomDataModel())
    {
        context.exportStateManagers(preset, UserPresetStateIds::CustomJSON);
    }
    else
    {
        auto content = context.exportInterfaceContent();

        if (content.isValid())
        {
            content.setProperty(processorId, context.getInterfaceProcessorId(), nullptr);
            preset.appendChild(content, nullptr);
        }
    }

    context.exportStateManagers(preset, UserPresetStateIds::Modules);
    context.exportStateManagers(preset, UserPresetStateIds::MidiAutomation);
    context.exportStateManagers(preset, UserPresetStateIds::MPEData);

    preset.setProperty(versionId, currentVersion, nullptr);

    addRequiredExpansions(context, preset);

    if (context.hasFrontendMacros())
    {
        auto macros = context.exportMacroControls();

        if (macros.isValid())
            preset.appendChild(macros, nullptr);
    }

    context.exportStateManagers(preset, UserPresetStateIds::AdditionalStates);
    return preset;
}

void addRequiredExpansions(const UserPresetContext& context, juce::ValueTree& preset)
{
    if (!context.areExpansionsEnabled())
        return;

    juce::String names;

    for (auto& e : context.getLoadedExpansions())
        if (e.useCount != 0)
            names << e.name << ";";

    if (names.isNotEmpty())
        preset.setProperty(requiredExpansionsId, names, nullptr);
}

juce::String createFileText(const juce::XmlElement& preset)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    format.newLineChars = "\n";
    return preset.toString(format);
}

juce::Result writePresetFile(const juce::File& target, const juce::XmlElement& preset)
{
    auto check = checkTarget(target);

    if (check.failed())
        return check;

    if (!target.getParentDirectory().createDirectory())
        return juce::Result::fail("Can't create the folder " + target.getParentDirectory().getFullPathName());

    const auto text = createFileText(preset).removeCharacters("\r");
    const auto numBytes = text.getNumBytesAsUTF8();

    // Hidden, so that a listing running meanwhile never shows it as a preset.
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out(temp.getFile());

        if (!out.openedOk())
            return juce::Result::fail("Can't write " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());

        const bool written = out.write(text.toRawUTF8(), numBytes);
        out.flush();

        if (!written || out.getStatus().failed())
            return juce::Result::fail("Can't write " + target.getFullPathName());
    }

    // A short write (a full disk, a size limit) is not always reported by the stream.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return juce::Result::fail("Can't write " + target.getFullPathName() + " completely");

    if (!temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("Can't replace " + target.getFullPathName());

    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> readPresetXml(const juce::File& file)
{
    CheckedText::Limits limits;
    limits.maxBytes = (size_t) maxPresetFileSize;

    // Only a complete document is a preset: JUCE alone would take "<Preset" as an empty one.
    return CheckedText::parseXmlFile(file, limits);
}

juce::Result writeUserPreset(UserPresetContext& context, const juce::File& target, bool notify)
{
    auto check = checkTarget(target);

    if (check.failed())
        return check;

    auto preset = createPresetData(context);

    if (!preset.isValid())
        return juce::Result::fail("There is no interface script to save a preset from");

    // The notes and tags of the replaced file travel into the new one, taken verbatim from the
    // parsed attributes so that escaped characters stay as they were.
    if (auto old = readPresetXml(target))
    {
        auto notes = old->getStringAttribute(notesId);
        auto tags = old->getStringAttribute(tagsId);

        if (notes.isNotEmpty())
            preset.setProperty(notesId, notes, nullptr);

        if (tags.isNotEmpty())
            preset.setProperty(tagsId, tags, nullptr);
    }

    auto xml = ValueTreeConverters::createFiniteXml(preset);

    if (xml == nullptr)
        return juce::Result::fail("Can't convert the preset to XML");

    auto result = writePresetFile(target, *xml);

    if (result.failed())
        return result;

    if (notify)
    {
        context.setCurrentPresetFile(target);
        context.sendPresetListChanged();
    }

    sendSaved(context);
    return result;
}

void saveUserPreset(UserPresetContext& context, const juce::File& target, bool notify,
                    std::function<void(const juce::Result&)> onDone)
{
    auto finish = [onDone](const juce::Result& r)
    {
        if (onDone)
            onDone(r);
    };

    if (target.existsAsFile() && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        juce::WeakReference<UserPresetContext> weak(&context);

        context.askOkCancel("Confirm overwrite",
                            "Do you want to overwrite the preset (Press cancel to create a new user preset?", 2,
                            [weak, target, notify, finish](bool ok)
                            {
                                if (!ok)
                                {
                                    finish(juce::Result::fail("Cancelled"));
                                    return;
                                }

                                if (weak == nullptr)
                                {
                                    finish(juce::Result::fail("The instrument was closed before saving"));
                                    return;
                                }

                                finish(writeUserPreset(*weak, target, notify));
                            });
        return;
    }

    finish(writeUserPreset(context, target, notify));
}

juce::Result loadUserPreset(UserPresetContext& context, const juce::File& file)
{
    auto xml = readPresetXml(file);

    if (xml == nullptr)
        return juce::Result::fail("Not a preset file: " + file.getFullPathName());

    auto tree = juce::ValueTree::fromXml(*xml);

    context.logMessage("### Loading user preset " + file.getFileNameWithoutExtension() + "\n");

    if (!tree.isValid())
        return juce::Result::fail("Not a preset file: " + file.getFullPathName());

    context.setCurrentPresetFile(file);
    context.loadPresetTree(tree, true);
    return juce::Result::ok();
}

juce::Result extractUserPresets(const juce::ValueTree& packed, const juce::File& folder)
{
    juce::StringArray errors;

    for (auto child : packed)
    {
        auto name = packedNameOf(child);

        if ((bool) child[isDirectoryId])
        {
            auto sub = getSubFolderForName(folder, name);

            if (sub == juce::File())
            {
                errors.add("Skipped the folder name " + name.quoted());
                continue;
            }

            if (!sub.createDirectory())
            {
                errors.add("Can't create " + sub.getFullPathName());
                continue;
            }

            auto r = extractUserPresets(child, sub);

            if (r.failed())
                errors.add(r.getErrorMessage());
        }
        else
        {
            auto r = writePresetFileNode(child, folder);

            if (r.failed())
                errors.add(r.getErrorMessage());
        }
    }

    return errors.isEmpty() ? juce::Result::ok() : juce::Result::fail(errors.joinIntoString("\n"));
}

juce::Result writePresetFileNode(const juce::ValueTree& node, const juce::File& folder)
{
    auto name = packedNameOf(node);
    auto target = getPresetFileForName(folder, name);

    if (target == juce::File())
        return juce::Result::fail("Skipped the preset name " + name.quoted());

    auto preset = node.getChild(0);

    if (!preset.isValid())
        return juce::Result::fail("No preset data for " + name.quoted());

    auto xml = ValueTreeConverters::createFiniteXml(preset);

    if (xml == nullptr)
        return juce::Result::fail("Can't convert " + name.quoted() + " to XML");

    return writePresetFile(target, *xml);
}

juce::Result extractEmbeddedUserPresets(const juce::MemoryBlock& compressedPresets, const juce::File& root)
{
    if (root.getFullPathName().isEmpty())
        return juce::Result::fail("No user preset folder");

    if (root.exists())
        return juce::Result::ok();

    // Expanded before the folder is made: a broken stream then leaves no empty folder behind
    // that would stop the next start from trying again.
    juce::ValueTree packed;
    zstd::ZCompressor<UserPresetDictionaryProvider> compressor;
    auto r = compressor.expand(compressedPresets, packed);

    if (r.failed())
        return r;

    if (!packed.hasType("UserPresets"))
        return juce::Result::fail("The embedded user presets are no \"UserPresets\" tree");

    if (!root.createDirectory())
        return juce::Result::fail("Can't create " + root.getFullPathName());

    return extractUserPresets(packed, root);
}

//==============================================================================
juce::Identifier getPresetId(const juce::File& presetFile)
{
    if (!hasPresetExtension(presetFile))
        return {};

    auto top = presetFile.getParentDirectory().getParentDirectory().getParentDirectory();
    auto path = presetFile.getRelativePathFrom(top);

    if (path.contains(fileExtension))
        path = path.upToFirstOccurrenceOf(fileExtension, false, false);

    path = path.replaceCharacters("/\\'", "___").removeCharacters(" \t!+&");

    if (path.isEmpty() || !path.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%"))
        return {};

    return juce::Identifier(path);
}

bool isFavorite(const juce::var& database, const juce::File& presetFile)
{
    if (!presetFile.existsAsFile() || !presetFile.hasFileExtension(fileExtension) || !database.isObject())
        return false;

    auto id = getPresetId(presetFile);

    if (id.isNull())
        return false;

    auto entry = database.getProperty(id, {});

    if (!entry.isObject())
        return false;

    return (bool) entry.getProperty(favoriteId, false);
}

void setFavorite(juce::var& database, const juce::File& presetFile, bool shouldBeFavorite)
{
    auto* object = database.getDynamicObject();
    auto id = getPresetId(presetFile);

    if (object == nullptr || id.isNull())
        return;

    auto entry = object->getProperty(id);

    if (auto* e = entry.getDynamicObject())
    {
        e->setProperty(favoriteId, shouldBeFavorite);
        return;
    }

    auto* fresh = new juce::DynamicObject();
    fresh->setProperty(favoriteId, shouldBeFavorite);
    object->setProperty(id, juce::var(fresh));
}

juce::String getNotes(const juce::File& presetFile)
{
    if (auto xml = readPresetXml(presetFile))
        return xml->getStringAttribute(notesId);

    return {};
}

namespace
{
juce::Result rewriteRootAttribute(const juce::File& presetFile, const juce::Identifier& id, const juce::String& value)
{
    auto xml = readPresetXml(presetFile);

    if (xml == nullptr)
        return juce::Result::fail("Not a preset file: " + presetFile.getFullPathName());

    // JUCE replaces an existing attribute in place and appends a new one.
    xml->setAttribute(id, value);
    return writePresetFile(presetFile, *xml);
}
} // namespace

juce::Result setNotes(const juce::File& presetFile, const juce::String& notes)
{
    return rewriteRootAttribute(presetFile, notesId, notes);
}

juce::Result setTags(const juce::File& presetFile, const juce::StringArray& tags)
{
    return rewriteRootAttribute(presetFile, tagsId, joinTags(tags));
}

namespace
{
// Without the existence check: the listings already know their entries are files.
juce::String scanFileForRootAttribute(const juce::File& presetFile, const juce::String& attributeName)
{
    juce::FileInputStream in(presetFile);

    if (!in.openedOk())
        return {};

    const auto name = attributeName.toStdString();
    const auto total = in.getTotalLength();
    juce::MemoryBlock data;
    size_t chunk = 4096;

    // The root's start tag is near the top; read more only while it is not complete yet.
    for (;;)
    {
        const auto wanted = (size_t) juce::jmin<juce::int64>((juce::int64) chunk, total - (juce::int64) data.getSize());
        bool endOfData = wanted == 0;

        if (wanted > 0)
        {
            const auto oldSize = data.getSize();
            data.setSize(oldSize + wanted);
            auto numRead = in.read(static_cast<char*>(data.getData()) + oldSize, (int) wanted);
            data.setSize(oldSize + (size_t) juce::jmax(0, numRead));
            endOfData = numRead <= 0;
        }

        juce::String value;
        auto r = scanRootAttribute(static_cast<const char*>(data.getData()), data.getSize(), name.c_str(),
                                   name.size(), value);

        if (r == ScanResult::found)
            return value;

        if (r == ScanResult::notFound || endOfData || in.isExhausted() || (juce::int64) data.getSize() >= juce::jmin(total, maxPresetFileSize))
            return {};

        chunk *= 2;
    }
}

bool requiredExpansionsAreLoaded(const UserPresetContext& context, const juce::File& presetFile)
{
    auto text = scanFileForRootAttribute(presetFile, requiredExpansionsId.toString());

    if (text.isEmpty())
        return true;

    auto required = juce::StringArray::fromTokens(text, ";", "");
    required.removeEmptyStrings(false);

    for (auto& e : context.getLoadedExpansions())
    {
        auto index = required.indexOf(e.name);

        if (index != -1)
            required.remove(index);
    }

    return required.isEmpty();
}

bool isListedFile(const juce::File& f, bool isHidden)
{
    return !isHidden && !f.getFileName().startsWithChar('.') && hasPresetExtension(f);
}

// A listing that takes the entry types from the directory walk instead of asking the file
// system again for every entry.
juce::Array<juce::File> collect(const juce::File& folder, int whatToLookFor, bool recursive, const juce::String& wildcard,
                                const UserPresetContext* context)
{
    juce::Array<juce::File> files;

    if (!folder.isDirectory())
        return files;

    const bool checkExpansions = context != nullptr && context->areExpansionsEnabled();

    for (auto& entry : juce::RangedDirectoryIterator(folder, recursive, wildcard, whatToLookFor | juce::File::ignoreHiddenFiles))
    {
        auto f = entry.getFile();

        if (!entry.isDirectory())
        {
            if (!isListedFile(f, entry.isHidden()))
                continue;

            if (checkExpansions && !requiredExpansionsAreLoaded(*context, f))
                continue;
        }

        files.add(f);
    }

    sortPresetFiles(files);
    return files;
}
} // namespace

juce::String readRootAttribute(const juce::File& presetFile, const juce::String& attributeName)
{
    if (!presetFile.existsAsFile())
        return {};

    return scanFileForRootAttribute(presetFile, attributeName);
}

juce::StringArray getTags(const juce::File& presetFile)
{
    if (!presetFile.existsAsFile())
        return {};

    auto text = readRootAttribute(presetFile, tagsId.toString());

    if (text.isEmpty())
        return {};

    return juce::StringArray::fromTokens(text, ";", "");
}

bool areRequiredExpansionsAvailable(const UserPresetContext& context, const juce::File& presetFile)
{
    if (!context.areExpansionsEnabled() || presetFile.isDirectory() || !presetFile.existsAsFile())
        return true;

    return requiredExpansionsAreLoaded(context, presetFile);
}

//==============================================================================
void filterPresetFiles(const UserPresetContext* context, juce::Array<juce::File>& files)
{
    files.removeIf(
        [context](const juce::File& f)
        {
            if (!f.isDirectory())
            {
                // JUCE on Linux calls only dot files hidden; a missing file counts as hidden too.
                if (!f.exists() || !isListedFile(f, f.isHidden()))
                    return true;
            }

            return context != nullptr && !areRequiredExpansionsAvailable(*context, f);
        });
}

void sortPresetFiles(juce::Array<juce::File>& files)
{
    // Compare upper-cased paths made once, not per comparison.
    std::vector<std::pair<juce::String, juce::File>> keyed;
    keyed.reserve((size_t) files.size());

    for (auto& f : files)
        keyed.emplace_back(f.getFullPathName().toUpperCase(), f);

    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });

    for (int i = 0; i < files.size(); ++i)
        files.getReference(i) = keyed[(size_t) i].second;
}

juce::Array<juce::File> listFolder(const juce::File& folder, bool listFolders, bool recursive,
                                   const UserPresetContext* context)
{
    return collect(folder, listFolders ? juce::File::findDirectories : juce::File::findFiles, recursive, "*", context);
}

juce::Array<juce::File> getAllPresetFiles(const juce::File& root, const UserPresetContext* context)
{
    return collect(root, juce::File::findFiles, true, juce::String("*") + fileExtension, context);
}

juce::StringArray getRelativePresetPaths(const juce::File& root)
{
    juce::StringArray paths;

    if (!root.isDirectory())
        return paths;

    for (const auto& entry : juce::RangedDirectoryIterator(root, true, juce::String("*") + fileExtension, juce::File::findFiles))
    {
        const auto relative = entry.getFile().getRelativePathFrom(root);
        paths.add(relative.upToFirstOccurrenceOf(fileExtension, false, false).replaceCharacter('\\', '/'));
    }

    return paths;
}
} // namespace mivo::UserPresetIO

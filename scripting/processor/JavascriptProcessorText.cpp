// Script text as one piece: splitting into callbacks, joining, includes, external scripts and
// the script state in module trees.
#include "scripting/processor/JavascriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include "controller/files/FrontendHandler.h"
#include "controller/settings/SettingIds.h"
#include "modules/core/Processor.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "toolkit/text/CheckedText.h"

#include <cstring>
#include <mutex>
#include <regex>
#include <string_view>
#include <vector>

namespace mivo
{
using JP = JavascriptProcessor;

namespace
{
const juce::String externalScriptTag = "{EXTERNAL_SCRIPT}";
const juce::String globalFolderTag = "{GLOBAL_SCRIPT_FOLDER}";
constexpr int maxIncludeDepth = 64;

/** Searches the UTF-8 bytes: a whole character sequence is found where its bytes are, and
    the byte search does not decode every character of a long script as juce::String's does. */
// A text's bytes end at its terminator, so the library's string length finds their count, many
// times faster than counting them character by character.
std::string_view bytesOf(const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    return { bytes, std::strlen(bytes) };
}

juce::String textOf(std::string_view bytes)
{
    return juce::String(juce::CharPointer_UTF8(bytes.data()), juce::CharPointer_UTF8(bytes.data() + bytes.size()));
}

juce::String getHeader(const JP::SnippetDocument& s)
{
    return "function " + s.getCallbackName().toString() + "(";
}

/** The parts of the last few long texts split, by the storage of the text and the headers
    looked for: every instance of a plug-in loads the same interface script, whose onInit part
    would otherwise be copied once more for each. An entry holds its text, so that storage stays
    this text while the entry names it; the parts it hands out are shared, never changed. */
class SplitMemo
{
public:
    /** Texts shorter than this are split each time: copying them costs less than keeping them. */
    static constexpr size_t minBytes = 2048;

    bool find(const juce::String& text, const juce::StringArray& headers, juce::StringArray& parts)
    {
        const std::lock_guard<std::mutex> sl(lock);

        for (const auto& e : entries)
        {
            if (e.text.getCharPointer() == text.getCharPointer() && e.headers == headers)
            {
                parts = e.parts;
                return true;
            }
        }

        return false;
    }

    void add(const juce::String& text, const juce::StringArray& headers, const juce::StringArray& parts)
    {
        const std::lock_guard<std::mutex> sl(lock);

        if (entries.size() == maxEntries)
            entries.erase(entries.begin());

        entries.push_back({ text, headers, parts });
    }

    static SplitMemo& get()
    {
        static SplitMemo memo;
        return memo;
    }

private:
    struct Entry
    {
        juce::String text;
        juce::StringArray headers, parts;
    };

    static constexpr size_t maxEntries = 4;
    std::mutex lock;
    std::vector<Entry> entries;
};

/** A file's text when it is a file of sensible size; empty otherwise. */
juce::String readScriptFile(const juce::File& f)
{
    if (! f.existsAsFile() || f.getSize() > JP::maxEncodedScriptBytes)
        return {};

    juce::String text;

    if (CheckedText::readTextFile(f, text).wasOk())
        return text;

    // JUCE's reader would keep broken bytes, and the tokeniser would read past the text's end.
    juce::MemoryBlock bytes;

    if (! f.loadFileAsData(bytes))
        return {};

    const auto* raw = static_cast<const uint8_t*>(bytes.getData());

    if (bytes.getSize() >= 2 && ((raw[0] == 0xff && raw[1] == 0xfe) || (raw[0] == 0xfe && raw[1] == 0xff)))
        return juce::String::createStringFromData(bytes.getData(), (int) bytes.getSize());

    return CheckedText::decodeUTF8Leniently(bytes.getData(), bytes.getSize());
}
} // namespace

juce::String JP::getDeviceTypeName(int index)
{
    static const char* const names[] = { "Desktop", "iPad", "iPadAUv3", "iPhone", "iPhoneAUv3" };

    if (index == -1)
        index = 0; // the engine always runs as the desktop type

    return juce::isPositiveAndBelow(index, 5) ? juce::String(names[index]) : juce::String();
}

juce::File JP::getScriptsFolder() const
{
    if (controller == nullptr)
        return {};

    auto& handler = controller->getProjectHandler();
    const auto folder = handler.getSubDirectory(FileHandlerBase::Scripts);

    // The plug-in keeps no folder list of its own: "Scripts/" sits in its root folder.
    return folder != juce::File() ? folder : handler.getRootFolder().getChildFile("Scripts");
}

// Split and join ---------------------------------------------------------------------------

bool JP::splitScriptIntoSnippets(const juce::String& text)
{
    const int n = getNumSnippets();

    if (n < 2)
    {
        if (auto* s = getSnippet(0))
            s->replaceText(text);

        return true;
    }

    // Measured once: counting the bytes of a long script walks all of it.
    const auto all = bytesOf(text);

    juce::StringArray headers, parts;

    for (int i = 0; i < n; ++i)
        headers.add(getHeader(*getSnippet(i)));

    const bool memoised = all.size() >= SplitMemo::minBytes;

    if (memoised && SplitMemo::get().find(text, headers, parts))
    {
        for (int i = 0; i < n; ++i)
            getSnippet(i)->replaceText(parts[i]);

        return true;
    }

    for (int i = 0; i < n; ++i)
        parts.add({});

    // Byte offsets into the text: the rest is its first restLength bytes. The headers are looked
    // for from the end, where the callbacks stand: searched from the start, each walked the whole
    // onInit text. No snippet changes before every header was found: a text that lacks one must
    // not leave a mix of the new and the old script behind.
    auto rest = all;

    for (int k = n - 1; k >= 1; --k)
    {
        const auto& header = headers.getReference(k);
        const auto h = bytesOf(header);
        const auto p = h.empty() ? std::string_view::npos : rest.rfind(h);

        if (p != std::string_view::npos)
        {
            parts.set(k, textOf(rest.substr(p)));
            rest = rest.substr(0, p);
            continue;
        }

        if (all.find(h) == std::string_view::npos)
        {
            const juce::String message = "The script you are trying to load is not a valid MIVO script file.\nThe callback "
                                         + header + " is not defined.";
            reportScriptError(message);

            if (isMessageThread() && controller != nullptr)
                controller->showMessageBox("Invalid script", message, 3);

            reportScriptError(getSnippet(k)->getCallbackName().toString() + " could not be parsed!");
            return false;
        }

        // The header stands only inside a later callback's text.
        parts.set(k, textOf(rest));
    }

    parts.set(0, textOf(rest));

    if (memoised)
        SplitMemo::get().add(text, headers, parts);

    for (int i = 0; i < n; ++i)
        getSnippet(i)->replaceText(parts[i]);

    return true;
}

void JP::joinSnippets(juce::String& target, const juce::String& separator) const
{
    for (int i = 0; i < getNumSnippets(); ++i)
    {
        auto* s = getSnippet(i);

        // The text as it stands: a saved state gives back what was restored, byte for byte.
        auto code = s->isActive() ? s->getSnippetText() : const_cast<SnippetDocument*>(s)->getEditedText();

        for (auto& p : preprocessors)
            p(s->getCallbackName(), code);

        target << code << separator;
    }
}

juce::String JP::getScriptWithIncludes() const
{
    juce::String joined;
    joinSnippets(joined, "\n");
    juce::StringArray included;
    return inlineIncludes(joined, included);
}

juce::String JP::inlineIncludes(const juce::String& text, juce::StringArray& included) const
{
    if (included.size() > maxIncludeDepth * 16)
        return text;

    static const std::regex includeStatement(R"re(include\("(\{GLOBAL_SCRIPT_FOLDER\})?([A-Za-z0-9_/\s]+\.[A-Za-z0-9_]+)"\);)re");

    struct Statement
    {
        juce::String whole, fileName;
        bool global;
    };

    juce::Array<Statement> statements;
    const std::string source = text.toStdString();

    for (auto it = std::sregex_iterator(source.begin(), source.end(), includeStatement); it != std::sregex_iterator(); ++it)
        statements.add({ juce::String((*it)[0].str()), juce::String((*it)[2].str()), (*it)[1].matched });

    if (statements.isEmpty())
        return text;

    const juce::File globalFolder(controller != nullptr ? controller->getGlobalSetting(ScriptingSettingIds::GlobalScriptPath).toString() : juce::String());

    juce::StringArray replacements;

    for (auto& st : statements)
    {
        juce::File f;

        if (st.global)
            f = juce::File::isAbsolutePath(globalFolder.getFullPathName()) ? globalFolder.getChildFile(st.fileName) : juce::File();
        else if (juce::File::isAbsolutePath(st.fileName))
            f = juce::File(st.fileName);
        else
            f = getScriptsFolder().getChildFile(st.fileName);

        const auto path = f.getFullPathName();

        if (path.isEmpty() || included.contains(path))
        {
            replacements.add({});
            continue;
        }

        included.add(path);
        auto body = inlineIncludes(readScriptFile(f), included);
        const auto tag = st.global ? globalFolderTag + st.fileName : st.fileName;
        replacements.add("\n//{BEGIN}" + tag + "\n" + body + "\n//{END}" + tag + "\n");
    }

    auto result = text;

    for (int i = 0; i < statements.size(); ++i)
        result = result.replace(statements[i].whole, replacements[i]);

    return result;
}

// External scripts -------------------------------------------------------------------------

void JP::loadExternalScript(const juce::String& reference, bool compileNow)
{
    if (reference.isEmpty())
        return;

    externalFileReference = reference;
    const auto content = controller != nullptr ? controller->getEmbeddedScriptContent(reference) : juce::String();

    if (reference.endsWith(".cjs"))
        splitEncodedScript(content);
    else
        splitScriptIntoSnippets(content);

    if (compileNow)
        compileScript();

    if (auto* p = asProcessor())
        p->sendChangeMessage();
}

bool JP::splitEncodedScript(const juce::String& encoded)
{
    // "<byte count>.<base 64>": the count is checked against the text before JUCE trusts it.
    const int dot = encoded.indexOfChar('.');

    if (dot <= 0 || ! encoded.substring(0, dot).containsOnly("0123456789"))
    {
        reportScriptError("The encoded script is not valid: no byte count");
        return false;
    }

    const auto numBytes = encoded.substring(0, dot).getLargeIntValue();
    const auto numEncoded = (juce::int64) encoded.length() - dot - 1;

    if (numBytes <= 0 || numBytes > maxEncodedScriptBytes || numBytes > numEncoded * 3 / 4 + 3 || numBytes * 4 / 3 > numEncoded + 3)
    {
        reportScriptError("The encoded script is not valid: its byte count does not fit its data");
        return false;
    }

    juce::MemoryBlock mb;

    if (! mb.fromBase64Encoding(encoded))
    {
        reportScriptError("The encoded script is not valid: bad base-64 data");
        return false;
    }

    juce::MemoryInputStream compressed(mb, false);
    juce::GZIPDecompressorInputStream inflater(&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryOutputStream text;
    char chunk[8192];

    for (;;)
    {
        const int n = inflater.read(chunk, (int) sizeof(chunk));

        if (n <= 0)
            break;

        if (text.getDataSize() + (size_t) n > (size_t) maxDecodedScriptBytes)
        {
            reportScriptError("The encoded script is not valid: it expands beyond 64 MB");
            return false;
        }

        text.write(chunk, (size_t) n);
    }

    if (text.getDataSize() == 0)
    {
        reportScriptError("The encoded script is not valid: no script text");
        return false;
    }

    return splitScriptIntoSnippets(text.toUTF8());
}

// Script state -----------------------------------------------------------------------------

void JP::saveScriptState(juce::ValueTree& tree) const
{
    juce::String script;

    if (externalFileReference.isNotEmpty())
        script = externalScriptTag + externalFileReference;
    else
        joinSnippets(script, {});

    tree.addChild(uiData.createCopy(), -1, nullptr);
    tree.setProperty(MIVO_STATIC_ID("Script"), script, nullptr);
}

void JP::restoreScriptState(const juce::ValueTree& tree)
{
    const auto script = tree.getProperty(MIVO_STATIC_ID("Script"), "").toString();
    const auto older = tree.getChildWithName(MIVO_STATIC_ID("ContentProperties"));
    const auto current = tree.getChildWithName(MIVO_STATIC_ID("UIData"));

    if (older.isValid())
    {
        uiData = juce::ValueTree(MIVO_STATIC_ID("UIData"));
        auto properties = older.createCopy();
        properties.setProperty(MIVO_STATIC_ID("DeviceType"), "Desktop", nullptr);
        uiData.addChild(properties, -1, nullptr);
        applyContentProperties(properties);
    }

    if (current.isValid())
    {
        uiData = current.createCopy();
        applyContentProperties(getDeviceContentProperties(-1));
    }

    if (script.startsWith(externalScriptTag))
        loadExternalScript(script.fromFirstOccurrenceOf(externalScriptTag, false, false), false);
    else
        splitScriptIntoSnippets(script);

    auto* p = asProcessor();

    if (p == nullptr || p->findParentProcessor(true) == nullptr)
        return;

    if (controller->isBuildingModuleTree())
    {
        // The preset loader compiles every script afterwards; that compilation restores these.
        setStoredContentValues(tree.getChildWithName(MIVO_STATIC_ID("Content")));
        restoredValuesPending = true;
        return;
    }

    compileScript();
}

juce::ValueTree JP::getDeviceContentProperties(int deviceIndex) const
{
    const auto name = getDeviceTypeName(deviceIndex);
    auto child = uiData.getChildWithProperty(MIVO_STATIC_ID("DeviceType"), name);

    if (! child.isValid())
        child = uiData.getChildWithProperty(MIVO_STATIC_ID("DeviceType"), "Desktop");

    if (! child.isValid())
        child = uiData.getChild(0);

    return child;
}
} // namespace mivo

#include "scripting/interpreter/wrappers/FileAndDownloadWrappers.h"

#include "controller/files/FileHandlerBase.h"
#include "scripting/interpreter/builtins/StringClass.h"
#include "scripting/interpreter/data/ScriptValueTreeConverters.h"
#include "scripting/interpreter/wrappers/ProcessLauncher.h"
#include "toolkit/text/CheckedText.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <sys/stat.h>

namespace mivo
{
using juce::var;

namespace
{
ScriptFileObject* asFile(ApiClass* a)
{
    return dynamic_cast<ScriptFileObject*>(a);
}

/** Runs f with the file object, or answers fallback for a null object. */
template <typename F>
var withFile(ApiClass* a, var fallback, F&& f)
{
    if (auto* o = asFile(a))
        return f(*o, o->file);

    return fallback;
}

/** The read-only attribute: no write permission bit. Unlike an access test, this does not
    depend on who runs the engine (every file is writable for root). */
bool isReadOnly(const juce::File& f)
{
    struct stat info;

    if (::stat(f.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool moveOrCopy(ScriptFileObject& o, const var& target, bool move)
{
    auto* t = ScriptFileObject::fromVar(target);

    if (t == nullptr)
    {
        reportScriptError("target is not a file");
        return false;
    }

    return move ? o.file.moveFileTo(t->file) : o.file.copyFileTo(t->file);
}
} // namespace

ScriptFileObject::ScriptFileObject(ScriptEngineOwner* owner, const juce::File& f) : ConstScriptingObject(owner, 4), file(f)
{
    addConstant("FullPath", FullPath);
    addConstant("NoExtension", NoExtension);
    addConstant("Extension", Extension);
    addConstant("Filename", Filename);

    addFunction0("getParentDirectory", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto& f) { return o.makeFile(f.getParentDirectory()); }); });
    addFunction1("getChildFile", [](ApiClass* a, var name) {
        return withFile(a, {}, [&](auto& o, auto& f) { return o.makeFile(f.getChildFile(name.toString())); });
    });
    addFunction0("getSize", [](ApiClass* a) { return withFile(a, 0, [](auto&, auto& f) { return var(f.getSize()); }); });
    addFunction0("getHash", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto&) { return var(o.getHash()); }); });
    addFunction0("isFile", [](ApiClass* a) { return withFile(a, false, [](auto&, auto& f) { return var(f.existsAsFile()); }); });
    addFunction0("isDirectory", [](ApiClass* a) { return withFile(a, false, [](auto&, auto& f) { return var(f.isDirectory()); }); });
    addFunction0("getBytesFreeOnVolume", [](ApiClass* a) { return withFile(a, 0, [](auto&, auto& f) { return var(f.getBytesFreeOnVolume()); }); });
    addFunction1("setExecutePermission", [](ApiClass*, var) { return var(false); });
    addFunction1("startAsProcess", [](ApiClass* a, var parameters) {
        return withFile(a, false, [&](auto&, auto& f) { return var(ProcessLauncher::startAsProcess(f, parameters.toString())); });
    });
    addFunction0("deleteFileOrDirectory", [](ApiClass* a) {
        return withFile(a, false, [](auto&, auto& f) { return var(f.exists() && (f.isDirectory() ? f.deleteRecursively() : f.deleteFile())); });
    });
    addFunction0("hasWriteAccess", [](ApiClass* a) {
        return withFile(a, false, [](auto&, auto& f) {
            return var(f.getFullPathName().isEmpty() || ! f.exists() || f.isDirectory() || ! isReadOnly(f));
        });
    });
    addFunction0("loadAsString", [](ApiClass* a) { return withFile(a, {}, [](auto&, auto& f) { return var(f.loadFileAsString()); }); });
    addFunction1("move", [](ApiClass* a, var target) { return withFile(a, false, [&](auto& o, auto&) { return var(moveOrCopy(o, target, true)); }); });
    addFunction1("copy", [](ApiClass* a, var target) { return withFile(a, false, [&](auto& o, auto&) { return var(moveOrCopy(o, target, false)); }); });
    addFunction0("show", [](ApiClass* a) {
        return withFile(a, var::undefined(), [](auto&, auto& f) {
            juce::MessageManager::callAsync([f] { ProcessLauncher::revealToUser(f); });
            return var::undefined();
        });
    });
    // Paths compare as the file system does: case-sensitive on this platform.
    addFunction2("isChildOf", [](ApiClass* a, var other, var checkSubdirectories) {
        return withFile(a, false, [&](auto&, auto& f) {
            auto* o = ScriptFileObject::fromVar(other);

            if (o == nullptr)
                return var(false);

            return var((bool) checkSubdirectories ? f.isAChildOf(o->file) : f.getParentDirectory() == o->file);
        });
    });
    addFunction1("isSameFileAs", [](ApiClass* a, var other) {
        return withFile(a, false, [&](auto&, auto& f) {
            auto* o = ScriptFileObject::fromVar(other);
            return var(o != nullptr && f == o->file);
        });
    });
    addFunction0("getNonExistentSibling", [](ApiClass* a) {
        return withFile(a, {}, [](auto& o, auto& f) { return o.makeFile(f.getNonexistentSibling(false)); });
    });
    addFunction0("getNumZippedItems", [](ApiClass* a) {
        return withFile(a, 0, [](auto&, auto& f) {
            juce::ZipFile zip(f);
            return var(zip.getNumEntries());
        });
    });
    addFunction2("setReadOnly", [](ApiClass* a, var readOnly, var recursively) {
        return withFile(a, var::undefined(), [&](auto&, auto& f) {
            f.setReadOnly((bool) readOnly, (bool) recursively);
            return var::undefined();
        });
    });
    addFunction1("createDirectory", [](ApiClass* a, var name) {
        return withFile(a, {}, [&](auto& o, auto&) { return o.createDirectory(name.toString()); });
    });
    addFunction1("toString", [](ApiClass* a, var format) {
        return withFile(a, juce::String(), [&](auto& o, auto&) { return var(o.toString((int) format)); });
    });
    addFunction1("writeObject", [](ApiClass* a, var data) { return withFile(a, false, [&](auto& o, auto&) { return var(o.writeObject(data)); }); });
    addFunction1("writeString", [](ApiClass* a, var text) {
        return withFile(a, false, [&](auto& o, auto&) { return var(o.writeString(text.toString())); });
    });
    addFunction2("writeEncryptedObject", [](ApiClass* a, var data, var key) {
        return withFile(a, false, [&](auto& o, auto&) { return var(o.writeEncryptedObject(data, key.toString())); });
    });
    addFunction3("writeAudioFile", [](ApiClass* a, var data, var sampleRate, var bitDepth) {
        return withFile(a, false, [&](auto& o, auto&) { return var(o.writeAudioFile(data, (double) sampleRate, (int) bitDepth)); });
    });
    addFunction0("loadAsObject", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto&) { return o.loadAsObject(); }); });
    addFunction0("loadAsAudioFile", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto&) { return o.loadAsAudioFile(); }); });
    addFunction1("loadEncryptedObject", [](ApiClass* a, var key) {
        return withFile(a, {}, [&](auto& o, auto&) { return o.loadEncryptedObject(key.toString()); });
    });
    addFunction0("loadMidiMetadata", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto&) { return o.loadMidiMetadata(); }); });
    addFunction0("loadAudioMetadata", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto&) { return o.loadAudioMetadata(); }); });
    addFunction1("rename", [](ApiClass* a, var newName) {
        return withFile(a, false, [&](auto& o, auto&) { return var(o.rename(newName.toString())); });
    });
    addFunction3("extractZipFile", [](ApiClass* a, var target, var overwrite, var callback) {
        return withFile(a, var::undefined(), [&](auto& o, auto&) {
            o.extractZipFile(target, (bool) overwrite, callback);
            return var::undefined();
        });
    });
    addFunction1("toReferenceString", [](ApiClass* a, var folderType) {
        return withFile(a, juce::String(), [&](auto& o, auto&) { return var(o.toReferenceString(folderType.toString())); });
    });
    addFunction1("getRelativePathFrom", [](ApiClass* a, var other) {
        return withFile(a, juce::String(), [&](auto& o, auto&) { return var(o.getRelativePathFrom(other)); });
    });
    addFunction0("loadFromXmlFile", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto&) { return o.loadFromXmlFile(); }); });
    addFunction2("writeAsXmlFile", [](ApiClass* a, var data, var tagName) {
        return withFile(a, false, [&](auto& o, auto&) { return var(o.writeAsXmlFile(data, tagName.toString())); });
    });
    addFunction1("loadAsMidiFile", [](ApiClass* a, var trackIndex) {
        return withFile(a, {}, [&](auto& o, auto&) { return o.loadAsMidiFile((int) trackIndex); });
    });
    addFunction2("writeMidiFile", [](ApiClass* a, var eventList, var metadata) {
        return withFile(a, false, [&](auto& o, auto&) { return var(o.writeMidiFile(eventList, metadata)); });
    });
    addFunction0("getRedirectedFolder", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto&) { return o.getRedirectedFolder(); }); });
}

ScriptFileObject::~ScriptFileObject()
{
    masterReference.clear();
}

juce::var ScriptFileObject::makeFile(const juce::File& f) const
{
    return juce::var(new ScriptFileObject(getScriptProcessor(), f));
}

juce::String ScriptFileObject::toString(int formatType) const
{
    switch (formatType)
    {
        case FullPath: return file.getFullPathName();
        case NoExtension: return file.getFileNameWithoutExtension();
        case Extension: return file.getFileExtension();
        case Filename: return file.getFileName();
        default: break;
    }

    reportScriptError("Illegal formatType argument " + juce::String(formatType));
    return {};
}

juce::var ScriptFileObject::createDirectory(const juce::String& directoryName) const
{
    const auto child = file.getChildFile(directoryName);

    if (! child.isDirectory())
        child.createDirectory();

    return makeFile(child);
}

bool ScriptFileObject::writeString(const juce::String& text) const
{
    return file.replaceWithText(text, false, false, "\n");
}

bool ScriptFileObject::writeObject(const juce::var& jsonData) const
{
    return writeString(juce::JSON::toString(jsonData, false, 15));
}

bool ScriptFileObject::writeEncryptedObject(const juce::var& jsonData, const juce::String& key) const
{
    const auto cipherText = StringClass::encrypt(juce::JSON::toString(jsonData, true, 15), key);
    return cipherText.isNotEmpty() && writeString(cipherText);
}

namespace
{
/** The file's text as JSON, void when it cannot be read or does not parse. */
juce::var parseJsonText(const juce::String& text)
{
    juce::var result;
    return CheckedText::parseJson(text, result).wasOk() ? result : juce::var();
}
} // namespace

juce::var ScriptFileObject::loadAsObject() const
{
    juce::String text;

    if (CheckedText::readTextFile(file, text).failed())
        return {};

    return parseJsonText(text);
}

juce::var ScriptFileObject::loadEncryptedObject(const juce::String& key) const
{
    juce::String text;

    if (CheckedText::readTextFile(file, text).failed())
        return {};

    return parseJsonText(StringClass::decrypt(text.trim(), key));
}

bool ScriptFileObject::rename(const juce::String& newName) const
{
    const auto target = file.getParentDirectory().getChildFile(newName).withFileExtension(file.getFileExtension());
    return file.moveFileTo(target);
}

juce::String ScriptFileObject::getRelativePathFrom(const juce::var& otherFile) const
{
    auto* other = fromVar(otherFile);

    if (other == nullptr)
    {
        reportScriptError("otherFile is not a file");
        return {};
    }

    if (! other->file.isDirectory())
        reportScriptError("otherFile is not a directory");

    return file.getRelativePathFrom(other->file).replaceCharacter('\\', '/');
}

juce::var ScriptFileObject::loadFromXmlFile() const
{
    const auto xml = CheckedText::parseXmlFile(file);

    if (xml == nullptr)
        return {};

    return ValueTreeConverters::convertValueTreeToDynamicObject(juce::ValueTree::fromXml(*xml));
}

bool ScriptFileObject::writeAsXmlFile(const juce::var& jsonData, const juce::String& tagName) const
{
    if (! juce::XmlElement::isValidXmlName(tagName))
        return false;

    const auto xml = ValueTreeConverters::convertVarToValueTree(jsonData, juce::Identifier(tagName)).createXml();

    if (xml == nullptr)
        return false;

    return writeString(xml->toString());
}

juce::var ScriptFileObject::getRedirectedFolder()
{
    if (file.existsAsFile())
        reportScriptError("getRedirectedFolder() must be used with a directory");

    if (file.isDirectory())
    {
        const auto resolved = FileHandlerBase::resolveLinkFile(file);

        if (! resolved.getFullPathName().equalsIgnoreCase(file.getFullPathName()))
            return makeFile(resolved);
    }

    return juce::var(this);
}

juce::String ScriptFileObject::getHash() const
{
    juce::FileInputStream in(file);

    if (! in.openedOk())
        return juce::String::repeatedString("0", 64);

    return juce::SHA256(in).toHexString().removeCharacters(" ").toLowerCase();
}
} // namespace mivo

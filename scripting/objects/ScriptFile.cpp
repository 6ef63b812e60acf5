#include "scripting/objects/ScriptFile.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/files/FileHandlerBase.h"
#include "controller/files/FrontendHandler.h"
#include "modules/core/Processor.h"
#include "pools/ControllerReferenceContext.h"
#include "pools/PoolBase.h"
#include "pools/PoolCollection.h"
#include "pools/PoolReference.h"
#include "scripting/interpreter/wrappers/ProcessLauncher.h"
#include "scripting/objects/ZipExtractionTask.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <sys/stat.h>

namespace mivo::ScriptingObjects
{
using juce::var;

struct ScriptFile::Wrapper
{
    static ScriptFile& self(ApiClass* a) { return *static_cast<ScriptFile*>(a); }
    static const juce::File& f(ApiClass* a) { return self(a).file; }
    static var undefined() { return var::undefined(); }

    static var getParentDirectory(ApiClass* a) { return self(a).makeFile(f(a).getParentDirectory()); }
    static var getChildFile(ApiClass* a, var name) { return self(a).makeFile(f(a).getChildFile(name.toString())); }
    static var createDirectory(ApiClass* a, var name) { return self(a).createDirectory(name.toString()); }
    static var getSize(ApiClass* a) { return f(a).getSize(); }
    static var getHash(ApiClass* a) { return self(a).getHash(); }
    static var toString(ApiClass* a, var format) { return self(a).toString((int) format); }
    static var isFile(ApiClass* a) { return self(a).isFile(); }
    static var getBytesFreeOnVolume(ApiClass* a) { return f(a).getBytesFreeOnVolume(); }
    static var setExecutePermission(ApiClass*, var) { return false; }
    static var startAsProcess(ApiClass* a, var parameters) { return self(a).startAsProcess(parameters.toString()); }
    static var isDirectory(ApiClass* a) { return f(a).isDirectory(); }
    static var deleteFileOrDirectory(ApiClass* a) { return self(a).deleteFileOrDirectory(); }
    static var hasWriteAccess(ApiClass* a) { return self(a).hasWriteAccess(); }
    static var writeObject(ApiClass* a, var data) { return self(a).writeObject(data); }
    static var writeString(ApiClass* a, var text) { return self(a).writeString(text.toString()); }
    static var writeEncryptedObject(ApiClass* a, var data, var key) { return self(a).writeEncryptedObject(data, key.toString()); }
    static var writeAudioFile(ApiClass* a, var data, var rate, var depth) { return self(a).writeAudioFile(data, (double) rate, (int) depth); }
    static var loadAsString(ApiClass* a) { return self(a).loadAsString(); }
    static var loadAsObject(ApiClass* a) { return self(a).loadAsObject(); }
    static var loadAsAudioFile(ApiClass* a) { return self(a).loadAsAudioFile(); }
    static var loadEncryptedObject(ApiClass* a, var key) { return self(a).loadEncryptedObject(key.toString()); }
    static var loadMidiMetadata(ApiClass* a) { return self(a).loadMidiMetadata(); }
    static var loadAudioMetadata(ApiClass* a) { return self(a).loadAudioMetadata(); }
    static var rename(ApiClass* a, var newName) { return self(a).rename(newName.toString()); }
    static var move(ApiClass* a, var target) { return self(a).moveOrCopy(target, true); }
    static var copy(ApiClass* a, var target) { return self(a).moveOrCopy(target, false); }
    static var show(ApiClass* a)
    {
        self(a).show();
        return undefined();
    }
    static var isChildOf(ApiClass* a, var other, var sub) { return self(a).isChildOf(other, (bool) sub); }
    static var isSameFileAs(ApiClass* a, var other) { return self(a).isSameFileAs(other); }
    static var getNonExistentSibling(ApiClass* a) { return self(a).makeFile(f(a).getNonexistentSibling(false)); }
    static var extractZipFile(ApiClass* a, var target, var overwrite, var callback)
    {
        self(a).extractZipFile(target, (bool) overwrite, callback);
        return undefined();
    }
    static var getNumZippedItems(ApiClass* a) { return self(a).getNumZippedItems(); }
    static var setReadOnly(ApiClass* a, var readOnly, var recursively)
    {
        self(a).setReadOnly((bool) readOnly, (bool) recursively);
        return undefined();
    }
    static var toReferenceString(ApiClass* a, var folderType) { return self(a).toReferenceString(folderType.toString()); }
    static var getRelativePathFrom(ApiClass* a, var other) { return self(a).getRelativePathFrom(other); }
    static var loadFromXmlFile(ApiClass* a) { return self(a).loadFromXmlFile(); }
    static var writeAsXmlFile(ApiClass* a, var data, var tag) { return self(a).writeAsXmlFile(data, tag.toString()); }
    static var loadAsMidiFile(ApiClass* a, var track) { return self(a).loadAsMidiFile((int) track); }
    static var writeMidiFile(ApiClass* a, var events, var metadata) { return self(a).writeMidiFile(events, metadata); }
    static var getRedirectedFolder(ApiClass* a) { return self(a).getRedirectedFolder(); }
};

ScriptFile::ScriptFile(ScriptEngineOwner* owner, const juce::File& f) : ConstScriptingObject(owner, 4), file(f)
{
    addConstant("FullPath", FullPath);
    addConstant("NoExtension", NoExtension);
    addConstant("Extension", Extension);
    addConstant("Filename", Filename);

    addFunction0("getParentDirectory", Wrapper::getParentDirectory);
    addFunction1("getChildFile", Wrapper::getChildFile);
    addFunction1("createDirectory", Wrapper::createDirectory);
    addFunction0("getSize", Wrapper::getSize);
    addFunction0("getHash", Wrapper::getHash);
    addFunction1("toString", Wrapper::toString);
    addFunction0("isFile", Wrapper::isFile);
    addFunction0("getBytesFreeOnVolume", Wrapper::getBytesFreeOnVolume);
    addFunction1("setExecutePermission", Wrapper::setExecutePermission);
    addFunction1("startAsProcess", Wrapper::startAsProcess);
    addFunction0("isDirectory", Wrapper::isDirectory);
    addFunction0("deleteFileOrDirectory", Wrapper::deleteFileOrDirectory);
    addFunction0("hasWriteAccess", Wrapper::hasWriteAccess);
    addFunction1("writeObject", Wrapper::writeObject);
    addFunction1("writeString", Wrapper::writeString);
    addFunction2("writeEncryptedObject", Wrapper::writeEncryptedObject);
    addFunction3("writeAudioFile", Wrapper::writeAudioFile);
    addFunction0("loadAsString", Wrapper::loadAsString);
    addFunction0("loadAsObject", Wrapper::loadAsObject);
    addFunction0("loadAsAudioFile", Wrapper::loadAsAudioFile);
    addFunction1("loadEncryptedObject", Wrapper::loadEncryptedObject);
    addFunction0("loadMidiMetadata", Wrapper::loadMidiMetadata);
    addFunction0("loadAudioMetadata", Wrapper::loadAudioMetadata);
    addFunction1("rename", Wrapper::rename);
    addFunction1("move", Wrapper::move);
    addFunction1("copy", Wrapper::copy);
    addFunction0("show", Wrapper::show);
    addFunction2("isChildOf", Wrapper::isChildOf);
    addFunction1("isSameFileAs", Wrapper::isSameFileAs);
    addFunction0("getNonExistentSibling", Wrapper::getNonExistentSibling);
    addFunction3("extractZipFile", Wrapper::extractZipFile);
    addFunction0("getNumZippedItems", Wrapper::getNumZippedItems);
    addFunction2("setReadOnly", Wrapper::setReadOnly);
    addFunction1("toReferenceString", Wrapper::toReferenceString);
    addFunction1("getRelativePathFrom", Wrapper::getRelativePathFrom);
    addFunction0("loadFromXmlFile", Wrapper::loadFromXmlFile);
    addFunction2("writeAsXmlFile", Wrapper::writeAsXmlFile);
    addFunction1("loadAsMidiFile", Wrapper::loadAsMidiFile);
    addFunction2("writeMidiFile", Wrapper::writeMidiFile);
    addFunction0("getRedirectedFolder", Wrapper::getRedirectedFolder);
}

ScriptFile::~ScriptFile()
{
    masterReference.clear();
}

void ScriptFile::handleDoubleClick(const juce::MouseEvent&, juce::Component*)
{
    ProcessLauncher::revealToUser(file);
}

juce::var ScriptFile::makeFile(const juce::File& f) const
{
    return juce::var(new ScriptFile(getScriptProcessor(), f));
}

juce::String ScriptFile::getHash() const
{
    juce::FileInputStream in(file);

    if (file.isDirectory() || ! in.openedOk())
        return juce::String::repeatedString("0", 64);

    return juce::SHA256(in).toHexString().removeCharacters(" ").toLowerCase();
}

juce::String ScriptFile::toString(int formatType) const
{
    switch (formatType)
    {
        case FullPath: return file.getFullPathName();
        case NoExtension: return file.getFileNameWithoutExtension();
        case Extension: return file.getFileExtension();
        // The name after the last separator of this platform, not after the last backslash.
        case Filename: return file.getFileName();
        default: break;
    }

    reportScriptError("Illegal formatType argument " + juce::String(formatType));
    return {};
}

juce::var ScriptFile::createDirectory(const juce::String& directoryName) const
{
    const auto child = file.getChildFile(directoryName);

    if (! child.isDirectory())
        child.createDirectory();

    return makeFile(child);
}

bool ScriptFile::isFile() const
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

bool ScriptFile::deleteFileOrDirectory() const
{
    if (file.isDirectory())
        return file.deleteRecursively();

    return file.existsAsFile() && file.deleteFile();
}

bool ScriptFile::hasWriteAccess() const
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return true;

    struct stat info;

    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return true;

    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool ScriptFile::rename(const juce::String& newName) const
{
    const auto target = file.getParentDirectory().getChildFile(newName).withFileExtension(file.getFileExtension());
    return file.moveFileTo(target);
}

bool ScriptFile::moveOrCopy(const juce::var& target, bool move) const
{
    auto* t = fromVar(target);

    if (t == nullptr)
    {
        reportScriptError("target is not a file");
        return false;
    }

    return move ? file.moveFileTo(t->file) : file.copyFileTo(t->file);
}

bool ScriptFile::startAsProcess(const juce::String& parameters) const
{
    return ProcessLauncher::startAsProcess(file, parameters);
}

void ScriptFile::show() const
{
    juce::MessageManager::callAsync([f = file] { ProcessLauncher::revealToUser(f); });
}

bool ScriptFile::isChildOf(const juce::var& otherFile, bool checkSubdirectories) const
{
    auto* other = fromVar(otherFile);

    if (other == nullptr)
        return false;

    return checkSubdirectories ? file.isAChildOf(other->file) : file.getParentDirectory() == other->file;
}

bool ScriptFile::isSameFileAs(const juce::var& otherFile) const
{
    auto* other = fromVar(otherFile);
    return other != nullptr && file == other->file;
}

juce::String ScriptFile::getRelativePathFrom(const juce::var& otherFile) const
{
    auto* other = fromVar(otherFile);

    if (other == nullptr)
    {
        reportScriptError("otherFile is not a file");
        return {};
    }

    if (! other->file.isDirectory())
        reportScriptError("otherFile is not a directory");

    // A backslash is an ordinary character of a file name here: only separators become slashes.
    return file.getRelativePathFrom(other->file).replaceCharacter(juce::File::getSeparatorChar(), '/');
}

juce::String ScriptFile::toReferenceString(const juce::String& folderType) const
{
    const auto type = folderType.endsWithChar('/') ? folderType : folderType + "/";
    int match = -1;

    for (int i = 0; i < FileHandlerBase::numSubDirectories && match < 0; ++i)
        if (FileHandlerBase::getSubDirectoryName(i) == type)
            match = i;

    if (match < 0)
    {
        reportScriptError("Illegal folder type");
        return {};
    }

    auto* owner = getScriptProcessor() != nullptr ? ownerAsProcessor : nullptr;
    auto* mc = owner != nullptr ? owner->getMainController() : nullptr;

    if (mc == nullptr)
        return file.getFullPathName();

    return createPoolReference(*mc, file.getFullPathName(), match).getReferenceString();
}

PoolReference ScriptFile::createPoolReference(MainController& mc, const juce::String& text, int subDirectoryType)
{
    const auto type = toSubDirectoryType(subDirectoryType);
    auto* pools = mc.getProductPoolCollection();

    if (auto* pool = pools != nullptr ? pools->getPool(type) : nullptr)
        return PoolReference(pool->getReferenceContext(), text, type);

    const ControllerReferenceContext context(mc.getProjectHandler());
    return PoolReference(context, text, type);
}

juce::var ScriptFile::getRedirectedFolder()
{
    if (file.existsAsFile())
        reportScriptError("getRedirectedFolder() must be used with a directory");

    if (file.isDirectory())
    {
        const auto resolved = FileHandlerBase::resolveLinkFile(file);

        if (resolved != file)
            return makeFile(resolved);
    }

    return juce::var(this);
}

void ScriptFile::extractZipFile(const juce::var& targetDirectory, bool overwriteFiles, const juce::var& callback)
{
    juce::String targetPath;

    if (targetDirectory.isString() && juce::File::isAbsolutePath(targetDirectory.toString()))
        targetPath = targetDirectory.toString();
    else if (auto* f = fromVar(targetDirectory))
        targetPath = f->file.getFullPathName();

    auto task = std::make_shared<ZipExtractionTask>(*this, targetPath, overwriteFiles, callback);
    auto* owner = getScriptProcessor() != nullptr ? ownerAsProcessor : nullptr;

    if (owner == nullptr)
    {
        task->run();
        return;
    }

    // The voices fade out first: the archive may replace files that are playing.
    owner->getMainController()->getKillStateHandler().killVoicesAndCall(
        owner,
        [task](Processor* p) {
            task->run(p);
            return SafeFunctionCall::OK;
        },
        MainController::KillStateHandler::SampleLoadingThread);
}

int ScriptFile::getNumZippedItems() const
{
    if (! file.existsAsFile())
        return 0;

    juce::ZipFile zip(file);
    return zip.getNumEntries();
}

void ScriptFile::setReadOnly(bool shouldBeReadOnly, bool applyRecursively) const
{
    file.setReadOnly(shouldBeReadOnly, applyRecursively);
}
} // namespace mivo::ScriptingObjects

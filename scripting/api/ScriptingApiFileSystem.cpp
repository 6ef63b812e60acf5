/*
 * Gives scripts file objects for well-known folders, paths and pool references, and opens the file
 * dialogs. A script call lands in a static Wrapper function, which converts its arguments and
 * forwards them to the matching method. File results are wrapped as ScriptFile objects, by
 * makeFile or, for a dialog, in its completion lambda. getFile turns a location constant into a
 * folder, and getFileFromVar lets a method take either such a constant or a file object. Both
 * dialog calls share browseInternal, whose callback comes after the call has returned, so the
 * script owner has to be checked again at that point.
 */
#include "scripting/api/ScriptingApiFileSystem.h"

#include "controller/MainController.h"
#include "controller/files/FrontendHandler.h"
#include "pools/PoolReference.h"
#include "pools/expansion/ExpansionHandler.h"
#include "scripting/api/ScriptDesktopAccess.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "scripting/objects/ScriptFile.h"
#include "toolkit/text/CheckedText.h"

#include <juce_cryptography/juce_cryptography.h>

namespace mivo::ScriptingApi
{
using juce::var;
using ScriptingObjects::ScriptFile;

// The static entry points that the constructor registers. The number of var parameters after the
// object has to match the number in the addFunction call that registers it.
struct FileSystem::Wrapper
{
    // The cast is unchecked and relies on these functions being registered by the FileSystem
    // constructor, so the object passed in is a FileSystem.
    static FileSystem& self(ApiClass* a) { return *static_cast<FileSystem*>(a); }

    static var getFolder(ApiClass* a, var type) { return self(a).getFolder(type); }
    static var findFiles(ApiClass* a, var dir, var wildcard, var recursive) { return self(a).findFiles(dir, wildcard.toString(), (bool) recursive); }
    static var getSystemId(ApiClass*) { return FileSystem::getSystemId(); }
    static var descriptionOfSizeInBytes(ApiClass*, var bytes) { return juce::File::descriptionOfSizeInBytes((juce::int64) bytes); }
    static var browse(ApiClass* a, var start, var forSaving, var wildcard, var callback)
    {
        self(a).browse(start, (bool) forSaving, wildcard.toString(), callback);
        return var::undefined();
    }
    static var browseForDirectory(ApiClass* a, var start, var callback)
    {
        self(a).browseForDirectory(start, callback);
        return var::undefined();
    }
    static var fromAbsolutePath(ApiClass* a, var path) { return self(a).fromAbsolutePath(path.toString()); }
    static var fromReferenceString(ApiClass* a, var ref, var type) { return self(a).fromReferenceString(ref.toString(), type); }
    static var getBytesFreeOnVolume(ApiClass* a, var folder) { return self(a).getBytesFreeOnVolume(folder); }
    static var encryptWithRSA(ApiClass*, var data, var key) { return FileSystem::encryptWithRSA(data.toString(), key.toString()); }
    static var decryptWithRSA(ApiClass*, var data, var key) { return FileSystem::decryptWithRSA(data.toString(), key.toString()); }
    static var findFileSystemRoots(ApiClass* a) { return self(a).findFileSystemRoots(); }
};

// A new location needs an entry in SpecialLocations, a constant here and a case in getFile.
// Without the case, getFile falls to its default and getFolder gives undefined. The count handed
// to the base class equals the eleven constants added below.
FileSystem::FileSystem(ScriptEngineOwner* owner, MainController* mc) : ConstScriptingObject(owner, numSpecialLocations), ControlledObject(mc)
{
    // Declared before the registrations so that it stays in scope until the last of them is done.
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<FileSystem>());
    addLiteralConstant("Samples", Samples);
    addLiteralConstant("Expansions", Expansions);
    addLiteralConstant("AudioFiles", AudioFiles);
    addLiteralConstant("UserPresets", UserPresets);
    addLiteralConstant("AppData", AppData);
    addLiteralConstant("UserHome", UserHome);
    addLiteralConstant("Documents", Documents);
    addLiteralConstant("Desktop", Desktop);
    addLiteralConstant("Downloads", Downloads);
    addLiteralConstant("Applications", Applications);
    addLiteralConstant("Temp", Temp);

    addFunction1("getFolder", Wrapper::getFolder);
    addFunction3("findFiles", Wrapper::findFiles);
    addFunction0("getSystemId", Wrapper::getSystemId);
    addFunction1("descriptionOfSizeInBytes", Wrapper::descriptionOfSizeInBytes);
    addFunction4("browse", Wrapper::browse);
    addFunction2("browseForDirectory", Wrapper::browseForDirectory);
    addFunction1("fromAbsolutePath", Wrapper::fromAbsolutePath);
    addFunction2("fromReferenceString", Wrapper::fromReferenceString);
    addFunction1("getBytesFreeOnVolume", Wrapper::getBytesFreeOnVolume);
    addFunction2("encryptWithRSA", Wrapper::encryptWithRSA);
    addFunction2("decryptWithRSA", Wrapper::decryptWithRSA);
    addFunction0("findFileSystemRoots", Wrapper::findFileSystemRoots);
}

FileSystem::~FileSystem()
{
    // Weak references to this object read as null from here on, before the rest of it is torn
    // down.
    masterReference.clear();
}

// The var holds a reference to the new ScriptFile and so keeps it alive. Existence is not checked
// here; callers that promise an existing file or folder test it first.
juce::var FileSystem::makeFile(const juce::File& f) const
{
    return juce::var(new ScriptFile(getScriptProcessor(), f));
}

// Existence of the folder is not checked here. Samples needs a controller and gives an empty file
// without one, while Expansions has a fallback that works without a controller.
juce::File FileSystem::getFile(int locationType)
{
    using Special = juce::File::SpecialLocationType;
    auto* mc = getMainController();

    switch (locationType)
    {
        case Samples: return mc != nullptr ? mc->getProjectHandler().getSubDirectory(FileHandlerBase::Samples) : juce::File();
        case Expansions:
            // An expansion handler knows its own folder. Without a handler the default folder name
            // below the app data directory is used, so the constant still leads to a path.
            if (auto* handler = mc != nullptr ? mc->getExpansionHandlerIfCreated() : nullptr)
                return handler->getExpansionFolder();

            return FrontendHandler::getAppDataDirectory().getChildFile(ExpansionHandler::expansionsFolderName);
        case AudioFiles: return FrontendHandler::getAudioFileDirectory();
        case UserPresets: return FrontendHandler::getUserPresetDirectory();
        case AppData: return FrontendHandler::getAppDataDirectory();
        case UserHome: return juce::File::getSpecialLocation(Special::userHomeDirectory);
        case Documents: return juce::File::getSpecialLocation(Special::userDocumentsDirectory);
        case Desktop: return juce::File::getSpecialLocation(Special::userDesktopDirectory);
        // Built by name below the home directory. Where no folder of that name exists, getFolder
        // answers undefined.
        case Downloads: return juce::File::getSpecialLocation(Special::userHomeDirectory).getChildFile("Downloads");
        case Applications: return juce::File::getSpecialLocation(Special::globalApplicationsDirectory);
        case Temp: return juce::File::getSpecialLocation(Special::tempDirectory);
        default: return {};
    }
}

juce::File FileSystem::getFileFromVar(const juce::var& v)
{
    // Integers alone count as location types here. A double such as 1.0 fails this test and is not
    // read as a location.
    if (v.isInt() || v.isInt64())
        return getFile((int) v);

    if (auto* f = ScriptFile::fromVar(v))
        return f->file;

    return {};
}

juce::var FileSystem::getFolder(const juce::var& locationType)
{
    const auto folder = getFile((int) locationType);

    // An unknown location type arrives here as an empty path. A known location whose folder has
    // not been created yet is refused as well, so a script can test the result before using it.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return var::undefined();

    return makeFile(folder);
}

juce::var FileSystem::findFiles(const juce::var& directory, const juce::String& wildcard, bool recursive)
{
    // A bad argument gives an empty array rather than undefined, so a script can loop over the
    // result without a check.
    juce::Array<juce::var> result;
    auto* folder = ScriptFile::fromVar(directory);

    if (folder == nullptr || ! folder->file.isDirectory())
        return result;

    // Subfolders are returned next to files, also when the search is not recursive. The wildcard
    // may hold several patterns, such as "*.wav;*.aif".
    const auto what = juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles;

    for (const auto& f : folder->file.findChildFiles(what, recursive, wildcard))
        result.add(makeFile(f));

    return result;
}

juce::String FileSystem::getSystemId()
{
    // The machine-id list JUCE 6 offered is deprecated in JUCE 7; its device id is stable.
    return juce::SystemStats::getUniqueDeviceID();
}

void FileSystem::browse(const juce::var& startFolder, bool forSaving, const juce::String& wildcard, const juce::var& callback)
{
    browseInternal(startFolder, forSaving, wildcard, false, callback);
}

void FileSystem::browseForDirectory(const juce::var& startFolder, const juce::var& callback)
{
    browseInternal(startFolder, false, {}, true, callback);
}

// Gathers everything the dialog needs while still on the calling thread. The lambdas below capture
// the holder, the weak owner and the request but not this, as they run after the call has
// returned.
void FileSystem::browseInternal(const juce::var& startFolder, bool forSaving, const juce::String& wildcard, bool directory,
                                const juce::var& callback)
{
    // Shared, because both nested lambdas keep a copy until the dialog is finished. The callback
    // takes one argument, the chosen file.
    auto holder = std::make_shared<WeakCallbackHolder>(getScriptProcessor(), this, callback, 1);
    holder->highPriority = true;
    // A script may pass an inline function that nothing else refers to, and it has to last until
    // the dialog closes.
    holder->keepCallableAlive();

    const auto start = getFileFromVar(startFolder);
    // Held weakly: the script processor may be deleted while the dialog is open.
    juce::WeakReference<ScriptEngineOwner> owner(getScriptProcessor());

    ScriptDesktopAccess::FileRequest request;
    request.title = directory ? directoryTitle : (forSaving ? saveTitle : openTitle);
    request.start = start;
    request.wildcard = wildcard;
    // A folder dialog is not a save dialog, so the directory flag wins here as it does for the
    // title.
    request.forSaving = forSaving && ! directory;
    request.directory = directory;

    juce::MessageManager::callAsync([holder, owner, request] {
        ScriptDesktopAccess::get().chooseFile(request, [holder, owner](const juce::File& chosen) {
            if (chosen == juce::File() || owner.get() == nullptr)
                return;

            // Stays a local variable because NativeFunctionArgs holds a pointer to it, which has
            // to be valid during the call below.
            const juce::var arg(new ScriptFile(owner.get(), chosen));
            holder->callWithArguments(juce::var::NativeFunctionArgs(holder->getThisObject(), &arg, 1));
        });
    });
}

juce::var FileSystem::fromAbsolutePath(const juce::String& path)
{
    // Tested first because juce::File expects an absolute path in its constructor.
    if (! juce::File::isAbsolutePath(path))
        return var::undefined();

    return makeFile(juce::File(path));
}

juce::var FileSystem::fromReferenceString(const juce::String& referenceStringOrFullPath, const juce::var& locationType)
{
    // Stands for "no usable location type". Both error branches leave it unchanged, so after a
    // report the check further down returns undefined.
    auto type = FileHandlerBase::NoSubDirectory;

    if (locationType.isInt() || locationType.isInt64())
    {
        const int value = (int) locationType;

        if (value == AudioFiles)
            type = FileHandlerBase::AudioFiles;
        else if (value == Samples)
            type = FileHandlerBase::Samples;
        else if (value == UserPresets)
            type = FileHandlerBase::UserPresets;
        else
            reportScriptError("\"" + (juce::isPositiveAndBelow(value, (int) numSpecialLocations) ? getConstantName(value).toString() : juce::String())
                              + "\" is not a valid locationType");
    }
    else
    {
        reportScriptError("You need to pass in a constant from FileSystem (eg. FileSystem.AudioFiles) as locationType)");
    }

    auto* mc = getMainController();

    if (mc == nullptr || type == FileHandlerBase::NoSubDirectory)
        return var::undefined();

    const auto ref = ScriptFile::createPoolReference(*mc, referenceStringOrFullPath, type);

    // An absolute file has to exist. A reference into the project or an expansion folder gives a
    // file object without that test, so a script can also name a file that is not there yet.
    switch (ref.getMode())
    {
        case PoolReference::AbsoluteFile: return ref.getFile().existsAsFile() ? makeFile(ref.getFile()) : var::undefined();
        case PoolReference::ExpansionFolder:
        case PoolReference::ProjectFolder: return makeFile(ref.getFile());
        default: return var::undefined();
    }
}

juce::int64 FileSystem::getBytesFreeOnVolume(const juce::var& folder)
{
    const auto f = getFileFromVar(folder);
    // No folder gives 0, the same answer as a full volume.
    return f.getFullPathName().isEmpty() ? 0 : f.getBytesFreeOnVolume();
}

juce::String FileSystem::encryptWithRSA(const juce::String& dataToEncrypt, const juce::String& privateKey)
{
    juce::RSAKey key(privateKey);

    if (! key.isValid())
        return {};

    juce::BigInteger value;
    // The first byte becomes the lowest one: "Hi" is 0x48 0x69 and gives the number 0x6948.
    // decryptWithRSA depends on this order to get the text back.
    value.loadFromMemoryBlock(juce::MemoryBlock(dataToEncrypt.toRawUTF8(), dataToEncrypt.getNumBytesAsUTF8()));
    key.applyToValue(value);
    return value.toString(16);
}

juce::String FileSystem::decryptWithRSA(const juce::String& dataToDecrypt, const juce::String& publicKey)
{
    juce::RSAKey key(publicKey);

    // BigInteger::parseString passes over characters that are not digits, so other text has to be
    // refused here instead of being read as a different number. Surrounding white space is
    // allowed.
    if (! key.isValid() || ! dataToDecrypt.trim().containsOnly("0123456789abcdefABCDEF"))
        return {};

    juce::BigInteger value;
    value.parseString(dataToDecrypt.trim(), 16);

    if (! key.applyToValue(value))
        return {};

    // Rounds the bit length up to whole bytes. For 0x6948 the highest set bit is 14, and (14 + 8)
    // / 8 gives 2 bytes; for zero the highest bit is -1 and the result is 0 bytes.
    const auto numBytes = (size_t) (value.getHighestBit() + 8) / 8;
    auto bytes = value.toMemoryBlock();
    bytes.setSize(juce::jmin(bytes.getSize(), numBytes));

    // A key that does not match usually leaves bytes that are not text, and fromUTF8 expects
    // well-formed UTF-8.
    if (bytes.isEmpty() || ! CheckedText::isValidUTF8(bytes.getData(), bytes.getSize()))
        return {};

    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), (int) bytes.getSize());
}

// Windows lists one root per drive, while macOS and Linux have the single root "/".
juce::var FileSystem::findFileSystemRoots()
{
    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots(roots);

    juce::Array<juce::var> result;

    for (const auto& r : roots)
        result.add(makeFile(r));

    return result;
}
} // namespace mivo::ScriptingApi

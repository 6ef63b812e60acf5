#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "controller/ControlledObject.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo::ScriptingApi
{
/** The global script object "FileSystem": the product's and the user's well-known folders as
    file objects, file objects from absolute paths and pool references, folder listings, free
    space, the file dialogs, a machine identifier and two RSA helpers.

    The dialogs never block the script: the call returns at once, the dialog opens asynchronously
    on the message thread, and the callback runs later on the scripting thread (not at all when
    the user cancels).

    RSA: decryptWithRSA (a public key) is the direction shipped scripts use, for example to check
    data signed elsewhere. encryptWithRSA needs the private key, which must never travel inside
    a product's script; the scheme is raw RSA without padding and gives no secrecy of its own.
*/
class FileSystem : public ConstScriptingObject,
                   public ControlledObject
{
public:
    /** The location types, also the object's constants. */
    enum SpecialLocations
    {
        AudioFiles = 0,
        Expansions,
        Samples,
        UserPresets,
        AppData,
        UserHome,
        Documents,
        Desktop,
        Downloads,
        Applications,
        Temp,
        numSpecialLocations
    };

    FileSystem(ScriptEngineOwner* owner, MainController* mc);
    ~FileSystem() override;

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("FileSystem"); }
    bool objectExists() const override { return true; }

    /** The folder of a location type; empty for any other value. */
    juce::File getFile(int locationType);

    /** A file object of the location's folder when it exists, else undefined. */
    juce::var getFolder(const juce::var& locationType);

    /** The children of a folder object that match the wildcard, hidden ones left out. */
    juce::var findFiles(const juce::var& directory, const juce::String& wildcard, bool recursive);

    /** A stable identifier of this computer (JUCE's unique device id). */
    static juce::String getSystemId();

    /** Opens the file dialog asynchronously; the callback gets the chosen file object. */
    void browse(const juce::var& startFolder, bool forSaving, const juce::String& wildcard, const juce::var& callback);
    void browseForDirectory(const juce::var& startFolder, const juce::var& callback);

    /** A file object for an absolute path (existing or not); undefined for anything else. */
    juce::var fromAbsolutePath(const juce::String& path);

    /** A file object for a pool reference text or full path in the folders of AudioFiles,
        Samples or UserPresets; undefined for an invalid or embedded reference. */
    juce::var fromReferenceString(const juce::String& referenceStringOrFullPath, const juce::var& locationType);

    /** The bytes free for the user on the folder's volume (a location type or a file object). */
    juce::int64 getBytesFreeOnVolume(const juce::var& folder);

    /** The UTF-8 bytes as one little-endian number transformed with the key, in hexadecimal. */
    static juce::String encryptWithRSA(const juce::String& dataToEncrypt, const juce::String& privateKey);

    /** The inverse with the other key: the text when the bytes are UTF-8, else empty (also for a bad key). */
    static juce::String decryptWithRSA(const juce::String& dataToDecrypt, const juce::String& publicKey);

    juce::var findFileSystemRoots();

    /** The dialogs' titles. */
    static constexpr const char* directoryTitle = "Browse for directory";
    static constexpr const char* saveTitle = "Save file";
    static constexpr const char* openTitle = "Open file";

private:
    struct Wrapper;

    /** An integer as a location type, a file object as its file, anything else as no folder. */
    juce::File getFileFromVar(const juce::var& v);
    void browseInternal(const juce::var& startFolder, bool forSaving, const juce::String& wildcard, bool directory,
                        const juce::var& callback);
    juce::var makeFile(const juce::File& f) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE(FileSystem)
};
} // namespace mivo::ScriptingApi

#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo
{
class MainController;
class PoolReference;
} // namespace mivo

namespace mivo::ScriptingObjects
{
/** A file or folder as scripts see it ("File"): one absolute path, which may name nothing yet.
    Scripts navigate from it, query and change the file, read and write its contents (text, JSON,
    enciphered JSON, XML, audio and MIDI files) and unpack it as a zip archive.

    The object never changes the path it names (rename, move and copy leave it where it was).
    Paths compare as the file system does (case-sensitive here); processes and the file browser
    start without a shell. Everything runs on the calling thread except the archive extraction
    (the sample-loading thread) and show (the message thread).
*/
class ScriptFile : public ConstScriptingObject
{
public:
    /** The formats of toString, also the object's constants. */
    enum Format
    {
        FullPath,
        NoExtension,
        Extension,
        Filename
    };

    ScriptFile(ScriptEngineOwner* owner, const juce::File& f);
    ~ScriptFile() override;

    juce::Identifier getObjectName() const override { return "File"; }
    bool objectExists() const override { return true; }
    juce::String getValueText() const override { return file.getFullPathName(); }
    void handleDoubleClick(const juce::MouseEvent&, juce::Component*) override;

    /** A new file object of the same owner. */
    juce::var makeFile(const juce::File& f) const;

    /** The file object a value holds, or null (text is no file object). */
    static ScriptFile* fromVar(const juce::var& v) { return dynamic_cast<ScriptFile*>(v.getObject()); }

    // Paths and the file itself --------------------------------------------------------

    /** SHA-256 of the bytes as 64 lower-case hex digits; 64 zeros when the file cannot be read. */
    juce::String getHash() const;

    /** The path in one of the formats; reports "Illegal formatType argument n" and answers
        an empty text for any other value. */
    juce::String toString(int formatType) const;

    /** A file object for the child folder, created (with its parents) unless it exists;
        also when creating it failed. */
    juce::var createDirectory(const juce::String& directoryName) const;

    bool isFile() const;
    bool deleteFileOrDirectory() const;

    /** True for no path, nothing there or a folder; a file unless it has no write permission bit
        (which, unlike an access test, does not depend on who runs the engine). */
    bool hasWriteAccess() const;

    /** Moves the file to the sibling of that name, keeping its own extension. */
    bool rename(const juce::String& newName) const;

    /** Moves or copies onto another file object; reports "target is not a file" for anything else. */
    bool moveOrCopy(const juce::var& target, bool move) const;

    /** Runs an executable with the parameters as its argument list, or opens anything else with
        the desktop's opener; never through a shell. False when nothing exists there or the start failed. */
    bool startAsProcess(const juce::String& parameters) const;

    /** Posts the reveal in the file browser to the message thread. */
    void show() const;

    /** Below the other (anywhere, or directly with checkSubdirectories false); false for no file object. */
    bool isChildOf(const juce::var& otherFile, bool checkSubdirectories) const;
    bool isSameFileAs(const juce::var& otherFile) const;

    /** The path relative to the other file object's; reports and answers an empty text when the
        value is no file object. */
    juce::String getRelativePathFrom(const juce::var& otherFile) const;

    /** The pool reference text of the file in the project's folder of that type ("AudioFiles",
        "Images", ... with or without the trailing slash); reports "Illegal folder type" for others. */
    juce::String toReferenceString(const juce::String& folderType) const;

    /** A new file object for the folder a link file redirects this folder to, else this object. */
    juce::var getRedirectedFolder();

    /** The reference the controller's pools would make of the text for that folder type (an
        integer of FileHandlerBase::SubDirectories); resolved against the product's folders alone
        when the controller has no pools. */
    static PoolReference createPoolReference(MainController& mc, const juce::String& text, int subDirectoryType);

    // Contents ---------------------------------------------------------------------------

    /** Replaces the contents with the text as UTF-8, line feeds as "\n", through a temporary file. */
    bool writeString(const juce::String& text) const;

    /** The whole text; empty when missing or a folder. */
    juce::String loadAsString() const;

    /** The value as JSON text on several lines, at most 15 decimal places. */
    bool writeObject(const juce::var& jsonData) const;

    /** The file's text parsed as JSON; void when it does not parse. */
    juce::var loadAsObject() const;

    /** The value's one-line JSON text enciphered with the key (see encipherJson). This hides the
        data from a casual look; it is no protection: the key travels with the script. */
    bool writeEncryptedObject(const juce::var& jsonData, const juce::String& key) const;

    /** The file's text deciphered with the key and parsed as JSON; void when either fails. */
    juce::var loadEncryptedObject(const juce::String& key) const;

    /** One line: the base-64 text (JUCE's memory-block form) of Blowfish over the JSON text, a
        zero byte and the padding; the key is the text's first 72 UTF-8 bytes, one zero byte when empty. */
    static juce::String encipherJson(const juce::var& value, const juce::String& key);

    /** The value such a text holds; void for a wrong key, broken text or JSON that does not parse. */
    static juce::var decipherJson(const juce::String& text, const juce::String& key);

    /** The XML file read as a value tree and turned into a script value; void when it does not parse. */
    juce::var loadFromXmlFile() const;

    /** The value as a value tree of that tag, written as an XML document; false for a tag that
        is no XML name. */
    bool writeAsXmlFile(const juce::var& jsonData, const juce::String& tagName) const;

    /** Validates everything first and writes through a temporary file, so the old file stays
        as it was whenever the write cannot succeed. */
    bool writeAudioFile(const juce::var& audioData, double sampleRate, int bitDepth) const;

    /** One Buffer for a mono file, else an array of one Buffer per channel. Throws
        "File <path> does not exist" and "File <name> can not be opened". */
    juce::var loadAsAudioFile() const;

    /** The whole audio file as loadAsAudioFile reads it: its chunks checked first, then decoded
        (mlac::loadFileAndMeasureSpeed). Throws the script's error text as a juce::String. */
    static void readAudioFile(const juce::File& file, juce::AudioBuffer<float>& buffer);

    /** "SampleRate", "NumChannels", "NumSamples", "BitDepth", "Format", "File", "Metadata"; void otherwise. */
    juce::var loadAudioMetadata() const;

    /** The time signature of a standard MIDI file; void when it is none. */
    juce::var loadMidiMetadata() const;

    /** "TimeSignature" and "Events" (message holders, timestamps in ticks of 960 per quarter)
        of one track of a ".mid" file; void otherwise. */
    juce::var loadAsMidiFile(int trackIndex) const;

    /** The message holders of the array as one track at 960 ticks per quarter; the metadata object's
        time signature (or 4/4 with the length of the events); false for a non-positive nominator
        or denominator. Replaces the file only after a complete write. */
    bool writeMidiFile(const juce::var& eventList, const juce::var& metadataObject) const;

    // Archives ---------------------------------------------------------------------------

    /** Unpacks the archive into the target (an absolute path text or a file object) on the
        sample-loading thread with the voices silenced; the callback gets status objects. */
    void extractZipFile(const juce::var& targetDirectory, bool overwriteFiles, const juce::var& callback);

    /** The number of entries; 0 when the file is no readable archive. */
    int getNumZippedItems() const;

    void setReadOnly(bool shouldBeReadOnly, bool applyRecursively) const;

    const juce::File file;

private:
    struct Wrapper;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptFile)
};
} // namespace mivo::ScriptingObjects

#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
/** A file as scripts see it ("File"): one path and its methods. The wrappers convert the
    script values and call the bodies below; processes start without a shell (see ProcessLauncher).

    Bodies that need the audio codec, MIDI sequences, the project folders or the loading thread
    are virtual and answer their failure value here; the full file object of the script
    processors overrides them and makeFile, so the files it hands out are of its own kind.
*/
class ScriptFileObject : public ConstScriptingObject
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

    ScriptFileObject(ScriptEngineOwner* owner, const juce::File& f);
    ~ScriptFileObject() override;

    juce::Identifier getObjectName() const override { return "File"; }
    bool objectExists() const override { return true; }
    juce::String getValueText() const override { return file.getFullPathName(); }

    /** A new file object of the same owner. */
    virtual juce::var makeFile(const juce::File& f) const;

    /** The file object a value holds, or null. */
    static ScriptFileObject* fromVar(const juce::var& v) { return dynamic_cast<ScriptFileObject*>(v.getObject()); }

    /** SHA-256 of the bytes as 64 lower-case hex digits; 64 zeros when the file cannot be read. */
    juce::String getHash() const;

    /** The path in one of the formats; reports "Illegal formatType argument n" and answers
        an empty text for any other value. */
    juce::String toString(int formatType) const;

    /** A file object for the child folder, created (with its parents) unless it exists;
        also when creating it failed. */
    juce::var createDirectory(const juce::String& directoryName) const;

    /** Replaces the contents with the text as UTF-8, line feeds as "\n". */
    bool writeString(const juce::String& text) const;

    /** The value as JSON text on several lines, at most 15 decimal places. */
    bool writeObject(const juce::var& jsonData) const;

    /** The value's one-line JSON text enciphered with the key, as the String class's
        encrypt writes it; false for an empty key. */
    bool writeEncryptedObject(const juce::var& jsonData, const juce::String& key) const;

    /** The file's text parsed as JSON; void when it does not parse. */
    juce::var loadAsObject() const;

    /** The file's text deciphered with the key and parsed as JSON; void when either fails. */
    juce::var loadEncryptedObject(const juce::String& key) const;

    /** Moves the file to the sibling of that name, keeping its own extension. */
    bool rename(const juce::String& newName) const;

    /** The path relative to the other file object's, with forward slashes; reports and answers
        an empty text when the value is no file object. */
    juce::String getRelativePathFrom(const juce::var& otherFile) const;

    /** The XML file read as a value tree and turned into a script value; void when it does not parse. */
    juce::var loadFromXmlFile() const;

    /** The value as a value tree of that tag, written as an XML document; false for a tag that
        is no XML name. */
    bool writeAsXmlFile(const juce::var& jsonData, const juce::String& tagName) const;

    /** A new file object for the folder a link file redirects this folder to, else this object. */
    juce::var getRedirectedFolder();

    virtual bool writeAudioFile(const juce::var& audioData, double sampleRate, int bitDepth) { return false; }
    virtual juce::var loadAsAudioFile() { return {}; }
    virtual juce::var loadAudioMetadata() { return {}; }
    virtual juce::var loadMidiMetadata() { return {}; }
    virtual juce::var loadAsMidiFile(int trackIndex) { return {}; }
    virtual bool writeMidiFile(const juce::var& eventList, const juce::var& metadataObject) { return false; }
    virtual void extractZipFile(const juce::var& targetDirectory, bool overwriteFiles, const juce::var& callback) {}
    virtual juce::String toReferenceString(const juce::String& folderType) { return {}; }

    const juce::File file;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptFileObject)
};
} // namespace mivo

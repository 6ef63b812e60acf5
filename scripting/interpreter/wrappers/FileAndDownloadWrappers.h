#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
/** A file as scripts see it ("File"): one path and the methods that need nothing but the file
    system. Processes start without a shell (see ProcessLauncher).
*/
class ScriptFileObject : public ConstScriptingObject
{
public:
    ScriptFileObject(ScriptEngineOwner* owner, const juce::File& f);
    ~ScriptFileObject() override;

    juce::Identifier getObjectName() const override { return "File"; }
    bool objectExists() const override { return true; }
    juce::String getValueText() const override { return file.getFullPathName(); }

    /** A new file object of the same owner. */
    juce::var makeFile(const juce::File& f) const;

    /** The file object a value holds, or null. */
    static ScriptFileObject* fromVar(const juce::var& v) { return dynamic_cast<ScriptFileObject*>(v.getObject()); }

    /** SHA-256 of the bytes as 64 lower-case hex digits; 64 zeros when the file cannot be read. */
    juce::String getHash() const;

    const juce::File file;
};

/** The state of a download as its script wrappers read and change it. */
class DownloadObjectBase
{
public:
    virtual ~DownloadObjectBase() = default;

    virtual double getProgress() const = 0;

    /** "Downloading", "Aborted", "Completed", "Paused" or "Waiting". */
    juce::String getStatusText() const;

    /** Registers "resume" ... "getNumBytesDownloaded" on the object's function table. */
    static void addWrappers(ApiClass& object);

    std::atomic<bool> isRunning { false }, isFinished { false }, shouldAbort { false }, stopRequested { false }, resumeRequested { false };
    juce::URL downloadURL;
    juce::File targetFile;
    std::atomic<juce::int64> existingBytesBeforeResuming { 0 }, bytesDownloaded { 0 };
    std::atomic<int> lastBytesPerSecond { 0 }, bytesPerSecond { 0 };

    /** The owner of the file objects "getDownloadedTarget" creates. */
    ScriptEngineOwner* fileOwner = nullptr;
};
} // namespace mivo

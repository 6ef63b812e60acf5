#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

#include "scripting/objects/ScriptFile.h"

namespace mivo
{
/** The interpreter's name of the script "File" object, which downloads hand out. */
using ScriptFileObject = ScriptingObjects::ScriptFile;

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

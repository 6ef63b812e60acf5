#pragma once

#include "scripting/interpreter/holders/WeakCallbackHolder.h"

#include <atomic>
#include <functional>
#include <memory>

namespace mivo
{
class Processor;
}

namespace mivo::ScriptingObjects
{
class ScriptFile;

/** One run of a script's archive extraction: unpacks every entry of a zip file into a target
    folder and reports the run through status objects ("Status" 0 before, 1 per entry, 2 at the
    end) to a script callback, on the scripting thread.

    The target must be an absolute path; every entry, the large ones included, goes through the
    same guards as juce::ZipFile::uncompressEntry (nothing outside the target, no parent that leads
    through a symbolic link), and a symbolic link is unpacked only when it leads inside the target. A script stops the run by setting "Cancel" on an entry's object: the
    object mirrors the flag into an atomic the task reads, so no thread reads the script's object.
*/
class ZipExtractionTask
{
public:
    /** Archives with fewer entries get a report per entry. */
    static constexpr int smallArchiveEntries = 500;
    /** Entries above this size report their progress every 200 ms while they are written. */
    static constexpr juce::int64 defaultLargeEntryBytes = 209715200;
    static constexpr int largeEntryBlockBytes = 32768;
    /** The longest target a symbolic-link entry may name (PATH_MAX). */
    static constexpr juce::int64 maxLinkBytes = 4096;

    static constexpr const char* userAbortText = "User abort";
    static constexpr const char* invalidTargetText = "The target directory is not an absolute path";
    static constexpr const char* invalidNameText = "The name of the entry is not UTF-8 text: entry ";

    /** Receives each report (a status object of its own) on the task's thread. */
    using ReportFunction = std::function<void(const juce::var& status)>;

    /** The run of a file object: reports go to the script callback of the file's processor. */
    ZipExtractionTask(ScriptFile& archive, const juce::String& targetPath, bool overwriteFiles, const juce::var& callback);

    /** A run without a script (tools, tests): reports go to the function, which may be empty. */
    ZipExtractionTask(const juce::File& archive, const juce::String& targetPath, bool overwriteFiles, ReportFunction reports);

    ~ZipExtractionTask();

    /** Entries above this size get the timed progress reports (tests use small ones). */
    void setLargeEntryBytes(juce::int64 numBytes) noexcept { largeEntryBytes = numBytes; }

    /** Called on the task's thread after each block of a large entry (tools and tests watch the copy). */
    void setBlockListener(std::function<void(juce::int64 bytesOfEntryWritten)> listener) { blockListener = std::move(listener); }

    /** Runs the whole extraction on the calling thread; the module (if any) shows its progress
        as the sample-loading progress. Ends early, without a final report, when the thread is
        asked to exit. */
    void run(Processor* owner = nullptr);

private:
    struct EntryStatus;

    bool canReport() const;
    /** Hands a copy of the status to the script (or the report function). */
    void report(juce::DynamicObject& status);
    void deliver(const juce::var& object);
    juce::var makeEntryObject(juce::DynamicObject& entry) const;
    juce::Result unzipEntry(juce::ZipFile& zip, int index, const juce::File& targetFolder, bool large);
    /** A symbolic-link entry, unpacked only when it leads to a place inside the target folder. */
    juce::Result unzipLink(juce::ZipFile& zip, int index, const juce::File& targetFolder);
    /** Makes room for an entry's file: keep is set when an existing one stays (no overwriting);
        fails when it cannot be replaced or its folder leads through a link or cannot be made. */
    juce::Result clearTheWay(const juce::File& targetFolder, const juce::File& targetFile, bool& keep) const;
    juce::Result unzipLargeEntry(juce::ZipFile& zip, int index, const juce::File& targetFolder);

    juce::ReferenceCountedObjectPtr<ScriptFile> fileObject;
    juce::File archiveFile;
    juce::String target;
    bool overwrite = true;
    std::unique_ptr<WeakCallbackHolder> callback;
    ReportFunction reportFunction;
    juce::int64 largeEntryBytes = defaultLargeEntryBytes;
    std::function<void(juce::int64)> blockListener;

    // What the timed progress of a large entry reads from the message thread.
    std::atomic<juce::int64> bytesWritten { 0 }, currentEntryBytes { 0 }, totalBytes { 0 };
    std::atomic<double> entryFraction { 0.0 };

    std::shared_ptr<std::atomic<bool>> cancelRequested = std::make_shared<std::atomic<bool>>(false);
};
} // namespace mivo::ScriptingObjects

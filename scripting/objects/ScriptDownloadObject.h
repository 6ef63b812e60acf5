#pragma once

#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "scripting/objects/DownloadTransfer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace mivo::ScriptingObjects
{
/** One HTTP download of a script ("Download"): it fetches a URL into a file, can be stopped and
    resumed from the bytes on disk with a range request, or aborted, which deletes the file.

    The "Server Thread" drives it (beginDownload, haltDownload, appendPartialFile) and the
    transfer's own thread reports into it. Every transfer writes into a sibling file first: the
    destination only changes when the answer proved to be what was asked for (status 200 for a
    whole file, 206 from the asked byte with the remaining length for a resume), so an error
    page or a server that ignores the range never ends up in the file. The script-visible "data"
    object is written on the scripting thread only, right before the script is told of a change.
*/
class ScriptDownloadObject : public ConstScriptingObject,
                             public juce::URL::DownloadTaskListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptDownloadObject>;

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr juce::uint32 notifyIntervalMs = 100;
    static constexpr juce::uint32 speedWindowMs = 1000;
    static constexpr int writeBufferSize = 16384;

    ScriptDownloadObject(ScriptEngineOwner* owner, const juce::URL& url, const juce::String& headerText,
                         const juce::File& destination, const juce::var& callback);
    ~ScriptDownloadObject() override;

    juce::Identifier getObjectName() const override { return "Download"; }
    bool objectExists() const override { return true; }

    // Script functions
    bool resume();
    bool stop();
    bool abort();
    bool isRunning() const noexcept { return transferRunning.load(); }
    /** "numDownloaded" / "numTotal", 0 while the total is unknown. */
    double getProgress() const;
    /** The address without its GET parameters. */
    juce::String getFullURL() const { return requestUrl.toString(false); }
    /** "Downloading", "Aborted", "Completed", "Paused" or "Waiting". */
    juce::String getStatusText() const;
    juce::var getDownloadedTarget();
    int getDownloadSpeed() const;
    double getNumBytesDownloaded() const { return (double) (bytesBeforeResume.load() + bytesReceived.load()); }
    double getDownloadSize() const { return (double) (bytesBeforeResume.load() + transferLength.load()); }

    // The server thread
    /** Probes the URL and starts the transfer: fresh, or resumed behind a shorter file on disk. */
    void beginDownload();
    /** Carries out a stop or an abort; false when there was nothing to halt. */
    bool haltDownload();
    /** Puts the bytes of a stopped or finished transfer where they belong. */
    void appendPartialFile();

    /** The listed download takes over the function of a newer request for the same file. */
    void takeOverCallback(ScriptDownloadObject& newer);

    /** Same address, parameters, post data and destination. */
    bool isSameDownload(const ScriptDownloadObject& other) const;

    const juce::URL& getRequestURL() const noexcept { return requestUrl; }
    const juce::File& getDestinationFile() const noexcept { return destinationFile; }

    /** The figures of "data" as the script reads them after the next notification. */
    juce::var getData() const { return juce::var(data.get()); }

    // juce::URL::DownloadTaskListener (the transfer's thread)
    void progress(juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;
    void finished(juce::URL::DownloadTask* task, bool success) override;

    /** Set and cleared by the script functions, the server thread and the transfer's thread. */
    std::atomic<bool> pauseRequested { false }, waitingToStart { true }, transferRunning { false }, attemptDone { false },
        abortRequested { false };

private:
    struct Wrapper;

    /** What the bytes of the sibling file are, once the answer's status is known. */
    enum class PartialUse
    {
        Unknown,
        Append,  // the rest of the destination's bytes
        Replace, // the file from its start
        Discard  // not the file (an error page, a wrong range)
    };

    /** Judged by the status, the length and (for a resume) the first byte of the answer. */
    PartialUse judgeAnswer(int status, juce::int64 length, juce::int64 rangeStart) const;
    PartialUse judgeAnswer(const juce::URL::DownloadTask& task) const;
    void resumeFromExistingFile(juce::int64 remoteLength);
    /** Into a new sibling file, over the connected stream when there is one. */
    void startTransfer(const juce::String& extraHeaders, std::unique_ptr<HttpStream> connected = nullptr);

    /** Ends the attempt without a complete file (refused, unreachable or failed start). */
    void failAttempt();

    /** Appends, moves or deletes the sibling file as its use says, then forgets it. A partial
        whole-file answer only takes the place of an empty destination. */
    void placePartialFile(PartialUse use, bool complete = false);

    void setFigures(juce::int64 total, juce::int64 downloaded);
    void setStateFlags(bool isFinished, bool isSuccess, bool isAborted);

    /** Copies the figures into "data" and queues the script function, on the scripting thread. */
    void notifyScript();

    std::atomic<juce::int64> bytesPerSecond { 0 }, windowBytes { 0 }, lastTotal { 0 }, bytesReceived { 0 }, transferLength { 0 },
        bytesBeforeResume { 0 };
    std::atomic<juce::uint32> lastNotifyTime { 0 }, windowStartTime { 0 };

    // The values "data" gets at the next notification.
    std::atomic<juce::int64> numTotal { 0 }, numDownloaded { 0 };
    std::atomic<bool> dataFinished { false }, dataSuccess { false }, dataAborted { false };

    // The length the probe announced; a resume must bring exactly the rest of it.
    std::atomic<juce::int64> remoteLength { -1 };
    std::atomic<PartialUse> partialUse { PartialUse::Unknown };

    juce::DynamicObject::Ptr data;
    const juce::URL requestUrl;
    const juce::File destinationFile;
    const juce::String headerText;

    juce::SpinLock callbackLock;
    WeakCallbackHolder scriptCallback;

    // Guards the sibling file between the server thread and the transfer's thread.
    juce::CriticalSection fileLock;
    juce::File partialFile;

    // Only the server thread (and the destructor) create and destroy the transfer.
    std::unique_ptr<DownloadTransfer> transfer;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptDownloadObject)
};
} // namespace mivo::ScriptingObjects

#include "scripting/objects/ScriptDownloadObject.h"

#include "scripting/objects/ScriptFile.h"

namespace mivo::ScriptingObjects
{
using juce::var;

namespace
{
/** A sibling of the file in the library's numbered form ("name (2).ext"), never the file itself,
    also when the file does not exist yet. */
juce::File numberedSibling(const juce::File& f)
{
    const auto parent = f.getParentDirectory();
    const auto stem = f.getFileNameWithoutExtension();
    const auto extension = f.getFileExtension();

    for (int i = 2;; ++i)
    {
        auto candidate = parent.getChildFile(stem + " (" + juce::String(i) + ")" + extension);

        if (! candidate.exists())
            return candidate;
    }
}

/** The header lines with one more line behind them. */
juce::String withHeaderLine(const juce::String& headers, const juce::String& line)
{
    if (headers.trim().isEmpty())
        return line;

    return headers.trimEnd() + "\r\n" + line;
}

struct Figures
{
    juce::int64 total = 0, downloaded = 0;
    bool finished = false, success = false, aborted = false;
};

void writeFigures(juce::DynamicObject& data, const Figures& f)
{
    static const juce::Identifier numTotal("numTotal"), numDownloaded("numDownloaded"), finished("finished"),
        success("success"), aborted("aborted");

    data.setProperty(numTotal, f.total);
    data.setProperty(numDownloaded, f.downloaded);
    data.setProperty(finished, f.finished);
    data.setProperty(success, f.success);
    data.setProperty(aborted, f.aborted);
}
} // namespace

struct ScriptDownloadObject::Wrapper
{
    static ScriptDownloadObject& self(ApiClass* o) { return *static_cast<ScriptDownloadObject*>(o); }

    static var resume(ApiClass* o) { return self(o).resume(); }
    static var stop(ApiClass* o) { return self(o).stop(); }
    static var abort(ApiClass* o) { return self(o).abort(); }
    static var isRunning(ApiClass* o) { return self(o).isRunning(); }
    static var getProgress(ApiClass* o) { return self(o).getProgress(); }
    static var getFullURL(ApiClass* o) { return self(o).getFullURL(); }
    static var getStatusText(ApiClass* o) { return self(o).getStatusText(); }
    static var getDownloadedTarget(ApiClass* o) { return self(o).getDownloadedTarget(); }
    static var getDownloadSpeed(ApiClass* o) { return self(o).getDownloadSpeed(); }
    static var getNumBytesDownloaded(ApiClass* o) { return self(o).getNumBytesDownloaded(); }
    static var getDownloadSize(ApiClass* o) { return self(o).getDownloadSize(); }
};

ScriptDownloadObject::ScriptDownloadObject(ScriptEngineOwner* owner, const juce::URL& url, const juce::String& header,
                                           const juce::File& destination, const juce::var& callback)
    : ConstScriptingObject(owner, 1), data(new juce::DynamicObject()), requestUrl(url), destinationFile(destination),
      headerText(header), scriptCallback(owner, this, callback, 0)
{
    addConstant("data", var(data.get()));

    scriptCallback.setThisObject(this);
    scriptCallback.keepCallableAlive();

    addFunction0("resume", Wrapper::resume);
    addFunction0("stop", Wrapper::stop);
    addFunction0("abort", Wrapper::abort);
    addFunction0("isRunning", Wrapper::isRunning);
    addFunction0("getProgress", Wrapper::getProgress);
    addFunction0("getFullURL", Wrapper::getFullURL);
    addFunction0("getStatusText", Wrapper::getStatusText);
    addFunction0("getDownloadedTarget", Wrapper::getDownloadedTarget);
    addFunction0("getDownloadSpeed", Wrapper::getDownloadSpeed);
    addFunction0("getNumBytesDownloaded", Wrapper::getNumBytesDownloaded);
    addFunction0("getDownloadSize", Wrapper::getDownloadSize);
}

ScriptDownloadObject::~ScriptDownloadObject()
{
    // Stops the transfer's thread before anything it reports into goes.
    transfer.reset();
    appendPartialFile();

    masterReference.clear();
    scriptCallback.clear();
}

// Script functions ------------------------------------------------------------------------

bool ScriptDownloadObject::resume()
{
    if (transferRunning.load() || attemptDone.load() || abortRequested.load())
        return false;

    waitingToStart.store(true);
    return true;
}

bool ScriptDownloadObject::stop()
{
    if (! transferRunning.load())
        return false;

    pauseRequested.store(true);
    return true;
}

bool ScriptDownloadObject::abort()
{
    abortRequested.store(true);

    if (! transferRunning.load())
        return false;

    pauseRequested.store(true);
    return true;
}

double ScriptDownloadObject::getProgress() const
{
    const auto total = numTotal.load();
    return total > 0 ? (double) numDownloaded.load() / (double) total : 0.0;
}

juce::String ScriptDownloadObject::getStatusText() const
{
    if (transferRunning.load())
        return "Downloading";

    if (abortRequested.load())
        return "Aborted";

    if (attemptDone.load())
        return "Completed";

    if (pauseRequested.load())
        return "Paused";

    return "Waiting";
}

juce::var ScriptDownloadObject::getDownloadedTarget()
{
    return var(new ScriptingObjects::ScriptFile(getScriptProcessor(), destinationFile));
}

int ScriptDownloadObject::getDownloadSpeed() const
{
    if (! transferRunning.load())
        return 0;

    return (int) juce::jmin((juce::int64) std::numeric_limits<int>::max(), juce::jmax(bytesPerSecond.load(), windowBytes.load()));
}

// The server thread -----------------------------------------------------------------------

void ScriptDownloadObject::beginDownload()
{
    waitingToStart.store(false);

    if (abortRequested.load())
    {
        // Aborted while it waited: it never starts.
        destinationFile.deleteFile();
        attemptDone.store(true);
        setStateFlags(true, false, true);
        notifyScript();
        return;
    }

    // The probe: status and length decide between a fresh start and a resume.
    auto probe = std::make_unique<HttpStream>(requestUrl, headerText, connectionTimeoutMs);
    const bool connected = probe->connect();
    const int status = connected ? probe->getStatusCode() : 0;
    const auto length = connected ? probe->getTotalLength() : (juce::int64) -1;

    if (juce::Thread::currentThreadShouldExit())
        return;

    if (status != 200)
    {
        setFigures(0, 0);
        failAttempt();
        return;
    }

    remoteLength.store(length);
    const auto existing = destinationFile.existsAsFile() ? destinationFile.getSize() : (juce::int64) 0;

    // Only a shorter file can be the start of this one. One of the same size or longer is
    // not trusted as complete: it is fetched again and replaced when the answer is whole.
    if (existing > 0 && length > existing)
    {
        probe.reset();
        resumeFromExistingFile(length);
    }
    else
    {
        // The probe's answer is the whole file: it becomes the transfer (a second connection
        // would cost a round trip).
        bytesBeforeResume.store(0);
        setFigures(0, 0);
        setStateFlags(false, false, false);
        startTransfer(headerText, std::move(probe));
    }

    notifyScript();
}

void ScriptDownloadObject::resumeFromExistingFile(juce::int64 length)
{
    if (transferRunning.load() || ! destinationFile.existsAsFile())
        return;

    const auto existing = destinationFile.getSize();
    bytesBeforeResume.store(existing);
    setFigures(length, existing);
    setStateFlags(false, false, false);

    // The end given is the full length, as servers clamp it to the last byte.
    startTransfer(withHeaderLine(headerText, "Range: bytes=" + juce::String(existing) + "-" + juce::String(length)));
}

void ScriptDownloadObject::startTransfer(const juce::String& extraHeaders, std::unique_ptr<HttpStream> connected)
{
    {
        const juce::ScopedLock sl(fileLock);
        partialFile = numberedSibling(destinationFile);
    }

    partialUse.store(PartialUse::Unknown);
    bytesReceived.store(0);
    transferLength.store(0);
    lastTotal.store(bytesBeforeResume.load());
    windowBytes.store(0);
    windowStartTime.store(juce::Time::getMillisecondCounter());

    // Before the task exists: its thread may report the end at once.
    pauseRequested.store(false);
    attemptDone.store(false);
    transferRunning.store(true);

    const auto options = juce::URL::DownloadTaskOptions().withExtraHeaders(extraHeaders).withListener(this).withUsePost(false);

    {
        const juce::ScopedLock sl(fileLock);
        transfer = connected != nullptr ? DownloadTransfer::start(std::move(connected), partialFile, options)
                                        : DownloadTransfer::start(requestUrl, partialFile, options, connectionTimeoutMs);
    }

    if (transfer == nullptr)
    {
        placePartialFile(PartialUse::Discard);
        setFigures(0, 0);
        failAttempt();
    }
}

bool ScriptDownloadObject::haltDownload()
{
    if (! transferRunning.load() && ! abortRequested.load())
        return false;

    const auto judged = transfer != nullptr ? judgeAnswer(*transfer) : PartialUse::Discard;
    transfer.reset();

    const bool aborting = abortRequested.load();

    // The transfer ended by itself before it could be stopped.
    if (attemptDone.load() && ! aborting)
    {
        pauseRequested.store(false);
        return false;
    }

    auto use = partialUse.load();

    if (use == PartialUse::Unknown)
        use = judged;

    placePartialFile(use);

    transferRunning.store(false);
    attemptDone.store(false);

    if (aborting)
    {
        pauseRequested.store(false);
        attemptDone.store(true);
        destinationFile.deleteFile();
    }

    setStateFlags(true, false, aborting);
    notifyScript();
    return true;
}

void ScriptDownloadObject::appendPartialFile()
{
    // A finished task's thread has ended: deleting it only joins it.
    if (transfer != nullptr && ! transferRunning.load())
        transfer.reset();

    const auto use = partialUse.load();
    placePartialFile(use == PartialUse::Unknown ? PartialUse::Discard : use);
}

void ScriptDownloadObject::takeOverCallback(ScriptDownloadObject& newer)
{
    WeakCallbackHolder copy(newer.scriptCallback);
    copy.setThisObject(this);
    copy.keepCallableAlive();

    const juce::SpinLock::ScopedLockType sl(callbackLock);
    scriptCallback = std::move(copy);
}

bool ScriptDownloadObject::isSameDownload(const ScriptDownloadObject& other) const
{
    return requestUrl == other.requestUrl && destinationFile == other.destinationFile;
}

// The transfer's thread -------------------------------------------------------------------

ScriptDownloadObject::PartialUse ScriptDownloadObject::judgeAnswer(const juce::URL::DownloadTask& task) const
{
    auto* t = dynamic_cast<const DownloadTransfer*>(&task);
    return judgeAnswer(task.statusCode(), task.getTotalLength(), t != nullptr ? t->getContentRangeStart() : -1);
}

ScriptDownloadObject::PartialUse ScriptDownloadObject::judgeAnswer(int status, juce::int64 length, juce::int64 rangeStart) const
{
    const auto offset = bytesBeforeResume.load();

    if (offset == 0)
        return status == 200 ? PartialUse::Replace : PartialUse::Discard;

    // A resume must bring exactly the rest; a whole file (a server that ignores ranges) replaces.
    if (status == 206)
    {
        const auto remote = remoteLength.load();
        const bool rightPart = rangeStart == offset && (remote <= 0 || length == remote - offset);
        return rightPart ? PartialUse::Append : PartialUse::Discard;
    }

    return status == 200 ? PartialUse::Replace : PartialUse::Discard;
}

void ScriptDownloadObject::progress(juce::URL::DownloadTask* task, juce::int64 downloaded, juce::int64 totalLength)
{
    if (partialUse.load() == PartialUse::Unknown)
    {
        const auto use = judgeAnswer(*task);
        partialUse.store(use);

        // The whole file instead of its rest: it counts from its start.
        if (use == PartialUse::Replace && bytesBeforeResume.load() > 0)
        {
            bytesBeforeResume.store(0);
            lastTotal.store(0);
        }
    }

    const auto before = bytesBeforeResume.load();
    bytesReceived.store(downloaded);
    transferLength.store(totalLength);

    const auto now = juce::Time::getMillisecondCounter();
    const auto total = before + downloaded;
    windowBytes.fetch_add(total - lastTotal.exchange(total));

    if ((juce::uint32) (now - windowStartTime.load()) > speedWindowMs)
    {
        bytesPerSecond.store(windowBytes.exchange(0));
        windowStartTime.store(now);
    }

    setFigures(totalLength + before, total);

    if ((juce::uint32) (now - lastNotifyTime.load()) > notifyIntervalMs)
    {
        notifyScript();
        lastNotifyTime.store(now);
    }
}

void ScriptDownloadObject::finished(juce::URL::DownloadTask* task, bool success)
{
    auto use = partialUse.load();

    if (use == PartialUse::Unknown)
    {
        use = judgeAnswer(*task);
        partialUse.store(use);

        if (use == PartialUse::Replace)
            bytesBeforeResume.store(0);
    }

    const bool complete = success && use != PartialUse::Discard;

    // The file is in place before the script hears of the end.
    placePartialFile(use, complete);

    if (complete)
    {
        // The last block arrives after the last progress report.
        bytesReceived.store(task->getLengthDownloaded());
        const auto before = bytesBeforeResume.load();
        setFigures(before + transferLength.load(), before + bytesReceived.load());
    }

    setStateFlags(true, complete, false);
    transferRunning.store(false);
    attemptDone.store(true);
    notifyScript();
}

// Helpers ---------------------------------------------------------------------------------

void ScriptDownloadObject::failAttempt()
{
    transferRunning.store(false);
    attemptDone.store(true);
    setStateFlags(true, false, false);
    notifyScript();
}

void ScriptDownloadObject::placePartialFile(PartialUse use, bool complete)
{
    const juce::ScopedLock sl(fileLock);

    if (partialFile == juce::File())
        return;

    if (partialFile.existsAsFile())
    {
        const bool destinationEmpty = ! destinationFile.existsAsFile() || destinationFile.getSize() == 0;

        if (use == PartialUse::Append)
        {
            juce::FileInputStream in(partialFile);
            juce::FileOutputStream out(destinationFile, writeBufferSize);

            if (in.openedOk() && out.openedOk())
            {
                out.writeFromInputStream(in, -1);
                out.flush();
            }
        }
        else if (use == PartialUse::Replace && (complete || destinationEmpty))
        {
            // A rename: the old file stays whole until the new one takes its place.
            partialFile.moveFileTo(destinationFile);
        }
    }

    // Forgotten also when the deletion fails: the same bytes are never placed twice.
    partialFile.deleteFile();
    partialFile = juce::File();
}

void ScriptDownloadObject::setFigures(juce::int64 total, juce::int64 downloaded)
{
    numTotal.store(total);
    numDownloaded.store(downloaded);
}

void ScriptDownloadObject::setStateFlags(bool isFinished, bool isSuccess, bool isAborted)
{
    dataFinished.store(isFinished);
    dataSuccess.store(isSuccess);
    dataAborted.store(isAborted);
}

void ScriptDownloadObject::notifyScript()
{
    Figures f;
    f.total = numTotal.load();
    f.downloaded = numDownloaded.load();
    f.finished = dataFinished.load();
    f.success = dataSuccess.load();
    f.aborted = dataAborted.load();

    auto target = data;
    std::shared_ptr<WeakCallbackHolder> callback;

    {
        const juce::SpinLock::ScopedLockType sl(callbackLock);
        callback = std::make_shared<WeakCallbackHolder>(scriptCallback);
    }

    // "data" changes on the scripting thread only, where scripts read it.
    auto job = [f, target, callback](ScriptEngineOwner* p) {
        writeFigures(*target, f);
        return callback->isArmed() ? (*callback)(p) : juce::Result::ok();
    };

    auto* owner = getScriptProcessor();

    if (owner == nullptr || ! owner->acceptsCallbackJobs() || ! owner->addCallbackJob(callback->highPriority, job))
        writeFigures(*target, f);
}
} // namespace mivo::ScriptingObjects

#include "scripting/interpreter/wrappers/FileAndDownloadWrappers.h"

#include "controller/files/FileHandlerBase.h"
#include "scripting/interpreter/builtins/StringClass.h"
#include "scripting/interpreter/data/ScriptValueTreeConverters.h"
#include "scripting/interpreter/wrappers/ProcessLauncher.h"
#include "toolkit/text/CheckedText.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <sys/stat.h>

namespace mivo
{
using juce::var;

namespace
{
DownloadObjectBase* asDownload(ApiClass* a)
{
    return dynamic_cast<DownloadObjectBase*>(a);
}
} // namespace

//==============================================================================
juce::String DownloadObjectBase::getStatusText() const
{
    if (isRunning)
        return "Downloading";

    if (shouldAbort)
        return "Aborted";

    if (isFinished)
        return "Completed";

    if (stopRequested)
        return "Paused";

    return "Waiting";
}

void DownloadObjectBase::addWrappers(ApiClass& object)
{
    object.addFunction0("resume", [](ApiClass* a) -> var {
        auto* d = asDownload(a);

        if (d == nullptr || d->isRunning || d->isFinished || d->shouldAbort)
            return false;

        d->resumeRequested = true;
        return true;
    });
    object.addFunction0("stop", [](ApiClass* a) -> var {
        auto* d = asDownload(a);

        if (d == nullptr || ! d->isRunning)
            return false;

        d->stopRequested = true;
        return true;
    });
    object.addFunction0("abort", [](ApiClass* a) -> var {
        auto* d = asDownload(a);

        if (d == nullptr)
            return false;

        d->shouldAbort = true;

        if (! d->isRunning)
            return false;

        d->stopRequested = true;
        return true;
    });
    object.addFunction0("isRunning", [](ApiClass* a) -> var { auto* d = asDownload(a); return d != nullptr && d->isRunning.load(); });
    object.addFunction0("getProgress", [](ApiClass* a) -> var { auto* d = asDownload(a); return d != nullptr ? d->getProgress() : 0.0; });
    object.addFunction0("getFullURL", [](ApiClass* a) -> var { auto* d = asDownload(a); return d != nullptr ? d->downloadURL.toString(true) : juce::String(); });
    object.addFunction0("getStatusText", [](ApiClass* a) -> var { auto* d = asDownload(a); return d != nullptr ? d->getStatusText() : juce::String(); });
    object.addFunction0("getDownloadedTarget", [](ApiClass* a) -> var {
        auto* d = asDownload(a);
        return d != nullptr ? juce::var(new ScriptFileObject(d->fileOwner, d->targetFile)) : juce::var();
    });
    object.addFunction0("getDownloadSpeed", [](ApiClass* a) -> var {
        auto* d = asDownload(a);
        return d != nullptr && d->isRunning ? juce::jmax(d->lastBytesPerSecond.load(), d->bytesPerSecond.load()) : 0;
    });
    object.addFunction0("getNumBytesDownloaded", [](ApiClass* a) -> var {
        auto* d = asDownload(a);
        return d != nullptr ? (double) (d->existingBytesBeforeResuming + d->bytesDownloaded) : 0.0;
    });
}
} // namespace mivo

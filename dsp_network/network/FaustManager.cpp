/*
 * Runs the Faust compile of a network and keeps the nodes that take part in it. A request is
 * wrapped in a job for the controller's kill state handler; the job walks the listeners, stores
 * the first error and can post the result to the message thread. The list is guarded by a lock,
 * but callbacks work on a copy, so a listener may add or remove itself while it is being called.
 */
#include "dsp_network/network/FaustManager.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"
#include "modules/core/Processor.h"

namespace scriptnode
{
DspNetwork::FaustManager::FaustManager (mivo::MainController* controller, mivo::Processor* owner)
    : mc (controller), processor (owner)
{
}

DspNetwork::FaustManager::~FaustManager()
{
    masterReference.clear();
}

void DspNetwork::FaustManager::addFaustListener (Listener* l)
{
    if (l == nullptr)
        return;

    mivo::ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (l);
}

void DspNetwork::FaustManager::removeFaustListener (Listener* l)
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);
    listeners.removeAllInstancesOf (l);
}

int DspNetwork::FaustManager::getNumFaustListeners() const
{
    int n = 0;

    for (auto& l : copyListeners())
        n += l != nullptr ? 1 : 0;

    return n;
}

// Copies the weak references under the read lock; an entry whose listener has since died reads as
// null, so callers test each one.
juce::Array<juce::WeakReference<DspNetwork::FaustManager::Listener>> DspNetwork::FaustManager::copyListeners() const
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl (listenerLock);
    return listeners;
}

// In "dsp/osc.dsp" the slash is at 3 and the dot at 7, which gives "osc"; in "dsp/.osc" the dot at
// 4 is below 5, so ".osc" stays whole.
juce::String DspNetwork::FaustManager::getDisplayName (const juce::String& path)
{
    // Windows and POSIX separators alike: stored paths come from either.
    const int slash = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    const int dot = path.lastIndexOfChar ('.');

    // A dot inside a folder name or right after the separator is no extension.
    if (dot != -1 && dot >= slash + 2)
        return path.substring (slash + 1, dot);

    return path.substring (slash + 1);
}

bool DspNetwork::FaustManager::sendCompileMessage (bool notifyListeners)
{
    // The job may run after this call has returned, so it holds the manager weakly and reports a
    // null call if it is gone.
    juce::WeakReference<FaustManager> safeThis (this);

    auto job = [safeThis, notifyListeners] (mivo::Processor*)
    {
        if (safeThis == nullptr)
            return mivo::SafeFunctionCall::nullPointerCall;

        return safeThis->runCompileJob (notifyListeners);
    };

    // Without a controller there are no voices to stop, and the job runs on the calling thread.
    if (mc == nullptr)
        return job (processor.get()) == mivo::SafeFunctionCall::OK;

    return mc->getKillStateHandler().killVoicesAndCall (processor.get(), job, mivo::MainController::KillStateHandler::SampleLoadingThread);
}

mivo::SafeFunctionCall::Status DspNetwork::FaustManager::runCompileJob (bool notifyListeners)
{
    const auto file = currentFile;

    if (mc != nullptr)
        mc->getSampleManager().setCurrentPreloadMessage ("Compile Faust file " + getDisplayName (file));

    lastCompileResult = {};

    for (auto& l : copyListeners())
    {
        if (l == nullptr)
            continue;

        const auto error = l->compileFaustFile (file);

        if (error.isNotEmpty())
        {
            // The first error ends the round; listeners further down are not asked to compile.
            lastCompileResult = error;
            break;
        }
    }

    if (notifyListeners)
    {
        juce::WeakReference<FaustManager> safeThis (this);
        // Captured by value, so a later compile cannot change what this message reports.
        const auto result = lastCompileResult;

        juce::MessageManager::callAsync ([safeThis, file, result]
        {
            if (safeThis == nullptr)
                return;

            for (auto& l : safeThis->copyListeners())
                if (l != nullptr)
                    l->faustFileCompiled (file, result);
        });
    }

    return mivo::SafeFunctionCall::OK;
}
} // namespace scriptnode

/*
 * Gives scripts access to the instrument's expansion handler and passes the handler's
 * notifications on to functions the script registered. Calls go through a weak reference taken in
 * the constructor, so queries answer undefined, false or an empty list when there is no handler. A
 * notification copies the matching callback under callbackLock and queues it after the lock is
 * released. An accepted package installation with an install callback also gets an InstallState,
 * which listens to the handler, polls its install info by timer and ignores other installation
 * ids. Its own lock keeps the reported states in the order start, progress, end.
 */
#include "scripting/objects/ScriptExpansionHandler.h"

#include "controller/MainController.h"
#include "pools/expansion/ExpansionPackage.h"
#include "scripting/api/ScriptingApiFileSystem.h"
#include "scripting/objects/ScriptExpansionReference.h"
#include "scripting/objects/ScriptFile.h"

namespace mivo::ScriptingObjects
{
namespace
{
/** A holder for a callable value bound to the object, or null for anything else. */
std::unique_ptr<WeakCallbackHolder> makeHolder(ConstScriptingObject& owner, const juce::var& f, int numArgs)
{
    if (! WeakCallbackHolder::isCallable(f))
        return nullptr;

    auto h = std::make_unique<WeakCallbackHolder>(owner.getScriptProcessor(), &owner, f, numArgs);
    h->keepCallableAlive();
    return h;
}
} // namespace

struct ScriptExpansionHandler::Wrapper
{
    // The cast is unchecked; it holds because the constructor registers these functions on the
    // very object they are called with.
    static ScriptExpansionHandler& self(ApiClass* o) { return *static_cast<ScriptExpansionHandler*>(o); }
};

ScriptExpansionHandler::ScriptExpansionHandler(ScriptEngineOwner* owner, MainController* controller)
    : ConstScriptingObject(owner, 1), mc(controller)
{
    using W = Wrapper;
    using juce::var;

    addLiteralConstant("FileBased", Expansion::fileBasedType);

    addFunction1("setErrorFunction", [](ApiClass* a, var f) -> var { W::self(a).setErrorFunction(f); return var::undefined(); });
    addFunction1("setErrorMessage", [](ApiClass* a, var m) -> var { W::self(a).setErrorMessage(m.toString()); return var::undefined(); });
    addFunction0("getExpansionList", [](ApiClass* a) -> var { return W::self(a).getExpansionList(); });
    addFunction1("getExpansion", [](ApiClass* a, var name) -> var { return W::self(a).getExpansion(name); });
    addFunction1("setExpansionCallback", [](ApiClass* a, var f) -> var { W::self(a).setExpansionCallback(f); return var::undefined(); });
    addFunction1("setCurrentExpansion", [](ApiClass* a, var e) -> var { return W::self(a).setCurrentExpansion(e); });
    addFunction1("setInstallFullDynamics", [](ApiClass* a, var b) -> var { W::self(a).setInstallFullDynamics((bool) b); return var::undefined(); });
    addFunction0("refreshExpansions", [](ApiClass* a) -> var { return W::self(a).refreshExpansions(); });
    addFunction2("installExpansionFromPackage", [](ApiClass* a, var package, var samples) -> var {
        return W::self(a).installExpansionFromPackage(package, samples);
    });
    addFunction1("setAllowedExpansionTypes", [](ApiClass* a, var list) -> var { W::self(a).setAllowedExpansionTypes(list); return var::undefined(); });
    addFunction0("getCurrentExpansion", [](ApiClass* a) -> var { return W::self(a).getCurrentExpansion(); });
    addFunction1("setInstallCallback", [](ApiClass* a, var f) -> var { W::self(a).setInstallCallback(f); return var::undefined(); });
    addFunction1("getExpansionForInstallPackage", [](ApiClass* a, var package) -> var {
        return W::self(a).getExpansionForInstallPackage(package);
    });

    // The handler is looked up only here and not created on demand. If none exists yet, this
    // object stays without one: objectExists() is false and the setters that need a handler do
    // nothing.
    if (mc != nullptr)
        handler = mc->getExpansionHandlerIfCreated();

    if (auto* h = handler.get())
        h->addListener(this);
}

ScriptExpansionHandler::~ScriptExpansionHandler()
{
    // Leaving the listener list comes first, so that no notification is on its way to callbacks
    // that are being cleared below. The weak reference is null if the handler was deleted earlier.
    if (auto* h = handler.get())
        h->removeListener(this);

    release(std::move(installState));

    const juce::ScopedLock sl(callbackLock);
    errorFunction.reset();
    expansionCallback.reset();
    installCallback.reset();
}

void ScriptExpansionHandler::release(std::unique_ptr<InstallState> tracker)
{
    if (tracker == nullptr)
        return;

    // Without a message manager nobody would ever run an asynchronous call, so the tracker is
    // deleted on the spot in that case too.
    if (juce::MessageManager::existsAndIsCurrentThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        tracker.reset();
        return;
    }

    // Stopped and deaf from here on; deleted where its timer and notifications run.
    tracker->stopTimer();
    // callAsync takes a std::function, which must be copyable, and a lambda that owns a unique_ptr
    // is not. The shared pointer makes it copyable, and the reset inside the call deletes the
    // tracker on the message thread.
    std::shared_ptr<InstallState> shared(std::move(tracker));
    juce::MessageManager::callAsync([shared]() mutable { shared.reset(); });
}

ExpansionHandler* ScriptExpansionHandler::getHandler() const
{
    return handler.get();
}

juce::var ScriptExpansionHandler::makeReference(Expansion* e)
{
    // Callers rely on this for failed lookups: they pass the null pointer on, and the script reads
    // undefined.
    if (e == nullptr)
        return juce::var::undefined();

    return juce::var(new ScriptExpansionReference(getScriptProcessor(), mc, e));
}

void ScriptExpansionHandler::setErrorFunction(const juce::var& function)
{
    const juce::ScopedLock sl(callbackLock);

    // Two arguments, matching the message and the critical flag that messageLogged queues. A value
    // that is not callable gives no holder, so the function set before stays in place.
    if (auto h = makeHolder(*this, function, 2))
        errorFunction = std::move(h);

    if (errorFunction != nullptr)
        errorFunction->highPriority = true;
}

void ScriptExpansionHandler::setErrorMessage(const juce::String& message)
{
    // Goes straight to this object's own listener method, so the text reaches the script's error
    // function as a non-critical message without passing through the handler.
    messageLogged(message, false);
}

juce::var ScriptExpansionHandler::getExpansionList()
{
    juce::Array<juce::var> list;

    if (auto* h = getHandler())
        for (int i = 0; i < h->getNumExpansions(); ++i)
            list.add(makeReference(h->getExpansion(i)));

    return list;
}

juce::var ScriptExpansionHandler::getExpansion(const juce::var& name)
{
    auto* h = getHandler();
    return makeReference(h != nullptr ? h->getExpansionFromName(name.toString()) : nullptr);
}

void ScriptExpansionHandler::setExpansionCallback(const juce::var& function)
{
    const juce::ScopedLock sl(callbackLock);

    if (auto h = makeHolder(*this, function, 1))
    {
        h->registerCallSource(this, "onExpansionLoad");
        expansionCallback = std::move(h);
    }

    if (expansionCallback != nullptr)
        expansionCallback->highPriority = true;
}

bool ScriptExpansionHandler::setCurrentExpansion(const juce::var& expansionOrName)
{
    auto* h = getHandler();

    if (h == nullptr)
        return false;

    if (expansionOrName.isString())
        return h->setCurrentExpansion(expansionOrName.toString());

    // A reference is resolved to its expansion's name, so both forms end in the same lookup by
    // name. The cast also yields null for a var that holds no object, which falls through to
    // false.
    if (auto* ref = dynamic_cast<ScriptExpansionReference*>(expansionOrName.getObject()))
    {
        auto* e = ref->getExpansion();
        return e != nullptr && h->setCurrentExpansion(e->getName());
    }

    return false;
}

bool ScriptExpansionHandler::refreshExpansions()
{
    auto* h = getHandler();
    return h != nullptr && h->rescanExpansions();
}

juce::var ScriptExpansionHandler::getCurrentExpansion()
{
    auto* h = getHandler();
    return makeReference(h != nullptr ? h->getCurrentExpansion() : nullptr);
}

void ScriptExpansionHandler::setInstallFullDynamics(bool shouldInstallFullDynamics)
{
    if (auto* h = getHandler())
        h->setInstallFullDynamics(shouldInstallFullDynamics);
}

bool ScriptExpansionHandler::installExpansionFromPackage(const juce::var& packageFile, const juce::var& sampleDirectory)
{
    auto* package = ScriptFile::fromVar(packageFile);

    if (package == nullptr)
    {
        reportScriptError("argument is not a file");
        return false;
    }

    auto* h = getHandler();

    if (h == nullptr)
        return false;

    // Empty: the expansion's own samples folder.
    juce::File samples;
    // Only real numbers count as a location constant; a string such as "2" is refused instead of
    // being converted. A double is truncated by the cast, so 2.0 selects the same location as 2.
    const bool isNumber = sampleDirectory.isInt() || sampleDirectory.isInt64() || sampleDirectory.isDouble();
    bool exists = true;

    if (auto* folder = ScriptFile::fromVar(sampleDirectory))
    {
        samples = folder->file;
        exists = samples.isDirectory();
    }
    else if (isNumber && (int) sampleDirectory == ScriptingApi::FileSystem::Samples)
    {
        samples = h->getProductHandler().getSubDirectory(FileHandlerBase::Samples);
        exists = samples.isDirectory();
    }
    else
    {
        // The expansion's own folder needs no path: samples stays empty, which installFromPackage
        // gets as that choice. Any other value lands here as well and leaves exists false.
        exists = isNumber && (int) sampleDirectory == ScriptingApi::FileSystem::Expansions;
    }

    // A bad directory does not cancel the installation. A file object for a missing folder, for
    // example, has already put its path into samples, so it is cleared here to fall back to the
    // expansion's own folder.
    if (! exists)
    {
        reportScriptError("The sample directory does not exist");
        samples = juce::File();
    }

    int id = 0;
    const bool started = h->installFromPackage(package->file, samples, &id);

    if (started)
    {
        // The previous tracker goes only once the new installation was accepted; a refused request
        // leaves it following its own installation.
        release(std::move(installState));

        // The tracker keeps this copy, so a later setInstallCallback affects the next installation
        // and not the running one. Without a callback the installation runs untracked.
        if (auto callback = copyCallback(installCallback))
        {
            installState = std::make_unique<InstallState>(*h, *callback, ExpansionPackage::getExpansionName(package->file), id);
            installState->start();
        }
    }

    return started;
}

void ScriptExpansionHandler::setAllowedExpansionTypes(const juce::var& typeList)
{
    auto* list = typeList.getArray();

    if (list == nullptr)
    {
        reportScriptError("Argument must be an array");
        return;
    }

    // Reached only with a real array, so a wrong argument keeps the old list. An empty array
    // empties the list, duplicates are kept, and text without a leading number becomes 0.
    allowedTypes.clearQuick();

    for (const auto& v : *list)
        allowedTypes.add((int) v);
}

void ScriptExpansionHandler::setInstallCallback(const juce::var& function)
{
    const juce::ScopedLock sl(callbackLock);

    if (auto h = makeHolder(*this, function, 1))
    {
        h->highPriority = true;
        installCallback = std::move(h);
    }
}

juce::var ScriptExpansionHandler::getExpansionForInstallPackage(const juce::var& packageFile)
{
    auto* package = ScriptFile::fromVar(packageFile);
    auto* h = getHandler();

    if (package == nullptr || h == nullptr)
        return juce::var::undefined();

    // The name is read from the package and then looked up among the handler's expansions, so the
    // result is undefined for a package whose expansion is not there.
    const auto name = ExpansionPackage::getExpansionName(package->file);
    return makeReference(name.isNotEmpty() ? h->getExpansionFromName(name) : nullptr);
}

void ScriptExpansionHandler::expansionListChanged(Expansion* currentExpansion)
{
    // A changed list and a changed selection reach the same script function. Its argument is the
    // current expansion, so a script that wants the new list calls getExpansionList itself.
    currentExpansionChanged(currentExpansion);
}

std::optional<WeakCallbackHolder> ScriptExpansionHandler::copyCallback(const std::unique_ptr<WeakCallbackHolder>& holder) const
{
    const juce::ScopedLock sl(callbackLock);

    if (holder == nullptr)
        return std::nullopt;

    // Returned by value, so the caller's copy stays valid when the script replaces the holder
    // right after the lock is released.
    return *holder;
}

// The callback is queued from a copy, outside the callback lock: queueing may run it at once under
// the script lock, and the script sets its callbacks while it holds that lock.
void ScriptExpansionHandler::currentExpansionChanged(Expansion* currentExpansion)
{
    // With no current expansion the function is still called, with undefined as its argument.
    if (auto callback = copyCallback(expansionCallback); callback && callback->canBeCalled())
        callback->callLater({ makeReference(currentExpansion) });
}

void ScriptExpansionHandler::messageLogged(const juce::String& message, bool isCritical)
{
    if (auto callback = copyCallback(errorFunction))
        callback->callLater({ message, isCritical });
}

//==============================================================================
ScriptExpansionHandler::InstallState::InstallState(ExpansionHandler& h, const WeakCallbackHolder& c, const juce::String& expansionName,
                                                   int installationId)
    : handler(&h), callback(c), name(expansionName), id(installationId)
{
    // Listening begins before start(), but finishIfEnded drops whatever arrives until started is
    // set, so an early end cannot overtake the start state.
    h.addListener(this);
}

ScriptExpansionHandler::InstallState::~InstallState()
{
    if (auto* h = handler.get())
        h->removeListener(this);

    stopTimer();
}

bool ScriptExpansionHandler::InstallState::isFinished() const
{
    const juce::ScopedLock sl(lock);
    return finished;
}

juce::var ScriptExpansionHandler::InstallState::makeState(int status, const ExpansionHandler::InstallInfo& info) const
{
    // Success and Error carry meaning only in the end state. While Status is 0 or 1, Success is
    // false and Error is empty, whatever the info holds.
    const bool ended = status == 2;
    auto* o = new juce::DynamicObject();
    o->setProperty("Status", status);
    o->setProperty("Name", name);
    // The start state reports zero even if the worker is already ahead: with info.progress at 0.4,
    // the script reads 0.0 first and 0.4 from a following state.
    o->setProperty("Progress", status == 0 ? 0.0 : info.progress);
    o->setProperty("TotalProgress", status == 0 ? 0.0 : info.totalProgress);
    o->setProperty("Message", info.status);
    o->setProperty("SourceFile", info.package.getFullPathName());
    o->setProperty("TargetFolder", info.expansionRoot.getFullPathName());
    o->setProperty("SampleFolder", info.sampleFolder.getFullPathName());
    o->setProperty("Success", ended && info.succeeded);
    o->setProperty("Error", ended ? info.error : juce::String());
    return juce::var(o);
}

void ScriptExpansionHandler::InstallState::send(const juce::var& state)
{
    if (callback.canBeCalled())
        callback.callLater({ state });
}

void ScriptExpansionHandler::InstallState::finishIfEnded(const ExpansionHandler::InstallInfo& info)
{
    const juce::ScopedLock sl(lock);

    // The notification and the timer can both arrive here for the same end. The flag is tested and
    // set under one lock, so the second caller returns and the end is sent once.
    if (! started || finished || info.id != id || ! info.ended)
        return;

    finished = true;
    stopTimer();
    send(makeState(2, info));
}

void ScriptExpansionHandler::InstallState::start()
{
    auto* h = handler.get();

    if (h == nullptr)
        return;

    {
        // The start state is sent and started is set under one lock, so an end reported from
        // another thread waits until the start has been queued.
        const juce::ScopedLock sl(lock);
        send(makeState(0, h->getInstallInfo()));
        started = true;
    }

    // The installation may have ended before this object could listen.
    finishIfEnded(h->getInstallInfo());

    if (! isFinished())
        startTimer(intervalMs);
}

void ScriptExpansionHandler::InstallState::timerCallback()
{
    auto* h = handler.get();

    if (h == nullptr || isFinished())
    {
        stopTimer();
        return;
    }

    const auto info = h->getInstallInfo();

    if (info.ended)
    {
        finishIfEnded(info);
        return;
    }

    const juce::ScopedLock sl(lock);

    // The info was fetched before the lock was taken, so the end may have been sent in between.
    // Without this second test a progress state could follow the end state.
    if (finished || info.id != id)
        return;

    // The last values begin at -1.0, so a first tick with progress 0.0 still counts as a change
    // and is sent. Later ticks with equal figures and the same status text send nothing.
    if (info.progress == lastProgress && info.totalProgress == lastTotal && info.status == lastStatus)
        return;

    lastProgress = info.progress;
    lastTotal = info.totalProgress;
    lastStatus = info.status;
    send(makeState(1, info));
}

void ScriptExpansionHandler::InstallState::expansionPackageInstalled(Expansion*, const juce::Result&)
{
    // The arguments are not used, because they do not carry the installation id; the handler's
    // info does, and finishIfEnded compares it.
    if (auto* h = handler.get())
        finishIfEnded(h->getInstallInfo());
}
} // namespace mivo::ScriptingObjects

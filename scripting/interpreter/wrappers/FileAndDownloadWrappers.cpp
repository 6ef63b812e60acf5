#include "scripting/interpreter/wrappers/FileAndDownloadWrappers.h"

#include "scripting/interpreter/wrappers/ProcessLauncher.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

namespace mivo
{
using juce::var;

namespace
{
ScriptFileObject* asFile(ApiClass* a)
{
    return dynamic_cast<ScriptFileObject*>(a);
}

DownloadObjectBase* asDownload(ApiClass* a)
{
    return dynamic_cast<DownloadObjectBase*>(a);
}

/** Runs f with the file object, or answers fallback for a null object. */
template <typename F>
var withFile(ApiClass* a, var fallback, F&& f)
{
    if (auto* o = asFile(a))
        return f(*o, o->file);

    return fallback;
}

bool moveOrCopy(ScriptFileObject& o, const var& target, bool move)
{
    auto* t = ScriptFileObject::fromVar(target);

    if (t == nullptr)
    {
        reportScriptError("target is not a file");
        return false;
    }

    return move ? o.file.moveFileTo(t->file) : o.file.copyFileTo(t->file);
}
} // namespace

ScriptFileObject::ScriptFileObject(ScriptEngineOwner* owner, const juce::File& f) : ConstScriptingObject(owner, 0), file(f)
{
    addFunction0("getParentDirectory", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto& f) { return o.makeFile(f.getParentDirectory()); }); });
    addFunction1("getChildFile", [](ApiClass* a, var name) {
        return withFile(a, {}, [&](auto& o, auto& f) { return o.makeFile(f.getChildFile(name.toString())); });
    });
    addFunction0("getSize", [](ApiClass* a) { return withFile(a, 0, [](auto&, auto& f) { return var(f.getSize()); }); });
    addFunction0("getHash", [](ApiClass* a) { return withFile(a, {}, [](auto& o, auto&) { return var(o.getHash()); }); });
    addFunction0("isFile", [](ApiClass* a) { return withFile(a, false, [](auto&, auto& f) { return var(f.existsAsFile()); }); });
    addFunction0("isDirectory", [](ApiClass* a) { return withFile(a, false, [](auto&, auto& f) { return var(f.isDirectory()); }); });
    addFunction0("getBytesFreeOnVolume", [](ApiClass* a) { return withFile(a, 0, [](auto&, auto& f) { return var(f.getBytesFreeOnVolume()); }); });
    addFunction1("setExecutePermission", [](ApiClass*, var) { return var(false); });
    addFunction1("startAsProcess", [](ApiClass* a, var parameters) {
        return withFile(a, false, [&](auto&, auto& f) { return var(ProcessLauncher::startAsProcess(f, parameters.toString())); });
    });
    addFunction0("deleteFileOrDirectory", [](ApiClass* a) {
        return withFile(a, false, [](auto&, auto& f) { return var(f.exists() && (f.isDirectory() ? f.deleteRecursively() : f.deleteFile())); });
    });
    addFunction0("hasWriteAccess", [](ApiClass* a) {
        return withFile(a, false, [](auto&, auto& f) {
            return var(f.getFullPathName().isEmpty() || ! f.exists() || f.isDirectory() || f.hasWriteAccess());
        });
    });
    addFunction0("loadAsString", [](ApiClass* a) { return withFile(a, {}, [](auto&, auto& f) { return var(f.loadFileAsString()); }); });
    addFunction1("move", [](ApiClass* a, var target) { return withFile(a, false, [&](auto& o, auto&) { return var(moveOrCopy(o, target, true)); }); });
    addFunction1("copy", [](ApiClass* a, var target) { return withFile(a, false, [&](auto& o, auto&) { return var(moveOrCopy(o, target, false)); }); });
    addFunction0("show", [](ApiClass* a) {
        return withFile(a, var::undefined(), [](auto&, auto& f) {
            juce::MessageManager::callAsync([f] { ProcessLauncher::revealToUser(f); });
            return var::undefined();
        });
    });
    // Paths compare as the file system does: case-sensitive on this platform.
    addFunction2("isChildOf", [](ApiClass* a, var other, var checkSubdirectories) {
        return withFile(a, false, [&](auto&, auto& f) {
            auto* o = ScriptFileObject::fromVar(other);

            if (o == nullptr)
                return var(false);

            return var((bool) checkSubdirectories ? f.isAChildOf(o->file) : f.getParentDirectory() == o->file);
        });
    });
    addFunction1("isSameFileAs", [](ApiClass* a, var other) {
        return withFile(a, false, [&](auto&, auto& f) {
            auto* o = ScriptFileObject::fromVar(other);
            return var(o != nullptr && f == o->file);
        });
    });
    addFunction0("getNonExistentSibling", [](ApiClass* a) {
        return withFile(a, {}, [](auto& o, auto& f) { return o.makeFile(f.getNonexistentSibling(false)); });
    });
    addFunction0("getNumZippedItems", [](ApiClass* a) {
        return withFile(a, 0, [](auto&, auto& f) {
            juce::ZipFile zip(f);
            return var(zip.getNumEntries());
        });
    });
    addFunction2("setReadOnly", [](ApiClass* a, var readOnly, var recursively) {
        return withFile(a, var::undefined(), [&](auto&, auto& f) {
            f.setReadOnly((bool) readOnly, (bool) recursively);
            return var::undefined();
        });
    });
}

ScriptFileObject::~ScriptFileObject() = default;

juce::var ScriptFileObject::makeFile(const juce::File& f) const
{
    return juce::var(new ScriptFileObject(getScriptProcessor(), f));
}

juce::String ScriptFileObject::getHash() const
{
    juce::FileInputStream in(file);

    if (! in.openedOk())
        return juce::String::repeatedString("0", 64);

    return juce::SHA256(in).toHexString().removeCharacters(" ").toLowerCase();
}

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

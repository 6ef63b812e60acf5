/*
 * Compiles a script processor's snippets in order on its script engine and keeps what surrounds
 * that engine: breakpoints, included files, the last result and the editor windows. compileScript
 * passes a task to the script thread, where runCompilation installs an engine through
 * prepareEngine and executes the snippets until one fails; dispatchResult then carries the outcome
 * to the message thread. A snippet's text lives behind a lock for every thread, and the editor's
 * document catches up with it through a pending flag. Breakpoints, includes and the last error
 * each have a spin lock, held only for short copies and changes.
 */
#include "scripting/processor/JavascriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/processor/ScriptComponentEditSelection.h"

#include "controller/KillStateHandler.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/files/FrontendHandler.h"
#include "controller/settings/SettingIds.h"
#include "modules/core/Processor.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/dsp/DspLibraryLoader.h"
#include "scripting/interpreter/data/RootData.h"
#include "scripting/processor/JavascriptThreadPool.h"

namespace mivo
{
using JP = JavascriptProcessor;
using KSH = MainController::KillStateHandler;

bool JP::isMessageThread()
{
    // Asks for the message manager without creating one, so a run that has none gets false here
    // instead of a manager bound to the calling thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// Snippets ---------------------------------------------------------------------------------

JP::SnippetDocument::SnippetDocument(const juce::Identifier& id, const juce::String& parameters) : callbackId(id)
{
    parameterNames = juce::StringArray::fromTokens(parameters, " ", "");
    parameterNames.removeEmptyStrings();

    // updateActiveState compares against this text to tell whether a snippet was filled in. With
    // the id "onControl" and the parameters "number value" it reads "function onControl(number,
    // value)" followed by an empty body.
    if (callbackId.toString() == "onInit")
        emptyText = " ";
    else
        emptyText = "function " + callbackId.toString() + "(" + parameterNames.joinIntoString(", ") + ")\n{\n\t\n}\n ";

    // Like every later text, the document takes this one when it is first asked for.
    pendingText = emptyText;
    hasPendingText = true;
}

// The editor's copy and what brings it the texts set on other threads.
struct JP::SnippetDocument::EditorDocument : private juce::AsyncUpdater
{
    EditorDocument(SnippetDocument& s, std::unique_ptr<EditorText> t) : snippet(s), text(std::move(t)) {}
    // An update still pending would otherwise call into an object whose members are already gone.
    ~EditorDocument() override { cancelPendingUpdate(); }

    using juce::AsyncUpdater::triggerAsyncUpdate;
    void handleAsyncUpdate() override { snippet.takePendingText(); }

    SnippetDocument& snippet;
    std::unique_ptr<EditorText> text;
};

JP::SnippetDocument::EditorTextFactory& JP::SnippetDocument::editorTextFactory()
{
    // Made on first use, so it exists however early a factory is set. All snippets share it.
    static EditorTextFactory factory;
    return factory;
}

void JP::SnippetDocument::setEditorTextFactory(EditorTextFactory factory)
{
    editorTextFactory() = std::move(factory);
}

JP::SnippetDocument::~SnippetDocument()
{
    // First, so that no update still on its way reaches the members below.
    editorDocument.reset();
}

juce::String JP::SnippetDocument::getCurrentText() const
{
    const juce::SpinLock::ScopedLockType sl(pendingLock);
    return pendingText;
}

juce::String JP::SnippetDocument::getSnippetText() const
{
    // The flag follows updateActiveState, not replaceText: new text in an inactive snippet shows
    // up here only after the next updateActiveState, which runCompilation calls before it reads
    // the code.
    if (! active.load())
        return emptyText;

    return getCurrentText();
}

void JP::SnippetDocument::replaceText(const juce::String& newText)
{
    // The text lives here for every thread; the editor's document follows on the message thread.
    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);
        pendingText = newText;
        hasPendingText = true;
    }

    // The text is stored before this flag is read, while getEditorText sets the flag before it
    // takes the text. Whichever thread comes first, one of the two brings the new text to the
    // document, so keep both orders.
    if (! documentInUse.load())
        return; // getDocument() takes the text

    if (isMessageThread())
        takePendingText();
    else
        editorDocument->triggerAsyncUpdate();
}

JP::SnippetDocument::EditorText* JP::SnippetDocument::getEditorText()
{
    if (editorDocument == nullptr)
    {
        auto& factory = editorTextFactory();
        auto text = factory ? factory() : nullptr;

        // Without an editor text documentInUse stays false, so replaceText and getEditedText keep
        // working on the stored text alone.
        if (text == nullptr)
            return nullptr;

        editorDocument = std::make_unique<EditorDocument>(*this, std::move(text));
    }

    // Set once the document exists: a thread that reads it true reaches the document.
    documentInUse.store(true);
    takePendingText();
    return editorDocument->text.get();
}

juce::String JP::SnippetDocument::getEditedText()
{
    if (! documentInUse.load())
        return getCurrentText();

    // A text set on another thread may still wait for its update; handing it over first keeps the
    // answer from predating the last replaceText.
    takePendingText();
    return editorDocument->text->getText();
}

void JP::SnippetDocument::takePendingText()
{
    juce::String text;

    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);

        if (! hasPendingText)
            return;

        // Only the copy is made under the lock. The document is reset after it is released, so
        // other threads do not spin while the editor works.
        text = pendingText;
        hasPendingText = false;
    }

    editorDocument->text->resetText(text);
}

void JP::SnippetDocument::updateActiveState()
{
    const auto text = getCurrentText();

    // Blank text counts as inactive even for callbacks whose empty form has a function body.
    if (text.containsOnly(" \t\n\v\f\r"))
    {
        active.store(false);
        return;
    }

    // Compared in place: an interface script's onInit runs to thousands of lines.
    const auto isBlank = [](juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto a = text.getCharPointer();
    auto b = emptyText.getCharPointer();

    // Skips white space on both sides and compares the rest, so an empty body written as "{ }"
    // still matches the template, while a single letter typed into it makes the snippet active.
    for (;;)
    {
        while (isBlank(*a))
            ++a;

        while (isBlank(*b))
            ++b;

        if (*a != *b)
        {
            active.store(true);
            return;
        }

        // Both characters are equal here, so the end of one text is the end of the other and
        // neither pointer moves past its terminator.
        if (a.isEmpty())
        {
            active.store(false);
            return;
        }

        ++a;
        ++b;
    }
}

// The processor ----------------------------------------------------------------------------

JP::JavascriptProcessor(MainController* mc) : controller(mc)
{
    juce::ValueTree desktop(MIVO_STATIC_ID("ContentProperties"));
    desktop.setProperty(MIVO_STATIC_ID("DeviceType"), "Desktop", nullptr);
    uiData.addChild(desktop, -1, nullptr);

    callStackEnabled = controller != nullptr && controller->isCallstackEnabled();
    // Nothing runs on this engine before a compilation; prepareEngine takes it over the first
    // time.
    engine = std::make_unique<MivoJavascriptEngine>(this);

    // The thread exists before the first compile request.
    if (controller != nullptr)
        JavascriptThreadPool::getFor(*controller);
}

JP::~JavascriptProcessor()
{
    // The wait comes before the engine is released, because a job on the script thread may still
    // be using it.
    detachFromScriptThread();
    releaseEngine();
    closeEditorWindows();
}

// Breakpoints ------------------------------------------------------------------------------

void JP::setBreakpoints(const juce::Identifier& callbackId, const juce::Array<BreakpointRecord>& records)
{
    const juce::SpinLock::ScopedLockType sl(breakpointLock);
    // Only this callback's records are replaced, so an empty list removes its breakpoints and
    // leaves those of the other callbacks alone.
    breakpoints.removeIf([&callbackId](const BreakpointRecord& r) { return r.callbackId == callbackId; });

    for (auto r : records)
    {
        r.callbackId = callbackId;
        r.hit = false;

        // A record without a row or without code has nothing to inject; dropping it here lets
        // injectBreakpoints check the upper bound alone.
        if (r.row >= 0 && r.injectedCode.isNotEmpty())
            breakpoints.add(r);
    }
}

juce::Array<JP::BreakpointRecord> JP::getBreakpoints() const
{
    const juce::SpinLock::ScopedLockType sl(breakpointLock);
    return breakpoints;
}

void JP::injectBreakpoints(const juce::Identifier& callbackId, juce::String& code) const
{
    // Copied so that the splitting and joining of the code runs without the spin lock.
    juce::Array<BreakpointRecord> own;

    {
        const juce::SpinLock::ScopedLockType sl(breakpointLock);

        for (auto& r : breakpoints)
            if (r.callbackId == callbackId)
                own.add(r);
    }

    if (own.isEmpty())
        return;

    // Split at line feeds only and join the same way, so that every row keeps its number
    // (and a "\r" stays with its row).
    auto rows = juce::StringArray::fromTokens(code, "\n", "");

    // Rows count from 0: a record for row 2 with the code "X;" turns the third line "a = 1;" into
    // "X;a = 1;". Rows past the end are skipped, and of two records for one row the later one ends
    // up in front.
    for (auto& r : own)
        if (r.row < rows.size())
            rows.set(r.row, r.injectedCode + rows[r.row]);

    code = rows.joinIntoString("\n");
}

void JP::addBreakpointListener(MivoJavascriptEngine::Breakpoint::Listener* l)
{
    const juce::SpinLock::ScopedLockType sl(breakpointLock);
    breakpointListeners.addIfNotAlreadyThere(l);
}

void JP::removeBreakpointListener(MivoJavascriptEngine::Breakpoint::Listener* l)
{
    const juce::SpinLock::ScopedLockType sl(breakpointLock);
    breakpointListeners.removeAllInstancesOf(l);
}

void JP::onBreakpointHit(int breakpointIndex)
{
    // The listeners are called from this copy after the lock is released. The lock cannot be taken
    // twice by one thread, so a listener that called getBreakpoints under it would hang. The weak
    // references skip listeners deleted meanwhile.
    juce::Array<juce::WeakReference<MivoJavascriptEngine::Breakpoint::Listener>> targets;

    {
        const juce::SpinLock::ScopedLockType sl(breakpointLock);

        // The index counts through the records of all callbacks together. At most one record ends
        // up marked, and -1 clears every mark.
        for (int i = 0; i < breakpoints.size(); ++i)
            breakpoints.getReference(i).hit = i == breakpointIndex;

        targets = breakpointListeners;
    }

    for (auto& t : targets)
        if (auto* l = t.get())
            l->onBreakpointHit(breakpointIndex);

    // The update moves the repaint to the message thread, whichever thread reports the hit.
    if (breakpointIndex != -1)
        repaintUpdater.triggerAsyncUpdate();
}

void JP::RepaintUpdater::handleAsyncUpdate()
{
    for (auto& w : processor.editorWindows)
        if (auto* window = w.get())
            window->repaintEditorWindow();
}

void JP::addEditorWindow(EditorWindow* window)
{
    // Deleted windows leave null references behind; clearing them at each addition keeps the list
    // from growing.
    editorWindows.removeIf([](const auto& w) { return w.get() == nullptr; });

    for (auto& w : editorWindows)
        if (w.get() == window)
            return;

    editorWindows.add(window);
}

int JP::getNumEditorWindows() const
{
    int n = 0;

    for (auto& w : editorWindows)
        if (w.get() != nullptr)
            ++n;

    return n;
}

void JP::closeEditorWindows()
{
    // The list is taken out before a window closes, since closing may delete windows or change the
    // list. The lambda owns its copy of the weak references and does not touch this processor, so
    // a posted call may run after the processor is gone.
    auto windows = std::move(editorWindows);
    editorWindows.clear();

    // A window closes the way its close button would close it; it may delete itself.
    auto closeAll = [windows]() {
        for (auto& w : windows)
            if (auto* window = w.get())
                window->closeEditorWindow();
    };

    if (windows.isEmpty())
        return;

    if (isMessageThread())
        closeAll();
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync(closeAll);
}

void JP::detachFromScriptThread()
{
    // From here on weak references to this processor are null, so a result that dispatchResult
    // still has on its way is dropped.
    masterReference.clear();

    if (controller != nullptr)
        if (auto* st = controller->getScriptThread())
            static_cast<JavascriptThreadPool*>(st)->waitUntilNotExecuting(this);
}

void JP::releaseEngine()
{
    // The selected components belong to the interface that goes with the engine.
    if (juce::MessageManager::existsAndIsCurrentThread())
        ScriptComponentEditSelection::clearFor(controller);

    engine.reset();
}

void JP::setCallstackEnabled(bool shouldBeEnabled)
{
    // Stored as well as applied, because prepareEngine passes the stored value to each engine it
    // installs.
    callStackEnabled = shouldBeEnabled;

    if (engine != nullptr)
        engine->setCallStackInErrors(shouldBeEnabled);
}

juce::String JP::getLastErrorMessage() const
{
    const juce::SpinLock::ScopedLockType sl(resultLock);
    return lastResult;
}

void JP::setLastResult(const juce::Result& r)
{
    // Nothing to write in the common case of a callback that went well again.
    if (r.wasOk() && ! lastResultIsError.load())
        return;

    // Success after an error also gets here: its message is empty, which clears the old text, and
    // the flag returns to false.
    const juce::SpinLock::ScopedLockType sl(resultLock);
    lastResult = r.getErrorMessage();
    lastResultIsError.store(r.failed());
}

juce::String JP::getPreprocessedText(int snippetIndex) const
{
    auto* s = getSnippet(snippetIndex);

    if (s == nullptr)
        return {};

    auto code = s->getSnippetText();

    // Rows count in the editor's text, so the breakpoints go in before anything else changes it.
    if (s->isActive())
        injectBreakpoints(s->getCallbackName(), code);

    // Each preprocessor works on what the one before it left, so their order in the list matters.
    // They also see the empty form of an inactive snippet.
    for (auto& p : preprocessors)
        p(s->getCallbackName(), code);

    return code;
}

juce::String JP::getEmbeddedScriptContent(const juce::String& name) const
{
    if (controller == nullptr)
        return {};

    auto text = controller->getEmbeddedScriptContent(name);

    if (text.isNotEmpty())
        return text;

    const auto f = getScriptsFolder().getChildFile(name);

    // Text embedded in the controller wins over a file of the same name. A missing file and one
    // above the size limit both give an empty string.
    if (f.existsAsFile() && f.getSize() <= maxEncodedScriptBytes)
        return f.loadFileAsString();

    return {};
}

bool JP::addCallbackJob(bool highPriority, std::function<juce::Result(ScriptEngineOwner*)> job)
{
    if (controller == nullptr)
        return false;

    auto kind = highPriority ? JavascriptThreadPool::Kind::HighPriorityCallback : JavascriptThreadPool::Kind::LowPriorityCallback;

    return JavascriptThreadPool::getFor(*controller).addJob(kind, asProcessor(), [this, job](Processor*) { return job(this); });
}

// Compilation -----------------------------------------------------------------------------

void JP::compileScript(const CompileCallback& whenDone)
{
    auto& pool = JavascriptThreadPool::getFor(*controller);

    // A script paused by the console stops waiting, so that this compilation can run.
    pool.clearPausePermission();

    auto task = [this, whenDone](Processor*) {
        const auto result = runCompilation();
        dispatchResult(result, whenDone);
        return lastResultFailed() ? juce::Result::fail(getLastErrorMessage()) : juce::Result::ok();
    };

    auto& ksh = controller->getKillStateHandler();

    // Queues the task only when the handler is active and the caller is on another thread. Every
    // other case, a call from the script thread included, goes through killVoicesAndCall below.
    if (ksh.isActive() && ksh.getCurrentThreadType() != KSH::JavascriptThread)
    {
        // A refused task still produces a result, so a caller that waits for whenDone hears of the
        // failure.
        if (! pool.pushTask(JavascriptThreadPool::Kind::Compilation, asProcessor(), task))
            dispatchResult({ juce::Result::fail("The compilation was not started: too many compilations are waiting"), 0 }, whenDone);

        return;
    }

    ksh.killVoicesAndCall(asProcessor(), [task](Processor* p) {
        task(p);
        return SafeFunctionCall::OK;
    }, KSH::JavascriptThread);
}

void JP::dispatchResult(const SnippetResult& result, const CompileCallback& whenDone)
{
    // The processor may be deleted before the message thread gets to the call; then neither the
    // report nor whenDone runs.
    juce::WeakReference<JavascriptProcessor> weak(this);

    controller->getLockFreeDispatcher().callOnMessageThreadAfterSuspension(asProcessor(), [weak, result, whenDone](Dispatchable*) {
        if (auto* jp = weak.get())
        {
            // Comes before whenDone, so the callback already finds the watched files of this
            // compilation.
            jp->reportCompileResult(result);

            if (whenDone)
                whenDone(result);
        }

        return Dispatchable::Status::OK;
    });
}

void JP::reportCompileResult(const SnippetResult& result)
{
    // The selected components belonged to the interface before this compilation.
    ScriptComponentEditSelection::clearFor(controller);

    juce::Array<std::pair<juce::File, juce::String>> includes;

    {
        const juce::SpinLock::ScopedLockType sl(includeLock);
        includes = lastIncludes;
    }

    watchedFiles.clear();

    for (auto& [file, error] : includes)
        watchedFiles.add({ controller->getOrCreateIncludedFile(file), error });

    // "A.js (3): ..." names the include file that failed; "Line ..." the script itself.
    const auto message = result.r.getErrorMessage();

    if (result.r.failed() && ! message.startsWith("Line"))
    {
        // "Sub/A.js (3): text" gives the name "Sub/A.js" and the file name "A.js". Without " ("
        // the name ends at the first "-", and an empty file name matches no watched file.
        const auto name = (message.contains(" (") ? message.upToFirstOccurrenceOf(" (", false, false)
                                                  : message.upToFirstOccurrenceOf("-", false, false)).trim();

        const auto fileName = name.fromLastOccurrenceOf("/", false, false);

        for (auto& w : watchedFiles)
            if (fileName.isNotEmpty() && w.file != nullptr && w.file->getFile().getFileName() == fileName)
                w.error = message;
    }

    // Notified last, when the watched files and their errors are up to date.
    controller->notifyScriptCompiled(this);
}

void JP::recordIncludes()
{
    juce::Array<std::pair<juce::File, juce::String>> includes;

    for (auto* e : engine->getRootObject()->getRootData().includeEntries)
    {
        // An entry without a file is looked up by its name in the scripts folder. An empty error
        // text stands for an include that went well.
        const auto f = e->file != juce::File() ? e->file : getScriptsFolder().getChildFile(e->name);
        includes.add({ f, e->result.failed() ? e->result.getErrorMessage() : juce::String() });
    }

    const juce::SpinLock::ScopedLockType sl(includeLock);
    lastIncludes = std::move(includes);
}

JP::SnippetResult JP::runCompilation()
{
    // Skipped after a failed compilation, and while restored values still wait, so that these are
    // not replaced by the values of the old content.
    if (lastCompileWasOK.load() && ! restoredValuesPending)
        storeContentValues();

    beginContentInitialisation();
    prepareEngine();
    setLastResult(juce::Result::ok());
    // Set after prepareEngine, because the flag belongs to the engine just installed. Both returns
    // below clear it and end the content initialisation; a new way out must do the same.
    engine->compiling = true;

    const int n = getNumSnippets();

    for (int i = 0; i < n; ++i)
    {
        auto* s = getSnippet(i);
        s->updateActiveState();

        // An inactive snippet is passed over unless a preprocessor might supply code for it.
        if (s->isActive() || ! preprocessors.isEmpty())
        {
            const auto code = getPreprocessedText(i);

            if (code.isNotEmpty())
                setLastResult(engine->execute(code, s->getCallbackName().toString() == "onInit", s->getCallbackName()));
        }

        if (lastResultFailed())
        {
            endContentInitialisation();
            engine->compiling = false;

            // With four snippets and an error in snippet 1, snippets 2 and 3 are never executed,
            // but their active states still have to match their texts, since getSnippetText relies
            // on them. The result carries index 1.
            for (int j = i; j < n; ++j)
                getSnippet(j)->updateActiveState();

            // restoredValuesPending is left alone on this path, so restored values wait for a
            // compilation that succeeds.
            lastCompileWasOK.store(false);
            engine->rebuildDebugInformation();
            recordIncludes();
            return { juce::Result::fail(getLastErrorMessage()), i };
        }
    }

    engine->rebuildDebugInformation();
    recordIncludes();

    try
    {
        // Needs the content that the snippets have just built. A message thrown here is reported
        // as a script error, yet the compilation still counts as successful.
        restoreContentValues();
    }
    catch (const juce::String& message)
    {
        reportScriptError("Error at content restoring: " + message);
    }

    restoredValuesPending = false;
    endContentInitialisation();
    engine->compiling = false;
    lastCompileWasOK.store(true);
    // Runs on success only, once the initialisation has ended and the engine no longer counts as
    // compiling.
    afterCompilation();
    // The index equals the number of snippets, a value no failed snippet can have.
    return { juce::Result::ok(), n };
}

void JP::prepareEngine()
{
    // A compilation runs on an engine of its own; the one made with the processor has run
    // nothing, so the first compilation takes it instead of building another.
    auto newEngine = engineIsUnused && engine != nullptr ? std::move(engine) : std::make_unique<MivoJavascriptEngine>(this);
    engineIsUnused = false;
    // The listener, call stack setting and time limits are in place before the engine becomes the
    // current one.
    newEngine->addBreakpointListener(this);
    newEngine->setCallStackInErrors(callStackEnabled);
    newEngine->timeoutSeconds = controller->getCompileTimeout();
    newEngine->callbackTimeoutSeconds = callbackTimeoutSeconds;

    // The old engine and every object it held go here.
    engine = std::move(newEngine);

    // The registrations follow the swap because they go to the engine member. A new engine starts
    // without them, so they are repeated for each compilation, before any snippet runs.
    registerApiClasses();

    // Every script processor reaches the DSP libraries under the same name.
    engine->setRootProperty(MIVO_STATIC_ID("Libraries"), juce::var(new DspFactory::LibraryLoader(asProcessor())));

    if (auto* globals = controller->getGlobalVariableObject())
    {
        engine->setRootProperty(MIVO_STATIC_ID("Globals"), juce::var(globals));
        engine->setGlobalStorage(globals);
    }

    registerCallbacks();
}

void JP::registerCallbacks()
{
    const auto* p = asProcessor();
    const double rate = p != nullptr ? p->getSampleRate() : 0.0;
    const int blockSize = p != nullptr ? p->getLargestBlockSize() : 0;
    // The length of the largest block in milliseconds: 512 samples at 48000 Hz give about 10.67.
    // Without a processor or a sample rate it is 0, which also avoids dividing by zero.
    const double bufferMs = rate > 0.0 ? blockSize / rate * 1000.0 : 0.0;

    for (int i = 0; i < getNumSnippets(); ++i)
    {
        // Inactive snippets are registered too; their states are updated only later, in
        // runCompilation.
        auto* s = getSnippet(i);
        engine->addCallback(s->getCallbackName(), s->getNumArgs(), bufferMs);
    }
}
} // namespace mivo

#pragma once

#include "controller/MainController.h"
#include "controller/services/ScriptCompileBroadcaster.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace mivo
{
class Processor;

/** The base of every module whose behaviour is a script.

    The script is kept as one text per callback (a snippet). A compilation replaces the engine,
    registers the module type's script objects, runs every snippet in index order (so "onInit"
    builds the interface) and reports on the message thread. It always runs on the scripting
    thread while the voices are off, or at once on the calling thread before audio runs.

    The interface content (its components, their values and the control-value routing) is not
    part of this class: the module type owns it and joins it to the compilation and the state
    through the content hooks below, which do nothing here.
*/
class JavascriptProcessor : public ScriptEngineOwner,
                            public ScriptProcessorSeam,
                            public MivoJavascriptEngine::Breakpoint::Listener
{
public:
    static constexpr double callbackTimeoutSeconds = 5.0;

    /** One callback's text: the header ("function " + name + "(" ...) and its body. */
    class SnippetDocument
    {
    public:
        SnippetDocument(const juce::Identifier& callbackId, const juce::String& parameters = {});
        ~SnippetDocument();

        const juce::Identifier& getCallbackName() const noexcept { return callbackId; }
        int getNumArgs() const noexcept { return parameterNames.size(); }
        const juce::StringArray& getParameterNames() const noexcept { return parameterNames; }

        /** The text a compilation or a join uses: the empty text while inactive. */
        juce::String getSnippetText() const;

        /** Replaces the whole text; off the message thread the document follows later. */
        void replaceText(const juce::String& newText);

        const juce::String& getEmptyText() const noexcept { return emptyText; }

        /** Active unless the text is blank or only the empty text (white space aside). */
        void updateActiveState();
        bool isActive() const noexcept { return active.load(); }

        /** The editor's copy of the text. The code editor's document is the interface's, so
            the interface library registers how one is made. */
        class EditorText
        {
        public:
            virtual ~EditorText() = default;

            /** Replaces the whole text, leaving nothing to undo. */
            virtual void resetText(const juce::String& text) = 0;
            virtual juce::String getText() const = 0;
        };

        using EditorTextFactory = std::function<std::unique_ptr<EditorText>()>;
        static void setEditorTextFactory(EditorTextFactory factory);

        /** The editor's copy (message thread), null without a factory. Most snippets are never
            shown: the copy takes the text when first asked for, and from then on follows every change. */
        EditorText* getEditorText();

        /** The text as it stands: the editor's copy once there is one (it may have been edited),
            else the current text. */
        juce::String getEditedText();

    private:
        struct EditorDocument;
        void takePendingText();
        juce::String getCurrentText() const;
        static EditorTextFactory& editorTextFactory();

        // Made with its updater when the editor first asks for it (message thread).
        std::unique_ptr<EditorDocument> editorDocument;
        const juce::Identifier callbackId;
        juce::StringArray parameterNames;
        juce::String emptyText;
        std::atomic<bool> active { false };

        mutable juce::SpinLock pendingLock;
        juce::String pendingText;
        bool hasPendingText = false;
        std::atomic<bool> documentInUse { false };
    };

    /** ok with the number of snippets, or failed with the index of the snippet that failed. */
    struct SnippetResult
    {
        juce::Result r = juce::Result::ok();
        int index = 0;
    };

    using CompileCallback = std::function<void(const SnippetResult&)>;
    using Preprocessor = std::function<void(const juce::Identifier&, juce::String&)>;

    explicit JavascriptProcessor(MainController* mc);
    ~JavascriptProcessor() override;

    /** The module this object is; the module type gives it. */
    virtual Processor* asProcessor() = 0;
    const Processor* asProcessor() const { return const_cast<JavascriptProcessor*>(this)->asProcessor(); }

    virtual SnippetDocument* getSnippet(int index) = 0;
    const SnippetDocument* getSnippet(int index) const { return const_cast<JavascriptProcessor*>(this)->getSnippet(index); }
    virtual int getNumSnippets() const = 0;

    /** Creates the type's script objects and registers them with the new engine. */
    virtual void registerApiClasses() = 0;

    /** After a successful compilation; empty here. */
    virtual void afterCompilation() {}

    /** Requests a compilation from any thread and returns at once. The callback runs on the
        message thread with the result, also when the request could not be queued. */
    void compileScript(const CompileCallback& whenDone);

    /** The compilation itself: scripting thread with the voices off, or the caller before
        audio runs. */
    SnippetResult runCompilation();

    // ScriptProcessorSeam
    void compileScript() override { compileScript(CompileCallback()); }
    void rebuildAndCompile() override { compileScript(); }
    bool isConnectedToExternalFile() const override { return externalFileReference.isNotEmpty(); }
    void reloadExternalFileAndCompile() override { loadExternalScript(externalFileReference, true); }
    void setCallstackEnabled(bool shouldBeEnabled) override;
    JavascriptProcessor* asJavascriptProcessor() override { return this; }

    // ScriptEngineOwner
    juce::String getEmbeddedScriptContent(const juce::String& name) const override;
    MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }
    bool addCallbackJob(bool highPriority, std::function<juce::Result(ScriptEngineOwner*)> job) override;
    bool acceptsCallbackJobs() const override { return controller != nullptr; }

    // Breakpoints ---------------------------------------------------------------------------

    /** A row of a callback's text (0-based) and the code that goes in front of it when the
        script is compiled; the hit flag marks the breakpoint that was hit last. */
    struct BreakpointRecord
    {
        juce::Identifier callbackId;
        int row = -1;
        juce::String injectedCode;
        bool hit = false;
    };

    /** Replaces the breakpoints of one callback; they take effect with the next compilation.
        Message thread. */
    void setBreakpoints(const juce::Identifier& callbackId, const juce::Array<BreakpointRecord>& records);
    juce::Array<BreakpointRecord> getBreakpoints() const;

    /** Listeners told of every hit; the processor keeps weak references. */
    void addBreakpointListener(MivoJavascriptEngine::Breakpoint::Listener* l);
    void removeBreakpointListener(MivoJavascriptEngine::Breakpoint::Listener* l);

    /** Marks breakpoint index as hit (-1: none) and tells the listeners; on a hit the open
        editor windows repaint soon after. */
    void onBreakpointHit(int breakpointIndex) override;

    /** A window that shows this processor's script (the interface's): it repaints after a
        breakpoint hit and is asked to close with the processor. */
    class EditorWindow
    {
    public:
        virtual ~EditorWindow() { masterReference.clear(); }

        virtual void repaintEditorWindow() = 0;

        /** Closes the way its close button would; it may delete itself. */
        virtual void closeEditorWindow() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(EditorWindow)
    };

    /** The windows that show this processor's script; closed with it. Message thread. */
    void addEditorWindow(EditorWindow* window);
    /** Asks every still-open editor window to close, then forgets them. */
    void closeEditorWindows();
    int getNumEditorWindows() const;

    /** The error of the last compilation or callback; empty when it went well. Any thread. */
    juce::String getLastErrorMessage() const;
    bool lastResultFailed() const noexcept { return lastResultIsError.load(); }
    void setLastResult(const juce::Result& r);

    bool wasLastCompileOk() const noexcept { return lastCompileWasOK.load(); }

    void addPreprocessor(const Preprocessor& p) { preprocessors.add(p); }

    /** Runs a callback's text through the preprocessors. */
    juce::String getPreprocessedText(int snippetIndex) const;

    // Script text ---------------------------------------------------------------------------

    /** Spreads a whole script over the snippets; false, changing nothing, when a callback
        header is missing. */
    bool splitScriptIntoSnippets(const juce::String& text);

    void joinSnippets(juce::String& target, const juce::String& separator) const;

    /** The joined text with every include statement replaced by the file's text. */
    juce::String getScriptWithIncludes() const;
    juce::String inlineIncludes(const juce::String& text, juce::StringArray& includedPaths) const;

    /** Takes the script from the controller's external script data. */
    void loadExternalScript(const juce::String& reference, bool compileNow);

    /** Decodes an encoded script (".cjs") and splits it; false for data that is not one. */
    bool splitEncodedScript(const juce::String& encoded);

    const juce::String& getExternalFileReference() const noexcept { return externalFileReference; }

    // Script state ---------------------------------------------------------------------------

    void saveScriptState(juce::ValueTree& tree) const;
    void restoreScriptState(const juce::ValueTree& tree);

    juce::ValueTree getUIData() const { return uiData; }
    juce::ValueTree getDeviceContentProperties(int deviceIndex) const;

    /** The files the last compilation included, each with the compile error it caused (empty
        when none). Message thread, after the compilation's completion. */
    struct WatchedFile
    {
        ExternalScriptFile::Ptr file;
        juce::String error;
    };

    const juce::Array<WatchedFile>& getWatchedFiles() const noexcept { return watchedFiles; }

    /** The project's "Scripts/" folder that include names resolve against. */
    juce::File getScriptsFolder() const;

    static juce::String getDeviceTypeName(int index);

    /** Whether the caller is the message thread (false while no message manager exists). */
    static bool isMessageThread();

    /** The most bytes an encoded script may have, and the most its text may grow to. */
    static constexpr int maxEncodedScriptBytes = 16 * 1024 * 1024;
    static constexpr int maxDecodedScriptBytes = 64 * 1024 * 1024;

protected:
    /** Called first by the destructors of the module types: from then on no queued task
        starts for this processor, and one that runs is waited for. */
    void detachFromScriptThread();

    /** Deletes the engine; the module types call it from their destructors. */
    void releaseEngine();

    // Content hooks (where the interface content attaches) -----------------------------------

    /** Before the engine is replaced: keep the interface values for after the compilation. */
    virtual void storeContentValues() {}
    /** Component creation begins (onInit runs next). */
    virtual void beginContentInitialisation() {}
    /** Component creation ends, after a failure too. */
    virtual void endContentInitialisation() {}
    /** After every snippet ran: give the kept values back to the components. */
    virtual void restoreContentValues() {}
    /** The property tree of the interface, from the saved state. */
    virtual void applyContentProperties(const juce::ValueTree&) {}
    /** Values saved with a preset wait for the next compilation. */
    virtual void setStoredContentValues(const juce::ValueTree&) {}
    /** Registers the interface content with the new engine under the name "Content". */
    virtual void registerContent() {}
    /** Appends the content's exported state (a "Content" tree) to a module state. */
    virtual void saveContent(juce::ValueTree&) const {}
    /** Takes the component values of a module state for the next compilation. */
    virtual void restoreContent(const juce::ValueTree&) {}

    MainController* const controller;
    std::unique_ptr<MivoJavascriptEngine> engine;

    /** True while the engine is the one made with the processor, which no compilation has used
        yet: it has no classes, callbacks or properties, and the first compilation takes it. */
    bool engineIsUnused = true;

    std::atomic<bool> lastCompileWasOK { false };
    bool restoredValuesPending = false;
    juce::String externalFileReference;
    juce::ValueTree uiData { "UIData" };
    bool callStackEnabled = false;

private:
    void prepareEngine();
    void registerCallbacks();
    void reportCompileResult(const SnippetResult& result);
    void dispatchResult(const SnippetResult& result, const CompileCallback& whenDone);
    void recordIncludes();

    juce::Array<Preprocessor> preprocessors;

    /** The snippet's text with the breakpoints' code in front of their rows. */
    void injectBreakpoints(const juce::Identifier& callbackId, juce::String& code) const;

    // Edited on the message thread, read by a compilation on the scripting thread.
    mutable juce::SpinLock breakpointLock;
    juce::Array<BreakpointRecord> breakpoints;
    juce::Array<juce::WeakReference<MivoJavascriptEngine::Breakpoint::Listener>> breakpointListeners;
    juce::Array<juce::WeakReference<EditorWindow>> editorWindows;

    struct RepaintUpdater : public juce::AsyncUpdater
    {
        explicit RepaintUpdater(JavascriptProcessor& p) : processor(p) {}
        void handleAsyncUpdate() override;
        JavascriptProcessor& processor;
    };

    RepaintUpdater repaintUpdater { *this };

    // What the compilation included, handed from the scripting thread to the message thread.
    juce::SpinLock includeLock;
    juce::Array<std::pair<juce::File, juce::String>> lastIncludes;
    juce::Array<WatchedFile> watchedFiles;

    // Written by the audio thread (MIDI callbacks) and the scripting thread: guarded.
    mutable juce::SpinLock resultLock;
    juce::String lastResult;
    std::atomic<bool> lastResultIsError { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE(JavascriptProcessor)
};
} // namespace mivo

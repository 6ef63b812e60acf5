#pragma once

#include "toolkit/mixins/EngineMixins.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace juce
{
class LookAndFeel;
}

namespace mivo
{
class JavascriptProcessor;
class WebViewData;

/** What the controller needs of a script processor to recompile it and switch its call stack.
    The script processor implements it. */
class ScriptProcessorSeam
{
public:
    virtual ~ScriptProcessorSeam() = default;

    /** After a module tree was built: rebuild the interface from the stored properties and
        compile, holding back change notifications until both are done. */
    virtual void rebuildAndCompile() = 0;

    /** Compiles the current script without a completion callback. */
    virtual void compileScript() = 0;

    virtual bool isConnectedToExternalFile() const { return false; }
    virtual void reloadExternalFileAndCompile() { compileScript(); }

    virtual void setCallstackEnabled(bool shouldBeEnabled) = 0;

    /** The processor as compile listeners know it (null for a processor that is none). */
    virtual JavascriptProcessor* asJavascriptProcessor() { return nullptr; }

    /** Whether the last compilation made this processor's interface the product's. */
    virtual bool isFrontInterface() const { return false; }
};

/** A script file that scripts include: its document and the runtime errors reported for it. */
class ExternalScriptFile : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ExternalScriptFile>;

    struct RuntimeError
    {
        enum class Level
        {
            Error = 0,
            Warning,
            Invalid
        };

        RuntimeError() = default;

        /** One line of compiler output: "file (line): level: message". */
        explicit RuntimeError(const juce::String& line);

        Level level = Level::Invalid;
        juce::String fileName;
        int lineNumber = -1;
        juce::String message;
    };

    explicit ExternalScriptFile(const juce::File& f) : file(f) {}
    ~ExternalScriptFile() override { masterReference.clear(); }

    const juce::File& getFile() const noexcept { return file; }

    /** Parses the text line by line (empty lines skipped) and tells the error listeners. */
    void setRuntimeErrors(const juce::String& compilerOutput);
    const juce::Array<RuntimeError>& getRuntimeErrors() const noexcept { return runtimeErrors; }

    LambdaBroadcaster<juce::Array<RuntimeError>*> errorBroadcaster;

private:
    juce::Array<RuntimeError> runtimeErrors;
    juce::String text;
    const juce::File file;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ExternalScriptFile)
};

/** What the script processors share through the controller: the files they include, the
    scripts embedded in the product, the compile listeners and the current script look-and-feel.
    The controller is one. */
class GlobalScriptCompileBroadcaster
{
public:
    static constexpr const char* deviceWildcard = "{DEVICE}";

    GlobalScriptCompileBroadcaster();
    virtual ~GlobalScriptCompileBroadcaster();

    virtual void setCurrentScriptLookAndFeel(juce::ReferenceCountedObject* laf);
    juce::ReferenceCountedObject* getCurrentScriptLookAndFeel() const noexcept { return currentScriptLaf.get(); }

    /** The look-and-feel that every engine widget bound to this controller draws with, made by
        the first caller's function; widgets only point to it. The interface makes it: the
        controller only keeps it alive. */
    juce::LookAndFeel& getOrCreateWidgetLookAndFeel(const std::function<std::shared_ptr<juce::LookAndFeel>()>& create);

    /** The file's object: the first one whose path matches ignoring case, or a new one. */
    ExternalScriptFile::Ptr getOrCreateIncludedFile(const juce::File& f);
    int getNumIncludedFiles() const noexcept { return includedFiles.size(); }
    void clearIncludedFiles() { includedFiles.clear(); }

    /** The text of an embedded script ("{DEVICE}" in the name becomes the device type's name);
        empty when there is none. */
    juce::String getEmbeddedScriptContent(const juce::String& fileName) const;
    void setExternalScriptData(const juce::ValueTree& embeddedScripts) { externalScripts = embeddedScripts; }

    void addCompileListener(GlobalScriptCompileListener* l, bool first = false);
    void removeCompileListener(GlobalScriptCompileListener* l);
    void clearCompileListeners();

    /** First-list listeners, then last-list listeners; dead ones are dropped on the way. */
    void notifyScriptCompiled(JavascriptProcessor* p);

    void setCompileNotificationsEnabled(bool shouldBeEnabled) noexcept { compileNotificationsEnabled = shouldBeEnabled; }
    bool areCompileNotificationsEnabled() const noexcept { return compileNotificationsEnabled; }

    /** The undo manager of interface edits. */
    juce::UndoManager& getInterfaceEditUndoManager() noexcept { return interfaceEditUndoManager; }

    /** Web-view resources by web-view id: each child restores the data of its id. */
    void restoreWebViewResources(const juce::ValueTree& resources);
    juce::ValueTree getWebViewResources(const juce::Identifier& id) const;
    int getNumWebViews() const noexcept { return webViews.size(); }
    void clearWebViews();

    /** The web-view data of a web-view component name, made on first request; it lives as long
        as the controller, so a recompiled interface finds it again. */
    juce::ReferenceCountedObjectPtr<WebViewData> getOrCreateWebViewData(const juce::Identifier& id);

    /** The folder web views keep their stored folders below (empty: none). */
    void setWebViewBaseFolder(const juce::String& folder) { webViewBaseFolder = folder; }

private:
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> currentScriptLaf;
    std::shared_ptr<juce::LookAndFeel> widgetLaf;
    juce::CriticalSection widgetLafLock;
    juce::UndoManager interfaceEditUndoManager { 30000, 30 };
    bool compileNotificationsEnabled = true;
    juce::ValueTree externalScripts;
    juce::ReferenceCountedArray<ExternalScriptFile> includedFiles;
    juce::Array<juce::WeakReference<GlobalScriptCompileListener>> firstListeners, lastListeners;
    juce::Array<std::pair<juce::Identifier, juce::ValueTree>> webViews;
    juce::String webViewBaseFolder;
    juce::Array<std::pair<juce::ReferenceCountedObjectPtr<WebViewData>, juce::Identifier>> webViewData;

    JUCE_DECLARE_NON_COPYABLE(GlobalScriptCompileBroadcaster)
};
} // namespace mivo

#pragma once

#include "scripting/api/ConsoleAndColours.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/processor/JavascriptProcessor.h"

#include <initializer_list>

namespace mivo
{
/** What the scripted effects, modulators and synthesiser share: the snippets, the interface
    content joined to the compilations and the state, the control callback's result, the
    "Console" and "Buffer" objects and running a callback on the audio or preparing thread.

    A module type derives from its processor base first, then from this class, and adds its
    snippets in its constructor (in callback order), then calls finaliseScriptedModule().
*/
class ScriptedModule : public ProcessorWithScriptingContent,
                       public JavascriptProcessor
{
public:
    ScriptedModule(MainController* mc, int controlCallbackIndex);
    ~ScriptedModule() override;

    // JavascriptProcessor
    SnippetDocument* getSnippet(int index) override { return snippets[index]; }
    int getNumSnippets() const override { return snippets.size(); }
    void rebuildAndCompile() override;

    // ProcessorWithScriptingContent
    Processor* getContentProcessor() override { return asProcessor(); }
    ScriptEngineOwner* getContentScriptOwner() override { return this; }
    int getControlCallbackIndex() const override { return controlCallback; }
    bool isControlCallbackDefined() const override { return hasCode(controlCallback); }
    void setControlCallbackResult(const juce::Result& r) override;

    bool hasCode(int callback) const { return engine != nullptr && snippets[callback] != nullptr && snippets[callback]->isActive(); }

protected:
    void addSnippet(const juce::Identifier& callback, const juce::String& parameters = {});

    /** Creates the content and sets the editor states (the first two open). */
    void finaliseScriptedModule(std::initializer_list<const char*> editorStates);

    /** Called first by the destructors of the module types: no script task runs from here on,
        and the engine with every object it made is gone. */
    void releaseScript();

    /** "Content", the objects before, "Console", the objects after and, with withBuffer, "Buffer"
        ("Libraries" comes with every script processor). */
    void registerCommonObjects(bool withBuffer, std::initializer_list<ApiClass*> before = {}, std::initializer_list<ApiClass*> after = {});

    /** "Settings" and "FileSystem": the effects, the synthesiser and the envelope modulator have
        them, the voice-start and time-variant modulators not. */
    void registerSettingsAndFileSystem();

    /** Runs the callback when it has code and stores its result as the last result; the
        callback's value is returned (undefined when it did not run). */
    juce::var runCallback(int callback);

    /** The processor state, then the interface, then the script. */
    void saveScriptedState(juce::ValueTree& v) const;
    /** The interface values wait for the compilation the script state starts. */
    void restoreScriptedState(const juce::ValueTree& v);

    // The content hooks of JavascriptProcessor
    void storeContentValues() override;
    void beginContentInitialisation() override;
    void endContentInitialisation() override;
    void restoreContentValues() override;
    void applyContentProperties(const juce::ValueTree& properties) override;
    void setStoredContentValues(const juce::ValueTree& values) override;
    void registerContent() override;
    void saveContent(juce::ValueTree& tree) const override { ProcessorWithScriptingContent::saveContent(tree); }
    void restoreContent(const juce::ValueTree& tree) override { ProcessorWithScriptingContent::restoreContent(tree); }

    juce::OwnedArray<SnippetDocument> snippets;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Console> consoleObject;

private:
    const int controlCallback;
};
} // namespace mivo

#pragma once

#include "scripting/interpreter/autocomplete/AutocompleteTokens.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "toolkit/mixins/EngineMixins.h"

namespace mivo
{
class GlobalScriptCompileBroadcaster;

/** What the token provider reads of its script processor. The script processor implements it
    next to its ApiProviderBase::Holder part; every answer but the holder has a default.
*/
class ScriptTokenSource
{
public:
    virtual ~ScriptTokenSource() { masterReference.clear(); }

    /** The processor's holder part: debug lock, rebuild flag, engine and API tree. */
    virtual ApiProviderBase::Holder& getApiHolder() = 0;

    /** The project's scripts folder ("Scripts/" of the file handler); none by default. */
    virtual juce::File getScriptsFolder() const { return {}; }

    /** The script files the processor already includes. */
    virtual int getNumWatchedFiles() const { return 0; }
    virtual juce::File getWatchedFile(int index) const { return {}; }

    /** (variable name, API class) pairs whose methods are offered; the processor keeps it empty. */
    virtual juce::Array<std::pair<juce::String, juce::Identifier>> getTemplateObjects() const { return {}; }

    /** The processor as the controller's compile broadcast names it. */
    virtual JavascriptProcessor* asJavascriptProcessor() { return nullptr; }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptTokenSource)
};

/** A script object whose registered functions replace drawing routines (the scripted
    look-and-feel): autocomplete offers one registration template per routine.
*/
class LookAndFeelFunctionSource
{
public:
    virtual ~LookAndFeelFunctionSource() = default;

    /** The drawing routines a script may register, in their fixed order. */
    virtual juce::Array<juce::Identifier> getHookFunctionNames() const = 0;
};

/** Builds the code editor's suggestions for one script processor: include files, template
    calls on conventional variables, the Content class, every debug entry with its members
    and children, and the keywords. It runs on the token collection's worker thread and
    holds the processor's debug lock for reading for the whole run; after a compile of its
    processor it makes the collection rebuild, and it empties the collection when the
    engine goes away.
*/
class MivoJavascriptEngine::TokenProvider : public mcl::TokenCollection::Provider,
                                            public GlobalScriptCompileListener
{
public:
    using KeywordToken = mivo::KeywordToken;
    using ApiToken = mivo::ApiToken;
    using ObjectMethodToken = mivo::ObjectMethodToken;
    using DebugInformationToken = mivo::DebugInformationToken;

    /** Listens to the controller's compile broadcast (when given) for its whole life. */
    explicit TokenProvider(ScriptTokenSource* processor, GlobalScriptCompileBroadcaster* compileBroadcaster = nullptr);
    ~TokenProvider() override;

    /** Appends the tokens; stops early (without keywords) when the thread is asked to exit or
        the holder rebuilds its list. */
    void addTokens(mcl::TokenCollection::List& tokens) override;

    /** Restarts the collection's worker when p is this provider's processor. */
    void scriptWasCompiled(JavascriptProcessor* p) override;

    bool addObjectTokens(mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry, const juce::ValueTree& apiTree,
                         bool includeStringClass);
    void addChildTokens(mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry, juce::Colour colour,
                        const juce::ValueTree& apiTree, bool includeStringClass);

    /** Appends the include token of every script file below the folder that the processor does
        not include yet; files of module scripts ("ScriptProcessors", "ConnectedScripts") are left out. */
    static void addIncludeTokens(mcl::TokenCollection::List& tokens, const juce::File& scriptsFolder,
                                 const ScriptTokenSource& source);

    /** Entries that lead back to their own ancestors end the walk there; this bounds only
        chains of distinct values deeper than any script builds by hand. */
    static constexpr int maxChildDepth = 200;

private:
    bool shouldStop() const;
    void registerOnEngine(MivoJavascriptEngine& engine);

    juce::WeakReference<ScriptTokenSource> processor;
    GlobalScriptCompileBroadcaster* broadcaster = nullptr;
    ApiProviderBase* currentProvider = nullptr;
    juce::WeakReference<MivoJavascriptEngine> registeredEngine;

    /** Identity of the values and objects of the entries the child walk is inside of. */
    juce::Array<const void*> ancestors;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TokenProvider)
};
} // namespace mivo

#pragma once

#include "scripting/interpreter/autocomplete/AutocompleteTokens.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"

#include <functional>

namespace mivo
{
/** Builds the code editor's suggestions for one script processor: include files, template
    calls on conventional variables, the Content class, every debug entry with its members
    and children, and the keywords. It runs on the token collection's worker thread and
    holds the processor's debug lock for reading for the whole run.
*/
class ScriptTokenProvider
{
public:
    explicit ScriptTokenProvider(ApiProviderBase::Holder* holder);
    ~ScriptTokenProvider();

    /** Appends the tokens; stops early (without keywords) when the thread is asked to exit or
        the holder rebuilds its list. */
    void addTokens(mcl::TokenCollection::List& tokens);

    /** The project's scripts folder and the files the processor already includes. */
    void setScriptFiles(const juce::File& scriptsFolder, const juce::Array<juce::File>& watchedFiles);

    /** Restarts the worker that runs addTokens after a compile. It is asked to stop and waited
        for without a time-out: a killed worker would leave the debug lock held for reading and
        block the next compile for good. The run checks for the stop request per item. */
    static void restartWorker(juce::Thread& worker);

    /** Called when the engine goes away: the owner empties its token list there. */
    std::function<void()> onEngineDestroyed;

    /** (variable name, API class) pairs whose methods are offered; ("g", "Graphics") is always added. */
    juce::Array<std::pair<juce::String, juce::Identifier>> templateObjects;

    bool addObjectTokens(mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry, const juce::ValueTree& apiTree,
                         bool includeStringClass);
    void addChildTokens(mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry, juce::Colour colour,
                        const juce::ValueTree& apiTree, bool includeStringClass);

private:
    bool shouldStop() const;

    juce::WeakReference<ApiProviderBase::Holder> holder;
    ApiProviderBase* currentProvider = nullptr;
    int childDepth = 0;

    /** Nesting of child tokens; deeper values (a self-containing object) are not followed. */
    static constexpr int maxChildDepth = 16;
    juce::File scriptFolder;
    juce::Array<juce::File> watched;
    juce::WeakReference<MivoJavascriptEngine> registeredEngine;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptTokenProvider)
};
} // namespace mivo

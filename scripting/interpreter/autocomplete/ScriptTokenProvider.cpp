#include "scripting/interpreter/autocomplete/ScriptTokenProvider.h"

#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/core/ApiClass.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

namespace mivo
{
ScriptTokenProvider::ScriptTokenProvider(ApiProviderBase::Holder* h) : holder(h) {}

ScriptTokenProvider::~ScriptTokenProvider()
{
    if (auto* e = registeredEngine.get())
        e->destroyBroadcaster.removeListener(*this);

    masterReference.clear();
}

void ScriptTokenProvider::setScriptFiles(const juce::File& scriptsFolder, const juce::Array<juce::File>& watchedFiles)
{
    scriptFolder = scriptsFolder;
    watched = watchedFiles;
}

void ScriptTokenProvider::restartWorker(juce::Thread& worker)
{
    worker.stopThread(-1);
    worker.startThread();
}

bool ScriptTokenProvider::shouldStop() const
{
    if (juce::Thread::currentThreadShouldExit())
        return true;

    auto* h = holder.get();
    return h == nullptr || h->isRebuildingDebugList();
}

void ScriptTokenProvider::addTokens(mcl::TokenCollection::List& tokens)
{
    auto* h = holder.get();

    if (h == nullptr)
        return;

    if (scriptFolder.isDirectory())
    {
        for (const auto& f : scriptFolder.findChildFiles(juce::File::findFiles, true, "*.js"))
        {
            if (f.isHidden() || watched.contains(f))
                continue;

            const auto parentPath = f.getParentDirectory().getFullPathName();

            if (parentPath.contains("ScriptProcessors") || parentPath.contains("ConnectedScripts"))
                continue;

            tokens.add(new IncludeFileToken(scriptFolder, f));
        }
    }

    const juce::ScopedReadLock sl(h->getDebugLock());
    const auto apiTree = h->getApiTree();

    auto templates = templateObjects;
    templates.add({ "g", "Graphics" });

    for (const auto& t : templates)
    {
        if (t.first.isEmpty())
            continue;

        for (const auto& method : apiTree.getChildWithName(t.second))
        {
            auto* token = new TokenWithDot(createMethodCallCode(juce::Identifier(t.first), method), t.first);
            token->priority = t.first == "g" ? 100 : 110;
            token->colour = juce::Colour(0xFFAAAA66);
            token->description = method["description"].toString();
            tokens.add(token);
        }
    }

    if (auto* provider = h->getProviderBase())
    {
        currentProvider = provider;
        const auto resetProvider = juce::ScopeGuard { [this] { currentProvider = nullptr; } };

        if (auto* engine = dynamic_cast<MivoJavascriptEngine*>(provider); engine != nullptr && registeredEngine.get() != engine)
        {
            registeredEngine = engine;
            engine->destroyBroadcaster.addListener(
                *this,
                [](ScriptTokenProvider& p, bool)
                {
                    if (p.onEngineDestroyed)
                        p.onEngineDestroyed();
                },
                false);
        }

        const int n = provider->getNumDebugEntries();

        for (const auto& method : apiTree.getChildWithName("Content"))
        {
            if (shouldStop())
                return;

            tokens.add(new ApiToken("Content", method));
        }

        for (int i = 0; i < n; ++i)
        {
            if (shouldStop())
                return;

            auto entry = provider->getDebugEntry(i);

            if (entry == nullptr)
                return;

            juce::Colour colour(0x00000000);
            char letter = 0;
            provider->getColourAndLetter(entry->getTypeNumber(), colour, letter);
            tokens.add(new DebugInformationToken(entry, apiTree, colour));

            const auto t = entry->getTypeText();

            if (t.isEmpty())
                continue;

            if (getGlobalApiClassNames().contains(juce::Identifier(t)))
            {
                for (const auto& method : apiTree.getChildWithName(t))
                {
                    if (shouldStop())
                        return;

                    tokens.add(new ApiToken(t, method));
                }
            }
            else
            {
                addObjectTokens(tokens, entry, apiTree, true);
            }

            addChildTokens(tokens, entry, colour, apiTree, true);
        }
    }

    if (shouldStop())
        return;

    for (const auto& k : getScriptKeywords())
        tokens.add(new KeywordToken(k));

    for (int i = tokens.size(); --i >= 0;)
    {
        const auto& c = tokens.getUnchecked(i)->tokenContent;

        if (c.containsChar('[') || c.contains("%PARENT%") || c.endsWith(".args") || c.endsWith(".locals"))
            tokens.remove(i);
    }
}

bool ScriptTokenProvider::addObjectTokens(mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry,
                                          const juce::ValueTree& apiTree, bool includeStringClass)
{
    const auto typeName = entry->getDataTypeText();

    if (typeName.isEmpty())
        return false;

    const auto classNode = apiTree.getChildWithName(typeName);

    if (! classNode.isValid() || (! includeStringClass && typeName == "String"))
        return false;

    for (const auto& method : classNode)
    {
        if (shouldStop())
            return false;

        tokens.add(new ObjectMethodToken(method, entry));
    }

    if (auto* api = dynamic_cast<ApiClass*>(entry->getObject()))
    {
        juce::Array<juce::Identifier> ids;
        api->collectPropertyNames(ids);
        juce::WeakReference<DebugableObjectBase> weakApi(api);

        for (int k = 0; k < ids.size(); ++k)
        {
            const auto value = api->getConstantByIndex(k);

            if (value.getDynamicObject() != nullptr)
            {
                DebugInformationBase::Ptr constantEntry = new LambdaValueInformation(
                    [weakApi, k]() -> juce::var
                    {
                        if (auto* a = dynamic_cast<ApiClass*>(weakApi.get()))
                            return a->getConstantByIndex(k);

                        return {};
                    },
                    ids[k], juce::Identifier(entry->getInsertText()), DebugInformation::Constant, entry->getLocation());

                tokens.add(new DebugInformationToken(constantEntry, apiTree, juce::Colour(0xFFFFFFFF), entry));
                addChildTokens(tokens, constantEntry, juce::Colour(0xFFFFFFFF), apiTree, false);
            }
            else
            {
                tokens.add(new ObjectConstantToken(*entry, ids[k], value));
            }
        }
    }

    return true;
}

void ScriptTokenProvider::addChildTokens(mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry, juce::Colour colour,
                                         const juce::ValueTree& apiTree, bool includeStringClass)
{
    if (! entry->isOfferedForAutocomplete())
        return;

    for (int i = 0; i < entry->getNumChildren(); ++i)
    {
        if (shouldStop())
            return;

        auto child = entry->getChild(i);

        if (child == nullptr)
            return;

        char letter = 0;

        if (currentProvider != nullptr)
            currentProvider->getColourAndLetter(child->getTypeNumber(), colour, letter);

        auto* token = new DebugInformationToken(child, apiTree, colour, entry);
        tokens.add(token);

        if (addObjectTokens(tokens, child, apiTree, includeStringClass))
            continue;

        // Element tokens are removed at the end anyway, and a value that contains itself
        // would never end: follow only named members, to a fixed depth.
        if (child->getNameText().containsAnyOf("[%") || childDepth >= maxChildDepth)
            continue;

        ++childDepth;
        addChildTokens(tokens, child, colour, apiTree, includeStringClass);
        --childDepth;
    }
}
} // namespace mivo

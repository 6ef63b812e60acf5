/*
 * Turns the scripts folder, the API tree and a processor's debug entries into autocomplete tokens.
 * addTokens appends include files, template and Content methods, then the debug entries with their
 * methods, constants and children, then keywords, and finally drops unwanted names.
 * addObjectTokens offers what an entry's class defines, addChildTokens walks its children, and the
 * two call each other. currentProvider and ancestors carry the state of that walk and mean nothing
 * outside it. A compile of the same processor asks the collection for a new run, and the end of
 * the engine empties it.
 */
#include "scripting/interpreter/autocomplete/ScriptTokenProvider.h"

#include "controller/services/ScriptCompileBroadcaster.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/interpreter/core/ApiClass.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

namespace mivo
{
using TokenProvider = MivoJavascriptEngine::TokenProvider;

namespace
{
/** Identity of what an entry stands for: the array or object of its value, else its object. */
const void* identityOf(DebugInformationBase& entry)
{
    // The returned pointer serves as an identity and is compared, not dereferenced, so it may
    // outlive the local copy v. Copies of a var share their array or object, so two entries for
    // the same value give the same pointer.
    if (auto* d = dynamic_cast<DebugInformation*>(&entry))
    {
        const auto v = d->getValueCopy();

        if (auto* a = v.getArray())
            return a;

        if (auto* o = v.getObject())
            return o;
    }

    return entry.getObject();
}

/** The colour a "Colours" constant denotes. Its value text is decimal ARGB; a text that is no
    decimal number is read as hexadecimal with or without "0x", as colour properties are. */
juce::Colour colourFromValueText(const juce::String& text)
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar('-') ? t.substring(1) : t;

    // 4278255360, the ARGB value 0xFF00FF00, passes as decimal and needs the 64-bit read because
    // it exceeds a signed int. The sign is stripped for this test only, so -1 stays negative.
    if (digits.isNotEmpty() && digits.containsOnly("0123456789"))
        return colourFromScriptValue(juce::var(t.getLargeIntValue()));

    return colourFromScriptValue(juce::var(t));
}
} // namespace

TokenProvider::TokenProvider(ScriptTokenSource* p, GlobalScriptCompileBroadcaster* b) : processor(p), broadcaster(b)
{
    // Kept as a raw pointer and used again in the destructor, so a given broadcaster has to
    // outlive this provider.
    if (broadcaster != nullptr)
        broadcaster->addCompileListener(this);
}

TokenProvider::~TokenProvider()
{
    if (broadcaster != nullptr)
        broadcaster->removeCompileListener(this);

    if (auto* e = registeredEngine.get())
        e->destroyBroadcaster.removeListener(*this);

    masterReference.clear();
}

void TokenProvider::scriptWasCompiled(JavascriptProcessor* p)
{
    auto* source = processor.get();

    if (source == nullptr || p == nullptr || source->asJavascriptProcessor() != p)
        return;

    // A disabled collection is left alone, as setEnabled(true) rebuilds in any case.
    if (auto* c = assignedCollection.get(); c != nullptr && c->isEnabled())
        c->rebuild();
}

// Polled between items so that a run ends soon after a stop request. On a thread that is no
// juce::Thread the first test is false, and the processor and the rebuild flag alone decide.
bool TokenProvider::shouldStop() const
{
    if (juce::Thread::currentThreadShouldExit())
        return true;

    auto* source = processor.get();
    return source == nullptr || source->getApiHolder().isRebuildingDebugList();
}

void TokenProvider::registerOnEngine(MivoJavascriptEngine& engine)
{
    if (registeredEngine.get() == &engine)
        return;

    if (auto* previous = registeredEngine.get())
        previous->destroyBroadcaster.removeListener(*this);

    registeredEngine = &engine;
    // The callback captures nothing and gets the provider as its argument. clearTokens defers its
    // notification when the engine dies off the message thread.
    engine.destroyBroadcaster.addListener(
        *this,
        [](TokenProvider& p, bool)
        {
            if (auto* c = p.assignedCollection.get())
                c->clearTokens();
        },
        false);
}

void TokenProvider::addIncludeTokens(mcl::TokenCollection::List& tokens, const juce::File& scriptsFolder, const ScriptTokenSource& source)
{
    if (! scriptsFolder.isDirectory())
        return;

    juce::StringArray watchedPaths;

    for (int i = 0; i < source.getNumWatchedFiles(); ++i)
        watchedPaths.add(source.getWatchedFile(i).getFullPathName());

    for (const auto& f : scriptsFolder.findChildFiles(juce::File::findFiles, true, "*.js"))
    {
        // A file whose attributes cannot be read (gone meanwhile, no permission) is left out.
        if (f.isHidden() || ! f.existsAsFile() || f.getLastModificationTime() == juce::Time())
            continue;

        // Ignores case, so a watched Main.js also hides main.js in the same folder.
        if (watchedPaths.contains(f.getFullPathName(), true))
            continue;

        const auto parentPath = f.getParentDirectory().getFullPathName();

        // Tests the whole parent path, so ScriptProcessors/a/b.js is left out too, while a file
        // merely named ConnectedScripts.js elsewhere stays.
        if (parentPath.contains("ScriptProcessors") || parentPath.contains("ConnectedScripts"))
            continue;

        tokens.add(new IncludeFileToken(scriptsFolder, f));
    }
}

void TokenProvider::addTokens(mcl::TokenCollection::List& tokens)
{
    auto* source = processor.get();

    if (source == nullptr)
        return;

    auto& holder = source->getApiHolder();
    addIncludeTokens(tokens, source->getScriptsFolder(), *source);

    // Taken after the folder scan, so slow disk access does not hold up writers of the debug data.
    const juce::ScopedReadLock sl(holder.getDebugLock());
    const auto apiTree = holder.getApiTree();

    auto templates = source->getTemplateObjects();
    templates.add({ "g", "Graphics" });

    for (const auto& t : templates)
    {
        if (t.first.isEmpty())
            continue;

        for (const auto& method : apiTree.getChildWithName(t.second))
            tokens.add(new TemplateToken(t.first, method));
    }

    if (auto* provider = holder.getProviderBase())
    {
        currentProvider = provider;
        const auto resetProvider = juce::ScopeGuard { [this] { currentProvider = nullptr; } };

        juce::WeakReference<MivoJavascriptEngine> engine(dynamic_cast<MivoJavascriptEngine*>(provider));

        if (auto* e = engine.get())
            registerOnEngine(*e);

        const int n = provider->getNumDebugEntries();

        for (const auto& method : apiTree.getChildWithName("Content"))
        {
            if (shouldStop())
                return;

            tokens.add(new ApiToken("Content", method));
        }

        const auto globalNames = ScriptValueHelpers::getGlobalApiClassNames();

        for (int i = 0; i < n; ++i)
        {
            if (shouldStop())
                return;

            // A provider that is no engine leaves the reference empty from the start, which does
            // not count as deleted. For a deleted engine the gathered tokens are dropped, since
            // they may hold its entries.
            if (engine.wasObjectDeleted())
            {
                tokens.clear();
                return;
            }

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

            if (globalNames.contains(juce::Identifier(t)))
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
                // The result is ignored here: a top entry gets its children walked below in either
                // case, whereas addChildTokens walks them only when this returns false.
                addObjectTokens(tokens, entry, apiTree, true);
            }

            ancestors.clearQuick();
            addChildTokens(tokens, entry, colour, apiTree, true);
        }
    }

    if (shouldStop())
        return;

    for (const auto& k : getScriptKeywords())
        tokens.add(new KeywordToken(k));

    // Backwards, so a removal does not shift the tokens still to be tested. For example, data[0]
    // goes and data stays.
    for (int i = tokens.size(); --i >= 0;)
    {
        const auto& c = tokens.getUnchecked(i)->tokenContent;

        if (c.containsChar('[') || c.contains("%PARENT%") || c.endsWith(".args") || c.endsWith(".locals"))
            tokens.remove(i);
    }
}

// Returns true when the entry's class supplied its members, which tells addChildTokens not to walk
// the children. False means no usable class or a stopped run.
bool TokenProvider::addObjectTokens(mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry, const juce::ValueTree& apiTree,
                                    bool includeStringClass)
{
    if (auto* laf = dynamic_cast<const LookAndFeelFunctionSource*>(entry->getObject()))
    {
        const juce::Identifier objectId(entry->getNameText());

        for (const auto& name : laf->getHookFunctionNames())
            tokens.add(new LookAndFeelToken(objectId, name.toString()));

        return true;
    }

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
        // Position k in ids has to match index k of getConstantByIndex, as the loop below uses
        // both together.
        api->collectPropertyNames(ids);
        // The lambda below stays with the token after this run, so it checks on each call that the
        // object still exists.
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

// The token of entry itself is the caller's job; this adds those of its descendants. The colour
// passed in is the fallback when no provider is set, otherwise the provider is asked for each
// child.
void TokenProvider::addChildTokens(mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry, juce::Colour colour,
                                   const juce::ValueTree& apiTree, bool includeStringClass)
{
    if (! entry->isOfferedForAutocomplete())
        return;

    // A value that holds itself (o.self = o) shows its member once, but is not walked again.
    const auto* identity = identityOf(*entry);

    if ((identity != nullptr && ancestors.contains(identity)) || ancestors.size() >= maxChildDepth)
        return;

    // A null identity is pushed as well, so that removeLast takes off this level's own element and
    // the depth count stays right.
    ancestors.add(identity);
    const auto leave = juce::ScopeGuard { [this] { ancestors.removeLast(); } };
    const bool isColours = entry->getNameText() == "Colours";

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

        // Children of "Colours" show the colour they denote and take priority 60, which sorts them
        // before tokens of lower priority.
        const auto tokenColour = isColours ? colourFromValueText(child->getValueText()) : colour;
        auto* token = new DebugInformationToken(child, apiTree, tokenColour, entry);

        if (isColours)
            token->priority = 60;

        tokens.add(token);

        if (! addObjectTokens(tokens, child, apiTree, includeStringClass))
            addChildTokens(tokens, child, tokenColour, apiTree, includeStringClass);
    }
}
} // namespace mivo

/*
 * Keeps the list of modules whose state goes into presets, and writes, filters and reads back that
 * state. Registration adds an entry and captures the values it excludes. Export finds the
 * registered modules in one walk of the tree, or reuses the last result while neither the tree
 * generation nor the list version has moved, and strips the excluded values from each state.
 * Restore goes by the id in each child, skips ids that are not registered, and puts the captured
 * values in place of the preset's own.
 */
#include "controller/automation/ModuleStateManager.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "controller/automation/CustomAutomationAccess.h"
#include "modules/core/IdText.h"
#include "modules/core/Processor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <algorithm>

namespace mivo
{
namespace
{
const juce::Identifier modulesId = IdentifierTable::get("Modules");
const juce::Identifier idId = IdentifierTable::get("ID");
const juce::Identifier typeId = IdentifierTable::get("Type");
const juce::Identifier editorStatesId = IdentifierTable::get("EditorStates");

// Moves the properties of that name out of the tree into result, keyed by the types from the root
// down: an ID on a root of type Processor gets the key "Processor:ID". A ValueTree is a handle to
// shared data, so the removal shows in the caller's tree although v is passed by value.
void collectProperty(juce::ValueTree v, const juce::String& parentPath, const juce::Identifier& name,
                     juce::NamedValueSet& result)
{
    auto path = parentPath.isEmpty() ? v.getType().toString() : parentPath + ":" + v.getType().toString();

    if (v.hasProperty(name))
    {
        result.set(juce::Identifier(path + ":" + name.toString()), v[name]);
        v.removeProperty(name, nullptr);
    }

    for (auto c : v)
        collectProperty(c, path, name, result);
}

// Only the second-to-last token is a type check; the tokens above it count the levels.
void applyPath(juce::ValueTree v, const juce::StringArray& tokens, int start, const juce::var* value)
{
    // For "A:B:x" the walk starts with three tokens left, goes to each child with two left, and
    // there sets or removes x on the children of type B.
    const int numLeft = tokens.size() - start;

    if (numLeft < 2)
        return;

    if (numLeft == 2)
    {
        if (v.getType().toString() == tokens[start])
        {
            if (value != nullptr)
                v.setProperty(juce::Identifier(tokens[start + 1]), *value, nullptr);
            else
                v.removeProperty(juce::Identifier(tokens[start + 1]), nullptr);
        }

        return;
    }

    for (auto c : v)
        applyPath(c, tokens, start + 1, value);
}

void applyPath(juce::ValueTree& v, const juce::Identifier& path, const juce::var* value)
{
    juce::StringArray tokens;
    tokens.addTokens(path.toString(), ":", "\"");

    for (auto& t : tokens)
        t = t.unquoted();

    // An empty token cannot be an identifier.
    if (tokens.contains(juce::String()))
        return;

    applyPath(v, tokens, 0, value);
}
} // namespace

// A plain id captures nothing. For an object the module's present state is exported once and the
// excluded parts are taken from that export, so later restores put back the values from
// registration, not those the module has by then.
ModuleStateManager::StoredModuleData::StoredModuleData(const juce::var& description, Processor* module)
    : processor(module)
{
    if (! description.isObject())
    {
        id = description.toString();
        return;
    }

    id = description[idId].toString();

    const auto& props = description["RemovedProperties"];
    const auto& children = description["RemovedChildElements"];

    if (! props.isArray() && ! children.isArray())
        return;

    auto state = module != nullptr ? module->exportAsValueTree() : juce::ValueTree();

    if (auto a = props.getArray())
        for (const auto& name : *a)
            if (name.toString().isNotEmpty() && state.isValid())
                collectProperty(state, {}, juce::Identifier(name.toString()), removedProperties);

    // A name with no matching child adds an invalid tree, which code reading this list has to pass
    // over.
    if (auto a = children.getArray())
        for (const auto& name : *a)
            if (name.toString().isNotEmpty())
                removedChildren.add(state.getChildWithName(juce::Identifier(name.toString())).createCopy());

    // The id must stay in the exported state: restoreFromValueTree matches each child to its entry
    // by it.
    removedProperties.remove("Processor:ID");
}

void ModuleStateManager::StoredModuleData::stripValueTree(juce::ValueTree& state) const
{
    for (const auto& nv : removedProperties)
        applyPath(state, nv.name, nullptr);

    for (const auto& c : removedChildren)
    {
        if (! c.isValid())
            continue;

        auto existing = state.getChildWithName(c.getType());

        if (existing.isValid())
            state.removeChild(existing, nullptr);
    }
}

// Stripping first lets a captured child replace the preset's child of that type instead of
// standing beside it. With "Processor:Gain" captured as 0.5, a preset holding Gain 0.8 comes out
// with 0.5.
void ModuleStateManager::StoredModuleData::restoreValueTree(juce::ValueTree& state) const
{
    stripValueTree(state);

    for (const auto& nv : removedProperties)
        applyPath(state, nv.name, &nv.value);

    // A tree node has one parent, so a copy goes in and the captured child stays free for the next
    // restore.
    for (const auto& c : removedChildren)
        if (c.isValid())
            state.addChild(c.createCopy(), -1, nullptr);
}

bool ModuleStateManager::StoredModuleData::changesStates() const noexcept
{
    if (! removedProperties.isEmpty())
        return true;

    for (const auto& c : removedChildren)
        if (c.isValid())
            return true;

    return false;
}

ModuleStateManager::ModuleStateManager(MainController* mc, CustomAutomationAccess* access)
    : ControlledObject(mc), customAutomation(access)
{
}

ModuleStateManager::~ModuleStateManager()
{
    modules.clear();
}

// Call after a change of modules. The remembered result holds raw pointers to the entries, so it
// must not be handed out once one of them was removed.
void ModuleStateManager::listChanged()
{
    const juce::SpinLock::ScopedLockType sl(foundLock);
    ++listVersion;
    hasLastFound = false;
    lastFound.clearQuick();
}

// generationBefore has to be read before the walk starts, or a change during it would go
// unnoticed.
void ModuleStateManager::rememberFound(const juce::Array<FoundModule>& found, uint64_t generationBefore) const
{
    // A change during the walk (another tree's too) may have moved a module: not kept then.
    if (Processor::getTreeGeneration() != generationBefore)
        return;

    const juce::SpinLock::ScopedLockType sl(foundLock);
    lastFound = found;
    lastFoundGeneration = generationBefore;
    lastFoundListVersion = listVersion;
    hasLastFound = true;
}

juce::Identifier ModuleStateManager::getStateId() const
{
    return modulesId;
}

Processor* ModuleStateManager::findProcessor(const juce::String& id) const
{
    auto mc = const_cast<MainController*>(getMainController());

    if (mc == nullptr || id.isEmpty())
        return nullptr;

    juce::ScopedLock sl(mc->getIteratorLock());
    return Processor::findProcessorWithId(mc->getMainSynthChain(), id);
}

juce::Result ModuleStateManager::registerModule(const juce::var& description)
{
    const auto id = description.isObject() ? description[idId].toString() : description.toString();

    if (id.isEmpty())
    {
        modules.clear();
        listChanged();
        return juce::Result::ok();
    }

    // Looked up before the old entry goes, so an id that names no module fails and leaves the list
    // as it was.
    auto p = findProcessor(id);

    if (p == nullptr)
        return juce::Result::fail("Can't find module with ID " + id);

    // Runs backwards, so a removal does not shift entries still to be visited. Registering A again
    // in the list A, B, C gives B, C, A.
    for (int i = modules.size(); --i >= 0;)
        if (modules[i]->id == id)
            modules.remove(i);

    modules.add(new StoredModuleData(description, p));
    listChanged();
    return juce::Result::ok();
}

ModuleStateManager::StoredModuleData* ModuleStateManager::getModuleWithId(const juce::String& id) const
{
    // Compared by their bytes: the ids share long beginnings ("HardcodedMasterFX1", "...2").
    for (auto m : modules)
        if (isSameText(m->id, id))
            return m;

    return nullptr;
}

namespace
{
// One id a tree walk looks for. id points to the caller's string, which must stay in place during
// the walk; moduleIndex is the position in the caller's list, and found stays null without a
// match.
struct WantedModule
{
    const juce::String* id;
    juce::Identifier key;
    int moduleIndex;
    Processor* found;
};

// Gives every id still wanted the first module of that id in the tree's order (each module
// before its children), as a search for each id would; stops once none is wanted. The pooled
// keys make each test a comparison of two pointers.
void findFirstOfEach(Processor* p, juce::Array<WantedModule>& wanted, int& numWanted)
{
    if (p == nullptr)
        return;

    for (auto& w : wanted)
    {
        if (w.found == nullptr && p->hasId(*w.id, w.key))
        {
            w.found = p;
            --numWanted;
        }
    }

    const auto* unmade = p->getUnmadeChildren();

    // numWanted is shared by reference through the recursion, so the last find ends the loops at
    // each level.
    for (int i = 0; numWanted > 0 && i < p->getNumChildProcessors(); ++i)
    {
        // An unmade child (an empty chain, no children) is made only when its id is wanted.
        if (const auto* id = unmade != nullptr ? unmade->getUnmadeId(i) : nullptr)
        {
            const bool isWanted = std::any_of(wanted.begin(), wanted.end(), [id](const WantedModule& w) {
                return w.found == nullptr && isSameText(*w.id, *id);
            });

            if (! isWanted)
                continue;
        }

        findFirstOfEach(p->getChildProcessor(i), wanted, numWanted);
    }
}

// The same for the whole module tree, under the locks a walk of it takes.
void findFirstOfEach(MainController& mc, juce::Array<WantedModule>& wanted)
{
    int numWanted = wanted.size();
    juce::ScopedLock sl(mc.getIteratorLock());
    ScopedEngineLock engineLock(mc, LockHelpers::IteratorLock);
    findFirstOfEach(mc.getMainSynthChain(), wanted, numWanted);
}
} // namespace

// With the list A, "", B, B the empty id drops A and whatever was registered before, and B is
// added once.
void ModuleStateManager::registerUnregisteredModules(const juce::StringArray& ids)
{
    juce::StringArray pending;

    for (const auto& id : ids)
    {
        if (id.isEmpty())
        {
            modules.clear();
            listChanged();
            pending.clear();
        }
        else if (getModuleWithId(id) == nullptr
                 && std::none_of(pending.begin(), pending.end(), [&id](const juce::String& p) { return isSameText(p, id); }))
        {
            pending.add(id);
        }
    }

    auto mc = getMainController();

    if (mc == nullptr || pending.isEmpty())
        return;

    // Registering changes no module: one walk finds what a search per id would.
    juce::Array<WantedModule> wanted;
    wanted.ensureStorageAllocated(pending.size());

    for (int i = 0; i < pending.size(); ++i)
        wanted.add({ &pending.getReference(i), Processor::getIdKey(pending[i]), i, nullptr });

    const auto generation = Processor::getTreeGeneration();
    const bool noneBefore = modules.isEmpty();
    findFirstOfEach(*mc, wanted);

    for (const auto& w : wanted)
        if (w.found != nullptr)
            modules.add(new StoredModuleData(*w.id, w.found));

    // Must come before rememberFound, which stores the new list version; called later it would
    // throw the fresh result away.
    listChanged();

    // Into an empty list, this walk found every registered module: what the next search for
    // them would find while no tree changes.
    if (noneBefore)
    {
        juce::Array<FoundModule> found;
        found.ensureStorageAllocated(modules.size());

        for (auto* m : modules)
            if (auto* p = m->processor.get())
                found.add({ p, m });

        rememberFound(found, generation);
    }
}

// The result holds plain pointers to modules and entries, so use it before the tree or the list
// changes.
juce::Array<ModuleStateManager::FoundModule> ModuleStateManager::findRegisteredModules() const
{
    juce::Array<FoundModule> found;
    auto mc = const_cast<MainController*>(getMainController());

    if (mc == nullptr || modules.isEmpty())
        return found;

    const auto generation = Processor::getTreeGeneration();

    {
        // The block ends the lock before the walk: rememberFound takes it again, and a
        // juce::SpinLock is not re-entrant.
        const juce::SpinLock::ScopedLockType sl(foundLock);

        if (hasLastFound && lastFoundGeneration == generation && lastFoundListVersion == listVersion)
            return lastFound;
    }

    // One walk of the tree for all registered modules instead of one for each.
    juce::Array<WantedModule> wanted;
    wanted.ensureStorageAllocated(modules.size());

    // An empty id names no module.
    for (int i = 0; i < modules.size(); ++i)
        if (const auto& id = modules.getUnchecked(i)->id; id.isNotEmpty())
            wanted.add({ &id, Processor::getIdKey(id), i, nullptr });

    findFirstOfEach(*mc, wanted);

    for (const auto& w : wanted)
        if (w.found != nullptr)
            found.add({ w.found, modules.getUnchecked(w.moduleIndex).get() });

    rememberFound(found, generation);
    return found;
}

juce::ValueTree ModuleStateManager::exportModuleState(const FoundModule& module)
{
    auto state = module.processor->exportAsValueTree();
    state.removeChild(state.getChildWithName(editorStatesId), nullptr);
    module.data->stripValueTree(state);
    return state;
}

juce::ValueTree ModuleStateManager::exportAsValueTree() const
{
    if (modules.isEmpty())
        return {};

    // Valid from here on: registered modules that are all absent from the module tree give an
    // empty tree of this type, not an invalid one.
    juce::ValueTree v(modulesId);

    for (const auto& m : findRegisteredModules())
        v.addChild(exportModuleState(m), -1, nullptr);

    return v;
}

void ModuleStateManager::restoreFromValueTree(const juce::ValueTree& tree)
{
    for (const auto& c : tree)
    {
        const auto id = c[idId].toString();

        // A preset restores only what the interface registered; anything else is ignored.
        auto stored = getModuleWithId(id);

        if (stored == nullptr)
            continue;

        // Searched anew by id, so the module now in the tree is restored, even if it took the
        // place of the one known at registration.
        auto p = findProcessor(id);

        if (p == nullptr)
            continue;

        // The preset is only read: a copy only for an entry whose excluded values go in.
        juce::ValueTree withExcluded;

        // c shares its data with the caller's preset, so writing the captured values into it would
        // change the preset.
        if (stored->changesStates())
        {
            withExcluded = c.createCopy();
            stored->restoreValueTree(withExcluded);
        }

        const auto& state = withExcluded.isValid() ? withExcluded : c;

        // The id can now belong to a module of another type than the one the state was saved from;
        // such a state is not applied.
        if (state[typeId].toString() != p->getType().toString())
            continue;

        p->restoreFromValueTree(state);
        p->postUpdate();
    }

    // Runs once after the loop over the modules, even when no child was applied.
    if (customAutomation != nullptr && customAutomation->isUsingCustomDataModel())
        customAutomation->updateAllFromConnectionValues();
}
} // namespace mivo

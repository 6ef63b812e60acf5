/*
 * Implements the base of the controls a script creates: their properties, value, links and the
 * functions scripts call on them. A property is read from the component's value tree first and
 * then from its defaults, which components of one type share until one of them changes its own. A
 * set() from a script goes through applyPropertyChange, which makes the connection or parent move
 * a property stands for before it writes the tree. A value goes through setValue, which stores it,
 * passes it to linked components and tells the listeners; changed() is the separate step that asks
 * for the control callback. Work that must not run on the audio thread is handed on through flags
 * and asynchronous updates.
 */
#include "scripting/components/ScriptComponent.h"

#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/identifiers/TextIdentifiers.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ContentIds.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "dsp_network/routing/GlobalRoutingManager.h"
#include "modules/core/Processor.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/interpreter/data/NameIndex.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/interpreter/nodes/CallHelpers.h"
#include "scripting/interpreter/nodes/Functions.h"
#include "scripting/interpreter/nodes/NumberAccess.h"
#include "scripting/components/UndoableControlEvent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <cwctype>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

namespace
{
// A position in this list is the index of that property everywhere else, so the order has to agree
// with the Properties constants that fill baseDefaults. "x" stands at index 4 and "height" at 7;
// the four bounds must stay next to each other, as findDefault tests them as one range.
const juce::Array<Identifier>& baseIds()
{
    // From the identifier table: the string pool's search would take each name again.
    static const juce::Array<Identifier> ids = [] {
        const auto list = identifiersFromTable({ "text", "visible", "enabled", "locked", "x", "y", "width", "height",
                                                 "min", "max", "defaultValue", "tooltip", "bgColour", "itemColour",
                                                 "itemColour2", "textColour", "macroControl", "saveInPreset",
                                                 "isPluginParameter", "pluginParameterName", "isMetaParameter",
                                                 "linkedTo", "automationID", "useUndoManager", "parentComponent",
                                                 "processorId", "parameterId" });
        return juce::Array<Identifier>(list.data(), (int) list.size());
    }();
    return ids;
}

/** A pooled identifier's text pointer: equal for equal names while either identifier lives. */
const void* keyOf(const Identifier& id) noexcept
{
    return id.getCharPointer().getAddress();
}

} // namespace

/** The property ids of a component type in their order, with the index of each name. Lists are
    made once and kept: each one knows the lists that extend it by one id, so every component of
    a type shares one list, and a lookup by name costs the same for the first and the last id. */
class Content::ScriptComponent::PropertyIdList
{
public:
    // The list of the 27 base ids, from which the lists of all types grow. It is owned by root's
    // map of extensions, so root has to live as long as the process, and so does the vector,
    // because extendedByAll remembers it by address.
    static const PropertyIdList& base()
    {
        static const PropertyIdList* const list = [] {
            static const PropertyIdList root;
            static const std::vector<Identifier> ids(baseIds().begin(), baseIds().end());
            return &root.extendedByAll(ids);
        }();

        return *list;
    }

    // Gives the same list for the same id each time. Two components that add the same ids in the
    // same order therefore end with the same pointer, and publishTypeDefaults can compare their
    // lists by address. The result is owned by this list and lives as long as it does.
    const PropertyIdList& extendedBy(const Identifier& id) const
    {
        // Held until the new list has its id, so another thread that asks for the same extension
        // cannot receive a half-made list.
        const std::lock_guard<std::mutex> sl(extensionLock);
        // The key is only an address. The list stored under it holds the identifier itself, which
        // keeps the pooled text alive and its address from passing to another name.
        auto& next = extensions[keyOf(id)];

        if (next == nullptr)
        {
            next.reset(copy(1));
            next->append(id);
        }

        return *next;
    }

    /** This list extended by every id of a list that lives as long as the process, in order.
        Built as one list: a list per id would copy the index of names once for every id. */
    const PropertyIdList& extendedByAll(const std::vector<Identifier>& list) const
    {
        const std::lock_guard<std::mutex> sl(extensionLock);
        // Keyed by the address of the vector, not by its contents. A vector that was freed would
        // leave its key behind, and a later one at the same address would get the wrong ids.
        auto& extension = listExtensions[&list];

        if (extension == nullptr)
        {
            extension.reset(copy(list.size()));

            for (const auto& id : list)
                extension->append(id);
        }

        return *extension;
    }

    // Negative when the list does not hold the name. A repeated name gives the position of its
    // first id.
    int indexOf(const Identifier& id) const { return indices.find(id); }

    /** The index of the first id of that name: a repeated name has one default. */
    int firstIndexOf(int index) const noexcept { return firstIndices.getUnchecked(index); }

    // Filled while the list is being made and not touched afterwards: components keep raw pointers
    // into this storage, see setPropertyIds.
    juce::Array<Identifier> ids;

private:
    PropertyIdList() = default;

    /** A new list with this one's ids, room for more. */
    PropertyIdList* copy(size_t numMore) const
    {
        // The caller takes ownership. The lock and the maps of extensions are not copied, so the
        // new list starts with no extensions of its own.
        auto* l = new PropertyIdList();
        l->ids.ensureStorageAllocated(ids.size() + (int) numMore);
        l->ids.addArray(ids);
        l->indices = indices;
        l->firstIndices.ensureStorageAllocated(firstIndices.size() + (int) numMore);
        l->firstIndices.addArray(firstIndices);
        return l;
    }

    /** Adds an id at the end; a repeated name keeps the index of its first id. */
    void append(const Identifier& id)
    {
        // Has to run before the id is added: ids.size() is then the index the new id is about to
        // take.
        if (indices.find(id) < 0)
            indices.set(id, ids.size());

        ids.add(id);
        firstIndices.add(indexOf(id));
    }

    // Parallel to ids. For the ids a, b, a it holds 0, 1, 0, so both places of a lead to the
    // default at index 0.
    juce::Array<int> firstIndices;

    // One block for the names of a type: a node map would take an allocation per id.
    NameIndex indices;
    // Guards both maps of this list. The maps and the lock are mutable because a finished list is
    // const to its users and still gains extensions.
    mutable std::mutex extensionLock;
    mutable std::unordered_map<const void*, std::unique_ptr<PropertyIdList>> extensions;
    mutable std::unordered_map<const void*, std::unique_ptr<PropertyIdList>> listExtensions;
};

namespace
{
/** The id of a property name a script gives; an empty name is no property. */
Identifier propertyId(const juce::String& name)
{
    // A juce::Identifier made from an empty text trips an assertion, so an empty name gets this
    // id, which is not among the base ids.
    static const Identifier none = IdentifierTable::get("_");

    if (name.isEmpty())
        return none;

    // A script names properties by the same few literals, whose texts keep their storage: the
    // last ids found, by that storage. An entry holds its text, so the storage is never reused
    // for another text while the entry names it.
    struct Entry
    {
        juce::String text;
        Identifier id;
    };

    // Room for the literals of a whole interface script: with fewer, the sites of one name
    // (every "width" of the script is a text of its own) keep pushing each other out.
    constexpr std::uintptr_t numRecent = 64;
    // One table per thread, so neither reading nor replacing an entry needs a lock.
    thread_local Entry recent[numRecent];
    const auto* address = name.getCharPointer().getAddress();
    // The low four bits are dropped because heap addresses are aligned and would rarely differ
    // there. An address 0x1230 gives 0x123 & 63 = 35; 0x1630 gives 35 as well, so those two texts
    // replace each other.
    auto& entry = recent[(reinterpret_cast<std::uintptr_t>(address) >> 4) & (numRecent - 1)];

    // Compares storage, not characters. An unused entry holds an empty string, whose address
    // cannot match, since an empty name has already returned. Two equal texts in different storage
    // just miss and are looked up by name.
    if (entry.text.getCharPointer().getAddress() != address)
    {
        entry.id = TextIdentifiers::get(name);
        entry.text = name;
    }

    return entry.id;
}

// Writes numParameters only when it returns true.
bool isInlineFunction(const var& v, int& numParameters)
{
    if (auto* f = castWithExactTypeFirst<MivoJavascriptEngine::RootObject::InlineFunction::Object>(v.getObject()))
    {
        numParameters = f->getNumParameters();
        return true;
    }

    return false;
}

using Component = Content::ScriptComponent;

// An unchecked cast, valid only for an object that is a ScriptComponent. The functions added in
// registerBaseFunctions depend on that.
Component* self(ApiClass* a)
{
    return static_cast<Component*>(a);
}

juce::var toArray(const juce::Array<Component*>& list)
{
    juce::Array<var> a;

    for (auto* c : list)
        a.add(var(c));

    return a;
}

/** One string object per literal text, for defaults that every component of a type shares;
    remembered by the text's address and checked against its characters. */
var sharedText(const char* text)
{
    static std::mutex lock;
    static std::unordered_map<const char*, var> texts;
    // When the table is full it is emptied as a whole. Defaults already handed out hold their own
    // counted reference to the text and stay valid.
    constexpr size_t maximumRemembered = 1024;

    if (text == nullptr)
        return var(juce::String());

    const std::lock_guard<std::mutex> sl(lock);
    const auto it = texts.find(text);

    if (it != texts.end() && std::strcmp(it->second.toString().toRawUTF8(), text) == 0)
        return it->second;

    if (texts.size() >= maximumRemembered)
        texts.clear();

    const var v(text);
    // Assigns over an existing entry, because an address whose characters have changed is still in
    // the map with its former text.
    texts.insert_or_assign(text, v);
    return v;
}

/** Equal values of the same type: a shared default stands for the component's own only then. */
bool isSameDefault(const var& a, const var& b)
{
    // juce::var converts before it compares, so the int 0 equals the double 0.0 and false. With
    // the type test those count as different defaults, and a component that has one keeps its own
    // table.
    return a.hasSameTypeAs(b) && a == b;
}

// Lets a function that returns a reference answer for a missing value without referring to a
// temporary.
const var& noValue()
{
    static const var none;
    return none;
}

const Identifier& macroControlId()
{
    static const Identifier id = IdentifierTable::get("macroControl");
    return id;
}
} // namespace

//==============================================================================
// A component's link to a global cable: it sends its value, it does not follow the cable.
class Content::ScriptComponent::GlobalCableConnection : public scriptnode::routing::GlobalRoutingManager::CableTargetBase
{
public:
    explicit GlobalCableConnection(ScriptComponent& c) : component(c) {}
    // The cable has been given a pointer to this object, so it must be taken out of the cable's
    // targets before the memory goes.
    ~GlobalCableConnection() override { disconnect(); }

    void selectCallback() override {}
    void sendValue(double) override {}

    // For a control Knob1 in a processor Interface this gives "Control: Interface.Knob1". Without
    // a processor the part before the dot stays empty.
    juce::String getTargetId() const override
    {
        juce::String pid;

        if (auto* p = component.getParentContent()->getProcessorWithContent())
            if (auto* proc = p->getContentProcessor())
                pid = proc->getId();

        return "Control: " + pid + "." + component.getName().toString();
    }

    void connect(const juce::String& cableId)
    {
        auto* p = component.getParentContent()->getProcessorWithContent();

        if (p == nullptr)
            return;

        auto manager = scriptnode::routing::GlobalRoutingManager::getOrCreate(p->getContentController());
        auto slot = manager->getSlotBase(cableId, scriptnode::routing::GlobalRoutingManager::SlotBase::SlotType::Cable);
        // Null when the slot is not a cable; the connection then drops its old cable and stays
        // without one.
        auto* newCable = dynamic_cast<scriptnode::routing::GlobalRoutingManager::Cable*>(slot.get());

        // Connecting to the same cable again leaves the target in place. For another cable the
        // order matters: disconnect works on the cable member, so it has to run while that still
        // names the old one.
        if (newCable != cable.get())
        {
            disconnect();
            cable = newCable;
        }

        if (cable != nullptr && ! cable->containsTarget(this))
            cable->addTarget(this);
    }

    // May be called with nothing connected, as the destructor does after a connection that never
    // found a cable.
    void disconnect()
    {
        if (cable != nullptr)
            cable->removeTarget(this);

        cable = nullptr;
    }

    // Null until parameterId has named a cable. The object itself exists as soon as processorId is
    // "GlobalCable".
    scriptnode::routing::GlobalRoutingManager::Cable::Ptr cable;
    // A plain reference is enough, because the component owns this object through cableConnection
    // and resets it in its own destructor.
    ScriptComponent& component;
};

//==============================================================================
void Content::ScriptComponent::AsyncControlCallbackSender::send()
{
    // Calls made while a request is waiting are folded into it. If a thread other than the
    // script's sets 0.1, 0.2 and 0.3 with a changed() after each, before the update runs, one
    // callback follows, and it sees 0.3, because handleUpdate reads the value only when it runs.
    if (pending.exchange(true))
        return;

    auto* mc = parent.getParentContent()->getProcessorWithContent() != nullptr
                   ? parent.getParentContent()->getProcessorWithContent()->getContentController()
                   : nullptr;

    const bool onScriptThread = mc != nullptr
                                && mc->getKillStateHandler().getCurrentThreadType() == MainController::KillStateHandler::JavascriptThread;

    // On the script thread the callback runs before send() returns. Elsewhere, or without a
    // controller, it goes through the dispatcher given at construction.
    if (onScriptThread)
        handleUpdate();
    else
        requestUpdate();
}

void Content::ScriptComponent::AsyncControlCallbackSender::cancel()
{
    // The flag is cleared first: a handleUpdate that starts in between finds nothing pending and
    // returns without calling the script.
    pending.store(false);
    cancelUpdate();
}

void Content::ScriptComponent::AsyncControlCallbackSender::handleUpdate()
{
    // Cleared before the callback, so a changed() made inside the callback counts as a new request
    // and is not swallowed.
    if (! pending.exchange(false))
        return;

    if (auto* p = parent.getParentContent()->getProcessorWithContent())
        p->controlCallback(&parent, parent.getValue());
}

//==============================================================================
Content::ScriptComponent::ScriptComponent(ProcessorWithScriptingContent* p, Content* parentContent,
                                          const Identifier& name, int numConstants, SharedTables* typeTables,
                                          TypeDefaults* typeDefaults)
    : ConstScriptingObject(p != nullptr ? p->getContentScriptOwner() : nullptr, numConstants),
      componentName(name),
      parent(parentContent),
      propertyIds(&PropertyIdList::base())
{
    // Brings the cached id pointer and count in line with propertyIds. It has to come before code
    // that asks for an id or the number of ids.
    setPropertyIds(*propertyIds);

    // A value set on the audio thread reaches the widgets through the pooled updater.
    if (auto* mc = p != nullptr ? p->getContentController() : nullptr)
        setUpdater(mc->getPooledUIUpdater());

    bool nodeJoinsContent = false;
    // The content supplies the node, which may already hold stored properties. A component without
    // a valid name gets a tree that stands outside the content.
    propertyTree = name.isValid() ? parent->getNodeForNewComponent(name, nodeJoinsContent) : juce::ValueTree(MIVO_STATIC_ID("Component"));
    // True when the node has just been built for this component and holds the bounds and nothing
    // more. writePositionIntoTree and loadStoredProperty use this to skip work.
    nodeBuiltApart = nodeJoinsContent && propertyTree.getNumProperties() == numBuiltApartProperties;

    // When the content gave no node, one is made and put under the content's root with its id,
    // which is how getParentScriptComponent later finds a component from a node.
    if (! propertyTree.isValid())
    {
        propertyTree = juce::ValueTree(MIVO_STATIC_ID("Component"));
        propertyTree.setProperty(ContentIds::id, name.toString(), nullptr);
        parent->getContentProperties().appendChild(propertyTree, nullptr);
    }

    textDefault = name.toString();

    // The base defaults are the same for every component but the text: one table for all, whose
    // texts every component shares; the position stays void until the type gives its own.
    static const juce::Array<var> baseDefaults = [] {
        juce::Array<var> d;
        // Five slots are left void below: text and the four bounds. findDefault never reads those
        // from a table, but from the component's own fields.
        d.resize(Properties::numProperties);
        d.set(Properties::visible, true);
        d.set(Properties::enabled, true);
        d.set(Properties::locked, false);
        d.set(Properties::min, 0.0);
        d.set(Properties::max, 1.0);
        d.set(Properties::tooltip, "");
        // Kept as 64-bit numbers: in a signed 32-bit int a value with the top bit set, such as
        // 0xFFFFFFFF, would read as -1.
        d.set(Properties::bgColour, (juce::int64) 0x55FFFFFF);
        d.set(Properties::itemColour, (juce::int64) 0x66333333);
        d.set(Properties::itemColour2, (juce::int64) 0xFB111111);
        d.set(Properties::textColour, (juce::int64) 0xFFFFFFFF);
        d.set(Properties::macroControl, -1);
        d.set(Properties::saveInPreset, true);
        d.set(Properties::defaultValue, 0);
        d.set(Properties::isPluginParameter, false);
        d.set(Properties::pluginParameterName, "");
        d.set(Properties::isMetaParameter, false);
        d.set(Properties::automationId, "");
        d.set(Properties::linkedTo, "");
        d.set(Properties::useUndoManager, false);
        d.set(Properties::parentComponent, "");
        // A single space stands for no processor. applyConnectionChange treats it like an empty
        // text.
        d.set(Properties::processorId, " ");
        d.set(Properties::parameterId, "");
        return d;
    }();

    // The type's tables can be adopted only once a component of that type has published them.
    // Until then a component starts from the base table and the rest of its construction adds what
    // the type needs.
    if (typeDefaults == nullptr || ! adoptTypeDefaults(*typeDefaults))
    {
        ScriptComponent::deactivateTypeProperties();
        // Only a pointer to the shared table; ownDefaults makes the copy when this component first
        // changes one.
        defaultValues = &baseDefaults;
    }

    if (typeTables == nullptr || ! useSharedTables(*typeTables))
        registerBaseFunctions();

    // Inside the content, changes to the flags are seen through the count the content keeps, so
    // the component needs no listener. Only a tree outside the content gets its own watcher.
    flagsFollowContent = nodeJoinsContent || propertyTree.isAChildOf(parent->getContentProperties());

    if (! flagsFollowContent)
        propertyTree.addListener(&restoreFlagWatcher);
}

Content::ScriptComponent::~ScriptComponent()
{
    // The same condition as in the constructor, so flagsFollowContent must not change during the
    // component's life.
    if (! flagsFollowContent)
        propertyTree.removeListener(&restoreFlagWatcher);

    // Removes this component from the list its target walks in setValue. The components that
    // follow this one need no such step, as they refer to it weakly.
    if (auto* target = linkedComponent.get())
        target->removeLinkedComponent(this);

    if (automationData != nullptr)
        automationData->asyncValueBroadcaster.removeListener(*this);

    // From here on the weak references to this component read null, so later notices that hold one
    // find nothing to call.
    masterReference.clear();
    // Reset here, while the component is still whole: leaving the cable passes it a target that
    // refers to this component.
    cableConnection.reset();
    // Both objects were released from their unique_ptr into the atomic pointers when first used,
    // so nothing else deletes them. Null means they were never needed.
    delete subComponentNotifier.exchange(nullptr);
    delete controlSender.exchange(nullptr);
}

// Null when the content has no processor, which every caller has to test.
MainController* Content::ScriptComponent::getController() const
{
    auto* p = parent->getProcessorWithContent();
    return p != nullptr ? p->getContentController() : nullptr;
}

//==============================================================================
void Content::ScriptComponent::setPropertyIds(const PropertyIdList& list) noexcept
{
    // Lists never change once made, so their ids stay where they are.
    propertyIds = &list;
    // The pointer and the count are copies of what the list holds and must be replaced together
    // with propertyIds, or an index would be checked against one list and read from another.
    propertyIdData = list.ids.begin();
    numPropertyIds = list.ids.size();
}

const Identifier& Content::ScriptComponent::noPropertyId() noexcept
{
    static const Identifier none;
    return none;
}

int Content::ScriptComponent::getIndexForProperty(const Identifier& id) const
{
    return propertyIds->indexOf(id);
}

// Moves the component from its own tables to those of its type. It returns false and changes
// nothing while the type's tables are not filled.
bool Content::ScriptComponent::adoptTypeDefaults(const TypeDefaults& typeDefaults)
{
    if (! typeDefaults.isReady())
        return false;

    setPropertyIds(*typeDefaults.ids);
    defaultValues = &typeDefaults.values;
    deactivatedProperties = &typeDefaults.deactivated;
    priorityProperties = &typeDefaults.priority;
    // Emptied only after the pointers above have moved, since until then those may point at these
    // very arrays.
    ownDefaultValues.clear();
    ownDeactivated.clear();
    ownPriority.clear();
    sharedTypeDefaults = true;
    // The new defaults can carry another saveInPreset, isPluginParameter or radio group, so the
    // packed flags have to be read again.
    restoreFlagWatcher.stale = true;
    return true;
}

// The first component of a type to arrive fills the type's tables from its own state. Each
// component then compares itself with the tables and adopts them if they are equal; one that
// differs keeps its own.
void Content::ScriptComponent::publishTypeDefaults(TypeDefaults& typeDefaults)
{
    if (! typeDefaults.isReady())
    {
        const std::lock_guard<std::mutex> sl(typeDefaults.fillLock);

        // Asked again under the lock, because another thread may have filled the tables while this
        // one waited.
        if (! typeDefaults.isReady())
        {
            typeDefaults.ids = propertyIds;
            typeDefaults.values = *defaultValues;
            // Padded to the number of ids, so an id for which no default was set reads as void
            // from the shared table.
            typeDefaults.values.resize(juce::jmax(typeDefaults.values.size(), getNumIds()));
            typeDefaults.deactivated = *deactivatedProperties;
            typeDefaults.priority = *priorityProperties;
            // Stored last and with release order, so the tables are complete before another thread
            // can see the flag.
            typeDefaults.ready.store(true, std::memory_order_release);
        }
    }

    // A type whose first components were made at once on two threads ends with one table, or
    // keeps its own where they differ (a constructor that changed them for this component).
    if (typeDefaults.ids == propertyIds && typeDefaults.values.size() >= defaultValues->size()
        && typeDefaults.deactivated == *deactivatedProperties && typeDefaults.priority == *priorityProperties)
    {
        // getReference does not check its index; the size test above keeps it in range. The text
        // and the bounds are kept outside the tables, so components of different size can still
        // share one.
        for (int i = 0; i < defaultValues->size(); ++i)
            if (! isSameDefault(typeDefaults.values.getReference(i), defaultValues->getReference(i)))
                return;

        adoptTypeDefaults(typeDefaults);
    }
}

// Priority follows the order of the calls: applyPropertyObject applies these ids first, the
// earliest one added first. The list is copied on the first change, since it may belong to the
// whole type.
void Content::ScriptComponent::addPriorityProperty(const Identifier& id)
{
    if (priorityProperties != &ownPriority)
    {
        ownPriority = *priorityProperties;
        priorityProperties = &ownPriority;
    }

    ownPriority.add(id);
}

// Gives the list that may be changed. On the first call it starts as a copy of the shared one;
// changing the shared list itself would alter every component of the type.
juce::Array<Identifier>& Content::ScriptComponent::ownDeactivatedProperties()
{
    if (deactivatedProperties != &ownDeactivated)
    {
        ownDeactivated = *deactivatedProperties;
        deactivatedProperties = &ownDeactivated;
    }

    return ownDeactivated;
}

// Expects the first index of a name, as firstIndexOf gives it. The text and the bounds differ from
// component to component and have their own fields: with x at 4, index 6 (width) reads
// boundsDefaults[2]. Null means the table ends before this index, as it does when ids were added
// and their defaults not yet set.
const var* Content::ScriptComponent::findDefault(int defaultIndex) const noexcept
{
    if (defaultIndex == Properties::text)
        return &textDefault;

    if (defaultIndex >= Properties::x && defaultIndex <= Properties::height)
        return &boundsDefaults[defaultIndex - Properties::x];

    return juce::isPositiveAndBelow(defaultIndex, defaultValues->size()) ? &defaultValues->getReference(defaultIndex) : nullptr;
}

// An extension only appends, so the indices and defaults set so far stay valid.
void Content::ScriptComponent::addPropertyId(const Identifier& id)
{
    setPropertyIds(propertyIds->extendedBy(id));
    restoreFlagWatcher.stale = true;
}

// The vector has to live as long as the process, because extendedByAll remembers it by its
// address.
void Content::ScriptComponent::addPropertyIds(const std::vector<Identifier>& ids)
{
    setPropertyIds(propertyIds->extendedByAll(ids));
    restoreFlagWatcher.stale = true;
}

// Void for an unknown id and for one without a default; the caller cannot tell the two apart.
juce::var Content::ScriptComponent::getDefaultValueFor(const Identifier& id) const
{
    const int index = propertyIds->indexOf(id);
    const auto* v = index >= 0 ? findDefault(propertyIds->firstIndexOf(index)) : nullptr;
    return v != nullptr ? *v : var();
}

void Content::ScriptComponent::setDefaultValue(int index, const var& v)
{
    // A repeated name has one default, at its first index.
    if (! juce::isPositiveAndBelow(index, getNumIds()))
        return;

    const int i = propertyIds->firstIndexOf(index);
    // Marked for each default, whichever it is: the restore flags fall back to defaults where the
    // tree holds no value.
    restoreFlagWatcher.stale = true;

    if (i == Properties::text)
        textDefault = v;
    else if (i >= Properties::x && i <= Properties::height)
        boundsDefaults[i - Properties::x] = v;
    else
    {
        // Sized for every id at once: a type sets its defaults one by one, in no order.
        auto& own = ownDefaults();

        if (i >= own.size())
            own.resize(juce::jmax(i + 1, getNumIds()));

        own.set(i, v);
    }
}

// Copies the shared table on the first change and from then on returns the component's own array.
// The reference is to a member, so it stays good over later calls.
juce::Array<var>& Content::ScriptComponent::ownDefaults()
{
    if (defaultValues != &ownDefaultValues)
    {
        ownDefaultValues = *defaultValues;
        defaultValues = &ownDefaultValues;
    }

    return ownDefaultValues;
}

void Content::ScriptComponent::setDefaultValues(const DefaultTable& table)
{
    // Sized for every id at once, as setDefaultValue does.
    auto& own = ownDefaults();

    if (own.size() < getNumIds())
        own.resize(getNumIds());

    // Each entry goes through setDefaultValue, so one for the text or a bound reaches its field
    // and one for a repeated name its first index. Entries beyond the ids are skipped.
    for (const auto& [index, value] : table)
        if (juce::isPositiveAndBelow(index, getNumIds()))
            setDefaultValue(index, value);

    restoreFlagWatcher.stale = true;
}

void Content::ScriptComponent::setDefaultText(int index, const char* text)
{
    setDefaultValue(index, sharedText(text));
}

// Changes the defaults only. The tree gets them from writePositionIntoTree, which therefore has to
// be called afterwards.
void Content::ScriptComponent::setDefaultPosition(int newX, int newY, int w, int h)
{
    setDefaultValue(Properties::x, newX);
    setDefaultValue(Properties::y, newY);
    setDefaultValue(Properties::width, w);
    setDefaultValue(Properties::height, h);
}

// Puts the bounds the tree lacks into it, so code that reads the tree without knowing the defaults
// finds a position. Stored bounds win over the defaults.
void Content::ScriptComponent::writePositionIntoTree()
{
    // The content wrote them into the node it built.
    if (nodeBuiltApart)
        return;

    // A bound the tree holds would be written back as it is, which changes nothing; a missing
    // one reads as its default, which a bound never leaves out of the tree.
    for (int i = Properties::x; i <= Properties::height; ++i)
    {
        const auto& id = getIdFor(i);

        if (! propertyTree.hasProperty(id))
            propertyTree.setProperty(id, boundsDefaults[i - Properties::x], nullptr);
    }
}


// Asks the tree by name, so it also finds a property that stands in the node but is not in the id
// list. The index-based readers return nothing for such a name.
var Content::ScriptComponent::getPropertyValue(const Identifier& id) const
{
    if (auto* v = propertyTree.getPropertyPointer(id))
        return *v;

    return getDefaultValueFor(id);
}

// Returns a pointer into the tree or into the defaults, or null when neither has a value. inTree
// tells the caller which it is: a pointer into the tree may be moved or freed by the next write to
// the tree.
const var* Content::ScriptComponent::findScriptObjectProperty(int index, bool& inTree) const
{
    inTree = false;

    if (! juce::isPositiveAndBelow(index, getNumIds()))
        return nullptr;

    const auto& id = propertyIds->ids.getReference(index);

    if (auto* v = propertyTree.getPropertyPointer(id))
    {
        inTree = true;
        return v;
    }

    return findDefault(propertyIds->firstIndexOf(index));
}

var Content::ScriptComponent::getScriptObjectProperty(int index) const
{
    bool inTree;
    auto* v = findScriptObjectProperty(index, inTree);
    return v != nullptr ? *v : var();
}

// Avoids a copy when the value is a default. A value from the tree is copied into storage first,
// as a write could free it, so storage must live as long as the returned reference is used.
const var& Content::ScriptComponent::readScriptObjectProperty(int index, var& storage) const
{
    bool inTree;
    auto* v = findScriptObjectProperty(index, inTree);

    if (v == nullptr || inTree)
        return storage = (v != nullptr ? *v : var());

    return *v;
}

// Stores a value or, when it equals the default and removePropertyIfDefault is set, takes the
// property out, so the tree holds only what differs. Bounds are written in either case. An index
// outside the ids is ignored.
void Content::ScriptComponent::setScriptObjectProperty(int index, const var& newValue, bool notify)
{
    if (! juce::isPositiveAndBelow(index, getNumIds()))
        return;

    const auto& id = propertyIds->ids.getReference(index);
    const int defaultIndex = propertyIds->firstIndexOf(index);
    const auto* found = findDefault(defaultIndex);
    const auto& def = found != nullptr ? *found : noValue();
    const bool isBounds = defaultIndex >= Properties::x && defaultIndex <= Properties::height;

    // juce::var compares a text with a number or bool by converting it: "Clicks Only" would
    // equal false and never stay in the tree. A text is the default only when it is that text.
    const bool isDefault = def.isString() == newValue.isString() && def == newValue;

    // With a default of 0.0, setting the int 0 counts as the default: the property leaves the tree
    // and then reads as 0.0.
    if (removePropertyIfDefault && isDefault)
    {
        if (! isBounds)
        {
            // Removing a property tells the tree's listeners only if it was there. The message
            // below makes sure that with notify they also hear of a default set over a default.
            propertyTree.removeProperty(id, nullptr);

            if (notify)
                propertyTree.sendPropertyChangeMessage(id);

            return;
        }
    }

    // The tree tells its listeners itself when the value differs from the stored one, whatever
    // notify says.
    propertyTree.setProperty(id, newValue, nullptr);
}

void Content::ScriptComponent::setScriptObjectPropertyWithChangeMessage(const Identifier& id, const var& newValue, bool notify)
{
    const int index = getIndexForProperty(id);

    if (index >= 0)
        setScriptObjectProperty(index, newValue, notify);
}

// Sends the stored or default value through applyPropertyChange, so a new component makes the
// connections its properties stand for, without a forced change message.
void Content::ScriptComponent::loadInitialProperty(int index, bool skip)
{
    if (skip)
        return;

    // A copy of the tree's value: the change may write or remove the property it came from.
    const auto& id = getIdFor(index);
    const auto* stored = propertyTree.getPropertyPointer(id);
    applyPropertyChange(id, stored != nullptr ? var(*stored) : getDefaultValueFor(id), false);
}

// Like loadInitialProperty, but leaves a property alone that would only read as its default. The
// count is tested on every call, because the shortcut ends as soon as the constructor writes a
// further property.
void Content::ScriptComponent::loadStoredProperty(int index)
{
    // A node built apart holds nothing but the position and size before the constructor writes
    // more: no other property is stored there.
    if (nodeBuiltApart && propertyTree.getNumProperties() == numBuiltApartProperties && juce::isPositiveAndBelow(index, getNumIds()))
    {
        const int first = propertyIds->firstIndexOf(index);

        if (first < Properties::x || first > Properties::height)
            return;
    }

    if (propertyTree.hasProperty(getIdFor(index)))
        loadInitialProperty(index);
}

void Content::ScriptComponent::applyPropertyObject(const var& object)
{
    auto* o = getDynamicObjectOf(object);

    if (o == nullptr)
        return;

    // The priority properties first, in their order, then the others in the order of the ids:
    // ranked from the object's few properties, as a walk over all ids would ask the object for
    // each. A property the component does not know is left out.
    struct Ranked
    {
        int rank;
        int index;
    };

    const auto& properties = o->getProperties();
    const int numProperties = properties.size();
    const int numPriority = priorityProperties->size();
    // Room on the stack for the usual object, so setting a few properties takes no heap memory; a
    // larger object switches to the vector.
    constexpr int numOnStack = 32;
    Ranked onStack[numOnStack];
    std::vector<Ranked> onHeap;
    Ranked* ranked = onStack;

    if (numProperties > numOnStack)
    {
        onHeap.resize((size_t) numProperties);
        ranked = onHeap.data();
    }

    int numRanked = 0;
    int i = 0;

    for (const auto& property : properties)
    {
        const int index = i++;
        int rank = numPriority > 0 ? priorityProperties->indexOf(property.name) : -1;

        if (rank < 0)
        {
            const int idIndex = getIndexForProperty(property.name);

            if (idIndex < 0)
                continue;

            // Placed after all priority ids. With two of them, the second has rank 1, while width
            // with id index 6 gets 2 + 6 = 8 and is applied later, wherever the object names it.
            rank = numPriority + idIndex;
        }

        // Insertion keeps the ranks in order: an object names a handful of properties.
        int place = numRanked++;

        for (; place > 0 && ranked[place - 1].rank > rank; --place)
            ranked[place] = ranked[place - 1];

        ranked[place] = { rank, index };
    }

    // Taken out before each change, which might write the object.
    for (int r = 0; r < numRanked && ranked[r].index < properties.size(); ++r)
    {
        // The ranked index is a position in the object, not a property index. The size is tested
        // on each round, since a change may have shortened the object.
        const auto& property = *(properties.begin() + ranked[r].index);
        const Identifier id(property.name);
        const var value(property.value);
        applyPropertyChange(id, value, true);
    }
}

// The way for a change that may have side effects. Connections are made and parents moved before
// the property is written, and an unknown id reaches neither the switch cases nor the tree.
void Content::ScriptComponent::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    if (newValue.isObject() && ! newValue.isArray())
    {
        parent->logError("You must specify the unique component name, not the object itself");
    }

    // One lookup for the whole change. Every list starts with the base ids in their order, so a
    // base property that needs more than the write is known by the first index of its name.
    const int index = getIndexForProperty(id);

    switch (index >= 0 ? propertyIds->firstIndexOf(index) : -1)
    {
        case macroControl:
        case linkedTo:
        case processorId:
        case parameterId:
        case automationId:
            applyConnectionChange(id, newValue);
            break;

        case parentComponent:
            // A refused move returns without writing, so parentComponent does not name a parent
            // the node is not under.
            if (! moveToParentComponent(newValue))
                return;
            break;

        default:
            break;
    }

    if (index >= 0)
        setScriptObjectProperty(index, newValue, notify);
}

// Moves this component's node, with all its children, under the named component, or to the
// content's root for an empty name. Returns false with the tree unchanged when the name is unknown
// or not allowed.
bool Content::ScriptComponent::moveToParentComponent(const var& newValue)
{
    const auto parentName = newValue.toString();

    if (parentName.isNotEmpty())
    {
        auto node = parent->getValueTreeForComponentId(parentName);

        if (! node.isValid())
        {
            parent->logError("parentComponent " + parentName + " can't be found");
            return false;
        }

        // A node put under itself or under one of its descendants would cut that branch off from
        // the content and close a loop.
        if (node.isAChildOf(propertyTree) || node == propertyTree)
        {
            parent->logError(parentName + " is a child component of " + componentName.toString());
            return false;
        }

        // Setting the present parent again makes no move.
        if (propertyTree.getParent() != node)
            parent->moveComponentNode(propertyTree, node);
    }
    else
    {
        auto root = parent->getContentProperties();

        if (propertyTree.getParent() != root)
            parent->moveComponentNode(propertyTree, root);
    }

    return true;
}

// Also called by refreshLinkedProperties when a link ends, because that activates every property a
// link had closed, isPluginParameter among them.
void Content::ScriptComponent::deactivateTypeProperties()
{
    deactivate(MIVO_STATIC_ID("isPluginParameter"));
}

// With checkParents, one hidden ancestor is enough to make the answer false. Without it only the
// component's own property counts.
bool Content::ScriptComponent::isEffectivelyVisible(bool checkParents) const
{
    const bool v = (bool) getScriptObjectProperty(Properties::visible);

    if (! checkParents || ! v)
        return v;

    if (auto* p = getParentScriptComponent())
        return p->isEffectivelyVisible(true);

    return v;
}

//==============================================================================
var Content::ScriptComponent::getValue() const
{
    return loadValue();
}

var Content::ScriptComponent::loadValue() const
{
    // A number parked beside the value is newer than the value itself, so it is read first, and
    // without the lock. A later write under the lock clears the flag again.
    if (audioValuePending.load(std::memory_order_acquire))
        return audioValue.load(std::memory_order_relaxed);

    ReadWriteSpinLock::ScopedReadLock sl(valueLock);
    return value;
}

void Content::ScriptComponent::storeValue(const var& newValue)
{
    if ((newValue.isDouble() || newValue.isInt() || newValue.isBool() || newValue.isInt64()) && isOnAudioThread())
    {
        storeNumberWithoutWaiting(newValue);
        return;
    }

    ReadWriteSpinLock::ScopedWriteLock sl(valueLock);
    // The value is written before the flag is cleared: a reader that finds the flag down waits for
    // the lock and then gets this value, not the one before.
    value = newValue;
    audioValuePending.store(false, std::memory_order_release);
    // Holds the bits of a double only. After an int, a bool, a text or an object it says "no
    // number", so the next double takes the full store and releases what the value held.
    storedNumberBits.store(newValue.isDouble() ? numberBitsOf((double) newValue) : noNumberBits, std::memory_order_relaxed);
}

void Content::ScriptComponent::storeNumberWithoutWaiting(const var& number) noexcept
{
    // While another thread writes or reads, the number waits beside the value.
    bool nested = false;

    if (valueLock.tryEnterWrite(nested))
    {
        // A number replaces a number in place: var keeps it without a heap object.
        value = number;
        audioValuePending.store(false, std::memory_order_release);
        storedNumberBits.store(number.isDouble() ? numberBitsOf((double) number) : noNumberBits, std::memory_order_relaxed);

        // Only an entry made here is given back; leaving a nested one would take the lock from the
        // code that still holds it.
        if (! nested)
            valueLock.exitTryWrite();
    }
    else
        storeNumberBeside((double) number);
}


// False without a processor or controller, so callers then act as on any other thread.
bool Content::ScriptComponent::isOnAudioThread() const noexcept
{
    auto* p = parent->getProcessorWithContent();
    auto* mc = p != nullptr ? p->getContentController() : nullptr;
    return mc != nullptr && mc->getKillStateHandler().isAudioThread();
}

// Stores first, then tells others, so a listener that asks for the value gets the new one. It does
// not run the control callback; that takes a changed().
void Content::ScriptComponent::setValue(const var& newValue)
{
    // A number that is not finite keeps the last value: every reader of a control's value
    // (the host, the modules it sets) needs one.
    if (newValue.isDouble() && ! std::isfinite((double) newValue))
        return;

    // The same number again (a restore sets each value once more before its callback) changes
    // nothing while the last change is still on its way to the widgets, and no listener or
    // linked component would hear of it.
    if (newValue.isDouble())
    {
        const double number = (double) newValue;

        // The thread is asked only when the number is new, which spares a repeated value the
        // lookup of the controller.
        if (! isSameNumberOnItsWay(number))
            setNumber(number, isOnAudioThread());

        return;
    }

    // Whatever is not a double takes this way, ints and bools included, and is stored with its own
    // type.
    storeValue(newValue);

    // Each follower passes the value on to its own followers in the same way. wouldCloseLinkCycle
    // keeps links from forming a loop, without which this would not end.
    for (auto& l : linkedComponents)
        if (auto* c = l.get())
            c->setValue(newValue);

    sendValueChangeMessage();
    notifyValueListener();
}

void Content::ScriptComponent::setNumber(double number, bool onAudioThread)
{
    // The message reaches its listeners later on the message thread: it may follow the value listener.
    if (setNumberLeavingMessage(number, onAudioThread))
        sendChangeMessage();
}

// Stores the number and tells linked components and the value listener. True means the caller
// still has to send the change message; false means that nothing changed or that, on the audio
// thread, the pooled update was posted in its place.
bool Content::ScriptComponent::setNumberLeavingMessage(double number, bool onAudioThread)
{
    if (isSameNumberOnItsWay(number))
        return false;

    // While the value reads as a number, a new number needs no lock: it goes beside the value,
    // which then holds a number too and keeps nothing alive.
    if (storedNumberBits.load(std::memory_order_relaxed) != noNumberBits)
        storeNumberBeside(number);
    else
        storeValue(number);

    for (auto& l : linkedComponents)
        if (auto* c = l.get())
            c->setValue(number);

    // A JUCE message takes a lock on Linux: the audio thread raises the pooled flag instead.
    if (onAudioThread)
        postUpdate();

    if (valueListener.get() != nullptr)
        notifyValueListener();

    return ! onAudioThread;
}

// Stores and raises the update flag, nothing else: linked components and the value listener are
// not told, and the number is not tested, so the caller has to pass a finite one.
void Content::ScriptComponent::setNumericValueFromAudioThread(double newValue) noexcept
{
    storeNumberWithoutWaiting(newValue);
    postUpdate();
}

// Runs the control callback with the current value, at once on the script thread and later from
// others. Before the content is initialised it does nothing, so a callback cannot start while the
// interface is still being built.
void Content::ScriptComponent::changed()
{
    if (! parent->isInitialised())
        return;

    getControlSender().send();
    notifyValueListener();
}

// Made on first use without a lock. If two threads build one at the same time, one exchange
// succeeds; the other fails, loads the winner's pointer into sender and deletes its own object at
// the end of the block.
Content::ScriptComponent::AsyncControlCallbackSender& Content::ScriptComponent::getControlSender()
{
    auto* sender = controlSender.load(std::memory_order_acquire);

    if (sender == nullptr)
    {
        auto fresh = std::make_unique<AsyncControlCallbackSender>(*this, &parent->getUpdateDispatcher());

        if (controlSender.compare_exchange_strong(sender, fresh.get(), std::memory_order_acq_rel))
            sender = fresh.release();
    }

    return *sender;
}

void Content::ScriptComponent::dropScriptLinks()
{
    // Reads the pointer itself: getControlSender would create a sender only to cancel it.
    if (auto* sender = controlSender.load(std::memory_order_acquire))
        sender->cancel();
    // The callback is a counted reference to a function of the script, and the script holds this
    // component. Letting go of it breaks that circle, in which none of them would be freed.
    customControlCallback = var();

    // The holder keeps its function alive, and the function the script that holds this component.
    keyCallback.reset();
}

// Accepts only an inline function with exactly two parameters. After an error the callback set
// before stays in place.
void Content::ScriptComponent::setControlCallback(const var& function)
{
    int numParameters = 0;

    if (isInlineFunction(function, numParameters))
    {
        if (numParameters == 2)
            customControlCallback = function;
        else
            parent->logError("Control Callback function must have 2 parameters: component and value");

        return;
    }

    // Empty, undefined, 0, false and "" clear it; anything else leaves it.
    const bool isEmptyValue = function.isVoid() || function.isUndefined()
                              || (function.isString() && function.toString().isEmpty())
                              || (! function.isObject() && ! function.isArray() && ! function.isString() && ! (bool) function);

    if (isEmptyValue)
    {
        customControlCallback = var();
        return;
    }

    parent->logError("Control Callback function must be a inline function");
}

//==============================================================================
void Content::ScriptComponent::set(const juce::String& propertyName, const var& newValue)
{
    const auto id = propertyId(propertyName);

    if (! hasPropertyId(id))
    {
        parent->logError("the property doesn't exist");
        return;
    }

    // While the content is being created the change is made without a forced message; afterwards
    // widgets may already exist and have to hear of it.
    applyPropertyChange(id, newValue, ! parent->isCreationAllowed());
}

var Content::ScriptComponent::get(const juce::String& propertyName) const
{
    const auto id = propertyId(propertyName);

    if (! hasPropertyId(id))
    {
        parent->logError("Property " + propertyName + " not found.");
        return {};
    }

    return getPropertyValue(id);
}

// Writes the property and nothing more: the connections and parent moves of applyPropertyChange do
// not happen here. False means the component has no such property or it is deactivated.
bool Content::ScriptComponent::assign(const Identifier& id, const var& newValue)
{
    const int i = getIndexForProperty(id);

    if (i < 0 || deactivatedProperties->contains(id))
        return false;

    setScriptObjectProperty(i, newValue, false);
    return true;
}

var Content::ScriptComponent::getDotProperty(const Identifier& id) const
{
    const int i = getIndexForProperty(id);

    // Undefined marks a name that is no open property, whereas a known property without a value
    // reads as void.
    if (i < 0 || deactivatedProperties->contains(id))
        return var::undefined();

    return getScriptObjectProperty(i);
}

var Content::ScriptComponent::getAllProperties() const
{
    juce::Array<var> names;

    for (const auto& id : propertyIds->ids)
        if (! deactivatedProperties->contains(id))
            names.add(id.toString());

    return names;
}

void Content::ScriptComponent::setColour(int colourId, int colour)
{
    // The place in this array is the number a script passes, so a new order would give existing
    // scripts other colours.
    static const Identifier ids[] = { "bgColour", "itemColour", "itemColour2", "textColour" };

    if (! juce::isPositiveAndBelow(colourId, 4))
        return;

    // Goes straight to the tree, past the test against the default, so a colour equal to the
    // default is stored too.
    propertyTree.setProperty(ids[colourId], (juce::int64) colour, nullptr);
}

// The bounds are written one after the other, and each one that differs sends its own message. A
// listener told of x can still read the old width.
void Content::ScriptComponent::setPosition(int newX, int newY, int w, int h)
{
    propertyTree.setProperty(MIVO_STATIC_ID("x"), newX, nullptr);
    propertyTree.setProperty(MIVO_STATIC_ID("y"), newY, nullptr);
    propertyTree.setProperty(MIVO_STATIC_ID("width"), w, nullptr);
    propertyTree.setProperty(MIVO_STATIC_ID("height"), h, nullptr);
}

void Content::ScriptComponent::setZLevel(const juce::String& level)
{
    // The place in this list is the number the listeners receive: "Back" is 0, "Default" 1,
    // "Front" 2 and "AlwaysOnTop" 3.
    static const juce::StringArray names { "Back", "Default", "Front", "AlwaysOnTop" };
    const int index = names.indexOf(level);

    if (index < 0)
        parent->logError("Invalid z-Index: " + level);

    if (index == zLevel)
        return;

    zLevel = index;

    for (auto& l : zLevelListeners)
        if (auto* z = l.get())
            z->onZLevelChange(index);
}

//==============================================================================
void Content::ScriptComponent::addZLevelListener(ZLevelListener* l)
{
    // Listeners are held weakly, so one that is deleted without being removed is passed over.
    // Adding one twice has no effect.
    zLevelListeners.addIfNotAlreadyThere(l);
}

void Content::ScriptComponent::removeZLevelListener(ZLevelListener* l)
{
    zLevelListeners.removeAllInstancesOf(l);
}

void Content::ScriptComponent::grabFocus()
{
    // One widget takes the focus: the first that still exists.
    for (auto& l : zLevelListeners)
    {
        if (auto* z = l.get())
        {
            z->onFocusRequest();
            return;
        }
    }
}

// Every listener is told, since the component does not record which of its widgets took the focus.
void Content::ScriptComponent::loseFocus()
{
    for (auto& l : zLevelListeners)
        if (auto* z = l.get())
            z->onFocusRelease();
}

void Content::ScriptComponent::addSubComponentListener(SubComponentListener* l)
{
    subComponentListeners.addIfNotAlreadyThere(l);
}

void Content::ScriptComponent::removeSubComponentListener(SubComponentListener* l)
{
    subComponentListeners.removeAllInstancesOf(l);
}

// Queues the notice and lets handleAsyncUpdate deliver it later. Several changes made before that
// arrive together in their order. The reference is weak, so a component deleted in the meantime is
// left out.
void Content::ScriptComponent::sendSubComponentChange(ScriptComponent* subComponent, bool wasAdded)
{
    {
        auto& notifier = getSubComponentNotifier();
        const juce::ScopedLock sl(notifier.queueLock);
        notifier.queue.add({ juce::WeakReference<ScriptComponent>(subComponent), wasAdded });
    }

    // Triggered after the queue's lock is released, so the handler does not have to wait for it.
    getSubComponentNotifier().triggerAsyncUpdate();
}

// Created on first use with the same exchange as in getControlSender, since many components never
// have a sub-component listener.
Content::ScriptComponent::SubComponentNotifier& Content::ScriptComponent::getSubComponentNotifier()
{
    auto* notifier = subComponentNotifier.load(std::memory_order_acquire);

    if (notifier == nullptr)
    {
        auto fresh = std::make_unique<SubComponentNotifier>(*this);

        if (subComponentNotifier.compare_exchange_strong(notifier, fresh.get(), std::memory_order_acq_rel))
            notifier = fresh.release();
    }

    return *notifier;
}

void Content::ScriptComponent::SubComponentNotifier::handleAsyncUpdate()
{
    juce::Array<std::pair<juce::WeakReference<ScriptComponent>, bool>> pending;

    {
        const juce::ScopedLock sl(queueLock);
        // Takes the whole queue and leaves an empty one. The listeners then run without the lock
        // and may queue further changes, which go out with the next update.
        pending.swapWith(queue);
    }

    for (auto& l : parent.subComponentListeners)
    {
        if (auto* listener = l.get())
        {
            for (auto& notice : pending)
            {
                if (auto* c = notice.first.get())
                {
                    if (notice.second)
                        listener->onSubComponentAdd(c);
                    else
                        listener->onSubComponentRemove(c);
                }
            }
        }
    }
}

void Content::ScriptComponent::setKeyPressCallback(const var& function)
{
    keyCallback = std::make_unique<WeakCallbackHolder>(getScriptProcessor(), this, function, 1);
    keyCallback->setThisObject(this);
    // The holder now owns a reference to the function, which is why dropScriptLinks has to reset
    // it.
    keyCallback->keepCallableAlive();
}

// Offers a key to the script and returns true only if the callback ran without an error and
// returned a true value. Without an armed callback the key counts as not used.
bool Content::ScriptComponent::createKeyEventObject(const KeyEvent& key)
{
    if (keyCallback == nullptr || ! keyCallback->isArmed())
        return false;

    const auto c = key.character;
    // Decides between a character and a special key. The letter a is printable and passed as "a";
    // a carriage return is not, so character is empty and specialKey true, although isWhitespace
    // is true for it as well.
    const bool printable = c != 0 && (std::iswprint((wint_t) c) != 0);

    auto* o = new juce::DynamicObject();
    // Takes the first reference to the new object, which is then freed with the last one.
    var event(o);
    o->setProperty("isFocusChange", false);
    o->setProperty("character", printable ? juce::String::charToString(c) : juce::String());
    o->setProperty("specialKey", ! printable);
    o->setProperty("isWhitespace", juce::CharacterFunctions::isWhitespace(c));
    o->setProperty("isLetter", juce::CharacterFunctions::isLetter(c));
    o->setProperty("isDigit", juce::CharacterFunctions::isDigit(c));
    o->setProperty("keyCode", key.keyCode);
    o->setProperty("description", key.description);
    o->setProperty("shift", key.shift);
    o->setProperty("cmd", key.cmd);
    o->setProperty("alt", key.alt);

    var result;
    // Called synchronously because the caller needs the answer to know whether the key was used.
    const auto r = keyCallback->callSync(&event, 1, &result);
    return r.wasOk() && (bool) result;
}

// Uses the same callback as the keys. The script tells the two apart by isFocusChange, and its
// return value is ignored.
void Content::ScriptComponent::sendFocusChange(bool hasFocus)
{
    if (keyCallback == nullptr || ! keyCallback->isArmed())
        return;

    auto* o = new juce::DynamicObject();
    var event(o);
    o->setProperty("isFocusChange", true);
    o->setProperty("hasFocus", hasFocus);
    keyCallback->callSync(&event, 1, nullptr);
}

void Content::ScriptComponent::addMouseListener(const MouseListenerData& entry)
{
    // Drops the entries whose listener is gone before each new one, which keeps the list from
    // growing with dead entries.
    removeMouseListener(nullptr);
    mouseListeners.push_back(entry);
}

void Content::ScriptComponent::removeMouseListener(WeakCallbackHolder::CallableObject* listener)
{
    // A null listener removes the entries whose listener has gone.
    mouseListeners.erase(std::remove_if(mouseListeners.begin(), mouseListeners.end(),
                                        [listener](const MouseListenerData& e) { return e.listener.get() == listener; }),
                         mouseListeners.end());
}

void Content::ScriptComponent::setValueListener(WeakCallbackHolder::CallableObject* listener)
{
    valueListener = listener;

    if (listener != nullptr && valueUpdater == nullptr)
        valueUpdater = std::make_unique<AsyncValueUpdater>(*this);

    // A new listener hears the present value at once. After a null listener this call returns
    // without doing anything.
    notifyValueListener();
}

void Content::ScriptComponent::notifyValueListener()
{
    if (valueListener.get() == nullptr)
        return;

    if (isOnAudioThread())
    {
        // Made with the listener, never here: the audio thread only raises the updater's flag.
        if (valueUpdater != nullptr)
            valueUpdater->triggerAsyncUpdate();

        return;
    }

    callValueListener();
}

// Calls the listener with this component and its value. The value is read here, so a call put off
// from the audio thread passes the latest one.
void Content::ScriptComponent::callValueListener()
{
    auto* listener = valueListener.get();
    auto* owner = getScriptProcessor();

    if (listener == nullptr || owner == nullptr)
        return;

    var args[2] = { var(this), getValue() };
    var result;
    listener->call(owner->getScriptEngine(), var::NativeFunctionArgs(var(this), args, 2), &result);
}

void Content::ScriptComponent::setModulationPopupData(ModulationPopupData::Ptr data)
{
    modulationPopupData = std::move(data);
    repaintBroadcaster.sendMessage(juce::sendNotificationAsync, true);
}

void Content::ScriptComponent::sendRepaintMessage()
{
    repaintBroadcaster.sendMessage(juce::sendNotificationAsync, true);
}

void Content::ScriptComponent::showControl(bool shouldBeVisible)
{
    applyPropertyChange("visible", shouldBeVisible, true);
}

void Content::ScriptComponent::fadeComponent(bool shouldBeVisible, int milliseconds)
{
    // Already in the wanted state: neither the property nor the fade listeners are touched.
    if (shouldBeVisible == (bool) getScriptObjectProperty(Properties::visible))
        return;

    // Set before the fade is announced, so a listener that reads visible finds the state the fade
    // leads to.
    applyPropertyChange("visible", shouldBeVisible, true);
    fadeBroadcaster.sendMessage(juce::sendNotificationAsync, shouldBeVisible, milliseconds);
}

// Returns x, y, width and height relative to the component. At 100 by 40, a reduceAmount of 5
// gives 5, 5, 90, 30; one of 30 gives 30, 30, 40, 0, as a size does not go below zero.
var Content::ScriptComponent::getLocalBounds(float reduceAmount) const
{
    const float w = (float) getScriptObjectProperty(Properties::width);
    const float h = (float) getScriptObjectProperty(Properties::height);
    juce::Array<var> a { (double) reduceAmount, (double) reduceAmount, (double) juce::jmax(0.0f, w - 2.0f * reduceAmount),
                         (double) juce::jmax(0.0f, h - 2.0f * reduceAmount) };
    return a;
}

// For numeric values only: both states are kept as float. The action names the component by its
// index in the content.
void Content::ScriptComponent::setValueWithUndo(const var& newValue)
{
    auto* p = parent->getProcessorWithContent();

    if (p == nullptr)
        return;

    auto* action = new UndoableControlEvent(p->getContentProcessor(), parent->getComponentIndex(componentName),
                                            (float) (double) getValue(), (float) (double) newValue);

    // The undo manager takes ownership of the action. Without a controller it is performed once
    // and deleted here, and there is nothing to undo.
    if (auto* mc = p->getContentController())
        mc->getControlUndoManager()->perform(action);
    else
    {
        action->perform();
        delete action;
    }
}

//==============================================================================
juce::Rectangle<int> Content::ScriptComponent::getPosition() const
{
    return { (int) getScriptObjectProperty(Properties::x), (int) getScriptObjectProperty(Properties::y),
             (int) getScriptObjectProperty(Properties::width), (int) getScriptObjectProperty(Properties::height) };
}

// Null when the parent node is not of type Component. That ends the walks upwards in
// isEffectivelyVisible and the global positions.
Content::ScriptComponent* Content::ScriptComponent::getParentScriptComponent() const
{
    auto p = propertyTree.getParent();

    if (p.isValid() && p.hasType(MIVO_STATIC_ID("Component")))
        return parent->getComponentWithName(Identifier(p[ContentIds::id].toString()));

    return nullptr;
}

// Finds descendants at any depth, not just direct children, in the order of the content's list.
juce::Array<Content::ScriptComponent*> Content::ScriptComponent::getChildComponents() const
{
    juce::Array<ScriptComponent*> children;

    // A component whose tree holds no child has none; most have none.
    if (propertyTree.getNumChildren() == 0)
        return children;

    for (int i = 0; i < parent->getNumComponents(); ++i)
        if (auto* c = parent->getComponentAtIndex(i))
            if (c != this && c->propertyTree.isAChildOf(propertyTree))
                children.add(c);

    return children;
}

void Content::ScriptComponent::setLocalLookAndFeel(const juce::var& lafObject)
{
    // Anything that is not a look and feel object clears this component's own one. The children
    // keep theirs in that case.
    if (castWithExactTypeFirst<ScriptingObjects::ScriptedLookAndFeel>(lafObject.getObject()) == nullptr)
    {
        localLookAndFeel = juce::var();
        return;
    }

    localLookAndFeel = lafObject;

    // One level of loop is enough, since the list already holds the children of children.
    // Components added later are not reached.
    for (auto* child : getChildComponents())
        child->localLookAndFeel = lafObject;
}

ScriptingObjects::ScriptedLookAndFeel* Content::ScriptComponent::getLocalLookAndFeelObject() const
{
    return dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*>(localLookAndFeel.getObject());
}

// Adds up the positions along the chain of parents: x 10 in a parent at 50, itself in one at 100,
// gives 160.
int Content::ScriptComponent::getGlobalPositionX() const
{
    const int own = (int) getScriptObjectProperty(Properties::x);
    auto* p = getParentScriptComponent();
    return p != nullptr ? own + p->getGlobalPositionX() : own;
}

int Content::ScriptComponent::getGlobalPositionY() const
{
    const int own = (int) getScriptObjectProperty(Properties::y);
    auto* p = getParentScriptComponent();
    return p != nullptr ? own + p->getGlobalPositionY() : own;
}

//==============================================================================
juce::StringArray Content::ScriptComponent::getOptionsFor(const Identifier& id)
{
    juce::StringArray sa;

    if (id == macroControlId())
    {
        // The order matters to applyConnectionChange, which takes the place in this list minus one
        // as the macro's index.
        sa.add("No MacroControl");

        for (int i = 1; i <= 8; ++i)
            sa.add("Macro " + juce::String(i));

        return sa;
    }

    if (id == ContentIds::parentComponent || id == ContentIds::linkedTo)
    {
        sa.add("");

        for (int i = 0; i < parent->getNumComponents(); ++i)
        {
            auto* c = parent->getComponentAtIndex(i);

            // Ends the list at this component, so only those before it in the content are offered
            // and it cannot choose itself.
            if (c == this)
                break;

            // Every earlier component is offered as a parent, but only those with the same object
            // name as a link target.
            if (id == ContentIds::parentComponent || c->getObjectName() == getObjectName())
                sa.add(c->getName().toString());
        }

        return sa;
    }

    auto* p = parent->getProcessorWithContent();
    auto* mc = p != nullptr ? p->getContentController() : nullptr;

    if (id == ContentIds::automationId && mc != nullptr)
    {
        sa.add("");
        sa.addArray(mc->getCustomAutomationSlots().getCustomAutomationIds());
        return sa;
    }

    if (id == ContentIds::processorId && mc != nullptr)
    {
        ProcessorIterator<Processor> it(mc->getMainSynthChain());

        while (auto* proc = it.getNextProcessor())
            sa.add(proc->getId());

        // Offered beside the processors, although it names none: choosing it makes parameterId
        // stand for a cable.
        sa.add("GlobalCable");
        return sa;
    }

    // The options depend on the connection made before: the parameters of the processor, the ids
    // of the cables, or nothing while neither is connected.
    if (id == ContentIds::parameterId)
    {
        if (auto* proc = getConnectedProcessor())
        {
            sa.add("Bypass");
            sa.add("Enabled");

            if (dynamic_cast<ModulationSeam*>(proc) != nullptr)
                sa.add("Intensity");

            for (int i = 0; i < proc->getNumParameters(); ++i)
                sa.add(proc->getIdentifierForParameterIndex(i).toString());
        }
        else if (cableConnection != nullptr && mc != nullptr)
        {
            sa = scriptnode::routing::GlobalRoutingManager::getOrCreate(mc)->getIdList(
                scriptnode::routing::GlobalRoutingManager::SlotBase::SlotType::Cable);
            sa.sort(false);
        }
    }

    return sa;
}

//==============================================================================
Processor* Content::ScriptComponent::getConnectedProcessor() const
{
    return connectedProcessor.get();
}

// Both tests are needed: the connection exists from the moment "GlobalCable" is chosen, its cable
// only once one has been named.
bool Content::ScriptComponent::isConnectedToGlobalCable() const
{
    return cableConnection != nullptr && cableConnection->cable != nullptr;
}

void Content::ScriptComponent::sendToGlobalCable(float v)
{
    if (isConnectedToGlobalCable())
        cableConnection->cable->sendValue(cableConnection.get(), (double) ScriptValueHelpers::sanitizeFloat(v));
}

void Content::ScriptComponent::updateValueFromProcessorConnection()
{
    auto* proc = getConnectedProcessor();

    // -1 means that no parameter is chosen. The other negative numbers are valid and are handled
    // below.
    if (proc == nullptr || connectedParameterIndex == -1)
        return;

    float v = 0.0f;

    // The negative indices are those applyConnectionChange sets: -2 for "Intensity", -3 for
    // "Bypass", -4 for "Enabled". Bypass and Enabled read the same state the opposite way round,
    // so a bypassed processor gives 1 for -3 and 0 for -4.
    switch (connectedParameterIndex)
    {
        case -2:
            if (auto* m = dynamic_cast<ModulationSeam*>(proc))
                v = m->getIntensity();
            break;
        case -3: v = proc->isBypassed() ? 1.0f : 0.0f; break;
        case -4: v = proc->isBypassed() ? 0.0f : 1.0f; break;
        default: v = proc->getAttribute(connectedParameterIndex); break;
    }

    setValue((double) ScriptValueHelpers::sanitizeFloat(v));
}

// Makes the component's value follow an automation slot. An id missing from an installed list is
// an error; with no list installed yet the component waits for one.
void Content::ScriptComponent::connectToAutomation(const Identifier& id)
{
    auto* p = parent->getProcessorWithContent();
    auto* mc = p != nullptr ? p->getContentController() : nullptr;

    if (mc == nullptr)
        return;

    automationData = mc->getCustomAutomationSlots().getCustomAutomationData(id);

    if (automationData != nullptr)
    {
        automationData->asyncValueBroadcaster.addListener(*this, [](ScriptComponent& c, int, float v) { c.setValue((double) v); }, true);
    }
    else if (mc->getCustomAutomationSlots().getNumCustomAutomationSlots() > 0)
    {
        parent->logError("Automation ID " + id.toString() + " wasn't found");
    }
    else
    {
        // No slots yet: look again when the interface installs its list.
        mc->getCustomAutomationSlots().listInstalledBroadcaster.addListener(
            *this, [id](ScriptComponent& c, bool) {
                // Checked when the list arrives, because the property may have been given another
                // id by then, or a connection may already stand.
                if (c.automationData == nullptr && c.getScriptObjectProperty(Properties::automationId).toString() == id.toString())
                    c.connectToAutomation(id);
            },
            false);
    }
}

void Content::ScriptComponent::removeLinkedComponent(ScriptComponent* c)
{
    linkedComponents.removeAllInstancesOf(c);
}

bool Content::ScriptComponent::wouldCloseLinkCycle(ScriptComponent* target) const
{
    // Walk the chain the value would come from; reaching this component means the link closes
    // a loop in which every setValue would call itself again.
    int steps = 0;

    // If A already follows B, linking B to A starts at A, steps to its target B and finds this
    // component, so the link is refused. The limit on steps ends the walk should the chain hold a
    // loop this component is not part of.
    for (auto* c = target; c != nullptr && steps < 10000; c = c->getLinkedTarget(), ++steps)
        if (c == this)
            return true;

    return false;
}

// What a link imposes on the follower. Undefined means "take the target's value", as for min and
// max; the other entries are fixed values that leave presets, macros, host parameters and module
// connections to the target.
juce::Array<std::pair<int, var>> Content::ScriptComponent::getLinkedPropertyValues() const
{
    juce::Array<std::pair<int, var>> list;
    list.add({ Properties::min, var::undefined() });
    list.add({ Properties::max, var::undefined() });
    list.add({ Properties::saveInPreset, false });
    list.add({ Properties::macroControl, -1 });
    list.add({ Properties::isPluginParameter, false });
    list.add({ Properties::pluginParameterName, "" });
    list.add({ Properties::isMetaParameter, false });
    list.add({ Properties::processorId, "" });
    list.add({ Properties::parameterId, "" });
    return list;
}

void Content::ScriptComponent::refreshLinkedProperties()
{
    if (auto* target = linkedComponent.get())
    {
        const auto pairs = getLinkedPropertyValues();
        auto* o = new juce::DynamicObject();

        for (const auto& pr : pairs)
        {
            const auto id = getIdFor(pr.first);
            // The index is looked up again in the target, which may be of another type.
            o->setProperty(id, pr.second.isUndefined() ? target->getScriptObjectProperty(target->getIndexForProperty(id)) : pr.second);
        }

        // Runs through applyPropertyChange, so the empty processorId also ends a processor or
        // cable connection the component had.
        applyPropertyObject(var(o));

        // While the link stands, a deactivated property is refused by assign and left out of
        // getAllProperties.
        for (const auto& pr : pairs)
            deactivate(getIdFor(pr.first));
    }
    else
    {
        // With nothing deactivated there is nothing to activate: a new component need not list them.
        if (! deactivatedProperties->isEmpty())
            for (const auto& pr : getLinkedPropertyValues())
                activate(getIdFor(pr.first));

        // The loop above also activates properties the type itself keeps closed, so those are
        // deactivated again.
        deactivateTypeProperties();
    }
}

// Handles the properties that stand for a connection. The tree still holds the old value during
// this call, since applyPropertyChange writes it afterwards.
void Content::ScriptComponent::applyConnectionChange(const Identifier& id, const var& newValue)
{
    auto* p = parent->getProcessorWithContent();
    auto* mc = p != nullptr ? p->getContentController() : nullptr;

    if (id == macroControlId())
    {
        // A text outside the option list gives -2, which the callback path treats as no macro;
        // the number -1 (the default and what a link writes) stays "none chosen".
        const int found = getOptionsFor(id).indexOf(newValue.toString());
        const bool isNumber = newValue.isInt() || newValue.isInt64() || newValue.isDouble();
        // "Macro 3" stands at place 3 and gives 2, "No MacroControl" gives -1 and an unknown text
        // such as "abc" gives -2.
        connectedMacroIndex = found >= 0 ? found - 1 : (isNumber && (int) newValue == -1 ? -1 : -2);
        return;
    }

    if (id == ContentIds::processorId)
    {
        const auto t = newValue.toString();

        if (t == "GlobalCable")
        {
            // Only prepares the connection. The cable itself is chosen by parameterId, so
            // processorId has to be applied first.
            if (cableConnection == nullptr)
                cableConnection = std::make_unique<GlobalCableConnection>(*this);
        }
        else
        {
            cableConnection.reset();
        }

        if (t == " " || t.isEmpty())
        {
            connectedProcessor = nullptr;
            // Goes through the full change, so the property is cleared and connectedParameterIndex
            // becomes -1 as well.
            applyPropertyChange("parameterId", "", true);
        }
        else if (mc != nullptr)
        {
            // Held so that the chain of modules does not change while it is searched.
            const juce::ScopedLock sl(mc->getIteratorLock());
            connectedProcessor = Processor::findProcessorWithId(mc->getMainSynthChain(), t);
        }

        updateValueFromProcessorConnection();
        return;
    }

    if (id == ContentIds::parameterId)
    {
        const auto t = newValue.toString();

        if (cableConnection != nullptr)
        {
            // With a cable connection the text is the cable's id, so the processor and the
            // parameter index are cleared.
            cableConnection->connect(t);
            connectedProcessor = nullptr;
            connectedParameterIndex = -1;
        }
        else if (t.isNotEmpty())
        {
            // The name is resolved against the processor connected now; without one an ordinary
            // parameter gives -1, and setting the processor later does not look the name up again.
            // The three fixed names come first and so win over a module parameter of the same
            // name.
            auto* proc = getConnectedProcessor();

            if (t == "Intensity")
                connectedParameterIndex = -2;
            else if (t == "Bypass")
                connectedParameterIndex = -3;
            else if (t == "Enabled")
                connectedParameterIndex = -4;
            else
                connectedParameterIndex = proc != nullptr ? proc->getParameterIndexForIdentifier(Identifier(t)) : -1;
        }
        else
        {
            connectedParameterIndex = -1;
        }

        updateValueFromProcessorConnection();
        return;
    }

    if (id == ContentIds::automationId)
    {
        // Leaves the old slot before joining a new one, or the component would follow both.
        if (automationData != nullptr)
            automationData->asyncValueBroadcaster.removeListener(*this);

        automationData = nullptr;

        if (newValue.toString().isNotEmpty())
            connectToAutomation(Identifier(newValue.toString()));

        return;
    }

    if (id == ContentIds::linkedTo)
    {
        const auto t = newValue.toString();

        if (auto* old = linkedComponent.get())
            old->removeLinkedComponent(this);

        // Cleared before the new name is tested, so an unknown name or a refused loop leaves the
        // component unlinked and not tied to its former target.
        linkedComponent = nullptr;

        if (t.isNotEmpty())
        {
            auto* target = parent->getComponentWithName(Identifier(t));

            if (target == nullptr)
                parent->logError("Component with name " + t + " wasn't found");
            else if (wouldCloseLinkCycle(target))
                parent->logError("Linking " + componentName.toString() + " to " + t + " would close a loop of links");
            else
            {
                linkedComponent = target;
                // The link is kept on both sides: this component reads its properties from the
                // target, and the target walks its list to pass on values.
                target->linkedComponents.addIfNotAlreadyThere(this);
            }
        }

        // Needed after every change: it takes over and closes properties for a new link and opens
        // them again when there is none.
        refreshLinkedProperties();

        // After the properties, so the follower already has the target's min and max when it takes
        // the value.
        if (auto* target = linkedComponent.get())
            setValue(target->getValue());
    }
}

//==============================================================================
juce::ValueTree Content::ScriptComponent::exportAsValueTree() const
{
    juce::ValueTree v(MIVO_STATIC_ID("Control"));
    v.setProperty(ContentIds::type, getObjectName().toString(), nullptr);
    v.setProperty(ContentIds::id, componentName.toString(), nullptr);

    const auto currentValue = getValue();

    // An object or array is stored as text behind the mark "JSON", because a tree written to XML
    // cannot hold the object itself. The array 1, 2 becomes JSON[1, 2].
    if (currentValue.isObject() || currentValue.isArray())
        v.setProperty(ContentIds::value, "JSON" + juce::JSON::toString(currentValue, true, 15), nullptr);
    else
        v.setProperty(ContentIds::value, currentValue, nullptr);

    return v;
}

// Reads the properties a restore needs for each control and packs them into one number, but only
// if something has changed since the last time.
void Content::ScriptComponent::refreshRestoreFlags() const
{
    // Marked fresh before the reads: a change while they run marks the flags stale again, or
    // counts one more change in the content.
    const auto changes = flagsFollowContent ? parent->getRestoreFlagChanges() : 0u;
    const bool wasStale = restoreFlagWatcher.stale.exchange(false);

    // Two signs of change: the stale flag for this component's defaults and its own watcher, and
    // the content's count for nodes inside the content.
    if (! wasStale && (! flagsFollowContent || changes == seenRestoreFlagChanges.load()))
        return;

    // Not a base property: types without a radio group get -1 here and the group 0.
    const int radioIndex = getIndexForProperty(ContentIds::radioGroup);

    // Read where they stand: a restore asks this of every control.
    const auto read = [this](int index) -> const var& {
        bool inTree;
        const auto* v = findScriptObjectProperty(index, inTree);
        return v != nullptr ? *v : noValue();
    };

    const bool saveInPreset = (bool) read(Properties::saveInPreset);
    const bool isPluginParameter = (bool) read(Properties::isPluginParameter);
    // Asks whether the tree holds the property, not what it says: a default is taken out of the
    // tree, so its presence normally means a macro was set.
    const bool hasMacroControl = propertyTree.hasProperty(ContentIds::macroControl);
    const int radioGroup = radioIndex >= 0 ? (int) read(radioIndex) : 0;

    // The radio group fills the upper 32 bits. Group 2 with saveInPreset and a macro, but no
    // plugin parameter, gives 0x200000005. One atomic number means a reader gets flags that belong
    // together.
    const auto packed = ((juce::uint64) (juce::uint32) radioGroup << 32) | (saveInPreset ? 1u : 0u)
                        | (isPluginParameter ? 2u : 0u) | (hasMacroControl ? 4u : 0u);
    packedRestoreFlags.store((juce::int64) packed, std::memory_order_relaxed);
    // Stores the count taken before the reads. A change made during them has raised the content's
    // count, so the next call reads again.
    seenRestoreFlagChanges.store(changes);
}

// Only raises the flag, which keeps a burst of changes cheap; the properties are read on the next
// refresh.
void Content::ScriptComponent::RestoreFlagWatcher::valueTreePropertyChanged(juce::ValueTree&, const Identifier& id)
{
    // Also told of the child components' trees: a change there only costs one more read.
    if (id == ContentIds::saveInPreset || id == ContentIds::isPluginParameter || id == ContentIds::macroControl
        || id == ContentIds::radioGroup)
        stale = true;
}

void Content::ScriptComponent::restoreFromValueTree(const juce::ValueTree& v)
{
    // A state without a value property is passed on as undefined, and the content's conversion
    // decides what that becomes.
    const auto* stored = v.getPropertyPointer(ContentIds::value);
    restoreFromState(v, Content::convertStoredValue(stored != nullptr ? *stored : var::undefined(), false));
}

// The base uses only the value and ignores the tree. No control callback is requested from here.
void Content::ScriptComponent::restoreFromState(const juce::ValueTree&, const var& storedValue)
{
    setValue(storedValue);
}

//==============================================================================
void Content::ScriptComponent::registerBaseFunctions()
{
    // A name that is a text is passed as it stands: set() knows a literal's text by its place.
    addFunction2("set", [](ApiClass* a, var n, var v) -> var {
        // Passing the text by reference keeps its storage, so propertyId can recognise a literal
        // it has seen. Any other value is turned into a new text and has to be looked up by name.
        if (const auto* text = NumberAccess::readText(n))
            self(a)->set(*text, v);
        else
            self(a)->set(n.toString(), v);
        // A function without a result returns undefined to the script; the ones below do the same.
        return var::undefined();
    });
    addFunction1("get", [](ApiClass* a, var n) -> var { return self(a)->get(n.toString()); });
    addFunction0("getId", [](ApiClass* a) -> var { return self(a)->getName().toString(); });
    addFunction0("getValue", [](ApiClass* a) -> var { return self(a)->getValue(); });
    addFunction1("setValue", [](ApiClass* a, var v) -> var { self(a)->setValue(v); return var::undefined(); });
    addFunction1("setValueNormalized", [](ApiClass* a, var v) -> var { self(a)->setValueNormalized((double) v); return var::undefined(); });
    addFunction1("setValueWithUndo", [](ApiClass* a, var v) -> var { self(a)->setValueWithUndo(v); return var::undefined(); });
    addFunction0("getValueNormalized", [](ApiClass* a) -> var { return self(a)->getValueNormalized(); });
    addFunction2("setColour", [](ApiClass* a, var i, var c) -> var { self(a)->setColour((int) i, (int) ContentHelpers::colourFromVar(c)); return var::undefined(); });
    addFunction4("setPosition", [](ApiClass* a, var x, var y, var w, var h) -> var {
        self(a)->setPosition((int) x, (int) y, (int) w, (int) h);
        return var::undefined();
    });
    // Written directly, as a tooltip has no connection to make and needs none of the steps of
    // applyPropertyChange.
    addFunction1("setTooltip", [](ApiClass* a, var t) -> var { self(a)->setScriptObjectProperty(Properties::tooltip, t.toString(), false); return var::undefined(); });
    addFunction1("showControl", [](ApiClass* a, var v) -> var { self(a)->showControl((bool) v); return var::undefined(); });
    addFunction1("addToMacroControl", [](ApiClass* a, var i) -> var { self(a)->addToMacroControl((int) i); return var::undefined(); });
    addFunction0("getWidth", [](ApiClass* a) -> var { return (int) self(a)->getScriptObjectProperty(Properties::width); });
    addFunction0("getHeight", [](ApiClass* a) -> var { return (int) self(a)->getScriptObjectProperty(Properties::height); });
    addFunction1("getLocalBounds", [](ApiClass* a, var r) -> var { return self(a)->getLocalBounds((float) (double) r); });
    // The script receives an array of its own, so changing it does not alter the component tree.
    addFunction0("getChildComponents", [](ApiClass* a) -> var { return toArray(self(a)->getChildComponents()); });
    addFunction0("changed", [](ApiClass* a) -> var { self(a)->changed(); return var::undefined(); });
    addFunction0("getGlobalPositionX", [](ApiClass* a) -> var { return self(a)->getGlobalPositionX(); });
    addFunction0("getGlobalPositionY", [](ApiClass* a) -> var { return self(a)->getGlobalPositionY(); });
    addFunction1("setControlCallback", [](ApiClass* a, var f) -> var { self(a)->setControlCallback(f); return var::undefined(); });
    addFunction0("getAllProperties", [](ApiClass* a) -> var { return self(a)->getAllProperties(); });
    addFunction1("setZLevel", [](ApiClass* a, var l) -> var { self(a)->setZLevel(l.toString()); return var::undefined(); });
    addFunction1("setKeyPressCallback", [](ApiClass* a, var f) -> var { self(a)->setKeyPressCallback(f); return var::undefined(); });
    addFunction0("loseFocus", [](ApiClass* a) -> var { self(a)->loseFocus(); return var::undefined(); });
    addFunction0("grabFocus", [](ApiClass* a) -> var { self(a)->grabFocus(); return var::undefined(); });
    addFunction1("setLocalLookAndFeel", [](ApiClass* a, var laf) -> var { self(a)->setLocalLookAndFeel(laf); return var::undefined(); });
    addFunction0("sendRepaintMessage", [](ApiClass* a) -> var { self(a)->sendRepaintMessage(); return var::undefined(); });
    addFunction2("fadeComponent", [](ApiClass* a, var v, var ms) -> var { self(a)->fadeComponent((bool) v, (int) ms); return var::undefined(); });
    addFunction0("updateValueFromProcessorConnection", [](ApiClass* a) -> var { self(a)->updateValueFromProcessorConnection(); return var::undefined(); });
}
} // namespace mivo::ScriptingApi

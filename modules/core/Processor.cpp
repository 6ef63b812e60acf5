#include "modules/core/Processor.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "modules/core/Chain.h"
#include "modules/core/FactoryType.h"
#include "modules/core/IdText.h"
#include "modules/core/ModuleTreeHooks.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/ClassCastCache.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/valuetree/BinaryTreeWriter.h"

#include <array>
#include <cmath>
#include <utility>

namespace mivo
{
namespace
{
const juce::Identifier processorType = IdentifierTable::get("Processor");
const juce::Identifier typeId = IdentifierTable::get("Type");
const juce::Identifier idId = IdentifierTable::get("ID");
const juce::Identifier bypassedId = IdentifierTable::get("Bypassed");
const juce::Identifier editorStatesId = IdentifierTable::get("EditorStates");
const juce::Identifier childProcessorsId = IdentifierTable::get("ChildProcessors");

// The editor states every processor has, in the order of their indexes.
const juce::Identifier foldedId = IdentifierTable::get("Folded");
const juce::Identifier bodyShownId = IdentifierTable::get("BodyShown");
const juce::Identifier visibleId = IdentifierTable::get("Visible");
const juce::Identifier soloId = IdentifierTable::get("Solo");
constexpr int numCommonEditorStates = 4;

const juce::Identifier& commonEditorState(int index)
{
    static const juce::Identifier* const ids[numCommonEditorStates] = { &foldedId, &bodyShownId, &visibleId, &soloId };
    return *ids[index];
}

/** Body shown, visible, not solo: the states every module starts with, shared by the modules
    whose states never change (most of a tree's). */
const juce::NamedValueSet& getInitialEditorStates()
{
    static const auto states = [] {
        juce::NamedValueSet s;
        s.set(bodyShownId, true);
        s.set(visibleId, true);
        s.set(soloId, false);
        return s;
    }();

    return states;
}

/** As (bool) value, without JUCE's text conversion for the "0" and "1" every stored tree has. */
bool readFlag(const juce::var& value)
{
    if (value.isString())
    {
        // By its bytes: every module of a restored tree has its flags as text.
        const auto text = value.toString();
        const auto* bytes = text.toRawUTF8();

        if ((bytes[0] == '0' || bytes[0] == '1') && bytes[1] == 0)
            return bytes[0] == '1';
    }

    return (bool) value;
}

/** The text a stored editor state has: "1" or "0" for a flag (shared rather than made for each). */
juce::String stateText(const juce::var& value)
{
    static const juce::String one("1"), zero("0");

    if (value.isBool())
        return (bool) value ? one : zero;

    return value.toString();
}

bool restoreChainChildren(Processor* chainProcessor, Chain* chain, const juce::ValueTree& childProcessors);

/** While a module's state is written: the module whose export leaves its children's states out
    (their writers write them), and the child list that export made. */
struct ChildStatesLeftOut
{
    const Processor* owner = nullptr;
    juce::ValueTree list;
};

thread_local ChildStatesLeftOut* childStatesLeftOut = nullptr;

thread_local juce::String lastRestoreError;

/** Between renames only, never taken by readers: renames are rare, so every module shares it. */
juce::CriticalSection& getRenameLock()
{
    static auto* lock = new juce::CriticalSection(); // never deleted: a module may outlive the statics
    return *lock;
}

bool isRoot(const Processor* p)
{
    auto mc = p->getMainController();
    return mc != nullptr && static_cast<const Processor*>(mc->getMainSynthChain()) == p;
}
} // namespace

std::atomic<uint64_t> Processor::treeGeneration { 1 };

Processor::Processor(MainController* mc, const juce::String& processorId, int voices)
    : mainController(mc), numVoices(voices)
{
    initialId = { processorId, getIdKey(processorId) };
    currentId.store(&initialId);

    if (mc != nullptr)
        setUpdater(ModuleTreeHooks::get(mc).getGlobalUIUpdater());

    treeChanged();
}

Processor::~Processor()
{
    treeChanged();

    if (mainController != nullptr)
    {
        auto root = mainController->getMainSynthChain();

        if (root != nullptr && static_cast<Processor*>(root) != this)
        {
            ModuleTreeHooks::get(mainController).removeMacroConnectionsTo(this);
            root->sendChangeMessage();
        }
    }

    removeAllChangeListeners();
    masterReference.clear();
}

juce::Identifier Processor::getIdKey(const juce::String& text)
{
    // A module's own identifier too: equal texts give the same pooled name.
    return isValidIdentifier(text) ? IdentifierTable::get(text) : juce::Identifier();
}

bool Processor::isValidIdentifier(const juce::String& s)
{
    if (s.isEmpty())
        return false;

    // Asked for every module made: a table instead of searching the character list per character.
    static const auto allowed = [] {
        std::array<bool, 128> table {};

        for (auto c = identifierCharacters; *c != 0; ++c)
            table[(size_t) (unsigned char) *c] = true;

        return table;
    }();

    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();

        if (c >= allowed.size() || ! allowed[c])
            return false;
    }

    return true;
}

void Processor::setId(const juce::String& newId)
{
    {
        const juce::ScopedLock sl(getRenameLock());
        const IdEntry* entry = initialId.name == newId ? &initialId : nullptr;

        for (const auto& e : renamedIds)
            if (e->name == newId)
                entry = e.get();

        if (entry == nullptr)
        {
            renamedIds.push_back(std::make_unique<IdEntry>(IdEntry { newId, getIdKey(newId) }));
            entry = renamedIds.back().get();
        }

        currentId.store(entry, std::memory_order_release);
    }

    treeChanged();
    sendChangeMessage();
}

void Processor::setAttribute(int parameterIndex, float newValue, juce::NotificationType notify)
{
    // A value that is no number, from the host, a script or a stored state, keeps the last one.
    if (! std::isfinite(newValue))
        return;

    setInternalAttribute(parameterIndex, newValue);

    if (notify == juce::sendNotification)
        postUpdate();
}

void Processor::setBypassed(bool shouldBeBypassed, juce::NotificationType notify)
{
    if (shouldBeBypassed == bypassed.load())
        return;

    bypassed.store(shouldBeBypassed);
    currentValues.clear();

    for (int i = 0; i < bypassListeners.size(); ++i)
        if (auto l = bypassListeners[i].get())
            l->bypassStateChanged(this, shouldBeBypassed);

    if (notify != juce::dontSendNotification)
        ModuleTreeHooks::get(mainController).sendProcessorChangeMessage(this, 4);
}

void Processor::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    largestBlockSize = samplesPerBlock;
}

juce::Identifier Processor::getIdentifierForParameterIndex(int parameterIndex) const
{
    if (! juce::isPositiveAndBelow(parameterIndex, parameterNames.size()))
        return {};

    return parameterNames[parameterIndex];
}

int Processor::getParameterIndexForIdentifier(const juce::Identifier& pid) const
{
    return parameterNames.indexOf(pid);
}

void Processor::addBypassListener(BypassListener* l)
{
    for (const auto& r : bypassListeners)
        if (r.get() == l)
            return;

    bypassListeners.add(l);
}

void Processor::removeBypassListener(BypassListener* l)
{
    for (int i = bypassListeners.size(); --i >= 0;)
        if (bypassListeners[i].get() == l)
            bypassListeners.remove(i);
}

void Processor::addDeleteListener(DeleteListener* l)
{
    for (const auto& r : deleteListeners)
        if (r.get() == l)
            return;

    deleteListeners.add(l);
}

void Processor::removeDeleteListener(DeleteListener* l)
{
    for (int i = deleteListeners.size(); --i >= 0;)
        if (deleteListeners[i].get() == l)
            deleteListeners.remove(i);
}

void Processor::sendDeleteMessage()
{
    for (int i = deleteListeners.size(); --i >= 0;)
    {
        if (i >= deleteListeners.size())
            continue;

        if (auto l = deleteListeners[i].get())
            l->processorDeleted(this);
    }
}

bool Processor::selfOrAncestorHasPendingChildMessage() const
{
    for (auto p = this; p != nullptr; p = p->parentProcessor.get())
        if (p->childListMessagePending.load())
            return true;

    return false;
}

void Processor::sendChildListChangeMessage()
{
    if (selfOrAncestorHasPendingChildMessage())
        return;

    childListMessagePending.store(true);

    ModuleTreeHooks::get(mainController).callOnMessageThreadAfterSuspension(this, [](Dispatchable* d)
    {
        if (auto p = dynamic_cast<Processor*>(d))
            p->deliverChildListChange(true);

        return Dispatchable::Status::OK;
    });
}

void Processor::deliverChildListChange(bool forceUpdate)
{
    Processor* target = this;

    while (auto parent = target->parentProcessor.get())
    {
        if (! parent->selfOrAncestorHasPendingChildMessage())
            break;

        target = parent;
    }

    for (int i = 0; i < target->deleteListeners.size(); ++i)
        if (auto l = target->deleteListeners[i].get())
            l->childListChanged(forceUpdate);

    if (childListMessagePending.load())
    {
        for (auto p = this; p != nullptr && p->childListMessagePending.load(); p = p->parentProcessor.get())
            p->childListMessagePending.store(false);
    }

    // A pending flag on an ancestor that was the one delivered.
    for (auto p = target; p != nullptr && p->childListMessagePending.load(); p = p->parentProcessor.get())
        p->childListMessagePending.store(false);
}

void Processor::setParentProcessor(Processor* newParent)
{
    parentProcessor = newParent;
    const auto* unmade = getUnmadeChildren();

    // An unmade child gets this module as its parent when it is made.
    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (unmade == nullptr || unmade->getUnmadeId(i) == nullptr)
            if (auto c = getChildProcessor(i))
                c->setParentProcessor(this);

    treeChanged();
}

Processor* Processor::findParent(bool onlyFindSynths) const
{
    auto p = this;

    while (true)
    {
        auto parent = p->parentProcessor.get();

        if (parent == nullptr)
            return nullptr;

        if (! onlyFindSynths || dynamic_cast<SoundGeneratorSeam*>(parent) != nullptr)
            return parent;

        p = parent;
    }
}

Processor* Processor::findParentProcessor(bool getParentSynth) const
{
    if (isRoot(this) || mainController == nullptr)
        return nullptr;

    if (auto p = findParent(getParentSynth))
        return p;

    auto root = mainController->getMainSynthChain();

    if (root == nullptr)
        return nullptr;

    ProcessorIterator<Processor> iter(root);
    const bool thisIsSynth = dynamic_cast<const SoundGeneratorSeam*>(this) != nullptr;
    Processor* lastSynth = nullptr;

    while (auto p = iter.getNextProcessor())
    {
        if (! getParentSynth)
        {
            const auto* unmade = p->getUnmadeChildren();

            for (int i = 0; i < p->getNumChildProcessors(); ++i)
                if ((unmade == nullptr || unmade->getUnmadeId(i) == nullptr) && p->getChildProcessor(i) == this)
                    return p;
        }
        else if (! thisIsSynth)
        {
            if (p == this)
                return lastSynth;

            if (dynamic_cast<SoundGeneratorSeam*>(p) != nullptr)
                lastSynth = p;
        }
        else if (auto c = dynamic_cast<Chain*>(p))
        {
            auto h = c->getHandler();

            for (int i = 0; h != nullptr && i < h->getNumProcessors(); ++i)
                if (h->getProcessor(i) == this)
                    return p;
        }
    }

    return nullptr;
}

bool Processor::hasParentOrIsRoot() const
{
    return isRoot(this) || parentProcessor.get() != nullptr;
}

void Processor::setIsOnAir(bool shouldBeOnAir)
{
    onAir.store(shouldBeOnAir);
    const auto* unmade = getUnmadeChildren();

    // An unmade child reads the flag when it is made (and once more after it is listed).
    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (unmade == nullptr || unmade->getUnmadeId(i) == nullptr)
            if (auto c = getChildProcessor(i))
                c->setIsOnAir(shouldBeOnAir);
}

void Processor::setPendingDelete()
{
    pendingDelete.store(true);
    const auto* unmade = getUnmadeChildren();

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (unmade == nullptr || unmade->getUnmadeId(i) == nullptr)
            if (auto c = getChildProcessor(i))
                c->setPendingDelete();
}

void Processor::setConstrainerForInternalChains(BaseConstrainer* c)
{
    auto constrainer = dynamic_cast<FactoryType::Constrainer*>(c);
    const auto* unmade = getUnmadeChildren();

    if (unmade != nullptr)
        const_cast<UnmadeChildren*>(unmade)->setConstrainerForUnmade(constrainer);

    for (int i = 0; i < getNumInternalChains(); ++i)
    {
        if (unmade != nullptr && unmade->getUnmadeId(i) != nullptr)
            continue;

        auto chain = castRemembered<Chain>(getChildProcessor(i));

        if (chain == nullptr || chain->getFactoryType() == nullptr)
            continue;

        chain->getFactoryType()->setConstrainer(constrainer, false);

        if (auto h = chain->getHandler())
            for (int j = 0; j < h->getNumProcessors(); ++j)
                if (auto m = h->getProcessor(j))
                    m->setConstrainerForInternalChains(c);
    }
}

void Processor::setEditorState(int stateIndex, bool value)
{
    setEditorState(getEditorStateIdentifier(stateIndex), value);
}

void Processor::setEditorState(const juce::Identifier& state, const juce::var& value)
{
    if (! ownEditorStates)
    {
        editorStateValueSet = getInitialEditorStates();
        ownEditorStates = true;
    }

    editorStateValueSet.set(state, value);
}

juce::var Processor::getEditorState(const juce::Identifier& state) const
{
    return getEditorStates()[state];
}

const juce::NamedValueSet& Processor::getEditorStates() const noexcept
{
    return ownEditorStates ? editorStateValueSet : getInitialEditorStates();
}

juce::Identifier Processor::getEditorStateIdentifier(int stateIndex) const
{
    if (juce::isPositiveAndBelow(stateIndex, numCommonEditorStates))
        return commonEditorState(stateIndex);

    const int extraIndex = stateIndex - numCommonEditorStates;

    if (! juce::isPositiveAndBelow(extraIndex, editorStateIdentifiers.size()))
        return {};

    return editorStateIdentifiers[extraIndex];
}

// State ----------------------------------------------------------------------------------------

juce::ValueTree Processor::exportAsValueTree() const
{
    // Made with its first properties at once: one by one, each looked for the ones before it.
    juce::ValueTree v(processorType, { { typeId, getType().toString() }, { idId, getId() }, { bypassedId, isBypassed() } });

    // As text ("1"/"0"), the way every saved file has them.
    juce::ValueTree editorStates(editorStatesId);

    for (const auto& nv : getEditorStates())
        if (nv.name.isValid())
            editorStates.setProperty(nv.name, stateText(nv.value), nullptr);

    v.addChild(editorStates, -1, nullptr);

    // Joined before it is filled: a subtree that joins a tree is walked to tell its nodes, so
    // adding the full list last walked every module below once more per level.
    juce::ValueTree children(childProcessorsId);
    v.addChild(children, -1, nullptr);

    // Only the first export of the module being written: an export it makes of itself on the
    // way is whole.
    if (auto* leftOut = childStatesLeftOut; leftOut != nullptr && leftOut->owner == this)
    {
        leftOut->owner = nullptr;
        leftOut->list = children;
        return v;
    }

    const auto* unmade = getUnmadeChildren();

    for (int i = 0; i < getNumChildProcessors(); ++i)
    {
        if (const auto* unmadeId = unmade != nullptr ? unmade->getUnmadeId(i) : nullptr)
            children.addChild(exportEmptyState(*unmade->getStandIn(), *unmadeId), i, nullptr);
        else if (auto c = getChildProcessor(i))
            children.addChild(c->exportAsValueTree(), i, nullptr);
    }

    return v;
}

juce::ValueTree Processor::exportEmptyState(const Processor& standIn, const juce::String& id)
{
    juce::ValueTree v(processorType, { { typeId, standIn.getType().toString() }, { idId, id }, { bypassedId, false } });
    juce::ValueTree editorStates(editorStatesId);

    for (const auto& nv : standIn.getEditorStates())
        if (nv.name.isValid())
            editorStates.setProperty(nv.name, stateText(nv.value), nullptr);

    v.addChild(editorStates, -1, nullptr);
    v.addChild(juce::ValueTree(childProcessorsId), -1, nullptr);
    return v;
}

void Processor::writeExportedState(ValueTreeConverters::BinaryTreeWriter& writer) const
{
    writeChangedExportedState(writer, {});
}

void Processor::writeChangedExportedState(ValueTreeConverters::BinaryTreeWriter& writer,
                                          const std::function<void(juce::ValueTree&)>& change) const
{
    ChildStatesLeftOut leftOut { this, {} };
    juce::ValueTree tree;

    {
        struct Scope
        {
            explicit Scope(ChildStatesLeftOut* s) : outer(std::exchange(childStatesLeftOut, s)) {}
            ~Scope() { childStatesLeftOut = outer; }
            ChildStatesLeftOut* outer;
        } scope(&leftOut);

        tree = exportAsValueTree();
    }

    if (change)
        change(tree);

    // An export that does not come through this class's has its children's states in the tree;
    // one that added to the list after this class made it is exported again, whole.
    if (! leftOut.list.isValid())
    {
        writer.writeTree(tree);
        return;
    }

    if (leftOut.list.getNumChildren() > 0)
    {
        auto whole = exportAsValueTree();

        if (change)
            change(whole);

        writer.writeTree(whole);
        return;
    }

    writer.writeTree(tree, leftOut.list, [this](ValueTreeConverters::BinaryTreeWriter& w) { writeChildStates(w); });
}

namespace
{
void writeEditorStatesNode(ValueTreeConverters::BinaryTreeWriter& writer, const juce::NamedValueSet& states)
{
    int numStates = 0;

    for (const auto& nv : states)
        numStates += nv.name.isValid() ? 1 : 0;

    writer.startNode(editorStatesId, numStates);

    for (const auto& nv : states)
        if (nv.name.isValid())
            writer.writeProperty(nv.name, stateText(nv.value));

    writer.writeNumChildren(0);
}

void writeCommonState(ValueTreeConverters::BinaryTreeWriter& writer, const Processor& p, const juce::String& id,
                      bool isBypassed)
{
    writer.startNode(processorType, 3);
    writer.writeProperty(typeId, p.getType().toString());
    writer.writeProperty(idId, id);
    writer.writeProperty(bypassedId, isBypassed);
    writer.writeNumChildren(2);
    writeEditorStatesNode(writer, p.getEditorStates());
    writer.startNode(childProcessorsId, 0);
}
} // namespace

void Processor::writeExportedStateWithoutEditorStates(ValueTreeConverters::BinaryTreeWriter& writer) const
{
    if (writeStateStraight(writer, false))
        return;

    writeChangedExportedState(writer, [](juce::ValueTree& state) { state.removeChild(state.getChildWithName(editorStatesId), nullptr); });
}

bool Processor::writeStateStraight(ValueTreeConverters::BinaryTreeWriter&, bool) const
{
    return false;
}

void Processor::startExportedNode(ValueTreeConverters::BinaryTreeWriter& writer, int numExtraProperties) const
{
    writer.startNode(processorType, 3 + numExtraProperties);
    writer.writeProperty(typeId, getType().toString());
    writer.writeProperty(idId, getId());
    writer.writeProperty(bypassedId, isBypassed());
}

void Processor::writeExportedChildren(ValueTreeConverters::BinaryTreeWriter& writer, bool withEditorStates, int numExtraChildren) const
{
    writer.writeNumChildren((withEditorStates ? 2 : 1) + numExtraChildren);

    if (withEditorStates)
        writeEditorStatesNode(writer, getEditorStates());

    writer.startNode(childProcessorsId, 0);
    writeChildStates(writer);
}

void Processor::writeProcessorState(ValueTreeConverters::BinaryTreeWriter& writer) const
{
    writeCommonState(writer, *this, getId(), isBypassed());
    writeChildStates(writer);
}

void Processor::writeEmptyState(ValueTreeConverters::BinaryTreeWriter& writer, const Processor& standIn,
                                const juce::String& id)
{
    if (standIn.ownEditorStates)
    {
        writeCommonState(writer, standIn, id, false);
        writer.writeNumChildren(0);
        return;
    }

    // With the initial editor states, all that follows the id is the same for every empty
    // module: written once, copied for each (a tree has dozens of unmade chains).
    // In three parts, split where the two child nodes start: a chunk ends where it would.
    struct AfterId
    {
        juce::MemoryBlock properties, editorStates, childList;
    };

    static const AfterId afterId = [] {
        AfterId a;
        ValueTreeConverters::BinaryTreeWriter w(128);
        w.writeProperty(bypassedId, false);
        w.writeNumChildren(2);
        a.properties = w.take();

        const auto& states = getInitialEditorStates();
        int numStates = 0;

        for (const auto& nv : states)
            numStates += nv.name.isValid() ? 1 : 0;

        ValueTreeConverters::BinaryTreeWriter e(128);
        e.startNode(editorStatesId, numStates);

        for (const auto& nv : states)
            if (nv.name.isValid())
                e.writeProperty(nv.name, stateText(nv.value));

        e.writeNumChildren(0);
        a.editorStates = e.take();

        ValueTreeConverters::BinaryTreeWriter c(128);
        c.startNode(childProcessorsId, 0);
        c.writeNumChildren(0);
        a.childList = c.take();
        return a;
    }();

    // The node's start and type as well, for the kind of the first empty module written: every
    // unmade child is an empty modulation chain.
    static const auto firstKind = [&standIn] {
        ValueTreeConverters::BinaryTreeWriter w(128);
        w.startNode(processorType, 3);
        w.writeProperty(typeId, standIn.getType().toString());
        return std::make_pair(standIn.getType(), w.take());
    }();

    if (standIn.getType() == firstKind.first)
    {
        writer.writeNodeBytes(firstKind.second.getData(), firstKind.second.getSize());
    }
    else
    {
        writer.startNode(processorType, 3);
        writer.writeProperty(typeId, standIn.getType().toString());
    }

    writer.writeProperty(idId, id);
    writer.writeBytes(afterId.properties.getData(), afterId.properties.getSize());
    writer.writeNodeBytes(afterId.editorStates.getData(), afterId.editorStates.getSize());
    writer.writeNodeBytes(afterId.childList.getData(), afterId.childList.getSize());
}

void Processor::writeChildStates(ValueTreeConverters::BinaryTreeWriter& writer) const
{
    const auto* unmade = getUnmadeChildren();
    auto unmadeId = [unmade](int i) { return unmade != nullptr ? unmade->getUnmadeId(i) : nullptr; };
    int numChildren = 0;

    for (int i = 0; i < getNumChildProcessors(); ++i)
        numChildren += unmadeId(i) != nullptr || getChildProcessor(i) != nullptr ? 1 : 0;

    writer.writeNumChildren(numChildren);

    for (int i = 0; i < getNumChildProcessors(); ++i)
    {
        if (const auto* id = unmadeId(i))
            writeEmptyState(writer, *unmade->getStandIn(), *id);
        else if (auto c = getChildProcessor(i))
            c->writeExportedState(writer);
    }
}

void Processor::restoreFromValueTree(const juce::ValueTree& v)
{
    setBypassed(readFlag(v[bypassedId]), juce::dontSendNotification);

    const auto childProcessors = v.getChildWithName(childProcessorsId);

    // Nothing stored below and nothing here (an empty chain, most of a tree's): nothing to make,
    // remove or restore.
    if (childProcessors.getNumChildren() == 0 && getNumChildProcessors() == 0)
        return;

    // This module is the chain: no second cast from the chain back to the module.
    if (auto chain = castRemembered<Chain>(this))
        if (! restoreChainChildren(this, chain, childProcessors))
            return;

    const int numStored = childProcessors.getNumChildren();
    const auto* unmade = getUnmadeChildren();

    // An unmade child takes only a stored state that is not an empty chain that is not bypassed.
    // When every stored state is one (a tree's modulation chains mostly are), the unmade children
    // need no search for theirs.
    bool allStoredEmpty = unmade != nullptr;

    for (int j = 0; allStoredEmpty && j < numStored; ++j)
    {
        const auto stored = childProcessors.getChild(j);
        allStoredEmpty = ! readFlag(stored[bypassedId]) && stored.getChildWithName(childProcessorsId).getNumChildren() == 0;
    }

    // The stored ids read once, not once per child module: each module takes the first entry
    // with its id.
    juce::Array<juce::String> storedIds;

    for (int i = 0; i < getNumChildProcessors(); ++i)
    {
        const auto* unmadeId = unmade != nullptr ? unmade->getUnmadeId(i) : nullptr;

        if (unmadeId != nullptr && allStoredEmpty)
            continue;

        auto child = unmadeId != nullptr ? nullptr : getChildProcessor(i);

        if (child == nullptr && unmadeId == nullptr)
            continue;

        if (storedIds.isEmpty() && numStored > 0)
        {
            storedIds.ensureStorageAllocated(numStored);

            for (int j = 0; j < numStored; ++j)
                storedIds.add(childProcessors.getChild(j)[idId].toString());
        }

        const auto& childId = unmadeId != nullptr ? *unmadeId : child->getId();

        for (int j = 0; j < numStored; ++j)
        {
            if (isSameText(storedIds.getReference(j), childId))
            {
                const auto stored = childProcessors.getChild(j);

                // An unmade child is an empty chain: a stored empty one that is not bypassed
                // would change nothing.
                if (unmadeId != nullptr && ! readFlag(stored[bypassedId])
                    && stored.getChildWithName(childProcessorsId).getNumChildren() == 0)
                    break;

                if (child == nullptr)
                    child = getChildProcessor(i);

                if (child != nullptr)
                    child->restoreFromValueTree(stored);

                break;
            }
        }
    }
}

juce::String Processor::getLastRestoreError()
{
    return lastRestoreError;
}

void Processor::clearLastRestoreError()
{
    lastRestoreError = {};
}

namespace
{
/** The children of the chain, which is the module chainProcessor, made and added as the tree lists them. */
bool restoreChainChildren(Processor* chainProcessor, Chain* chain, const juce::ValueTree& childProcessors)
{
    auto handler = chain->getHandler();

    if (chainProcessor == nullptr || handler == nullptr)
        return false;

    const bool wasOnAir = chainProcessor->isOnAir();
    handler->clearAndDeleteDeferred(nullptr);

    if (chainProcessor->isOnAir() != wasOnAir && chainProcessor->getMainController() != nullptr)
    {
        auto& mc = *chainProcessor->getMainController();
        ScopedEngineLock il(mc, LockHelpers::IteratorLock);
        ScopedEngineLock al(mc, LockHelpers::AudioLock);
        chainProcessor->setIsOnAir(wasOnAir);
    }

    for (int i = 0; i < childProcessors.getNumChildren(); ++i)
    {
        const auto c = childProcessors.getChild(i);

        if (c.getType() != processorType || i < chainProcessor->getNumChildProcessors())
            continue;

        const auto childId = c[idId].toString();
        const auto typeText = c[typeId].toString();
        auto factory = chain->getFactoryType();
        Processor* newProcessor = nullptr;

        if (factory != nullptr && typeText.isNotEmpty())
            newProcessor = factory->createProcessor(factory->getProcessorTypeIndex(IdentifierTable::get(typeText)), childId);

        if (newProcessor == nullptr)
        {
            lastRestoreError = "The Processor (" + typeText + ") " + childId + "could not be generated. Skipping!";

            if (auto mc = chainProcessor->getMainController())
                mc->writeToConsole(lastRestoreError, 1, chainProcessor);

            return false;
        }

        handler->add(newProcessor, nullptr);
    }

    if (childProcessors.getNumChildren() != chainProcessor->getNumChildProcessors())
    {
        if (lastRestoreError.isEmpty())
            lastRestoreError = "The children of " + chainProcessor->getId() + " do not match the stored state";

        return false;
    }

    return true;
}
} // namespace

bool Processor::restoreChildrenFromValueTree(Chain* chain, const juce::ValueTree& childProcessors)
{
    return restoreChainChildren(chain->asProcessor(), chain, childProcessors);
}
} // namespace mivo

/*
 * Maps macro values from 0 to 127 onto parameters of the modules below an owner processor, and
 * saves and restores those mappings as a value tree. A value enters through setMacroValue or a
 * macro's setValue, is divided by 127, and each connection converts it through its own range
 * before writing it to the module or a custom automation slot. The connection lists are shared
 * under macroLock: value changes only try to get the lock, while edits and loads take it for
 * writing. Listeners are called after the lock is released, since they may call back into methods
 * that take it. A load builds new macros aside and then swaps their contents into the existing
 * objects.
 */
#include "controller/automation/MacroControlBroadcaster.h"

#include "controller/automation/CustomAutomationAccess.h"
#include "modules/core/Processor.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <cmath>
#include <optional>
#include <utility>

namespace mivo
{
namespace
{
using ReadLock = ReadWriteSpinLock::ScopedReadLock;
using WriteLock = ReadWriteSpinLock::ScopedWriteLock;

// Indexes start at 0 and names at 1, so index 0 gives "Macro 1".
juce::String defaultName(int index)
{
    return "Macro " + juce::String(index + 1);
}

/** A node of a macro tree read as the element ValueTreeConverters::createFiniteXml makes of it,
    without making it: a property's text is the attribute that element holds, and a tree with a
    name XML cannot hold makes no element at all. */
struct NodeAsElement
{
    // Checks the type name, the property names and then the children recursively. One bad name
    // anywhere below rejects the whole tree, so a load is refused before it has changed anything.
    static bool hasOnlyXmlNames(const juce::ValueTree& tree)
    {
        auto isXmlName = [](const juce::Identifier& name) { return juce::XmlElement::isValidXmlName(name.toString()); };

        if (! isXmlName(tree.getType()))
            return false;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (! isXmlName(tree.getPropertyName(i)))
                return false;

        for (const auto& child : tree)
            if (! hasOnlyXmlNames(child))
                return false;

        return true;
    }

    /** A function is not written and a block is written under another name ("base64:..."). */
    const juce::var* find(const juce::Identifier& name) const
    {
        const auto* v = node.getPropertyPointer(name);
        return v != nullptr && ! v->isMethod() && v->getBinaryData() == nullptr ? v : nullptr;
    }

    // Gives the text that the number and bool getters parse. NaN and infinity become the text of
    // 0.0, and arrays and objects become JSON on a single line.
    static juce::String textOf(const juce::var& v)
    {
        if (v.isDouble() && ! std::isfinite((double) v))
            return juce::var(0.0).toString();

        if (v.isArray() || v.isObject())
            return juce::JSON::toString(v, true);

        return v.toString();
    }

    juce::String getStringAttribute(const juce::Identifier& name) const
    {
        const auto* v = find(name);
        return v != nullptr ? textOf(*v) : juce::String();
    }

    // The fallback covers only a missing property. Text that is present but not numeric parses as
    // 0, so "abc" gives 0.0 whatever the fallback is.
    double getDoubleAttribute(const juce::Identifier& name, double fallback) const
    {
        const auto* v = find(name);
        return v != nullptr ? textOf(*v).getDoubleValue() : fallback;
    }

    int getIntAttribute(const juce::Identifier& name, int fallback) const
    {
        const auto* v = find(name);
        return v != nullptr ? textOf(*v).getIntValue() : fallback;
    }

    bool getBoolAttribute(const juce::Identifier& name, bool fallback) const
    {
        const auto* v = find(name);

        if (v == nullptr)
            return fallback;

        // As juce::XmlElement::getBoolAttribute reads the text.
        const auto text = textOf(*v);
        // Only the first character after leading whitespace counts: " yes" and "true" are true,
        // "on" and "0" are false. Empty text stops at the terminator and is false.
        const auto first = *text.getCharPointer().findEndOfWhitespace();
        return first == '1' || first == 't' || first == 'y' || first == 'T' || first == 'Y';
    }

    int getNumChildElements() const { return node.getNumChildren(); }

    // An index past the last child yields an invalid tree and so an empty optional. Callers can
    // test and dereference the result just like the pointer juce::XmlElement returns.
    std::optional<NodeAsElement> getChildElement(int index) const
    {
        const auto child = node.getChild(index);
        return child.isValid() ? std::make_optional(NodeAsElement { child }) : std::nullopt;
    }

    template <typename Function>
    void forEachChildElement(Function&& f) const
    {
        for (const auto& child : node)
            f(NodeAsElement { child });
    }

    // A ValueTree is a counted reference to shared data, so wrapping a node or child copies no
    // properties.
    juce::ValueTree node;
};

// Depth-first search that tests p itself before its children. If two modules share an id, the
// first one met in child order wins.
Processor* findBelow(Processor* p, const juce::String& id)
{
    if (p == nullptr)
        return nullptr;

    if (p->getId() == id)
        return p;

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (auto r = findBelow(p->getChildProcessor(i), id))
            return r;

    return nullptr;
}

// A stored skew that is not a positive finite number would turn every value into NaN.
double sanitiseSkew(double skew)
{
    return std::isfinite(skew) && skew > 0.0 ? skew : 1.0;
}

// Replaces NaN and infinity. It is used when saving as well as when loading, so neither a damaged
// range nor a damaged stored number gets through.
double sanitise(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

/** The ends of a stored range as JUCE needs them (start below end). Ends stored the other way
    round (dragged past each other) are swapped, which the caller reads as an inverted mapping; an
    empty range gets a width too small to move the value. */
struct OrderedEnds
{
    double start, end;
    bool swapped;
};

OrderedEnds orderEnds(double a, double b)
{
    const bool swapped = b < a;

    if (swapped)
        std::swap(a, b);

    // Only equal ends get here, because the swap has already ordered the others. The width scales
    // with the size of the value so that it survives rounding: 0 and 0 become 0 to 1e-9, 1000 and
    // 1000 become 1000 to 1000.000001.
    if (! (b > a))
        b = a + juce::jmax(1.0, std::abs(a)) * 1.0e-9;

    return { a, b, swapped };
}
} // namespace

// Connections ---------------------------------------------------------------------------------

MacroControlBroadcaster::MacroControlledParameterData::MacroControlledParameterData(
    MacroControlBroadcaster& p, Processor* proc, const juce::String& pid, int index, const juce::String& name,
    juce::NormalisableRange<double> range, bool ro, bool custom)
    : parent(p), processorId(pid), parameterIndex(index), parameterName(name), processor(proc),
      totalRange(range), parameterRange(range), readOnly(ro), customAutomation(custom)
{
}

// Null once the module has been deleted. The connection itself stays in its macro, where
// isDanglingParameter reports it.
Processor* MacroControlBroadcaster::MacroControlledParameterData::getProcessor() const
{
    return processor.get();
}

// Maps a normalised position into parameterRange, flipping it first when inverted. With a range of
// 100 to 200, skew 1 and inverted set, 0.25 becomes 0.75 and the result is 175. The clamp keeps
// macro values outside 0 to 127 within the range.
float MacroControlBroadcaster::MacroControlledParameterData::getParameterValue(double n) const
{
    const auto x = juce::jlimit(0.0, 1.0, inverted ? 1.0 - n : n);
    return (float) parameterRange.convertFrom0to1(x);
}

// Compares by id and not by slot number: the slot stored in parameterIndex is looked up in the
// current custom automation. It is false for ordinary connections, for a deleted module and when
// there is no custom automation.
bool MacroControlBroadcaster::MacroControlledParameterData::matchesCustomAutomation(const juce::Identifier& id) const
{
    auto access = parent.getCustomAutomation();
    return customAutomation && processor.get() != nullptr && access != nullptr
           && access->getCustomAutomationId(parameterIndex) == id;
}

void MacroControlBroadcaster::MacroControlledParameterData::applyNormalizedValue(double n)
{
    const auto target = getParameterValue(n);
    auto p = processor.get();

    if (p == nullptr)
        return;

    // For a custom connection parameterIndex is a slot number, not a parameter of the module. It
    // therefore has its own bounds check and must return before the module's parameters are
    // touched.
    if (customAutomation)
    {
        if (auto access = parent.getCustomAutomation())
            if (parameterIndex >= 0 && parameterIndex < access->getNumCustomAutomationSlots())
                access->callCustomAutomation(parameterIndex, target);

        return;
    }

    // A connection may name an index the module does not have (or no longer has after a rebuild).
    if (! juce::isPositiveAndBelow(parameterIndex, p->getNumParameters()))
        return;

    p->setInternalAttribute(parameterIndex, target);

    if (readOnly)
        p->postUpdate();
}

// Macros --------------------------------------------------------------------------------------

MacroControlBroadcaster::MacroControlData::MacroControlData(MacroControlBroadcaster& p, int index)
    : parent(p), macroIndex(index), macroName(defaultName(index))
{
}

// The caller must hold macroLock, because this walks the connection list. The value is stored on
// the 0 to 127 scale and normalised only for the connections, so 63.5 reaches them as 0.5.
void MacroControlBroadcaster::MacroControlData::applyValueUnlocked(float value)
{
    currentValue.store(value);
    const double n = (double) value / 127.0;

    for (auto c : parameters)
        c->applyNormalizedValue(n);
}

void MacroControlBroadcaster::MacroControlData::setValue(float value)
{
    ReadWriteSpinLock::ScopedTryRead sl(parent.macroLock);

    // If a writer holds the lock, the value is still remembered but no connection moves.
    // setMacroValue differs here: it drops the value completely.
    if (sl.ok())
        applyValueUnlocked(value);
    else
        currentValue.store(value);
}

// Does not look for an existing connection to the same parameter; connectParameter handles that
// before calling. The new connection starts with its parameter range equal to the total range.
void MacroControlBroadcaster::MacroControlData::addParameter(Processor* p, int parameterIndex,
                                                             const juce::String& parameterName,
                                                             juce::NormalisableRange<double> range, bool ro,
                                                             bool custom, juce::NotificationType n)
{
    if (p == nullptr)
        return;

    // In this mode the new connection replaces the old ones. The removal runs before the write
    // lock is taken, because removeParameter takes that lock itself.
    if (parent.manager != nullptr && parent.manager->oneConnectionPerMacro)
        while (getNumParameters() > 0)
            removeParameter(0, n);

    {
        WriteLock sl(parent.macroLock);
        parameters.add(new MacroControlledParameterData(parent, p, p->getId(), parameterIndex, parameterName,
                                                        range, ro, custom));
    }

    parent.sendConnectionChange(macroIndex, p, parameterIndex, true, n);
}

void MacroControlBroadcaster::MacroControlData::removeParameter(int index, juce::NotificationType n)
{
    // The module and index are copied out because removing the entry deletes the connection that
    // holds them. They are needed after the lock is released, to tell the listeners.
    juce::WeakReference<Processor> p;
    int parameterIndex = -1;

    {
        WriteLock sl(parent.macroLock);

        // An index out of range gives null here, which leaves p empty, so nothing is removed and
        // nobody is told.
        if (auto c = parameters[index])
        {
            p = c->processor;
            parameterIndex = c->parameterIndex;
            parameters.remove(index);
        }
    }

    // For a connection whose module is already gone the entry is removed silently, as there is no
    // processor to report.
    if (auto proc = p.get())
    {
        proc->sendChangeMessage();
        parent.sendConnectionChange(macroIndex, proc, parameterIndex, false, n);
    }
}

// Finds the first match and passes its index to the other overload once the read lock is released.
// For ordinary connections a null p matches the name on any module.
void MacroControlBroadcaster::MacroControlData::removeParameter(const juce::String& name, Processor* p,
                                                                juce::NotificationType n)
{
    int found = -1;

    {
        ReadLock sl(parent.macroLock);
        auto access = parent.getCustomAutomation();

        for (int i = 0; i < parameters.size() && found < 0; ++i)
        {
            auto c = parameters[i];

            // Custom connections are matched by the slot the name resolves to now, not by the
            // stored name, and p plays no part.
            if (c->customAutomation)
            {
                if (access != nullptr && access->getCustomAutomationIndex(name) == c->parameterIndex)
                    found = i;
            }
            else if (c->parameterName == name && (p == nullptr || c->processor.get() == p))
            {
                found = i;
            }
        }
    }

    if (found >= 0)
        removeParameter(found, n);
}

void MacroControlBroadcaster::MacroControlData::removeAllParametersWithProcessor(Processor* p)
{
    juce::Array<int> removedIndexes;

    {
        WriteLock sl(parent.macroLock);

        // Walks backwards so that a removal does not shift entries still to be visited. Inserting
        // each index at the front restores list order for the notifications.
        for (int i = parameters.size(); --i >= 0;)
        {
            if (parameters[i]->processor.get() == p)
            {
                removedIndexes.insert(0, parameters[i]->parameterIndex);
                parameters.remove(i);
            }
        }
    }

    // Listeners are called directly, not through a posted message, so p is passed on before this
    // method returns.
    for (auto idx : removedIndexes)
        parent.tellListeners(macroIndex, p, idx, false);
}

int MacroControlBroadcaster::MacroControlData::getNumParameters() const
{
    ReadLock sl(parent.macroLock);
    return parameters.size();
}

// The lock covers only the lookup. The returned connection is owned by the macro and is deleted
// when it is removed or when a load replaces the list, so don't keep the pointer.
MacroControlBroadcaster::MacroControlledParameterData*
MacroControlBroadcaster::MacroControlData::getParameter(int index) const
{
    ReadLock sl(parent.macroLock);
    return parameters[index];
}

MacroControlBroadcaster::MacroControlledParameterData*
MacroControlBroadcaster::MacroControlData::getParameterWithProcessorAndIndex(Processor* p, int parameterIndex) const
{
    ReadLock sl(parent.macroLock);

    for (auto c : parameters)
        if (c->processor.get() == p && c->parameterIndex == parameterIndex)
            return c;

    return nullptr;
}

bool MacroControlBroadcaster::MacroControlData::isConnected(Processor* p, int parameterIndex) const
{
    return getParameterWithProcessorAndIndex(p, parameterIndex) != nullptr;
}

bool MacroControlBroadcaster::MacroControlData::isDanglingParameter(int index) const
{
    ReadLock sl(parent.macroLock);
    auto c = parameters[index];
    return c != nullptr && c->processor.get() == nullptr;
}

// Broadcaster ---------------------------------------------------------------------------------

MacroControlBroadcaster::MacroControlBroadcaster(Processor& o, MacroManager* m) : owner(o), manager(m)
{
    WriteLock sl(macroLock);

    for (int i = 0; i < numMacros; ++i)
        macroControls.add(new MacroControlData(*this, i));

    // The first broadcaster built with this manager becomes its macro chain; later ones leave the
    // entry alone. The destructor clears it only if it still points to itself.
    if (manager != nullptr && manager->macroChain == nullptr)
        manager->macroChain = this;
}

MacroControlBroadcaster::~MacroControlBroadcaster()
{
    // Modules destroyed after this point must not reach these macros any more.
    if (manager != nullptr && manager->macroChain == this)
        manager->macroChain = nullptr;

    // Cleared first so that change messages still queued find a null reference and do nothing.
    masterReference.clear();
    WriteLock sl(macroLock);
    macroControls.clear();
}

// Null for an index out of range. The object stays the same for the life of the broadcaster, since
// a load swaps contents instead of replacing macros.
MacroControlBroadcaster::MacroControlData* MacroControlBroadcaster::getMacroControlData(int index) const
{
    ReadLock sl(macroLock);
    return macroControls[index];
}

void MacroControlBroadcaster::setMacroValue(int index, float value, juce::NotificationType n)
{
    {
        // Never waits: the audio thread drops the value while a load rebuilds the macros.
        ReadWriteSpinLock::ScopedTryRead sl(macroLock);

        if (! sl.ok())
            return;

        auto m = macroControls[index];

        if (m == nullptr)
            return;

        m->applyValueUnlocked(value);
    }

    // The owner is told only after the lock is released, and only for these two types;
    // sendNotificationSync sends no change message here.
    if (n == juce::sendNotification || n == juce::sendNotificationAsync)
        owner.sendChangeMessage();
}

// The owner itself can be the result. An empty id, such as a stored connection without an "id"
// gives, finds nothing.
Processor* MacroControlBroadcaster::findProcessor(const juce::String& id) const
{
    return id.isEmpty() ? nullptr : findBelow(&owner, id);
}

void MacroControlBroadcaster::connectParameter(int macroIndex, const juce::String& processorId, int parameterIndex,
                                               const juce::String& parameterName,
                                               juce::NormalisableRange<double> range)
{
    auto p = findProcessor(processorId);

    // Both checks come before the removal below, so a call with an unknown module or a bad macro
    // index leaves existing connections untouched.
    if (p == nullptr || ! juce::isPositiveAndBelow(macroIndex, numMacros))
        return;

    for (auto m : macroControls)
        if (m->isConnected(p, parameterIndex))
            m->removeParameter(parameterName, nullptr, juce::sendNotificationAsync);

    macroControls[macroIndex]->addParameter(p, parameterIndex, parameterName, range, true, false,
                                            juce::sendNotificationSync);
    p->sendChangeMessage();
    owner.sendChangeMessage();
}

int MacroControlBroadcaster::getMacroIndexFor(Processor* p, int parameterIndex) const
{
    ReadLock sl(macroLock);

    // Custom connections are skipped because their parameterIndex is a slot number, which could
    // equal an unrelated parameter index.
    for (auto m : macroControls)
        for (auto c : m->parameters)
            if (! c->customAutomation && c->processor.get() == p && c->parameterIndex == parameterIndex)
                return m->macroIndex;

    return -1;
}

int MacroControlBroadcaster::getMacroIndexForCustomAutomation(const juce::Identifier& id) const
{
    ReadLock sl(macroLock);

    for (auto m : macroControls)
        for (auto c : m->parameters)
            if (c->matchesCustomAutomation(id))
                return m->macroIndex;

    return -1;
}

// Each entry pairs the raw address with a weak reference. The address identifies the entry, so
// adding a listener twice has no effect, and the reference shows whether it is still alive.
void MacroControlBroadcaster::addMacroConnectionListener(MacroConnectionListener* l)
{
    if (l == nullptr)
        return;

    for (auto& entry : connectionListeners)
    {
        if (entry.first == l)
        {
            // A listener that went without leaving may have left its address to this one.
            if (entry.second.get() == nullptr)
                entry.second = l;

            return;
        }
    }

    connectionListeners.emplace_back(l, l);
}

// Compares raw addresses, so an entry can be removed even when its weak reference is already null.
// One match is enough, as adding never stores an address twice.
void MacroControlBroadcaster::removeMacroConnectionListener(MacroConnectionListener* l)
{
    for (auto i = connectionListeners.size(); i-- > 0;)
    {
        if (connectionListeners[i].first == l)
        {
            connectionListeners.erase(connectionListeners.begin() + (std::ptrdiff_t) i);
            return;
        }
    }
}

void MacroControlBroadcaster::tellListeners(int macroIndex, Processor* p, int parameterIndex, bool added)
{
    // Iterates over a copy so that a listener may add or remove listeners during the callback. One
    // removed meanwhile is still called in this round if it is alive.
    auto copy = connectionListeners;

    for (auto& l : copy)
        if (auto listener = l.second.get())
            listener->onMacroConnectionChanged(macroIndex, p, parameterIndex, added);
}

// Only sendNotificationAsync is deferred; the remaining types call the listeners at once on the
// calling thread.
void MacroControlBroadcaster::sendConnectionChange(int macroIndex, Processor* p, int parameterIndex, bool added,
                                                   juce::NotificationType n)
{
    if (n == juce::dontSendNotification)
        return;

    if (n == juce::sendNotificationAsync)
    {
        // Either object may be deleted before the message runs. Weak references turn that case
        // into a dropped notification instead of a dangling pointer.
        juce::WeakReference<MacroControlBroadcaster> self(this);
        juce::WeakReference<Processor> proc(p);

        juce::MessageManager::callAsync([self, proc, macroIndex, parameterIndex, added]() {
            if (auto b = self.get())
                if (auto pr = proc.get())
                    b->tellListeners(macroIndex, pr, parameterIndex, added);
        });

        return;
    }

    tellListeners(macroIndex, p, parameterIndex, added);
}

// Reports every connection in one posted message, for use around a load: once with false before
// the contents are swapped and once with true afterwards.
void MacroControlBroadcaster::sendConnectionChangeForAll(bool added)
{
    struct Item
    {
        int macroIndex;
        juce::WeakReference<Processor> processor;
        int parameterIndex;
    };

    // The list is copied now because the message runs later. The "removed" round would otherwise
    // describe the newly loaded connections instead of the old ones.
    std::vector<Item> items;

    {
        ReadLock sl(macroLock);

        for (auto m : macroControls)
            for (auto c : m->parameters)
                items.push_back({ m->macroIndex, c->processor, c->parameterIndex });
    }

    if (items.empty())
        return;

    juce::WeakReference<MacroControlBroadcaster> self(this);

    juce::MessageManager::callAsync([self, items, added]() {
        if (auto b = self.get())
            for (const auto& i : items)
                if (auto p = i.processor.get())
                    b->tellListeners(i.macroIndex, p, i.parameterIndex, added);
    });
}

// Connections are removed first, so the final value of 0 moves no parameter.
void MacroControlBroadcaster::resetMacro(int index)
{
    auto m = macroControls[index];

    if (m == nullptr)
        return;

    while (m->getNumParameters() > 0)
        m->removeParameter(0, juce::sendNotificationAsync);

    {
        WriteLock sl(macroLock);
        m->macroName = defaultName(index);
        m->midiController = -1;
    }

    // Must stay outside the write lock above: setValue only tries to get the lock.
    m->setValue(0.0f);
    owner.sendChangeMessage();
}

void MacroControlBroadcaster::resetAllMacros()
{
    for (int i = 0; i < numMacros; ++i)
        resetMacro(i);
}

void MacroControlBroadcaster::removeAllConnectionsTo(Processor* p)
{
    for (auto m : macroControls)
        m->removeAllParametersWithProcessor(p);

    owner.sendChangeMessage();
}

void MacroControlBroadcaster::saveMacrosToValueTree(juce::ValueTree& parent) const
{
    juce::XmlElement root("macro_controls");

    {
        ReadLock sl(macroLock);

        for (auto m : macroControls)
        {
            auto e = root.createNewChildElement("macro");
            e->setAttribute("name", m->macroName);
            e->setAttribute("value", sanitise(m->currentValue.load(), 0.0));
            e->setAttribute("midi_cc", m->midiController);

            for (auto c : m->parameters)
            {
                auto p = c->processor.get();

                // Connections to deleted modules are left out, so they don't come back from the
                // saved tree.
                if (p == nullptr)
                    continue;

                auto ce = e->createNewChildElement("controlled_parameter");
                ce->setAttribute("id", p->getId());
                ce->setAttribute("parameter", c->parameterIndex);
                ce->setAttribute("parameter_name", c->parameterName);
                ce->setAttribute("min", sanitise(c->totalRange.start, 0.0));
                ce->setAttribute("max", sanitise(c->totalRange.end, 0.0));
                ce->setAttribute("low", sanitise(c->parameterRange.start, 0.0));
                ce->setAttribute("high", sanitise(c->parameterRange.end, 0.0));
                // A skew that is not finite is written as 0, which sanitiseSkew turns into 1 on
                // loading.
                ce->setAttribute("skew", sanitise(c->parameterRange.skew, 0.0));
                ce->setAttribute("step", sanitise(c->parameterRange.interval, 0.0));
                ce->setAttribute("inverted", c->inverted);
                ce->setAttribute("readonly", c->readOnly);
            }
        }
    }

    parent.appendChild(juce::ValueTree::fromXml(root), nullptr);
}

// Builds a detached macro that the caller must own. No lock is needed for its list, because
// nothing else can see it until loadMacrosFromValueTree swaps the contents in.
template <typename Element>
MacroControlBroadcaster::MacroControlData* MacroControlBroadcaster::createFrom(int index, const Element& e)
{
    auto m = new MacroControlData(*this, index);
    m->macroName = e.getStringAttribute(MIVO_STATIC_ID("name"));
    m->currentValue.store((float) sanitise(e.getDoubleAttribute(MIVO_STATIC_ID("value"), 0.0), 0.0));
    m->midiController = e.getIntAttribute(MIVO_STATIC_ID("midi_cc"), -1);

    e.forEachChildElement([&](const Element& connection)
    {
        const auto* ce = &connection;
        const auto pid = ce->getStringAttribute(MIVO_STATIC_ID("id"));
        int parameterIndex = ce->getIntAttribute(MIVO_STATIC_ID("parameter"), -1);
        const auto name = ce->getStringAttribute(MIVO_STATIC_ID("parameter_name"));

        const auto totalEnds = orderEnds(sanitise(ce->getDoubleAttribute(MIVO_STATIC_ID("min"), 0.0), 0.0),
                                         sanitise(ce->getDoubleAttribute(MIVO_STATIC_ID("max"), 1.0), 1.0));
        juce::NormalisableRange<double> total(totalEnds.start, totalEnds.end);
        total.interval = 0.0;

        const bool ro = ce->getBoolAttribute(MIVO_STATIC_ID("readonly"), true);
        bool custom = false;

        const auto ends = orderEnds(sanitise(ce->getDoubleAttribute(MIVO_STATIC_ID("low"), 0.0), 0.0),
                                    sanitise(ce->getDoubleAttribute(MIVO_STATIC_ID("high"), 1.0), 1.0));
        juce::NormalisableRange<double> range(ends.start, ends.end);
        range.skew = sanitiseSkew(ce->getDoubleAttribute(MIVO_STATIC_ID("skew"), 1.0));
        range.interval = juce::jmax(0.0, sanitise(ce->getDoubleAttribute(MIVO_STATIC_ID("step"), 0.0), 0.0));

        // If the module is not found, the connection is still created without a processor and
        // keeps its stored id.
        auto p = findProcessor(pid);

        // The stored name takes priority over the stored index, which covers modules whose
        // parameters have moved. If "Gain" was saved at index 3 and is now at 5, the connection
        // uses 5. If the name is not found, the stored index stays.
        if (p != nullptr && p->getIdentifierForParameterIndex(parameterIndex).toString() != name)
        {
            auto access = getCustomAutomation();

            // With a custom data model the name is looked up only among the automation slots, and
            // a match marks the connection as custom. Otherwise only the module's own parameters
            // are searched.
            if (access != nullptr && access->isUsingCustomDataModel())
            {
                for (int i = 0; i < access->getNumCustomAutomationSlots(); ++i)
                {
                    if (access->getCustomAutomationId(i).toString() == name)
                    {
                        parameterIndex = i;
                        custom = true;
                        break;
                    }
                }
            }
            else
            {
                for (int i = 0; i < p->getNumParameters(); ++i)
                {
                    if (p->getIdentifierForParameterIndex(i).toString() == name)
                    {
                        parameterIndex = i;
                        break;
                    }
                }
            }
        }

        auto c = new MacroControlledParameterData(*this, p, pid, parameterIndex, name, total, ro, custom);
        c->parameterRange = range;
        // Swapped ends flip the stored flag. Low 10 and high 2 without inversion become the range
        // 2 to 10 with inversion, so position 0 still gives 10. If the flag was already set, the
        // two cancel out.
        c->inverted = ce->getBoolAttribute(MIVO_STATIC_ID("inverted"), false) != ends.swapped;
        m->parameters.add(c);
    });

    return m;
}

void MacroControlBroadcaster::loadMacrosFromValueTree(const juce::ValueTree& parent, bool loadValuesAgain)
{
    // Read as the XML element createFiniteXml makes of the tree, without making it.
    const auto tree = parent.getChildWithName(MIVO_STATIC_ID("macro_controls"));

    if (! tree.isValid() || ! NodeAsElement::hasOnlyXmlNames(tree))
        return;

    const NodeAsElement macros { tree };

    // Names, controllers and connections are replaced only if the count matches exactly. With
    // another count they stay as they are, though the values may still be read below.
    if (macros.getNumChildElements() == numMacros)
    {
        sendConnectionChangeForAll(false);

        // Declared outside the locked block on purpose: after the swap it holds the old
        // connections, which are then deleted when it goes out of scope, with the lock already
        // released.
        juce::OwnedArray<MacroControlData> loaded;

        macros.forEachChildElement([&](const NodeAsElement& e) { loaded.add(createFrom(loaded.size(), e)); });

        {
            // The macro objects stay and take the loaded contents: pointers handed out earlier
            // remain valid, and the audio thread skips values while this runs.
            WriteLock sl(macroLock);

            for (int j = 0; j < numMacros; ++j)
            {
                auto m = macroControls.getUnchecked(j);
                auto src = loaded.getUnchecked(j);
                m->macroName = src->macroName;
                m->currentValue.store(src->currentValue.load());
                m->midiController = src->midiController;
                m->parameters.swapWith(src->parameters);

                // Keeps the manager's controller table in step with the macros, within the same
                // lock.
                if (manager != nullptr)
                    manager->macroControllerNumbers[(size_t) j] = m->midiController;
            }
        }

        sendConnectionChangeForAll(true);

        for (auto m : macroControls)
        {
            // Storing the loaded value moved no parameter, so it is set again to send it through
            // the new connections. This must come after the write lock is released.
            m->setValue(m->getValue());
            owner.sendChangeMessage();
        }
    }

    if (loadValuesAgain)
        loadMacroValuesFrom(macros);
}

// Restores only the values; names, controllers and connections stay. Unlike a full load, it goes
// through a real XML element.
void MacroControlBroadcaster::loadMacroValuesFromValueTree(const juce::ValueTree& parent)
{
    const auto tree = parent.getChildWithName("macro_controls");

    if (! tree.isValid())
        return;

    if (auto xml = ValueTreeConverters::createFiniteXml(tree))
        loadMacroValuesFrom(*xml);
}

// Serves both juce::XmlElement and NodeAsElement, which offer the same calls. Macros without a
// stored child keep their value, while a child without a "value" sets its macro to 0.
template <typename Element>
void MacroControlBroadcaster::loadMacroValuesFrom(const Element& macros)
{
    for (int i = 0; i < numMacros; ++i)
        if (auto e = macros.getChildElement(i))
            setMacroValue(i, (float) sanitise(e->getDoubleAttribute(MIVO_STATIC_ID("value"), 0.0), 0.0), juce::sendNotification);
}
} // namespace mivo

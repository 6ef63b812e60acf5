/*
 * Turns JSON descriptions into automatable slots and carries values between a slot, the things it
 * drives and its listeners. A value enters through `call`, is cleaned, clamped and snapped,
 * stored, handed to the connections and then to the two broadcasters. A connection leads to a
 * module attribute, an earlier slot or a cable, and a cable can also push a value back in, which
 * runs through `call` of the connection's parent slot. A chain of sending slots, kept per thread,
 * ends circles between slots. The list swaps in whole sets of slots under a write lock and hands
 * out counted references, so the calls into slots happen after the lock is released.
 */
#include "controller/automation/CustomAutomationData.h"

#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <cmath>

namespace mivo
{
using Connection = CustomAutomationData::ConnectionBase;

// Connections -----------------------------------------------------------------------------------

bool CustomAutomationData::ProcessorConnection::isValid() const
{
    // The reference is weak: the module can be deleted while the slot lives on, and the connection
    // then dangles.
    return processor.get() != nullptr && index != -1;
}

void CustomAutomationData::ProcessorConnection::call(float value) const
{
    if (isValid())
        processor->setAttribute(index, value, juce::sendNotification);
}

juce::String CustomAutomationData::ProcessorConnection::getDisplayString() const
{
    if (auto p = processor.get())
        return p->getId() + "::" + p->getIdentifierForParameterIndex(index).toString();

    return "Dangling connection";
}

float CustomAutomationData::ProcessorConnection::getLastValue() const
{
    return isValid() ? processor->getAttribute(index) : 0.0f;
}

void CustomAutomationData::MetaConnection::call(float value) const
{
    // A full call on the other slot: it clamps and snaps to its own range and drives its own
    // connections and listeners. The value is not scaled between the two ranges, so 50 sent to a
    // target of 0..1 arrives as 1.
    if (target != nullptr)
        target->call(value, true, {});
}

juce::String CustomAutomationData::MetaConnection::getDisplayString() const
{
    return "Automation: " + (target != nullptr ? target->getId() : juce::String());
}

float CustomAutomationData::MetaConnection::getLastValue() const
{
    return target != nullptr ? target->getLastValue() : 0.0f;
}

CustomAutomationData::CableConnection::CableConnection(AutomationCable::Ptr c) : cable(std::move(c))
{
    // The parent is not known yet. The slot's constructor sets it later, and until then
    // `sendValue` drops whatever the cable delivers.
    if (cable != nullptr)
        cable->addTarget(this);
}

CustomAutomationData::CableConnection::~CableConnection()
{
    // The cable's weak reference would go null by itself; removing it here keeps dead entries from
    // piling up in the cable's target list.
    if (cable != nullptr)
        cable->removeTarget(this);
}

void CustomAutomationData::CableConnection::call(float value) const
{
    // `recursive` is set while a value from the cable is being passed into the slot. The slot then
    // calls all its connections, this one included, and the value must not go out to the cable
    // again.
    if (cable == nullptr || recursive)
        return;

    // Cables carry 0..1, so the slot's range is undone first: with a linear range of 0..10, 2.5
    // goes out as 0.25. This connection is named as the sender, so the cable leaves it out.
    if (auto p = parent.get())
        cable->sendValue(const_cast<CableConnection*>(this), (double) p->range.convertTo0to1(value));
}

juce::String CustomAutomationData::CableConnection::getDisplayString() const
{
    return cable != nullptr ? "Cable: " + cable->getId() : juce::String("Unknown cable");
}

float CustomAutomationData::CableConnection::getLastValue() const
{
    return cable != nullptr ? (float) cable->getValue() : 0.0f;
}

void CustomAutomationData::CableConnection::sendValue(double v)
{
    // A cable can deliver while the slot is still being built or is already being destroyed; there
    // is no parent then and the value is dropped.
    auto p = parent.get();

    if (p == nullptr)
        return;

    // The reverse of the mapping in `call`: with a linear range of 0..10, 0.25 becomes 2.5, and
    // 1.7 is first limited to 1 and becomes 10.
    const auto value = p->range.convertFrom0to1((float) juce::jlimit(0.0, 1.0, v));
    // Silences this connection for the length of the call below, while the slot's other
    // connections and its listeners still get the value.
    const juce::ScopedValueSetter<bool> svs(recursive, true);
    p->call(value, true, {});
}

// The slot ------------------------------------------------------------------------------------

namespace
{
/** The slots that send a value on this thread, innermost first; lives on the stack, so the
    audio thread can ask it without allocating. */
struct SendingScope
{
    // Links itself in front of this thread's chain, and the destructor unlinks it. That holds only
    // if scopes end in the reverse order of their creation, as locals do.
    explicit SendingScope(const CustomAutomationData* s) : slot(s), outer(innermost) { innermost = this; }
    ~SendingScope() { innermost = outer; }

    static bool isSending(const CustomAutomationData* s) noexcept
    {
        // The whole chain is searched, not just its head, because a circle may pass through other
        // slots: in A, B, A the first A is one step further out.
        for (auto* scope = innermost; scope != nullptr; scope = scope->outer)
            if (scope->slot == s)
                return true;

        return false;
    }

    const CustomAutomationData* const slot;
    const SendingScope* const outer;
    // One chain for each thread, so a value sent to the same slot from another thread is not
    // mistaken for one coming back.
    static thread_local const SendingScope* innermost;

    JUCE_DECLARE_NON_COPYABLE(SendingScope)
};

thread_local const SendingScope* SendingScope::innermost = nullptr;
} // namespace

float CustomAutomationData::sanitiseValue(float v) noexcept
{
    // NaN must go before the clamp in `call`: its comparisons are all false for NaN and would let
    // it through. An infinite value becomes 0 too, not the nearer end of the range.
    const auto c = std::fpclassify(v);
    return (c == FP_NORMAL) ? v : 0.0f;
}

CustomAutomationData::CustomAutomationData(const List& previousSlots, MainController* mc, int slotIndex,
                                           const juce::var& d)
    : ControlledObject(mc), index(slotIndex)
{
    // The defaults give a linear 0..1 without steps, and they stand when the description is no
    // object or leaves a field out.
    range.start = 0.0f;
    range.end = 1.0f;
    range.interval = 0.0f;
    range.skew = 1.0f;
    range.symmetricSkew = false;

    if (d.isObject())
    {
        id = d["ID"].toString();
        allowMidiAutomation = d.getProperty("allowMidiAutomation", true);
        allowHostAutomation = d.getProperty("allowHostAutomation", true);

        if (d.hasProperty("min"))
            range.start = (float) d["min"];

        if (d.hasProperty("max"))
            range.end = (float) d["max"];

        // A middle position outside the range (or a range without width) would give a NaN or a
        // non-positive skew, and NaN values would reach the targets.
        if (d.hasProperty("middlePosition"))
        {
            const auto mid = (float) d["middlePosition"];
            const auto lo = juce::jmin(range.start, range.end);
            const auto hi = juce::jmax(range.start, range.end);
            bool ok = false;

            if (std::isfinite(mid) && mid > lo && mid < hi)
            {
                // The skew that puts the middle position at 0.5. For 0..100 with the middle at 25
                // it is log(0.5) / log(0.25) = 0.5, and 0.25 to the power of 0.5 is 0.5.
                const auto skew = std::log(0.5f) / std::log((mid - range.start) / (range.end - range.start));

                // The ends are not checked for being finite until further down. An infinite max
                // gives the ratio 0 here, its logarithm is minus infinity and the skew comes out
                // as 0, which this test refuses.
                if (std::isfinite(skew) && skew > 0.0f)
                {
                    range.skew = skew;
                    ok = true;
                }
            }

            if (! ok)
            {
                // A NaN double has no text form in JUCE (it is converted to int).
                const auto given = d["middlePosition"];
                const auto text = given.isDouble() && ! std::isfinite((double) given) ? juce::String("NaN") : given.toString();
                // Only the result reports this; the skew stays 1, so the slot keeps working with a
                // linear range.
                result = juce::Result::fail("middlePosition " + text + " must lie between min and max");
            }
        }

        if (d.hasProperty("stepSize"))
        {
            const auto step = (float) d["stepSize"];
            // A step that is zero, negative or not finite means a continuous range and is not
            // reported as an error.
            range.interval = std::isfinite(step) && step > 0.0f ? step : 0.0f;
        }

        if (! std::isfinite(range.start) || ! std::isfinite(range.end))
        {
            // Both ends are reset even if just one was bad, as the remaining one may not fit the
            // default of the other.
            range.start = 0.0f;
            range.end = 1.0f;

            if (result.wasOk())
                result = juce::Result::fail("min and max must be finite numbers");
        }
    }

    const auto cons = d.isObject() ? d["connections"] : juce::var();

    // A missing or non-array entry counts as an error, but an empty array is accepted: such a slot
    // just stores its value and tells its listeners.
    if (auto arr = cons.getArray())
    {
        bool failed = false;

        for (const auto& c : *arr)
        {
            try
            {
                connections.add(createConnection(c, previousSlots));
            }
            catch (const juce::String& error)
            {
                // The first error is the one kept. The throw ends here, so it does not leave the
                // constructor, and the connections added before it remain.
                if (result.wasOk())
                    result = juce::Result::fail(error);

                failed = true;
                break;
            }
        }

        // The link back is weak because the slot owns its connections by counted references; a
        // counted link would keep both alive for good.
        if (! failed)
            for (auto c : connections)
                if (auto cc = dynamic_cast<CableConnection*>(c))
                    cc->parent = this;
    }
    else if (result.wasOk())
    {
        result = juce::Result::fail("No connections");
    }

    valueArgs[0] = index;
    valueArgs[1] = (double) lastValue.load();

    // Unlike the checks above, this one replaces an earlier error.
    if (id.isEmpty())
        result = juce::Result::fail("No ID");

    valueBroadcaster.sendMessage(juce::dontSendNotification, valueArgs);
    asyncValueBroadcaster.sendMessage(juce::dontSendNotification, index, lastValue.load());
}

CustomAutomationData::~CustomAutomationData()
{
    valueBroadcaster.removeAllListeners();
    asyncValueBroadcaster.removeAllListeners();
    // Done before the members go: the cable connections are released after this body, and a value
    // reaching one in the meantime finds no parent.
    masterReference.clear();
}

// Tries the kinds in a fixed order: module attribute, other slot, cable. A description that names
// several becomes the first that is complete, so a `processorId` without a `parameterId` falls
// through to the next. Failure is thrown as a string, and the result is not null.
Connection::Ptr CustomAutomationData::createConnection(const juce::var& d, const List& previousSlots)
{
    const auto processorId = d["processorId"].toString();
    const auto parameterId = d["parameterId"].toString();
    const auto automationId = d["automationId"].toString();
    const auto cableId = d["cableId"].toString();

    if (processorId.isNotEmpty() && parameterId.isNotEmpty())
    {
        auto mc = getMainController();
        Processor* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
        auto p = root != nullptr ? Processor::findProcessorWithId(root, processorId) : nullptr;
        // Text that cannot be an identifier counts as an unknown parameter and is not looked up.
        const int parameterIndex = (p != nullptr && juce::Identifier::isValidIdentifier(parameterId))
                                       ? p->getParameterIndexForIdentifier(parameterId)
                                       : -1;

        if (p == nullptr || parameterIndex == -1)
            throw juce::String("Can't find processor / parameter with ID " + processorId + "." + parameterId);

        auto c = new ProcessorConnection();
        c->processor = p;
        c->index = parameterIndex;
        // The slot starts from the module's present value. With several such connections the last
        // one built decides; the other kinds leave the value alone.
        lastValue.store(p->getAttribute(parameterIndex));
        return c;
    }

    if (automationId.isNotEmpty())
    {
        // Searching only the earlier slots means the counted references between slots point
        // backwards and cannot form a loop. A slot that is declared later is reported as not
        // found.
        for (auto s : previousSlots)
        {
            if (s->getId() == automationId)
            {
                auto c = new MetaConnection();
                c->target = s;
                return c;
            }
        }

        throw juce::String("Can't find automation ID for meta automation: " + automationId);
    }

    if (cableId.isNotEmpty())
    {
        auto mc = getMainController();

        if (mc == nullptr)
            throw juce::String("Can't find cable " + cableId);

        // An unknown cable id is no error: the cable is made on first use, and slots naming the
        // same id share it.
        return new CableConnection(mc->getAutomationCables().getOrCreateCable(cableId));
    }

    throw juce::String("unknown target type: " + juce::JSON::toString(d, true, 15));
}

void CustomAutomationData::sendValue()
{
    // Loaded once, so both broadcasters send the same value even if another thread stores a new
    // one in between.
    const auto v = lastValue.load();
    valueArgs[0] = index;
    valueArgs[1] = (double) v;
    valueBroadcaster.sendMessage(juce::sendNotificationSync, valueArgs);
    asyncValueBroadcaster.sendMessage(juce::sendNotificationAsync, index, v);
}

// The connections are driven before the listeners are told, so a listener that reads a target
// finds the new value there.
void CustomAutomationData::call(float newValue, bool sendToConnections, const ConnectionFilter& filter)
{
    // Slots can reach each other in a circle (a cable shared by two slots, one of which drives
    // the other): a value that comes back to a slot while it is still sending is dropped.
    if (SendingScope::isSending(this))
        return;

    // Cleaning, clamping and snapping in this order: with a range of 0..1 and a step of 0.25, an
    // input of 0.6 is snapped to 0.5, and 7 is clamped to 1.
    auto v = sanitiseValue(newValue);
    // `jlimit` needs an upper bound that is not below the lower one; `jmax` ensures that when min
    // was given above max.
    v = juce::jlimit(range.start, juce::jmax(range.start, range.end), v);
    v = range.snapToLegalValue(v);
    lastValue.store(v);

    // The value is taken over quietly: no connection is driven and no listener is notified.
    if (! sendToConnections)
    {
        valueArgs[0] = index;
        valueArgs[1] = (double) v;
        valueBroadcaster.sendMessage(juce::dontSendNotification, valueArgs);
        asyncValueBroadcaster.sendMessage(juce::dontSendNotification, index, v);
        return;
    }

    {
        // The scope ends before the listeners are told, so a listener that sets this slot from its
        // callback starts a new pass and is not dropped as a circle.
        const SendingScope scope(this);

        for (auto c : connections)
            if (! filter || filter(c))
                c->call(v);
    }

    sendValue();
}

void CustomAutomationData::updateFromConnectionValue(int preferredIndex)
{
    if (connections.isEmpty())
        return;

    // With three connections, index 7 reads the last one and -1 the first.
    auto c = connections[juce::jlimit(0, connections.size() - 1, preferredIndex)];
    lastValue.store(sanitiseValue(c->getLastValue()));
    sendValue();
}

// The list ------------------------------------------------------------------------------------

CustomAutomationSlotList::CustomAutomationSlotList(std::function<bool()> f) : customModelActive(std::move(f))
{
}

juce::Result CustomAutomationSlotList::setCustomAutomationFromJSON(MainController* mc, const juce::var& descriptions)
{
    CustomAutomationData::List newList;
    auto r = juce::Result::ok();

    if (auto arr = descriptions.getArray())
    {
        for (const auto& d : *arr)
        {
            // The size is read before the slot is added, so the slot built as number i gets index
            // i and can refer to slots 0 to i - 1.
            auto s = newList.add(new CustomAutomationData(newList, mc, newList.size(), d));

            // A slot with an error is installed all the same, or the slots after it would move to
            // other indices.
            if (r.wasOk() && s->getResult().failed())
                r = juce::Result::fail(s->getId() + ": " + s->getResult().getErrorMessage());
        }
    }
    else
    {
        r = juce::Result::fail("The custom automation data must be an array");
    }

    // This also runs when the data was no array: the old slots are then replaced by an empty list.
    setCustomAutomationList(newList);
    return r;
}

void CustomAutomationSlotList::setCustomAutomationList(CustomAutomationData::List newList)
{
    {
        // Only the swap happens under the lock, which lookups spin on. Releasing old slots can run
        // destructors that take cable locks.
        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        slots.swapWith(newList);
    }

    // Whoever waited for a list looks again, once: the waiters are dropped after this send.
    listInstalledBroadcaster.sendMessage(juce::sendNotificationSync, true);
    listInstalledBroadcaster.removeAllListeners();

    // The old slots are released here, outside the lock.
}

CustomAutomationData::Ptr CustomAutomationSlotList::getCustomAutomationData(int i) const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    // The counted reference is made while the lock is held, before a swap could release the slot.
    // An index out of range gives null.
    return slots[i];
}

CustomAutomationData::Ptr CustomAutomationSlotList::getCustomAutomationData(const juce::Identifier& id) const
{
    if (id.isNull())
        return nullptr;

    ReadWriteSpinLock::ScopedReadLock sl(lock);

    // When several slots have the same id, the first is found.
    for (auto s : slots)
        if (s->getId() == id.toString())
            return s;

    return nullptr;
}

juce::StringArray CustomAutomationSlotList::getCustomAutomationIds() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    juce::StringArray ids;

    for (auto s : slots)
        ids.add(s->getId());

    return ids;
}

CustomAutomationData::List CustomAutomationSlotList::getCustomAutomationList() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    // The caller gets its own array of counted references and can call the slots without holding
    // the lock.
    return slots;
}

bool CustomAutomationSlotList::isUsingCustomDataModel() const
{
    // Calling an empty function would throw, so a list without one answers false.
    return customModelActive ? customModelActive() : false;
}

int CustomAutomationSlotList::getNumCustomAutomationSlots() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    return slots.size();
}

juce::Identifier CustomAutomationSlotList::getCustomAutomationId(int i) const
{
    // An id that is no valid identifier, such as one with a space, is reported as null here,
    // though its slot can still be reached by index.
    if (auto s = getCustomAutomationData(i))
        if (juce::Identifier::isValidIdentifier(s->getId()))
            return juce::Identifier(s->getId());

    return {};
}

int CustomAutomationSlotList::getCustomAutomationIndex(const juce::Identifier& id) const
{
    // This is the index the slot was built with, which equals its place in the list when the list
    // was built from JSON.
    if (auto s = getCustomAutomationData(id))
        return s->getIndex();

    return -1;
}

void CustomAutomationSlotList::callCustomAutomation(int i, float value)
{
    // The lookup has released the lock by now, so whatever the slot drives may use the list again.
    if (auto s = getCustomAutomationData(i))
        s->call(value, true, {});
}

void CustomAutomationSlotList::updateAllFromConnectionValues()
{
    // Goes through in list order, so in a list built from JSON a slot that follows another reads a
    // target that has already been refreshed.
    for (auto s : getCustomAutomationList())
        s->updateFromConnectionValue(0);
}
} // namespace mivo

/*
 * Mixes a knob's base value with its modulation connections and writes the result to one module
 * parameter. Edits from scripts or popups change the atomic slot of a source or, under the write
 * lock, the list of connections, and nearly all of them then call updateValue. The mix takes no
 * lock: it walks a published copy of the connection order, and gives up when the version count
 * shows that this order is changing. A connection therefore gets its slot filled before it is
 * published.
 */
#include "scripting/objects/ParameterTargetData.h"

#include "modules/core/Processor.h"

namespace mivo::ScriptingObjects
{
using Matrix = ScriptModulationMatrix;
using ParameterTarget = Matrix::ParameterTargetData;

// The slot count is fixed here from the sources the matrix has now, with at least one so that the
// arrays are never empty. The initialisers rely on numSlots being declared before both arrays.
ParameterTarget::ParameterTargetData(ScriptModulationMatrix& m)
    : TargetDataBase(m),
      numSlots(juce::jmax(1, m.getNumSources())),
      slots(new Slot[(size_t) numSlots]),
      order(new std::atomic<int>[(size_t) numSlots])
{
    // A plain array new may leave the atomics without a value, so each entry gets a valid slot
    // index before anything can read it.
    for (int i = 0; i < numSlots; ++i)
        order[(size_t) i].store(0);
}

// The cables hold plain pointers to the connections, so they must let go while the slots and the
// order array still exist; the members are destroyed only after this body.
ParameterTarget::~ParameterTargetData()
{
    clearConnections();
}

// The base class goes first, because the parameter's name can only be looked up once the target
// processor is known. Any missing or unknown entry ends the setup with false, and the knob gets
// its popup data only after everything has been accepted.
bool ParameterTarget::initFromJSON(const juce::var& declaration)
{
    static const juce::Identifier parameterKey("Parameter"), modeKey("Mode");

    if (! TargetDataBase::initFromJSON(declaration) || ! hasRequiredProperty(declaration, parameterKey))
        return false;

    const auto parameter = declaration[parameterKey];
    auto* p = getTargetProcessor();
    // A value that is no string and a missing processor both end as -1, so the one test below
    // catches them together with an unknown name.
    index = parameter.isString() && p != nullptr ? p->getParameterIndexForIdentifier(parameter.toString()) : -1;

    if (index < 0)
        return failWithMissing("Parameter");

    if (! hasRequiredProperty(declaration, modeKey))
        return false;

    defaultValueMode = getValueModeIndex(declaration[modeKey].toString());

    if (defaultValueMode == Undefined)
        return failWithMissing("Mode");

    if (auto* c = getComponent())
        c->setModulationPopupData(createPopupData());

    return true;
}

ModulationPopupData::Ptr ParameterTarget::createPopupData()
{
    auto d = TargetDataBase::createPopupData();
    // The popup data can outlive the target. The setter then finds null and does nothing.
    juce::WeakReference<TargetDataBase> self(this);

    d->valueSetter = [self](double knobValue) {
        if (auto* t = static_cast<ParameterTargetData*>(self.get()))
            t->setBaseValue(knobValue);
    };

    return d;
}

// The knob's value arrives in its own range and is normalised once here. normalisedBase is the
// atomic copy that the mix starts from, so it must be stored before updateValue runs.
void ParameterTarget::setBaseValue(double knobValue)
{
    const double n = range.convertTo0to1(knobValue, true);
    baseValue = (float) n;
    normalisedBase.store(n);
    updateValue(true);
}

// Reads the parameter back from the processor, so the result is the modulated value and not the
// base value set on the knob.
float ParameterTarget::getDisplayValue() const
{
    auto* p = getTargetProcessor();
    return p != nullptr ? (float) range.convertTo0to1(p->getAttribute(index), true) : 0.0f;
}

// Resolves Default and Undefined to the target's own mode at this moment, so the mix only needs
// effectiveMode. A later change of defaultValueMode would not reach slots that were set before.
void ParameterTarget::setSlotMode(Slot& s, int mode) const noexcept
{
    s.valueMode.store(mode);
    s.effectiveMode.store((mode == Default || mode == Undefined) ? defaultValueMode : mode);
}

// Inlined into updateValue: it runs on every cable value.
inline bool ParameterTarget::mixAndWrite()
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto version = orderVersion.load(std::memory_order_acquire);

    if ((version & 1) != 0)
        return false;

    // The order is read with acquire loads (plain moves on x86) against the writer's release
    // stores: the version check below then sees any change that a read caught.
    constexpr auto acquire = std::memory_order_acquire;
    // For example, a base of 0.5 with a Scale connection of intensity 0.5 and cable value 0.5
    // gives 0.5 * (0.25 + 0.5) = 0.375. A Bipolar connection after it with intensity 0.5 and value
    // 0.75 adds 2 * 0.5 * 0.25, which gives 0.625.
    double v = normalisedBase.load(relaxed);
    const int n = numConnections.load(acquire);

    for (int i = 0; i < n; ++i)
    {
        const auto& s = slots[(size_t) order[(size_t) i].load(acquire)];
        const double cv = s.cableValue.load(relaxed);
        const double h = s.inverted.load(relaxed) ? 1.0 - cv : cv;
        const double f = s.intensity.load(relaxed);
        const int mode = s.effectiveMode.load(relaxed);

        // A scaling connection scales what the connections before it made.
        if (mode == Scale)
            v = v * (f * h + (1.0 - f));
        else if (mode == Unipolar)
            v = juce::jlimit(0.0, 1.0, f * h + v);
        else if (mode == Bipolar)
            v = juce::jlimit(0.0, 1.0, 2.0 * f * (h - 0.5) + v);
    }

    // This check must come before the first write: up to here the walk may have combined old and
    // new entries of the order.
    if (orderVersion.load(relaxed) != version)
        return false;

    const double p = range.convertFrom0to1(v, true);

    if (p == (double) lastSentValue.load(relaxed))
        return true;

    lastSentValue.store((float) p, relaxed);

    if (auto* module = getTargetProcessor())
    {
        module->setInternalAttribute(index, (float) p);
        module->postUpdate();
    }

    return true;
}

void ParameterTarget::updateValue(bool repaint)
{
    // A mix that met a change of connections writes nothing: the change mixes again after it.
    if (! repaint)
    {
        mixAndWrite();
        return;
    }

    const float before = lastSentValue.load(std::memory_order_relaxed);

    // A mix that was given up returns false and asks for no repaint, since the thread that changed
    // the connections mixes again itself.
    if (mixAndWrite() && lastSentValue.load(std::memory_order_relaxed) != before)
        requestRepaint();
}

// The first increment makes the version odd and the last makes it even again, so all stores to the
// order must stay between them. The array has one entry per slot, which is enough as long as no
// source has more than one connection.
void ParameterTarget::publishOrderUnlocked()
{
    orderVersion.fetch_add(1, std::memory_order_acq_rel);

    for (int i = 0; i < cables.size(); ++i)
        order[(size_t) i].store(cables.getUnchecked(i)->slotIndex, std::memory_order_release);

    numConnections.store(cables.size(), std::memory_order_release);
    orderVersion.fetch_add(1, std::memory_order_release);
}

Matrix::ParameterTargetCable* ParameterTarget::findUnlocked(const juce::String& sourceId) const
{
    for (auto* c : cables)
        if (c->sourceId == sourceId)
            return c;

    return nullptr;
}

// The returned Ptr takes its reference while the lock is still held, so the connection stays alive
// for the caller even if another thread removes it right afterwards.
Matrix::ParameterTargetCable::Ptr ParameterTarget::find(const juce::String& sourceId) const
{
    const std::lock_guard<std::mutex> sl(writeLock);
    return findUnlocked(sourceId);
}

int ParameterTarget::getNumConnections() const
{
    const std::lock_guard<std::mutex> sl(writeLock);
    return cables.size();
}

Matrix::ParameterTargetCable::Ptr ParameterTarget::getConnection(int connectionIndex) const
{
    const std::lock_guard<std::mutex> sl(writeLock);
    return cables[connectionIndex];
}

bool ParameterTarget::canConnect(const juce::String& sourceId) const
{
    return find(sourceId) == nullptr;
}

// A request to disconnect always passes. To connect, the index must name a source and that source
// must already be connected here: with three sources, index 3 fails.
bool ParameterTarget::checkConnection(int sourceIndex, bool connected) const
{
    if (! connected)
        return true;

    auto* m = getMatrix();
    const auto ids = m != nullptr ? m->getSourceIds() : juce::StringArray();
    return juce::isPositiveAndBelow(sourceIndex, ids.size()) && find(ids[sourceIndex]) != nullptr;
}

bool ParameterTarget::updateConnectionState(const juce::String& sourceId)
{
    return find(sourceId) != nullptr;
}

// Connecting a source twice or removing one that is not connected counts as success. False means
// that the matrix, the source's cable or a slot for it was not found.
bool ParameterTarget::setConnection(const juce::String& sourceId, bool connect)
{
    auto* m = getMatrix();
    auto* cable = m != nullptr ? m->getSourceCable(sourceId) : nullptr;
    const int slotIndex = m != nullptr ? m->getSourceIndex(sourceId) : -1;

    if (connect)
    {
        if (find(sourceId) != nullptr)
            return true;

        if (cable == nullptr || ! juce::isPositiveAndBelow(slotIndex, numSlots))
            return false;

        // The slot may hold the settings of an earlier connection from this source, so it is reset
        // before the order is published. In Scale mode the value 1 and intensity 1 give the factor
        // 1, which changes nothing until the cable delivers a value.
        auto& s = slots[(size_t) slotIndex];
        s.cableValue.store(1.0);
        s.intensity.store(1.0);
        s.inverted.store(false);
        setSlotMode(s, Default);

        ParameterTargetCable::Ptr c = new ParameterTargetCable(*this, sourceId, slotIndex, *cable);

        {
            const std::lock_guard<std::mutex> sl(writeLock);
            // The list takes its reference before the cable is given the plain pointer below.
            cables.add(c);
            publishOrderUnlocked();
        }

        cable->addTarget(c.get());
        m->sendConnectionEvent(sourceId, targetId, ConnectionEvent::Add);
        updateValue(true);
        return true;
    }

    // The connection's own cable is used here instead of the one looked up above, so removing also
    // works without a matrix. The Ptr keeps the connection alive after it has left the list.
    if (auto c = find(sourceId))
    {
        // Off the cable first: once removeTarget returns no sender is inside the connection.
        c->cable->removeTarget(c.get());

        {
            const std::lock_guard<std::mutex> sl(writeLock);
            cables.removeObject(c.get());
            publishOrderUnlocked();
        }

        requestRepaint();

        if (m != nullptr)
            m->sendConnectionEvent(sourceId, targetId, ConnectionEvent::Delete);
    }

    updateValue(true);
    return true;
}

bool ParameterTarget::setIntensity(const juce::String& sourceId, float value)
{
    auto c = find(sourceId);

    if (c == nullptr)
        return false;

    slots[(size_t) c->slotIndex].intensity.store(value);
    updateValue(true);
    return true;
}

// False means either no connection or a mode that is already set; in both cases nothing is mixed
// again.
bool ParameterTarget::setValueMode(const juce::String& sourceId, int mode)
{
    auto c = find(sourceId);

    if (c == nullptr)
        return false;

    auto& s = slots[(size_t) c->slotIndex];

    if (s.valueMode.load() == mode)
        return false;

    setSlotMode(s, mode);
    updateValue(true);
    return true;
}

void ParameterTarget::clearConnections()
{
    juce::ReferenceCountedArray<ParameterTargetCable> removed;

    {
        const std::lock_guard<std::mutex> sl(writeLock);
        // Swapping empties the list in one step, and the references in the local array keep the
        // connections alive while their cables are told outside the lock.
        removed.swapWith(cables);
        publishOrderUnlocked();
    }

    // Off their cables before they go, also while the matrix itself is being destroyed.
    for (auto* c : removed)
        c->cable->removeTarget(c);

    removed.clear();
    requestRepaint();
}

juce::var ParameterTarget::getIntensitySliderData(const juce::String& sourceId) const
{
    const auto c = find(sourceId);
    const Slot* s = c != nullptr ? &slots[(size_t) c->slotIndex] : nullptr;
    const int mode = s != nullptr ? s->effectiveMode.load() : defaultValueMode;
    // A connected Unipolar or Bipolar source gets a slider from -1 to 1 and a scaling one from 0
    // to 1. Without a connection, only a Bipolar default gives the two-sided range.
    const bool twoSided = s != nullptr ? (mode == Unipolar || mode == Bipolar) : mode == Bipolar;

    juce::var o(new juce::DynamicObject());
    scriptnode::ParameterRange(twoSided ? -1.0 : 0.0, 1.0).toDynamicObject(o, scriptnode::ParameterRange::ScriptScheme);
    o.getDynamicObject()->setProperty("Value", s != nullptr ? s->intensity.load() : 0.0);
    o.getDynamicObject()->setProperty("defaultValue", 0);
    return o;
}

juce::var ParameterTarget::getValueModeData(const juce::String& sourceId) const
{
    juce::var o(new juce::DynamicObject());
    juce::Array<juce::var> items;

    for (int mode = Default; mode <= Bipolar; ++mode)
        items.add(getValueModeName(mode));

    o.getDynamicObject()->setProperty("items", items);

    if (auto c = find(sourceId))
        o.getDynamicObject()->setProperty("Value", getValueModeName(slots[(size_t) c->slotIndex].valueMode.load()));

    return o;
}

juce::var ParameterTarget::getConnectionList() const
{
    juce::Array<juce::var> list;
    const std::lock_guard<std::mutex> sl(writeLock);

    for (auto* c : cables)
    {
        const auto& s = slots[(size_t) c->slotIndex];
        list.add(createConnectionObject(c->sourceId, getValueModeName(s.effectiveMode.load()), s.intensity.load(), s.inverted.load()));
    }

    return list;
}

// Only fills in the settings of an existing connection, so setConnection must have run for this
// source first. A missing Inverted entry means false and a missing Mode means Default.
bool ParameterTarget::restoreConnection(const juce::var& connectionObject)
{
    auto c = find(connectionObject["Source"].toString());

    if (c == nullptr)
        return false;

    auto& s = slots[(size_t) c->slotIndex];
    s.intensity.store(getIntensityValue(connectionObject));
    s.inverted.store((bool) connectionObject.getProperty("Inverted", false));
    const auto mode = connectionObject.getProperty("Mode", juce::var());
    setSlotMode(s, mode.isVoid() ? (int) Default : getValueModeIndex(mode.toString()));
    updateValue(true);
    return true;
}
} // namespace mivo::ScriptingObjects

/*
 * Lets a modulation matrix drive one modulation chain of a module through global modulator
 * receivers placed in that chain. initFromJSON resolves the chain, finds or makes the receivers
 * and then hands the popup data to the component; the other methods rely on the lists and the
 * chain mode it fills. A connection has no record of its own: it is the state of a receiver, so
 * queries and edits look for it with forEachModulator. On a filter's frequency chain each slot is
 * a pair, and addModes picks the one in use. Modules are held weakly and may be gone at any call.
 */
#include "scripting/objects/ModulatorTargetData.h"

#include "controller/MainController.h"
#include "modules/core/FactoryType.h"
#include "modules/effects/PolyFilterEffect.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/ModulatorChain.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/ModulatorSynth.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo::ScriptingObjects
{
using Matrix = ScriptModulationMatrix;
using Target = Matrix::ModulatorTargetData;

namespace
{
// The filter's frequency attribute, bipolar intensity attribute and bipolar frequency chain.
constexpr int filterFrequencyAttribute = 1, filterBipolarIntensityAttribute = 5, filterBipolarChain = 2;

// Made when a matrix first connects a target, not while the module loads.
const juce::Identifier& receiverType(int kind)
{
    static const juce::Identifier types[] = { GlobalVoiceStartModulator::getGlobalTypeName(),
                                              GlobalTimeVariantModulator::getGlobalTypeName(),
                                              GlobalEnvelopeModulator::getGlobalTypeName() };
    return types[kind];
}

// With the slot number appended these make the receivers' ids: a target named Cutoff gets Cutoff
// VS0 in its chain and Cutoff VSAdd0 in the bipolar one. getOrCreate finds receivers by these ids,
// so changed texts would no longer match existing modules.
const char* slotNames[] = { " VS", " TV", " EN" };
const char* addNames[] = { " VSAdd", " TVAdd", " ENAdd" };
} // namespace

Target::ModulatorTargetData(ScriptModulationMatrix& m) : TargetDataBase(m) {}

Target::~ModulatorTargetData() = default;

int Target::getKindOf(const Processor* source)
{
    if (dynamic_cast<const VoiceStartModulator*>(source) != nullptr)
        return VoiceStartKind;

    if (dynamic_cast<const TimeVariantModulator*>(source) != nullptr)
        return TimeVariantKind;

    return dynamic_cast<const EnvelopeModulator*>(source) != nullptr ? EnvelopeKind : -1;
}

GlobalModulator* Target::asReceiver(Modulator* m)
{
    return dynamic_cast<GlobalModulator*>(m);
}

Modulation* Target::asModulation(Modulator* m)
{
    return dynamic_cast<Modulation*>(m);
}

bool Target::isFree(Modulator* receiver)
{
    auto* g = asReceiver(receiver);
    return g != nullptr && ! g->isConnected();
}

// Compares the module itself, not its id. A null source matches nothing, which lets findConnected
// be handed the result of a failed lookup.
bool Target::isConnectedTo(Modulator* receiver, const Processor* source)
{
    auto* g = asReceiver(receiver);
    return g != nullptr && source != nullptr && g->isConnected() && g->getOriginalModulator() == source;
}

Modulator* Target::getSlotModulator(int kind, int slot) const
{
    return dynamic_cast<Modulator*>(slotModulators[(size_t) kind][slot].get());
}

Modulator* Target::getAddModulator(int kind, int slot) const
{
    return dynamic_cast<Modulator*>(addModulators[(size_t) kind][slot].get());
}

Modulator* Target::getUIModulator() const
{
    return dynamic_cast<Modulator*>(uiModulator.get());
}

ModulatorChain* Target::getChain() const
{
    auto* p = getTargetProcessor();
    return p != nullptr ? dynamic_cast<ModulatorChain*>(p->getChildProcessor(index)) : nullptr;
}

// Shows the visitor at most one receiver per slot. In filter mode a slot set to Scale shows its
// slot receiver and any other mode its additive one, so the unused half of the pair is passed
// over: voice start slots with the modes Scale and Bipolar give VS0, then VSAdd1. Deleted
// receivers are skipped.
bool Target::forEachModulator(const Processor* source, const Visitor& f) const
{
    const int sourceKind = source != nullptr ? getKindOf(source) : -1;

    if (source != nullptr && sourceKind < 0)
        return false;

    for (int kind = 0; kind < numKinds; ++kind)
    {
        if (source != nullptr && kind != sourceKind)
            continue;

        const int numSlots = chainMode == filterFrequencyMode ? addModes[(size_t) kind].size() : slotModulators[(size_t) kind].size();

        for (int i = 0; i < numSlots; ++i)
        {
            const bool useSlot = chainMode != filterFrequencyMode || addModes[(size_t) kind][i] == Scale;
            auto* m = useSlot ? getSlotModulator(kind, i) : getAddModulator(kind, i);

            if (m != nullptr && f(m))
                return true;
        }
    }

    return false;
}

bool Target::isAddModulator(const Modulator* receiver) const
{
    if (chainMode != filterFrequencyMode)
        return false;

    for (auto& list : addModulators)
        for (auto& w : list)
            if (w.get() == receiver)
                return true;

    return false;
}

Modulator* Target::findConnected(const Processor* source) const
{
    Modulator* found = nullptr;

    forEachModulator(source, [&](Modulator* m) {
        if (! isConnectedTo(m, source))
            return false;

        found = m;
        return true;
    });

    return found;
}

// Turns the stored intensity into the slider's unit; setIntensity does the reverse. A pitch
// intensity of 0.5 reads as 6 semitones, a pan intensity of 0.25 as 25, and an additive receiver
// in offset mode that stores 50 reads as 0.5.
float Target::getDisplayedIntensity(Modulator* receiver) const
{
    auto* mod = asModulation(receiver);

    if (mod == nullptr)
        return 0.0f;

    float v = 0.0f;

    switch (mod->getMode())
    {
        case Modulation::GainMode:
        case Modulation::OffsetMode: v = mod->getIntensity(); break;
        case Modulation::PitchMode: v = mod->getIntensity() * 12.0f; break;
        case Modulation::PanMode: v = mod->getIntensity() * 100.0f; break;
        default: break;
    }

    return isAddModulator(receiver) ? v * 0.01f : v;
}

juce::String Target::getModeNameOf(Modulator* receiver) const
{
    auto* mod = asModulation(receiver);

    if (mod == nullptr || mod->getMode() == Modulation::GainMode)
        return getValueModeName(Scale);

    return getValueModeName(mod->isBipolar() ? Bipolar : Unipolar);
}

juce::String Target::getConnectionText(const juce::String& sourceId) const
{
    auto* m = getMatrix();
    auto* gmc = m != nullptr ? m->getContainer() : nullptr;
    return gmc != nullptr ? gmc->getId() + ":" + sourceId : juce::String();
}

// Reuses a modulator of this name found under the target module, so declaring the same target
// again adds no second set of receivers. Null means that the chain can't take the type or the
// factory didn't deliver it.
Modulator* Target::getOrCreate(Processor* chain, const juce::Identifier& type, const juce::String& name)
{
    if (auto* existing = dynamic_cast<Modulator*>(Processor::findProcessorWithId(getTargetProcessor(), name)))
        return existing;

    auto* c = dynamic_cast<Chain*>(chain);
    auto* factory = c != nullptr ? c->getFactoryType() : nullptr;

    if (factory == nullptr || ! factory->allowType(type))
        return nullptr;

    const int typeIndex = factory->getProcessorTypeIndex(type);
    auto* p = typeIndex >= 0 ? factory->createProcessor(typeIndex, name) : nullptr;

    // The chain must yield the type asked for; anything else is thrown away.
    if (p == nullptr || p->getType() != type)
    {
        // Not yet in a chain, so the module still belongs to this method and has to be freed here.
        delete p;
        return nullptr;
    }

    c->getHandler()->add(p, nullptr);
    p->setId(name);
    return dynamic_cast<Modulator*>(p);
}

// The order matters: getChain needs the index, the receivers need the chain, and the popup data
// depends on the UI modulator and the chain mode. Each false return comes before the first module
// is created.
bool Target::initFromJSON(const juce::var& declaration)
{
    static const juce::Identifier chainKey("Chain"), slotsKey("Slots"), uiModKey("AddConstUIMod"), modeKey("Mode");

    if (! TargetDataBase::initFromJSON(declaration) || ! hasRequiredProperty(declaration, chainKey))
        return false;

    index = (int) declaration[chainKey];
    auto* chain = getChain();

    if (chain == nullptr)
        return failWithMissing("Chain");

    auto* module = getTargetProcessor();
    chainMode = (int) chain->getMode();

    if (dynamic_cast<FilterEffect*>(module) != nullptr && index == 0)
        chainMode = filterFrequencyMode;

    auto* m = getMatrix();
    std::array<int, 3> numSlots = m->getNumModulationSlots();

    const auto slotsValue = declaration[slotsKey];

    // Three entries, in the order of Kind, replace the matrix's counts; an array of another length
    // is ignored and negative entries become 0. [2, 0, 1] asks for VS0, VS1 and EN0.
    if (auto* slots = slotsValue.getArray(); slots != nullptr && slots->size() == 3)
        for (int k = 0; k < 3; ++k)
            numSlots[(size_t) k] = juce::jmax(0, (int) slots->getUnchecked(k));

    if ((bool) declaration[uiModKey])
        uiModulator = getOrCreate(chain, "Constant", targetId + " UIMod");

    for (int kind = 0; kind < numKinds; ++kind)
        for (int i = 0; i < numSlots[(size_t) kind]; ++i)
            if (auto* r = getOrCreate(chain, receiverType(kind), targetId + slotNames[kind] + juce::String(i)))
                slotModulators[(size_t) kind].add(r);

    if (chainMode == filterFrequencyMode)
    {
        int mode = getValueModeIndex(declaration[modeKey].toString());

        if (mode == Undefined || mode == Default)
            mode = Scale;

        module->setInternalAttribute(filterBipolarIntensityAttribute, 1.0f);
        module->postUpdate();

        auto* bipolarChain = module->getChildProcessor(filterBipolarChain);

        for (int kind = 0; kind < numKinds; ++kind)
        {
            for (int i = 0; i < slotModulators[(size_t) kind].size(); ++i)
            {
                auto* r = getOrCreate(bipolarChain, receiverType(kind), targetId + addNames[kind] + juce::String(i));

                // A slot needs both receivers; without its additive one it stays a plain slot.
                addModes[(size_t) kind].add(r != nullptr ? mode : (int) Scale);
                // A missing receiver is stored as null instead of being left out: slotModulators,
                // addModes and addModulators have to keep the same length, as one index names the
                // slot in all three.
                addModulators[(size_t) kind].add(r);
            }
        }
    }

    // Comes after the receivers, because createPopupData adds the value setter only if it finds a
    // UI modulator or the filter mode.
    if (auto* c = getComponent())
        c->setModulationPopupData(createPopupData());

    if (auto* mc = m->getMainController())
        mc->getMainSynthChain()->sendChangeMessage();

    return true;
}

float Target::getDisplayValue() const
{
    auto* chain = getChain();

    if (chain == nullptr)
        return 0.0f;

    const float v = chain->getDisplayValue();

    switch (chainMode)
    {
        case Modulation::PitchMode:
        {
            // Zero has no finite logarithm, so the knob's own value is shown instead.
            if (v == 0.0f)
                return (float) range.convertTo0to1(baseValue, true);

            auto r = range;
            // The interval is cleared on a copy so that the display can move between the knob's
            // steps. The chain's output is a frequency ratio: 2 gives log2(2) * 12 = 12 semitones,
            // the position 1.0 in a range of -12 to 12.
            r.rng.interval = 0.0;
            return juce::jlimit(0.0f, 1.0f, (float) r.convertTo0to1(std::log2(v) * 12.0, true));
        }
        case Modulation::PanMode:
        {
            auto* p = getTargetProcessor();
            auto* owner = p != nullptr ? dynamic_cast<ModulatorSynth*>(p->getParentProcessorLink()) : nullptr;

            if (owner == nullptr && p != nullptr)
                owner = dynamic_cast<ModulatorSynth*>(Processor::getParentSynth(p));

            // Without active voices the chain's output is passed over and the base value is shown.
            if (owner != nullptr && owner->getNumActiveVoices() > 0)
                return juce::jlimit(0.0f, 1.0f, v);

            return (float) range.convertTo0to1(baseValue, true);
        }
        case filterFrequencyMode:
        {
            const float d = (float) range.convertTo0to1(baseValue, true);
            auto* p = getTargetProcessor();
            auto* bipolar = p != nullptr ? dynamic_cast<ModulatorChain*>(p->getChildProcessor(filterBipolarChain)) : nullptr;
            // A missing or inactive bipolar chain adds nothing. A knob position of 0.5, an
            // additive output of 0.2 and a chain output of 0.5 give (0.2 + 0.5) * 0.5 = 0.35.
            const float e = bipolar != nullptr && bipolar->isActive() ? bipolar->getDisplayValue() : 0.0f;
            return juce::jlimit(0.0f, 1.0f, (e + d) * v);
        }
        default:
        {
            // The remaining modes scale the component's current value, not baseValue: 0.8 at an
            // output of 0.5 shows 0.4. This product is not limited.
            auto* c = getComponent();
            return c != nullptr ? (float) (double) c->getValue() * v : v;
        }
    }
}

// Refuses a source that a visited receiver already holds, even if other slots are free.
bool Target::canConnect(const juce::String& sourceId) const
{
    auto* m = getMatrix();
    auto* source = m != nullptr ? m->getSourceModulator(sourceId) : nullptr;

    if (source == nullptr)
        return false;

    bool anyFree = false;

    const bool alreadyConnected = forEachModulator(source, [&](Modulator* r) {
        anyFree = anyFree || isFree(r);
        return isConnectedTo(r, source);
    });

    return ! alreadyConnected && anyFree;
}

bool Target::checkConnection(int sourceIndex, bool connected) const
{
    auto* m = getMatrix();
    const auto ids = m != nullptr ? m->getSourceIds() : juce::StringArray();

    if (! juce::isPositiveAndBelow(sourceIndex, ids.size()))
        return false;

    auto* source = m->getSourceModulator(ids[sourceIndex]);

    if (source == nullptr)
        return false;

    return forEachModulator(source, [&](Modulator* r) { return connected ? isConnectedTo(r, source) : isFree(r); });
}

// False means an unknown source, no free slot of its kind, or nothing to disconnect. The repaint
// and the connection event follow a change only: a chosen receiver that already holds the source
// answers true without either.
bool Target::setConnection(const juce::String& sourceId, bool connect)
{
    auto* m = getMatrix();
    auto* source = m != nullptr ? m->getSourceModulator(sourceId) : nullptr;

    if (source == nullptr)
        return false;

    Modulator* chosen = nullptr;

    forEachModulator(source, [&](Modulator* r) {
        const bool mine = isConnectedTo(r, source);

        if (connect ? (mine || isFree(r)) : mine)
        {
            chosen = r;
            return true;
        }

        return false;
    });

    if (chosen == nullptr)
        return false;

    if (connect)
    {
        if (isConnectedTo(chosen, source))
            return true;

        if (! asReceiver(chosen)->connectToGlobalModulator(getConnectionText(sourceId)))
            return false;

        requestRepaint();
        m->sendConnectionEvent(sourceId, targetId, ConnectionEvent::Add);
        return true;
    }

    asReceiver(chosen)->disconnect();
    requestRepaint();
    m->sendConnectionEvent(sourceId, targetId, ConnectionEvent::Delete);
    return true;
}

// Takes x in the slider's unit and stores the receiver's: 6 semitones become 0.5, a pan of 25
// becomes 0.25. For an additive receiver 0.5 is first raised to 50. False when the source is not
// connected here.
bool Target::setIntensity(const juce::String& sourceId, float x)
{
    auto* m = getMatrix();
    auto* receiver = m != nullptr ? findConnected(m->getSourceModulator(sourceId)) : nullptr;
    auto* mod = asModulation(receiver);

    if (mod == nullptr)
        return false;

    if (isAddModulator(receiver))
        x *= 100.0f;

    switch (mod->getMode())
    {
        case Modulation::GainMode:
        case Modulation::OffsetMode: mod->setIntensity(x); break;
        case Modulation::PitchMode: mod->setIntensity(x / 12.0f); break;
        case Modulation::PanMode: mod->setIntensity(x / 100.0f); break;
        default: break;
    }

    return true;
}

// Outside filter mode this only sets the polarity, taking every mode but Bipolar as unipolar, and
// is true only for a real change. In filter mode it can move the connection to the slot's other
// receiver, and is true once the slot is found.
bool Target::setValueMode(const juce::String& sourceId, int mode)
{
    auto* m = getMatrix();
    auto* source = m != nullptr ? m->getSourceModulator(sourceId) : nullptr;
    auto* receiver = findConnected(source);

    if (receiver == nullptr)
        return false;

    if (chainMode != filterFrequencyMode)
    {
        auto* mod = asModulation(receiver);

        if (mod == nullptr || mod->getMode() == Modulation::GainMode)
            return false;

        const bool bipolar = mode == Bipolar;

        if (mod->isBipolar() == bipolar)
            return false;

        mod->setIsBipolar(bipolar);
        return true;
    }

    for (int kind = 0; kind < numKinds; ++kind)
    {
        for (int i = 0; i < addModes[(size_t) kind].size(); ++i)
        {
            auto* slot = getSlotModulator(kind, i);
            auto* add = getAddModulator(kind, i);

            if (receiver != slot && receiver != add)
                continue;

            const int oldMode = addModes[(size_t) kind][i];
            Modulator* active = receiver;

            // Only a change between Scale and an additive mode swaps receivers; going from
            // Unipolar to Bipolar stays on the additive one. The old receiver is disconnected
            // before the new one is connected, so the source never sits on both halves of the
            // pair.
            if ((oldMode == Scale) != (mode == Scale) && slot != nullptr && add != nullptr)
            {
                active = mode == Scale ? slot : add;
                asReceiver(receiver)->disconnect();
                receiver->setBypassed(true, juce::sendNotificationAsync);
                asReceiver(active)->connectToGlobalModulator(getConnectionText(sourceId));
                active->setBypassed(false, juce::sendNotificationAsync);
            }

            // forEachModulator goes by this entry: if it didn't follow the swap, the receiver just
            // connected would not be visited and the connection would seem gone.
            addModes.at((size_t) kind).set(i, mode);

            if (mode != Scale)
                if (auto* mod = asModulation(active))
                    mod->setIsBipolar(mode == Bipolar);

            return true;
        }
    }

    return false;
}

// A gain chain reports Scale even without a connection. Where the mode belongs to the receiver,
// the Value property is left out until the source is connected.
juce::var Target::getValueModeData(const juce::String& sourceId) const
{
    juce::Array<juce::var> items;

    if (chainMode == Modulation::GainMode)
        items.add(getValueModeName(Scale));
    else if (chainMode == filterFrequencyMode)
        items.addArray({ getValueModeName(Scale), getValueModeName(Unipolar), getValueModeName(Bipolar) });
    else
        items.addArray({ getValueModeName(Unipolar), getValueModeName(Bipolar) });

    juce::var o(new juce::DynamicObject());
    o.getDynamicObject()->setProperty("items", items);

    auto* chain = getChain();
    const bool perReceiver = chainMode == filterFrequencyMode || (chain != nullptr && chain->getMode() != Modulation::GainMode);

    if (! perReceiver)
        o.getDynamicObject()->setProperty("Value", getValueModeName(Scale));
    else if (auto* m = getMatrix())
        if (auto* receiver = findConnected(m->getSourceModulator(sourceId)))
            o.getDynamicObject()->setProperty("Value", getModeNameOf(receiver));

    return o;
}

// The ranges have to fit the units of setIntensity and getDisplayedIntensity. Without a connection
// Value stays 0.
juce::var Target::getIntensitySliderData(const juce::String& sourceId) const
{
    scriptnode::ParameterRange r(0.0, 1.0);

    if (chainMode == Modulation::PitchMode)
    {
        auto* c = getComponent();
        r = scriptnode::ParameterRange(-12.0, 12.0, c != nullptr ? (double) c->getPropertyValue("stepSize") : 0.0);
    }
    else if (chainMode == Modulation::PanMode)
    {
        r = scriptnode::ParameterRange(-100.0, 100.0, 1.0);
    }

    juce::var o(new juce::DynamicObject());
    r.toDynamicObject(o, scriptnode::ParameterRange::ScriptScheme);
    auto* d = o.getDynamicObject();
    d->setProperty("defaultValue", 0);
    d->setProperty("Value", 0);

    if (auto* m = getMatrix())
    {
        if (auto* receiver = findConnected(m->getSourceModulator(sourceId)))
        {
            // Written after the range so that it sets the lower end: an additive receiver can also
            // pull the value down, so its slider reaches below 0.
            if (isAddModulator(receiver))
                d->setProperty("MinValue", -1);

            d->setProperty("Value", getDisplayedIntensity(receiver));
        }
    }

    return o;
}

// The visitor's false keeps the walk going through the active receivers of all kinds. Each goes
// back to intensity 1, or 0 for pan, so the next connection doesn't inherit the old amount. Unlike
// setConnection, this sends no connection events.
void Target::clearConnections()
{
    forEachModulator(nullptr, [](Modulator* r) {
        asReceiver(r)->disconnect();

        if (auto* mod = asModulation(r))
            mod->setIntensity(mod->getMode() == Modulation::PanMode ? 0.0f : 1.0f);

        return false;
    });

    requestRepaint();
}

// Brings the bypass flags in line with the connections and answers whether the source is
// connected. The first part looks after all slot pairs, whatever the source; the second visits
// only receivers of the source's kind.
bool Target::updateConnectionState(const juce::String& sourceId)
{
    if (chainMode == filterFrequencyMode)
    {
        for (int kind = 0; kind < numKinds; ++kind)
        {
            for (int i = 0; i < addModes[(size_t) kind].size(); ++i)
            {
                auto* inactive = addModes[(size_t) kind][i] == Scale ? getAddModulator(kind, i) : getSlotModulator(kind, i);

                if (inactive != nullptr && ! inactive->isBypassed())
                    inactive->setBypassed(true, juce::sendNotificationAsync);
            }
        }
    }

    auto* m = getMatrix();
    auto* source = m != nullptr ? m->getSourceModulator(sourceId) : nullptr;

    if (source == nullptr)
        return false;

    Modulator* firstEnvelope = slotModulators[EnvelopeKind].isEmpty() ? nullptr : getSlotModulator(EnvelopeKind, 0);
    bool connected = false;

    forEachModulator(source, [&](Modulator* r) {
        connected = connected || isConnectedTo(r, source);

        // The first envelope slot of a gain chain keeps the voices alive: it never sleeps.
        if (r == firstEnvelope)
        {
            auto* chainOfSlot = r->getParentProcessorLink();
            auto* synth = chainOfSlot != nullptr ? dynamic_cast<ModulatorSynth*>(chainOfSlot->getParentProcessorLink()) : nullptr;

            if (synth != nullptr && synth->getChildProcessor(1) == chainOfSlot)
                return false;
        }

        // isFree asks for any connection, not for this source, so a receiver that carries another
        // source stays awake. The comparison below saves a notification when nothing changes.
        const bool shouldBeBypassed = isFree(r);

        if (r->isBypassed() != shouldBeBypassed)
            r->setBypassed(shouldBeBypassed, juce::sendNotificationAsync);

        return false;
    });

    return connected;
}

// The intensity is listed in the slider's unit, as setIntensity takes it. In filter mode only the
// receiver in use is looked at, so a slot gives at most one entry. The inversion index comes from
// the voice start receiver for all kinds, so the three receiver types have to share it.
juce::var Target::getConnectionList() const
{
    juce::Array<juce::var> list;

    forEachModulator(nullptr, [&](Modulator* r) {
        auto* g = asReceiver(r);

        if (g != nullptr && g->isConnected())
            list.add(createConnectionObject(g->getOriginalModulator()->getId(), getModeNameOf(r), getDisplayedIntensity(r),
                                            r->getAttribute(GlobalVoiceStartModulator::Inverted)));

        return false;
    });

    return list;
}

bool Target::restoreConnection(const juce::var& connectionObject)
{
    const auto sourceId = connectionObject["Source"].toString();
    auto* m = getMatrix();
    auto* receiver = m != nullptr ? findConnected(m->getSourceModulator(sourceId)) : nullptr;

    if (receiver == nullptr)
        return false;

    // The mode goes first: it can move the connection to the other receiver of the pair, and
    // setIntensity has to find that one to store the amount in its unit.
    setValueMode(sourceId, getValueModeIndex(connectionObject["Mode"].toString()));
    setIntensity(sourceId, getIntensityValue(connectionObject));

    receiver->setInternalAttribute(GlobalVoiceStartModulator::Inverted, (float) (int) connectionObject["Inverted"]);
    receiver->postUpdate();
    return true;
}

ModulationPopupData::Ptr Target::createPopupData()
{
    auto d = TargetDataBase::createPopupData();

    if (uiModulator.get() != nullptr || chainMode == filterFrequencyMode)
    {
        // The widget may hold the popup data longer than the target lives; the weak reference
        // turns a late call into nothing.
        juce::WeakReference<TargetDataBase> self(this);

        d->valueSetter = [self](double knobValue) {
            if (auto* t = static_cast<ModulatorTargetData*>(self.get()))
                t->setBaseValue(knobValue);
        };
    }

    return d;
}

// getDisplayValue reads baseValue, so it is kept in all cases. A UI modulator takes the value as
// its intensity and ends the method; the filter's frequency is written only without one. A gain
// knob at 0.7 gives the intensity 0.3, a pitch knob at 6 gives 0.5 and a pan knob at 50 gives 0.5.
void Target::setBaseValue(double value)
{
    baseValue = (float) value;

    if (auto* ui = getUIModulator())
    {
        if (auto* mod = asModulation(ui))
        {
            switch (mod->getMode())
            {
                case Modulation::GainMode: mod->setIntensity(1.0f - (float) value); break;
                case Modulation::PitchMode: mod->setIntensity((float) value / 12.0f); break;
                case Modulation::PanMode: mod->setIntensity((float) value / 100.0f); break;
                case Modulation::OffsetMode: mod->setIntensity((float) value); break;
                default: break;
            }
        }

        return;
    }

    if (chainMode == filterFrequencyMode)
    {
        if (auto* p = getTargetProcessor())
        {
            p->setInternalAttribute(filterFrequencyAttribute, (float) value);
            p->postUpdate();
        }
    }
}
} // namespace mivo::ScriptingObjects

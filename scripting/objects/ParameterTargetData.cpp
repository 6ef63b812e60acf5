#include "scripting/objects/ParameterTargetData.h"

#include "modules/core/Processor.h"

namespace mivo::ScriptingObjects
{
using Matrix = ScriptModulationMatrix;
using Target = Matrix::ParameterTargetData;

Target::ParameterTargetData(ScriptModulationMatrix& m) : TargetDataBase(m) {}

Target::~ParameterTargetData()
{
    clearConnections();
}

bool Target::initFromJSON(const juce::var& declaration)
{
    static const juce::Identifier parameterKey("Parameter"), modeKey("Mode");

    if (! TargetDataBase::initFromJSON(declaration) || ! hasRequiredProperty(declaration, parameterKey))
        return false;

    const auto parameter = declaration[parameterKey];
    auto* p = getTargetProcessor();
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

ModulationPopupData::Ptr Target::createPopupData()
{
    auto d = TargetDataBase::createPopupData();
    juce::WeakReference<TargetDataBase> self(this);

    d->valueSetter = [self](double knobValue) {
        if (auto* t = static_cast<ParameterTargetData*>(self.get()))
            t->setBaseValue(knobValue);
    };

    return d;
}

void Target::setBaseValue(double knobValue)
{
    const double n = range.convertTo0to1(knobValue, true);
    baseValue = (float) n;
    normalisedBase.store(n);
    updateValue(true);
}

float Target::getDisplayValue() const
{
    auto* p = getTargetProcessor();
    return p != nullptr ? (float) range.convertTo0to1(p->getAttribute(index), true) : 0.0f;
}

int Target::getEffectiveMode(const ParameterTargetCable& c) const noexcept
{
    const int mode = c.valueMode.load();
    return (mode == Default || mode == Undefined) ? defaultValueMode : mode;
}

bool Target::mixAndWrite()
{
    double v = normalisedBase.load();

    for (auto* c : cables)
    {
        const double cv = c->cableValue.load();
        const double h = c->inverted.load() ? 1.0 - cv : cv;
        const double f = c->intensity.load();

        // A scaling connection scales what the connections before it made.
        switch (getEffectiveMode(*c))
        {
            case Scale: v = v * (f * h + (1.0 - f)); break;
            case Unipolar: v = juce::jlimit(0.0, 1.0, f * h + v); break;
            case Bipolar: v = juce::jlimit(0.0, 1.0, 2.0 * f * (h - 0.5) + v); break;
            default: break;
        }
    }

    const double p = range.convertFrom0to1(v, true);

    if (p == (double) lastSentValue)
        return false;

    lastSentValue = (float) p;

    if (auto* module = getTargetProcessor())
    {
        module->setInternalAttribute(index, (float) p);
        module->postUpdate();
    }

    return true;
}

void Target::updateValue(bool repaint)
{
    bool written = false;

    do
    {
        const juce::SpinLock::ScopedTryLockType sl(listLock);

        if (! sl.isLocked())
        {
            // The holder mixes again once it lets go (see withList).
            updatePending.store(true);
            return;
        }

        updatePending.store(false);
        written = mixAndWrite() || written;
    } while (updatePending.load());

    if (written && repaint)
        requestRepaint();
}

Matrix::ParameterTargetCable* Target::findUnlocked(const juce::String& sourceId) const
{
    for (auto* c : cables)
        if (c->sourceId == sourceId)
            return c;

    return nullptr;
}

Matrix::ParameterTargetCable::Ptr Target::find(const juce::String& sourceId) const
{
    return withList([&]() { return ParameterTargetCable::Ptr(findUnlocked(sourceId)); });
}

int Target::getNumConnections() const
{
    return withList([&]() { return cables.size(); });
}

bool Target::canConnect(const juce::String& sourceId) const
{
    return find(sourceId) == nullptr;
}

bool Target::checkConnection(int sourceIndex, bool connected) const
{
    if (! connected)
        return true;

    auto* m = getMatrix();
    const auto ids = m != nullptr ? m->getSourceIds() : juce::StringArray();
    return juce::isPositiveAndBelow(sourceIndex, ids.size()) && find(ids[sourceIndex]) != nullptr;
}

bool Target::updateConnectionState(const juce::String& sourceId)
{
    return find(sourceId) != nullptr;
}

bool Target::setConnection(const juce::String& sourceId, bool connect)
{
    auto* m = getMatrix();
    auto* cable = m != nullptr ? m->getSourceCable(sourceId) : nullptr;

    if (connect)
    {
        if (find(sourceId) != nullptr)
            return true;

        if (cable == nullptr)
            return false;

        ParameterTargetCable::Ptr c = new ParameterTargetCable(*this, sourceId);

        withList([&]() { cables.add(c); });

        cable->addTarget(c.get());
        m->sendConnectionEvent(sourceId, targetId, ConnectionEvent::Add);
        updateValue(true);
        return true;
    }

    if (auto c = find(sourceId))
    {
        // Off the cable first: once removeTarget returns no sender is inside the connection.
        if (cable != nullptr)
            cable->removeTarget(c.get());

        withList([&]() { cables.removeObject(c.get()); });

        requestRepaint();

        if (m != nullptr)
            m->sendConnectionEvent(sourceId, targetId, ConnectionEvent::Delete);
    }

    updateValue(true);
    return true;
}

bool Target::setIntensity(const juce::String& sourceId, float value)
{
    auto c = find(sourceId);

    if (c == nullptr)
        return false;

    c->intensity.store(value);
    updateValue(true);
    return true;
}

bool Target::setValueMode(const juce::String& sourceId, int mode)
{
    auto c = find(sourceId);

    if (c == nullptr || c->valueMode.load() == mode)
        return false;

    c->valueMode.store(mode);
    updateValue(true);
    return true;
}

void Target::clearConnections()
{
    juce::ReferenceCountedArray<ParameterTargetCable> removed;

    withList([&]() { removed.swapWith(cables); });

    auto* m = getMatrix();

    for (auto* c : removed)
        if (auto* cable = m != nullptr ? m->getSourceCable(c->sourceId) : nullptr)
            cable->removeTarget(c);

    // What is still on a cable (its source has gone from the matrix) leaves in its destructor.
    removed.clear();
    requestRepaint();
}

juce::var Target::getIntensitySliderData(const juce::String& sourceId) const
{
    const auto c = find(sourceId);
    const int mode = c != nullptr ? getEffectiveMode(*c) : defaultValueMode;
    const bool twoSided = c != nullptr ? (mode == Unipolar || mode == Bipolar) : mode == Bipolar;

    juce::var o(new juce::DynamicObject());
    scriptnode::ParameterRange(twoSided ? -1.0 : 0.0, 1.0).toDynamicObject(o, scriptnode::ParameterRange::ScriptScheme);
    o.getDynamicObject()->setProperty("Value", c != nullptr ? c->intensity.load() : 0.0);
    o.getDynamicObject()->setProperty("defaultValue", 0);
    return o;
}

juce::var Target::getValueModeData(const juce::String& sourceId) const
{
    juce::var o(new juce::DynamicObject());
    juce::Array<juce::var> items;

    for (int mode = Default; mode <= Bipolar; ++mode)
        items.add(getValueModeName(mode));

    o.getDynamicObject()->setProperty("items", items);

    if (auto c = find(sourceId))
        o.getDynamicObject()->setProperty("Value", getValueModeName(c->valueMode.load()));

    return o;
}

juce::var Target::getConnectionList() const
{
    juce::Array<juce::var> list;

    withList([&]() {
        for (auto* c : cables)
            list.add(createConnectionObject(c->sourceId, getValueModeName(getEffectiveMode(*c)), c->intensity.load(), c->inverted.load()));
    });

    return list;
}

bool Target::restoreConnection(const juce::var& connectionObject)
{
    auto c = find(connectionObject["Source"].toString());

    if (c == nullptr)
        return false;

    c->intensity.store(getIntensityValue(connectionObject));
    c->inverted.store((bool) connectionObject.getProperty("Inverted", false));
    const auto mode = connectionObject.getProperty("Mode", juce::var());
    c->valueMode.store(mode.isVoid() ? (int) Default : getValueModeIndex(mode.toString()));
    updateValue(true);
    return true;
}
} // namespace mivo::ScriptingObjects

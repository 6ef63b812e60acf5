#include "toolkit/mixins/EngineMixins.h"

namespace mivo
{
void SampleMapListenerList::addListener(SampleMapListener* l)
{
    const juce::ScopedLock sl(lock);

    if (l != nullptr && ! listeners.contains(l))
        listeners.add(l);
}

void SampleMapListenerList::removeListener(SampleMapListener* l)
{
    const juce::ScopedLock sl(lock);
    listeners.removeAllInstancesOf(l);
}

juce::Array<SampleMapListener*> SampleMapListenerList::getListeners() const
{
    juce::Array<SampleMapListener*> result;
    const juce::ScopedLock sl(lock);

    for (const auto& ref : listeners)
        result.add(ref.get());

    return result;
}

juce::var ObjectWithDefaultProperties::exportProperties() const
{
    auto* o = new juce::DynamicObject();

    for (int i = 0; i < getNumProperties(); ++i)
        o->setProperty(getPropertyId(i), getPropertyValue(i));

    return juce::var(o);
}

void ObjectWithDefaultProperties::importProperties(const juce::var& object)
{
    for (int i = 0; i < getNumProperties(); ++i)
    {
        const auto id = getPropertyId(i);

        if (id.isValid() && object.hasProperty(id) && i < values.size())
            values.set(i, object.getProperty(id, {}));
    }
}

juce::var ObjectWithDefaultProperties::getDefaultValue(int index) const
{
    return juce::isPositiveAndBelow(index, defaults.size()) ? defaults.getReference(index).value : juce::var();
}

juce::Identifier ObjectWithDefaultProperties::getPropertyId(int index) const
{
    return juce::isPositiveAndBelow(index, defaults.size()) ? defaults.getReference(index).id : juce::Identifier();
}

void ObjectWithDefaultProperties::setDefaultValue(const juce::Identifier& id, const juce::var& value)
{
    for (int i = 0; i < defaults.size(); ++i)
    {
        if (defaults.getReference(i).id == id)
        {
            defaults.getReference(i).value = value;
            return;
        }
    }

    defaults.add({ id, value });
    values.add(value);
}

juce::var ObjectWithDefaultProperties::getPropertyValue(int index) const
{
    return juce::isPositiveAndBelow(index, values.size()) ? values[index] : getDefaultValue(index);
}
} // namespace mivo

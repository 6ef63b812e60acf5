/*
 * Moves numbered properties between a list of juce::Value objects and a JSON object, which holds
 * only what differs from the defaults. The index ties everything together: entry i of the defaults
 * names the property whose current value is entry i of the value list.
 */
#include "toolkit/mixins/ObjectWithDefaultProperties.h"

namespace mivo
{
juce::var ObjectWithDefaultProperties::exportProperties() const
{
    juce::var object(new juce::DynamicObject());

    for (int i = 0; i < getNumProperties(); ++i)
        writeProperty(object, i, getPropertyValue(i), getDefaultValue(i));

    return object;
}

void ObjectWithDefaultProperties::importProperties(const juce::var& object)
{
    // Writing through setValue changes the source that other Value objects may share. Defaults
    // without an entry in the value list are skipped.
    for (int i = 0; i < getNumProperties(); ++i)
        if (i < values.size())
            values.getReference(i).setValue(readProperty(object, i));
}

juce::var ObjectWithDefaultProperties::getDefaultValue(int index) const
{
    if (juce::isPositiveAndBelow(index, defaultValues.size()))
        return *defaultValues.getVarPointerAt(index);

    return juce::var::undefined();
}

juce::Identifier ObjectWithDefaultProperties::getPropertyId(int index) const
{
    return juce::isPositiveAndBelow(index, defaultValues.size()) ? defaultValues.getName(index) : juce::Identifier();
}

juce::var ObjectWithDefaultProperties::readProperty(const juce::var& object, int index) const
{
    const auto id = getPropertyId(index);

    // One look-up: large layouts read every property of every panel.
    if (auto* o = object.getDynamicObject(); o != nullptr && id.isValid())
        if (auto* v = o->getProperties().getVarPointer(id))
            return *v;

    return getDefaultValue(index);
}

void ObjectWithDefaultProperties::writeProperty(juce::var& object, int index, const juce::var& value,
                                                const juce::var& defaultValue) const
{
    auto* o = object.getDynamicObject();
    const auto id = getPropertyId(index);

    if (o == nullptr || ! id.isValid())
        return;

    // A void or undefined default counts as none, and the value is then written whatever it is.
    const bool hasDefault = ! defaultValue.isVoid() && ! defaultValue.isUndefined();

    if (hasDefault && value == defaultValue)
        return;

    o->setProperty(id, value);
}

void ObjectWithDefaultProperties::setDefaultValues(const juce::NamedValueSet& newDefaults)
{
    defaultValues = newDefaults;
    defaultsInitialised = true;
}

void ObjectWithDefaultProperties::setValueList(const juce::Array<juce::Value>& newValues)
{
    // Clearing the list first would also empty the argument if both were the same array.
    if (&newValues == &values)
        return;

    values.clearQuick();

    for (const auto& v : newValues)
        values.add(juce::Value(v)); // shares v's source
}

void ObjectWithDefaultProperties::setDefaultValue(const juce::Identifier& id, const juce::var& value)
{
    if (defaultValues.contains(id))
    {
        defaultValues.set(id, value);
        return;
    }

    // Both lists grow together, so the new property has one index in both as long as they were
    // equally long before.
    defaultValues.set(id, value);
    values.add(juce::Value(value));
    defaultsInitialised = true;
}

juce::var ObjectWithDefaultProperties::getPropertyValue(int index) const
{
    return juce::isPositiveAndBelow(index, values.size()) ? values.getReference(index).getValue() : getDefaultValue(index);
}

juce::Colour ObjectWithDefaultProperties::getColour(const juce::Value& v)
{
    // Going through 64 bits keeps opaque colours, which exceed a signed int: 4294901760 and -65536
    // both become 0xFFFF0000.
    return juce::Colour((juce::uint32) (juce::int64) v.getValue());
}
} // namespace mivo

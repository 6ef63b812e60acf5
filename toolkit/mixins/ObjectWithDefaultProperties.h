#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** A numbered list of named properties with default values, stored in a JSON object that
    leaves out every property still at its default (tile layouts and small settings objects).

    A subclass either keeps its values in the base's value list, or overrides the virtual
    operations and moves its own members in and out with readProperty and writeProperty.
*/
class ObjectWithDefaultProperties
{
public:
    virtual ~ObjectWithDefaultProperties() = default;

    /** A new object with every property that differs from its default. */
    virtual juce::var exportProperties() const;

    /** Every property from the object; one that is missing (or no object) takes its default. */
    virtual void importProperties(const juce::var& object);

    /** Undefined for an index outside the list. */
    virtual juce::var getDefaultValue(int index) const;
    virtual int getNumProperties() const { return defaultValues.size(); }

    /** Empty for an index outside the list. */
    virtual juce::Identifier getPropertyId(int index) const;

    /** The property of that index in the object, else its default. */
    juce::var readProperty(const juce::var& object, int index) const;

    /** Sets the property of that index in the object unless the value equals a given default;
        nothing is written into a value that is not an object. */
    void writeProperty(juce::var& object, int index, const juce::var& value, const juce::var& defaultValue) const;

    /** Replaces the defaults (in property-index order). */
    void setDefaultValues(const juce::NamedValueSet& newDefaults);

    /** Replaces the value list with values that share the given values' sources. */
    void setValueList(const juce::Array<juce::Value>& newValues);

    /** Appends a property with its default (or changes the default of one that exists) and
        gives it a value of its own. */
    void setDefaultValue(const juce::Identifier& id, const juce::var& value);

    /** The current value of the property (its default when it has no value). */
    juce::var getPropertyValue(int index) const;

    /** A colour property: stored as the integer of its 32-bit ARGB value. */
    static juce::Colour getColour(const juce::Value& v);

    bool areDefaultsInitialised() const noexcept { return defaultsInitialised; }

private:
    juce::NamedValueSet defaultValues;
    juce::Array<juce::Value> values;
    bool defaultsInitialised = false;
};
} // namespace mivo

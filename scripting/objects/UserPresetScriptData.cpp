/*
 * Turns a preset's value tree into a plain object that a script can edit, and writes the edited
 * object back into a copy of the tree. Both directions find the list of controls through
 * findContent, so the rest of the code need not care how deep the list sits. The subtrees named in
 * stateIds travel beside that list as converted objects. Use the same expandPackedValues for both
 * directions, since it decides whether "data" is unpacked on the way out and packed again on the
 * way in.
 */
#include "scripting/objects/UserPresetScriptData.h"

#include "toolkit/identifiers/EngineIdentifiers.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

namespace mivo::UserPresetScriptData
{
namespace
{
const juce::Identifier controlDataId = IdentifierTable::get("ControlData");
const juce::Identifier interfaceDataId = IdentifierTable::get("InterfaceData");
const juce::Identifier contentId = IdentifierTable::get("Content");
const juce::Identifier controlId = IdentifierTable::get("Control");
const juce::Identifier versionId = IdentifierTable::get("Version");
const juce::Identifier valueId = IdentifierTable::get("value");
const juce::Identifier dataId = IdentifierTable::get("data");

constexpr const char* jsonPrefix = "JSON";

// The order counts: scriptObjectToPreset appends the states to the root in this sequence.
const juce::Identifier* stateIds[] = { &UserPresetStateIds::Modules, &UserPresetStateIds::MidiAutomation,
                                       &UserPresetStateIds::MPEData };

bool isStateForm(const juce::ValueTree& preset)
{
    return preset.hasType(controlDataId);
}

juce::ValueTree findContent(const juce::ValueTree& preset)
{
    // A missing level needs no check: asking an invalid tree for a child gives another invalid
    // tree, which callers see as no content.
    if (isStateForm(preset))
        return preset.getChildWithName(interfaceDataId).getChildWithName(contentId);

    return preset.getChildWithName(contentId);
}

// "JSON[1,2]" loses its four-character prefix and "[1,2]" is parsed into an array, while "0.5"
// comes back unchanged. Text with the prefix that fails to parse becomes undefined, not the raw
// text.
juce::var expandValue(const juce::var& stored)
{
    if (! stored.isString())
        return stored;

    const auto text = stored.toString();

    if (! text.startsWith(jsonPrefix))
        return stored;

    juce::var parsed;

    // Preset text from outside: JUCE's parser alone overflows on integers beyond 64 bits.
    if (CheckedText::parseJson(text.substring(4), parsed).failed())
        return juce::var::undefined();

    return parsed;
}
} // namespace

juce::var presetToScriptObject(const juce::ValueTree& storedPreset, bool expandPackedValues)
{
    // A preset from outside may hold NaN or infinite numbers: JUCE's printing of them as text
    // converts them to an int, and the script would see them too.
    const auto preset = ValueTreeConverters::withFiniteNumbers(storedPreset);

    auto* object = new juce::DynamicObject();
    // Takes ownership of the new object at once, so the reference count frees it.
    juce::var result(object);

    if (preset.hasProperty(versionId))
        object->setProperty("version", preset[versionId].toString());
    else
        object->setProperty("version", isStateForm(preset) ? "0.0.0" : "");

    juce::Array<juce::var> content;

    for (const auto& child : findContent(preset))
    {
        auto* control = new juce::DynamicObject();

        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto id = child.getPropertyName(i);
            auto value = child[id];

            if (expandPackedValues && id == valueId)
                value = expandValue(value);
            else if (expandPackedValues && id == dataId)
                value = ValueTreeConverters::convertStringToComplexData(value.toString(), child);

            control->setProperty(id, value);
        }

        content.add(juce::var(control));
    }

    object->setProperty(contentId, content);

    for (auto* id : stateIds)
        object->setProperty(*id, ValueTreeConverters::valueTreeToVar(preset.getChildWithName(*id)));

    return result;
}

juce::ValueTree scriptObjectToPreset(const juce::ValueTree& preset, const juce::var& object, bool expandPackedValues)
{
    if (object.getDynamicObject() == nullptr)
        return preset;

    auto copy = preset.createCopy();
    auto content = findContent(copy);

    if (content.isValid())
    {
        // The controls are rebuilt, not merged: one that the script took out of the list is gone,
        // and a "Content" that is no array leaves the list empty.
        content.removeAllChildren(nullptr);

        if (auto* list = object[contentId].getArray())
        {
            for (const auto& element : *list)
            {
                // An element that is no object still adds an empty control, so the later ones keep
                // their positions.
                juce::ValueTree control(controlId);

                if (auto* o = element.getDynamicObject())
                {
                    for (const auto& p : o->getProperties())
                    {
                        auto value = p.value;

                        // Objects and arrays are packed whatever expandPackedValues says. JUCE
                        // ends its lines with "\r\n", so removing "\r" leaves plain line feeds in
                        // the stored text.
                        if (p.name == valueId && (value.isObject() || value.isArray()))
                            value = jsonPrefix + juce::JSON::toString(value, false, 15).removeCharacters("\r");
                        else if (expandPackedValues && p.name == dataId)
                            value = ValueTreeConverters::convertComplexDataToString(value, control);

                        control.setProperty(p.name, value, nullptr);
                    }
                }

                content.appendChild(control, nullptr);
            }
        }
    }

    for (auto* id : stateIds)
    {
        auto old = copy.getChildWithName(*id);

        if (old.isValid())
            copy.removeChild(old, nullptr);
    }

    for (auto* id : stateIds)
        copy.appendChild(ValueTreeConverters::varToValueTree(object, *id, true), nullptr);

    return copy;
}
} // namespace mivo::UserPresetScriptData

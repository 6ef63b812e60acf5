#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** Conversions between script values and value trees, and the one-line base-64 text of a tree.

    API objects, the interface content and user presets store script data in the engine's
    value-tree state through these; all are stateless. Objects that contain themselves are cut
    where the cycle closes, and nesting is bounded, so script data can never recurse without end.
*/
namespace ValueTreeConverters
{
/** The generic tree form of a script value; an array gives the list tree of that type. */
juce::ValueTree convertVarToValueTree(const juce::var& value, const juce::Identifier& type);

/** The script value read from the generic form: an object, or an array for a list tree. */
juce::var convertValueTreeToDynamicObject(const juce::ValueTree& tree);

/** Reads a tree in the generic form into the value (which becomes an array for a list tree). */
void fillVarFromTree(juce::var& value, const juce::ValueTree& tree);

/** Adds an object's plain properties and its object and array members as children. */
void addObjectToTree(juce::ValueTree& tree, const juce::var& object);

/** Appends the list tree of the array, named name, to the parent. */
void addArrayToTree(juce::ValueTree& parent, const juce::Identifier& name, const juce::var& array);

/** The value, or the number its text stands for when it is a string that looks like one. */
juce::var convertNumericString(const juce::var& value);

/** True for a tree read as a list: no properties, and either one child of its own type or
    two or more children that all share one type. */
bool isArrayTree(const juce::ValueTree& tree);

/** The base-64 text of the zlib-compressed binary form of the tree. */
juce::String convertValueTreeToBase64(const juce::ValueTree& tree);

/** The tree of a base-64 text; invalid when the text is malformed, claims more bytes than it
    carries or does not hold a complete compressed tree. */
juce::ValueTree convertBase64ToValueTree(const juce::String& text);

/** The base-64 text of convertVarToValueTree's result. */
juce::String convertDynamicObjectToBase64(const juce::var& value, const juce::Identifier& type);

/** The script value of a base-64 text; an empty object when the text is not a valid tree. */
juce::var convertBase64ToDynamicObject(const juce::String& text);

/** A tree of the type with one child of childType per array element, holding the element's properties. */
juce::ValueTree convertArrayOfObjectsToValueTree(const juce::var& array, const juce::Identifier& type,
                                                 const juce::Identifier& childType);

/** One new object per child of the tree, holding the child's properties. */
juce::var convertValueTreeToArrayOfObjects(const juce::ValueTree& tree);

/** Sets every property of the tree on the object. */
void copyPropertiesToObject(const juce::ValueTree& tree, const juce::var& object);

/** Sets every property of the object on the tree, leaving arrays out when skipArrays is set. */
void copyPropertiesToTree(juce::ValueTree& tree, const juce::var& object, bool skipArrays);

/** The "ContentProperties" / "Component" tree of the interface content's JSON form. */
juce::ValueTree convertJSONToComponentTree(const juce::var& json);

/** The "Node" tree (with "Nodes" and "Parameters" children) of a DSP network's JSON form. */
juce::ValueTree convertJsonToNodeTree(const juce::var& json);

/** The stored "data" text of a component, by the component tree's "type": table points as lists
    of [x, y, curve], slider-pack values as numbers, an audio waveform's reference as a list of
    one text. Other types, and texts that are no such data, give undefined. */
juce::var convertStringToComplexData(const juce::String& text, const juce::ValueTree& component);

/** The reverse: a list packed into the stored text of the component's type; an empty text for a
    value that is no list or a type without a packed form. */
juce::String convertComplexDataToString(const juce::var& value, const juce::ValueTree& component);
} // namespace ValueTreeConverters
} // namespace mivo

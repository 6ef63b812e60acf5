#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace mivo
{
/** Conversions between value trees and script values, the one-line base-64 text of a tree,
    and walks over value trees; all are stateless.

    Two script forms: the schema-free one (valueTreeToVar, varToValueTree: properties become keys,
    children become keys named after their type, and children that all share one type become
    "ChildId" plus a "Children" array), and the generic one that API objects, the interface content
    and user presets store script data in (convertVarToValueTree and the functions after it).
    Objects that contain themselves are cut where the cycle closes, and nesting is bounded, so
    script data can never recurse without end.
*/
namespace ValueTreeConverters
{
/** The script object form of a tree; an invalid tree gives an empty object. */
juce::var valueTreeToVar(const juce::ValueTree& tree);

/** Builds a tree of the given type from a script object. With useNamedChild, the value's
    property named `type` is converted instead. A value that is not an object gives an empty tree.
    Objects that contain themselves are cut where the cycle closes. */
juce::ValueTree varToValueTree(const juce::var& value, const juce::Identifier& type, bool useNamedChild);

/** Visits the tree and then its descendants depth-first; stops as soon as the visitor returns true
    and reports whether it did. The visitor may change the tree it is given. */
bool forEachTree(const juce::ValueTree& tree, const std::function<bool(juce::ValueTree&)>& visitor);

/** True when tree is other or lies anywhere below it; false for an invalid tree. */
bool isSameOrDescendantOf(const juce::ValueTree& tree, const juce::ValueTree& other);

/** The tree with 0 wherever a property holds a NaN or an infinity: the tree itself when it has
    none, else a deep copy. JUCE's text writers convert a NaN to int, and an infinity would be
    read back as one. */
juce::ValueTree withFiniteNumbers(const juce::ValueTree& tree);

/** The XML form of withFiniteNumbers(tree); every tree our code writes as text goes through it.
    Arrays and objects become their JSON text, functions are left out; null for an invalid tree
    and for one whose type or property names are no XML names. */
std::unique_ptr<juce::XmlElement> createFiniteXml(const juce::ValueTree& tree);

// The generic script form ---------------------------------------------------------------------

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

/** The tree as its binary stream, zlib-compressed at level 9, in JUCE's base-64 text: the text
    form of module states and of script data. */
juce::String convertValueTreeToBase64(const juce::ValueTree& tree);

/** The tree of a base-64 text; invalid when the text is malformed, claims more bytes than it
    carries, is larger than ValueTreeBase64::maxStateBytes or does not hold a complete compressed tree. */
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

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace mivo
{
/** Conversions between value trees and script values, and walks over value trees.

    The script form is schema-free: properties become keys, children become keys named after
    their type, and children that all share one type become "ChildId" plus a "Children" array.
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
} // namespace ValueTreeConverters
} // namespace mivo

#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** Helpers that several script API classes share: a value's text and equality as the script
    language has them, the saved value of an interface component as text by the component's type,
    the "ControlData" test and the names of indexed debug entries. */
namespace ScriptValueHelpers
{
/** The text of a value wherever scripts join, compare, print or convert it: a NaN as "NaN" and the
    infinities as "Infinity" and "-Infinity" (juce::var's own text casts them to int first, which
    is undefined), everything else as juce::var writes it. */
juce::String toText(const juce::var& value);

/** juce::var's ==, but a text and a NaN or infinite number compare by the number's text above
    (juce::var's own comparison writes the number as juce::var does). */
bool areEqual(const juce::var& a, const juce::var& b);

/** The text form of a component's value, chosen by the tree's "type"; empty for a value that is
    not an array or a type without a text form. */
juce::String componentValueToString(const juce::var& value, const juce::ValueTree& componentTree);

/** The value that a component's text stands for, chosen by the tree's "type"; void for an empty
    text or a type without a text form. */
juce::var componentValueFromString(const juce::String& text, const juce::ValueTree& componentTree);

/** True when the tree's type is "ControlData". */
bool isControlDataTree(const juce::ValueTree& tree);

/** The name "%PARENT%[index]" of the debug entry of a list element. */
juce::Identifier makeIndexedChildId(int index);

/** The names of the global script objects ("Engine" ... "Date"), which the debugger and the
    autocompletion treat as globals. */
juce::Array<juce::Identifier> getGlobalApiClassNames();
} // namespace ScriptValueHelpers
} // namespace mivo

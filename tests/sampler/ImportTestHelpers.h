#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo::test
{
/** "Name=value" pairs of a node's properties in their stored order, space separated: one text
    shows names, values and order at once. */
inline juce::String describeProperties (const juce::ValueTree& node)
{
    juce::StringArray parts;

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto id = node.getPropertyName (i);
        parts.add (id.toString() + "=" + node[id].toString());
    }

    return parts.joinIntoString (" ");
}
} // namespace mivo::test

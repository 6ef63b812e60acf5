/*
 * Resolves a node's colour by walking up its value tree, decoding each stored value until one has
 * non-zero alpha.
 */
#include "dsp_network/network/NodeColours.h"

#include "dsp_network/network/GraphIds.h"

namespace scriptnode
{
juce::uint32 getColourFromVar (const juce::var& v)
{
    // Negative integers keep their low 32 bits, so -1 becomes 0xFFFFFFFF.
    if (v.isInt() || v.isInt64())
        return (juce::uint32) (juce::int64) v;

    if (v.isString())
    {
        auto text = v.toString().trim();

        if (text.startsWithIgnoreCase ("0x"))
            text = text.substring (2);

        if (text.isEmpty() || ! text.containsOnly ("0123456789abcdefABCDEF"))
            return 0;

        return (juce::uint32) text.getHexValue64();
    }

    return 0;
}

juce::uint32 findNodeColour (juce::ValueTree tree)
{
    while (tree.isValid() && tree.getParent().isValid())
    {
        if (tree.hasProperty (GraphIds::NodeColour))
        {
            const auto c = getColourFromVar (tree[GraphIds::NodeColour]);

            // Six-digit text such as "112233" decodes to alpha 0, so the search moves on to the
            // parent.
            if ((c >> 24) != 0)
                return c;
        }

        tree = tree.getParent();
    }

    return 0;
}
} // namespace scriptnode

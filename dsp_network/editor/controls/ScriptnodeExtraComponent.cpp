/*
 * Looks up the header colour of the node box around an editor, and falls back to the caller's
 * default when there is no box or the colour's alpha byte is zero.
 */
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"

#include "dsp_network/editor/nodes/NodeComponent.h"

namespace scriptnode
{
juce::Colour getNodeColourOf (const juce::Component& editor, juce::Colour defaultColour)
{
    if (auto* nc = editor.findParentComponentOfClass<NodeComponent>())
        if ((nc->header.getColour() >> 24) != 0)
            return juce::Colour (nc->header.getColour());

    return defaultColour;
}
} // namespace scriptnode

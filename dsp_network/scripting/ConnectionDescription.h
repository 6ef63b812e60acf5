#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace scriptnode
{
class NodeBase;

/** How scripts and drag-and-drop name a connection source: the text "NodeId.ParameterId", or an
    object {"ID", "ParameterId", "Automated"} with "SwitchTarget" true when "ParameterId" is the
    index of an output slot. */
struct ConnectionDescription
{
    /** {"Automated": automated, "ID": nodeId, "ParameterId": parameterId}. */
    static juce::var create (const juce::String& nodeId, const juce::String& parameterId, bool automated);

    /** The text before the first "." (all of it without one), or the object's "ID". */
    static juce::String getNodeId (const juce::var& description);
    /** The text after the first "." (empty without one), or the object's "ParameterId". */
    static juce::String getParameterId (const juce::var& description);

    /** The list tree a bypass connection from the described source goes into: an output slot of
        the source ("SwitchTarget"), or a container's parameter (created when its "Parameters"
        list is missing); invalid for anything else. */
    static juce::ValueTree getBypassTarget (NodeBase* node, const juce::var& description);
};
} // namespace scriptnode

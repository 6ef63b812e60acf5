/*
 * Translates between the two spellings of a connection source and the tree a bypass connection
 * belongs in. Both getters accept text or an object, so getBypassTarget handles either form the
 * same way until it looks for the slot flag.
 */
#include "dsp_network/scripting/ConnectionDescription.h"

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
// No "SwitchTarget" is set, so getBypassTarget reads the result as a container parameter, not a
// slot.
juce::var ConnectionDescription::create (const juce::String& nodeId, const juce::String& parameterId, bool automated)
{
    auto* o = new juce::DynamicObject();
    o->setProperty (GraphIds::Automated, automated);
    o->setProperty (GraphIds::ID, nodeId);
    o->setProperty (GraphIds::ParameterId, parameterId);
    return juce::var (o);
}

juce::String ConnectionDescription::getNodeId (const juce::var& description)
{
    if (description.isString())
        return description.toString().upToFirstOccurrenceOf (".", false, false);

    return description[GraphIds::ID].toString();
}

juce::String ConnectionDescription::getParameterId (const juce::var& description)
{
    // Only the first dot splits: "a.b.c" gives node "a" and parameter "b.c".
    if (description.isString())
        return description.toString().fromFirstOccurrenceOf (".", false, false);

    return description[GraphIds::ParameterId].toString();
}

juce::ValueTree ConnectionDescription::getBypassTarget (NodeBase* node, const juce::var& description)
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (network == nullptr)
        return {};

    auto* source = network->getNodeWithId (getNodeId (description));
    const auto parameterId = getParameterId (description);

    if (source == nullptr)
        return {};

    // Text descriptions never name a slot. At most nine digits are accepted, so the index (up to
    // 999999999) fits an int; an index past the last slot yields an invalid tree from getChild.
    if (description.isObject() && (bool) description[GraphIds::SwitchTarget])
    {
        // The index must be a whole number: "1x" names no slot.
        if (! parameterId.containsOnly ("0123456789") || parameterId.isEmpty() || parameterId.length() > 9)
            return {};

        return source->getValueTree().getChildWithName (GraphIds::SwitchTargets).getChild (parameterId.getIntValue());
    }

    if (dynamic_cast<NodeContainer*> (source) != nullptr)
        return source->getParameterTree().getChildWithProperty (GraphIds::ID, parameterId);

    return {};
}
} // namespace scriptnode

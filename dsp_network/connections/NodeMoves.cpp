/*
 * Moves a node to another container, or to another place in its own list, as an undoable removal
 * followed by an insertion. Everything that can fail is checked before the first edit, so a failed
 * move leaves the tree as it was.
 */
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
juce::Result NodeBase::setParent (const juce::var& parentNode, int indexInParent)
{
    auto* network = getRootNetwork();

    if (network == nullptr)
        return juce::Result::fail ("Parent of DSP Network is deleted");

    const auto text = parentNode.isObject() ? juce::String() : parentNode.toString();
    auto previousList = nodeTree.getParent();
    juce::ValueTree targetList;

    if (! previousList.hasType (GraphIds::Nodes))
        return juce::Result::fail ("parent node " + text + " not found.");

    if (! parentNode.isObject() && text.isEmpty())
    {
        targetList = previousList;
    }
    else
    {
        auto* target = dynamic_cast<NodeBase*> (network->getNodeFromVar (parentNode).getObject());
        auto* container = dynamic_cast<NodeContainer*> (target);

        // Checked before anything is removed: a tree cannot go below itself, and a node that is
        // no container has no list to go into.
        if (container != nullptr && target != this && ! target->getValueTree().isAChildOf (nodeTree))
            targetList = container->getNodeTree();
    }

    if (! targetList.isValid())
    {
        const auto name = parentNode.isObject() ? juce::String ("object") : text;
        return juce::Result::fail ("parent node " + name + " not found.");
    }

    // The flag stays true across both edits and gets its old value back on return.
    const juce::ScopedValueSetter<bool> svs (moveFlag, true);
    auto* um = getUndoManager();

    if (previousList.isValid())
        previousList.removeChild (nodeTree, um);

    // The index counts positions after the removal. Moving A to index 2 in A, B, C leaves B, C
    // with two children, so 2 is out of range, becomes -1 and appends: B, C, A.
    if (! juce::isPositiveAndBelow (indexInParent, targetList.getNumChildren()))
        indexInParent = -1;

    targetList.addChild (nodeTree, indexInParent, um);
    return juce::Result::ok();
}
} // namespace scriptnode

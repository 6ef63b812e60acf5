/*
 * Binds a property to its entry in the node's tree, creating it from the default if absent, before
 * the subclass starts listening.
 */
#include "dsp_network/network/NodeProperty.h"

#include "dsp_network/network/NodeBase.h"

namespace scriptnode
{
void NodeProperty::initialise (NodeBase* node)
{
    id = baseId;
    um = node->getUndoManager();

    auto properties = node->getPropertyTree();
    propertyTree = properties.getChildWithProperty (GraphIds::ID, id.toString());

    if (! propertyTree.isValid())
    {
        // The new entry is filled without undo, so adding it is the single undoable step.
        propertyTree = juce::ValueTree (GraphIds::Property);
        propertyTree.setProperty (GraphIds::ID, id.toString(), nullptr);
        propertyTree.setProperty (GraphIds::Value, defaultValue, nullptr);
        properties.addChild (propertyTree, -1, um);
    }

    startListening (node);
}
} // namespace scriptnode

/*
 * Stores a named value as an entry in a node's property tree, adding the entry if it is not there
 * yet; a null node is ignored.
 */
#include "dsp_network/nodes/envelope/EnvelopeBase.h"

namespace scriptnode::envelope::pimpl
{
void setNodePropertyValue(NodeBase* n, const juce::Identifier& id, const juce::var& value)
{
    if (n == nullptr)
        return;

    auto properties = n->getPropertyTree();
    auto entry = properties.getChildWithProperty(GraphIds::ID, id.toString());

    if (! entry.isValid())
    {
        entry = juce::ValueTree(GraphIds::Property);
        // Needs no undo step of its own, because undoing addChild() removes the whole entry.
        entry.setProperty(GraphIds::ID, id.toString(), nullptr);
        properties.addChild(entry, -1, n->getUndoManager());
    }

    entry.setProperty(GraphIds::Value, value, n->getUndoManager());
}
} // namespace scriptnode::envelope::pimpl

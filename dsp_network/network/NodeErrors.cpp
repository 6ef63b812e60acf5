/*
 * Turns node error codes into readable text and keeps the list of errors the nodes have reported.
 * Adding and removing both end by storing the list size in an atomic count, which is what
 * getNumErrors and isEmpty read. Changes to the set of entries are sent asynchronously through
 * errorBroadcaster as a node and error pair. A stored entry is turned into text only on request,
 * so its message depends on the node still existing at that moment.
 */
#include "dsp_network/network/NodeErrors.h"

#include "dsp_network/network/NodeBase.h"

namespace scriptnode
{
namespace
{
// With actual 2 and expected 1 the text shows `2` followed by (expected: `1`). The two spaces
// before the newline are a Markdown hard line break.
juce::String mismatchForm (const juce::String& title, const Error& e)
{
    return "**" + title + "**:  \n`" + juce::String (e.actual) + "` (expected: `" + juce::String (e.expected) + "`)";
}
} // namespace

juce::String getCableTypeMessage (int subKind)
{
    if (subKind == 1)
        return "The OpType is not SetValue\n(use control.pma instead)";

    if (subKind == 2)
        return "The Converter is not identity\n(use the control.xfader instead)";

    return {};
}

juce::String getErrorMessage (const Error& e)
{
    switch (e.error)
    {
        case 1:  return "Can't find suitable parent node";
        case 3:  return mismatchForm ("Channel amount mismatch", e);
        case 4:  return mismatchForm ("Blocksize mismatch", e);
        case 5:  return "**Can't be used in frame processing context";
        case 6:  return "**Illegal block size: " + juce::String (e.actual);
        case 7:  return mismatchForm ("Samplerate mismatch", e);
        case 8:  return "Initialisation error";
        case 9:  return "**Number of child nodes (" + juce::String (e.actual) + ") exceed channels (" + juce::String (e.expected) + ").";
        case 10: return "**Number of modulation sources (" + juce::String (e.actual) + ") exceed limit (" + juce::String (e.expected) + ").";
        // This kind reuses the two number fields as a position: expected carries the line and
        // actual the column.
        case 11: return "**Compilation error** at Line " + juce::String (e.expected) + ", Column " + juce::String (e.actual);
        case 12: return "Node is being debugged";
        case 13: return "Buffer used multiple times";
        // The actual field is a sub-kind here, not a measured value.
        case 14: return getCableTypeMessage (e.actual);
        case 15: return "Can't use this node in a polyphonic network";
        case 16: return "Use a `container.soft_bypass` node";
        case 17: return "Can't compile networks with this node. Uncheck the `AllowCompilation` flag to remove the error.";
        case 18: return "Faust is disabled. Enable faust and recompile MIVO.";
        // The actual field packs two counts as inputs * 1000 + outputs, so 2004 reads as 2 inputs
        // and 4 outputs. The output count must stay below 1000 to unpack correctly.
        case 19:
            return "**Faust node channel mismatch. Expected channels: `" + juce::String (e.expected) + "`"
                 + "  \nActual input channels: `" + juce::String (e.actual / 1000) + "`"
                 + "  \nActual output channels: `" + juce::String (e.actual % 1000) + "`";
        case 20: return "Clone container must have equal child nodes";
        case 22: return "**Unscaled mod range mismatch.  \n> Copy range to source";
        default: return mismatchForm ({}, e);
    }
}

juce::String NodeErrorHandler::Item::toString() const
{
    auto* n = node.get();

    // The node is held weakly, so an entry can outlive it; such an entry yields an empty text, as
    // does error kind 0.
    if (n == nullptr || error.error == 0)
        return {};

    return n->getId() + " - " + (customMessage.isNotEmpty() ? customMessage : scriptnode::getErrorMessage (error));
}

void NodeErrorHandler::addError (NodeBase* node, Error e, const juce::String& message)
{
    // An entry of the same node is overwritten in place, which keeps the list at one entry per
    // node and leaves the count unchanged.
    for (auto& item : items)
    {
        if (item.node.get() == node)
        {
            item.error = e;
            item.customMessage = message;
            return;
        }
    }

    items.add ({ node, e, message });
    numErrors.store (items.size());
    errorBroadcaster.sendMessage (juce::sendNotificationAsync, node, e);
}

void NodeErrorHandler::addCustomError (NodeBase* node, unsigned kind, const juce::String& message)
{
    addError (node, Error { kind, 0, 0 }, message);
}

void NodeErrorHandler::removeError (NodeBase* node, unsigned kind)
{
    bool removed = false;

    for (int i = 0; i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);
        auto* n = item.node.get();
        const auto k = item.error.error;

        // Kind 23 acts as a wildcard: it matches a stored kind 5 but leaves 14 and 16, which go
        // only when asked for by their own number.
        const bool kindMatches = k == kind || (kind == allButCableKinds && k != 14 && k != 16);

        // Entries whose node is gone are dropped on any call, whatever kind was asked for. A null
        // node argument removes the matching kind from all nodes.
        if (n == nullptr || (kindMatches && (node == nullptr || n == node)))
        {
            // Removal shifts the next entry into this index, so i steps back to visit it. The item
            // reference must not be used after this line.
            items.remove (i--);
            removed = true;
        }
    }

    numErrors.store (items.size());

    if (removed)
    {
        // A null node with a default Error tells listeners that the list is now empty; otherwise
        // they get the last remaining entry.
        if (items.isEmpty())
            errorBroadcaster.sendMessage (juce::sendNotificationAsync, nullptr, Error {});
        else
            errorBroadcaster.sendMessage (juce::sendNotificationAsync, items.getLast().node.get(), items.getLast().error);
    }
}

juce::String NodeErrorHandler::getErrorMessage (NodeBase* node) const
{
    for (const auto& item : items)
        if (node == nullptr || item.node.get() == node)
            return item.toString();

    return {};
}
} // namespace scriptnode

#pragma once

#include "dsp_network/core/NodeError.h"
#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/core/PolyHandler.h"
#include "dsp_network/core/ProcessData.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_core/juce_core.h>

namespace scriptnode
{
class NodeBase;

/** The standard text of a node error kind, with its numbers filled in. */
juce::String getErrorMessage (const Error& e);

/** The two texts of the cable-type kind (14); empty for other sub-kinds. */
juce::String getCableTypeMessage (int subKind);

/** The errors that the nodes of one network reported while they were prepared or connected.

    One entry per node; while any entry is stored the network does not run its node graph. The
    entries are written by the preparing or editing thread; processing reads only their count.
*/
class NodeErrorHandler
{
public:
    /** Every kind except the cable-type kinds (14 and 16), for removeError. */
    static constexpr unsigned allButCableKinds = 23;

    struct Item
    {
        juce::WeakReference<NodeBase> node;
        Error error;
        /** The text given with this error; each entry keeps its own. */
        juce::String customMessage;

        /** The node's id, " - " and the custom message or, when that is empty, the standard text. */
        juce::String toString() const;
    };

    void addError (NodeBase* node, Error e, const juce::String& message);
    void addCustomError (NodeBase* node, unsigned kind, const juce::String& message);
    void removeError (NodeBase* node, unsigned kind);

    /** The message of the first entry of the node (of the first entry at all for null). */
    juce::String getErrorMessage (NodeBase* node) const;

    int getNumErrors() const noexcept { return numErrors.load(); }
    bool isEmpty() const noexcept { return getNumErrors() == 0; }

    /** The (node, error) pairs as they are sent; listeners hear them on the message thread. */
    mivo::LambdaBroadcaster<NodeBase*, Error> errorBroadcaster;

private:
    juce::Array<Item> items;
    std::atomic<int> numErrors { 0 };
};
} // namespace scriptnode

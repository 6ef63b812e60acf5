#pragma once

#include "dsp_network/network/DspNetwork.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace scriptnode
{
class Parameter;

/** The script object of one connection entry ("Connection"): where it goes, which node really
    produces its value, how often that value is updated, and a way to remove it. It reads the
    network tree and the node objects and takes no part in sending values.

    Its links are resolved once, when it is built, and are all weak: a connection object never
    keeps a node alive, and answers empty values once the nodes are gone.

    Connection types (getConnectionType): 0 unknown, 1 modulation (a modulation source's
    "ModulationTargets"), 2 macro parameter (a container parameter's "Connections"), 3 output
    slot (a "SwitchTarget"'s "Connections"), 4 bypass (an entry whose "ParameterId" is "Bypassed").
*/
class ConnectionBase : public mivo::ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ConnectionBase>;

    enum ConnectionType
    {
        Unknown = 0,
        Modulation,
        MacroParameter,
        OutputSlot,
        Bypass
    };

    ConnectionBase (DspNetwork* network, juce::ValueTree entry);
    ~ConnectionBase() override;

    /** The script object of an entry, as the connection sources hand it out. */
    static juce::var create (DspNetwork* network, juce::ValueTree entry) { return juce::var (new ConnectionBase (network, std::move (entry))); }

    // ---- the script methods
    /** The target parameter's object; an empty object value when it is unknown or gone. */
    juce::var getTarget() const;
    /** A void value once disconnected or when the node is gone; else the signal source (true)
        or the node that owns the entry (false). */
    juce::var getSourceNode (bool getSignalSource) const;
    void disconnect();
    bool isConnected() const { return entry.getParent().isValid(); }
    int getConnectionType() const noexcept { return connectionType; }
    /** The block length the container holding both ends last processed with; 0 when none. */
    int getUpdateRate() const;

    // ---- ApiClass / debugger
    juce::Identifier getObjectName() const override { return "Connection"; }
    bool objectDeleted() const override { return ! isConnected(); }
    bool objectExists() const override { return isConnected(); }

    juce::ValueTree getConnectionTree() const { return entry; }

    /** The node that produces the values reaching a connection through cable nodes: the node
        itself unless it is a cable node, else (when its first parameter is automated) the
        signal source of the modulation source that drives that parameter. A cable that is
        driven by itself through others ends the walk with null. */
    static NodeBase* resolveSignalSource (NodeBase* n);

    /** The innermost proper ancestor of b that a is or has above it; invalid when there is none. */
    static juce::ValueTree findCommonAncestor (juce::ValueTree a, juce::ValueTree b);

private:
    juce::WeakReference<DspNetwork> network;
    juce::WeakReference<NodeBase> sourceNode, signalSource, updateRateNode;
    int connectionType = Unknown;
    juce::ValueTree entry;
    juce::WeakReference<Parameter> target;

    JUCE_DECLARE_NON_COPYABLE (ConnectionBase)
};
} // namespace scriptnode

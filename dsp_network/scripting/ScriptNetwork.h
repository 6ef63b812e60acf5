#pragma once

#include "dsp_network/network/DspNetwork.h"
#include "scripting/interpreter/core/ScriptingObject.h"

#include <juce_events/juce_events.h>

namespace scriptnode
{
class Parameter;

/** The face through which scripts reach a network ("DspNetwork"): eleven methods, the index
    operator and the debugger's view. One face per network (getFace); it holds the network
    weakly, so a script that keeps it does not keep the network alive, and every method of a
    face whose network is gone answers as a failed lookup.

    Nodes go out to scripts as their "Node" faces and come back in as faces, ids or the network's
    own face (which names the root node). Methods run on the thread that runs the script; tree
    edits from a thread other than the message thread hold the message thread meanwhile.
*/
class ScriptNetwork : public mivo::ConstScriptingObject,
                      public mivo::AssignableObject,
                      private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptNetwork>;

    /** The channel pointers "processBlock" has room for: the network's channel limit. */
    static constexpr int maxBuffers = DspNetwork::maxChannels;

    /** The one face of the network (null for null). */
    static Ptr getFace (DspNetwork* n, mivo::ScriptEngineOwner* owner = nullptr);

    ~ScriptNetwork() override;

    DspNetwork* getNetwork() const { return network.get(); }
    DspNetwork* getTarget() const { return network.get(); }

    // ---- the script methods
    /** Processes the buffers of the array as channels; throws "Buffer mismatch" for buffers of
        different sizes and "Too many channels" for more than 16. */
    void processBlock (const juce::var& data);
    void prepareToPlay (double sampleRate, double blockSize);
    juce::var create (const juce::String& path, const juce::String& id);
    juce::var createAndAdd (const juce::String& path, const juce::String& id, const juce::var& parent);
    juce::var get (const juce::var& idOrNode) const;
    void setForwardControlsToParameters (bool shouldForward);
    /** Sets "Value" of every "NodeId.ParameterId" property found; true, also when none matched. */
    bool setParameterDataFromJSON (const juce::var& data);
    void clear (bool removeNodesFromSignalChain, bool removeUnusedNodes);
    juce::var createFromJSON (const juce::var& data, const juce::var& parent);
    /** False when undo is off or nothing was undone. */
    bool undo();

    /** While set (the default), the owner's controls drive the network's parameters. */
    bool isForwardingControlsToParameters() const;

    /** The parameters set by setParameterDataFromJSON whose nodes are in the signal path. */
    juce::Array<Parameter*> getListOfProbedParameters() const;

    // ---- value forms
    /** A node var of the network (a NodeBase) as its face; other values pass unchanged. */
    static juce::var toScriptValue (const juce::var& nodeValue);
    /** A face as the network reads node arguments: a node face as its node, a network face as
        its root node; other values pass unchanged. */
    static juce::var fromScriptValue (const juce::var& scriptValue);

    // ---- ApiClass / debugger
    juce::Identifier getObjectName() const override { return "DspNetwork"; }
    juce::String getDataTypeText() const override { return "DspNetwork"; }
    juce::String getValueText() const override;
    bool objectExists() const override { return network != nullptr; }
    bool objectDeleted() const override { return network == nullptr; }

    // ---- index operator: net[i] and net["id"]; writing has no effect
    void assign (int, juce::var) override {}
    juce::var getAssignedValue (int index) const override;
    int getCachedIndex (const juce::var& indexExpression) const override;

    /** Closes the current undo step, so that the next change opens a new one. */
    void timerCallback() override;

    /** How often the open undo step is closed. */
    static constexpr int undoTransactionIntervalMs = 1500;

private:
    ScriptNetwork (DspNetwork* n, mivo::ScriptEngineOwner* owner);

    juce::WeakReference<DspNetwork> network;
    DspNetwork* registeredAs;
    juce::Array<juce::WeakReference<Parameter>> probedParameters;

    JUCE_DECLARE_NON_COPYABLE (ScriptNetwork)
};
} // namespace scriptnode

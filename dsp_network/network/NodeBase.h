#pragma once

#include "dsp_network/core/DynamicParameter.h"
#include "dsp_network/core/NodeError.h"
#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/core/PolyHandler.h"
#include "dsp_network/core/ProcessData.h"
#include "toolkit/events/MivoEvent.h"
#include "dsp_network/network/GraphIds.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace scriptnode
{
class DspNetwork;
class Parameter;
class NodeComponent;

/** The common base of every node of a network: containers, the wrappers of compiled node types
    and the nodes built on them.

    It binds a node object to its "Node" tree, keeps the specification it was last prepared
    with, its bypass state, its parameters and the link to its container. The tree is the truth:
    edits go through it and reach the object through listeners; the object caches only what
    processing needs. Shared through reference counts, observed through weak references.
*/
class NodeBase : public juce::ReferenceCountedObject, private juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NodeBase>;
    using List = juce::ReferenceCountedArray<NodeBase>;
    using WeakPtr = juce::WeakReference<NodeBase>;

    /** What owns node objects: the network itself, or a holder it redirects creation into. */
    struct Holder
    {
        virtual ~Holder();

        Ptr root;
        List nodes;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    };

    NodeBase (DspNetwork* network, juce::ValueTree nodeTree);
    ~NodeBase() override;

    // ---- processing (audio thread, under the network's read lock)
    virtual void process (ProcessDataDyn& data) = 0;
    virtual void prepare (PrepareSpecs ps);
    /** One frame: one sample per channel. */
    virtual void processFrame (float* frame, int numChannels) = 0;
    virtual void processMonoFrame (float* frame) { processFrame (frame, 1); }
    virtual void processStereoFrame (float* frame) { processFrame (frame, 2); }

    /** processFrame() of a stereo frame held by value: serial containers pass a frame from child to
        child this way, so that it stays in registers where the node allows it. */
    snex::Types::span<float, 2> processStereoFrameValue (snex::Types::span<float, 2> frame)
    {
        if (stereoFrameSkipsWhenBypassed && isBypassed())
            return frame;

        return stereoFrameCall (stereoFrameObject, frame);
    }

    /** The arithmetic step a serial container may run inline for this node's stereo frames,
        skipped while the node is bypassed; none for nodes that must be called. */
    frame_operation getFrameOperation() const noexcept { return frameOperation; }

    virtual bool isProcessingMivoEvent() const { return false; }
    virtual void handleMivoEvent (mivo::MivoEvent&) {}
    virtual void reset() = 0;

    /** Calls f with this node; containers go on into their children until a call returns true. */
    virtual bool forEach (const std::function<bool (WeakPtr)>& f) { return f (WeakPtr (this)); }

    virtual juce::String getNodeDescription() const { return {}; }
    virtual void processProfileInfo (double /*time*/, int numSamples) { profiledSampleCount = numSamples; }
    virtual void setBypassed (bool shouldBeBypassed);
    virtual bool isPolyphonic() const { return false; }
    virtual int getNumChannelsToDisplay() const { return currentSpecs.numChannels; }

    // ---- tree and network
    DspNetwork* getRootNetwork() const;
    juce::UndoManager* getUndoManager (bool returnIfPending = false) const;
    juce::ValueTree getValueTree() const { return nodeTree; }
    juce::String getId() const { return nodeTree[GraphIds::ID].toString(); }
    juce::String getIdAtCreation() const { return idAtCreation; }
    /** The id the network last saw for this node; a rename rewrites the references to it. */
    juce::String renamedFrom() const { return lastKnownId; }
    void setRenamedFrom (const juce::String& id) { lastKnownId = id; }
    /** The factory path split at its first "." into namespace and node id. */
    juce::String getFactoryPath() const { return nodeTree[GraphIds::FactoryPath].toString(); }
    juce::ValueTree getPropertyTree();
    juce::ValueTree getParameterTree();

    /** Writes a property of the node tree with the undo manager (on the message thread). */
    void setNodeProperty (const juce::Identifier& id, const juce::var& value);
    /** Writes a property only when the tree lacks it, without undo. */
    void setDefaultValue (const juce::Identifier& id, const juce::var& value);

    bool hasNodeProperty (const juce::Identifier& id) const;
    juce::var getNodePropertyValue (const juce::Identifier& id);
    void setNodePropertyValue (const juce::Identifier& id, const juce::var& value);

    // ---- parameters
    int getNumParameters() const { return parameters.size(); }
    Parameter* getParameterFromIndex (int index) const;
    Parameter* getParameterFromName (const juce::String& id) const;
    /** Inserts so the list keeps the order of the parameter trees. */
    void addParameter (Parameter* p);
    void removeParameter (int index);

    // ---- parent and position
    NodeBase* getParentNode() const;
    virtual void setParentNode (WeakPtr newParent);
    int getIndexInParent() const { return nodeTree.getParent().indexOf (nodeTree); }
    bool isActive (bool recursive) const;
    bool isBeingMoved() const;

    /** The text of the connection source that drives this node's bypass ("NodeId.ParameterId" or
        "NodeId[output]"); searched in the network tree when forced, else the cached text. */
    juce::String getDynamicBypassSource (bool forceUpdate);

    /** " - " and the share of the block time the node took, with one decimal and "%"; empty
        before the node was prepared. */
    juce::String getCpuUsageInPercent() const;

    /** The run-time target that switches a node's bypass from a connection: values from 0.5 to 1
        enable the node, all others bypass it. The tree's "Bypassed" is not written. */
    class DynamicBypassParameter : public parameter::dynamic_base
    {
    public:
        DynamicBypassParameter (NodeBase* n, juce::Range<double> enableRange);
        ~DynamicBypassParameter() override;

        void call (double v) override;

    private:
        bool bypassedState = false;
        WeakPtr node;
        juce::Range<double> enableRange;
        juce::String savedBypassSource;
    };

    /** Throws the no-parent error unless the network is polyphonic or a node above this one is a
        MIDI chain (its factory path contains "midichain"); a null node passes. */
    static void isInsideMidiChain (NodeBase* node);

    /** For nodes that host a network of their own: when that network has a compiled replacement,
        the node's "Frozen" (written as true when missing) switches it on and off. */
    void setEmbeddedNetwork (DspNetwork* n);
    DspNetwork* getEmbeddedNetwork() const;

    // ---- connections
    /** Connects the source's output (a var naming it) to the target parameter and returns the
        connection's script object. Nodes with a "SwitchTargets" list use the var as the index of
        the output slot; nodes that send nothing return a void var. */
    virtual juce::var addModulationConnection (const juce::var& source, Parameter* target);

    /** Connects a described source to this node's bypass ("NodeId.ParameterId", or an object with
        "ID", "ParameterId" and "SwitchTarget"); anything else disconnects the current source. */
    void connectToBypass (const juce::var& sourceDescription);

    /** Moves the node into a container (a node or a node id; an empty text: back into its current
        container, at the end) at the index (-1 or past the end appends), keeping its connections.
        A parent that is no container, the node itself or a node below it fails with "parent
        node <text> not found." and leaves the node where it was. */
    juce::Result setParent (const juce::var& parentNode, int indexInParent);

    bool isBypassed() const noexcept { return bypassed.load (std::memory_order_relaxed); }

    // ---- graph editor services (the components live in dsp_network/editor)
    /** A new box for the node in the graph editor, owned by the caller. */
    virtual NodeComponent* createComponent();
    /** The node's box in the graph for a top-left point: plain nodes are 108 x 28, 10 pixels in. */
    virtual juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const;
    /** The size of an editor of the node's own below its knobs (empty for most nodes). */
    virtual juce::Rectangle<int> getExtraComponentBounds() const { return {}; }
    /** The displayed box: folded nodes are 128 x 24, the comment adds its area, a stored error
        makes the box at least 150 high. */
    juce::Rectangle<int> getBoundsToDisplay (juce::Rectangle<int> b) const;
    /** The displayed box without the comment area (folded nodes are 24 high). */
    juce::Rectangle<int> getBoundsWithoutHelp (juce::Rectangle<int> b) const;
    /** False when the node or a node above it is folded. */
    bool isVisibleInGraph() const;
    bool isFolded() const { return (bool) nodeTree[GraphIds::Folded]; }
    /** The comment area next to the box: its width plus 30 (0 without a comment) and its height plus 20. */
    juce::Point<int> getCommentArea() const;
    /** The size the graph gives the node's comment text; written by the node's help display. */
    juce::Point<float> commentSize;

    /** What the graph editor keeps with a node (its comment display); goes with the node. */
    struct EditorState
    {
        virtual ~EditorState() = default;
    };

    std::unique_ptr<EditorState> editorState;

    /** The first "NodeColour" that is not transparent, from this node's tree upwards; 0 when none. */
    juce::uint32 findNodeColour() const;

    template <typename T>
    T* findParentNodeOfType() const
    {
        for (auto* p = getParentNode(); p != nullptr; p = p->getParentNode())
            if (auto* t = dynamic_cast<T*> (p))
                return t;

        return nullptr;
    }

    /** Counts the bypass changes of every node: a walk that leaves bypassed children out of a
        prepared list checks it instead of each child's switch. */
    static inline std::atomic<uint32_t> bypassChanges { 0 };
    const PrepareSpecs& getPreparedSpecs() const noexcept { return currentSpecs; }

    double& getProcessingTimeRef() noexcept { return processingTime; }
    double getProcessingTime() const noexcept { return processingTime; }
    int getProfiledSampleCount() const noexcept { return profiledSampleCount; }

    /** True while the node's tree is detached and re-attached by a move. */
    bool moveFlag = false;

protected:
    juce::ValueTree nodeTree;
    PrepareSpecs currentSpecs;
    int profiledSampleCount = 0;
    /** Written where the bypass is switched (a connection may do it on the audio thread), read
        while processing. */
    std::atomic<bool> bypassed { false };
    double processingTime = 0.0;

    /** Lets processStereoFrameValue() call f on obj directly, skipped while the node is bypassed,
        instead of processFrame() through memory. */
    void setStereoFrameCall (prototypes::processStereoFrameValue f, void* obj) noexcept
    {
        stereoFrameCall = f;
        stereoFrameObject = obj;
        stereoFrameSkipsWhenBypassed = true;
    }

    /** Declares the node's frame work as op (its processFrame() must do exactly that, and nothing
        while bypassed). */
    void setFrameOperation (frame_operation op) noexcept { frameOperation = op; }

private:
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void updateFrozenState();

    static snex::Types::span<float, 2> processStereoFrameInMemory (void* node, snex::Types::span<float, 2> frame)
    {
        static_cast<NodeBase*> (node)->processFrame (frame.begin(), 2);
        return frame;
    }

    prototypes::processStereoFrameValue stereoFrameCall = processStereoFrameInMemory;
    void* stereoFrameObject = this;
    bool stereoFrameSkipsWhenBypassed = false;
    frame_operation frameOperation;

    juce::WeakReference<DspNetwork> rootNetwork, embeddedNetwork;
    juce::String idAtCreation, lastKnownId, dynamicBypassSource;
    juce::ReferenceCountedArray<Parameter> parameters;
    WeakPtr parentNode;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeBase)
    JUCE_DECLARE_NON_COPYABLE (NodeBase)
};
} // namespace scriptnode

#pragma once

#include "dsp_network/containers/FrameSteps.h"
#include "dsp_network/core/ParameterDescription.h"
#include "dsp_network/network/NodeBase.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/network/NodeProperty.h"

#include <array>

namespace scriptnode
{
/** The second base of every container node: keeps the run-time list of children in step with
    the container's "Nodes" tree, derives the specification its children are prepared with and
    prepares, resets and walks them.

    The child list changes under the write side of the network holder's lock (once the network
    has been prepared), so the audio thread never walks a half-changed list.
*/
class NodeContainer : private juce::ValueTree::Listener
{
public:
    /** A parameter of the container itself that forwards its value to the parameters (or the
        bypass switch) listed in its "Connections" tree. Defined in MacroParameter.h. */
    class MacroParameter;

    NodeContainer() = default;
    ~NodeContainer() override;

    NodeBase* asNode() { return dynamic_cast<NodeBase*> (this); }
    const NodeBase* asNode() const { return dynamic_cast<const NodeBase*> (this); }

    /** Binds the child listener to the "Nodes" tree and replays the children it holds; with the
        parameter listener, every "Parameter" of the node becomes a macro parameter as well. */
    void initListeners (bool withParameterListener = true);

    /** Containers whose parameters come from a fixed description list answer true. */
    virtual bool hasFixedParameters() const { return false; }
    /** The fixed parameter descriptions (with their callbacks) of such containers. */
    virtual juce::Array<parameter::description> createInternalParameterList() { return {}; }
    /** Creates the fixed parameters, reusing stored "Parameter" trees with the same id. */
    void initFixedParameters();

    /** Stores the specs, replaces rate and block size with the children's, then prepares and
        resets every child, storing a child's error under that child. */
    void prepareNodes (PrepareSpecs& ps);
    void resetChildNodes();
    bool forEachNode (const std::function<bool (NodeBase::WeakPtr)>& f);

    virtual int getBlockSizeForChildNodes() const { return lastBlockSize; }
    virtual double getSampleRateForChildNodes() const { return lastSampleRate; }
    virtual juce::uint32 getContainerColour() const { return 0; }
    virtual void channelLayoutChanged (NodeBase*) {}
    /** Its parent container's answer, at the top the network's polyphonic flag. */
    bool isPolyphonicContainer() const;

    int getNumChildNodes() const { return childList.size(); }
    NodeBase* getChildNode (int index) const { return childList[index].get(); }
    juce::ValueTree getNodeTree();

    /** The container's box in the graph: header and knob row on top, the shown children below
        each other (vertical) or side by side, and a row for hidden clones when there is one. */
    juce::Rectangle<int> getContainerBounds (bool vertical, juce::Point<int> topLeft) const;
    /** True when a clone container hides clones, or keeps a displayed range while not showing all. */
    bool hasHiddenCloneRow() const;

    /** Connects the macro parameter named by the source text to the target; void when the
        container has no macro parameter of that name. */
    juce::var addMacroConnection (const juce::var& source, Parameter* target);

protected:
    /** The children in processing order, for the audio thread. */
    juce::Array<NodeBase::WeakPtr> childList;
    /** The same children as a stereo frame program; rebuilt whenever the list changes. */
    FrameSteps frameSteps;
    NodeBase::List strongChildList;
    double lastSampleRate = 0.0;
    int lastBlockSize = 0;
    snex::Types::PolyHandler* voiceIndex = nullptr;

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void nodesChanged (juce::ValueTree child, bool wasAdded);
    void parameterAddedOrRemoved (juce::ValueTree child, bool wasAdded);
    void updateChannels();

    juce::ValueTree nodesTree, parametersTree;
};

/** A container that runs its children one after another, in place in the same channels. */
class SerialNode : public NodeBase, public NodeContainer
{
public:
    SerialNode (DspNetwork* n, juce::ValueTree d);

    bool forEach (const std::function<bool (WeakPtr)>& f) override { return forEachNode (f); }
    bool isPolyphonic() const override { return isPolyphonicContainer(); }

    /** The node base's prepare, then the children's with a copy of the specs. */
    void prepare (PrepareSpecs ps) override;
    void reset() override { resetChildNodes(); }

    // The serial processor: every child in order with the same data.
    void processChildren (ProcessDataDyn& d)
    {
        for (auto& c : childList)
            if (auto* n = c.get())
                n->process (d);
    }

    void processChildrenFrame (float* frame, int numChannels)
    {
        if (numChannels == 2)
        {
            // Passed by value from child to child: no store and reload of the frame per node, and
            // plain arithmetic children run inline instead of through a call.
            const auto f = frameSteps.process (FrameSteps::load (frame));
            frame[0] = f[0];
            frame[1] = f[1];
            return;
        }

        for (auto& c : childList)
            if (auto* n = c.get())
                n->processFrame (frame, numChannels);
    }

    void handleChildEvents (mivo::MivoEvent& e)
    {
        for (auto& c : childList)
            if (auto* n = c.get())
                n->handleMivoEvent (e);
    }

    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override
    {
        return getBoundsToDisplay (getContainerBounds (isVerticalLayout(), topLeft));
    }

    bool isVerticalLayout() const { return nodeTree.getProperty (GraphIds::IsVertical, true); }

    NodeComponent* createComponent() override;

    juce::var addModulationConnection (const juce::var& source, Parameter* target) override
    {
        auto result = addMacroConnection (source, target);
        return result.isVoid() ? NodeBase::addModulationConnection (source, target) : result;
    }

    NodePropertyT<bool> isVertical { GraphIds::IsVertical, true };
};
} // namespace scriptnode

#pragma once

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/SpecChecks.h"

#include <array>

namespace scriptnode
{
/** The base of containers that run their children side by side, drawn horizontally. */
class ParallelNode : public NodeBase, public NodeContainer
{
public:
    ParallelNode (DspNetwork* n, juce::ValueTree d) : NodeBase (n, std::move (d)) {}

    bool forEach (const std::function<bool (WeakPtr)>& f) override { return forEachNode (f); }
    bool isPolyphonic() const override { return isPolyphonicContainer(); }
    void reset() override { resetChildNodes(); }

    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override
    {
        return getBoundsToDisplay (getContainerBounds (false, topLeft));
    }

    NodeComponent* createComponent() override;

    juce::var addModulationConnection (const juce::var& source, Parameter* target) override
    {
        auto result = addMacroConnection (source, target);
        return result.isVoid() ? NodeBase::addModulationConnection (source, target) : result;
    }
};

/** Feeds the same input to every child and sums the outputs of the children that are not bypassed. */
class SplitNode : public ParallelNode
{
public:
    using ParallelNode::ParallelNode;
    static juce::Identifier getStaticId() { return "split"; }
    juce::String getNodeDescription() const override { return "Processes each node independently and sums up the output."; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override;
    void processMonoFrame (float* frame) override { processSplitFrame<1> (frame); }
    void processStereoFrame (float* frame) override { processSplitFrame<2> (frame); }
    void handleMivoEvent (mivo::MivoEvent& e) override;

private:
    template <int C>
    void processSplitFrame (float* frame);

    ScratchBuffer scratch;
    int scratchTotal = 0; // the block size x channels the scratch was made for
};

/** Divides its channels evenly among its children; left-over channels pass unchanged. */
class MultiChannelNode : public ParallelNode
{
public:
    static constexpr int maxChildren = 16;

    using ParallelNode::ParallelNode;
    static juce::Identifier getStaticId() { return "multi"; }
    juce::String getNodeDescription() const override { return "Process every channel with a different child node"; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override;
    void handleMivoEvent (mivo::MivoEvent& e) override;

    /** The channels of child i as (first, end); (0, 0) when it has none. */
    std::pair<int, int> getChannelRange (int i) const { return ranges[(size_t) i]; }

private:
    std::array<float*, NumMaxChannels> channels {};
    std::array<std::pair<int, int>, maxChildren> ranges {};
};
} // namespace scriptnode

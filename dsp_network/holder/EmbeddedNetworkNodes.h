#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
/** The object of a node that runs a whole network inside it: processing, events and parameters
    go to the embedded network (which its holder keeps). Parameter i of the node sets parameter i
    of the embedded network's root. */
class embedded_network_runner
{
public:
    static juce::String getDescription() { return "A node that runs an embedded network"; }

    embedded_network_runner() : forwarders(this, setIndexed) {}

    void setNetwork(DspNetwork* n) { network = n; }
    DspNetwork* getNetwork() const { return network.get(); }

    void prepare(PrepareSpecs ps)
    {
        if (auto* n = network.get())
        {
            n->setNumChannels(ps.numChannels);
            n->prepareToPlay(ps.sampleRate, (double) ps.blockSize);
        }
    }

    void reset()
    {
        if (auto* n = network.get())
            n->reset();
    }

    void process(ProcessDataDyn& d)
    {
        if (auto* n = network.get())
            n->process(d);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        if (auto* n = network.get())
        {
            float* channels[C];

            for (int c = 0; c < C; ++c)
                channels[c] = frame.begin() + c;

            ProcessDataDyn d(channels, 1, C);
            n->process(d);
        }
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if (auto* n = network.get())
            n->handleMivoEvent(e);
    }

    bool handleModulation(double& v)
    {
        auto* n = network.get();
        return n != nullptr && n->handleModulation(v);
    }

    /** Binds the description's callback to the root parameter of its index. */
    void bind(parameter::description& d) { forwarders.bind(d); }

private:
    static void setIndexed(void* obj, int index, double v);

    juce::WeakReference<DspNetwork> network;
    parameter::indexed_forwarder_list forwarders;
};

/** A node of the parent network that runs the network of networkData (a "Network" tree)
    interpreted, with the parameters of that network. The embedded network is kept by the parent's
    holder. Null (and the reason in getEmbeddingError) when the tree is not a network or when
    building it would embed a network inside itself, directly or through others. */
NodeBase* createEmbeddedNetworkNode(DspNetwork* parent, juce::ValueTree nodeTree, juce::ValueTree& networkData,
                                    bool withModulationHandle);

/** The same for networks with a modulation output (an InterpretedModNode host). */
NodeBase* createEmbeddedNetworkModNode(DspNetwork* parent, juce::ValueTree nodeTree, juce::ValueTree& networkData,
                                       bool withModulationHandle);

/** Why the last embedding on this thread was refused (empty after one that worked). */
juce::String getEmbeddingError();
} // namespace scriptnode

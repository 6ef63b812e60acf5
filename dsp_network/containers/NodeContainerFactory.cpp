#include "dsp_network/containers/NodeContainerFactory.h"

#include "dsp_network/containers/SerialContainers.h"

namespace scriptnode
{
namespace
{
template <typename T>
NodeBase* createContainer (DspNetwork* n, juce::ValueTree d)
{
    auto* c = new T (n, d);
    c->initListeners();
    return c;
}

template <typename T>
NodeFactory::Item item()
{
    return { &createContainer<T>, T::getStaticId() };
}
} // namespace

NodeContainerFactory::NodeContainerFactory (DspNetwork* n) : NodeFactory (n)
{
    // Registration order of the container namespace; the parallel, frame, block, oversampling
    // and clone containers take their places here as they arrive.
    addItem (item<ChainNode>(), false);
    addItem (item<ModulationChainNode>(), false);
    addItem (item<MidiChainNode>(), false);
    addItem (item<OfflineChainNode>(), false);
    addItem (item<NoMidiChainNode>(), false);
    addItem (item<SoftBypassNode>(), false);
    addItem (item<SidechainNode>(), false);
}
} // namespace scriptnode

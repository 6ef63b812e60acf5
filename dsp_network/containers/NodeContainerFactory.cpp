/*
 * Registers the container node types under their static ids, each with a function that builds it.
 * Creation has two stages: the constructor runs first, then the type's own setup binds the tree
 * listeners and replays stored children. The second stage has to wait for the complete object,
 * because the replay calls virtual methods that a base constructor could not dispatch to the
 * derived class.
 */
#include "dsp_network/containers/NodeContainerFactory.h"

#include "dsp_network/containers/BlockContainers.h"
#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/OversampleContainers.h"
#include "dsp_network/containers/ParallelContainers.h"
#include "dsp_network/containers/SerialContainers.h"

namespace scriptnode
{
namespace
{
template <typename T>
NodeBase* createContainer (DspNetwork* n, juce::ValueTree d)
{
    auto* c = new T (n, d);

    if constexpr (std::is_same_v<T, CloneNode>)
    {
        // Clone containers go through their own setup call instead of calling initListeners()
        // here.
        c->initialise();
    }
    else if constexpr (std::is_base_of_v<OversampleNodeBase, T>)
    {
        // Oversamplers have no macro parameters; the run-time one gets its fixed "Oversampling".
        c->initListeners (false);
        // Returns at once for the fixed factors, whose hasFixedParameters() is false.
        c->initFixedParameters();
    }
    else
    {
        // Binds the parameter listener too, so stored "Parameter" trees become macro parameters
        // here.
        c->initListeners();
    }

    return c;
}

template <typename T>
NodeFactory::Item item()
{
    // Each template instance yields a plain function pointer, so the factory can create any type
    // without knowing its class.
    return { &createContainer<T>, T::getStaticId() };
}
} // namespace

NodeContainerFactory::NodeContainerFactory (DspNetwork* n) : NodeFactory (n)
{
    // Registration order of the container namespace.
    addItem (item<ChainNode>(), false);
    addItem (item<SplitNode>(), false);
    addItem (item<MultiChannelNode>(), false);
    addItem (item<ModulationChainNode>(), false);
    addItem (item<MidiChainNode>(), false);
    addItem (item<SingleSampleBlock<1>>(), false);
    addItem (item<SingleSampleBlock<2>>(), false);
    addItem (item<SingleSampleBlockX>(), false);
    addItem (item<OversampleNode<2>>(), false);
    addItem (item<OversampleNode<4>>(), false);
    addItem (item<OversampleNode<8>>(), false);
    addItem (item<OversampleNode<16>>(), false);
    // Registers as "oversample", without a number or the "x" that the fixed factors carry.
    addItem (item<OversampleNode<-1>>(), false);
    addItem (item<FixedBlockNode<8>>(), false);
    addItem (item<FixedBlockNode<16>>(), false);
    addItem (item<FixedBlockNode<32>>(), false);
    addItem (item<FixedBlockNode<64>>(), false);
    addItem (item<FixedBlockNode<128>>(), false);
    addItem (item<FixedBlockNode<256>>(), false);
    addItem (item<FixedBlockXNode>(), false);
    addItem (item<OfflineChainNode>(), false);
    addItem (item<CloneNode>(), false);
    addItem (item<NoMidiChainNode>(), false);
    addItem (item<SoftBypassNode>(), false);
    addItem (item<SidechainNode>(), false);
}
} // namespace scriptnode

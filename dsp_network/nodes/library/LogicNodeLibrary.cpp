#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/control_logic/CloneValueNodes.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"
#include "dsp_network/nodes/control_logic/TimerNode.h"
#include "dsp_network/nodes/control_logic/ValueNodes.h"

namespace scriptnode
{
namespace
{
/** A control node with a one-voice and a 256-voice instance, hosted as a cable node. */
template <typename PolyT, typename MonoT>
void addCableNodePair(NodeFactory& f)
{
    f.addItem({ &InterpretedCableNode::createNode<PolyT>, PolyT::getStaticId() }, true);
    f.addItem({ &InterpretedCableNode::createNode<MonoT>, MonoT::getStaticId() }, false);
}

template <typename Logic>
void addMultiParameter(NodeFactory& f)
{
    addCableNodePair<control::multi_parameter<256, Logic>, control::multi_parameter<1, Logic>>(f);
}
} // namespace

/** Value logic, converters, timers and the clone value nodes. */
void registerLogicNodes(NodeFactory& f, const juce::Identifier& ns)
{
    if (ns != juce::Identifier("control"))
        return;

    using namespace control::multilogic;
    addMultiParameter<bang>(f);
    addMultiParameter<change>(f);
    addMultiParameter<delay_cable>(f);
    addMultiParameter<intensity>(f);
    addMultiParameter<bipolar>(f);
    addMultiParameter<pma>(f);
    addMultiParameter<pma_unscaled>(f);
    addMultiParameter<minmax>(f);
    addMultiParameter<logic_op>(f);

    f.addCableNode<control::converter>();
    f.addCableNode<control::input_toggle>();
    f.addCableNode<control::normaliser>();
    f.addCableNode<control::resetter>();
    f.addCableNode<control::xy<parameter::dynamic_list>>();

    f.addModNodePair<control::timer<256>, control::timer<1>>();

    f.addCableNode<control::clone_cable>();
    f.addCableNode<control::clone_pack>();
}
} // namespace scriptnode

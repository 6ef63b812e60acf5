/*
 * Adds the value logic, converter, timer and clone nodes, all of them in the control namespace.
 * Two helper templates do the repeated work: one wraps a logic type into its 256-voice and
 * one-voice multi_parameter classes, the other enters such a pair as cable nodes. Nodes without a
 * voice count skip the helpers and go to the factory directly.
 */
#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/control_logic/CloneValueNodes.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"
#include "dsp_network/nodes/control_logic/TimerNode.h"
#include "dsp_network/nodes/control_logic/ValueNodes.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode
{
namespace
{
using editors::DragHandle;
using editors::InputToggleEditor;
using editors::ResetterEditor;
using editors::PmaEditor;
using editors::XyEditor;
using editors::ConverterEditor;
using editors::BipolarEditor;
using editors::IntensityEditor;
using editors::MinMaxEditor;
using editors::LogicOpEditor;
using editors::CloneCableEditor;

/** A control node with a one-voice and a 256-voice instance, hosted as a cable node. */
template <typename PolyT, typename MonoT, typename Editor>
void addCableNodePair(NodeFactory& f)
{
    // Each entry joins a creation function to the ID of the class it creates; the flag sends PolyT
    // to the polyphonic list and MonoT to the single-voice one.
    f.addItem({ &InterpretedCableNode::createNode<PolyT, Editor>, PolyT::getStaticId() }, true);
    f.addItem({ &InterpretedCableNode::createNode<MonoT, Editor>, MonoT::getStaticId() }, false);
}

// Logic is the part that differs between these nodes: pma, for example, gives multi_parameter<256,
// pma> and multi_parameter<1, pma>, both shown with PmaEditor.
template <typename Logic, typename Editor>
void addMultiParameter(NodeFactory& f)
{
    addCableNodePair<control::multi_parameter<256, Logic>, control::multi_parameter<1, Logic>, Editor>(f);
}
} // namespace

/** Value logic, converters, timers and the clone value nodes. */
void registerLogicNodes(NodeFactory& f, const juce::Identifier& ns)
{
    // Nothing below belongs to another namespace, so any other identifier ends here.
    if (ns != MIVO_STATIC_ID("control"))
        return;

    using namespace control::multilogic;
    addMultiParameter<bang, DragHandle>(f);
    addMultiParameter<change, DragHandle>(f);
    addMultiParameter<delay_cable, DragHandle>(f);
    addMultiParameter<intensity, IntensityEditor>(f);
    addMultiParameter<bipolar, BipolarEditor>(f);
    addMultiParameter<pma, PmaEditor>(f);
    addMultiParameter<pma_unscaled, PmaEditor>(f);
    addMultiParameter<minmax, MinMaxEditor>(f);
    addMultiParameter<logic_op, LogicOpEditor>(f);

    f.addCableNode<control::converter, ConverterEditor>();
    f.addCableNode<control::input_toggle, InputToggleEditor>();
    f.addCableNode<control::normaliser, DragHandle>();
    f.addCableNode<control::resetter, ResetterEditor>();
    f.addCableNode<control::xy<parameter::dynamic_list>, XyEditor>();

    // The timer has both voice forms but goes in as a modulation node, so the cable pair helper
    // does not fit it.
    f.addModNodePair<control::timer<256>, control::timer<1>>();

    f.addCableNode<control::clone_cable, CloneCableEditor>();
    f.addCableNode<control::clone_pack, editors::data<editors::SliderPack>>();
}
} // namespace scriptnode

/*
 * Adds control-type nodes to a factory, one namespace per call, by comparing the identifier with
 * each branch in turn; an unknown namespace leaves the factory untouched. The choice of add call
 * decides how a node is hosted: as a plain node, with a modulation output, or as a cable node.
 * Several of these namespaces are also filled by sibling functions, so one namespace's full node
 * list is spread over several of them.
 */
#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/control/TempoNodes.h"
#include "dsp_network/nodes/control/XfaderNode.h"
#include "dsp_network/nodes/core/GainNode.h"
#include "dsp_network/nodes/core/Mono2StereoNode.h"
#include "dsp_network/nodes/core/PannerNode.h"
#include "dsp_network/nodes/core/RampNodes.h"
#include "dsp_network/nodes/core/SmootherNode.h"
#include "dsp_network/nodes/core/TableNode.h"
#include "dsp_network/nodes/envelope/AhdsrNode.h"
#include "dsp_network/nodes/envelope/EnvelopeFollower.h"
#include "dsp_network/nodes/envelope/SimpleArNode.h"
#include "dsp_network/nodes/envelope/VoiceNodes.h"
#include "dsp_network/nodes/routing/ChannelRoutingNodes.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode
{
namespace
{
using RingBufferEditor = editors::data<editors::RingBuffer>;
using editors::TempoDisplay;
using editors::AhdsrDisplay;
using editors::TransportDisplay;
using editors::EnvelopeDisplay;
using editors::VoiceManagerEditor;
using editors::FaderEditor;
} // namespace

/** Gain, channel routing, control, envelope, ramp and smoother nodes, by namespace. */
void registerControlNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns == MIVO_STATIC_ID("core"))
    {
        // A pair names the polyphonic class first and the one-voice class second; swapping them
        // would give a polyphonic network the class with a single voice.
        f.addNodePair<core::gain_impl<256>, core::gain_impl<1>>();
        f.addNodePair<core::smoother<256>, core::smoother<1>>();
        f.addModNodePair<core::ramp<256>, core::ramp<1>, RingBufferEditor>();
        f.addModNodePair<core::clock_ramp<256>, core::clock_ramp<1>, RingBufferEditor>();
        // One class without a voice count, so it is added singly and not as a pair.
        f.addModNode<core::peak, RingBufferEditor>();
        f.addModNode<core::table, editors::data<editors::TableEditor>>();
        f.addNode<core::mono2stereo>();
    }
    else if (ns == MIVO_STATIC_ID("routing"))
    {
        f.addNode<routing::selector>();
        f.addNode<routing::dynamic_matrix>();
        f.addNode<routing::ms_encode>();
        f.addNode<routing::ms_decode>();
    }
    else if (ns == MIVO_STATIC_ID("envelope"))
    {
        using List = parameter::dynamic_list;
        // Both halves of the pair take the same List as their parameter type and differ in the
        // voice count alone.
        f.addModNodePair<envelope::ahdsr<256, List>, envelope::ahdsr<1, List>, AhdsrDisplay>();
        f.addModNodePair<envelope::simple_ar<256, List>, envelope::simple_ar<1, List>, EnvelopeDisplay>();
        f.addNode<envelope::voice_manager, VoiceManagerEditor>();
        // Shares its editor with voice_manager above, but has a voice count and so needs a pair.
        f.addNodePair<envelope::silent_killer<256>, envelope::silent_killer<1>, VoiceManagerEditor>();
    }
    else if (ns == MIVO_STATIC_ID("control"))
    {
        // The parameter type is fixed here to the dynamic list, while the tempo nodes below vary
        // by voice count instead.
        f.addCableNode<control::xfader<parameter::dynamic_list>, FaderEditor>();
        f.addModNodePair<control::tempo_sync<256>, control::tempo_sync<1>, TempoDisplay>();
        f.addModNodePair<control::ppq<256>, control::ppq<1>, TransportDisplay>();
        f.addModNodePair<control::transport<256>, control::transport<1>, TransportDisplay>();
    }
    else if (ns == MIVO_STATIC_ID("jdsp"))
    {
        f.addNodePair<jdsp::jpanner<256>, jdsp::jpanner<1>>();
    }
    else if (ns == MIVO_STATIC_ID("dynamics"))
    {
        f.addModNode<dynamics::envelope_follower, RingBufferEditor>();
    }
}
} // namespace scriptnode

/*
 * Adds modulation sources to the core and control namespaces, and nothing for other identifiers.
 * Nodes with a modulation output and cable nodes are added through different factory calls, and
 * the smoothed parameters come in two voice forms.
 */
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/midi/MidiNodes.h"
#include "dsp_network/nodes/modulation/ModulationReaders.h"
#include "dsp_network/nodes/modulation/SmoothedParameterNode.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode
{
namespace
{
using RingBufferEditor = editors::data<editors::RingBuffer>;
using editors::SmootherEditor;
using editors::MidiCCEditor;
using editors::DragHandle;
} // namespace

/** Smoothed parameters, MIDI control and the nodes that read the host's modulation. */
void registerModulationNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns == MIVO_STATIC_ID("core"))
    {
        // One instance each with 256 voice slots, in the single-voice list.
        f.addModNode<core::extra_mod, RingBufferEditor>();
        f.addModNode<core::pitch_mod, RingBufferEditor>();
        f.addModNode<core::global_mod, RingBufferEditor>();
    }
    else if (ns == MIVO_STATIC_ID("control"))
    {
        // The scaled and unscaled versions are separate types with the same editor, each entered
        // with its 256-voice class first.
        f.addModNodePair<control::smoothed_parameter<256>, control::smoothed_parameter<1>, SmootherEditor>();
        f.addModNodePair<control::smoothed_parameter_unscaled<256>, control::smoothed_parameter_unscaled<1>, SmootherEditor>();
        f.addModNode<control::midi<midi_logic::dynamic>>();
        // The cable nodes here take a dynamic_base_holder as their parameter type, where other
        // control nodes take a dynamic_list.
        f.addCableNode<control::midi_cc<parameter::dynamic_base_holder>, MidiCCEditor>();
        f.addCableNode<control::voice_bang<parameter::dynamic_base_holder>, DragHandle>();
    }
}
} // namespace scriptnode

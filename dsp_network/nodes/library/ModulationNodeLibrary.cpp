#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/midi/MidiNodes.h"
#include "dsp_network/nodes/modulation/ModulationReaders.h"
#include "dsp_network/nodes/modulation/SmoothedParameterNode.h"

namespace scriptnode
{
/** Smoothed parameters, MIDI control and the nodes that read the host's modulation. */
void registerModulationNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns == juce::Identifier ("core"))
    {
        // One instance each with 256 voice slots, in the single-voice list.
        f.addModNode<core::extra_mod>();
        f.addModNode<core::pitch_mod>();
        f.addModNode<core::global_mod>();
    }
    else if (ns == juce::Identifier ("control"))
    {
        f.addModNodePair<control::smoothed_parameter<256>, control::smoothed_parameter<1>>();
        f.addModNodePair<control::smoothed_parameter_unscaled<256>, control::smoothed_parameter_unscaled<1>>();
        f.addModNode<control::midi<midi_logic::dynamic>>();
        f.addCableNode<control::midi_cc<parameter::dynamic_base_holder>>();
        f.addCableNode<control::voice_bang<parameter::dynamic_base_holder>>();
    }
}
} // namespace scriptnode

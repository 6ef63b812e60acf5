/*
 * Adds the filter, effect, dynamics and oscillator nodes of the namespace asked for; an identifier
 * with no branch adds nothing. Three small templates settle how a node behaves in a polyphonic
 * network: addPair gives it a 256-voice class, while the two mono-only helpers put a placeholder
 * in that place. Nodes added straight through the factory have one class without a voice count.
 */
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/dynamics/DynamicsNodes.h"
#include "dsp_network/nodes/filters/FilterNode.h"
#include "dsp_network/nodes/fx/EffectNodes.h"
#include "dsp_network/nodes/jdsp/JuceWrapperNodes.h"
#include "dsp_network/nodes/oscillators/OscillatorNodes.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode
{
namespace
{
using FilterEditor = editors::data<editors::FilterGraph>;
using RingBufferEditor = editors::data<editors::RingBuffer>;

/** A one-voice-only type: in a polyphonic network its placeholder is created, which refuses to prepare. */
template <typename T, typename Editor = editors::none>
void addMonoOnly (NodeFactory& f)
{
    // The polyphonic class comes first in a pair, so the placeholder takes that position and T
    // serves single-voice networks.
    f.addNodePair<wrap::illegal_poly<T>, T, Editor>();
}

/** The same for a type with a modulation output. */
template <typename T, typename Editor>
void addMonoOnlyModNode (NodeFactory& f)
{
    f.addModNodePair<wrap::illegal_poly<T>, T, Editor>();
}

// Takes the class template itself, not a finished type: addPair<filters::svf, FilterEditor> forms
// svf<256> and svf<1>. It suits templates whose one parameter is an int; a template that also
// needs a parameter type must be added as a written-out pair.
template <template <int> class NodeType, typename Editor = editors::none>
void addPair (NodeFactory& f)
{
    f.addNodePair<NodeType<256>, NodeType<1>, Editor>();
}
} // namespace

void registerSignalNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns == MIVO_STATIC_ID("filters"))
    {
        addPair<filters::one_pole, FilterEditor> (f);
        addPair<filters::svf, FilterEditor> (f);
        addPair<filters::svf_eq, FilterEditor> (f);
        addPair<filters::biquad, FilterEditor> (f);
        addPair<filters::ladder, FilterEditor> (f);
        addPair<filters::ring_mod, FilterEditor> (f);
        addPair<filters::moog, FilterEditor> (f);
        addPair<filters::allpass, FilterEditor> (f);
        addPair<filters::linkwitzriley, FilterEditor> (f);
    }
    else if (ns == MIVO_STATIC_ID("fx"))
    {
        // The one effect here without a voice count, hence the mono-only helper among the pairs.
        addMonoOnly<fx::reverb, editors::ReverbEditor> (f);
        addPair<fx::sampleandhold, editors::SampleAndHoldEditor> (f);
        addPair<fx::bitcrush, editors::BitcrushEditor> (f);
        addPair<fx::haas> (f);
        addPair<fx::phase_delay, editors::PhaseDelayEditor> (f);
    }
    else if (ns == MIVO_STATIC_ID("jdsp"))
    {
        f.addNode<jdsp::jchorus>();
        f.addNode<jdsp::jlinkwitzriley, FilterEditor>();
        f.addNode<jdsp::jdelay>();
        // Unlike its neighbours it has a modulation output, and it is barred from polyphonic
        // networks.
        addMonoOnlyModNode<jdsp::jcompressor, RingBufferEditor> (f);
    }
    else if (ns == MIVO_STATIC_ID("dynamics"))
    {
        addMonoOnlyModNode<dynamics::gate, RingBufferEditor> (f);
        addMonoOnlyModNode<dynamics::comp, RingBufferEditor> (f);
        addMonoOnlyModNode<dynamics::limiter, RingBufferEditor> (f);
    }
    else if (ns == MIVO_STATIC_ID("core"))
    {
        f.addNode<core::fix_delay>();
        f.addNode<core::fm>();
        f.addNode<core::faust>();
        // The oscillator keeps state per voice count, so it gets a pair while the three nodes
        // above are added singly.
        addPair<core::oscillator, editors::data<editors::OscillatorDisplay>> (f);
    }
}
} // namespace scriptnode

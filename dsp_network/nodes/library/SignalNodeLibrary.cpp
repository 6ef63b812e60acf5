#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/dynamics/DynamicsNodes.h"
#include "dsp_network/nodes/filters/FilterNode.h"
#include "dsp_network/nodes/fx/EffectNodes.h"
#include "dsp_network/nodes/jdsp/JuceWrapperNodes.h"
#include "dsp_network/nodes/oscillators/OscillatorNodes.h"

namespace scriptnode
{
namespace
{
/** A one-voice-only type: in a polyphonic network its placeholder is created, which refuses to prepare. */
template <typename T>
void addMonoOnly (NodeFactory& f)
{
    f.addNodePair<wrap::illegal_poly<T>, T>();
}

template <template <int> class NodeType>
void addPair (NodeFactory& f)
{
    f.addNodePair<NodeType<256>, NodeType<1>>();
}
} // namespace

void registerSignalNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns == juce::Identifier ("filters"))
    {
        addPair<filters::one_pole> (f);
        addPair<filters::svf> (f);
        addPair<filters::svf_eq> (f);
        addPair<filters::biquad> (f);
        addPair<filters::ladder> (f);
        addPair<filters::ring_mod> (f);
        addPair<filters::moog> (f);
        addPair<filters::allpass> (f);
        addPair<filters::linkwitzriley> (f);
    }
    else if (ns == juce::Identifier ("fx"))
    {
        addMonoOnly<fx::reverb> (f);
        addPair<fx::sampleandhold> (f);
        addPair<fx::bitcrush> (f);
        addPair<fx::haas> (f);
        addPair<fx::phase_delay> (f);
    }
    else if (ns == juce::Identifier ("jdsp"))
    {
        f.addNode<jdsp::jchorus>();
        f.addNode<jdsp::jlinkwitzriley>();
        f.addNode<jdsp::jdelay>();
        addMonoOnly<jdsp::jcompressor> (f);
    }
    else if (ns == juce::Identifier ("dynamics"))
    {
        addMonoOnly<dynamics::gate> (f);
        addMonoOnly<dynamics::comp> (f);
        addMonoOnly<dynamics::limiter> (f);
    }
    else if (ns == juce::Identifier ("core"))
    {
        f.addNode<core::fix_delay>();
        f.addNode<core::fm>();
        f.addNode<core::faust>();
        addPair<core::oscillator> (f);
    }
}
} // namespace scriptnode

/*
 * Adds the analysis nodes of one namespace to a node factory: the identifier passed in picks a
 * branch, and a namespace without a branch adds nothing. The filters and control branches hold one
 * node each, because other registration functions fill the same namespaces with their own nodes.
 */
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/analysis/AnalyserNodes.h"
#include "dsp_network/nodes/analysis/FileAnalyserNode.h"
#include "dsp_network/nodes/analysis/SpecNode.h"
#include "dsp_network/nodes/convolution/ConvolutionNode.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode
{
namespace
{
using editors::FileAnalyserEditor;
} // namespace

void registerAnalysisNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns == MIVO_STATIC_ID("analyse"))
    {
        analyse::Helpers::registerPropertyObjects();
        f.addNode<analyse::fft, editors::data<editors::FftDisplay>>();
        f.addNode<analyse::oscilloscope, editors::data<editors::OscilloscopeDisplay>>();
        f.addNode<analyse::goniometer, editors::data<editors::GoniometerDisplay>>();
        // One class for both kinds of network.
        f.addItem ({ &analyse::SpecNode::createNode, analyse::SpecNode::getStaticId() }, true);
        // The flag picks the list: true is for polyphonic networks, false for single-voice ones,
        // so the node needs both entries.
        f.addItem ({ &analyse::SpecNode::createNode, analyse::SpecNode::getStaticId() }, false);
    }
    else if (ns == MIVO_STATIC_ID("filters"))
    {
        f.addNode<filters::convolution, editors::data<editors::AudioFileEditor>>();
    }
    else if (ns == MIVO_STATIC_ID("control"))
    {
        f.addCableNode<control::file_analyser, FileAnalyserEditor>();
    }
}
} // namespace scriptnode

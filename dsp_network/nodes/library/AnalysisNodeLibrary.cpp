#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/analysis/AnalyserNodes.h"
#include "dsp_network/nodes/analysis/FileAnalyserNode.h"
#include "dsp_network/nodes/convolution/ConvolutionNode.h"

namespace scriptnode
{
void registerAnalysisNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns == juce::Identifier ("analyse"))
    {
        analyse::Helpers::registerPropertyObjects();
        f.addNode<analyse::fft>();
        f.addNode<analyse::oscilloscope>();
        f.addNode<analyse::goniometer>();
    }
    else if (ns == juce::Identifier ("filters"))
    {
        f.addNode<filters::convolution>();
    }
    else if (ns == juce::Identifier ("control"))
    {
        f.addCableNode<control::file_analyser>();
    }
}
} // namespace scriptnode

#include "dsp_network/network/NodeFactory.h"

namespace scriptnode
{
void registerAnalysisNodes (NodeFactory& f, const juce::Identifier& ns)
{
    juce::ignoreUnused (f, ns);
}
} // namespace scriptnode

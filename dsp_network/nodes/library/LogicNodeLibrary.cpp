#include "dsp_network/network/NodeFactory.h"

namespace scriptnode
{
void registerLogicNodes (NodeFactory& f, const juce::Identifier& ns)
{
    juce::ignoreUnused (f, ns);
}
} // namespace scriptnode

#include "dsp_network/network/NodeFactory.h"

namespace scriptnode
{
void registerDataNodes (NodeFactory& f, const juce::Identifier& ns)
{
    juce::ignoreUnused (f, ns);
}
} // namespace scriptnode

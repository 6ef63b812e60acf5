#include "dsp_network/network/NodeFactory.h"

#include "dsp_network/network/DspNetwork.h"

#include "dsp_network/nodes/math/MathNodes.h"

#include <algorithm>

namespace scriptnode
{
NodeFactory::NodeFactory (DspNetwork* n) : network (n) {}

NodeFactory::~NodeFactory()
{
    masterReference.clear();
}

void NodeFactory::setNetwork (DspNetwork* n)
{
    network = n;
}

juce::StringArray NodeFactory::getNodePaths() const
{
    juce::StringArray paths;

    for (const auto& item : monoNodes)
        paths.add (getId().toString() + "." + item.id.toString());

    return paths;
}

NodeBase* NodeFactory::createNode (juce::ValueTree d, bool createPolyIfAvailable) const
{
    const auto path = d[GraphIds::FactoryPath].toString();
    const int dot = path.indexOfChar ('.');
    const auto ns = dot < 0 ? path : path.substring (0, dot);

    if (ns.isEmpty() || juce::Identifier (ns) != getId())
        return nullptr;

    const auto nodeIdText = dot < 0 ? juce::String() : path.substring (dot + 1);

    if (nodeIdText.isEmpty())
        return nullptr;

    const juce::Identifier nodeId (nodeIdText);

    auto find = [&] (const juce::Array<Item>& list) -> NodeBase*
    {
        for (const auto& item : list)
            if (item.id == nodeId)
                return item.cb (network.get(), d);

        return nullptr;
    };

    if (createPolyIfAvailable)
        for (const auto& item : polyNodes)
            if (item.id == nodeId)
                return item.cb (network.get(), d);

    return find (monoNodes);
}

void NodeFactory::sortItems()
{
    auto byId = [] (const Item& a, const Item& b) { return a.id.toString().compareNatural (b.id.toString()) < 0; };
    std::sort (monoNodes.begin(), monoNodes.end(), byId);
    std::sort (polyNodes.begin(), polyNodes.end(), byId);
}

// The library namespaces fill in as their node types arrive.
core::Factory::Factory (DspNetwork* n) : NodeFactory (n) {}
envelope::Factory::Factory (DspNetwork* n) : NodeFactory (n) {}
routing::Factory::Factory (DspNetwork* n) : NodeFactory (n) {}
analyse::Factory::Factory (DspNetwork* n) : NodeFactory (n) {}
fx::Factory::Factory (DspNetwork* n) : NodeFactory (n) {}
control::Factory::Factory (DspNetwork* n) : NodeFactory (n) {}
dynamics::Factory::Factory (DspNetwork* n) : NodeFactory (n) {}
filters::Factory::Factory (DspNetwork* n) : NodeFactory (n) {}
jdsp::Factory::Factory (DspNetwork* n) : NodeFactory (n) {}

math::Factory::Factory (DspNetwork* n) : NodeFactory (n)
{
    registerMathNodes (*this);
    sortItems();
}
} // namespace scriptnode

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

void NodeFactory::registerLibraryNodes()
{
    // A namespace's node types come from several groups of the library; each group adds the
    // entries it has for this namespace.
    const auto ns = getId();
    registerSignalNodes (*this, ns);
    registerControlNodes (*this, ns);
    registerRoutingNodes (*this, ns);
    registerModulationNodes (*this, ns);
    registerDataNodes (*this, ns);
    registerLogicNodes (*this, ns);
    registerAnalysisNodes (*this, ns);
    sortItems();
}

core::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
envelope::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
routing::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
analyse::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
fx::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
control::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
dynamics::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
filters::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
jdsp::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }

math::Factory::Factory (DspNetwork* n) : NodeFactory (n)
{
    registerMathNodes (*this);
    sortItems();
}
} // namespace scriptnode

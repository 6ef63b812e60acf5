#include "dsp_network/holder/EmbeddedNetworkNodes.h"

#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NodeParameter.h"

namespace scriptnode
{
namespace
{
/** The ids of the networks being built on this thread, outermost first: a network that shows up
    twice would be built inside itself without end. */
thread_local juce::StringArray embeddingStack;
thread_local juce::String embeddingError;

/** The "Parameters" of the network: those of its root node (or of the network tree itself). */
juce::ValueTree findParameters(const juce::ValueTree& networkData)
{
    auto root = networkData.getChildWithName(GraphIds::Node);
    auto params = root.getChildWithName(GraphIds::Parameters);
    return params.isValid() ? params : networkData.getChildWithName(GraphIds::Parameters);
}

bool isOnEmbeddingPath(DspNetwork* parent, const juce::String& id)
{
    return embeddingStack.contains(id) || parent->getId() == id;
}

template <typename HostType>
NodeBase* createEmbedded(DspNetwork* parent, juce::ValueTree nodeTree, juce::ValueTree& networkData, bool withModulationHandle)
{
    // The outermost embedding starts clean; a refusal further in stays until it returns.
    if (embeddingStack.isEmpty())
        embeddingError = {};

    if (parent == nullptr)
        return nullptr;

    if (! networkData.hasType(GraphIds::Network) || ! networkData.getChildWithName(GraphIds::Node).isValid())
    {
        embeddingError = "The embedded network of " + nodeTree[GraphIds::ID].toString() + " is not a network";
        return nullptr;
    }

    const auto id = networkData[GraphIds::ID].toString();

    if (isOnEmbeddingPath(parent, id))
    {
        embeddingError = "The network " + id + " can't embed itself";
        return nullptr;
    }

    auto* holder = parent->getParentHolder();

    if (holder == nullptr)
    {
        embeddingError = "The network " + parent->getId() + " has no holder for embedded networks";
        return nullptr;
    }

    std::unique_ptr<HostType> node(new HostType(parent, nodeTree));
    node->obj.template create<embedded_network_runner>();
    node->obj.initialise(node.get());

    for (int t = 0; t < OpaqueNode::NumDataTypes; ++t)
        node->obj.setNumDataObjects(t, 0);

    juce::ignoreUnused(withModulationHandle);
    node->setupDataHolder(node->obj);

    DspNetwork* embedded = nullptr;

    {
        // The networks built inside see this one and its parent on the stack until it is complete.
        struct Push
        {
            Push(const juce::String& parentId, const juce::String& childId) : size(embeddingStack.size())
            {
                embeddingStack.add(parentId);
                embeddingStack.add(childId);
            }

            ~Push() { embeddingStack.removeRange(size, embeddingStack.size() - size); }
            int size;
        } push { parent->getId(), id };

        embedded = holder->addEmbeddedNetwork(parent, networkData, nullptr);
    }

    // A refusal further in refuses the whole embedding: no node runs a network missing a part.
    if (embedded == nullptr || embeddingError.isNotEmpty())
        return nullptr;

    auto& runner = *static_cast<embedded_network_runner*>(node->obj.getObjectPtr());
    runner.setNetwork(embedded);
    node->setEmbeddedNetwork(embedded);

    ParameterDataList list;
    const auto params = findParameters(networkData);

    for (int i = 0; i < params.getNumChildren(); ++i)
    {
        auto d = parameter::description::fromParameterTree(params.getChild(i));
        d.index = i;
        runner.bind(d);
        list.add(d);
    }

    node->obj.setParameterList(list);
    node->setupParameters();
    return node.release();
}
} // namespace

void embedded_network_runner::setIndexed(void* obj, int index, double v)
{
    if (auto* n = static_cast<embedded_network_runner*>(obj)->network.get())
        if (auto* root = n->getRootNode())
            if (auto* p = root->getParameterFromIndex(index))
                p->setValueSync(v);
}

NodeBase* createEmbeddedNetworkNode(DspNetwork* parent, juce::ValueTree nodeTree, juce::ValueTree& networkData,
                                    bool withModulationHandle)
{
    return createEmbedded<InterpretedNode>(parent, std::move(nodeTree), networkData, withModulationHandle);
}

NodeBase* createEmbeddedNetworkModNode(DspNetwork* parent, juce::ValueTree nodeTree, juce::ValueTree& networkData,
                                       bool withModulationHandle)
{
    auto* n = createEmbedded<InterpretedModNode>(parent, std::move(nodeTree), networkData, withModulationHandle);

    if (auto* m = dynamic_cast<InterpretedModNode*>(n))
        m->initSource();

    return n;
}

juce::String getEmbeddingError()
{
    return embeddingError;
}
} // namespace scriptnode

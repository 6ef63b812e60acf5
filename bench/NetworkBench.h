#pragma once

#include "bench/BenchCommon.h"
#include "dsp_network/network/DspNetwork.h"

#include <stdexcept>

namespace mivo::bench
{
/** The "Node" tree a factory creates the node at `path` from. */
inline juce::ValueTree makeNode(const juce::String& path, const juce::String& id)
{
    juce::ValueTree t(scriptnode::GraphIds::Node);
    t.setProperty(scriptnode::GraphIds::ID, id, nullptr);
    t.setProperty(scriptnode::GraphIds::FactoryPath, path, nullptr);
    return t;
}

/** The node tree with one more stored parameter value. */
inline juce::ValueTree withParameter(juce::ValueTree n, const juce::String& id, double value)
{
    auto params = n.getOrCreateChildWithName(scriptnode::GraphIds::Parameters, nullptr);
    juce::ValueTree p(scriptnode::GraphIds::Parameter);
    p.setProperty(scriptnode::GraphIds::ID, id, nullptr);
    p.setProperty(scriptnode::GraphIds::Value, value, nullptr);
    params.addChild(p, -1, nullptr);
    return n;
}

/** The node tree with one more stored property ("Connection", "Mode", ...). */
inline juce::ValueTree withProperty(juce::ValueTree n, const juce::String& id, const juce::var& value)
{
    auto props = n.getOrCreateChildWithName(scriptnode::GraphIds::Properties, nullptr);
    juce::ValueTree p(scriptnode::GraphIds::Property);
    p.setProperty(scriptnode::GraphIds::ID, id, nullptr);
    p.setProperty(scriptnode::GraphIds::Value, value, nullptr);
    props.addChild(p, -1, nullptr);
    return n;
}

inline juce::ValueTree withChildren(juce::ValueTree n, const juce::Array<juce::ValueTree>& children)
{
    juce::ValueTree nodes(scriptnode::GraphIds::Nodes);

    for (auto& c : children)
        nodes.addChild(c, -1, nullptr);

    n.addChild(nodes, -1, nullptr);
    return n;
}

/** A network (and root chain) of that id holding the given nodes. */
inline juce::ValueTree networkOf(const juce::Array<juce::ValueTree>& children, const juce::String& id = "bench")
{
    juce::ValueTree network(scriptnode::GraphIds::Network);
    network.setProperty(scriptnode::GraphIds::ID, id, nullptr);
    network.addChild(withChildren(makeNode("container.chain", id), children), -1, nullptr);
    return network;
}

/** An interpreted network made from its tree and prepared; a tree the network refuses throws. */
struct NetworkRig
{
    NetworkRig(juce::ValueTree tree, double sampleRate, int blockSize, int numChannels)
        : network(new scriptnode::DspNetwork(&mc, &holder, tree, false))
    {
        network->setNumChannels(numChannels);
        network->prepareToPlay(sampleRate, blockSize);

        if (! network->getExceptionHandler().isEmpty())
            throw std::runtime_error(network->getExceptionHandler().getErrorMessage(nullptr).toStdString());
    }

    Controller<> mc;
    scriptnode::DspNetwork::Holder holder;
    scriptnode::DspNetwork::Ptr network;
};
} // namespace mivo::bench

#pragma once

#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/InterpretedNode.h"

namespace scriptnode
{
/** Creates the nodes of one namespace by their factory path ("math.mul": namespace "math",
    node id "mul"). Keeps a single-voice list and a polyphonic list of creators; a polyphonic
    network takes the polyphonic creator where there is one and the single-voice one otherwise.
*/
class NodeFactory
{
public:
    using CreateCallback = NodeBase* (*) (DspNetwork*, juce::ValueTree);

    struct Item
    {
        CreateCallback cb = nullptr;
        juce::Identifier id;
    };

    explicit NodeFactory (DspNetwork* n);
    virtual ~NodeFactory();

    virtual juce::Identifier getId() const = 0;

    /** "<namespace>.<node id>" for each single-voice (or polyphonic) entry, in list order. */
    juce::StringArray getNodePaths (bool polyphonicList = false) const;

    /** The node a "Node" tree describes, or null when the path is not one of this factory's. */
    NodeBase* createNode (juce::ValueTree d, bool createPolyIfAvailable) const;

    void setNetwork (DspNetwork* n);

    /** Appends a single-voice entry hosted in an interpreted node. */
    template <typename T, typename Editor = editors::none>
    void addNode()
    {
        monoNodes.add ({ &InterpretedNode::createNode<T, Editor>, T::getStaticId() });
    }

    /** Appends the 256-voice entry to the polyphonic list, then the single-voice one. */
    template <typename PolyT, typename MonoT, typename Editor = editors::none>
    void addNodePair()
    {
        polyNodes.add ({ &InterpretedNode::createNode<PolyT, Editor>, PolyT::getStaticId() });
        monoNodes.add ({ &InterpretedNode::createNode<MonoT, Editor>, MonoT::getStaticId() });
    }

    void addItem (const Item& item, bool polyphonic) { (polyphonic ? polyNodes : monoNodes).add (item); }

    /** A node type whose modulation output (handleModulation) drives the node's connections. */
    template <typename T, typename Editor = editors::none>
    void addModNode()
    {
        monoNodes.add ({ &InterpretedModNode::createNode<T, Editor>, T::getStaticId() });
    }

    template <typename PolyT, typename MonoT, typename Editor = editors::none>
    void addModNodePair()
    {
        polyNodes.add ({ &InterpretedModNode::createNode<PolyT, Editor>, PolyT::getStaticId() });
        monoNodes.add ({ &InterpretedModNode::createNode<MonoT, Editor>, MonoT::getStaticId() });
    }

    /** A control node type that sends through its parameter_node_base holder to its connections. */
    template <typename T, typename Editor = editors::none>
    void addCableNode()
    {
        monoNodes.add ({ &InterpretedCableNode::createNode<T, Editor>, T::getStaticId() });
    }

    /** The node ids of a library namespace in the order the factory lists them (empty for a
        namespace it does not know). */
    static const juce::StringArray& getRegistrationOrder (const juce::Identifier& ns);

protected:
    /** Sorts both lists by node id in natural order (digit runs by value). */
    void sortItems();

    /** Fills a library namespace from every node group and puts both lists in the namespace's
        registration order, whichever group added an entry. */
    void registerLibraryNodes();

    juce::Array<Item> monoNodes, polyNodes;
    juce::WeakReference<DspNetwork> network;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeFactory)
    JUCE_DECLARE_NON_COPYABLE (NodeFactory)
};

/** The node groups of the library. Each adds its entries for the namespace `ns` (and nothing
    for the namespaces it has no nodes in). */
void registerSignalNodes (NodeFactory& f, const juce::Identifier& ns);     // filters, effects, dynamics, oscillators
void registerControlNodes (NodeFactory& f, const juce::Identifier& ns);    // gain, routing, control, envelopes
void registerRoutingNodes (NodeFactory& f, const juce::Identifier& ns);    // global and local cables
void registerModulationNodes (NodeFactory& f, const juce::Identifier& ns); // modulation and cable sources
void registerDataNodes (NodeFactory& f, const juce::Identifier& ns);       // table, slider-pack, file and recorder nodes
void registerLogicNodes (NodeFactory& f, const juce::Identifier& ns);      // value logic, converters, timers, MIDI control
void registerAnalysisNodes (NodeFactory& f, const juce::Identifier& ns);   // analysers and convolution

#define SCRIPTNODE_LIBRARY_FACTORY(ns, idText)                                      \
    namespace ns                                                                    \
    {                                                                               \
    struct Factory : public NodeFactory                                             \
    {                                                                               \
        explicit Factory (DspNetwork* n);                                           \
        juce::Identifier getId() const override { static const juce::Identifier id (idText); return id; } \
    };                                                                              \
    }

// The namespace factories of the node library, in the order a network asks them after "container".
SCRIPTNODE_LIBRARY_FACTORY (core, "core")
SCRIPTNODE_LIBRARY_FACTORY (math, "math")
SCRIPTNODE_LIBRARY_FACTORY (envelope, "envelope")
SCRIPTNODE_LIBRARY_FACTORY (routing, "routing")
SCRIPTNODE_LIBRARY_FACTORY (analyse, "analyse")
SCRIPTNODE_LIBRARY_FACTORY (fx, "fx")
SCRIPTNODE_LIBRARY_FACTORY (control, "control")
SCRIPTNODE_LIBRARY_FACTORY (dynamics, "dynamics")
SCRIPTNODE_LIBRARY_FACTORY (filters, "filters")
SCRIPTNODE_LIBRARY_FACTORY (jdsp, "jdsp")

#undef SCRIPTNODE_LIBRARY_FACTORY
} // namespace scriptnode

#pragma once

#include "dsp_network/core/DynamicParameter.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/core/ParameterDescription.h"
#include "dsp_network/core/ProcessData.h"

namespace snex
{
struct ExternalData;
}

namespace scriptnode
{
class NodeBase;

/** Smallest base of node objects with parameters. */
class ParameterHolder
{
public:
    virtual ~ParameterHolder() = default;
    virtual void createParameters(ParameterDataList&) {}
};

/** Base of hard-coded DSP node objects that want to know their hosting node. */
class MivoDspBase : public ParameterHolder
{
public:
    ~MivoDspBase() override = default;
    virtual void initialise(NodeBase*) {}
};

/** Holds the node id; its constructor records the id under "IsPolyphonic". */
class polyphonic_base
{
public:
    explicit polyphonic_base(const juce::Identifier& nodeId, bool addAsPolyphonic = true) : id(nodeId)
    {
        if (addAsPolyphonic)
            NodeFlagRegistry::addNodeId(id, NodeFlagRegistry::Flags::IsPolyphonic);
    }

    virtual ~polyphonic_base() = default;

    const juce::Identifier& getNodeId() const noexcept { return id; }

private:
    juce::Identifier id;
};

/** Base of node types that own state shared by clones and voices; the opaque node exposes such an
    object to editors and the hosting node. */
class mothernode
{
public:
    virtual ~mothernode() = default;
};

namespace control::pimpl
{
/** Base of control node types that process no audio. */
class no_processing
{
public:
    virtual ~no_processing() = default;
    virtual void initialise(NodeBase*) {}
    virtual void prepare(PrepareSpecs) {}
};

/** Base of control node types that send one value through a replaceable target. */
class parameter_node_base
{
public:
    virtual ~parameter_node_base() = default;

    parameter::dynamic_base_holder& getParameter() noexcept { return *output; }

protected:
    parameter::dynamic_base::Ptr holder = new parameter::dynamic_base_holder();
    parameter::dynamic_base_holder* output = static_cast<parameter::dynamic_base_holder*>(holder.get());
};
} // namespace control::pimpl

namespace data
{
/** Base of node types with one bound complex data object. */
class base
{
public:
    virtual ~base() = default;
    virtual void setExternalData(const snex::ExternalData& data, int index) = 0;
};
} // namespace data
} // namespace scriptnode

#pragma once

#include "dsp_network/network/NodeFactory.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode
{
/** The factory of the "container" namespace ("container.chain", ...). */
class NodeContainerFactory : public NodeFactory
{
public:
    explicit NodeContainerFactory (DspNetwork* n);
    juce::Identifier getId() const override { static const juce::Identifier id = mivo::IdentifierTable::get("container"); return id; }
};
} // namespace scriptnode

#pragma once

#include "dsp_network/network/NodeFactory.h"

namespace scriptnode
{
/** The factory of the "container" namespace ("container.chain", ...). */
class NodeContainerFactory : public NodeFactory
{
public:
    explicit NodeContainerFactory (DspNetwork* n);
    juce::Identifier getId() const override { static const juce::Identifier id ("container"); return id; }
};
} // namespace scriptnode

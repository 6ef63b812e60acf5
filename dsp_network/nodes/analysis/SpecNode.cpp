/*
 * Keeps the specification handed over in prepare, together with whether the node sits inside a
 * MIDI chain, so that the view can read both later; polyphony is not stored but derived from the
 * kept specification on request.
 */
#include "dsp_network/nodes/analysis/SpecNode.h"

#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/core/PolyHandler.h"
#include "dsp_network/network/NodeViews.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::analyse
{
SpecNode::SpecNode (DspNetwork* n, juce::ValueTree d) : NodeBase (n, std::move (d)) {}

juce::Identifier SpecNode::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("specs");
    return id;
}

NodeBase* SpecNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    auto* node = new SpecNode (n, std::move (d));
    NodeFlagRegistry::addNodeId (getStaticId(), NodeFlagRegistry::Flags::UncompileableNode);
    return node;
}

void SpecNode::prepare (PrepareSpecs ps)
{
    NodeBase::prepare (ps);
    specs = ps;

    // Only shown, never an error of the network: outside a MIDI chain the node just says so.
    try
    {
        isInsideMidiChain (this);
        midi = true;
    }
    catch (const Error&)
    {
        // Both paths assign the flag, so a node moved out of a MIDI chain loses its earlier true
        // at the next prepare.
        midi = false;
    }
}

juce::Rectangle<int> SpecNode::getPositionInCanvas (juce::Point<int> topLeft) const
{
    return { topLeft.x, topLeft.y, 256, 130 };
}

bool SpecNode::isRunningPolyphonic() const noexcept
{
    // The null test has to come first: a specification may carry no voice handler, which counts as
    // not polyphonic.
    return specs.voiceIndex != nullptr && specs.voiceIndex->isEnabled();
}

NodeComponent* SpecNode::createComponent()
{
    return NodeView<SpecNode>::createFor (*this);
}
} // namespace scriptnode::analyse

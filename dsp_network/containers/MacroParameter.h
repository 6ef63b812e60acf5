#pragma once

#include "dsp_network/containers/ConnectionForwarding.h"
#include "dsp_network/containers/NodeContainer.h"

#include <memory>

namespace scriptnode
{
/** A container's own parameter: not tied to any processing, it forwards its value through its
    "Connections" list to parameters (or soft-bypass switches) anywhere in the network.

    As a connection source it keeps one watcher per entry: the targets' "Automated" flags, their
    ranges and their removal from the network are followed like those of every other source.
    The parameter always calls the same holder; a rebuild (after a change of the list, of the
    range or of a target's range) only swaps the holder's target, which then receives the
    current value at once. Not copyable; owned by the container's parameter list.
*/
class NodeContainer::MacroParameter : public Parameter, public ConnectionSourceManager
{
public:
    MacroParameter (NodeBase* containerNode, juce::ValueTree parameterTree);
    ~MacroParameter() override;

    /** Hands the callback (may be null) to the holder and makes the holder the parameter's target. */
    void setDynamicParameter (parameter::dynamic_base::Ptr p) override;

    /** Rebuilds the forwarding from the "Connections" list and the parameter's range. */
    void rebuild();
    void updateTargetCallback() override { rebuild(); }

    /** The "Connections" child, made again when it was removed. */
    juce::ValueTree getConnectionTree();
    parameter::dynamic_base_holder& getHolder() noexcept { return *holder; }

private:
    static juce::ValueTree getOrCreateConnections (NodeBase* containerNode, juce::ValueTree parameterTree);

    NodeBase* node;
    juce::ReferenceCountedObjectPtr<parameter::dynamic_base_holder> holder;
    std::unique_ptr<ConnectionListWatcher> watcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MacroParameter)
};
} // namespace scriptnode

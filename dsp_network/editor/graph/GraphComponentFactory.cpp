#include "dsp_network/editor/graph/GraphComponentFactory.h"

#include "controller/MainController.h"
#include "dsp_network/containers/BlockContainers.h"
#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/OversampleContainers.h"
#include "dsp_network/containers/ParallelContainers.h"
#include "dsp_network/editor/graph/CloneOptionComponent.h"
#include "dsp_network/editor/graph/ContainerComponent.h"
#include "dsp_network/editor/graph/FixBlockXComponent.h"
#include "dsp_network/editor/graph/ParallelNodeComponent.h"
#include "dsp_network/editor/graph/SerialNodeComponent.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/network/InterpretedNode.h"

// The editor half of the node classes: the runtime declares these, the graph editor builds them,
// so that the runtime's headers stay free of components.

namespace scriptnode
{
juce::Component* createContainerToolbar (NodeContainer& container)
{
    auto* n = container.asNode();

    if (auto* clone = dynamic_cast<CloneNode*> (n))
        return new CloneOptionComponent (clone);

    if (auto* fix = dynamic_cast<FixedBlockXNode*> (n))
        return new FixBlockXComponent (fix);

    if (dynamic_cast<OversampleNodeBase*> (n) != nullptr)
        return n->getFactoryPath() == "container.oversample" ? new juce::Component() : nullptr;

    return new ContainerComponent::MacroToolbar (&container);
}

NodeComponent* NodeBase::createComponent()
{
    return new NodeComponent (this);
}

NodeComponent* SerialNode::createComponent()
{
    if (isVerticalLayout())
        return new SerialNodeComponent (this);

    return new ParallelNodeComponent (this);
}

NodeComponent* ParallelNode::createComponent()
{
    return new ParallelNodeComponent (this);
}

NodeComponent* WrapperNode::createComponent()
{
    auto* c = DefaultParameterNodeComponent::create (this);

    if (auto* extra = createExtraComponent (getRootNetwork() != nullptr ? getRootNetwork()->getMainController()->getPooledUIUpdater() : nullptr))
        c->setExtraComponent (extra);

    return c;
}

juce::Rectangle<int> WrapperNode::getExtraComponentBounds() const
{
    if (cachedExtraSize.y == -1)
    {
        auto* self = const_cast<WrapperNode*> (this);
        std::unique_ptr<juce::Component> c (self->createExtraComponent (nullptr));
        cachedExtraSize = c != nullptr ? juce::Point<int> (c->getWidth(), c->getHeight() + 10) : juce::Point<int>();
    }

    return { 0, 0, cachedExtraSize.x, cachedExtraSize.y };
}
} // namespace scriptnode

/*
 * Decides which editor component belongs to which kind of node. The functions in the unnamed
 * namespace are stored in the static slots of NodeView when this unit's globals are initialised,
 * and the runtime reaches them through those slots. The container toolbar is the exception, a
 * plain function that callers use directly.
 */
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
#include "dsp_network/network/NodeViews.h"

#include <memory>

// The editor half of the node classes: the runtime asks its node views for components, the graph
// editor fills them, so that the runtime stays free of components.

namespace scriptnode
{
juce::Component* createContainerToolbar (NodeContainer& container)
{
    auto* n = container.asNode();

    if (auto* clone = dynamic_cast<CloneNode*> (n))
        return new CloneOptionComponent (clone);

    if (auto* fix = dynamic_cast<FixedBlockXNode*> (n))
        return new FixBlockXComponent (fix);

    // Only the path "container.oversample" gets an empty component; the other oversampling nodes
    // return null, so a caller has to handle a null result.
    if (dynamic_cast<OversampleNodeBase*> (n) != nullptr)
        return n->getFactoryPath() == "container.oversample" ? new juce::Component() : nullptr;

    return new ContainerComponent::MacroToolbar (&container);
}

namespace
{
NodeComponent* createNodeComponent (NodeBase& n)
{
    return new NodeComponent (&n);
}

// A serial node that is not laid out vertically borrows the parallel component.
NodeComponent* createSerialComponent (SerialNode& n)
{
    if (n.isVerticalLayout())
        return new SerialNodeComponent (&n);

    return new ParallelNodeComponent (&n);
}

NodeComponent* createParallelComponent (ParallelNode& n)
{
    return new ParallelNodeComponent (&n);
}

NodeComponent* createWrapperComponent (WrapperNode& n)
{
    auto* c = DefaultParameterNodeComponent::create (&n);
    auto* network = n.getRootNetwork();

    // The updater is null for a node without a root network, and the extra component itself is
    // optional.
    if (auto* extra = n.createExtraComponent (network != nullptr ? network->getMainController()->getPooledUIUpdater() : nullptr))
        c->setExtraComponent (extra);

    return c;
}

juce::Rectangle<int> measureWrapperExtra (const WrapperNode& n)
{
    // The size is known only to the component itself, so a temporary one is created without an
    // updater, measured and deleted on return. An extra of 128 by 40 is reported as 128 by 50;
    // without one the rectangle is empty. The cast is needed because the create function is not
    // const.
    std::unique_ptr<juce::Component> c (const_cast<WrapperNode&> (n).createExtraComponent (nullptr));
    return c != nullptr ? juce::Rectangle<int> (0, 0, c->getWidth(), c->getHeight() + 10) : juce::Rectangle<int>();
}

// The runtime's node classes ask these for their components.
const bool graphViewsRegistered = []
{
    NodeView<NodeBase>::create = &createNodeComponent;
    NodeView<SerialNode>::create = &createSerialComponent;
    NodeView<ParallelNode>::create = &createParallelComponent;
    NodeView<WrapperNode>::create = &createWrapperComponent;
    NodeView<WrapperNode>::extraBounds = &measureWrapperExtra;
    return true;
}();
} // namespace
} // namespace scriptnode

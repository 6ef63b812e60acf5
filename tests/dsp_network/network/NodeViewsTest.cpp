#include "NetworkTestHelpers.h"

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NodeViews.h"

#include <gtest/gtest.h>

namespace scriptnode::test
{
namespace
{
/** The view slots the interface library fills, emptied for one test: the nodes as the engine
    alone has them. */
struct WithoutViews
{
    WithoutViews()
    {
        NodeView<NodeBase>::create = nullptr;
        NodeView<SerialNode>::create = nullptr;
        NodeView<WrapperNode>::create = nullptr;
        NodeView<WrapperNode>::extraBounds = nullptr;
        editors::Slot<editors::MapEditor>::factory = nullptr;
    }

    ~WithoutViews()
    {
        NodeView<NodeBase>::create = node;
        NodeView<SerialNode>::create = serial;
        NodeView<WrapperNode>::create = wrapper;
        NodeView<WrapperNode>::extraBounds = bounds;
        editors::Slot<editors::MapEditor>::factory = map;
    }

    decltype (NodeView<NodeBase>::create) node = NodeView<NodeBase>::create;
    decltype (NodeView<SerialNode>::create) serial = NodeView<SerialNode>::create;
    decltype (NodeView<WrapperNode>::create) wrapper = NodeView<WrapperNode>::create;
    decltype (NodeView<WrapperNode>::extraBounds) bounds = NodeView<WrapperNode>::extraBounds;
    editors::Factory map = editors::Slot<editors::MapEditor>::factory;
};
} // namespace

TEST (NodeViews, WithoutTheInterfaceANodeKeepsItsEditorNameButBuildsNoView)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { node ("math.map", "map") })));
    auto* map = dynamic_cast<WrapperNode*> (rig.network->getNodeWithId ("map"));
    ASSERT_NE (map, nullptr);

    const WithoutViews headless;
    map->invalidateExtraComponentSize();

    // The node still names its editor (stored layouts and the editor find it by that name).
    EXPECT_STREQ (map->getExtraEditor().name, editors::MapEditor::name);
    EXPECT_NE (map->getExtraEditor().create, nullptr);

    EXPECT_EQ (map->createExtraComponent (nullptr), nullptr);
    EXPECT_EQ (map->createComponent(), nullptr);
    EXPECT_EQ (rig.network->getRootNode()->createComponent(), nullptr);
    EXPECT_EQ (map->getExtraComponentBounds(), juce::Rectangle<int>());

    // The box is the knob grid alone: one parameter row without an extra view.
    const auto columns = WrapperNode::getNumColumns (map->getNumParameters());
    ASSERT_GT (columns, 0);
    EXPECT_EQ (map->getPositionInCanvas ({}).getWidth(), 100 * juce::jmin (columns, map->getNumParameters()) + 20);
}
} // namespace scriptnode::test

/*
 * Checks how a connector panel for samplers finds its processor: on creation it takes the first
 * sampler in the module tree, and after a preset load message it looks again. The tests build a
 * RootController, add samplers to its handler and host the panel in a FloatingTile. The
 * reconnection after a load arrives through the message loop, so messages must be pumped between
 * sending and checking.
 */
#include "common/TestHelpers.h"
#include "modules/synths/TestSynthFixtures.h"
#include "sampler/module/ModulatorSampler.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/panels/GlobalConnectorPanel.h"

#include <gtest/gtest.h>

namespace mivo::test
{
namespace
{
using SamplerConnector = GlobalConnectorPanel<ModulatorSampler>;

// The null parent makes this a root tile. Its height of 18 equals the fixed height the panel asks
// for.
std::unique_ptr<FloatingTile> connectorTile(MainController& mc)
{
    auto t = std::make_unique<FloatingTile>(&mc, nullptr,
                                            juce::JSON::parse(R"({"Type": "GlobalConnectorStreamingSampler"})"));
    t->setSize(300, 18);
    return t;
}

// ASSERT_* works only in functions that return void, so this records a failure with EXPECT and
// then still returns the null pointer.
SamplerConnector* connectorOf(FloatingTile& t)
{
    auto* p = dynamic_cast<SamplerConnector*>(t.getPanel());
    EXPECT_NE(p, nullptr);
    return p;
}

TEST(GlobalConnectorPanel, ConnectsToTheFirstSamplerAtCreationAndAfterEachPresetLoad)
{
    RootController mc;
    // The order of adding matters: SamplerA goes in first and is therefore the one the panel must
    // pick. The pointer is kept so that it can be compared and removed later.
    auto* first = new ModulatorSampler(&mc, "SamplerA", 2);
    mc.root.getHandler()->add(first, nullptr);
    mc.root.getHandler()->add(new ModulatorSampler(&mc, "SamplerB", 2), nullptr);

    auto tile = connectorTile(mc);
    auto* p = connectorOf(*tile);
    EXPECT_EQ(p->getProcessor(), first);
    EXPECT_EQ(p->getPanelTypeId().toString(), "GlobalConnectorStreamingSampler");
    EXPECT_EQ(p->getProcessorTypeId().toString(), "Skip");
    EXPECT_EQ(p->getFixedHeightHint(), 18);
    ASSERT_NE(p->getContent(), nullptr);

    juce::StringArray samplers;
    p->listConnectableModules(samplers);
    EXPECT_EQ(samplers, juce::StringArray({ "SamplerA", "SamplerB" }));

    // A new preset: the first sampler is another one now.
    p->connectTo(nullptr);
    // The panel was disconnected just before, so it does not refer to the sampler being removed.
    // It also makes the wait below meaningful: a non-null processor can then only come from the
    // new connection.
    mc.root.getHandler()->remove(first);
    mc.getLockFreeDispatcher().sendPresetLoadMessage();
    ASSERT_TRUE(pumpUntil([&] { return p->getProcessor() != nullptr; }));
    EXPECT_EQ(p->getProcessor()->getId(), "SamplerB");
    EXPECT_EQ(p->getDisplayTitle(), "GlobalConnectorStreamingSampler: SamplerB");
}

TEST(GlobalConnectorPanel, WithoutASamplerStaysDisconnectedAndLeavesOtherPanelsAlone)
{
    RootController mc;
    // The TableEditor beside the connector serves as a control: it also has a processor connection
    // but must not react to samplers.
    auto tile = std::make_unique<FloatingTile>(&mc, nullptr, juce::JSON::parse(R"({"Type": "VerticalTile", "Content": [
        {"Type": "GlobalConnectorStreamingSampler"}, {"Type": "TableEditor"}]})"));
    tile->setSize(300, 300);
    auto* container = dynamic_cast<FloatingTileContainer*>(tile->getPanel());
    ASSERT_NE(container, nullptr);
    auto* connector = connectorOf(*container->getComponent(0));
    auto* other = dynamic_cast<PanelWithProcessorConnection*>(container->getComponent(1)->getPanel());
    ASSERT_NE(other, nullptr);

    EXPECT_EQ(connector->getProcessor(), nullptr);
    mc.getLockFreeDispatcher().sendPresetLoadMessage();
    // There is no event to wait for when nothing should happen, so a stretch of pumping gives a
    // wrong connection the chance to show up.
    pumpMessages(20);
    EXPECT_EQ(connector->getProcessor(), nullptr);

    auto* sampler = new ModulatorSampler(&mc, "Sampler", 2);
    mc.root.getHandler()->add(sampler, nullptr);
    mc.getLockFreeDispatcher().sendPresetLoadMessage();
    ASSERT_TRUE(pumpUntil([&] { return connector->getProcessor() == sampler; }));

    // Only panels that show samplers are handed the sampler; a table panel is not one.
    EXPECT_EQ(other->getProcessor(), nullptr);
    // The workspace button decides whether the panel follows the workspace at all. Setting its
    // state without a notification shows that the state is read when the question is asked. Once
    // it is on, the processor's real type counts and not the name passed along: "Anything" is
    // accepted with a sampler, "StreamingSampler" is refused with the root.
    EXPECT_FALSE(connector->acceptsWorkspaceProcessor(sampler, "Anything"));
    connector->getWorkspaceButton().setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(connector->acceptsWorkspaceProcessor(sampler, "Anything"));
    EXPECT_FALSE(connector->acceptsWorkspaceProcessor(&mc.root, "StreamingSampler"));
}
} // namespace
} // namespace mivo::test

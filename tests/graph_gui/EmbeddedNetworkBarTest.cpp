#include "GraphTestRig.h"

#include "dsp_network/editor/nodes/DeactivatedComponent.h"
#include "dsp_network/editor/nodes/EmbeddedNetworkBar.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A graph with a node "host" that runs the network "inner", and a plain node "other". */
struct EmbeddedRig : public GraphRig
{
    EmbeddedRig() : GraphRig (node ("container.chain", "net"))
    {
        inner = new DspNetwork (&mc, &holder, networkTree ("inner", node ("container.chain", "inner")), false);
        addPlain ("host")->setEmbeddedNetwork (inner.get());
        addPlain ("other");
        open();
        settle();
    }

    ~EmbeddedRig()
    {
        window.viewport = nullptr;
    }

    NodeComponent::EmbeddedNetworkBar* bar() { return box ("host")->getEmbeddedNetworkBar(); }

    DspNetwork::Ptr inner;
};
} // namespace

TEST (EmbeddedNetworkBar, OnlyNodesWithAnEmbeddedNetworkGetTheBarUnderTheirTitle)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EmbeddedRig rig;

    ASSERT_NE (rig.bar(), nullptr);
    EXPECT_EQ (rig.box ("other")->getEmbeddedNetworkBar(), nullptr);
    // Under the header at full width, 24 pixels or what the box has left.
    auto* host = rig.box ("host");
    host->setSize (150, 80);
    EXPECT_EQ (rig.bar()->getBounds(), juce::Rectangle<int> (0, 24, 150, 24));
    host->setSize (150, 30);
    EXPECT_EQ (rig.bar()->getBounds(), juce::Rectangle<int> (0, 24, 150, 6));

    // Without a compiled form the freeze switch is out of use and faded.
    EXPECT_FALSE (rig.bar()->freezeButton.isEnabled());
    EXPECT_NEAR (rig.bar()->freezeButton.getAlpha(), 0.1f, 0.005f);
    EXPECT_FALSE (rig.bar()->warningButton.isVisible());

    // Squares from the right for the freeze switch, the go-to button inset at the left.
    rig.bar()->setSize (100, 24);
    EXPECT_EQ (rig.bar()->freezeButton.getBounds(), juce::Rectangle<int> (78, 2, 20, 20));
    EXPECT_EQ (rig.bar()->gotoButton.getBounds(), juce::Rectangle<int> (4, 4, 16, 16));

    // A darker band with a light line along its lower edge.
    auto img = rig.bar()->createComponentSnapshot (rig.bar()->getLocalBounds(), true, 1.0f);
    EXPECT_GT (img.getPixelAt (50, 23).getBrightness(), img.getPixelAt (50, 12).getBrightness());

    // The factory knows its three shapes and nothing else.
    NodeComponent::EmbeddedNetworkBar::Factory f;

    for (auto id : { "freeze", "goto", "warning" })
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;

    EXPECT_TRUE (f.createPath ("fold").isEmpty());
}

TEST (EmbeddedNetworkBar, GoToShowsTheEmbeddedNetworkInTheSameViewport)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EmbeddedRig rig;
    ASSERT_NE (rig.bar(), nullptr);

    rig.bar()->gotoButton.triggerClick();

    auto shown = [&]
    {
        auto* g = rig.window.viewport->getContent<DspNetworkGraph>();
        return g != nullptr && g->getNetwork() == rig.inner.get();
    };

    ASSERT_TRUE (mivo::test::pumpUntil (shown, 3000));
}

TEST (SmallNodeComponents, ThePlaceholderOfADraggedBoxIsGreyWithALightOutlineAndADisabledHeader)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EmbeddedRig rig;
    DeactivatedComponent placeholder (rig.network->getNodeWithId ("other"));
    placeholder.setSize (108, 60);

    EXPECT_TRUE (placeholder.isOpaque());
    EXPECT_FALSE (placeholder.header.isEnabled());

    auto img = placeholder.createComponentSnapshot ({ 0, 30, 108, 30 }, false, 1.0f);
    EXPECT_EQ (img.getPixelAt (50, 15), juce::Colour (0xff555555));
    EXPECT_EQ (img.getPixelAt (0, 15), juce::Colour (0xff888888));
    EXPECT_EQ (img.getPixelAt (107, 15), juce::Colour (0xff888888));
}

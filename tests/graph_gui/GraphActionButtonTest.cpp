#include "GraphTestRig.h"

#include "dsp_network/editor/graph/GraphToolbar.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A tool-bar button of a graph, alone in the window at (100, 100), with a square icon. */
struct ButtonRig : public GraphRig
{
    ButtonRig() : GraphRig (node ("container.chain", "net", { mathNode ("add", "a", 0.0) }))
    {
        open();
        settle();
        button = std::make_unique<GraphActionButton> (*graph, "test");
        button->iconPath.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
        button->actionFunction = [this] (DspNetworkGraph&) { ++actions; return true; };
        button->stateFunction = [this] (DspNetworkGraph&) { return on; };
        button->enabledFunction = [this] (DspNetworkGraph&) { return enabled; };
        window.addAndMakeVisible (*button);
        button->setTopLeftPosition (100, 100);
    }

    ~ButtonRig() { button = nullptr; }

    juce::Image snapshot() { return button->createComponentSnapshot (button->getLocalBounds(), true, 1.0f); }

    bool on = false, enabled = true;
    int actions = 0;
    std::unique_ptr<GraphActionButton> button;
};

/** The filled square of the snapshot: the bounds of its pixels with any alpha. */
juce::Rectangle<int> filledArea (const juce::Image& img)
{
    juce::Rectangle<int> area;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getAlpha() > 0x10)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}
} // namespace

TEST (GraphActionButton, DrawsItsIconInTheInsetSquareWithTheStateColours)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ButtonRig rig;
    auto& b = *rig.button;
    EXPECT_EQ (b.getBounds().getWidth(), 24);
    EXPECT_EQ (b.findColour (GraphActionButton::offColourId), juce::Colour (0xFFAAAAAA));
    EXPECT_EQ (b.findColour (GraphActionButton::onColourId), juce::Colour (0xFF90FFB1));

    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();
    ev.release ({ 600.0f, 600.0f });

    // At rest: the 16 x 16 square from (4, 4) in the off colour at alpha 0.7.
    auto img = rig.snapshot();
    EXPECT_EQ (filledArea (img), juce::Rectangle<int> (4, 4, 16, 16));
    EXPECT_NEAR (img.getPixelAt (12, 12).getRed(), 0xAA, 2);
    EXPECT_NEAR (img.getPixelAt (12, 12).getFloatAlpha(), 0.7f, 0.01f);

    // Toggled, hovered and pressed: the on colour at full alpha, one pixel smaller on each side.
    rig.on = true;
    const auto centre = ev.centreOf (b);
    ev.release (centre);
    ev.press (centre);
    EXPECT_EQ (rig.actions, 1);
    img = rig.snapshot();
    EXPECT_EQ (filledArea (img), juce::Rectangle<int> (5, 5, 14, 14));
    EXPECT_EQ (img.getPixelAt (12, 12), juce::Colour (0xFF90FFB1));

    // Pressed but moved away: 0.8.
    ev.drag ({ 600.0f, 600.0f });
    EXPECT_FLOAT_EQ (b.getIconAlpha(), 0.8f);
    ev.release ({ 600.0f, 600.0f });
    EXPECT_FLOAT_EQ (b.getIconAlpha(), 0.7f);
    EXPECT_EQ (filledArea (rig.snapshot()), juce::Rectangle<int> (4, 4, 16, 16));
}

TEST (GraphActionButton, ADisabledButtonIgnoresClicksAndStaysDim)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ButtonRig rig;
    rig.enabled = false;
    mivo::test::PeerEvents ev (rig.window);
    const auto centre = ev.centreOf (*rig.button);

    for (bool hover : { false, true })
    {
        ev.waitOutDoubleClick();
        ev.release (hover ? centre : juce::Point<float> (600.0f, 600.0f));
        EXPECT_FLOAT_EQ (rig.button->getIconAlpha(), 0.3f) << hover;
    }

    ev.press (centre);
    EXPECT_FLOAT_EQ (rig.button->getIconAlpha(), 0.3f);
    // No shrinking either: the press did not reach the button.
    EXPECT_EQ (filledArea (rig.snapshot()), juce::Rectangle<int> (4, 4, 16, 16));
    ev.release (centre);
    EXPECT_EQ (rig.actions, 0);
}

TEST (GraphActionButton, PollingReportsOnlyChanges)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ButtonRig rig;
    auto& b = *rig.button;

    // Both cached values start false: the enabled function's true is a change.
    EXPECT_TRUE (b.hasChanged());
    EXPECT_FALSE (b.hasChanged());
    rig.on = true;
    EXPECT_TRUE (b.hasChanged());
    EXPECT_FALSE (b.hasChanged());
    rig.enabled = false;
    EXPECT_TRUE (b.hasChanged());
    EXPECT_FALSE (b.hasChanged());

    // Empty functions: never on, always enabled, nothing to poll.
    GraphActionButton bare (*rig.graph, "bare");
    EXPECT_FALSE (bare.getState());
    EXPECT_TRUE (bare.isActionEnabled());
    EXPECT_FALSE (bare.hasChanged());
}

TEST (GraphActionButton, TakesAPlainFunctionOfTheGraphAsItsAction)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ButtonRig rig;
    rig.network->addToSelection (rig.network->getNodeWithId ("a"), 0);
    ASSERT_FALSE (rig.network->getSelection().isEmpty());

    rig.button->actionFunction = DspNetworkGraph::Actions::deselectAll;
    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();
    ev.click (ev.centreOf (*rig.button));
    EXPECT_TRUE (rig.network->getSelection().isEmpty());

    // Content of another class counts as no graph at all.
    mivo::WrapperWithMenuBarBase::ActionButtonBase<DspNetworkGraph, DspNetworkPathFactory> stray (&rig.window, "stray");
    int calls = 0;
    stray.stateFunction = [&] (DspNetworkGraph&) { ++calls; return true; };
    EXPECT_EQ (stray.getContent(), nullptr);
    EXPECT_FALSE (stray.getState());
    EXPECT_FALSE (stray.hasChanged());
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (stray.iconPath.isEmpty());
}

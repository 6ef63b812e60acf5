#include "GraphTestRig.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/containers/MacroParameter.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
juce::ValueTree macroParameter (const juce::String& id)
{
    juce::ValueTree p (GraphIds::Parameter);
    p.setProperty (GraphIds::ID, id, nullptr);
    p.setProperty (GraphIds::MinValue, 0.0, nullptr);
    p.setProperty (GraphIds::MaxValue, 1.0, nullptr);
    p.setProperty (GraphIds::Value, 0.5, nullptr);
    return p;
}

/** A root chain with knobs shown, one macro parameter and one math node inside. */
struct MacroRig : public GraphRig
{
    MacroRig() : GraphRig (makeRoot())
    {
        open();
        settle();
    }

    static juce::ValueTree makeRoot()
    {
        auto root = node ("container.chain", "net", { mathNode ("add", "x", 0.0) });
        juce::ValueTree params (GraphIds::Parameters);
        params.addChild (macroParameter ("Macro"), -1, nullptr);
        root.addChild (params, -1, nullptr);
        root.setProperty (GraphIds::ShowParameters, true, nullptr);
        return root;
    }

    ContainerComponent::MacroToolbar* toolbar()
    {
        return dynamic_cast<ContainerComponent::MacroToolbar*> (container ("net")->getParameterComponent().getToolbar());
    }

    juce::StringArray macroIds()
    {
        juce::StringArray ids;

        for (auto p : network->getRootNode()->getParameterTree())
            ids.add (p[GraphIds::ID].toString());

        return ids;
    }
};
} // namespace

TEST (GraphMacros, TheAddButtonAsksUntilTheNameIsNewAndACancelAddsNothing)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MacroRig rig;
    ASSERT_NE (rig.toolbar(), nullptr);

    juce::StringArray answers, asked;
    mivo::ScopedMessageBoxHook hook ([&] (const mivo::MessageBoxRequest& r) -> juce::var
    {
        asked.add (r.title.isNotEmpty() ? r.title : r.text);

        if (r.kind != mivo::MessageBoxRequest::NameInput)
            return {};

        auto a = answers[0];
        answers.remove (0);
        return a;
    });

    // Cancelled (an empty answer): nothing is added.
    answers = { "" };
    rig.toolbar()->addButton.triggerClick();
    rig.settle (150);
    EXPECT_EQ (rig.macroIds(), juce::StringArray ({ "Macro" }));

    // A name that exists is asked again, then the new one is added and the knob row rebuilds.
    answers = { "Macro", "Gain" };
    rig.toolbar()->addButton.triggerClick();
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return rig.macroIds().size() == 2; }));
    EXPECT_EQ (rig.macroIds(), juce::StringArray ({ "Macro", "Gain" }));
    EXPECT_TRUE (asked.contains ("Already there"));
    rig.settle (150);
    EXPECT_EQ (rig.container ("net")->getParameterComponent().getNumSliders(), 2);
}

TEST (GraphMacros, ConnectedMacrosDrawACableToTheirTarget)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MacroRig rig;
    auto& graph = *rig.graph;

    auto* macroKnob = dynamic_cast<MacroParameterSlider*> (rig.container ("net")->getParameterComponent().getSlider (0));
    auto* target = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("x"))->getSlider (0);
    ASSERT_NE (macroKnob, nullptr);
    ASSERT_NE (target, nullptr);

    const auto from = DspNetworkGraph::getPinBounds (&macroKnob->getSlider(), true);
    const auto to = DspNetworkGraph::getPinBounds (target, true);
    // Target pins sit 66 pixels below the knob's top, centred.
    EXPECT_EQ (to.getY(), graph.getLocalPoint (target, juce::Point<int> (0, 66)).toFloat().getY());
    EXPECT_EQ (to.getWidth(), 6.0f);

    const auto area = from.getUnion (to).expanded (8.0f).toNearestInt().getIntersection (graph.getLocalBounds());
    const auto before = graph.createComponentSnapshot (area, true, 1.0f);

    // Connect the macro to the knob through the knob's own drop.
    juce::DragAndDropTarget::SourceDetails details (createDragDescription ("net", "Macro", false), &macroKnob->getSlider(), {});
    target->itemDropped (details);
    rig.settle (150);

    ASSERT_TRUE ((bool) target->getParameterTree()[ConnectionIds::Automated]);
    const auto with = graph.createComponentSnapshot (area, true, 1.0f);

    int changed = 0;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (before.getPixelAt (x, y) != with.getPixelAt (x, y))
                ++changed;

    EXPECT_GT (changed, 20) << "the cable and its pins";

    // Dimming the cables changes how the cable is drawn, and only there.
    graph.cablesVisible = false;
    const auto dimmed = graph.createComponentSnapshot (area, true, 1.0f);
    int differs = 0, outsideCable = 0;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (dimmed.getPixelAt (x, y) != with.getPixelAt (x, y))
            {
                ++differs;

                if (before.getPixelAt (x, y) == with.getPixelAt (x, y))
                    ++outsideCable;
            }

    EXPECT_GT (differs, 20);
    EXPECT_LT (outsideCable, differs);
}

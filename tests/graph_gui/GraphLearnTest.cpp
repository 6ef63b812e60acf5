/*
 * Checks that a script component waiting for a parameter takes over the root macro whose knob is
 * clicked. The rig compiles an interface with one knob, gives it a network with a ranged macro and
 * shows the graph in a real window. A test sets the script knob as learn target in the
 * controller's edit selection; the click on the macro knob then writes the parameter's ids and
 * range into the script component and ends the wait. Knobs of nodes inside the root leave the wait
 * untouched.
 */
#include "GraphTestRig.h"
#include "tests/scripting/content/ContentTestHarness.h"

#include "dsp_network/containers/MacroParameter.h"
#include "scripting/processor/ScriptComponentEditSelection.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** An interface script that also holds networks, as the script processors do. */
struct HostInterface : public mivo::test::TestInterface,
                       public DspNetwork::Holder
{
    using TestInterface::TestInterface;
};

/** A network of the interface "Interface" with a root macro "Gain" (0..6) and a math node. */
struct LearnRig
{
    LearnRig()
    {
        // EXPECT and not ASSERT: a fatal googletest assertion returns from the function, which
        // does not compile in a constructor.
        EXPECT_TRUE (ui.compile ("const K = Content.addKnob(\"K\", 0, 0);").wasOk());

        auto root = node ("container.chain", "net", { mathNode ("add", "x", 0.0) });
        juce::ValueTree params (GraphIds::Parameters), macro (GraphIds::Parameter);
        macro.setProperty (GraphIds::ID, "Gain", nullptr);
        macro.setProperty (GraphIds::MinValue, 0.0, nullptr);
        macro.setProperty (GraphIds::MaxValue, 6.0, nullptr);
        macro.setProperty (GraphIds::Value, 3.0, nullptr);
        params.addChild (macro, -1, nullptr);
        root.addChild (params, -1, nullptr);
        root.setProperty (GraphIds::ShowParameters, true, nullptr);

        // The interface is passed as the network's holder, and its name is what a learned
        // component later stores as processorId.
        network = new DspNetwork (&mc, &ui, networkTree ("net", root), false);
        graph = new DspNetworkGraph (network.get());
        window.viewport = std::make_unique<mivo::ZoomableViewport> (graph);
        window.addAndMakeVisible (window.viewport.get());
        window.setSize (900, 700);
        window.addToDesktop (0);
        window.setVisible (true);
        // The clicks go through the window, so the rig waits for the graph to show and then lets
        // further messages run.
        mivo::test::pumpUntil ([&] { return graph->isShowing(); });
        mivo::test::pumpMessages (80);
    }

    ~LearnRig()
    {
        // The viewport takes the graph with it, so both are gone before the members, and the
        // network among them, are destroyed.
        window.viewport = nullptr;
        window.removeFromDesktop();
    }

    mivo::ScriptComponentEditSelection& selection() { return mivo::ScriptComponentEditSelection::of (mc); }
    mivo::ScriptingApi::Content::ScriptComponent* k() { return ui.getScriptingContent()->getComponentWithName ("K"); }

    // Goes from the root node's box to the first macro slider and then to the knob inside it. A
    // missing box or slider gives nullptr, so the result has to be checked before use.
    ParameterSlider* macroKnob()
    {
        auto* box = dynamic_cast<ContainerComponent*> (graph->findComponentForNode (network->getRootNode()));
        auto* m = box != nullptr ? dynamic_cast<MacroParameterSlider*> (box->getParameterComponent().getSlider (0)) : nullptr;
        return m != nullptr ? &m->getSlider() : nullptr;
    }

    // The order of the members matters: ui takes the address of mc, so mc comes first. Destruction
    // runs the other way, with the window before the network and the network before its holder.
    mivo::test::InterfaceController mc;
    HostInterface ui { &mc };
    DspNetwork::Ptr network;
    GraphWindow window;
    DspNetworkGraph* graph = nullptr;
};
} // namespace

TEST (GraphLearn, AWaitingComponentLearnsTheRootParameterThatIsClicked)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LearnRig rig;
    auto* knob = rig.macroKnob();
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (rig.k(), nullptr);
    EXPECT_TRUE (knob->isLearnable());

    // Nothing waits: a click only moves the knob.
    EXPECT_FALSE (knob->learnIfWaiting());

    rig.selection().setLearnTarget (rig.k());
    mivo::test::PeerEvents ev (rig.window);
    ev.click (ev.centreOf (*knob));
    mivo::test::pumpMessages (50);

    EXPECT_EQ (rig.selection().getLearnTarget(), nullptr) << "learning ends with the click";
    EXPECT_EQ (rig.k()->getPropertyValue (juce::Identifier ("processorId")).toString(), "Interface");
    EXPECT_EQ (rig.k()->getPropertyValue (juce::Identifier ("parameterId")).toString(), "Gain");
    EXPECT_DOUBLE_EQ ((double) rig.k()->getPropertyValue (juce::Identifier ("min")), 0.0);
    EXPECT_DOUBLE_EQ ((double) rig.k()->getPropertyValue (juce::Identifier ("max")), 6.0);
}

TEST (GraphLearn, KnobsOfInnerNodesCannotBeLearned)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LearnRig rig;
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.graph->findComponentForNode (rig.network->getNodeWithId ("x")));
    ASSERT_NE (box, nullptr);
    auto* inner = box->getSlider (0);
    ASSERT_NE (inner, nullptr);
    EXPECT_FALSE (inner->isLearnable());

    rig.selection().setLearnTarget (rig.k());
    // A refused knob must not use up the wait: it answers false, and the target stays set for a
    // later click on a root knob.
    EXPECT_FALSE (inner->learnIfWaiting());
    EXPECT_EQ (rig.selection().getLearnTarget(), rig.k()) << "still waiting";
    EXPECT_TRUE (rig.k()->getPropertyValue (juce::Identifier ("parameterId")).toString().isEmpty());
    // No click has ended the wait here, so the test ends it by hand.
    rig.selection().endLearn();
}

/*
 * Covers the macro parameters of a container: adding one by button, the cable from a macro to its
 * target, and the editor that lists, searches, deletes and adds connections. The trees are
 * complete before the rig opens, later edits go through the components, and the tests read the
 * outcome back from the parameter trees and from snapshots. A connection is stored under its
 * source macro while the target parameter is marked as automated, so a test may have to look at
 * both ends. Clicks and list updates arrive through the message loop, which must run before the
 * result is checked.
 */
#include "GraphTestRig.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/containers/MacroParameter.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"
#include "dsp_network/editor/properties/MacroPropertyEditor.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// Makes a tree that has no parent yet, so a caller can still give it connections before the
// network sees it.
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

    // Static because the result is passed to the base class constructor, when this object's own
    // part does not exist yet.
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
        // The ids keep the order of the tree, so a macro added later is expected at the end.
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

    // answers is the queue the hook takes from, asked is the log of what was shown. The hook holds
    // both by reference, so refilling answers is enough to script the next run of dialogs.
    juce::StringArray answers, asked;
    mivo::ScopedMessageBoxHook hook ([&] (const mivo::MessageBoxRequest& r) -> juce::var
    {
        asked.add (r.title.isNotEmpty() ? r.title : r.text);

        // Other message boxes are logged and get an empty var; a name input is what uses up an
        // answer.
        if (r.kind != mivo::MessageBoxRequest::NameInput)
            return {};

        // On an empty StringArray the index gives an empty string and remove() does nothing, so a
        // question beyond the list counts as a cancel and the asking ends.
        auto a = answers[0];
        answers.remove (0);
        return a;
    });

    // Cancelled (an empty answer): nothing is added.
    answers = { "" };
    // triggerClick() posts the click as a message, so nothing happens until settle() runs the
    // message loop.
    rig.toolbar()->addButton.triggerClick();
    rig.settle (150);
    EXPECT_EQ (rig.macroIds(), juce::StringArray ({ "Macro" }));

    // A name that exists is asked again, then the new one is added and the knob row rebuilds.
    answers = { "Macro", "Gain" };
    // The first answer, "Macro", is taken already, which brings up "Already there" and a second
    // name input. That one gets "Gain".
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
    // Taken while no connection exists, so it serves as the background for both comparisons below.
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
    // differs counts the pixels that dimming changed, outsideCable those among them that
    // connecting had left alone. The second is part of the first, so the last check holds as soon
    // as one dimmed pixel belongs to the cable.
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

TEST (GraphMacros, TheConnectionListSizesSearchesAndDeletes)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    // A macro of the root connected to three of five nodes.
    auto root = node ("container.chain", "net", {});
    juce::ValueTree nodes (GraphIds::Nodes);

    for (auto id : { "Alpha", "beta", "Gamma", "delta", "eps" })
        nodes.addChild (mathNode ("add", id, 0.0), -1, nullptr);

    root.addChild (nodes, -1, nullptr);
    juce::ValueTree params (GraphIds::Parameters);
    auto macro = macroParameter ("Macro");
    // ValueTree handles share their data, so this one still shows the connections after the root
    // has gone to the network. The test reads the deletion from it at the end.
    juce::ValueTree connections (ConnectionIds::Connections);

    // Three of the five nodes become targets, so three rows in the editor mean that it lists
    // connections and not nodes.
    for (auto id : { "Alpha", "beta", "Gamma" })
    {
        juce::ValueTree c (ConnectionIds::Connection);
        c.setProperty (ConnectionIds::NodeId, id, nullptr);
        c.setProperty (ConnectionIds::ParameterId, "Value", nullptr);
        connections.addChild (c, -1, nullptr);
    }

    macro.addChild (connections, -1, nullptr);
    params.addChild (macro, -1, nullptr);
    root.addChild (params, -1, nullptr);
    GraphRig rig (root);
    rig.open();
    rig.settle();

    auto* rootNode = rig.network->getRootNode();
    MacroPropertyEditor editor (rootNode, rootNode->getParameterTree().getChild (0), ConnectionIds::Connections);
    EXPECT_TRUE (editor.isInContainerMode());
    EXPECT_EQ (editor.getNumConnectionEditors(), 3);

    struct Case
    {
        int n, height;
    };

    // From one row to three the height grows by 220, which is 110 a row. Six rows would need 430 +
    // 3 * 110 = 760 but stop at 700, and fifty stay there. An empty list takes 10.
    for (auto c : { Case { 0, 10 }, Case { 1, 210 }, Case { 3, 430 }, Case { 6, 700 }, Case { 50, 700 } })
        EXPECT_EQ (MacroPropertyEditor::getListHeight (c.n), c.height) << c.n;

    // With false the title names the target, whose ids the connection stores itself. With true it
    // names the source, which follows from where the connection sits in the tree: below Macro in
    // net.
    EXPECT_EQ (MacroPropertyEditor::getConnectionTitle (false, connections.getChild (0)), "Alpha.Value");
    EXPECT_EQ (MacroPropertyEditor::getConnectionTitle (true, connections.getChild (0)), "net.Macro");

    // The search is in lower case, whatever was typed.
    editor.getSearchBox().setText ("GAM", juce::sendNotificationSync);
    rig.settle (30);
    // Of the three targets, Gamma alone contains "gam".
    ASSERT_EQ (editor.getNumConnectionEditors(), 1);
    EXPECT_EQ (editor.getConnectionEditor (0)->getData()[ConnectionIds::NodeId].toString(), "Gamma");
    editor.getSearchBox().setText ("", juce::sendNotificationSync);
    rig.settle (30);
    EXPECT_EQ (editor.getNumConnectionEditors(), 3);

    // Deleting a row removes its connection and the list follows.
    editor.getConnectionEditor (1)->deleteButton.triggerClick();
    // Row 1 is beta, so Alpha and Gamma remain and Gamma moves up to index 1. The wait covers both
    // the tree and the list, as the list is updated after the tree.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return connections.getNumChildren() == 2 && editor.getNumConnectionEditors() == 2; }));
    EXPECT_EQ (connections.getChild (1)[ConnectionIds::NodeId].toString(), "Gamma");
}

TEST (GraphMacros, TheAddMenuOffersTheEnclosingMacrosAndModulationSources)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // x sits two chains deep, so two macros enclose it, Depth of inner and Macro of net. The node
    // lfo beside it is the modulation source.
    auto inner = node ("container.chain", "inner", { node ("control.normaliser", "lfo"), mathNode ("add", "x", 0.0) });
    juce::ValueTree innerParams (GraphIds::Parameters);
    innerParams.addChild (macroParameter ("Depth"), -1, nullptr);
    inner.addChild (innerParams, -1, nullptr);
    auto root = node ("container.chain", "net", { inner });
    juce::ValueTree params (GraphIds::Parameters);
    params.addChild (macroParameter ("Macro"), -1, nullptr);
    root.addChild (params, -1, nullptr);
    GraphRig rig (root);
    rig.open();
    rig.settle();

    auto* x = rig.network->getNodeWithId ("x");
    MacroPropertyEditor editor (x, x->getParameterFromIndex (0)->getTreeWithValue(), ConnectionIds::Connections);
    EXPECT_FALSE (editor.isInContainerMode());
    EXPECT_TRUE (editor.addButton.isVisible());

    juce::Array<MacroPropertyEditor::MenuEntry> entries;
    // entries is filled along with the menu and goes back into applyMenuResult(), which uses it to
    // turn an item id into a source.
    auto menu = editor.createAddConnectionMenu (entries);

    juce::StringArray items;
    juce::Array<int> ids;

    // The iterator also returns the two section titles. They show up in items, and their ids end
    // up in ids, which is why the ids below are searched for and not compared as a list.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        items.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }

    // The nearest container comes first. A text joins two names without a separator: container and
    // macro, as in "inner" and "Depth", or container and source, as in "inner" and "lfo".
    EXPECT_EQ (items, juce::StringArray ({ "Connect to Macro Parameter", "innerDepth", "netMacro", "Connect to Modulation", "innerlfo" }));
    // The macros count up from 9000 and the modulation source has 12000, so the id tells the two
    // sections apart.
    EXPECT_TRUE (ids.contains (9000));
    EXPECT_TRUE (ids.contains (9001));
    EXPECT_TRUE (ids.contains (12000));

    // Choosing the inner macro connects it; a dismissed menu does nothing.
    editor.applyMenuResult (0, entries);
    EXPECT_FALSE ((bool) x->getParameterFromIndex (0)->getTreeWithValue()[ConnectionIds::Automated]);
    editor.applyMenuResult (9000, entries);
    EXPECT_TRUE ((bool) x->getParameterFromIndex (0)->getTreeWithValue()[ConnectionIds::Automated]);
    // The connection is written under its source, the macro Depth, and not under x.
    EXPECT_EQ (rig.network->getNodeWithId ("inner")->getParameterTree().getChild (0).getChildWithName (ConnectionIds::Connections).getNumChildren(), 1);

    // The parameter's editor lists the macro connection that drives it, titled by its source.
    MacroPropertyEditor connected (x, x->getParameterFromIndex (0)->getTreeWithValue(), ConnectionIds::Connections);
    ASSERT_EQ (connected.getNumConnectionEditors(), 1);
    EXPECT_EQ (MacroPropertyEditor::getConnectionTitle (true, connected.getConnectionEditor (0)->getData()), "inner.Depth");
}

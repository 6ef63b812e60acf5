#include "GraphTestRig.h"

#include "dsp_network/editor/graph/GraphToolbar.h"
#include "dsp_network/editor/graph/ParameterPopup.h"
#include "ui/floating_tiles/TileTestRig.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
using Actions = DspNetworkGraph::Actions;

/** A window with the graph in its tool-bar frame: net { a, b, inner { x } }. */
struct ToolbarRig : public NetworkRig
{
    /** The bar sits in the window, or in the given component inside it. */
    explicit ToolbarRig (juce::ValueTree root = defaultRoot(), juce::Component* host = nullptr)
        : NetworkRig (networkTree ("net", root))
    {
        network->setEnableUndoManager (true);
        bar = std::make_unique<GraphToolbar> (new DspNetworkGraph (network.get()));
        (host != nullptr ? *host : window).addAndMakeVisible (bar.get());
        window.setSize (1000, 700);
        bar->setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);
        // A host is put on screen by the test itself.
        if (host == nullptr)
            mivo::test::pumpUntil ([&] { return bar->getGraph()->isShowing(); });
    }

    static juce::ValueTree defaultRoot()
    {
        return node ("container.chain", "net", { mathNode ("add", "a", 0.0), mathNode ("add", "b", 0.0), node ("container.chain", "inner", { mathNode ("add", "x", 0.0) }) });
    }

    ~ToolbarRig()
    {
        bar = nullptr;
        window.removeFromDesktop();
    }

    juce::StringArray barNames()
    {
        juce::StringArray names;

        for (int i = 0; i < bar->getNumBarItems(); ++i)
        {
            auto* c = bar->getBarItem (i);
            names.add (dynamic_cast<juce::ComboBox*> (c) != nullptr ? "<bookmarks>" : c->getName().isEmpty() ? "|" : c->getName());
        }

        return names;
    }

    void click (juce::Component& c)
    {
        mivo::test::PeerEvents ev (window);
        ev.waitOutDoubleClick();
        ev.click (ev.centreOf (c));
        mivo::test::pumpMessages (30);
    }

    NodeBase* get (const juce::String& id) { return network->getNodeWithId (id); }

    juce::Component window;
    std::unique_ptr<GraphToolbar> bar;
};

juce::ValueTree bookmarkTree (DspNetwork& n) { return n.getValueTree().getChildWithName (GraphIds::Bookmarks); }
} // namespace

TEST (GraphToolbar, HoldsItsItemsInOrderLeftToRight)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ToolbarRig rig;

    // A network without a compiled replacement shows no "export".
    EXPECT_EQ (rig.barNames(), juce::StringArray ({ "debug", "zoom", "<bookmarks>", "|", "foldunselected", "swap-orientation", "|", "error", "cable", "probe", "signal", "parameters", "|", "wrap", "colour", "profile", "|", "undo", "redo", "|", "save", "eject", "|", "properties" }));

    int x = 0;

    for (int i = 0; i < rig.bar->getNumBarItems(); ++i)
    {
        auto* c = rig.bar->getBarItem (i);
        EXPECT_EQ (c->getX(), x) << i;
        EXPECT_EQ (c->getY(), 0);
        EXPECT_EQ (c->getHeight(), 24);
        EXPECT_EQ (c->getWidth(), dynamic_cast<juce::ComboBox*> (c) != nullptr ? 100 : rig.barNames()[i] == "|" ? 10 : 24) << i;
        x += c->getWidth() + 3;
    }

    EXPECT_EQ (rig.bar->getCanvas().getBounds(), juce::Rectangle<int> (0, 24, 1000, 676));
    EXPECT_EQ (rig.bar->getButton ("cable")->getTooltip(), "Show / Hide cables [C]");
}

TEST (GraphToolbar, ButtonsFollowTheSelectionAndIgnoreClicksWhileDimmed)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ToolbarRig rig;
    auto& colour = *rig.bar->getButton ("colour");
    auto& cable = *rig.bar->getButton ("cable");
    auto& graph = *rig.bar->getGraph();

    const auto before = rig.get ("a")->getValueTree()[GraphIds::NodeColour];
    EXPECT_FALSE (colour.isActionEnabled());
    EXPECT_FLOAT_EQ (colour.getIconAlpha(), 0.3f);
    rig.click (colour);
    EXPECT_EQ (rig.get ("a")->getValueTree()[GraphIds::NodeColour], before);

    rig.network->addToSelection (rig.get ("a"), 0);
    EXPECT_TRUE (colour.isActionEnabled());
    rig.click (colour);
    EXPECT_NE (rig.get ("a")->getValueTree()[GraphIds::NodeColour], before);

    // Lit follows the state function; clicking toggles the cables.
    EXPECT_TRUE (cable.getState());
    rig.click (cable);
    EXPECT_FALSE (graph.cablesVisible);
    EXPECT_FALSE (cable.getState());

    mivo::ZoomableViewport* vp = &rig.bar->getCanvas();
    EXPECT_EQ (graph.findParentComponentOfClass<mivo::ZoomableViewport>(), vp);
}

TEST (GraphToolbar, TheErrorButtonLightsWithinARefresh)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ToolbarRig rig;
    auto& error = *rig.bar->getButton ("error");
    mivo::test::pumpMessages (150);

    EXPECT_FALSE (error.getState());
    EXPECT_FALSE (error.isActionEnabled());
    EXPECT_EQ (error.findColour (GraphActionButton::onColourId), juce::Colour (0xffaa4444));

    // The set-up's own refreshes are over first (a slow machine may still be repainting).
    int repaintsBefore = -1;

    while (repaintsBefore != rig.bar->getNumRefreshRepaints())
    {
        repaintsBefore = rig.bar->getNumRefreshRepaints();
        mivo::test::pumpMessages (150);
    }

    rig.network->getExceptionHandler().addError (rig.get ("b"), Error { 3, 2, 1 }, {});

    // One refresh repaints the lit button (a slow machine may need more than one timer period
    // for it), and no further one follows while nothing changes.
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return rig.bar->getNumRefreshRepaints() > repaintsBefore; }, 5000));
    mivo::test::pumpMessages (150);

    EXPECT_TRUE (error.getState());
    EXPECT_TRUE (error.isActionEnabled());
    EXPECT_EQ (rig.bar->getNumRefreshRepaints(), repaintsBefore + 1);

    rig.click (error);
    ASSERT_EQ (rig.network->getSelection().size(), 1);
    EXPECT_EQ (rig.network->getSelection()[0].get(), rig.get ("b"));

    // The selection enabled the selection buttons; once they are repainted nothing changes.
    mivo::test::pumpMessages (150);
    const int settled = rig.bar->getNumRefreshRepaints();
    mivo::test::pumpMessages (250);
    EXPECT_EQ (rig.bar->getNumRefreshRepaints(), settled);
}

TEST (GraphToolbar, BookmarksStoreTheSelectionAndBringItBack)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ToolbarRig rig;
    juce::StringArray answers { "B1", "B1", "", "B2" };
    juce::StringArray asked;
    mivo::ScopedMessageBoxHook hook ([&] (const mivo::MessageBoxRequest& r) -> juce::var
                                     {
                                         asked.add (r.title + "|" + r.text);
                                         auto a = answers[0];
                                         answers.remove (0);
                                         return a;
                                     });

    juce::Array<int> results;
    auto store = [&]
    {
        Actions::addBookmark (*rig.network, [&] (int i) { results.add (i); });
        mivo::test::pumpMessages (30);
    };

    rig.network->addToSelection (rig.get ("a"), 0);
    rig.network->addToSelection (rig.get ("b"), DspNetwork::ShiftModifier);
    store();
    ASSERT_EQ (results.size(), 1);
    EXPECT_EQ (results[0], 0);
    EXPECT_TRUE (asked[0].contains ("Enter the name for the bookmark"));

    auto list = bookmarkTree (*rig.network);
    ASSERT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ (list.getChild (0).getType(), GraphIds::Bookmark);
    EXPECT_EQ (list.getChild (0)[GraphIds::ID].toString(), "B1");
    EXPECT_EQ (list.getChild (0)[GraphIds::Value].toString(), "a;b");

    // The same name again replaces the list; a cancelled box changes nothing.
    rig.network->deselectAll();
    rig.network->addToSelection (rig.get ("x"), 0);
    store();
    store();
    EXPECT_EQ (results, juce::Array<int> ({ 0, 0, -1 }));
    ASSERT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ (list.getChild (0)[GraphIds::Value].toString(), "x");

    // The box lists the names and the entry that adds one.
    auto* box = rig.bar->getBookmarkBox();
    ASSERT_EQ (box->getNumItems(), 2);
    EXPECT_EQ (box->getItemText (0), "B1");
    EXPECT_EQ (box->getItemText (1), "Add new bookmark");

    // The last entry asks for a new one through the same box.
    rig.network->deselectAll();
    rig.network->addToSelection (rig.get ("inner"), 0);
    box->setSelectedItemIndex (1, juce::sendNotificationSync);
    mivo::test::pumpMessages (30);
    ASSERT_EQ (list.getNumChildren(), 2);
    EXPECT_EQ (list.getChild (1)[GraphIds::Value].toString(), "inner");
    EXPECT_EQ (box->getItemText (1), "B2");
    EXPECT_EQ (box->getSelectedItemIndex(), 1);

    // Choosing "B1" selects its node and folds the rest.
    box->setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_EQ (rig.network->getSelection().size(), 1);
    EXPECT_EQ (rig.network->getSelection()[0].get(), rig.get ("x"));
    EXPECT_TRUE (rig.get ("a")->isFolded());
    EXPECT_TRUE (rig.get ("b")->isFolded());
    EXPECT_FALSE (rig.get ("inner")->isFolded());
    EXPECT_FALSE (rig.get ("x")->isFolded());
    mivo::test::pumpMessages (350);

    // Bookmarks are saved with the network.
    EXPECT_TRUE (rig.network->getValueTree().createXml()->toString().contains ("Bookmark ID=\"B1\" Value=\"x\""));
}

TEST (GraphToolbar, TheBookmarkKeyAsksThroughTheHook)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { mathNode ("add", "a", 0.0) }));
    rig.open();
    rig.settle();
    mivo::ScopedMessageBoxHook hook ([] (const mivo::MessageBoxRequest&) -> juce::var { return "K"; });

    rig.network->addToSelection (rig.network->getNodeWithId ("a"), 0);
    EXPECT_TRUE (rig.graph->keyPressed (juce::KeyPress ('k')));
    rig.settle (30);

    auto list = bookmarkTree (*rig.network);
    ASSERT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ (list.getChild (0)[GraphIds::Value].toString(), "a");
}

TEST (GraphToolbar, AButtonDimsUnderItsStatesAndDoesNothingOnceItsGraphIsGone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ToolbarRig rig;
    auto& undo = *rig.bar->getButton ("undo");
    EXPECT_EQ (undo.getWidth(), 24);
    EXPECT_EQ (undo.getHeight(), 24);

    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();
    const auto centre = ev.centreOf (undo);
    ev.release ({ 900.0f, 600.0f });
    EXPECT_FLOAT_EQ (undo.getIconAlpha(), 0.7f);
    ev.release (centre);
    EXPECT_FLOAT_EQ (undo.getIconAlpha(), 0.9f);
    ev.press (centre);
    EXPECT_FLOAT_EQ (undo.getIconAlpha(), 1.0f);
    ev.release (centre);
    EXPECT_FLOAT_EQ (undo.getIconAlpha(), 0.9f);

    // A button that outlives its graph is dimmed, unlit and ignores clicks.
    auto graph = std::make_unique<DspNetworkGraph> (rig.network.get());
    int calls = 0;
    GraphActionButton lonely (*graph, "cable");
    GraphToolbar::setupButton (lonely);
    lonely.actionFunction = [&] (DspNetworkGraph&) { ++calls; return true; };
    EXPECT_TRUE (lonely.getState());
    graph = nullptr;

    EXPECT_FALSE (lonely.getState());
    EXPECT_FALSE (lonely.isActionEnabled());
    EXPECT_FLOAT_EQ (lonely.getIconAlpha(), 0.3f);
    rig.window.addAndMakeVisible (lonely);
    lonely.setBounds (960, 660, 24, 24);
    ev.waitOutDoubleClick();
    ev.click (ev.centreOf (lonely));
    rig.window.removeChildComponent (&lonely);
    EXPECT_EQ (calls, 0);
}

TEST (GraphToolbar, ProfilingKeepsOneRepainterWhileOn)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ToolbarRig rig;
    auto& graph = *rig.bar->getGraph();
    auto& profile = *rig.bar->getButton ("profile");

    EXPECT_EQ (graph.periodicRepainter, nullptr);
    rig.click (profile);
    EXPECT_TRUE (rig.network->enableProfiling.load());
    EXPECT_TRUE (profile.getState());
    ASSERT_NE (graph.periodicRepainter, nullptr);
    EXPECT_TRUE (graph.periodicRepainter->isActive());

    rig.click (profile);
    EXPECT_FALSE (rig.network->enableProfiling.load());
    EXPECT_EQ (graph.periodicRepainter, nullptr);

    rig.click (profile);
    ASSERT_NE (graph.periodicRepainter, nullptr);
    EXPECT_TRUE (graph.periodicRepainter->isActive());
    rig.click (profile);
    EXPECT_EQ (graph.periodicRepainter, nullptr);
}

namespace
{
/** The default network whose root node has two parameters, "Gain" and "Mix". */
juce::ValueTree rootWithParameters()
{
    auto root = ToolbarRig::defaultRoot();
    juce::ValueTree params (GraphIds::Parameters);

    for (auto* id : { "Gain", "Mix" })
    {
        juce::ValueTree p (GraphIds::Parameter);
        p.setProperty (GraphIds::ID, id, nullptr);
        p.setProperty (GraphIds::MinValue, 0.0, nullptr);
        p.setProperty (GraphIds::MaxValue, 1.0, nullptr);
        p.setProperty (GraphIds::Value, 0.25, nullptr);
        params.addChild (p, -1, nullptr);
    }

    root.addChild (params, -1, nullptr);
    return root;
}

juce::StringArray knobNames (ParameterPopup& popup)
{
    juce::StringArray names;

    for (int i = 0; i < popup.getNumKnobs(); ++i)
        names.add (popup.getKnob (i)->getParameterTree()[GraphIds::ID].toString());

    return names;
}
} // namespace

TEST (GraphToolbar, TheParametersButtonOpensTheNetworksParametersOverTheGraph)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ToolbarRig rig (rootWithParameters());
    auto& canvas = rig.bar->getCanvas();
    ASSERT_EQ (canvas.getPopupHolder(), nullptr);

    rig.click (*rig.bar->getButton ("parameters"));

    ASSERT_NE (canvas.getPopupHolder(), nullptr);
    auto* popup = dynamic_cast<ParameterPopup*> (canvas.getPopupHolder()->getContent());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (knobNames (*popup), juce::StringArray ({ "Gain", "Mix" }));
    EXPECT_TRUE (popup->isShowing());

    // The knobs are the network's own.
    EXPECT_EQ (popup->getKnob (1)->getParameter(), rig.network->getRootNode()->getParameterFromIndex (1));
}

TEST (GraphToolbar, InsideATileTheParametersOpenInTheTilesPopupAtTheButton)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    mivo::test::TileController mc;
    mivo::FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
    ToolbarRig rig (rootWithParameters(), &tile);
    rig.window.addAndMakeVisible (tile);
    tile.setBounds (rig.window.getLocalBounds());
    rig.bar->setBounds (tile.getLocalBounds());
    mivo::test::pumpUntil ([&] { return rig.bar->getGraph()->isShowing(); });

    auto& button = *rig.bar->getButton ("parameters");
    rig.click (button);

    auto* shown = tile.getCurrentPopup();
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getAttachedComponent(), &button);
    auto* popup = dynamic_cast<ParameterPopup*> (shown->getContent());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (knobNames (*popup), juce::StringArray ({ "Gain", "Mix" }));
    // The graph's own viewport stays free.
    EXPECT_EQ (rig.bar->getCanvas().getPopupHolder(), nullptr);

    tile.showComponentInRootPopup (nullptr, nullptr, {});
    rig.bar = nullptr;
}

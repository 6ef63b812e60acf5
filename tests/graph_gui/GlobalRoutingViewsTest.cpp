/*
 * Tests the views on global routing slots: the viewer that lists a manager's cables and signals,
 * and the editors inside the cable, send and receive nodes. The viewer tests mostly use a manager
 * of their own, while the editor tests mostly go through RoutingRig, which shares one manager
 * between the test and the nodes of an open graph. Views that already exist learn of slot changes
 * through the message loop, so a test changes a slot, pumps until the list has followed and then
 * compares. Meters and connection texts are refreshed by calling timerCallback() directly instead
 * of waiting for a timer.
 */
#include "GraphTestRig.h"
#include "dsp_network/routing/RoutingTestHelpers.h"
#include "dsp_network/editor/routing/GlobalCableNodeEditor.h"
#include "dsp_network/editor/routing/GlobalRoutingNodeEditor.h"
#include "dsp_network/editor/routing/GlobalRoutingDebugComponent.h"

#include <thread>

using namespace scriptnode;
using namespace scriptnode::routing;
using namespace scriptnode::test;

namespace routing_views_test
{
using Manager = GlobalRoutingManager;
using SlotType = Manager::SlotBase::SlotType;
using Viewer = Manager::DebugComponent;

// Creates the cable if the id is new and returns the existing one otherwise, so calling it is also
// how the tests add slots. Only a raw pointer comes back: the manager has to keep the slot alive
// while it is used.
Manager::Cable* cableOf (Manager& m, const juce::String& id)
{
    return dynamic_cast<Manager::Cable*> (m.getSlotBase (id, SlotType::Cable).get());
}

// The counterpart for signals. Cables and signals have separate id spaces, so the id "a" can name
// one of each.
Manager::Signal* signalOf (Manager& m, const juce::String& id)
{
    return dynamic_cast<Manager::Signal*> (m.getSlotBase (id, SlotType::Signal).get());
}

// At scale 1 one image pixel is one component pixel, so the tests can use layout coordinates in
// getPixelAt(). Each call paints anew and so shows the current state without a repaint having to
// be processed first.
juce::Image paintOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** The items of a combo box as "text:id" entries. */
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;

    // Both getters take the position in the list. The item id is printed as well because it may
    // run ahead of the position, as in "c:4" for a third item.
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i) + ":" + juce::String (box.getItemId (i)));

    return items;
}

/** A graph with a cable node "cab", a send node "snd" and a receive node "rcv". */
struct RoutingRig
{
    // Leaves the graph closed, so that a test can add slots, connect or prepare nodes before
    // open() builds the editors. The manager is fetched for the same controller the network runs
    // on, so slots added through it are the ones the nodes see.
    explicit RoutingRig (bool withUndo = false)
        : rig (node ("container.chain", "net", { node ("routing.global_cable", "cab"), node ("routing.global_send", "snd"),
                                                 node ("routing.global_receive", "rcv") }))
    {
        rig.network->setUseUndoManager (withUndo);
        manager = Manager::getOrCreate (&rig.mc);
    }

    // Lets go of the manager while the graph rig, with its controller, is still alive.
    ~RoutingRig() { manager = nullptr; }

    // Editors can be looked up only after this, once the boxes exist.
    void open()
    {
        rig.open();
        rig.settle();
    }

    // Returns null when the node has no box, when its box has no extra component or when that
    // component is of another type. Callers therefore assert on the result before they use it.
    template <typename EditorType>
    EditorType* editor (const juce::String& id)
    {
        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box (id));
        return box != nullptr ? dynamic_cast<EditorType*> (box->getExtraComponent()) : nullptr;
    }

    GlobalCableNode::Editor* cableEditor() { return editor<GlobalCableNode::Editor> ("cab"); }
    GlobalRoutingNodeBase::Editor* sendEditor() { return editor<GlobalRoutingNodeBase::Editor> ("snd"); }
    GlobalRoutingNodeBase::Editor* receiveEditor() { return editor<GlobalRoutingNodeBase::Editor> ("rcv"); }

    juce::String connectionOf (const juce::String& id) { return rig.network->getNodeWithId (id)->getNodePropertyValue ("Connection").toString(); }
    // Writes the slot id as a node property, the same one the selector and the new button change.
    void connect (const juce::String& id, const juce::String& slot) { rig.network->getNodeWithId (id)->setNodePropertyValue ("Connection", slot); }

    GraphRig rig;
    Manager::Ptr manager;
};

//==============================================================================
TEST (GlobalRoutingViewer, ListsCablesThenSignalsWithTheirConnectionCounts)
{
    Manager::Ptr m (new Manager());
    RecordingTarget t1 ("t1"), t2 ("t2"), t3 ("t3"), t4 ("t4");
    cableOf (*m, "none");
    cableOf (*m, "one")->addTarget (&t1);

    // The first round creates "three" and the next two find it again, so one cable ends up with
    // three targets and not three cables with one each.
    for (auto* t : { &t2, &t3, &t4 })
        cableOf (*m, "three")->addTarget (t);

    signalOf (*m, "sig");

    Viewer viewer (m);
    EXPECT_EQ (viewer.getName(), "Global Routing Viewer");
    EXPECT_EQ (viewer.getWidth(), 500);
    EXPECT_EQ (viewer.getHeight(), 300);
    ASSERT_EQ (viewer.getNumCableItems(), 3);
    ASSERT_EQ (viewer.getNumSignalItems(), 1);

    EXPECT_EQ (viewer.getCableItem (0)->getText(), "none (no connection)");
    EXPECT_EQ (viewer.getCableItem (1)->getText(), "one (1 connection)");
    EXPECT_EQ (viewer.getCableItem (2)->getText(), "three (3 connections)");
    EXPECT_EQ (viewer.getSignalItem (0)->getText(), "sig (no connection)");

    // Titles of 24 pixels, rows of 28, cables first.
    EXPECT_EQ (viewer.getCableTitleArea(), juce::Rectangle<float> (0, 0, 500, 24));

    // With three cables the rows start at 24, 52 and 80 and end at 108, which is where the signal
    // title begins; its first row follows at 108 + 24 = 132.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (viewer.getCableItem (i)->getBounds(), juce::Rectangle<int> (0, 24 + 28 * i, 500, 28)) << i;

    EXPECT_EQ (viewer.getSignalTitleArea(), juce::Rectangle<float> (0, 108, 500, 24));
    EXPECT_EQ (viewer.getSignalItem (0)->getBounds(), juce::Rectangle<int> (0, 132, 500, 28));
    // A square inset by 5 pixels in the 28-pixel row: the side is 28 - 10 = 18 and the left edge
    // 500 - 5 - 18 = 477.
    EXPECT_EQ (viewer.getCableItem (0)->gotoButton.getBounds(), juce::Rectangle<int> (477, 5, 18, 18));

    struct Case
    {
        int count;
        const char* text;
    };

    // Only 1 takes the singular and 0 has a wording of its own, so the cases cover both sides of
    // each change.
    for (auto c : { Case { 0, "(no connection)" }, Case { 1, "(1 connection)" }, Case { 2, "(2 connections)" },
                    Case { 3, "(3 connections)" }, Case { 12, "(12 connections)" } })
        EXPECT_EQ (Viewer::getConnectionText (c.count), c.text) << c.count;
}

TEST (GlobalRoutingViewer, ShowsNoTitleWithoutSlotsAndFollowsTheManager)
{
    Manager::Ptr m (new Manager());
    auto viewer = std::make_unique<Viewer> (m);

    EXPECT_EQ (viewer->getNumCableItems() + viewer->getNumSignalItems(), 0);
    EXPECT_TRUE (viewer->getCableTitleArea().isEmpty());
    EXPECT_TRUE (viewer->getSignalTitleArea().isEmpty());

    // Nothing at all is drawn: no title, no panel.
    auto empty = paintOf (*viewer);
    bool anyPixel = false;

    // Every third pixel in both directions is enough to catch a title or a panel, and any alpha
    // above zero counts as drawn.
    for (int y = 0; y < empty.getHeight(); y += 3)
        for (int x = 0; x < empty.getWidth(); x += 3)
            anyPixel = anyPixel || empty.getPixelAt (x, y).getAlpha() != 0;

    EXPECT_FALSE (anyPixel);

    signalOf (*m, "late");
    // The viewer existed before the slot, so the row appears only once the announcement has been
    // delivered. With no cables the signal title moves up to the top edge.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return viewer->getNumSignalItems() == 1; }));
    EXPECT_TRUE (viewer->getCableTitleArea().isEmpty());
    EXPECT_EQ (viewer->getSignalTitleArea(), juce::Rectangle<float> (0, 0, 500, 24));

    // The title is drawn in the title area once there is a row under it.
    auto withTitle = paintOf (*viewer);
    bool titlePixel = false;

    // Scans the middle line of the 24-pixel title, 70 pixels to either side of the centre at 250,
    // since the exact place of the glyphs depends on the font.
    for (int x = 180; x < 320; ++x)
        titlePixel = titlePixel || withTitle.getPixelAt (x, 12).getAlpha() != 0;

    EXPECT_TRUE (titlePixel);

    // An unused slot that is pruned leaves the list.
    m->removeUnconnectedSlots (SlotType::Signal);
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return viewer->getNumSignalItems() == 0; }));

    // A viewer deleted while an announcement is on its way is not called any more.
    cableOf (*m, "gone");
    viewer = nullptr;
    // Delivers what was announced before the viewer went away. The slot itself must survive:
    // nothing has pruned it, and deleting a view does not touch the manager.
    mivo::test::pumpMessages (50);
    EXPECT_NE (m->findSlot ("gone", SlotType::Cable), nullptr);
}

TEST (GlobalRoutingViewer, RowsTakeTheColourOfTheirIdAndCablesShowTheirValue)
{
    // Two separate managers show that the colour comes from the id alone and not from the manager
    // that holds the slot.
    Manager::Ptr first (new Manager()), second (new Manager());
    cableOf (*first, "alpha");
    cableOf (*second, "alpha");
    cableOf (*second, "beta");

    Viewer a (first), b (second);
    ASSERT_EQ (a.getNumCableItems(), 1);
    ASSERT_EQ (b.getNumCableItems(), 2);

    // The dot in the middle of the ring: the same id gives the same colour in both viewers.
    const auto colourA = paintOf (*a.getCableItem (0)).getPixelAt (14, 14);
    const auto colourB = paintOf (*b.getCableItem (0)).getPixelAt (14, 14);
    EXPECT_EQ (colourA, colourB);
    EXPECT_EQ (colourA, juce::Colour (getSlotColour ("alpha")));
    EXPECT_NE (paintOf (*b.getCableItem (1)).getPixelAt (14, 14), colourA);

    using Item = Viewer::CableItem;
    const auto bar = Item::getValueBarArea (500.0f, 28.0f);
    // The bar is centred in the row, (28 - 10) / 2 = 9, and ends at 381 + 82 = 463, which leaves
    // 14 pixels before the go-to button at 477.
    EXPECT_EQ (bar, juce::Rectangle<float> (381, 9, 82, 10));

    struct Case
    {
        // The fill lies 3 pixels inside the bar, so it is at most 82 - 6 = 76 wide and 10 - 6 = 4
        // high. A value of 0.5 gives 38; 0.02 would give about 1.5 and is raised to the minimum of
        // 4.
        double value;
        float width;
    };

    // An idle cable still shows a dot as wide as the bar's inside is high.
    for (auto c : { Case { 0.0, 4.0f }, Case { 0.02, 4.0f }, Case { 0.5, 38.0f }, Case { 1.0, 76.0f } })
        EXPECT_EQ (Item::getValueFillArea (bar, c.value), juce::Rectangle<float> (384, 12, c.width, 4)) << c.value;

    // A row too narrow for the bar has none.
    EXPECT_TRUE (Item::getValueBarArea (40.0f, 28.0f).isEmpty());

    // The bar fills with the live value, read again on each paint.
    auto* row = a.getCableItem (0);
    // Sixty pixels into a fill that is 76 wide at most: outside the 4-pixel dot of an idle cable,
    // inside the bar at full value.
    const juce::Point<int> inside (384 + 60, 14);
    cableOf (*first, "alpha")->sendValue (nullptr, 0.0);
    EXPECT_LT (paintOf (*row).getPixelAt (inside.x, inside.y).getBrightness(), 0.3f);
    cableOf (*first, "alpha")->sendValue (nullptr, 1.0);
    EXPECT_GT (paintOf (*row).getPixelAt (inside.x, inside.y).getBrightness(), 0.7f);
}

//==============================================================================
TEST (GlobalRoutingSlotEditors, EachRoutingNodeShowsItsEditorAtItsSizeAndLayout)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RoutingRig r;
    r.open();

    // Expected geometry for each node. A receive node has no new button, so its selector starts at
    // 2 instead of 34 and both kinds end at 222; the empty newButton rectangle is a filler that is
    // not compared.
    struct Case
    {
        const char* id;
        int height;
        juce::Rectangle<int> meter, newButton, debugButton, selector;
        bool newVisible;
    };

    for (auto c : { Case { "cab", 114, { 10, 52, 236, 14 }, { 5, 5, 22, 22 }, { 229, 5, 22, 22 }, { 34, 2, 188, 28 }, true },
                    Case { "snd", 130, { 8, 40, 240, 14 }, { 5, 5, 22, 22 }, { 229, 5, 22, 22 }, { 34, 2, 188, 28 }, true },
                    Case { "rcv", 130, { 8, 40, 240, 14 }, {}, { 229, 5, 22, 22 }, { 2, 2, 220, 28 }, false } })
    {
        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (r.rig.box (c.id));
        ASSERT_NE (box, nullptr) << c.id;
        // The cable node and the signal nodes use different instances of the editor template with
        // no common type to cast to here, so both casts are tried and the one that succeeds
        // supplies the child components below.
        auto* e = dynamic_cast<SlotBaseEditor<GlobalCableNode>*> (box->getExtraComponent());
        auto* s = dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (box->getExtraComponent());
        ASSERT_TRUE (e != nullptr || s != nullptr) << c.id;

        juce::Component* editor = box->getExtraComponent();
        EXPECT_EQ (editor->getWidth(), 256) << c.id;
        EXPECT_EQ (editor->getHeight(), c.height) << c.id;
        EXPECT_TRUE (editor->isShowing()) << c.id;
        // The node reserves 10 pixels more than the editor is high.
        EXPECT_EQ (r.rig.network->getNodeWithId (c.id)->getExtraComponentBounds().getHeight(), c.height + 10) << c.id;

        auto& selector = e != nullptr ? e->slotSelector : s->slotSelector;
        EXPECT_EQ (selector.getTextWhenNoChoicesAvailable(), "No Slots available");
        EXPECT_EQ (selector.getTextWhenNothingSelected(), "No slot selected");
        EXPECT_EQ (selector.getNumItems(), 0) << c.id;
        EXPECT_EQ (selector.getBounds(), c.selector) << c.id;

        auto& meter = e != nullptr ? e->levelMeter : s->levelMeter;
        auto& newButton = e != nullptr ? e->newButton : s->newButton;
        auto& debugButton = e != nullptr ? e->debugButton : s->debugButton;
        EXPECT_EQ (meter.getBounds(), c.meter) << c.id;
        EXPECT_EQ (debugButton.getBounds(), c.debugButton) << c.id;
        EXPECT_EQ (newButton.isVisible(), c.newVisible) << c.id;

        if (c.newVisible)
            EXPECT_EQ (newButton.getBounds(), c.newButton) << c.id;

        // Both flags start as true, so the check passes only if the meter really reports false for
        // itself and for its children. Otherwise it would take mouse clicks meant for what lies
        // beneath it.
        bool self = true, children = true;
        meter.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << c.id;
    }

    // The handle closes off the editor at the bottom: 86 + 28 = 114, the cable editor's full
    // height.
    EXPECT_EQ (r.cableEditor()->dragHandle.getBounds(), juce::Rectangle<int> (0, 86, 256, 28));

    // The dark panels: behind the cable's meter (its bounds grown by 5), and under the signal
    // selector's row down to the bottom margin.
    struct Panel
    {
        juce::Component* editor;
        juce::Point<int> inside, outline, outside;
    };

    // For the cable the meter { 10, 52, 236, 14 } grown by 5 gives a panel from (5, 47). So x = 5
    // hits the outline, x = 8 the filling, and x = 3 is left of the panel, where the editor stays
    // transparent.
    for (auto p : { Panel { r.cableEditor(), { 8, 49 }, { 5, 50 }, { 3, 50 } },
                    Panel { r.sendEditor(), { 20, 110 }, { 5, 110 }, { 20, 127 } } })
    {
        auto img = paintOf (*p.editor);
        EXPECT_EQ (img.getPixelAt (p.inside.x, p.inside.y), juce::Colour (0xff262626));
        EXPECT_EQ (img.getPixelAt (p.outline.x, p.outline.y), juce::Colour (0xff060609));
        EXPECT_EQ (img.getPixelAt (p.outside.x, p.outside.y).getAlpha(), 0);
    }
}

TEST (GlobalRoutingSlotEditors, SelectorsListEachSlotOfTheirKindOnceInOrder)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RoutingRig r;
    RecordingTarget keep ("keep");

    // Targets keep the cables from being pruned while the nodes connect.
    for (auto id : { "a", "b", "a" })
        cableOf (*r.manager, id)->addTarget (&keep);

    r.open();
    auto* cable = r.cableEditor();
    auto* send = r.sendEditor();
    ASSERT_NE (cable, nullptr);
    ASSERT_NE (send, nullptr);

    // The loop above names "a" twice, which adds no second slot and so no second item.
    EXPECT_EQ (itemsOf (cable->slotSelector), juce::StringArray ({ "a:1", "b:2" }));
    EXPECT_EQ (send->slotSelector.getNumItems(), 0);

    // An empty id is not listed but takes its item id; a signal of the same name stays a signal.
    cableOf (*r.manager, "")->addTarget (&keep);
    cableOf (*r.manager, "c")->addTarget (&keep);
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return cable->slotSelector.getNumItems() == 3; }));
    // Item ids follow the slot's place among the cables, counted from 1: the empty id holds 3
    // without being shown, so "c" gets 4.
    EXPECT_EQ (itemsOf (cable->slotSelector), juce::StringArray ({ "a:1", "b:2", "c:4" }));

    r.manager->getSlotBase ("a", SlotType::Signal);
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return send->slotSelector.getNumItems() == 1; }));
    EXPECT_EQ (itemsOf (send->slotSelector), juce::StringArray ({ "a:1" }));
    // The new signal "a" must show up with the send node only and leave the cable list as it was.
    EXPECT_EQ (itemsOf (cable->slotSelector), juce::StringArray ({ "a:1", "b:2", "c:4" }));

    // The node's slot is the selected item; an id that is not listed shows as text alone.
    r.connect ("cab", "b");
    r.rig.settle();
    EXPECT_EQ (cable->slotSelector.getText(), "b");
    EXPECT_EQ (cable->slotSelector.getSelectedId(), 2);

    // Naming a new id makes the node's cable: it joins the list at the end.
    r.connect ("cab", "later");
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return cable->slotSelector.getNumItems() == 4; }));
    EXPECT_EQ (cable->slotSelector.getText(), "later");
    // The fourth visible item, but the fifth cable, since the empty id still takes up number 3.
    EXPECT_EQ (cable->slotSelector.getSelectedId(), 5);
}

TEST (GlobalRoutingSlotEditors, AnnouncementsFromAnotherThreadRebuildOnTheMessageThread)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RoutingRig r;
    r.open();
    auto* cable = r.cableEditor();
    ASSERT_NE (cable, nullptr);
    Viewer viewer (r.manager);

    RecordingTarget keep ("keep");
    // The thread is joined before any message is pumped, so the rebuild of both views can only
    // happen afterwards, inside pumpUntil() on this thread.
    std::thread other ([&] { cableOf (*r.manager, "remote")->addTarget (&keep); });
    other.join();

    // Waits for both views at once, because nothing fixes which of them is updated first.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return cable->slotSelector.getNumItems() == 1 && viewer.getNumCableItems() == 1; }));
    EXPECT_EQ (itemsOf (cable->slotSelector), juce::StringArray ({ "remote:1" }));
    EXPECT_EQ (viewer.getCableItem (0)->getText(), "remote (1 connection)");
}

TEST (GlobalRoutingSlotEditors, AnEditorDeletedWithARebuildPendingIsNotCalled)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // Needs no graph: the editor is made by hand, so the test can choose the moment it is deleted.
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { node ("routing.global_cable", "cab") })));
    auto manager = Manager::getOrCreate (&rig.mc);
    auto* cableNode = dynamic_cast<GlobalCableNode*> (rig.network->getNodeWithId ("cab"));
    ASSERT_NE (cableNode, nullptr);

    auto editor = std::make_unique<GlobalCableNode::Editor> (cableNode, nullptr);
    RecordingTarget keep ("keep");
    cableOf (*manager, "pending")->addTarget (&keep);
    // Proves that a rebuild is really outstanding. Without this check the test would also pass if
    // nothing had been queued for the deleted editor.
    EXPECT_TRUE (editor->isUpdatePending());
    editor = nullptr;
    mivo::test::pumpMessages (50);

    // A fresh editor hears of the slot at once.
    GlobalCableNode::Editor fresh (cableNode, nullptr);
    // Read without pumping: the list is already filled when the constructor returns.
    EXPECT_EQ (itemsOf (fresh.slotSelector), juce::StringArray ({ "pending:1" }));
}

TEST (GlobalRoutingSlotEditors, TheDebugButtonOpensTheViewerOverTheGraph)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RoutingRig r;
    RecordingTarget keep ("keep");
    cableOf (*r.manager, "wire")->addTarget (&keep);
    r.open();

    // Both buttons must lead to the same full viewer, so even the send node's one lists the cable
    // "wire".
    for (auto id : { "cab", "snd" })
    {
        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (r.rig.box (id));
        auto* editor = dynamic_cast<SlotBaseEditor<GlobalCableNode>*> (box->getExtraComponent());
        auto* signalEditor = dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (box->getExtraComponent());
        auto& button = editor != nullptr ? editor->debugButton : signalEditor->debugButton;

        mivo::test::PeerEvents events (r.rig.window);
        events.click (events.centreOf (button));
        r.rig.settle();

        auto* holder = r.rig.window.viewport->getPopupHolder();
        ASSERT_NE (holder, nullptr) << id;
        auto* viewer = dynamic_cast<Viewer*> (holder->getContent());
        ASSERT_NE (viewer, nullptr) << id;
        ASSERT_EQ (viewer->getNumCableItems(), 1) << id;
        EXPECT_EQ (viewer->getCableItem (0)->getText(), "wire (1 connection)");

        // Closes the popup before the next round, so the second button cannot pass on the viewer
        // the first one opened.
        r.rig.window.viewport->showPopup (nullptr, {});
        r.rig.settle();
    }
}

TEST (GlobalRoutingSlotEditors, AReceiveNodeIsOfferedOnlySlotsItCanRead)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RoutingRig r;
    // The receiver's own rate, block size and channel count must be known first, since they decide
    // which signals it is offered.
    r.rig.prepare (44100.0, 512, 2);

    struct Case
    {
        const char* id;
        PrepareSpecs senderSpecs;
    };

    // Compared with the receiver's 44100 Hz, 512 samples and 2 channels: "at48k" fails on the
    // rate, "shorter" on the block size and "mono" on the channels. "longer" passes, so a sender's
    // block may be larger than the receiver's.
    const Case cases[] = { { "at48k", specs (48000.0, 512, 2) }, { "same", specs (44100.0, 512, 2) },
                           { "shorter", specs (44100.0, 256, 2) }, { "longer", specs (44100.0, 1024, 2) },
                           { "mono", specs (44100.0, 512, 1) } };

    int i = 0;

    for (const auto& c : cases)
    {
        // Each signal gets a sending node of its own, with the counter keeping the node ids apart.
        // An empty result from setSendNode() means that the sender was accepted.
        auto* sender = r.rig.addPlain ("sender" + juce::String (i++));
        EXPECT_TRUE (signalOf (*r.manager, c.id)->setSendNode (sender, c.senderSpecs).isEmpty()) << c.id;
    }

    r.open();
    auto* receive = r.receiveEditor();
    auto* send = r.sendEditor();
    ASSERT_NE (receive, nullptr);
    ASSERT_NE (send, nullptr);

    // Refused slots take no item id: the accepted ones stay numbered one after the other.
    EXPECT_EQ (itemsOf (receive->slotSelector), juce::StringArray ({ "same:1", "longer:2" }));
    EXPECT_EQ (receive->slotSelector.getText(), "");
    EXPECT_EQ (itemsOf (send->slotSelector), juce::StringArray ({ "at48k:1", "same:2", "shorter:3", "longer:4", "mono:5" }));

    // Asks the editors directly as well, so that the rule is checked apart from how the list is
    // filled. A sender may pick any of these signals, whatever their specs.
    for (const auto& c : cases)
    {
        auto slot = r.manager->findSlot (c.id, SlotType::Signal);
        EXPECT_EQ (receive->isSlotUsable (slot), juce::String (c.id) == "same" || juce::String (c.id) == "longer") << c.id;
        EXPECT_TRUE (send->isSlotUsable (slot)) << c.id;
    }

    // A slot the receiver cannot read shows as its text, with no item selected.
    r.connect ("rcv", "at48k");
    r.rig.settle();
    // Rebuilds by hand, so the check does not depend on whether the new connection has triggered a
    // rebuild itself.
    receive->rebuildSlotList();
    EXPECT_EQ (receive->slotSelector.getText(), "at48k");
    // An item id of 0 is how a ComboBox reports that nothing is selected, which is also why real
    // items count from 1.
    EXPECT_EQ (receive->slotSelector.getSelectedId(), 0);

    r.connect ("rcv", "same");
    r.rig.settle();
    receive->rebuildSlotList();
    EXPECT_EQ (receive->slotSelector.getSelectedId(), 1);

    // A cable is never a signal slot for a receiver.
    EXPECT_FALSE (receive->isSlotUsable (r.manager->getSlotBase ("same", SlotType::Cable)));
}

TEST (GlobalRoutingSlotEditors, ANewSlotOfOneKindLeavesTheSelectorsOfTheOtherKindAlone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RoutingRig r;
    // Added before the graph opens: a new node rebuilds every box.
    auto* sender = r.rig.addPlain ("sender");
    r.open();
    auto* cable = r.cableEditor();
    auto* send = r.sendEditor();
    ASSERT_NE (cable, nullptr);
    ASSERT_NE (send, nullptr);

    // A marker item survives exactly as long as the selector is not rebuilt.
    cable->slotSelector.addItem ("marker", 99);
    send->slotSelector.addItem ("marker", 99);

    RecordingTarget keep ("keep");
    signalOf (*r.manager, "bus")->setSendNode (sender, specs (44100.0, 512, 2));
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return itemsOf (send->slotSelector).contains ("bus:1"); }));
    EXPECT_FALSE (itemsOf (send->slotSelector).contains ("marker:99"));
    // Allows time for a mistaken rebuild of the cable selector to happen; checking straight after
    // the send selector has changed could be too early to see it.
    r.rig.settle();
    EXPECT_TRUE (itemsOf (cable->slotSelector).contains ("marker:99"));

    // The rebuild above has wiped this marker, so it is put back before the roles are swapped.
    send->slotSelector.addItem ("marker", 99);
    cableOf (*r.manager, "wire")->addTarget (&keep);
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return itemsOf (cable->slotSelector).contains ("wire:1"); }));
    EXPECT_FALSE (itemsOf (cable->slotSelector).contains ("marker:99"));
    r.rig.settle();
    EXPECT_TRUE (itemsOf (send->slotSelector).contains ("marker:99"));
}

TEST (GlobalRoutingSlotEditors, TheSelectorAndTheNewButtonWriteTheConnectionAndACancelKeepsIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // Undo is switched on here because the test takes a selection back further down.
    RoutingRig r (true);
    RecordingTarget keep ("keep");

    for (auto id : { "a", "b" })
        cableOf (*r.manager, id)->addTarget (&keep);

    r.connect ("cab", "a");
    r.open();
    auto* cable = r.cableEditor();
    ASSERT_NE (cable, nullptr);
    EXPECT_EQ (cable->slotSelector.getText(), "a");

    // Picking an item is what the selector's menu does.
    auto& um = *r.rig.network->getUndoManager();
    // Starts a transaction of its own, so the undo below reverts the selection and nothing before
    // it.
    um.beginNewTransaction();
    // Notifying synchronously runs the selector's change handler inside this call, so the
    // connection can be checked on the next line. Item 2 is "b".
    cable->slotSelector.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (r.connectionOf ("cab"), "b");
    auto* node = dynamic_cast<GlobalCableNode*> (r.rig.network->getNodeWithId ("cab"));
    ASSERT_NE (node->getCurrentCable(), nullptr);
    EXPECT_EQ (node->getCurrentCable()->id, "b");

    // Undo brings the text back without the selector writing again (which would end the redo).
    um.beginNewTransaction();
    ASSERT_TRUE (um.undo());
    r.rig.settle();
    EXPECT_EQ (r.connectionOf ("cab"), "a");
    EXPECT_EQ (cable->slotSelector.getText(), "a");
    // Writing the property again while the text is updated would start a new action and drop the
    // redo history, so a redo that is still there shows that the selector only displayed the
    // change.
    EXPECT_TRUE (um.canRedo());

    juce::StringArray answers;
    juce::String asked;
    // Answers message boxes in place of the user, taking one entry from the front of answers for
    // each box. It captures both variables by reference, so they are declared before it and
    // outlive it.
    mivo::ScopedMessageBoxHook hook ([&] (const mivo::MessageBoxRequest& q) -> juce::var
    {
        asked = q.title + "|" + q.text;
        auto answer = answers[0];
        answers.remove (0);
        return answer;
    });

    mivo::test::PeerEvents events (r.rig.window);

    answers = { "fresh" };
    events.click (events.centreOf (cable->newButton));
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return r.connectionOf ("cab") == "fresh"; }));
    EXPECT_TRUE (asked.containsIgnoreCase ("Slot")) << asked;
    // "a" and "b" hold 1 and 2, so the cable made for the new name joins at the end as 3.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return itemsOf (cable->slotSelector).contains ("fresh:3"); }));
    EXPECT_EQ (cable->slotSelector.getText(), "fresh");

    // A cancelled box answers nothing: the node stays on its cable.
    answers = { "" };
    // The same button is clicked twice in this test; without the pause the second click could
    // count as part of a double click.
    events.waitOutDoubleClick();
    events.click (events.centreOf (cable->newButton));
    // Nothing is expected to change, so there is no condition to wait for, only a fixed time in
    // which a wrong write could show.
    r.rig.settle (150);
    // The used-up answer proves that the second box did open. Otherwise the unchanged connection
    // could just as well come from a click that missed.
    EXPECT_TRUE (answers.isEmpty());
    EXPECT_EQ (r.connectionOf ("cab"), "fresh");
    EXPECT_EQ (cable->slotSelector.getText(), "fresh");
}

TEST (GlobalRoutingSlotEditors, SendAndReceiveTellWhatTheyAreConnectedTo)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RoutingRig r;
    // Added before the graph opens, as a new node rebuilds the boxes and would leave the editor
    // pointers below dangling.
    auto* second = r.rig.addPlain ("second");
    r.connect ("snd", "bus");
    r.rig.prepare (44100.0, 512, 2);
    r.open();

    auto* send = r.sendEditor();
    auto* receive = r.receiveEditor();
    ASSERT_NE (send, nullptr);
    ASSERT_NE (receive, nullptr);

    // No receiver yet: no text and no meter on the sender; the receiver reports its error.
    send->timerCallback();
    EXPECT_EQ (send->getConnectionText(), "");
    EXPECT_FALSE (send->levelMeter.isVisible());
    EXPECT_EQ (receive->getConnectionText(), "Unconnected");

    r.connect ("rcv", "bus");
    r.rig.prepare (44100.0, 512, 2);
    r.rig.settle();
    send->timerCallback();
    receive->timerCallback();

    EXPECT_EQ (send->getConnectionText(), "Connected to `rcv`");
    EXPECT_EQ (receive->getConnectionText(), "Connected to `snd`");
    EXPECT_TRUE (send->levelMeter.isVisible());
    EXPECT_TRUE (receive->levelMeter.isVisible());
    EXPECT_EQ (send->levelMeter.getType(), (int) mivo::VuMeter::stereoHorizontal);
    // Nothing has run through the slot yet: both channels at the bottom of the scale.
    EXPECT_EQ (send->levelMeter.getLeftPeak(), mivo::VuMeter::minDecibels);
    EXPECT_EQ (send->levelMeter.getRightPeak(), mivo::VuMeter::minDecibels);
    // The text begins 8 pixels below the meter, whose lower edge is at 40 + 14 = 54.
    EXPECT_EQ (send->getTextArea(), juce::Rectangle<float> (10, 62, 236, 48));

    // The meters show the slot's block peak in decibels, times the receiver's gain.
    auto block = constantBuffer (2, 512, 0.5f);
    // A constant 0.5 has a block peak of 0.5, about -6.02 dB. The receiver's gain is left alone
    // and must be neutral for its meter to show the same figure.
    r.rig.network->process (block);
    receive->timerCallback();
    EXPECT_NEAR (receive->levelMeter.getLeftPeak(), juce::Decibels::gainToDecibels (0.5f), 0.05f);
    EXPECT_NEAR (receive->levelMeter.getRightPeak(), juce::Decibels::gainToDecibels (0.5f), 0.05f);

    // The text is drawn into its area.
    auto img = paintOf (*send);
    bool textPixel = false;

    // Looks for bright pixels within the text area only. The panel behind it, 0xff262626, has a
    // brightness of about 0.15, so it stays well under the limit of 0.5.
    for (int y = 62; y < 100; ++y)
        for (int x = 10; x < 200; ++x)
            textPixel = textPixel || img.getPixelAt (x, y).getBrightness() > 0.5f;

    EXPECT_TRUE (textPixel);

    // More receivers are counted.
    EXPECT_TRUE (r.manager->findSlot ("bus", SlotType::Signal) != nullptr);
    dynamic_cast<Manager::Signal*> (r.manager->findSlot ("bus", SlotType::Signal).get())->addReceiveNode (second, specs (44100.0, 512, 2));
    // One receiver is shown by its id, several by their number. No timer call is needed in
    // between, so the text is worked out from the slot when it is asked for.
    EXPECT_EQ (send->getConnectionText(), "Connected to 2 targets");
}

TEST (GlobalRoutingSlotEditors, TheCableMeterShowsTheValueAndTheKnobHidesWhileTheCableDrivesATarget)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("routing.global_cable", "cab"), mathNode ("add", "target", 0.0) }));
    auto manager = Manager::getOrCreate (&rig.mc);
    rig.network->getNodeWithId ("cab")->setNodePropertyValue ("Connection", "k");
    // Only a prepared source builds the callback of its targets.
    rig.prepare (44100.0, 512, 2);
    rig.open();
    rig.settle();

    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("cab"));
    ASSERT_NE (box, nullptr);
    auto* editor = dynamic_cast<GlobalCableNode::Editor*> (box->getExtraComponent());
    ASSERT_NE (editor, nullptr);
    ASSERT_GT (box->getNumSliders(), 0);

    // The check for a driven target is made in this callback, so it has to run before the knob's
    // visibility is read, here and again after the connection is made.
    editor->timerCallback();
    EXPECT_TRUE (box->getSlider (0)->isVisible());

    cableOf (*manager, "k")->sendValue (nullptr, 0.75);
    editor->timerCallback();
    // The cable's meter takes the value as it is, 0.75, whereas the meters of send and receive
    // nodes work in decibels.
    EXPECT_FLOAT_EQ (editor->levelMeter.getLeftPeak(), 0.75f);

    // A modulation connection from the node takes over the value.
    struct Source : public ModulationSourceBaseComponent
    {
        using ModulationSourceBaseComponent::ModulationSourceBaseComponent;
        using ModulationSourceBaseComponent::createDragDescriptionFor;
    };

    // Needed only for its createDragDescriptionFor(), which the using-declaration makes callable
    // from here. The description stands for dragging a modulation cable from the node without any
    // mouse events.
    Source source (nullptr);
    auto* cableNode = dynamic_cast<ModulationSourceNode*> (rig.network->getNodeWithId ("cab"));
    rig.network->getNodeWithId ("target")->getParameterFromIndex (0)->addConnectionFrom (source.createDragDescriptionFor (*cableNode));
    rig.settle();
    // Confirms that the connection has reached the node's parameter holder. If it had not, a knob
    // that stays visible below would say nothing about the editor.
    ASSERT_NE (dynamic_cast<GlobalCableNode*> (cableNode)->getParameterHolder().getTarget(), nullptr);

    editor->timerCallback();
    EXPECT_FALSE (box->getSlider (0)->isVisible());
}
} // namespace routing_views_test

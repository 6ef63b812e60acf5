/*
 * Drives the range editor of a knob with mouse events and menu commands and checks what reaches
 * the parameter's tree. RangeRig builds a graph with one node, opens a sticky editor over its knob
 * and turns editor positions into window coordinates for the mouse. A drag changes the range at
 * once, but the editor's view runs back to the whole range in an animation after the release, so
 * tests that depend on the view pump messages until it is there. Commands go by ID through
 * handleMenuResult; itemsOf copies the state of one menu, so a new menu is created to see a
 * change.
 */
#include "GraphTestRig.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/editor/parameters/RangeComponent.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
using RC = ParameterSlider::RangeComponent;

/** A root chain holding "x" (0..10, value 5) with a sticky range editor open over its knob. */
struct RangeRig : public GraphRig
{
    // The order matters: the knob is looked up after the graph has been opened and settled, and
    // the editor after it has been shown. The longer settling at the end gives the fade-in time to
    // pass before a test begins to drag.
    explicit RangeRig (bool connectMacro = false) : GraphRig (makeRoot (connectMacro))
    {
        open();
        settle();
        knob = knobOf (*this, "x");
        knob->showRangeComponent (false);
        range = knob->getRangeComponent();
        settle (300);
    }

    // Static because it supplies the argument of the base class constructor, when the rig's own
    // members do not exist yet.
    static juce::ValueTree makeRoot (bool connectMacro)
    {
        auto x = mathNode ("add", "x", 5.0);
        // With limits of 0 and 10 and no skew, a position along the bar is easy to turn into a
        // value: 0.75 stands for 7.5.
        x.getChildWithName (GraphIds::Parameters).getChild (0).setProperty (GraphIds::MaxValue, 10.0, nullptr);
        auto root = node ("container.chain", "net", { x });

        // Gives the root one parameter, "Macro" from 0 to 1, with a connection that names node "x"
        // and its "Value" parameter. This makes the knob a driven one instead of a free one.
        if (connectMacro)
        {
            juce::ValueTree params (GraphIds::Parameters), macro (GraphIds::Parameter), connections (ConnectionIds::Connections),
                c (ConnectionIds::Connection);
            macro.setProperty (GraphIds::ID, "Macro", nullptr);
            macro.setProperty (GraphIds::MinValue, 0.0, nullptr);
            macro.setProperty (GraphIds::MaxValue, 1.0, nullptr);
            c.setProperty (ConnectionIds::NodeId, "x", nullptr);
            c.setProperty (ConnectionIds::ParameterId, "Value", nullptr);
            connections.addChild (c, -1, nullptr);
            macro.addChild (connections, -1, nullptr);
            params.addChild (macro, -1, nullptr);
            root.addChild (params, -1, nullptr);
        }

        return root;
    }

    juce::ValueTree parameterTree() { return knob->getParameterTree(); }
    // Reads the tree and not the knob, so the tests see what was stored. A property that is not
    // set reads as 0.
    double property (const juce::Identifier& id) { return (double) parameterTree()[id]; }

    /** A point of the range editor in window coordinates. */
    juce::Point<float> at (float x, float y) { return window.getLocalPoint (range, juce::Point<float> (x, y)); }

    /** Presses the minimum edge and drags it far beyond the maximum; returns where to release it. */
    juce::Point<float> dragMinimumEdgeFarRight (mivo::test::PeerEvents& ev)
    {
        // The bar is read before the press, because it follows the range while the edge is
        // dragged; all positions count from where it was at the start.
        const auto bar = range->getBarBounds();
        const float y = bar.getCentreY();
        ev.press (at (bar.getX(), y));
        ev.drag (at (bar.getX() + 5.0f, y));
        // Four editor widths lie far past the right end whatever the size of the bar. The button
        // stays down, so the caller can look at the state in the middle of the drag.
        const auto end = at (bar.getX() + 4.0f * (float) range->getWidth(), y);
        ev.drag (end);
        return end;
    }

    // Neither pointer owns its component. When showRangeComponent is called again, range has to be
    // fetched again too.
    ParameterSlider* knob = nullptr;
    RC* range = nullptr;
};

struct MenuItem
{
    juce::String text;
    bool enabled, ticked;
};

// Copies the commands of a menu and its submenus into a map by ID, so the result outlives a
// temporary menu. Looking up an absent ID with [] gives empty text and two false flags.
std::map<int, MenuItem> itemsOf (const juce::PopupMenu& m)
{
    std::map<int, MenuItem> items;

    for (juce::PopupMenu::MenuItemIterator it (m, true); it.next();)
    {
        auto& i = it.getItem();

        // Separators and other items without a command have the ID 0 and would all fall on the
        // same key.
        if (i.itemID != 0)
            items[i.itemID] = { i.text, i.isEnabled, i.isTicked };
    }

    return items;
}
} // namespace

TEST (GraphRangeEditing, EdgeDragsStopShortOfTheOtherEdgeAndCtrlMovesInQuarters)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RangeRig rig;
    ASSERT_NE (rig.range, nullptr);
    mivo::test::PeerEvents ev (rig.window);

    const float y = rig.range->getBarBounds().getCentreY();

    // The minimum edge dragged far beyond the maximum stops 5 % of the view before it.
    const auto end = rig.dragMinimumEdgeFarRight (ev);
    EXPECT_EQ (rig.range->getDragZone(), (int) RC::MinZone);
    // Five per cent of a view from 0 to 10 is 0.5, so the edge stops at 10 - 0.5 = 9.5.
    EXPECT_NEAR (rig.property (GraphIds::MinValue), 9.5, 1.0e-9) << "the range changes while dragging";
    ev.release (end);
    EXPECT_NEAR (rig.property (GraphIds::MinValue), 9.5, 1.0e-9);
    EXPECT_DOUBLE_EQ (rig.property (GraphIds::MaxValue), 10.0);

    // After the drag the bar's view runs back to the whole range (its animation takes longer in
    // the sanitizer builds).
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return rig.range->getView().getStart() == 0.0 && rig.range->getView().getEnd() == 1.0; }, 10000));

    // Reset, then the maximum edge with Ctrl: 0.3 of the width to the left snaps to a quarter.
    rig.range->handleMenuResult (RC::ResetRange);
    EXPECT_DOUBLE_EQ (rig.property (GraphIds::MinValue), 0.0);
    const auto full = rig.range->getBarBounds();
    // Works back from the bar to the width its edges travel: a quarter of the space the bar leaves
    // free is one margin. An editor 100 wide with a bar of 92 gives a margin of 2 and a travel of
    // 96.
    const float pad = ((float) rig.range->getWidth() - full.getWidth()) / 4.0f;
    const float width = (float) rig.range->getWidth() - 2.0f * pad;
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);

    ev.waitOutDoubleClick();
    ev.press (rig.at (full.getRight(), y), ctrl);
    ev.drag (rig.at (full.getRight() - 2.0f, y), ctrl);
    ev.drag (rig.at (full.getRight() - 0.3f * width, y), ctrl);
    ev.release (rig.at (full.getRight() - 0.3f * width, y), ctrl);
    // The drag takes the edge from 1 to about 0.7. The nearest quarter is 0.75, which is 7.5 on a
    // range of 0 to 10.
    EXPECT_NEAR (rig.property (GraphIds::MaxValue), 7.5, 1.0e-9);
    EXPECT_DOUBLE_EQ (rig.property (GraphIds::MinValue), 0.0);
}

TEST (GraphRangeEditing, AnEdgeDragReleasedWhileTheEditorFadesInStillRunsTheViewBack)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RangeRig rig;

    // A fresh editor, dragged before its fade-in is over.
    rig.knob->showRangeComponent (false);
    // The pointer from the constructor was for the earlier editor, so the new one is fetched here,
    // and without settling, as the fade-in must still be running.
    rig.range = rig.knob->getRangeComponent();
    ASSERT_NE (rig.range, nullptr);
    mivo::test::PeerEvents ev (rig.window);

    // The helper runs first and leaves the button down; its result is the place where the button
    // is released.
    ev.release (rig.dragMinimumEdgeFarRight (ev));
    const auto whole = [&] { return rig.range->getView().getStart() == 0.0 && rig.range->getView().getEnd() == 1.0; };
    // If the view were whole already, the wait below would pass without showing anything. The
    // exact comparison also demands that the animation ends on 0 and 1, not just close to them.
    ASSERT_FALSE (whole());

    EXPECT_TRUE (mivo::test::pumpUntil (whole, 10000));
    EXPECT_DOUBLE_EQ (rig.range->getView().getStart(), 0.0);
    EXPECT_DOUBLE_EQ (rig.range->getView().getEnd(), 1.0);
}

TEST (GraphRangeEditing, AVerticalDragInsideTheBarSetsTheSkewAndAPressBelowItSetsTheValue)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RangeRig rig;
    ASSERT_NE (rig.range, nullptr);
    mivo::test::PeerEvents ev (rig.window);

    const auto bar = rig.range->getBarBounds();
    // The bottom 18 pixels are the strip that sets the value. The rest is the range area, whose
    // height is the unit of the skew drag: an editor 68 high would leave 50.
    const float h = (float) rig.range->getHeight() - juce::jmin ((float) rig.range->getHeight(), 18.0f);
    const auto start = rig.at (bar.getCentreX(), bar.getBottom() - 2.0f);

    // Up by the height of the range area doubles the skew.
    ev.press (start);
    ev.drag (start + juce::Point<float> (0.0f, -2.0f));
    // Both offsets count from the point of the press, so the whole drag is h and not h + 2.
    ev.drag (start + juce::Point<float> (0.0f, -h));
    ev.release (start + juce::Point<float> (0.0f, -h));
    EXPECT_NEAR (rig.property (GraphIds::SkewFactor), 2.0, 0.05);
    EXPECT_DOUBLE_EQ (rig.property (GraphIds::MinValue), 0.0);
    EXPECT_DOUBLE_EQ (rig.property (GraphIds::MaxValue), 10.0);

    // Undo the skew, then press in the strip below the bar at its middle.
    rig.range->handleMenuResult (RC::ResetSkew);
    EXPECT_DOUBLE_EQ (rig.property (GraphIds::SkewFactor), 1.0);

    ev.waitOutDoubleClick();
    const float middle = (float) rig.range->getWidth() * 0.5f;
    // Four pixels above the lower edge lies inside the 18 pixel strip. The skew had to go back to
    // 1 first, as place and value are proportional only then: half the width gives 5 and three
    // quarters give 7.5.
    ev.click (rig.at (middle, (float) rig.range->getHeight() - 4.0f));
    rig.settle();
    EXPECT_NEAR (rig.knob->getValue(), 5.0, 0.2);

    ev.waitOutDoubleClick();
    ev.click (rig.at ((float) rig.range->getWidth() * 0.75f, (float) rig.range->getHeight() - 4.0f));
    rig.settle();
    EXPECT_NEAR (rig.knob->getValue(), 7.5, 0.3);
}

TEST (GraphRangeEditing, TheMenuInvertsResetsAndLoadsAndSavesPresets)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RangeRig rig;
    ASSERT_NE (rig.range, nullptr);

    auto items = itemsOf (rig.range->createMenu());
    EXPECT_EQ (items[RC::MakeSticky].text, "Make sticky");
    // The rig opened the editor with false, which makes it sticky, so the tick is there from the
    // start.
    EXPECT_TRUE (items[RC::MakeSticky].ticked);
    EXPECT_FALSE (items[RC::ResetSkew].enabled) << "the skew is 1";
    EXPECT_FALSE (items[RC::CopyToSource].enabled) << "a free parameter";
    EXPECT_FALSE (items[RC::InvertRange].ticked);

    rig.range->handleMenuResult (RC::InvertRange);
    EXPECT_TRUE (ParameterRange::isInvertedInTree (rig.parameterTree()));
    // The first map is a copy of the old state, so the menu is built again to see the tick.
    EXPECT_TRUE (itemsOf (rig.range->createMenu())[RC::InvertRange].ticked);

    // Presets are numbered from 9001; loading one stores its range.
    auto& presets = rig.range->getPresets();
    ASSERT_GT (presets.getNumPresets(), 0);
    const auto first = presets.getPreset (0);
    // The preset at index i has the command PresetOffset + i + 1, so this loads index 0.
    rig.range->handleMenuResult (RC::PresetOffset + 1);
    EXPECT_DOUBLE_EQ (rig.property (GraphIds::MinValue), first.range.getStart());
    EXPECT_DOUBLE_EQ (rig.property (GraphIds::MaxValue), first.range.getEnd());
    EXPECT_TRUE (itemsOf (rig.range->createMenu())[RC::PresetOffset + 1].ticked);

    // An unnamed preset is not kept; a named one is, and matches the current range.
    juce::StringArray answers { "", "Mine" };
    // Answers each request with the next string of the list, the unnamed one first. The list is
    // declared before the hook and so outlives it.
    mivo::ScopedMessageBoxHook hook ([&] (const mivo::MessageBoxRequest&) -> juce::var
    {
        auto a = answers[0];
        answers.remove (0);
        return a;
    });

    // Drops the loaded preset and the inversion together, and goes back to the 0 to 10 the node
    // was built with.
    rig.range->handleMenuResult (RC::ResetRange);
    EXPECT_DOUBLE_EQ (rig.property (GraphIds::MaxValue), 10.0);
    EXPECT_FALSE (ParameterRange::isInvertedInTree (rig.parameterTree()));

    const int before = presets.getNumPresets();
    rig.range->handleMenuResult (RC::SavePreset);
    rig.settle();
    EXPECT_EQ (presets.getNumPresets(), before);
    rig.range->handleMenuResult (RC::SavePreset);
    // The preset may be stored after handleMenuResult has returned, so the count is polled while
    // messages run.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return presets.getNumPresets() == before + 1; }));
    EXPECT_EQ (presets.getPreset (before).id, "Mine");

    items = itemsOf (rig.range->createMenu());
    // The new preset comes last, at index before. With 12 presets in place it gets index 12 and
    // the command PresetOffset + 13.
    EXPECT_EQ (items[RC::PresetOffset + before + 1].text, "Mine");
    EXPECT_TRUE (items[RC::PresetOffset + before + 1].ticked);
}

TEST (GraphRangeEditing, ADrivenParameterCopiesItsRangeToTheSource)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    RangeRig rig (true);
    ASSERT_NE (rig.range, nullptr);
    EXPECT_TRUE (itemsOf (rig.range->createMenu())[RC::CopyToSource].enabled);

    rig.range->handleMenuResult (RC::CopyToSource);
    auto macro = rig.network->getRootNode()->getParameterTree().getChild (0);
    // The macro began with 0 to 1 and now has the limits of "x".
    EXPECT_DOUBLE_EQ ((double) macro[GraphIds::MinValue], 0.0);
    EXPECT_DOUBLE_EQ ((double) macro[GraphIds::MaxValue], 10.0);

    // Sources: the parameter that holds the connection, or a node's "Value" parameter.
    auto connection = macro.getChildWithName (ConnectionIds::Connections).getChild (0);
    // ValueTrees compare equal when they refer to the same node, not when their contents match, so
    // this asks for the macro itself. It is found upwards from the connection, through the list
    // that holds it.
    EXPECT_EQ (RC::getSourceParameterTrees (connection), juce::Array<juce::ValueTree> ({ macro }));

    auto modNode = mathNode ("add", "m", 0.0);
    juce::ValueTree targets (ConnectionIds::ModulationTargets), c (ConnectionIds::Connection);
    targets.addChild (c, -1, nullptr);
    modNode.addChild (targets, -1, nullptr);
    // Under ModulationTargets the source is a node, not a parameter, so the answer is a parameter
    // of that node.
    EXPECT_EQ (RC::getSourceParameterTrees (c), juce::Array<juce::ValueTree> ({ modNode.getChildWithName (GraphIds::Parameters).getChild (0) }));

    juce::ValueTree loose ("Other"), inner ("Inner"), c2 (ConnectionIds::Connection);
    // This connection sits two levels deep like the others, but under types that name no source,
    // so the depth alone must not produce one.
    inner.addChild (c2, -1, nullptr);
    loose.addChild (inner, -1, nullptr);
    EXPECT_TRUE (RC::getSourceParameterTrees (c2).isEmpty());
}

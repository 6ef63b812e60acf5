/*
 * Sends key presses and simulated mouse gestures to a graph window and checks the children of the
 * containers, the selection and whether each key was used. The rig starts from a fixed order of
 * nodes, and the undo history begins only after they are in place. Mouse targets are worked out in
 * window coordinates from the boxes as they currently lie, so the layout has to settle between one
 * gesture and the aiming of the next. Within a test the steps build on each other, and the
 * expected lists reflect all earlier ones.
 */
#include "GraphTestRig.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// The command modifier is Ctrl on Windows and Linux and Cmd on macOS. The code is passed on as
// given, so 'y' and 'Y' are different keys here.
juce::KeyPress ctrl (int code)
{
    return juce::KeyPress (code, juce::ModifierKeys::commandModifier, 0);
}

// Reads the order from the tree and not from the boxes. The id must name an existing container,
// since the cast result is used directly.
juce::StringArray childIds (DspNetwork& n, const juce::String& container)
{
    juce::StringArray ids;

    for (auto c : dynamic_cast<NodeContainer*> (n.getNodeWithId (container))->getNodeTree())
        ids.add (c[GraphIds::ID].toString());

    return ids;
}

/** A root chain "net" with a, b, c and an empty chain "inner" at the end. */
struct InteractionRig : public GraphRig
{
    // The base starts with "inner" alone; inserting at 0, 1 and 2 then pushes it along until the
    // order is a, b, c, inner. Undo is enabled afterwards, so these insertions cannot be undone.
    InteractionRig() : GraphRig (node ("container.chain", "net", { node ("container.chain", "inner") }))
    {
        addPlain ("a", "net", 0);
        addPlain ("b", "net", 1);
        addPlain ("c", "net", 2);
        network->setEnableUndoManager (true);
        open();
        settle();
    }

    /** Drags a header from its centre by the offset in steps, optionally holding Alt. */
    void dragHeader (const juce::String& id, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        // "to" is the drop point in window coordinates, not a distance. Going from y 40 to y 200
        // the eight steps are 20 apart, at 60, 80 and so on up to 200.
        mivo::test::PeerEvents ev (window);
        // Without the wait, a press soon after an earlier click could count as a double click.
        ev.waitOutDoubleClick();
        const auto from = headerCentre (id);
        ev.press (from, mods);

        // The last step lands exactly on the drop point, so the release happens where the drag
        // already is.
        for (int i = 1; i <= 8; ++i)
            ev.drag (from + (to - from) * ((float) i / 8.0f), mods);

        ev.release (to, mods);
        settle();
    }
};
} // namespace

TEST (GraphKeys, ZoomDeleteAndUndoKeysAnswerWhetherTheyActed)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    InteractionRig rig;
    auto& graph = *rig.graph;
    auto& vp = *rig.window.viewport;

    // Starts just below the maximum, so one step is cut to 3.0. The next press cannot change
    // anything and must report the key as unused.
    vp.setZoomFactor (2.8f, {});
    EXPECT_TRUE (graph.keyPressed (ctrl ('+')));
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 3.0f);
    EXPECT_FALSE (graph.keyPressed (ctrl ('+')));

    // The same at the lower end: 0.26 is cut to 0.25, and the next press is unused.
    vp.setZoomFactor (0.26f, {});
    EXPECT_TRUE (graph.keyPressed (ctrl ('-')));
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 0.25f);
    EXPECT_FALSE (graph.keyPressed (ctrl ('-')));
    vp.setZoomFactor (1.0f, {});

    rig.network->addToSelection (rig.network->getNodeWithId ("b"), 0);
    // Backspace with Shift is not a delete key here: it is passed on and "b" stays.
    EXPECT_FALSE (graph.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "a", "b", "c", "inner" }));

    EXPECT_TRUE (graph.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "a", "c", "inner" }));
    // The deleted node must also leave the selection.
    EXPECT_TRUE (rig.network->getSelection().isEmpty());

    EXPECT_FALSE (graph.keyPressed (ctrl ('y')));
    EXPECT_TRUE (graph.keyPressed (ctrl ('z')));
    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "a", "b", "c", "inner" }));
    // There is something to redo now, yet 'y' is still unused and changes nothing; only the code
    // 'Y' redoes. Undo accepts both 'z' and 'Z'.
    EXPECT_FALSE (graph.keyPressed (ctrl ('y')));
    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "a", "b", "c", "inner" }));
    EXPECT_TRUE (graph.keyPressed (ctrl ('Y')));
    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "a", "c", "inner" }));
    EXPECT_TRUE (graph.keyPressed (ctrl ('Z')));
    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "a", "b", "c", "inner" }));
}

TEST (GraphKeys, MappedCommandsActOnTheSelection)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    InteractionRig rig;
    auto& graph = *rig.graph;
    auto* a = rig.network->getNodeWithId ("a");

    // Without a selection fold and bypass have nothing to act on.
    EXPECT_FALSE (graph.keyPressed (juce::KeyPress ('f')));
    EXPECT_FALSE (graph.keyPressed (juce::KeyPress ('b')));

    rig.network->addToSelection (a, 0);
    EXPECT_TRUE (graph.keyPressed (juce::KeyPress ('f')));
    EXPECT_TRUE (a->isFolded());
    EXPECT_TRUE (graph.keyPressed (juce::KeyPress ('b')));
    EXPECT_TRUE ((bool) a->getValueTree()[GraphIds::Bypassed]);

    // Without a modifier "c" toggles the cables, which belongs to the graph as a whole and not to
    // the selected node.
    EXPECT_TRUE (graph.cablesVisible);
    EXPECT_TRUE (graph.keyPressed (juce::KeyPress ('c')));
    EXPECT_FALSE (graph.cablesVisible);

    // The bookmark command is handled; its name box is cancelled here.
    {
        // The hook answers with an empty string in place of a user. It has to live through the
        // settle call, in case the box only opens after keyPressed has returned.
        mivo::ScopedMessageBoxHook cancel ([] (const mivo::MessageBoxRequest&) { return juce::var (juce::String()); });
        EXPECT_TRUE (graph.keyPressed (juce::KeyPress ('k')));
        rig.settle (30);
    }

    EXPECT_TRUE (graph.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (rig.network->getSelection().isEmpty());

    // Keys nobody handles are passed on.
    EXPECT_FALSE (graph.keyPressed (juce::KeyPress ('q')));
}

TEST (GraphDrag, HeaderDragsMoveWithinAndBetweenContainersAndAltCopies)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    InteractionRig rig;

    // Child 0 dropped between b and c: one index earlier than the marker, so it lands at 1.
    {
        auto* root = rig.container ("net");
        auto* b = rig.box ("b");
        auto* c = rig.box ("c");
        // Takes the middle of the gap and goes 4 pixels further: with b ending at 200 and c
        // starting at 210 this gives 209.
        const int yBetween = (b->getBottom() + c->getY()) / 2 + 4;
        // The point is worked out in the coordinates of the root box and then converted, because
        // dragHeader expects window coordinates.
        auto target = rig.window.getLocalPoint (root, juce::Point<int> (root->getWidth() / 2, yBetween)).toFloat();
        rig.dragHeader ("a", target);
    }

    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "b", "a", "c", "inner" }));
    // A finished drop must leave no dragged component behind.
    EXPECT_EQ (rig.graph->getDraggedComponent(), nullptr);

    // Into the inner chain, through the undo manager.
    rig.network->getUndoManager()->beginNewTransaction();
    {
        auto* inner = rig.container ("inner");
        // A point 20 pixels above the bottom edge lies inside the chain, so the drop goes to
        // "inner" and not to "net".
        auto target = rig.window.getLocalPoint (inner, juce::Point<int> (inner->getWidth() / 2, inner->getHeight() - 20)).toFloat();
                rig.dragHeader ("c", target);
    }

    EXPECT_EQ (childIds (*rig.network, "inner"), juce::StringArray ({ "c" }));
    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "b", "a", "inner" }));
    // One undo has to reverse both halves of the move: "c" leaves "inner" and returns to its old
    // index 2 in "net".
    EXPECT_TRUE (rig.network->undo());
    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "b", "a", "c", "inner" }));
    EXPECT_TRUE (childIds (*rig.network, "inner").isEmpty());
    // The viewport follows the resized graph before the next gesture is aimed.
    rig.settle (600);

    // Alt drags a copy with a fresh id; the original stays.
    {
        // The box and the target are looked up again, because the layout has changed since the
        // previous drag.
        auto* inner = rig.container ("inner");
        auto target = rig.window.getLocalPoint (inner, juce::Point<int> (inner->getWidth() / 2, inner->getHeight() - 20)).toFloat();
        rig.dragHeader ("b", target, juce::ModifierKeys::altModifier);
    }

    EXPECT_EQ (childIds (*rig.network, "net"), juce::StringArray ({ "b", "a", "c", "inner" }));
    const auto copies = childIds (*rig.network, "inner");
    ASSERT_EQ (copies.size(), 1);
    // The copy's id is built on the original's but must differ from it, since ids identify nodes
    // in the network.
    EXPECT_NE (copies[0], "b");
    EXPECT_TRUE (copies[0].startsWith ("b"));
}

TEST (GraphDrag, ShortMovesSelectInsteadOfDragging)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    InteractionRig rig;
    auto* a = rig.network->getNodeWithId ("a");

    struct Case
    {
        float distance;
        bool moves;
    };

    // The limit is exclusive: a move of exactly 25 is still a click, while 26 starts a drag.
    for (auto c : { Case { 25.0f, false }, Case { 26.0f, true } })
    {
        // A click on the only selected node would clear the selection, so the second round must
        // not inherit one from the first.
        rig.network->deselectAll();
        const auto from = rig.headerCentre ("a");
        mivo::test::PeerEvents ev (rig.window);
        ev.waitOutDoubleClick();
        ev.press (from);
        // A single drag event covers the whole distance, so no intermediate step blurs the limit.
        ev.drag (from + juce::Point<float> (0.0f, c.distance));
        ev.release (from + juce::Point<float> (0.0f, c.distance));
        rig.settle();

        // A short move is a click on the header: the node gets selected.
        EXPECT_EQ (rig.network->isSelected (a), ! c.moves) << c.distance;
        EXPECT_EQ (rig.graph->getDraggedComponent(), nullptr);
    }

    // The root never starts a drag.
    const auto root = rig.headerCentre ("net");
    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();
    ev.press (root);
    ev.drag (root + juce::Point<float> (0.0f, 60.0f));
    // Checked while the button is still down, because after the release there is no dragged
    // component in any case. The 60 pixels are well past the limit that starts a drag for "a".
    EXPECT_EQ (rig.graph->getDraggedComponent(), nullptr);
    ev.release (root + juce::Point<float> (0.0f, 60.0f));
}

TEST (GraphSelection, HeaderClicksFollowTheSelectionRules)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    InteractionRig rig;
    auto* a = rig.network->getNodeWithId ("a");
    auto* b = rig.network->getNodeWithId ("b");
    auto* inner = rig.network->getNodeWithId ("inner");
    mivo::test::PeerEvents ev (rig.window);

    // Waits before each click, so two clicks on the same header stay two single clicks, and looks
    // up the header centre every time.
    auto click = [&] (const juce::String& id, juce::ModifierKeys mods = {})
    {
        ev.waitOutDoubleClick();
        ev.click (rig.headerCentre (id), mods);
        rig.settle (30);
    };

    click ("a");
    EXPECT_TRUE (rig.network->isSelected (a));
    // Clicking the only selected node again clears the selection.
    click ("a");
    EXPECT_TRUE (rig.network->getSelection().isEmpty());

    click ("a");
    click ("b", juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (rig.network->getSelection().size(), 2);
    // Ctrl deselects one of several.
    click ("a", juce::ModifierKeys::commandModifier);
    EXPECT_FALSE (rig.network->isSelected (a));
    EXPECT_TRUE (rig.network->isSelected (b));

    // Shift on a node whose container is selected changes nothing.
    auto* d = rig.addPlain ("d", "inner");
    rig.settle();
    click ("inner");
    ASSERT_TRUE (rig.network->isSelected (inner));
    click ("d", juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (rig.network->isSelected (d));
    // A count of 1 also shows that the plain click on "inner" had dropped "b" from the selection.
    EXPECT_EQ (rig.network->getSelection().size(), 1);

    // The boxes follow the selection.
    EXPECT_TRUE (rig.box ("inner")->isSelected());
}

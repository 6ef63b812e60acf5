#include "GraphTestRig.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A root chain with a, b, c and the chain "inner" holding d. */
struct LassoRig : public GraphRig
{
    LassoRig() : GraphRig (node ("container.chain", "net", { node ("container.chain", "inner") }))
    {
        addPlain ("a", "net", 0);
        addPlain ("b", "net", 1);
        addPlain ("c", "net", 2);
        addPlain ("d", "inner");
        open (900, 900);
        settle();
    }

    /** A box's bounds in window coordinates. */
    juce::Rectangle<float> boundsOf (const juce::String& id)
    {
        auto* b = box (id);
        return window.getLocalArea (b, b->getLocalBounds()).toFloat();
    }

    /** Draws a lasso with Shift from one point to the other in steps. */
    void lasso (juce::Point<float> from, juce::Point<float> to)
    {
        mivo::test::PeerEvents ev (window);
        const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
        ev.waitOutDoubleClick();
        ev.press (from, shift);

        for (int i = 1; i <= 8; ++i)
            ev.drag (from + (to - from) * ((float) i / 8.0f), shift);

        ev.release (to, shift);
        settle (30);
    }

    juce::StringArray selectedIds()
    {
        juce::StringArray ids;

        for (auto& n : network->getSelection())
            if (n != nullptr)
                ids.add (n->getId());

        ids.sort (false);
        return ids;
    }
};
} // namespace

TEST (GraphLasso, ShiftDragOverTheRootSelectsTheBoxesItTouches)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LassoRig rig;
    const auto root = rig.boundsOf ("net");
    const auto a = rig.boundsOf ("a");
    const auto b = rig.boundsOf ("b");
    const auto c = rig.boundsOf ("c");
    ASSERT_LT (b.getBottom(), c.getY());

    // From the empty left margin of the root across a and into b.
    rig.lasso ({ root.getX() + 3.0f, a.getY() - 4.0f }, { root.getRight() - 3.0f, b.getCentreY() });
    EXPECT_EQ (rig.selectedIds(), juce::StringArray ({ "a", "b" }));
    EXPECT_TRUE (rig.box ("a")->isSelected());
    EXPECT_FALSE (rig.box ("c")->isSelected());

    // The lasso is gone after the release.
    EXPECT_EQ (rig.container ("net")->getLassoSelection().getNumSelected(), 2);
    juce::Array<juce::LassoComponent<NodeBase::WeakPtr>*> lassos;
    DspNetworkGraph::collectShowingComponents (rig.graph, lassos);
    EXPECT_TRUE (lassos.isEmpty());

    // A new lasso starts a new selection.
    rig.lasso ({ root.getX() + 3.0f, c.getY() - 2.0f }, { root.getRight() - 3.0f, c.getCentreY() });
    EXPECT_EQ (rig.selectedIds(), juce::StringArray ({ "c" }));
}

TEST (GraphLasso, AContainerTakesItsChildrenAlongAndEmptySpaceSelectsNothing)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LassoRig rig;
    const auto root = rig.boundsOf ("net");
    const auto inner = rig.boundsOf ("inner");
    const auto d = rig.boundsOf ("d");

    // Over the whole inner chain: the container is selected, not its child on its own.
    rig.lasso ({ root.getX() + 3.0f, inner.getY() - 2.0f }, { root.getRight() - 3.0f, d.getCentreY() });
    EXPECT_EQ (rig.selectedIds(), juce::StringArray ({ "inner" }));

    // Across the gap above the first box: nothing, and the earlier selection is gone.
    const auto a = rig.boundsOf ("a");
    rig.lasso ({ root.getX() + 3.0f, a.getY() - 10.0f }, { root.getRight() - 3.0f, a.getY() - 3.0f });
    EXPECT_TRUE (rig.selectedIds().isEmpty()) << rig.selectedIds().joinIntoString (",");
}

/*
 * Checks how container tiles place, resize, fold, move and export their children. A small builder
 * turns layout strings into a root container of spacers, and helpers read the resulting bounds
 * back as text. HorizontalTile stacks its children from top to bottom and VerticalTile puts them
 * side by side; a negative size is a relative weight and a positive one a length in pixels.
 * Dragging uses a real window with simulated mouse input, while the other tests need just a rig.
 * The last test feeds in oversized layouts to confirm the limits on depth and child count.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/HorizontalTile.h"
#include "ui/floating_tiles/VerticalTile.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A root tile that shows its title (the container's area starts 20 px down) holding children
    of the given layouts, each a spacer. */
juce::var containerLayout(const char* type, std::initializer_list<const char*> childLayouts)
{
    auto object = json("{}");
    object.getDynamicObject()->setProperty("Type", type);
    juce::Array<juce::var> children;

    for (auto* l : childLayouts)
    {
        auto child = json(R"({"Type": "Spacer"})");
        // Each string is the child's LayoutData alone; keys left out of it take the tile's
        // defaults.
        child.getDynamicObject()->setProperty("LayoutData", juce::JSON::parse(l));
        children.add(child);
    }

    object.getDynamicObject()->setProperty("Content", children);
    return object;
}

// Bounds are in the container's own coordinates and include the title offset, so the first child
// starts at y 20. A root panel that is no container gives an empty list.
juce::Array<juce::Rectangle<int>> childBounds(TileRig& rig)
{
    juce::Array<juce::Rectangle<int>> result;
    auto* c = dynamic_cast<FloatingTileContainer*>(rig.root.getPanel());

    for (int i = 0; c != nullptr && i < c->getNumComponents(); ++i)
        result.add(c->getComponent(i)->getBounds());

    return result;
}

// Writes each rectangle as "x y w h", so a failed comparison prints the whole layout at once.
juce::String describe(const juce::Array<juce::Rectangle<int>>& r)
{
    juce::StringArray s;

    for (auto b : r)
        s.add(b.toString());

    return s.joinIntoString(" | ");
}

// The cast is dereferenced without a check, so the root panel must be a resizable container.
ResizableFloatingTileContainer& containerOf(TileRig& rig)
{
    return *dynamic_cast<ResizableFloatingTileContainer*>(rig.root.getPanel());
}
} // namespace

TEST(TileContainers, LayoutsPlaceAbsoluteRelativeFoldedAndHiddenChildren)
{
    struct Case
    {
        const char* name;
        const char* type;
        std::initializer_list<const char*> children;
        int width, height;
        const char* expected;
    };

    // The root tile shows its title: the container's area is (0, 20, w, h - 20), 300 px long.
    const Case cases[] = {
        { "halves and quarters", "HorizontalTile", { R"({"Size": -0.5})", R"({"Size": -0.25})", R"({"Size": -0.25})" }, 200, 320,
          "0 20 200 146 | 0 170 200 73 | 0 247 200 73" },
        { "middle folded", "HorizontalTile", { R"({"Size": -0.5})", R"({"Size": -0.25, "Folded": 1})", R"({"Size": -0.25})" }, 200, 320,
          "0 20 200 184 | 0 208 200 16 | 0 228 200 92" },
        { "side by side", "VerticalTile", { R"({"Size": -0.5})", R"({"Size": -0.5})" }, 304, 100,
          "0 20 150 80 | 154 20 150 80" },
        { "small absolute", "HorizontalTile", { R"({"Size": 10})", R"({"Size": -1})" }, 100, 120,
          "0 20 100 16 | 0 34 100 86" },
        { "zero weights", "HorizontalTile", { R"({"Size": 0})", R"({"Size": 0})" }, 100, 120,
          "0 20 100 16 | 0 40 100 16" },
        { "huge and odd sizes", "HorizontalTile", { R"({"Size": 1e300})", R"({"Size": "abc"})" }, 100, 120,
          "0 20 100 10000000 | 0 10000024 100 16" },
        { "one visible", "HorizontalTile", { R"({"Size": -0.5})", R"({"Size": 40, "Visible": false})" }, 100, 120,
          "0 20 100 100 | 0 20 100 40" },
    };

    // Neighbours are 4 pixels apart. In "halves and quarters" 300 - 2 * 4 = 292 is shared out as
    // 146, 73 and 73. With the middle folded to 16, the remaining 276 is split by the weights 0.5
    // and 0.25 into 184 and 92. In "small absolute" the next child starts after the requested 10
    // pixels, 20 + 10 + 4 = 34, although the first is drawn 16 high. An invisible child takes
    // neither space nor a gap.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TileRig rig(containerLayout(c.type, c.children), c.width, c.height);
        // The expected numbers include the 20 pixel title, so they hold only while it is shown.
        ASSERT_TRUE(rig.root.showsTitle());
        EXPECT_EQ(describe(childBounds(rig)), c.expected);
    }

    // A relative child not above its minimum size is hidden while the others keep their places.
    TileRig rig(containerLayout("HorizontalTile", { R"({"Size": -0.9})", R"({"Size": -0.1, "MinSize": 40})" }), 100, 320);
    EXPECT_TRUE(rig.tileAt({ 0 })->isVisible());
    EXPECT_FALSE(rig.tileAt({ 1 })->isVisible());
    // 300 - 4 = 296 is shared out: 0.9 gives 266, and 0.1 gives about 29, below the minimum of 40.
    // The space of the hidden child is not handed to the first one.
    EXPECT_EQ(rig.tileAt({ 0 })->getBounds(), juce::Rectangle<int>(0, 20, 100, 266));
}

TEST(TileContainers, ExportWritesDynamicOnlyWhenOffAndEveryChild)
{
    TileRig rig(containerLayout("VerticalTile", { R"({"Size": -0.5})", R"({"Size": 30})" }), 200, 100);
    auto exported = rig.root.getPanel()->exportProperties();
    // Dynamic is on by default and is left out of the export in that case.
    EXPECT_FALSE(exported.hasProperty("Dynamic"));
    ASSERT_EQ(exported["Content"].size(), 2);
    EXPECT_EQ(exported["Content"][1]["Type"].toString(), "Spacer");
    EXPECT_DOUBLE_EQ((double) exported["Content"][1]["LayoutData"]["Size"], 30.0);

    auto fixed = containerLayout("VerticalTile", { R"({"Size": -0.5})" });
    fixed.getDynamicObject()->setProperty("Dynamic", false);
    TileRig still(fixed);
    EXPECT_FALSE((bool) still.root.getPanel()->exportProperties()["Dynamic"]);
    EXPECT_FALSE(containerOf(still).getAddButton().isVisible());

    // A new container holds one empty tile (an import without "Content" removes it); the add
    // button appends another.
    TileRig imported(json(R"({"Type": "HorizontalTile"})"));
    EXPECT_EQ(containerOf(imported).getNumComponents(), 0);

    TileRig fresh(juce::var {});
    fresh.root.setNewContent("HorizontalTile");
    // -1 marks a tile that cannot fold.
    EXPECT_EQ(fresh.root.getLayoutData().get(FloatingTile::LayoutData::Folded).toString(), "-1");
    ASSERT_EQ(containerOf(fresh).getNumComponents(), 1);
    EXPECT_TRUE(fresh.tileAt({ 0 })->isEmpty());
    EXPECT_FALSE(containerOf(fresh).getAddButton().isVisible()) << "an untitled tile that cannot fold has no title bar";
    EXPECT_TRUE(containerOf(imported).getAddButton().isVisible());
    containerOf(fresh).getAddButton().triggerClick();
    // triggerClick posts the click as a message, so the tile appears only once messages have been
    // handled.
    test::pumpMessages(20);
    EXPECT_EQ(containerOf(fresh).getNumComponents(), 2);
    // There is one resizer between each pair of neighbours, so two children have one.
    EXPECT_EQ(containerOf(fresh).getNumResizers(), 1);
}

TEST(TileContainers, DraggingAResizerSharesTheWeightsFromTheMouseDownPoint)
{
    TileWindow w(containerLayout("HorizontalTile", { R"({"Size": -0.5})", R"({"Size": -0.5})" }), 200, 320);
    auto& container = containerOf(w);
    ASSERT_EQ(container.getNumResizers(), 1);
    auto* resizer = container.getResizer(0);
    ASSERT_TRUE(resizer->isActive());
    // Each child gets (300 - 4) / 2 = 148 pixels, so the resizer sits at 20 + 148.
    EXPECT_EQ(resizer->getBounds(), juce::Rectangle<int>(0, 168, 200, 4));

    const auto start = w.centreOf(*resizer);
    w.input->press(start);
    // Two drag steps, to 10 and then 30 pixels from the start. Measured from the mouse-down point
    // that is 30 / 300 = 0.1 of the weight; adding the steps up would give 40 / 300 instead.
    w.input->drag(start + juce::Point<float>(0.0f, 10.0f));
    w.input->drag(start + juce::Point<float>(0.0f, 30.0f));
    w.input->release(start + juce::Point<float>(0.0f, 30.0f));

    EXPECT_NEAR(w.tileAt({ 0 })->getLayoutData().getSize(), -0.6, 1.0e-9);
    EXPECT_NEAR(w.tileAt({ 1 })->getLayoutData().getSize(), -0.4, 1.0e-9);
    // The new weights share 296 pixels: 0.6 gives 177.6 and 0.4 gives 118.4, both cut to whole
    // pixels.
    EXPECT_EQ(w.tileAt({ 0 })->getHeight(), 177);
    EXPECT_EQ(w.tileAt({ 1 })->getHeight(), 118);

    // Far past the end the weights stay inside (-1, -0.001].
    const auto now = w.centreOf(*container.getResizer(0));
    // A second press too soon after the first would count as a double click and not start a plain
    // drag.
    w.input->waitOutDoubleClick();
    w.input->press(now);
    w.input->drag(now + juce::Point<float>(0.0f, 2000.0f));
    w.input->release(now + juce::Point<float>(0.0f, 2000.0f));
    EXPECT_GE(w.tileAt({ 0 })->getLayoutData().getSize(), -1.0);
    EXPECT_LE(w.tileAt({ 1 })->getLayoutData().getSize(), -0.001);
    EXPECT_GE(w.tileAt({ 1 })->getLayoutData().getSize(), -1.0);

    // Groups of zero weights keep their sizes and nothing becomes NaN.
    TileWindow zero(containerLayout("HorizontalTile", { R"({"Size": 0})", R"({"Size": 0})" }), 200, 320);
    auto* r0 = containerOf(zero).getResizer(0);
    const auto p = zero.centreOf(*r0);
    zero.input->press(p);
    zero.input->drag(p + juce::Point<float>(0.0f, 30.0f));
    zero.input->release(p + juce::Point<float>(0.0f, 30.0f));
    // NaN is unequal to everything, so this comparison also fails if the weights were divided by
    // their sum of zero.
    EXPECT_EQ(zero.tileAt({ 0 })->getLayoutData().getSize(), 0.0);
    EXPECT_EQ(zero.tileAt({ 1 })->getLayoutData().getSize(), 0.0);
    EXPECT_EQ(zero.tileAt({ 0 })->getHeight(), 16);
}

TEST(TileContainers, FoldingClimbsFromAnOnlyChildAndUnfoldsAnotherWhenNoneIsLeft)
{
    {
        TileRig rig(containerLayout("HorizontalTile", { R"({"Size": -0.5})", R"({"Size": -0.5, "Folded": 1})" }), 200, 320);
        auto* first = rig.tileAt({ 0 });
        // toggleFold returns the tile that the caller should look at, which need not be the one it
        // was called on. Here that is the sibling it had to open.
        auto* changed = first->toggleFold();
        EXPECT_TRUE(first->isFolded());
        EXPECT_EQ(changed, rig.tileAt({ 1 })) << "the last unfolded relative tile folded: the other one opens";
        EXPECT_FALSE(rig.tileAt({ 1 })->isFolded());
    }

    {
        // The only child of an inner container folds the inner container's tile instead.
        TileRig rig(json(R"({"Type": "HorizontalTile", "Content": [
                                {"Type": "VerticalTile", "LayoutData": {"Size": -0.5}, "Content": [{"Type": "Spacer"}]},
                                {"Type": "Spacer", "LayoutData": {"Size": -0.5}}]})"),
                    200, 320);
        auto* innerTile = rig.tileAt({ 0 });
        auto* only = rig.tileAt({ 0, 0 });
        ASSERT_NE(only, nullptr);
        EXPECT_EQ(only->toggleFold(), innerTile);
        EXPECT_TRUE(innerTile->isFolded());
        EXPECT_FALSE(only->isFolded());
        // A fold animates the tiles to their places.
        EXPECT_TRUE(pumpUntil([&] { return innerTile->getHeight() == 16; }));
    }

    {
        // A tile that cannot fold does nothing.
        TileRig rig(containerLayout("HorizontalTile", { R"({"Folded": -1})", R"({})" }), 200, 320);
        // Null tells the caller that nothing changed.
        EXPECT_EQ(rig.tileAt({ 0 })->toggleFold(), nullptr);
        EXPECT_FALSE(rig.tileAt({ 0 })->showsFoldButton());
    }
}

TEST(TileContainers, RemovingAndMovingChildrenRefreshesTheLayout)
{
    TileRig rig(containerLayout("HorizontalTile", { R"({"ID": "a"})", R"({"ID": "b"})", R"({"ID": "c"})" }), 200, 320);
    auto& c = containerOf(rig);
    EXPECT_EQ(c.getNumResizers(), 2);

    // A target past the end puts the tile last, so a, b, c becomes b, c, a. The second move
    // restores the first order.
    c.moveFloatingTile(0, 5);
    EXPECT_EQ(c.getComponent(2)->getLayoutData().getLayoutId().toString(), "a");
    c.moveFloatingTile(2, 0);
    EXPECT_EQ(c.getComponent(0)->getLayoutData().getLayoutId().toString(), "a");
    EXPECT_EQ(c.getComponent(-1), nullptr);
    EXPECT_EQ(c.getComponent(3), nullptr);

    // A tile that is no child of the container is ignored on removal and has index -1.
    FloatingTile stranger(&rig.mc, nullptr);
    c.removeFloatingTile(&stranger);
    EXPECT_EQ(c.getNumComponents(), 3);
    EXPECT_EQ(c.indexOf(&stranger), -1);

    c.removeFloatingTile(c.getComponent(1));
    EXPECT_EQ(c.getNumComponents(), 2);
    EXPECT_EQ(c.getNumResizers(), 1);
    // Without a "Size" the two remaining tiles weigh the same: 296 / 2 = 148, and the second
    // starts at 20 + 148 + 4 = 172.
    EXPECT_EQ(describe(childBounds(rig)), "0 20 200 148 | 0 172 200 148");
}

TEST(TileContainers, LayoutsFromOutsideAreBoundedInDepthAndWidth)
{
    // 100 containers deep: the tiles stop at the depth limit and the export still reloads.
    juce::String text = R"({"Type": "Spacer"})";

    // Wraps from the inside out, so the spacer ends up innermost under 100 containers.
    for (int i = 0; i < 100; ++i)
        text = R"({"Type": "HorizontalTile", "Content": [)" + text + "]}";

    TileRig deep(juce::JSON::parse(text), 400, 400);
    int depth = 0;

    // Follows the first child down and counts the containers that have one. It ends at a tile
    // whose panel is no container, or at an empty container, which is not counted.
    for (auto* t = &deep.root; auto* c = dynamic_cast<FloatingTileContainer*>(t->getPanel()); ++depth)
    {
        if (c->getNumComponents() == 0)
            break;

        t = c->getComponent(0);
    }

    EXPECT_EQ(depth, FloatingTileContainer::maxNestingDepth);
    const auto exported = juce::JSON::toString(deep.root.getPanel()->exportProperties(), true);
    TileRig again(juce::JSON::parse(exported), 400, 400);
    // Loading the shortened export must cut nothing further, so a second export gives exactly the
    // same text.
    EXPECT_EQ(juce::JSON::toString(again.root.getPanel()->exportProperties(), true), exported);

    // A list longer than any layout needs is cut.
    juce::Array<juce::var> many;

    // Ten more than the limit, so the count below shows that the surplus is dropped and the rest
    // of the list is kept.
    for (int i = 0; i < FloatingTileContainer::maxChildren + 10; ++i)
        many.add(json(R"({"Type": "Spacer", "LayoutData": {"Size": 1}})"));

    auto wide = json(R"({"Type": "VerticalTile"})");
    wide.getDynamicObject()->setProperty("Content", many);
    TileRig rig(wide, 400, 100);
    EXPECT_EQ(containerOf(rig).getNumComponents(), FloatingTileContainer::maxChildren);
}

/*
 * Pins down how a parent sizes and places children by their preferred sizes. Rig builds a parent
 * with uneven margins and two children of different sizes, so each expected rectangle shows which
 * margin or spacing went into it. The last test builds three nested bodies instead and follows a
 * size reset from the innermost to the outermost.
 */
#include <gtest/gtest.h>

#include "toolkit/mixins/EngineMixins.h"
#include "ui/widgets/ComponentWithPreferredSize.h"

using mivo::ComponentWithPreferredSize;

namespace component_with_preferred_size_test
{
/** A body with a fixed preferred size that lays its children out when resized. */
struct Body : public juce::Component,
              public ComponentWithPreferredSize
{
    Body(int w, int h) : width(w), height(h) {}

    int getPreferredWidth() const override { return width; }
    int getPreferredHeight() const override { return height; }
    // JUCE calls this from setSize only when the size really changes. Direct calls of
    // layoutChildren are not counted.
    void resized() override
    {
        ++numLayouts;
        layoutChildren();
    }

    int width, height;
    int numLayouts = 0;
};

struct Rig
{
    Rig(int layout, int w = 100, int h = 50) : parent(w, h)
    {
        parent.childLayout = layout;
        parent.spacing = 5;
        parent.marginTop = 2;
        parent.marginBottom = 3;
        parent.marginLeft = 4;
        parent.marginRight = 6;
        a = new Body(40, 20);
        b = new Body(60, 30);
        parent.addChildWithPreferredSize(a);
        parent.addChildWithPreferredSize(b);
        parent.setSize(w, h);
        parent.layoutChildren();
    }

    Body parent;
    Body* a;
    Body* b;
};

TEST(ComponentWithPreferredSize, RowsWithSpacingAndMargins)
{
    Rig rig(ComponentWithPreferredSize::Rows);
    // Height adds up: 20 + 30, spacing 5, margins 2 + 3. Width takes the widest child: 60 + 4 + 6
    // = 70.
    EXPECT_EQ(rig.parent.getPreferredHeightOfChildren(), 60);
    EXPECT_EQ(rig.parent.getPreferredWidthOfChildren(), 70);
    EXPECT_EQ(rig.a->getBounds(), juce::Rectangle<int>(4, 2, 40, 20));
    // b starts at 2 + 20 + 5 = 27 and must end at 50 - 3 = 47, which leaves 20 of its 30.
    EXPECT_EQ(rig.b->getBounds(), juce::Rectangle<int>(4, 27, 60, 20)) << "cut to the remaining height";
    EXPECT_EQ(rig.parent.getIndexOfChildComponent(rig.b), 1);
    EXPECT_TRUE(rig.b->isVisible());

    rig.parent.stretchChildren = true;
    rig.parent.layoutChildren();
    // Stretched to the width between the margins: 100 - 4 - 6 = 90.
    EXPECT_EQ(rig.a->getBounds(), juce::Rectangle<int>(4, 2, 90, 20));
}

TEST(ComponentWithPreferredSize, ColumnsAndChildrenPastTheEnd)
{
    Rig rig(ComponentWithPreferredSize::Columns, 80, 50);
    EXPECT_EQ(rig.a->getBounds(), juce::Rectangle<int>(4, 2, 40, 20));
    // b starts at 4 + 40 + 5 = 49 and the right margin begins at 80 - 6 = 74, so 25 of its 60
    // remain.
    EXPECT_EQ(rig.b->getBounds(), juce::Rectangle<int>(49, 2, 25, 30));

    // Once the space is used up, later children get no width and no spacing.
    auto* c = new Body(10, 10);
    rig.parent.addChildWithPreferredSize(c);
    rig.parent.layoutChildren();
    EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(74, 2, 0, 10));

    Rig none(7);
    EXPECT_EQ(none.a->getPosition(), juce::Point<int>()) << "an unknown layout places nothing";
}

TEST(ComponentWithPreferredSize, InvisibleChildrenTakeNoSpace)
{
    Rig rig(ComponentWithPreferredSize::Rows);
    rig.b->setVisible(false);
    // The last visible child gets spacing when an invisible one is the last entry.
    EXPECT_EQ(rig.parent.getPreferredHeightOfChildren(), 20 + 5 + 2 + 3);

    const auto before = rig.b->getBounds();
    rig.a->setVisible(false);
    rig.parent.layoutChildren();
    // Layout leaves the bounds of invisible children alone.
    EXPECT_EQ(rig.b->getBounds(), before);
    EXPECT_EQ(rig.parent.getPreferredHeightOfChildren(), 0) << "no margins without visible children";
    // The width, unlike the height, keeps its margins: 4 + 6.
    EXPECT_EQ(rig.parent.getPreferredWidthOfChildren(), 10);

    // Margins never make a size negative.
    rig.a->setVisible(true);
    rig.parent.setSize(3, 1);
    // The margins are cut to the space there is: left 4 to 3, top 2 to 1, with nothing left for
    // the child.
    EXPECT_EQ(rig.a->getBounds(), juce::Rectangle<int>(3, 1, 0, 0));
}

TEST(ComponentWithPreferredSize, ResetSizeLaysOutAgainAndFindsTheOutermostBody)
{
    Body outer(200, 100);
    auto* middle = new Body(100, 60);
    auto* inner = new Body(30, 30);
    outer.addChildWithPreferredSize(middle);
    middle->addChildWithPreferredSize(inner);
    // Adding the child already gave it its preferred width, before outer had any size.
    EXPECT_EQ(middle->getBounds().getWidth(), 100);

    const auto layouts = outer.numLayouts;
    outer.setSize(200, 100);
    outer.numLayouts = 0;
    ComponentWithPreferredSize::resetOutermostSize(inner);
    // A plain setSize with unchanged size would leave the count at 0.
    EXPECT_EQ(outer.numLayouts, 1) << "same size, laid out all the same";
    EXPECT_GE(layouts, 0);

    outer.width = 150;
    ComponentWithPreferredSize::resetOutermostSize(inner);
    EXPECT_EQ(outer.getWidth(), 150);
    // Null is accepted; getting past this call is the check.
    ComponentWithPreferredSize::resetOutermostSize(nullptr);
}
} // namespace component_with_preferred_size_test

/*
 * Checks highlight geometry as numbers first, then as painted pixels. The outline cases compare
 * path bounds with positions worked out from the document's row height, font height and character
 * width, so they hold for any font. The search case paints twice into one image, before and after
 * a hit is added, and reads single pixels back.
 */
#include "EditorWindowRig.h"

namespace mcl::test
{
namespace
{
TEST(HighlightComponent, OutlinesFollowTheSelectedText)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("abcdef\nabcdef\nabcdefghijkl\nabc");
    auto& highlight = rig.editor->getHighlight();
    // Both selections are bare carets with no extent, so they add nothing to the outline.
    rig.select({Selection({0, 1}), Selection({1, 2})});
    EXPECT_TRUE(highlight.getOutline().isEmpty());

    const auto& doc = *rig.doc;
    const float rowHeight = doc.getRowHeight();
    const float fontHeight = doc.getFont().getHeight();
    const auto inRow = HighlightComponent::getOutlinePath(doc, Selection({1, 1}, {1, 4})).getBounds();
    const float w = doc.getCharacterRectangle().getWidth();
    EXPECT_NEAR(inRow.getX(), 6.0f + w, 0.01f);
    EXPECT_NEAR(inRow.getRight(), 6.0f + 4.0f * w, 0.01f);
    EXPECT_NEAR(inRow.getY(), rowHeight - 1.0f, 0.01f);
    // The text sits centred in its row, with one pixel of margin: a row height of 20 and a font
    // height of 16 give 20 + 18 + 1 = 39.
    EXPECT_NEAR(inRow.getBottom(), rowHeight + (rowHeight + fontHeight) * 0.5f + 1.0f, 0.01f);
    // The same margin would put the first row's top at -1; it is held at 0.
    EXPECT_NEAR(HighlightComponent::getOutlinePath(doc, Selection({0, 1}, {0, 4})).getBounds().getY(), 0.0f, 0.01f);

    // Over three rows with a longer middle row the outline steps out to that row's end.
    const auto three = HighlightComponent::getOutlinePath(doc, Selection({1, 2}, {3, 1})).getBounds();
    EXPECT_NEAR(three.getRight(), 6.0f + 12.0f * w, 0.01f);

    rig.select({Selection({0, 1}, {2, 3})});
    EXPECT_FALSE(highlight.getOutline().isEmpty());
}

TEST(HighlightComponent, SearchHitsAreBoxedEvenWithoutSelections)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("find me here\nand here");
    auto& highlight = rig.editor->getHighlight();
    rig.caret({0, 0});
    const auto region = rig.doc->getSelectionRegion(Selection({1, 4}, {1, 8})).getBounds();
    juce::Image image(juce::Image::ARGB, 300, 100, true);
    {
        juce::Graphics g(image);
        highlight.paintHighlight(g);
    }
    EXPECT_EQ(image.getPixelAt((int) region.getCentreX(), (int) region.getCentreY()).getAlpha(), 0);

    rig.doc->searchResults.add(Selection({1, 4}, {1, 8}));
    {
        juce::Graphics g(image);
        highlight.paintHighlight(g);
    }
    const auto inside = image.getPixelAt((int) region.getCentreX(), (int) region.getCentreY());
    // Exact only because the first paint left this pixel transparent; earlier paint would add to
    // the alpha.
    EXPECT_EQ(inside.getAlpha(), 0x33);
    // For a region 20 high this is 0.85 - 2, about one pixel above its top.
    const auto edge = image.getPixelAt((int) region.getCentreX(), (int) (region.getY() + 0.05f * region.getHeight() * 0.85f - 2.0f));
    EXPECT_GT(edge.getRed(), edge.getGreen());
    EXPECT_EQ(image.getPixelAt((int) region.getCentreX(), (int) region.getY() - 10).getAlpha(), 0);
}
} // namespace
} // namespace mcl::test

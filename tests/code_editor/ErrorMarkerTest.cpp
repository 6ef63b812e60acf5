/*
 * Checks the underline drawn below a faulty range of code: the shape of the squiggle, the area it
 * covers, how it follows edits, and when the mouse position yields a tooltip. Most markers sit on
 * a real text document, so their expected areas come from its own layout.
 */
#include "code_editor/editor/ErrorMarker.h"
#include "DocumentFixture.h"

namespace mcl::test
{
namespace
{
int countPoints(const juce::Path& p)
{
    // Counts path elements, with the starting point as one of them.
    int n = 0;
    for (juce::Path::Iterator it(p); it.next();)
        ++n;
    return n;
}

TEST(ErrorMarker, SquigglesZigzagOnlyOverSegmentsLongerThanTwoPixels)
{
    // start, then points at x = 2, 4, 6, 8, then the end
    const auto zigzag = ErrorMarker::createSquigglePath({0.0f, 10.0f, 10.0f, 10.0f});
    EXPECT_EQ(countPoints(zigzag), 6);
    // The peaks rise three pixels above the line at 10, and nothing falls below it.
    EXPECT_FLOAT_EQ(zigzag.getBounds().getY(), 7.0f);
    EXPECT_FLOAT_EQ(zigzag.getBounds().getBottom(), 10.0f);

    // Exactly two pixels long, the longest segment that stays straight: just a start and an end.
    const auto straight = ErrorMarker::createSquigglePath({5.0f, 10.0f, 7.0f, 10.0f});
    EXPECT_EQ(countPoints(straight), 2);
    EXPECT_FLOAT_EQ(straight.getBounds().getHeight(), 0.0f);
}

TEST(ErrorMarker, UnderlinesItsRangeAndFollowsEdits)
{
    DocumentRig rig("let x = foo(1);\nlet y = 2;");
    // Characters 8 to 11 are "foo", since "let x = " takes the first eight.
    ErrorMarker m(*rig.doc, 8, 11, "foo is not defined");
    EXPECT_EQ(str(m.getSelection()), "(0, 8)-(0, 11)");
    ASSERT_EQ(m.squiggles.size(), 1);
    const auto expected = rig.doc->getSelectionRegion(m.getSelection()).getRectangle(0);
    EXPECT_EQ(m.area, expected);

    rig.code.insertText(0, "\n");
    // The selection follows the edit through the document, but the stored area has to be computed
    // again.
    m.updateArea();
    EXPECT_EQ(str(m.getSelection()), "(1, 8)-(1, 11)");
    EXPECT_GT(m.area.getY(), expected.getY());
}

TEST(ErrorMarker, TheSquiggleWidthModeTakesTheFirstSegmentsLength)
{
    DocumentRig rig("abcdef");
    ErrorMarker m(*rig.doc, 1, 4, "x", false, true);
    ASSERT_FALSE(m.squiggles.isEmpty());
    EXPECT_FLOAT_EQ(m.area.getWidth(), m.squiggles.getFirst().getLength());
    EXPECT_EQ(m.area.getX(), rig.doc->getSelectionRegion(m.getSelection()).getRectangle(0).getX());
}

TEST(ErrorMarker, TooltipsIncludeTheLeftAndTopEdgesOnly)
{
    DocumentRig rig("abc");
    ErrorMarker m(*rig.doc, 0, 1, "bad");
    // Shifted by 5, the area spans x from 15 to 45 and y from 20 to 30. So 15 and 20 hit, while 45
    // and 30 miss.
    m.area = {10.0f, 20.0f, 30.0f, 10.0f};
    const auto t = juce::AffineTransform::translation(5.0f, 0.0f);

    const struct
    {
        float x, y;
        bool hit;
    } cases[] = {{15.0f, 20.0f, true}, {30.0f, 25.0f, true}, {45.0f, 25.0f, false}, {30.0f, 30.0f, false}, {14.9f, 25.0f, false}};
    for (auto& c : cases)
    {
        const auto d = m.getTooltip(t, {c.x, c.y});
        EXPECT_EQ(!d.id.isNull(), c.hit) << c.x << ", " << c.y;
        EXPECT_EQ(d.text, c.hit ? juce::String("bad") : juce::String()) << c.x << ", " << c.y;
    }
    const auto d = m.getTooltip(t, {20.0f, 22.0f});
    // The tooltip sits at the shifted left edge, 15, and five pixels below the bottom edge at 30.
    EXPECT_EQ(d.relativePosition, juce::Point<float>(15.0f, 35.0f));

    // another marker at the same spot gives the same id
    ErrorMarker other(*rig.doc, 1, 2, "other");
    other.area = m.area;
    EXPECT_EQ(other.getTooltip(t, {20.0f, 22.0f}).id, d.id);
    // The id is a hash of the tooltip's position, so it ignores the message, as the marker above
    // shows.
    EXPECT_EQ(d.id.toString(), juce::String(juce::String("15, 35").hashCode64()));
}
} // namespace
} // namespace mcl::test

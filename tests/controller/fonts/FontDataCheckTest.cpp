/*
 * Builds small TrueType files in memory and checks which of them checkFontData accepts. makeFont
 * draws one contour for "A" and takes the declared bounding box separately, so a test can make
 * outline and box disagree. The tests vary the distance of points from the box and the number of
 * points, each around its limit. The last one shows that the fixture is a working font, without
 * which the refusals would prove little, and that real fonts pass as well.
 */
#include "controller/fonts/FontDataCheck.h"
#include "controller/fonts/FontRegistry.h"
#include "toolkit/fonts/EmbeddedFontData.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace mivo
{
namespace
{
/** Big-endian writer for the tables of a font file. */
struct Bytes
{
    std::vector<juce::uint8> data;

    // Keeps the low 16 bits, so negative values come out in two's complement: -200 becomes ff 38.
    Bytes& u16(int v)
    {
        data.push_back((juce::uint8) ((v >> 8) & 0xff));
        data.push_back((juce::uint8) (v & 0xff));
        return *this;
    }

    Bytes& u32(juce::uint32 v)
    {
        u16((int) (v >> 16));
        return u16((int) (v & 0xffff));
    }

    Bytes& zeros(int n)
    {
        data.insert(data.end(), (size_t) n, 0);
        return *this;
    }
};

/** A TrueType file with one glyph for "A": a single contour through the given points (font
    units, 1000 to the em), and a head table that declares the given bounding box. */
juce::MemoryBlock makeFont(const std::vector<juce::Point<int>>& points, juce::Rectangle<int> declaredBox)
{
    constexpr int unitsPerEm = 1000, numGlyphs = 2;
    // The map iterates in ascending order of the tags, the order a font's table directory needs.
    // Both loops at the end rely on getting the same order.
    std::map<std::string, Bytes> tables;

    // The box is written as declared and never compared with the points here. The 1 before the
    // final 0 selects 32-bit offsets, the form in which loca is written below.
    tables["head"].u32(0x00010000).u32(0x00010000).u32(0).u32(0x5f0f3cf5).u16(0x000b).u16(unitsPerEm)
        .zeros(16)
        .u16(declaredBox.getX()).u16(declaredBox.getY()).u16(declaredBox.getRight()).u16(declaredBox.getBottom())
        .u16(0).u16(8).u16(2).u16(1).u16(0);

    // The last value announces a full pair of advance and bearing for each glyph, which is what
    // hmtx holds.
    tables["hhea"].u32(0x00010000).u16(800).u16(-200).u16(0).u16(1000).u16(0).u16(0).u16(1000)
        .u16(1).u16(0).u16(0).zeros(8).u16(0).u16(numGlyphs);

    tables["maxp"].u32(0x00010000).u16(numGlyphs).u16((int) points.size()).u16(1).u16(0).u16(0).u16(2)
        .zeros(18);

    // Needs at least one point. This is the true extent of the outline, written into the glyph's
    // own header, whatever the head table declares.
    int xMin = points[0].x, yMin = points[0].y, xMax = points[0].x, yMax = points[0].y;

    for (auto& p : points)
    {
        xMin = juce::jmin(xMin, p.x);
        yMin = juce::jmin(yMin, p.y);
        xMax = juce::jmax(xMax, p.x);
        yMax = juce::jmax(yMax, p.y);
    }

    // The left side bearing is the glyph's left edge, so the outline keeps its coordinates.
    tables["hmtx"].u16(500).u16(0).u16(1000).u16(xMin);

    // Glyph 0 is empty; glyph 1 is the contour, every point on the curve, 16-bit deltas.
    auto& glyf = tables["glyf"];

    glyf.u16(1).u16(xMin).u16(yMin).u16(xMax).u16(yMax).u16((int) points.size() - 1).u16(0);
    glyf.data.insert(glyf.data.end(), points.size(), 0x01);

    // Starts at the origin, so the first delta is the first point itself. All x deltas come before
    // all y deltas: the triangle gives 100, 400, 400 and then 0, 700, -700.
    juce::Point<int> last;

    for (auto& p : points)
    {
        glyf.u16(p.x - last.x);
        last.x = p.x;
    }

    for (auto& p : points)
    {
        glyf.u16(p.y - last.y);
        last.y = p.y;
    }

    // The triangle takes 14 bytes of header, 3 flags and 12 bytes of deltas, 29 in all, and is
    // padded to 32.
    glyf.zeros((int) ((4 - glyf.data.size() % 4) % 4));
    // One entry more than there are glyphs, each glyph ending where the next begins. For the
    // triangle 0, 0, 32 makes glyph 0 empty and gives glyph 1 all the bytes.
    tables["loca"].u32(0).u32(0).u32((juce::uint32) glyf.data.size());

    // Format 4: "A" to glyph 1, then the closing segment.
    tables["cmap"].u16(0).u16(1).u16(3).u16(1).u32(12)
        .u16(4).u16(32).u16(0).u16(4).u16(4).u16(1).u16(0)
        .u16('A').u16(0xffff).u16(0)
        .u16('A').u16(0xffff)
        .u16(1 - 'A').u16(1)
        .u16(0).u16(0);

    const juce::String family("Fixture");
    auto& name = tables["name"];
    // The text starts at byte 18, after a 6-byte header and one 12-byte record. Its length counts
    // bytes, two for each character: 14 for "Fixture".
    name.u16(0).u16(1).u16(18).u16(3).u16(1).u16(0x0409).u16(1).u16(family.length() * 2).u16(0);

    for (auto c : family)
        name.u16((int) c);

    Bytes file;
    // 128 and 3 belong to exactly eight tables (8 * 16 = 128, 2 to the power 3 = 8). Another table
    // that takes the count to 16 would need new values here.
    file.u32(0x00010000).u16((int) tables.size()).u16(128).u16(3).u16((int) tables.size() * 16 - 128);

    // The first table follows the header and eight 16-byte records, at 12 + 128 = 140.
    auto offset = (juce::uint32) (12 + 16 * tables.size());

    for (auto& [tag, table] : tables)
    {
        file.data.insert(file.data.end(), tag.begin(), tag.end());
        // The checksum stays 0. The length is the table's own, without the padding that the next
        // offset allows for: 34 bytes are recorded as 34 but take up 36.
        file.u32(0).u32(offset).u32((juce::uint32) table.data.size());
        offset += (juce::uint32) ((table.data.size() + 3) / 4 * 4);
    }

    for (auto& [tag, table] : tables)
    {
        file.data.insert(file.data.end(), table.data.begin(), table.data.end());
        // Must pad just as the offsets were rounded above, or every later table would be looked up
        // in the wrong place.
        file.zeros((int) ((4 - table.data.size() % 4) % 4));
    }

    return juce::MemoryBlock(file.data.data(), file.data.size());
}

const std::vector<juce::Point<int>> triangle { { 100, 0 }, { 500, 700 }, { 900, 0 } };
// Position and size, not two corners: the right edge is 900 and the top 700.
const juce::Rectangle<int> triangleBox { 100, 0, 800, 700 };
} // namespace

TEST(FontDataCheck, OutlinesFarOutsideTheFontsBoundingBoxAreRefused)
{
    // Spikes many ems outside the declared box, as fuzzed glyph data makes them: drawn, they
    // cross each scanline many times and overrun JUCE's edge table.
    const std::vector<juce::Point<int>> spikes { { 100, 0 }, { -7400, -7300 }, { 500, 700 }, { 6600, 6800 }, { 900, 0 } };

    // The margin is one em, 1000 units, beyond the declared box. A point at y = 1650 lies 950
    // above the top of 700 and passes; one at x = -950 lies 1050 left of the edge at 100 and is
    // refused.
    struct Case
    {
        const char* name;
        std::vector<juce::Point<int>> points;
        juce::Rectangle<int> box;
        bool accepted;
    } cases[] = {
        { "outline inside its box", triangle, triangleBox, true },
        { "outline within an em of its box", { { 100, 0 }, { 500, 1650 }, { 900, 0 } }, triangleBox, true },
        { "spikes far outside the box", spikes, triangleBox, false },
        { "one point more than an em to the left", { { 100, 0 }, { -950, 300 }, { 900, 0 } }, triangleBox, false },
        { "spikes inside a box that declares them", spikes, { -7400, -7300, 14000, 14100 }, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto font = makeFont(c.points, c.box);
        FontFaceNames names;
        auto result = checkFontData(font.getData(), font.getSize(), &names);
        EXPECT_EQ(result.wasOk(), c.accepted) << result.getErrorMessage();

        if (c.accepted)
        {
            EXPECT_EQ(names.family, "Fixture");
        }
        else
        {
            EXPECT_TRUE(result.getErrorMessage().contains("outside the font's bounding box")) << result.getErrorMessage();

            // The registry refuses it before JUCE makes a typeface of it.
            FontRegistry registry;
            EXPECT_TRUE(registry.addCustomFont(font.getData(), font.getSize(), "Spiky").failed());
            EXPECT_EQ(registry.getCustomTypeface("Spiky"), nullptr);
        }
    }
}

TEST(FontDataCheck, GlyphsOfMoreOutlinePointsThanTheLimitAreRefused)
{
    // A zigzag across the box: every point adds crossings to the lines of the glyph's edge table.
    const auto zigzag = [](int numPoints)
    {
        std::vector<juce::Point<int>> points;

        // Needs at least two points because of the division. x runs from 100 to exactly 900, so 3
        // points give (100, 0), (500, 700), (900, 0), the triangle again.
        for (int i = 0; i < numPoints; ++i)
            points.push_back({ 100 + 800 * i / (numPoints - 1), (i % 2) != 0 ? 700 : 0 });

        return points;
    };

    // The limit itself still passes; one point more does not.
    const std::pair<int, bool> cases[] = { { 3, true }, { maximumGlyphPoints, true }, { maximumGlyphPoints + 1, false } };

    for (const auto& [numPoints, accepted] : cases)
    {
        SCOPED_TRACE(numPoints);
        // The zigzag stays within the box, so only the number of points can get it refused.
        const auto font = makeFont(zigzag(numPoints), triangleBox);
        const auto result = checkFontData(font.getData(), font.getSize());
        EXPECT_EQ(result.wasOk(), accepted) << result.getErrorMessage();

        if (! accepted)
            EXPECT_TRUE(result.getErrorMessage().contains("outline points, more than " + juce::String(maximumGlyphPoints)))
                << result.getErrorMessage();
    }
}

TEST(FontDataCheck, TheFixtureFontDrawsAndTheShippedFontsPass)
{
    auto font = makeFont(triangle, triangleBox);
    FontRegistry registry;
    ASSERT_TRUE(registry.addCustomFont(font.getData(), font.getSize(), "Triangle").wasOk());

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(registry.getFontByName("Triangle", 20.0f), "A", 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    // Glyph 0 has no outline, so a path that is not empty shows that "A" reached glyph 1.
    EXPECT_FALSE(path.isEmpty());

    // The embedded faces and the installed files they come from keep passing.
    const std::pair<const char*, int> embedded[] = {
        { EmbeddedFontData::sansRegular, EmbeddedFontData::sansRegularSize },
        { EmbeddedFontData::sansBold, EmbeddedFontData::sansBoldSize },
        { EmbeddedFontData::monoRegular, EmbeddedFontData::monoRegularSize },
        { EmbeddedFontData::monoBold, EmbeddedFontData::monoBoldSize },
    };

    for (auto& [data, size] : embedded)
    {
        auto result = checkFontData(data, (size_t) size);
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    }

    for (auto path : { "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/lato/Lato-Italic.ttf" })
    {
        juce::MemoryBlock data;

        // A font that is not installed on the machine is skipped and does not fail the test.
        if (juce::File(path).loadFileAsData(data))
        {
            auto result = checkFontData(data.getData(), data.getSize());
            EXPECT_TRUE(result.wasOk()) << path << ": " << result.getErrorMessage();
        }
    }
}
} // namespace mivo

#include <gtest/gtest.h>

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/fonts/ClipSafeTypeface.h"

using namespace mivo;

namespace
{
/** A font whose one glyph (every printable character but the space) is a row of thin bars,
    all reaching its bottom: 50 bars give 100 edges on every line of a table, as many items
    as JUCE's table of that outline has room for. Drawn across a clip edge, JUCE's own table
    copies over its scratch line (AddressSanitizer reports the overlap). */
juce::Typeface::Ptr loadBarcodeFont(int numBars)
{
    const auto file = juce::File(MIVO_SOURCE_DIR).getChildFile("fuzz/font/crashes")
                          .getChildFile("asan-juce-edgetable-full-last-line-" + juce::String(numBars) + "-bars.ttf");
    juce::MemoryBlock data;

    if (! file.loadFileAsData(data))
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

/** The pixels an edge table covers, line by line, with their levels. */
struct Coverage
{
    explicit Coverage(const juce::EdgeTable& table) : bounds(table.getMaximumBounds()), levels(size_t(bounds.getWidth() * bounds.getHeight()))
    {
        table.iterate(*this);
    }

    void setEdgeTableYPos(int newY) noexcept { y = newY; }
    void handleEdgeTablePixel(int x, int alpha) noexcept { set(x, 1, alpha); }
    void handleEdgeTablePixelFull(int x) noexcept { set(x, 1, 255); }
    void handleEdgeTableLine(int x, int width, int alpha) noexcept { set(x, width, alpha); }
    void handleEdgeTableLineFull(int x, int width) noexcept { set(x, width, 255); }
    void handleEdgeTableRectangle(int x, int top, int width, int height, int alpha) noexcept
    {
        for (int i = 0; i < height; ++i)
        {
            y = top + i;
            set(x, width, alpha);
        }
    }
    void handleEdgeTableRectangleFull(int x, int top, int width, int height) noexcept { handleEdgeTableRectangle(x, top, width, height, 255); }

    void set(int x, int width, int alpha)
    {
        for (int i = 0; i < width; ++i)
            if (bounds.contains(x + i, y))
                levels[size_t((y - bounds.getY()) * bounds.getWidth() + x + i - bounds.getX())] = alpha;
    }

    int at(int x, int atY) const
    {
        return bounds.contains(x, atY) ? levels[size_t((atY - bounds.getY()) * bounds.getWidth() + x - bounds.getX())] : 0;
    }

    bool lineIsEmpty(int atY) const
    {
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            if (at(x, atY) != 0)
                return false;

        return true;
    }

    juce::Rectangle<int> bounds;
    std::vector<int> levels;
    int y = 0;
};

/** Draws a line of text white on transparent, inside a rectangle or a path when given. */
juce::Image drawText(const juce::Font& font, float baseline, const juce::AffineTransform& transform,
                     juce::Rectangle<int> clipRect = {}, const juce::Path& clipPath = {})
{
    juce::Image image(juce::Image::ARGB, 400, 140, true, juce::SoftwareImageType());
    juce::Graphics g(image);

    if (! clipRect.isEmpty())
        g.reduceClipRegion(clipRect);

    if (! clipPath.isEmpty())
        g.reduceClipRegion(clipPath);

    g.setColour(juce::Colours::white);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, "Wag 0@", 2.3f, baseline);
    glyphs.draw(g, transform);
    return image;
}

/** The smallest rectangle around the pixels that are not transparent. */
juce::Rectangle<int> opaqueArea(const juce::Image& image)
{
    juce::Rectangle<int> area;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                area = area.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : area.getUnion({ x, y, 1, 1 });

    return area;
}

/** Counts the pixels where image a differs from b (from b's pixels outside the area, from
    transparent when an area is given). */
int countDifferences(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {})
{
    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto expected = area.isEmpty() || area.contains(x, y) ? b.getPixelAt(x, y).getARGB() : 0u;
            n += a.getPixelAt(x, y).getARGB() != expected ? 1 : 0;
        }

    return n;
}
} // namespace

TEST(ClipSafeTypeface, CountsTheEdgeItemsOfEveryLineAsTheOutlineCrossesIt)
{
    auto typeface = loadBarcodeFont(50);
    ASSERT_NE(typeface, nullptr);
    juce::Path bars;
    ASSERT_TRUE(typeface->getOutlineForGlyph('A', bars));

    // At 40 pixels the bars are 28 pixels tall, their edges straight down: two items per bar
    // on every line they cover, none on the empty line below.
    const auto transform = juce::AffineTransform::scale(40.0f).translated(3.0f, 40.5f);
    const auto bounds = bars.getBoundsTransformed(transform).getSmallestIntegerContainer().expanded(1, 0).withTrimmedBottom(-1);
    const auto counts = ClipSafeTypeface::countEdgeItemsPerLine(bars, transform, bounds);
    ASSERT_EQ((int) counts.size(), bounds.getHeight());

    for (size_t line = 0; line + 1 < counts.size(); ++line)
        EXPECT_EQ(counts[line], 100) << "line " << line;

    EXPECT_EQ(counts.back(), 0);

    // A shallow edge is stepped in short pieces: 40 pixels across one line go in steps of
    // 256 / 41 = 6 of the line's 256 parts, 43 items; the vertical edge adds one.
    juce::Path slope;
    slope.addTriangle(0.0f, 0.0f, 40.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(ClipSafeTypeface::countEdgeItemsPerLine(slope, {}, { 0, 0, 41, 1 }), std::vector<int>({ 44 }));
}

TEST(ClipSafeTypeface, GlyphTablesCoverWhatJucesDoAndEndWithAnEmptyLine)
{
    struct Case
    {
        const char* name;
        juce::Typeface::Ptr typeface;
        juce::juce_wchar glyph;
    };

    const Case cases[] = {
        { "50 bars", loadBarcodeFont(50), 'A' },
        { "52 bars", loadBarcodeFont(52), 'x' },
        { "sans g", BuiltInTypefaces::sansRegular.get(), 'g' },
        { "mono bold @", BuiltInTypefaces::monoBold.get(), '@' },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE(c.typeface, nullptr) << c.name;
        auto safe = ClipSafeTypeface::wrap(c.typeface);
        auto* wrapped = dynamic_cast<ClipSafeTypeface*>(safe.get());
        ASSERT_NE(wrapped, nullptr) << c.name;
        auto* raw = wrapped->getWrappedTypeface().get();
        EXPECT_EQ(ClipSafeTypeface::wrap(safe), safe) << "wrapping twice keeps one wrapper";

        for (const float height : { 7.0f, 13.0f, 19.5f, 61.0f })
        {
            for (const auto& transform : { juce::AffineTransform::scale(height).translated(0.3f, height),
                                           juce::AffineTransform::scale(height).rotated(0.4f).translated(2.0f, height) })
            {
                SCOPED_TRACE(juce::String(c.name) + " at " + juce::String(height));
                std::unique_ptr<juce::EdgeTable> ours(safe->getEdgeTableForGlyph((int) c.glyph, transform, height));
                std::unique_ptr<juce::EdgeTable> juces(raw->getEdgeTableForGlyph((int) c.glyph, transform, height));
                ASSERT_NE(ours, nullptr);
                ASSERT_NE(juces, nullptr);

                const Coverage a(*ours), b(*juces);
                EXPECT_EQ(a.bounds, b.bounds.withTrimmedBottom(-1));
                EXPECT_TRUE(a.lineIsEmpty(a.bounds.getBottom() - 1));

                int differing = 0;

                for (int y = b.bounds.getY(); y < b.bounds.getBottom(); ++y)
                    for (int x = b.bounds.getX(); x < b.bounds.getRight(); ++x)
                        differing += a.at(x, y) != b.at(x, y) ? 1 : 0;

                EXPECT_EQ(differing, 0);
            }
        }
    }
}

TEST(ClipSafeTypeface, GlyphTablesBeyondTheBudgetAreNotMade)
{
    // A glyph of the built-in sans face.
    const auto glyphOutline = [](juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        BuiltInTypefaces::sansRegular->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
        juce::Path path;

        if (! glyphs.isEmpty())
            BuiltInTypefaces::sansRegular->getOutlineForGlyph(glyphs[0], path);

        return path;
    };

    // Teeth one unit high: every line of the table meets two edges of each tooth.
    const auto teeth = [](int numTeeth)
    {
        juce::Path path;
        path.startNewSubPath(0.0f, 1.0f);

        for (int i = 0; i < numTeeth; ++i)
        {
            path.lineTo((float) i + 0.5f, 0.0f);
            path.lineTo((float) i + 1.0f, 1.0f);
        }

        path.closeSubPath();
        return path;
    };

    struct Case
    {
        const char* name;
        juce::Path path;
        juce::AffineTransform transform;
        bool made;
    };

    const Case cases[] = {
        { "sans g at 1000 pixels", glyphOutline('g'), juce::AffineTransform::scale(1000.0f), true },
        { "sans @ at 1000 pixels, rotated", glyphOutline('@'), juce::AffineTransform::scale(1000.0f).rotated(0.3f), true },
        { "2048 teeth 400 pixels high", teeth(2048), juce::AffineTransform::scale(0.1f, 400.0f), true },
        { "2048 teeth 1100 pixels high", teeth(2048), juce::AffineTransform::scale(0.1f, 1100.0f), false },
        { "a bar of more lines than the limit", juce::Path(), juce::AffineTransform::scale(1.0f, 20000.0f), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto path = c.path;

        if (path.isEmpty())
            path.addRectangle(0.0f, 0.0f, 2.0f, 1.0f);

        std::unique_ptr<juce::EdgeTable> table(ClipSafeTypeface::createEdgeTable(path, c.transform));
        EXPECT_EQ(table != nullptr, c.made);
    }
}

TEST(ClipSafeTypeface, TextDrawsAsWithTheWrappedTypefaceAndClipsCleanly)
{
    const juce::Typeface::Ptr faces[] = { loadBarcodeFont(52), BuiltInTypefaces::sansRegular.get(), BuiltInTypefaces::monoRegular.get() };

    for (const auto& face : faces)
    {
        ASSERT_NE(face, nullptr);
        auto safe = ClipSafeTypeface::wrap(face);
        const auto* wrapped = dynamic_cast<ClipSafeTypeface*>(safe.get());
        ASSERT_NE(wrapped, nullptr);
        const auto inner = wrapped->getWrappedTypeface();
        EXPECT_EQ(safe->getName(), inner->getName());
        EXPECT_EQ(safe->getStyle(), inner->getStyle());

        for (const float height : { 9.0f, 13.0f, 40.0f })
        {
            juce::Font safeFont(safe), rawFont(inner);
            safeFont.setHeight(height);
            rawFont.setHeight(height);
            EXPECT_FLOAT_EQ(safeFont.getStringWidthFloat("Wag 0@"), rawFont.getStringWidthFloat("Wag 0@"));

            // Cached glyphs, and (rotated, scaled) tables made for each drawing.
            for (const auto& transform : { juce::AffineTransform(), juce::AffineTransform::rotation(0.2f), juce::AffineTransform::scale(0.5f) })
            {
                SCOPED_TRACE(inner->getName() + " at " + juce::String(height));

                // Unclipped, JUCE's own tables are never cut: the same pixels.
                const auto whole = drawText(safeFont, height, transform);
                EXPECT_EQ(countDifferences(whole, drawText(rawFont, height, transform)), 0);

                // A band that cuts through the glyphs, their last lines included. The crafted
                // face is compared with its whole drawing inside the band: JUCE's own tables of
                // it are the ones that copy over their scratch line.
                const juce::Rectangle<int> band(17, 0, 53, 140);
                const auto inBand = drawText(safeFont, height, transform, band);

                if (face == faces[0])
                    EXPECT_EQ(countDifferences(inBand, whole, band), 0);
                else
                    EXPECT_EQ(countDifferences(inBand, drawText(rawFont, height, transform, band)), 0);

                // A round clip (an edge table of its own) through the text: inside it the text,
                // outside it nothing.
                const auto textArea = opaqueArea(whole);
                ASSERT_FALSE(textArea.isEmpty());
                juce::Path round;
                round.addEllipse(textArea.toFloat().withSizeKeepingCentre(float(textArea.getWidth()) * 1.1f,
                                                                         float(textArea.getHeight()) * 1.1f));
                const auto inRound = drawText(safeFont, height, transform, {}, round);
                const auto roundArea = round.getBounds().getSmallestIntegerContainer();
                int inside = 0, outside = 0;

                for (int y = 0; y < inRound.getHeight(); ++y)
                    for (int x = 0; x < inRound.getWidth(); ++x)
                        if (inRound.getPixelAt(x, y).getAlpha() != 0)
                            ++(roundArea.contains(x, y) ? inside : outside);

                EXPECT_GT(inside, 0);
                EXPECT_EQ(outside, 0);
            }
        }
    }
}

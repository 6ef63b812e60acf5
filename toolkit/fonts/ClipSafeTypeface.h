#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace mivo
{
/** A typeface that hands out another typeface's glyphs, with glyph edge tables that JUCE's
    software renderer can clip safely.

    When JUCE clips an edge table line against anything but a plain span, it copies the
    line's items to its scratch line plus one int past them. For the table's last line,
    holding as many items as a line has room for, that int is the scratch line itself: an
    overlapping copy (undefined behaviour that AddressSanitizer reports). Any glyph can get
    there: a line with exactly that many edge crossings, drawn across a clip edge. The tables
    made here have an empty last line, and room for more items than any of their lines holds,
    so neither a clip to a rectangle list nor a clip to another edge table meets that case.

    Everything else (metrics, glyph positions, outlines, the fallback face) is the wrapped
    typeface's.
*/
class ClipSafeTypeface : public juce::Typeface
{
public:
    /** Wraps a typeface; null stays null. */
    static juce::Typeface::Ptr wrap(juce::Typeface::Ptr typeface);

    float getAscent() const override { return inner->getAscent(); }
    float getDescent() const override { return inner->getDescent(); }
    float getHeightToPointsFactor() const override { return inner->getHeightToPointsFactor(); }
    float getStringWidth(const juce::String& text) override { return inner->getStringWidth(text); }
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override { return inner->getOutlineForGlyph(glyphNumber, path); }
    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isSuitableForFont(const juce::Font& font) const override { return inner->isSuitableForFont(font); }
    bool isHinted() const override { return inner->isHinted(); }

    const juce::Typeface::Ptr& getWrappedTypeface() const noexcept { return inner; }

    /** The edge table of a filled path as JUCE makes it for a glyph, but with one empty line
        below the path and more room per line than the fullest line of the path needs. Null for
        a path of more lines than maximumTableLines, or whose lines times the fullest line's items
        are more than maximumTableItems (a glyph of a real font at 1000 pixels needs about a
        million): such a glyph is not drawn. */
    static juce::EdgeTable* createEdgeTable(const juce::Path& path, const juce::AffineTransform& transform);

    static constexpr int maximumTableLines = 16384;
    static constexpr juce::int64 maximumTableItems = juce::int64(1) << 22;

    /** How many edge items each line of an edge table of these bounds gets from the path,
        counted the way JUCE's edge table adds them (before equal positions are merged). */
    static std::vector<int> countEdgeItemsPerLine(const juce::Path& path, const juce::AffineTransform& transform,
                                                  juce::Rectangle<int> bounds);

private:
    explicit ClipSafeTypeface(juce::Typeface::Ptr typefaceToWrap);

    juce::Typeface::Ptr inner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ClipSafeTypeface)
};
} // namespace mivo

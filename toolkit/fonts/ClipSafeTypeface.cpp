#include "toolkit/fonts/ClipSafeTypeface.h"

#include <algorithm>
#include <cmath>

namespace mivo
{
namespace
{
// JUCE's edge tables work in 1/256 of a pixel.
constexpr int subPixels = 256;
} // namespace

ClipSafeTypeface::ClipSafeTypeface(juce::Typeface::Ptr typefaceToWrap)
    : juce::Typeface(typefaceToWrap->getName(), typefaceToWrap->getStyle()), inner(std::move(typefaceToWrap))
{
}

juce::Typeface::Ptr ClipSafeTypeface::wrap(juce::Typeface::Ptr typeface)
{
    if (typeface == nullptr || dynamic_cast<ClipSafeTypeface*>(typeface.get()) != nullptr)
        return typeface;

    return *new ClipSafeTypeface(std::move(typeface));
}

void ClipSafeTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    inner->getGlyphPositions(text, glyphs, xOffsets);
}

juce::EdgeTable* ClipSafeTypeface::getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform, float)
{
    // The wrapped faces are FreeType's, which draw their outlines without vertical hinting.
    juce::Path outline;

    if (! inner->getOutlineForGlyph(glyphNumber, outline) || outline.isEmpty())
        return nullptr;

    return createEdgeTable(outline, transform);
}

std::vector<int> ClipSafeTypeface::countEdgeItemsPerLine(const juce::Path& path, const juce::AffineTransform& transform,
                                                         juce::Rectangle<int> bounds)
{
    std::vector<int> counts(size_t(juce::jmax(0, bounds.getHeight())), 0);
    const int topLimit = subPixels * bounds.getY();
    const int heightLimit = subPixels * bounds.getHeight();

    // The same segments and steps as EdgeTable's path constructor: one item per step.
    for (juce::PathFlatteningIterator iter(path, transform); iter.next();)
    {
        int y1 = juce::roundToInt(iter.y1 * float(subPixels));
        int y2 = juce::roundToInt(iter.y2 * float(subPixels));

        if (y1 == y2)
            continue;

        y1 -= topLimit;
        y2 -= topLimit;

        if (y1 > y2)
            std::swap(y1, y2);

        y1 = juce::jmax(0, y1);
        y2 = juce::jmin(heightLimit, y2);

        if (y1 >= y2)
            continue;

        const double multiplier = (iter.x2 - iter.x1) / (iter.y2 - iter.y1);
        const double slope = std::isfinite(multiplier) ? juce::jmin(std::abs(multiplier), 1.0e6) : 1.0e6;
        const int stepSize = juce::jlimit(1, subPixels, subPixels / (1 + int(slope)));

        do
        {
            ++counts[size_t(y1 / subPixels)];
            y1 += juce::jmin(stepSize, y2 - y1, subPixels - (y1 & (subPixels - 1)));
        } while (y1 < y2);
    }

    return counts;
}

juce::EdgeTable* ClipSafeTypeface::createEdgeTable(const juce::Path& path, const juce::AffineTransform& transform)
{
    // As JUCE bounds a glyph's table, plus one line below: the last line stays empty through
    // every clip to a rectangle list, and an empty line is never copied.
    auto bounds = path.getBoundsTransformed(transform).getSmallestIntegerContainer().expanded(1, 0);
    bounds.setHeight(bounds.getHeight() + 1);

    // JUCE makes a glyph's table again at every rotated or scaled draw, for the whole glyph
    // whatever the clip: one of many lines, or of many crossings per line, is not drawn.
    if (bounds.getHeight() > maximumTableLines)
        return nullptr;

    const auto counts = countEdgeItemsPerLine(path, transform, bounds);
    const int fullest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());

    if ((juce::int64) bounds.getHeight() * (fullest + 1) > maximumTableItems)
        return nullptr;

    // A table makes room for 4 * sqrt(size of the path's data) items per line (at least 16).
    // Points repeated at one place add to that size without adding an edge: with them every
    // line has room to spare, so a clip to another edge table never meets a full last line.
    const int wantedDataSize = juce::square(fullest / 4 + 1);
    juce::Path padded(path);
    const auto anchor = path.getBounds().getTopLeft();
    padded.startNewSubPath(anchor);

    // Each point stores three values.
    for (int size = 3; size < wantedDataSize; size += 3)
        padded.lineTo(anchor);

    return new juce::EdgeTable(bounds, padded, transform);
}
} // namespace mivo

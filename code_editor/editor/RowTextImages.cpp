#include "code_editor/editor/RowTextImages.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mcl
{
namespace
{
// Masks of one font and scale: about a hundred glyphs at up to 256 sub-pixel places in a dozen colours would
// be far more than a screen needs, so past this many (a few megabytes with their blends) the set starts again.
constexpr size_t maxMasks = 4096;
// Images of dropped rows kept for the rows that come into view next: about a screen's worth.
constexpr size_t maxSpareImages = 64;

long long maskKey(int glyph, int phase, int token)
{
    return ((long long) glyph << 16) | ((long long) phase << 8) | (long long) token;
}
} // namespace

/** A glyph's coverage at one sub-pixel place, as the renderer's solid-colour fill weighs the colour at each
    pixel: 0 to 256, where a run of equal pixels counts one more than a single pixel of the same level. */
struct RowTextImages::Mask
{
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<juce::uint16> weights;
    /** Per line, the columns from its first to past its last covered pixel. */
    std::vector<std::pair<juce::uint16, juce::uint16>> spans;
    /** The renderer's blend of the mask's colour over a pixel, per covered pixel of the spans (lines one after
        another) and per byte of the pixel in memory order: the byte becomes source + byte * inverse / 256,
        saturated, which is the blend the renderer's solid fill does at that weight. */
    std::vector<juce::uint16> source, inverse;
    std::vector<int> lineStart;
};

namespace
{
struct MaskWriter
{
    std::vector<juce::uint16>& weights;
    int x0, y0, w, h;
    juce::uint16* line = nullptr;

    void setEdgeTableYPos(int y) noexcept { line = (y - y0 >= 0 && y - y0 < h) ? weights.data() + (size_t) ((y - y0) * w) : nullptr; }
    void put(int x, int weight) noexcept
    {
        x -= x0;
        if (line != nullptr && x >= 0 && x < w)
            line[x] = (juce::uint16) weight;
    }
    void handleEdgeTablePixel(int x, int level) noexcept { put(x, level); }
    void handleEdgeTablePixelFull(int x) noexcept { put(x, 256); }
    void handleEdgeTableLine(int x, int width, int level) noexcept
    {
        for (int i = 0; i < width; ++i)
            put(x + i, level + 1);
    }
    void handleEdgeTableLineFull(int x, int width) noexcept
    {
        for (int i = 0; i < width; ++i)
            put(x + i, 256);
    }
};
} // namespace

RowTextImages::RowTextImages()
{
    characterGlyphs.fill(-1);
}
RowTextImages::~RowTextImages() = default;

void RowTextImages::clear()
{
    entries.clear();
    spareImages.clear();
    masks.clear();
    edgeTables.clear();
    keyColours.clearQuick();
    pixels.clearQuick();
    levelFactors.clearQuick();
    characterGlyphs.fill(-1);
    typeface = nullptr;
}

const RowTextImages::Mask& RowTextImages::maskFor(int glyph, int phase, int token)
{
    const auto key = maskKey(glyph, phase, token);
    auto found = masks.find(key);
    if (found != masks.end())
        return *found->second;

    auto& base = edgeTables[glyph];
    const float height = glyphFont.getHeight();
    if (base == nullptr)
        base.reset(typeface->getEdgeTableForGlyph(glyph, juce::AffineTransform::scale(height * glyphFont.getHorizontalScale(), height), height));

    auto mask = std::make_unique<Mask>();
    if (base != nullptr)
    {
        // Moved right by whole pixels first, so that the table's divisions work on positive places, as they
        // do where the glyph is drawn.
        const int shift = 8 + 2 * (int) std::ceil(height * juce::jmax(1.0f, glyphFont.getHorizontalScale()));
        juce::EdgeTable table(*base);
        table.translate((float) shift + (float) phase / 256.0f, 0);
        if (levelFactors[token] > 0.0f)
            table.multiplyLevels(levelFactors[token]);
        const auto b = table.getMaximumBounds();
        mask->x = b.getX() - shift;
        mask->y = b.getY();
        mask->w = b.getWidth() + 1;
        mask->h = b.getHeight();
        mask->weights.assign((size_t) (mask->w * mask->h), 0);
        MaskWriter writer { mask->weights, b.getX(), b.getY(), mask->w, mask->h };
        table.iterate(writer);
        mask->spans.resize((size_t) mask->h);
        for (int y = 0; y < mask->h; ++y)
        {
            const auto* line = mask->weights.data() + (size_t) (y * mask->w);
            int first = 0, last = mask->w;
            while (first < last && line[first] == 0)
                ++first;
            while (last > first && line[last - 1] == 0)
                --last;
            mask->spans[(size_t) y] = {(juce::uint16) first, (juce::uint16) last};
        }
        // Premultiplied, so that one mask's colour component by one weight is the same for every pixel it covers.
        juce::uint8 colourBytes[4];
        const auto argb = pixels.getReference(token).getNativeARGB();
        std::memcpy(colourBytes, &argb, 4);
        const int alpha = pixels.getReference(token).getAlpha();
        mask->lineStart.resize((size_t) mask->h + 1);
        mask->source.clear();
        mask->inverse.clear();
        for (int y = 0; y < mask->h; ++y)
        {
            mask->lineStart[(size_t) y] = (int) mask->source.size() / 4;
            const auto* line = mask->weights.data() + (size_t) (y * mask->w);
            for (int x = mask->spans[(size_t) y].first; x < mask->spans[(size_t) y].second; ++x)
            {
                const int w = line[x];
                for (auto c : colourBytes)
                {
                    mask->source.push_back((juce::uint16) ((w * c) >> 8));
                    mask->inverse.push_back((juce::uint16) (256 - ((w * alpha) >> 8)));
                }
            }
        }
        mask->lineStart[(size_t) mask->h] = (int) mask->source.size() / 4;
    }
    return *masks.emplace(key, std::move(mask)).first->second;
}

void RowTextImages::render(Entry& e, const std::vector<Placed>& glyphs)
{
    juce::Rectangle<int> area;
    for (const auto& p : glyphs)
    {
        const auto& m = maskFor(p.glyph, p.x256 & 255, p.token);
        if (m.w > 0 && m.h > 0)
            area = area.getUnion({(p.x256 >> 8) + m.x, p.y + m.y, m.w, m.h});
    }
    e.glyphs = glyphs;
    e.origin = area.getPosition();
    if (area.isEmpty())
    {
        e.image = {};
        return;
    }
    if (!e.image.isValid() || e.image.getWidth() != area.getWidth() || e.image.getHeight() != area.getHeight())
    {
        // Rows of one text are mostly alike in size: an image a dropped row left is taken again.
        auto old = e.image;
        auto spare = std::find_if(spareImages.begin(), spareImages.end(),
                                  [&area](const juce::Image& i) { return i.getWidth() == area.getWidth() && i.getHeight() == area.getHeight(); });
        if (spare != spareImages.end())
        {
            e.image = *spare;
            spareImages.erase(spare);
        }
        else
        {
            e.image = juce::Image(juce::Image::ARGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
        }
        if (old.isValid() && spareImages.size() < maxSpareImages)
            spareImages.push_back(old);
    }
    // Cleared through its lines: Image::clear would make a renderer for every row.
    juce::Image::BitmapData data(e.image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        std::memset(data.getLinePointer(y), 0, (size_t) (data.width * data.pixelStride));
    for (const auto& p : glyphs)
    {
        const auto& m = maskFor(p.glyph, p.x256 & 255, p.token);
        const auto colour = pixels.getReference(p.token);
        const int left = (p.x256 >> 8) + m.x - area.getX(), top = p.y + m.y - area.getY();
        for (int y = 0; y < m.h; ++y)
        {
            auto* dest = reinterpret_cast<juce::PixelARGB*>(data.getPixelPointer(left, top + y));
            const auto* weight = m.weights.data() + (size_t) (y * m.w);
            for (int x = 0; x < m.w; ++x)
            {
                if (weight[x] == 0)
                    continue;
                // Over a clear pixel the blend is the weighed colour itself.
                if (dest[x].getNativeARGB() == 0)
                {
                    dest[x] = colour;
                    dest[x].multiplyAlpha((int) weight[x] - 1);
                }
                else
                {
                    dest[x].blend(colour, (juce::uint32) weight[x]);
                }
            }
        }
    }
}

bool RowTextImages::prepare(juce::Graphics& g, const juce::Font& font, const juce::AffineTransform& view,
                            const juce::Array<juce::Colour>& colours)
{
    rowsDrawn = 0;
    drewDirectly = false;
    if (!enabled || colours.isEmpty() || colours.size() > 255 || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return false;

    // The view joins the device's whole-pixel origin as the renderer joins them: a translation within 1/32
    // of a pixel stays a whole-pixel offset, anything else becomes a transform of its own.
    translated = false;
    offset = {};
    if (view.isOnlyTranslation())
    {
        const auto tx = (int) (view.getTranslationX() * 256.0f), ty = (int) (view.getTranslationY() * 256.0f);
        if (((tx | ty) & 0xf8) == 0)
        {
            translated = true;
            offset = {tx >> 8, ty >> 8};
        }
    }
    if (!translated && (view.mat01 != 0.0f || view.mat10 != 0.0f || view.mat00 <= 0.0f || view.mat11 <= 0.0f))
        return false;

    const float scaleX = translated ? 1.0f : view.mat00, scaleY = translated ? 1.0f : view.mat11;
    if (typeface == nullptr || font != keyFont || translated != keyTranslated || scaleX != keyScaleX || scaleY != keyScaleY
        || colours != keyColours)
    {
        clear();
        keyFont = font;
        keyTranslated = translated;
        keyScaleX = scaleX;
        keyScaleY = scaleY;
        keyColours = colours;
        glyphFont = font;
        if (!translated)
        {
            glyphFont.setHeight(font.getHeight() * scaleY);
            if (std::abs(scaleX / scaleY - 1.0f) > 0.01f)
                glyphFont.setHorizontalScale(scaleX / scaleY);
        }
        typeface = glyphFont.getTypefacePtr();
        snapX = typeface != nullptr && typeface->isHinted();
        for (auto c : colours)
        {
            pixels.add(c.getPixelARGB());
            // Light text is drawn a little bolder.
            const float brightness = c.getBrightness() - 0.5f;
            levelFactors.add(brightness > 0.0f ? 1.0f + 1.6f * brightness : 0.0f);
        }
        if (typeface == nullptr)
            return false;
    }
    if (masks.size() > maxMasks)
    {
        masks.clear();
        edgeTables.clear();
    }
    return true;
}

template <class PixelType>
void RowTextImages::blend(SoftwarePixels& target, const std::vector<Placed>& placed)
{
    auto& data = target.getData();
    for (const auto& p : placed)
    {
        const auto& m = maskFor(p.glyph, p.x256 & 255, p.token);
        if (m.w <= 0 || m.h <= 0)
            continue;
        const juce::Rectangle<int> box((p.x256 >> 8) + m.x, p.y + m.y, m.w, m.h);
        const auto colour = pixels.getReference(p.token);
        const bool opaque = colour.getAlpha() == 255;
        for (const auto& c : target.getClip())
        {
            const auto r = box.getIntersection(c);
            for (int y = r.getY(); y < r.getBottom(); ++y)
            {
                const auto span = m.spans[(size_t) (y - box.getY())];
                const int from = juce::jmax(r.getX(), box.getX() + span.first), to = juce::jmin(r.getRight(), box.getX() + span.second);
                if (from >= to)
                    continue;
                const auto* weight = m.weights.data() + (size_t) ((y - box.getY()) * m.w + from - box.getX());
                auto* dest = data.getPixelPointer(from, y);
                for (int x = 0; x < to - from; ++x, dest += data.pixelStride)
                {
                    const auto w = weight[x];
                    if (w == 0)
                        continue;
                    // A fully covered pixel of an opaque colour is the colour, as the renderer's line fill sets it.
                    if (w == 256 && opaque)
                        reinterpret_cast<PixelType*>(dest)->set(colour);
                    else
                        reinterpret_cast<PixelType*>(dest)->blend(colour, (juce::uint32) w);
                }
            }
        }
    }
}

#if defined(__SSE2__)
void RowTextImages::blendWords(SoftwarePixels& target, const std::vector<Placed>& placed)
{
    auto& data = target.getData();
    const auto zero = _mm_setzero_si128();
    // One pixel's four bytes, widened to 16 bits, times the inverse, shifted back and added to the source: exact,
    // since a byte times at most 256 fits in 16 bits and the pack saturates as the renderer clamps.
    const auto blendPixels = [zero](__m128i bytes, const juce::uint16* source, const juce::uint16* inverse) {
        auto wide = _mm_unpacklo_epi8(bytes, zero);
        wide = _mm_srli_epi16(_mm_mullo_epi16(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(inverse))), 8);
        wide = _mm_add_epi16(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
        return _mm_packus_epi16(wide, wide);
    };
    const auto blendPixel = [zero](__m128i bytes, const juce::uint16* source, const juce::uint16* inverse) {
        auto wide = _mm_unpacklo_epi8(bytes, zero);
        wide = _mm_srli_epi16(_mm_mullo_epi16(wide, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(inverse))), 8);
        wide = _mm_add_epi16(wide, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)));
        return _mm_packus_epi16(wide, wide);
    };
    for (const auto& p : placed)
    {
        const auto& m = maskFor(p.glyph, p.x256 & 255, p.token);
        if (m.w <= 0 || m.h <= 0)
            continue;
        const juce::Rectangle<int> box((p.x256 >> 8) + m.x, p.y + m.y, m.w, m.h);
        const auto blendLine = [&](juce::uint8* dest, int n, const juce::uint16* source, const juce::uint16* inverse) {
            for (; n >= 2; n -= 2, dest += 8, source += 8, inverse += 8)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dest),
                                 blendPixels(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dest)), source, inverse));
            if (n > 0)
            {
                int word;
                std::memcpy(&word, dest, 4);
                word = _mm_cvtsi128_si32(blendPixel(_mm_cvtsi32_si128(word), source, inverse));
                std::memcpy(dest, &word, 4);
            }
        };
        const auto& clip = target.getClip();
        // Mostly the glyph lies inside one rectangle of the clip: its lines need no cutting.
        if (clip.size() == 1 && clip.getReference(0).contains(box))
        {
            auto* row = data.getPixelPointer(box.getX(), box.getY());
            for (int line = 0; line < m.h; ++line, row += data.lineStride)
            {
                const auto span = m.spans[(size_t) line];
                const auto first = (size_t) m.lineStart[(size_t) line] * 4;
                blendLine(row + span.first * 4, span.second - span.first, m.source.data() + first, m.inverse.data() + first);
            }
            continue;
        }
        for (const auto& c : clip)
        {
            const auto r = box.getIntersection(c);
            for (int y = r.getY(); y < r.getBottom(); ++y)
            {
                const int line = y - box.getY();
                const auto span = m.spans[(size_t) line];
                const int spanStart = box.getX() + span.first;
                const int from = juce::jmax(r.getX(), spanStart), to = juce::jmin(r.getRight(), box.getX() + span.second);
                if (from >= to)
                    continue;
                const auto first = (size_t) (m.lineStart[(size_t) line] + from - spanStart) * 4;
                blendLine(data.getPixelPointer(from, y), to - from, m.source.data() + first, m.inverse.data() + first);
            }
        }
    }
}
#endif

void RowTextImages::blend(SoftwarePixels& target, const std::vector<Placed>& placed)
{
#if defined(__SSE2__)
    // Four bytes a pixel: an RGB image of that stride keeps its colour in the same three bytes as ARGB.
    if (target.getData().pixelStride == 4
        && (target.getData().pixelFormat == juce::Image::ARGB || target.getData().pixelFormat == juce::Image::RGB))
    {
        blendWords(target, placed);
        return;
    }
#endif
    switch (target.getData().pixelFormat)
    {
    case juce::Image::ARGB: blend<juce::PixelARGB>(target, placed); break;
    case juce::Image::RGB: blend<juce::PixelRGB>(target, placed); break;
    case juce::Image::SingleChannel: blend<juce::PixelAlpha>(target, placed); break;
    case juce::Image::UnknownFormat:
    default: break;
    }
}

RowTextImages::Placed RowTextImages::place(int glyph, int token, juce::Point<float> p, const juce::AffineTransform& view) const
{
    // In the image's own pixels the view's whole-pixel offset and the context's origin are one sum, as the
    // renderer keeps them.
    auto at = translated ? juce::Point<float>(p.x + (float) (offset.x + deviceOrigin.x), p.y + (float) (offset.y + deviceOrigin.y))
                         : p.transformedBy(view);
    if (snapX)
        at.x = std::floor(at.x + 0.5f);
    return {glyph, token, (int) (at.x * 256.0f), juce::roundToInt(at.y)};
}

void RowTextImages::blit(juce::Graphics& g, int key, std::vector<Placed>& placed)
{
    if (placed.empty())
        return;
    // Kept relative to the first glyph's pixel, so that a scrolled row finds its image again.
    const juce::Point<int> anchor(placed.front().x256 >> 8, placed.front().y);
    for (auto& p : placed)
    {
        p.x256 -= anchor.x * 256;
        p.y -= anchor.y;
    }
    auto& entry = entries[key];
    if (entry == nullptr)
        entry = std::make_unique<Entry>();
    if (entry->glyphs != placed)
    {
        render(*entry, placed);
        ++rowsDrawn;
    }
    if (entry->image.isValid())
        g.drawImageAt(entry->image, anchor.x + entry->origin.x, anchor.y + entry->origin.y);
}

void RowTextImages::keepOnly(juce::Range<int> keep)
{
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (keep.contains(it->first))
        {
            ++it;
            continue;
        }
        if (it->second->image.isValid() && spareImages.size() < maxSpareImages)
            spareImages.push_back(it->second->image);
        it = entries.erase(it);
    }
}

bool RowTextImages::findTarget(juce::Graphics& g, std::optional<SoftwarePixels>& target)
{
    if (direct)
        target.emplace(g);
    const bool intoPixels = target.has_value() && target->isValid();
    // The software renderer under a soft clip or a transform: a blitted image would meet the clip's edge as one
    // layer, where glyphs drawn in place are cut each at its own sub-pixel edge.
    if (target.has_value() && target->isSoftwareRenderer() && !intoPixels)
        return false;
    deviceOrigin = intoPixels ? target->getOrigin() : juce::Point<int>();
    if (!intoPixels)
        target.reset();
    return true;
}

bool RowTextImages::drawRun(juce::Graphics& g, int key, const juce::Font& font, const juce::GlyphArrangement& glyphs, juce::Colour colour)
{
    if (glyphs.getNumGlyphs() == 0)
        return true;
    runColour.clearQuick();
    runColour.add(colour);
    if (!prepare(g, font, {}, runColour))
        return false;
    std::optional<SoftwarePixels> target;
    if (!findTarget(g, target))
        return false;
    const bool intoPixels = target.has_value();
    auto& placed = runGlyphs;
    placed.clear();
    for (const auto& pg : glyphs)
    {
        if (pg.isWhitespace())
            continue;
        const auto c = pg.getCharacter();
        if (c <= 0 || c >= 128)
            return false;
        if (characterGlyphs[(size_t) c] < 0)
        {
            juce::Array<int> numbers;
            juce::Array<float> offsets;
            font.getGlyphPositions(juce::String::charToString(c), numbers, offsets);
            characterGlyphs[(size_t) c] = numbers.size() == 1 ? numbers[0] : -2;
        }
        if (characterGlyphs[(size_t) c] < 0)
            return false;
        placed.push_back(place(characterGlyphs[(size_t) c], 0, {pg.getLeft(), pg.getBaselineY()}, {}));
    }
    if (intoPixels)
    {
        blend(*target, placed);
        drewDirectly = true;
        ++rowsDrawn;
        return true;
    }
    g.setColour(juce::Colours::black);
    blit(g, key, placed);
    return true;
}

bool RowTextImages::draw(juce::Graphics& g, TextDocument& doc, const juce::AffineTransform& view, juce::Range<int> rows,
                         juce::Range<float> visibleX, juce::Range<int> keep, const juce::Array<juce::Colour>& colours)
{
    if (!prepare(g, doc.getFont(), view, colours))
        return false;
    std::optional<SoftwarePixels> target;
    if (!findTarget(g, target))
        return false;
    const bool intoPixels = target.has_value();
    const auto placeView = view.translated(deviceOrigin);

    // Every row's glyphs are found before anything is drawn, so that a row the grid cannot give leaves the
    // whole text to the usual way.
    const int numTokens = colours.size();
    perToken.resize((size_t) numTokens);
    rowGlyphs.resize((size_t) juce::jmax(0, rows.getLength()));
    auto& lines = doc.getLines();
    const auto clip = lines.isWrapping() ? juce::Range<float>() : visibleX;
    for (int row = rows.getStart(); row < rows.getEnd(); ++row)
    {
        auto& placed = rowGlyphs[(size_t) (row - rows.getStart())];
        placed.clear();
        if (doc.isRowHidden(row))
            continue;
        for (auto& list : perToken)
            list.clear();
        if (!lines.addPlacedGlyphsByToken(row, doc.getVerticalPosition(row, TextDocument::Metric::baseline), clip, perToken.data(), numTokens))
            return false;
        for (int t = 0; t < numTokens; ++t)
            for (const auto& p : perToken[(size_t) t])
                placed.push_back(place(p.glyph, t, {p.x, p.y}, placeView));
    }

    if (intoPixels)
    {
        for (const auto& placed : rowGlyphs)
            if (!placed.empty())
            {
                blend(*target, placed);
                ++rowsDrawn;
            }
        drewDirectly = true;
        keepOnly(keep.getUnionWith(rows));
        return true;
    }

    g.setColour(juce::Colours::black);
    for (int row = rows.getStart(); row < rows.getEnd(); ++row)
        blit(g, row, rowGlyphs[(size_t) (row - rows.getStart())]);
    keepOnly(keep.getUnionWith(rows));
    return true;
}
} // namespace mcl

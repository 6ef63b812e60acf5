#include "code_editor/editor/RowTextImages.h"

#include <cstring>

namespace mcl
{
namespace
{
// Masks of one font and scale: about a hundred glyphs at up to 256 sub-pixel places in a dozen colours would
// be far more than a screen needs, so past this many the set starts again.
constexpr size_t maxMasks = 8192;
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

RowTextImages::Placed RowTextImages::place(int glyph, int token, juce::Point<float> p, const juce::AffineTransform& view) const
{
    auto at = translated ? juce::Point<float>(p.x + (float) offset.x, p.y + (float) offset.y) : p.transformedBy(view);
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

bool RowTextImages::drawRun(juce::Graphics& g, int key, const juce::Font& font, const juce::GlyphArrangement& glyphs, juce::Colour colour)
{
    if (glyphs.getNumGlyphs() == 0)
        return true;
    runColour.clearQuick();
    runColour.add(colour);
    if (!prepare(g, font, {}, runColour))
        return false;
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
    g.setColour(juce::Colours::black);
    blit(g, key, placed);
    return true;
}

bool RowTextImages::draw(juce::Graphics& g, TextDocument& doc, const juce::AffineTransform& view, juce::Range<int> rows,
                         juce::Range<float> visibleX, juce::Range<int> keep, const juce::Array<juce::Colour>& colours)
{
    if (!prepare(g, doc.getFont(), view, colours))
        return false;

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
                placed.push_back(place(p.glyph, t, {p.x, p.y}, view));
    }

    g.setColour(juce::Colours::black);
    for (int row = rows.getStart(); row < rows.getEnd(); ++row)
        blit(g, row, rowGlyphs[(size_t) (row - rows.getStart())]);
    keepOnly(keep.getUnionWith(rows));
    return true;
}
} // namespace mcl

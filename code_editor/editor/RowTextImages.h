#pragma once

#include "code_editor/document/TextDocument.h"
#include "code_editor/editor/SoftwarePixels.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace mcl
{
/** The rows' text drawn from glyph masks: each glyph's coverage is taken once from the typeface's edge table at
    the sub-pixel place the software renderer would use and blended as it blends a solid colour, so the text
    looks like text drawn in place. On JUCE's software renderer the masks are blended straight into its pixels,
    which costs less than blitting even a kept image of the row; elsewhere each shown row is drawn once into an
    image of its own and blitted while its glyphs, their places, colours and the view's scale stay the same, so
    that a scrolled or typed frame draws only the rows that came into view or changed. Holds the rows around the
    last view and the glyph masks of one font and scale; copying is not allowed. */
class RowTextImages
{
public:
    RowTextImages();
    ~RowTextImages();

    /** Draws the glyphs of the given rows (view coordinates through view, the editor's transform) in token
        colours; visibleX is the document's span the editor shows, keep the rows whose images stay. False,
        with nothing drawn, where the text must be drawn in place: a scaled device, a row not laid out on the
        character grid, the software renderer clipped to a shape other than rectangles. */
    bool draw(juce::Graphics& g, TextDocument& doc, const juce::AffineTransform& view, juce::Range<int> rows,
              juce::Range<float> visibleX, juce::Range<int> keep, const juce::Array<juce::Colour>& colours);

    /** Draws one run of ASCII glyphs laid out in font, in one colour (their places in the context's own pixels),
        from the image kept under key while the run stays the same; false where it must be drawn in place. */
    bool drawRun(juce::Graphics& g, int key, const juce::Font& font, const juce::GlyphArrangement& glyphs, juce::Colour colour);

    /** Drops the images whose row or key is outside keep. */
    void keepOnly(juce::Range<int> keep);

    /** Forgets every row image and glyph mask. */
    void clear();

    /** Rows that have an image now. */
    int getNumRows() const { return (int) entries.size(); }
    /** Rows the last draw had to draw into their image (the others were blitted). */
    int getNumRowsDrawnLastTime() const { return rowsDrawn; }

    /** Whether the last draw or drawRun blended its glyphs straight into the context's pixels. */
    bool drewDirectlyLastTime() const { return drewDirectly; }

    /** Off: draw always answers false, so the editor draws its text in place. */
    bool enabled = true;
    /** Off: the rows go through their images even where the context's pixels are at hand. */
    bool direct = true;

private:
    struct Placed
    {
        int glyph, token, x256, y;
        bool operator==(const Placed& o) const { return glyph == o.glyph && token == o.token && x256 == o.x256 && y == o.y; }
    };
    struct Mask;
    struct Entry
    {
        std::vector<Placed> glyphs;
        juce::Image image;
        juce::Point<int> origin;
    };

    bool prepare(juce::Graphics& g, const juce::Font& font, const juce::AffineTransform& view, const juce::Array<juce::Colour>& colours);
    /** The renderer's pixels in target where the text can be blended into them, none where it is blitted; false
        where it must be drawn in place. */
    bool findTarget(juce::Graphics& g, std::optional<SoftwarePixels>& target);
    Placed place(int glyph, int token, juce::Point<float> p, const juce::AffineTransform& view) const;
    void blit(juce::Graphics& g, int key, std::vector<Placed>& placed);
    template <class PixelType>
    void blend(SoftwarePixels& target, const std::vector<Placed>& placed);
    void blend(SoftwarePixels& target, const std::vector<Placed>& placed);
    void blendWords(SoftwarePixels& target, const std::vector<Placed>& placed);
    const Mask& maskFor(int glyph, int phase, int token);
    void render(Entry& e, const std::vector<Placed>& glyphs);

    std::unordered_map<int, std::unique_ptr<Entry>> entries;
    std::vector<juce::Image> spareImages;
    std::unordered_map<long long, std::unique_ptr<Mask>> masks;
    std::unordered_map<int, std::unique_ptr<juce::EdgeTable>> edgeTables;
    std::vector<std::vector<GlyphArrangementArray::PlacedGlyph>> perToken;
    std::vector<std::vector<Placed>> rowGlyphs;
    std::vector<Placed> runGlyphs;
    juce::Array<juce::Colour> runColour;
    std::array<int, 128> characterGlyphs;
    juce::Point<int> offset, deviceOrigin;
    bool translated = false, drewDirectly = false;
    juce::Array<juce::Colour> keyColours;
    juce::Array<juce::PixelARGB> pixels;
    juce::Array<float> levelFactors;
    juce::Font keyFont, glyphFont;
    juce::Typeface::Ptr typeface;
    float keyScaleX = 0.0f, keyScaleY = 0.0f;
    bool keyTranslated = false, snapX = false;
    int rowsDrawn = 0;

    JUCE_DECLARE_NON_COPYABLE(RowTextImages)
};
} // namespace mcl

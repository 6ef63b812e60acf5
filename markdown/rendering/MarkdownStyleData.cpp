/*
 * Holds the fonts and colours of a markdown style, converts them to and from a dynamic object, and
 * lays out styled text as positioned glyphs. Colours missing from the object keep their present
 * value. The layout does its work in the constructor: it walks the attribute runs, wraps words and
 * sorts glyphs into plain, code and link sets with background boxes. Drawing takes its colours
 * from styleData, so a colour change needs no new layout, while a new width or font does.
 */
#include "markdown/rendering/MarkdownStyleData.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
bool isWhitespace(juce::juce_wchar c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

juce::Colour colourOr(const juce::var& obj, const char* key, juce::Colour current)
{
    // The mask keeps the low 32 bits, so a colour stored as a negative int reads the same as its
    // unsigned form: -13421773 and 4281545523 both give 0xff333333. A stored 0 counts as a colour,
    // because only a missing key falls back to the current one.
    if (auto* o = obj.getDynamicObject())
        if (o->hasProperty(key))
            return juce::Colour(static_cast<juce::uint32>((juce::int64) o->getProperty(key) & 0xFFFFFFFF));

    return current;
}

juce::var propertyOr(const juce::var& obj, const char* key, const juce::var& current)
{
    if (auto* o = obj.getDynamicObject())
        if (o->hasProperty(key))
            return o->getProperty(key);

    return current;
}

juce::Rectangle<float> boundsOf(const juce::GlyphArrangement& glyphs)
{
    juce::Rectangle<float> r;
    bool first = true;

    for (auto& glyph : glyphs)
    {
        auto b = glyph.getBounds();

        // A glyph without area must not become the first box, or its position would stretch the
        // union.
        if (b.getWidth() == 0.0f || b.getHeight() == 0.0f)
            continue;

        r = first ? b : r.getUnion(b);
        first = false;
    }

    return r;
}
} // namespace

MarkdownStyleData::MarkdownStyleData()
    : font(BuiltInTypefaces::sansRegular.withHeight(13.0f)), boldFont(juce::Font(14.0f))
{
}

MarkdownStyleData MarkdownStyleData::makeLightStyle()
{
    MarkdownStyleData s;
    s.textColour = juce::Colour(0xff333333);
    s.codeColour = juce::Colour(0xff333333);
    s.linkColour = juce::Colour(0xff000044);
    s.headlineColour = juce::Colour(0xff444444);
    s.bgColour = juce::Colour(0xffeeeeee);
    return s;
}

juce::Font MarkdownStyleData::getBoldFont() const
{
    // The special bold font is returned at its own height; fontSize applies only to the variant
    // derived from the normal font.
    if (useSpecialBoldFont)
        return boldFont;

    return getBoldFontVariant(font.withHeight(fontSize));
}

juce::var MarkdownStyleData::writeToObject() const
{
    auto* o = new juce::DynamicObject();
    // The var takes shared ownership of the object at once, so the raw pointer stays valid until
    // the function returns.
    juce::var result(o);
    // An int64 holds the full unsigned ARGB value, which for opaque colours exceeds the range of a
    // signed int.
    auto colour = [](juce::Colour c) { return juce::var((juce::int64) c.getARGB()); };

    o->setProperty("Font", font.getTypefaceName());
    o->setProperty("BoldFont", boldFont.getTypefaceName());
    o->setProperty("FontSize", (double) fontSize);
    o->setProperty("bgColour", colour(bgColour));
    o->setProperty("codeBgColour", colour(codeBgColour));
    o->setProperty("linkBgColour", colour(linkBgColour));
    o->setProperty("textColour", colour(textColour));
    o->setProperty("codeColour", colour(codeColour));
    o->setProperty("linkColour", colour(linkColour));
    o->setProperty("tableHeaderBgColour", colour(tableHeaderBgColour));
    o->setProperty("tableLineColour", colour(tableLineColour));
    o->setProperty("tableBgColour", colour(tableBgColour));
    o->setProperty("headlineColour", colour(headlineColour));
    o->setProperty("UseSpecialBoldFont", useSpecialBoldFont);
    return result;
}

// Updates the style in place and returns true for every input. If obj is not an object, colours
// and size keep their values, but both fonts still go through fontLoader, which therefore must be
// callable. The fonts come back at whatever height the loader gives them, since only typeface
// names are stored.
bool MarkdownStyleData::readFromObject(const juce::var& obj, const std::function<juce::Font(const juce::String&)>& fontLoader)
{
    const auto fontName = propertyOr(obj, "Font", font.getTypefaceName()).toString();
    // Evaluated before useSpecialBoldFont is overwritten, so a missing name falls back to the bold
    // font in use until now.
    const auto boldFontName = propertyOr(obj, "BoldFont", getBoldFont().getTypefaceName()).toString();
    useSpecialBoldFont = (bool) propertyOr(obj, "UseSpecialBoldFont", useSpecialBoldFont);
    fontSize = (float) (double) propertyOr(obj, "FontSize", (double) fontSize);

    // Text that is not a number converts to 0 and so ends up here as well.
    if (! std::isfinite(fontSize) || fontSize <= 0.0f)
        fontSize = 18.0f;

    font = fontLoader(fontName);
    boldFont = fontLoader(boldFontName);

    codeBgColour = colourOr(obj, "codeBgColour", codeBgColour);
    linkBgColour = colourOr(obj, "linkBgColour", linkBgColour);
    textColour = colourOr(obj, "textColour", textColour);
    codeColour = colourOr(obj, "codeColour", codeColour);
    linkColour = colourOr(obj, "linkColour", linkColour);
    headlineColour = colourOr(obj, "headlineColour", headlineColour);
    bgColour = colourOr(obj, "bgColour", bgColour);
    tableBgColour = colourOr(obj, "tableBgColour", tableBgColour);
    tableHeaderBgColour = colourOr(obj, "tableHeaderBgColour", tableHeaderBgColour);
    tableLineColour = colourOr(obj, "tableLineColour", tableLineColour);
    return true;
}

// Picks the first match in order: a font that is already bold, the bundled bold for the interface
// family, the code font for the code family, and a boldened copy for the rest. The height is kept
// in each case.
juce::Font getBoldFontVariant(const juce::Font& f)
{
    if (f.getTypefaceStyle().contains("Bold"))
        return f;

    if (f.getTypefaceName().startsWith(PlatformFonts::interfaceFamilyPrefix))
        return BuiltInTypefaces::sansBold.withHeight(f.getHeight());

    if (f.getTypefaceName().startsWith(PlatformFonts::codeFamilyPrefix))
        return PlatformFonts::getCodeFont(f.getHeight());

    return f.boldened();
}

juce::Font getMarkdownCodeFont(float height)
{
    return PlatformFonts::getCodeFont(height);
}

//==============================================================================
MarkdownTextLayout::MarkdownTextLayout(const juce::AttributedString& text, float width, bool forceNormalText)
{

    if (width == 0.0f)
        return;

    const auto codeTypeface = getMarkdownCodeFont(14.0f).getTypefaceName();
    const auto& all = text.getText();
    float x = 0.0f, y = 0.0f;
    // Declared outside the run loop, so a space at the end of one run still allows a break at the
    // start of the next.
    bool canBreak = false;

    for (int r = 0; r < text.getNumAttributes(); ++r)
    {
        const auto& attribute = text.getAttribute(r);
        const auto& f = attribute.font;
        const auto range = attribute.range;
        const auto runText = all.substring(range.getStart(), range.getEnd());
        x += 2.0f;

        juce::GlyphArrangement run;

        if (runText.isNotEmpty())
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            f.getGlyphPositions(runText, glyphs, offsets);
            int k = 0;

            for (auto p = runText.getCharPointer(); ! p.isEmpty() && k < glyphs.size(); ++p, ++k)
            {
                const auto c = *p;

                if (isWhitespace(c))
                    canBreak = true;

                // The offsets hold one entry more than the glyphs, so k + 1 is valid for the last
                // glyph too.
                const auto glyphWidth = offsets[k + 1] - offsets[k];
                const auto wordWidth = measureWord(runText, k, f);

                // With width 100 the limit is 101: at x = 80 a word of 30 wraps and one of 20
                // stays. A newline is whitespace, so it has just set canBreak and breaks in any
                // case. Clearing canBreak afterwards lets a word wider than the line run over the
                // edge instead of breaking again at every letter.
                if (canBreak && (x + wordWidth > width + 1.0f || c == '\n'))
                {
                    y += f.getHeight() * 1.5f;
                    x = 2.0f;
                    canBreak = false;

                    if (c == '\n')
                        continue;
                }

                run.addGlyph(juce::PositionedGlyph(f, c, glyphs[k], x, y, glyphWidth, isWhitespace(c)));
                x += glyphWidth;
            }
        }

        const bool isLink = f.isUnderlined();
        const bool isCode = f.getTypefaceName() == codeTypeface;
        // With forceNormalText all glyphs stay in the plain set and take the text colour, yet the
        // backgrounds and link areas below are still recorded. An underlined run counts as a link
        // even when it uses the code typeface.
        juce::GlyphArrangement* target = &plainGlyphs;

        if (! forceNormalText)
        {
            if (isLink)
            {
                linkGlyphSets.add({});
                target = &linkGlyphSets.getReference(linkGlyphSets.size() - 1);
            }
            else if (isCode)
                target = &codeGlyphs;
        }

        juce::RectangleList<float> linkBoxes;

        for (auto& glyph : run)
        {
            target->addGlyph(glyph);
            // Two pixels are added on each side, so a glyph from 10 to 18 gets a box from 8 to 20
            // and neighbouring boxes overlap into one band.
            const juce::Rectangle<float> box(glyph.getLeft() - 2.0f, glyph.getBaselineY() - f.getAscent(),
                                             juce::jmax(glyph.getRight() - glyph.getLeft() + 4.0f, 0.0f),
                                             juce::jmax(f.getHeight(), 0.0f));

            if (isLink)
                linkBoxes.add(box);

            if (isCode)
                codeBackgrounds.add(box);
        }

        if (isLink)
        {
            linkBoxes.consolidate();
            const auto b = linkBoxes.getBounds();
            linkBackgrounds.add(b);
            // The character range is kept with the rectangle so that a hit can be traced back to
            // its text, even after linkBackgrounds has been consolidated.
            linkAreas.add({ b, range });
        }
    }

    codeBackgrounds.consolidate();
    linkBackgrounds.consolidate();
}

// Measures from position to the next whitespace or the end of this run; letters that continue in
// the next run are not counted. Whitespace itself measures 0.
float MarkdownTextLayout::measureWord(const juce::String& text, int position, const juce::Font& f)
{
    auto p = text.getCharPointer() + position;

    if (p.isEmpty() || isWhitespace(*p))
        return 0.0f;

    juce::String word;

    while (! p.isEmpty() && ! isWhitespace(*p))
        word << juce::String::charToString(p.getAndAdvance());

    return f.getStringWidthFloat(word);
}

float MarkdownTextLayout::getTotalHeight() const
{
    // The first baseline lies at y = 0, so its glyphs reach above zero and top turns negative.
    // Starting both at 0 makes an empty layout 0 high.
    float top = 0.0f, bottom = 0.0f;

    auto include = [&](const juce::GlyphArrangement& glyphs) {
        const auto b = boundsOf(glyphs);
        top = juce::jmin(top, b.getY());
        bottom = juce::jmax(bottom, b.getBottom());
    };

    for (auto& set : linkGlyphSets)
        include(set);

    include(plainGlyphs);
    include(codeGlyphs);
    return bottom - top;
}

void MarkdownTextLayout::draw(juce::Graphics& g) const
{
    g.setColour(styleData.codeBgColour);

    for (auto& r : codeBackgrounds)
        g.fillRoundedRectangle(r, 2.0f);

    g.setColour(styleData.linkBgColour);

    for (auto& r : linkBackgrounds)
        g.fillRoundedRectangle(r, 2.0f);

    g.setColour(styleData.textColour);
    plainGlyphs.draw(g);
    g.setColour(styleData.codeColour);
    codeGlyphs.draw(g);
    g.setColour(styleData.linkColour);

    for (auto& set : linkGlyphSets)
        set.draw(g);
}

void MarkdownTextLayout::drawShifted(juce::Graphics& g, juce::Point<float> offset) const
{
    // Shifting a copy keeps this layout's glyphs and link areas where they are, so repeated calls
    // do not add up.
    auto copy = *this;
    copy.shiftY(offset.y);
    copy.shiftX(offset.x);
    copy.draw(g);
}

void MarkdownTextLayout::shiftX(float dx)
{
    // A count of -1 means all glyphs from the start index on. Glyphs, backgrounds and link areas
    // must move together, or clicks would miss the drawn links.
    plainGlyphs.moveRangeOfGlyphs(0, -1, dx, 0.0f);
    codeGlyphs.moveRangeOfGlyphs(0, -1, dx, 0.0f);

    for (auto& set : linkGlyphSets)
        set.moveRangeOfGlyphs(0, -1, dx, 0.0f);

    codeBackgrounds.offsetAll(dx, 0.0f);
    linkBackgrounds.offsetAll(dx, 0.0f);

    for (auto& l : linkAreas)
        l.area.translate(dx, 0.0f);
}

void MarkdownTextLayout::shiftY(float dy)
{
    plainGlyphs.moveRangeOfGlyphs(0, -1, 0.0f, dy);
    codeGlyphs.moveRangeOfGlyphs(0, -1, 0.0f, dy);

    for (auto& set : linkGlyphSets)
        set.moveRangeOfGlyphs(0, -1, 0.0f, dy);

    codeBackgrounds.offsetAll(0.0f, dy);
    linkBackgrounds.offsetAll(0.0f, dy);

    for (auto& l : linkAreas)
        l.area.translate(0.0f, dy);
}
} // namespace mivo

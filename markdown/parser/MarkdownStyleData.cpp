/*
 * Holds the page style (fonts, sizes and colours, to and from a JSON-like object) and lays styled
 * text out into positioned glyphs. The layout takes each attribute run of an attributed string,
 * wraps its words to a width and sorts the glyphs into plain, code and link sets, deciding by the
 * run's font alone: an underline means link, a code family means code. Fonts are therefore the
 * channel between whoever builds the text and the layout. Height, drawing and shifting then work
 * on those glyph sets and on the boxes and link areas recorded beside them, which share one
 * coordinate space and have to move together.
 */
#include "markdown/parser/MarkdownStyleData.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
// Space and the control characters 9 to 13, tab and line feed among them. A non-breaking space
// counts as part of a word, so it never allows a line break.
bool isWhitespace(juce::juce_wchar c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Falls back to the current colour when obj is no object or lacks the key. The mask accepts signed
// and unsigned spellings of the same ARGB value: 4281545523 and -13421773 both give 0xff333333.
juce::Colour colourOr(const juce::var& obj, const char* key, juce::Colour current)
{
    if (auto* o = obj.getDynamicObject())
        if (o->hasProperty(key))
            return juce::Colour(static_cast<juce::uint32>((juce::int64) o->getProperty(key) & 0xFFFFFFFF));

    return current;
}

// Only a missing key gives the current value; a key that is present with an empty value returns
// that value.
juce::var propertyOr(const juce::var& obj, const char* key, const juce::var& current)
{
    if (auto* o = obj.getDynamicObject())
        if (o->hasProperty(key))
            return o->getProperty(key);

    return current;
}

juce::Rectangle<float> boundsOf(const juce::GlyphArrangement& glyphs)
{
    // The first flag keeps the default rectangle at the origin out of the union, which would
    // otherwise stretch the bounds to 0,0. Without a glyph of any size the result is that empty
    // rectangle.
    juce::Rectangle<float> r;
    bool first = true;

    for (auto& glyph : glyphs)
    {
        auto b = glyph.getBounds();

        if (b.getWidth() == 0.0f || b.getHeight() == 0.0f)
            continue;

        r = first ? b : r.getUnion(b);
        first = false;
    }

    return r;
}
} // namespace

namespace
{
// Every element and layout holds a style: copies of two shared fonts cost a reference count
// each, making them anew a typeface lookup.
const juce::Font& defaultTextFont()
{
    // Built on the first call rather than at program start, then shared by later default styles.
    static const juce::Font f = BuiltInTypefaces::sansRegular.withHeight(13.0f);
    return f;
}

const juce::Font& defaultBoldFont()
{
    static const juce::Font f(14.0f);
    return f;
}
} // namespace

MarkdownStyleData::MarkdownStyleData() : font(defaultTextFont()), boldFont(defaultBoldFont()) {}

// Replaces five colours; the others, such as the table and code backgrounds, keep their defaults.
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

// The special bold font comes back at its own height, while the derived one follows fontSize.
juce::Font MarkdownStyleData::getBoldFont() const
{
    if (useSpecialBoldFont)
        return boldFont;

    return getBoldFontVariant(font.withHeight(fontSize));
}

juce::var MarkdownStyleData::writeToObject() const
{
    auto* o = new juce::DynamicObject();
    // The var takes the reference that keeps the new object alive, so it is made before anything
    // else happens to o.
    juce::var result(o);
    // Widened to 64 bits so that an opaque colour is stored as a positive number instead of
    // overflowing a signed 32-bit one.
    auto colour = [](juce::Colour c) { return juce::var((juce::int64) c.getARGB()); };

    // Fonts are stored by typeface name only; their heights are not written, just fontSize.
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

bool MarkdownStyleData::readFromObject(const juce::var& obj, const std::function<juce::Font(const juce::String&)>& fontLoader)
{
    // Both names are worked out before any member changes: the fallback bold name depends on the
    // old font, the old size and the old useSpecialBoldFont.
    const auto fontName = propertyOr(obj, "Font", font.getTypefaceName()).toString();
    const auto boldFontName = propertyOr(obj, "BoldFont", getBoldFont().getTypefaceName()).toString();
    useSpecialBoldFont = (bool) propertyOr(obj, "UseSpecialBoldFont", useSpecialBoldFont);
    fontSize = (float) (double) propertyOr(obj, "FontSize", (double) fontSize);

    // Catches zero, negative, infinite and NaN sizes, and also text that is no number, which
    // converts to 0.
    if (! std::isfinite(fontSize) || fontSize <= 0.0f)
        fontSize = 18.0f;

    // The loader is called for both names even when the object has neither, so it must hold a
    // callable function.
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

// Tests run from the most specific case down. A font already bold returns untouched; the two known
// families are swapped for a font made from the height alone, which drops an underline or italic,
// so an underline that marks a link has to be set after this call.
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

// Decides by family name, whatever the height or style; the layout uses it to pick the code colour
// and background.
bool isMarkdownCodeFont(const juce::Font& f)
{
    const auto& name = f.getTypefaceName();
    return name == "Consolas" || name == PlatformFonts::monospaceFamily;
}

bool isClosingCharacter(juce::juce_wchar c)
{
    return c == '"' || c == ')' || c == '}' || c == ']' || c == '>';
}

//==============================================================================
MarkdownTextLayout::MarkdownTextLayout(const juce::AttributedString& text, float width, bool forceNormalText)
{
    // A width of exactly zero leaves the layout empty, with a total height of 0.
    if (width == 0.0f)
        return;

    const auto& all = text.getText();
    auto runStart = all.getCharPointer();
    int charIndex = 0;
    // y is a baseline, not a top edge: the first line sits on 0 and its glyphs reach into negative
    // y.
    float x = 0.0f, y = 0.0f;
    // Lives across runs, so a blank ending one run lets the next run's first word wrap. It is
    // cleared after each break, which keeps a word wider than the line from breaking again and
    // again: it overflows instead.
    bool canBreak = false;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    std::vector<juce::juce_wchar> chars;
    std::vector<int> wordEnds;

    for (int r = 0; r < text.getNumAttributes(); ++r)
    {
        const auto& attribute = text.getAttribute(r);
        const auto& f = attribute.font;
        const auto range = attribute.range;
        // A small gap before each run. It also puts the first glyph at 2, the same x that a line
        // break returns to.
        x += 2.0f;

        const bool isLink = f.isUnderlined();
        const bool isCode = isMarkdownCodeFont(f);
        juce::GlyphArrangement* target = &plainGlyphs;

        if (! forceNormalText)
        {
            if (isLink)
            {
                linkGlyphSets.add({});
                // Each link run has its own glyph set. The pointer goes into the array's storage
                // and holds only until the next add, so it must not outlive this run.
                target = &linkGlyphSets.getReference(linkGlyphSets.size() - 1);
            }
            else if (isCode)
                target = &codeGlyphs;
        }

        // Plain and code sets are shared between runs; this index limits the boxes below to the
        // glyphs of this run.
        const int firstGlyph = target->getNumGlyphs();

        // Runs follow each other: walking one pointer along them avoids counting from the start.
        while (charIndex < range.getStart() && ! runStart.isEmpty())
        {
            ++runStart;
            ++charIndex;
        }

        auto runEnd = runStart;

        for (int i = range.getStart(); i < range.getEnd() && ! runEnd.isEmpty(); ++i)
            ++runEnd;

        const juce::String runText(runStart, runEnd);
        runStart = runEnd;
        charIndex = range.getEnd();

        if (runText.isNotEmpty())
        {
            glyphs.clearQuick();
            offsets.clearQuick();
            f.getGlyphPositions(runText, glyphs, offsets);

            chars.clear();
            for (auto p = runText.getCharPointer(); ! p.isEmpty();)
                chars.push_back(p.getAndAdvance());

            // Where the word under each character ends: the rest of a word is measured from
            // the glyph offsets instead of laying the word out again at every character.
            const int n = juce::jmin((int) chars.size(), glyphs.size());
            // Filled backwards: "ab cd" gives 2, 2, 2, 5, 5, with a last entry of 5. A word's end
            // is known only within its run, so a word that changes style midway may wrap at the
            // change.
            wordEnds.assign((size_t) n + 1, n);

            for (int k = n - 1; k >= 0; --k)
                wordEnds[(size_t) k] = isWhitespace(chars[(size_t) k]) ? k : wordEnds[(size_t) k + 1];

            for (int k = 0; k < n; ++k)
            {
                const auto c = chars[(size_t) k];

                if (isWhitespace(c))
                    canBreak = true;

                const auto glyphWidth = offsets[k + 1] - offsets[k];
                const auto wordWidth = offsets[wordEnds[(size_t) k]] - offsets[k];

                // With glyphs 10 wide, the "c" of "ab cd" starts at x = 32 and its word needs 20:
                // at width 50, 52 exceeds 51 and the word wraps. Along a word x grows as the
                // remaining width shrinks, so the sum stays the same, and the extra 1 absorbs
                // rounding. A line feed is whitespace, so it always gets here with canBreak set.
                if (canBreak && (x + wordWidth > width + 1.0f || c == '\n'))
                {
                    y += f.getHeight() * 1.5f;
                    x = 2.0f;
                    canBreak = false;

                    // The line feed gets no glyph, so after it glyph indexes lag behind character
                    // indexes.
                    if (c == '\n')
                        continue;
                }

                target->addGlyph(juce::PositionedGlyph(f, c, glyphs[k], x, y, glyphWidth, isWhitespace(c)));
                x += glyphWidth;
            }
        }

        // A link's area is the bounds of its glyphs; code backgrounds are one box per line of a
        // run. Both grow by one comparison per glyph: merging every glyph's box into a
        // RectangleList costs far more than linear time (and never ends on some layouts).
        juce::Rectangle<float> linkBounds;
        bool hasLinkBox = false;
        const auto ascent = f.getAscent();
        const auto height = juce::jmax(f.getHeight(), 0.0f);

        for (int i = firstGlyph; i < target->getNumGlyphs(); ++i)
        {
            const auto& glyph = target->getGlyph(i);
            const juce::Rectangle<float> box(glyph.getLeft() - 2.0f, glyph.getBaselineY() - ascent,
                                             juce::jmax(glyph.getRight() - glyph.getLeft() + 4.0f, 0.0f), height);

            if (isLink)
            {
                linkBounds = hasLinkBox ? linkBounds.getUnion(box) : box;
                hasLinkBox = true;
            }

            // Not an else: a link in the code font gets a code box as well as its link area.
            if (isCode)
                addToLineBoxes(codeBackgrounds, box);
        }

        if (isLink)
        {
            // Added even for a run without glyphs, so both arrays keep the same order and length.
            // A link wrapped over two lines has one rectangle around both.
            linkBackgrounds.add(linkBounds);
            linkAreas.add({ linkBounds, range });
        }
    }
}

// Compares with the last box only, so boxes must arrive in reading order. Glyphs at 10 to 18 and
// 18 to 26 arrive padded as 8 to 20 and 16 to 28 and merge into 8 to 28. Exact comparison of y and
// height works because glyphs of one font on one line compute them from the same values.
void MarkdownTextLayout::addToLineBoxes(juce::Array<juce::Rectangle<float>>& boxes, juce::Rectangle<float> box)
{
    if (! boxes.isEmpty())
    {
        auto& last = boxes.getReference(boxes.size() - 1);

        if (last.getY() == box.getY() && last.getHeight() == box.getHeight() && box.getX() <= last.getRight()
            && box.getRight() >= last.getX())
        {
            last = last.getUnion(box);
            return;
        }
    }

    boxes.add(box);
}

// Indexes plainGlyphs directly, so the range matches the text only in a layout made with
// forceNormalText, and with line feeds left out of the count: in "a\nb" the b is glyph 1. Parts of
// the range outside the glyphs are ignored.
juce::Rectangle<float> MarkdownTextLayout::getGlyphBounds(juce::Range<int> characters) const
{
    juce::Rectangle<float> r;
    bool first = true;

    for (int i = juce::jmax(0, characters.getStart()); i < juce::jmin(characters.getEnd(), plainGlyphs.getNumGlyphs()); ++i)
    {
        const auto b = const_cast<juce::GlyphArrangement&>(plainGlyphs).getGlyph(i).getBounds();
        r = first ? b : r.getUnion(b);
        first = false;
    }

    return r;
}

// Measures from position to the end of the word, so a position inside a word gives the rest of it.
// The position must lie between 0 and the text's length, as the pointer moves there without
// checking for the end.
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
    // Starting at 0 keeps the first baseline in the range. With height 20 and ascent 16, two lines
    // have baselines 0 and 30, reach from -16 to 34 and measure 50. Measure before shiftY: moved
    // down by 100, the span would still begin at 0.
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

// Backgrounds go first so that the text stays on top. Colours are read from styleData here, so a
// colour change needs no new layout, while a font change does.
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
    // Works on a copy because shifting moves the link areas too; this layout keeps its
    // coordinates, at the cost of copying the glyphs on each call.
    auto copy = *this;
    copy.shiftY(offset.y);
    copy.shiftX(offset.x);
    copy.draw(g);
}

void MarkdownTextLayout::shiftX(float dx)
{
    // A count of -1 means up to the last glyph.
    plainGlyphs.moveRangeOfGlyphs(0, -1, dx, 0.0f);
    codeGlyphs.moveRangeOfGlyphs(0, -1, dx, 0.0f);

    for (auto& set : linkGlyphSets)
        set.moveRangeOfGlyphs(0, -1, dx, 0.0f);

    for (auto* boxes : { &codeBackgrounds, &linkBackgrounds })
        for (auto& r : *boxes)
            r.translate(dx, 0.0f);

    // The areas used to find a link move with its glyphs, or positions would be matched against
    // the old place.
    for (auto& l : linkAreas)
        l.area.translate(dx, 0.0f);
}

void MarkdownTextLayout::shiftY(float dy)
{
    plainGlyphs.moveRangeOfGlyphs(0, -1, 0.0f, dy);
    codeGlyphs.moveRangeOfGlyphs(0, -1, 0.0f, dy);

    for (auto& set : linkGlyphSets)
        set.moveRangeOfGlyphs(0, -1, 0.0f, dy);

    for (auto* boxes : { &codeBackgrounds, &linkBackgrounds })
        for (auto& r : *boxes)
            r.translate(0.0f, dy);

    for (auto& l : linkAreas)
        l.area.translate(0.0f, dy);
}
} // namespace mivo

/*
 * Caches the layout of a text document row by row. getEntry makes a row from the source on first
 * use, and ensureValid works out its wrapping, columns and height; the glyphs of an unwrapped row
 * wait until buildGlyphs, which also drops those of rows built longest ago. applyTokens stores a
 * type per character, and the glyph getters match glyph i to token i, shift the glyph into place
 * and clip it. While cacheEntries is set, a row already laid out keeps its results when font,
 * characterRectangle or maxLineWidth change, so invalidate must follow such a change.
 */
#include "code_editor/document/GlyphArrangementArray.h"

namespace mcl
{
namespace
{
juce::String withoutLineEnd(const juce::String& text)
{
    return text.trimCharactersAtEnd("\r\n");
}
} // namespace

// A tab moves on even from a multiple of 4: from column 5 to 8, and from 4 also to 8. The text a,
// tab, b therefore takes 5 columns. A negative numCharacters counts the whole text.
int GlyphArrangementArray::getDisplayColumns(const juce::String& text, int numCharacters)
{
    int column = 0;
    int index = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty() && (numCharacters < 0 || index < numCharacters); ++index)
    {
        if (p.getAndAdvance() == '\t')
            column = (column / 4 + 1) * 4;
        else
            ++column;
    }
    return column;
}

void GlyphArrangementArray::CharacterGlyphs::useFont(const juce::Font& f)
{
    if (f == font)
        return;
    font = f;
    known.fill(false);
}

bool GlyphArrangementArray::CharacterGlyphs::find(juce::juce_wchar c, int& glyph, float& unitAdvance)
{
    if (!juce::isPositiveAndBelow((int) c, 128))
        return false;
    if (!known[(size_t) c])
    {
        juce::Array<int> g;
        juce::Array<float> x;
        // The typeface returns one more offset than glyphs, for a font height of 1, so x[1] is
        // where a following glyph would start: the advance of this one.
        font.getTypefacePtr()->getGlyphPositions(juce::String::charToString(c), g, x);
        glyphs[(size_t) c] = g.isEmpty() ? 0 : g.getFirst();
        advances[(size_t) c] = x.size() > 1 ? x[1] : 0.0f;
        known[(size_t) c] = true;
    }
    glyph = glyphs[(size_t) c];
    unitAdvance = advances[(size_t) c];
    return true;
}

void GlyphArrangementArray::Entry::buildGlyphsIfNeeded(const juce::Font& f, CharacterGlyphs* characters)
{
    if (glyphsBuilt)
        return;
    // Has to come before the references below are taken, because it destroys the store they would
    // point into.
    clearGlyphs();
    auto& glyphs = this->glyphs();
    auto& numbers = glyphNumbers();
    // One glyph per character, each at its display column, so that tabs line up on their stops.
    bool built = false;
    if (characters != nullptr && cell.getWidth() > 0.0f && f.getExtraKerningFactor() == 0.0f)
    {
        // What addLineOfText and the move onto the grid below give, without laying the text out again: the same
        // sums of advances, scaled as the font scales them, and the same move to the column.
        characters->useFont(f);
        const float scale = f.getHeight() * f.getHorizontalScale();
        float unitX = 0.0f, x = 0.0f;
        int column = 0;
        built = true;
        for (auto t = text.getCharPointer(); !t.isEmpty();)
        {
            const auto c = t.getAndAdvance();
            const auto shown = c == '\t' ? (juce::juce_wchar) ' ' : c;
            int glyph = 0;
            float advance = 0.0f;
            // One character outside ASCII discards what was built so far and sends the whole row
            // down the slower path. The glyph numbers then stay empty, which makes
            // addPlacedGlyphsByToken refuse the row.
            if (!characters->find(shown, glyph, advance))
            {
                built = false;
                glyphs.clear();
                numbers.clear();
                break;
            }
            unitX += advance;
            const float nextX = unitX * scale;
            const float cellX = (float) column * cell.getWidth();
            // The text a, tab, b with cells 8 wide puts its glyphs at 0, 8 and 32: the tab is a
            // blank at column 1, and the next column is 4. The term x + (cellX - x) repeats the
            // float arithmetic of moveBy in the slower path, so shortening it to cellX could
            // change the last bits.
            glyphs.addGlyph(juce::PositionedGlyph(f, shown, glyph, x + (cellX - x), 0.0f, nextX - x, juce::CharacterFunctions::isWhitespace(shown)));
            numbers.add(glyph);
            x = nextX;
            column = c == '\t' ? (column / 4 + 1) * 4 : column + 1;
        }
    }
    if (!built)
    {
        glyphs.addLineOfText(f, text.replaceCharacter('\t', ' '), 0.0f, 0.0f);
        // Glyphs and characters pair up only when their counts agree; a ligature, for one, breaks
        // that, and the row then keeps the typeface's own spacing.
        if (cell.getWidth() > 0.0f && glyphs.getNumGlyphs() == text.length())
        {
            int column = 0;
            auto c = text.getCharPointer();
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            {
                auto& glyph = glyphs.getGlyph(i);
                glyph.moveBy((float) column * cell.getWidth() - glyph.getLeft(), 0.0f);
                column = c.getAndAdvance() == '\t' ? (column / 4 + 1) * 4 : column + 1;
            }
        }
    }
    getGlyphStore().trailingSpaceIsPlain = true;
    glyphsBuilt = true;
}

// Returns the display line in x and the column in y. An unwrapped row ignores the mode: an index
// past its end gives the column after the last character.
juce::Point<int> GlyphArrangementArray::Entry::getPositionInLine(int index, PastEndMode mode) const
{
    if (!isWrapped)
        return {0, getDisplayColumns(text, index)};
    if (juce::isPositiveAndBelow(index, positions.size()))
        return positions[index];
    if (charactersPerLine.isEmpty())
        return {0, 0};
    const int lastLine = charactersPerLine.size() - 1;
    switch (mode)
    {
    case PastEndMode::nextRowStart:
        return {charactersPerLine.size(), 0};
    case PastEndMode::lastCharacter:
        return {lastLine, juce::jmax(0, charactersPerLine[lastLine] - 1)};
    case PastEndMode::afterLastCharacter:
    {
        // A tab as the last character fills up to its stop: a column of 5 becomes (5 + 3) / 4 * 4
        // = 8, and 8 stays 8.
        int column = charactersPerLine[lastLine];
        if (index > 0 && text[index - 1] == '\t')
            column = (column + 3) / 4 * 4;
        return {lastLine, column};
    }
    case PastEndMode::origin:
    default:
        return {0, 0};
    }
}

juce::Array<juce::Line<float>> GlyphArrangementArray::Entry::getUnderlines(juce::Range<int> columns, bool createForEmptyText) const
{
    juce::Array<juce::Line<float>> result;
    if (text.isEmpty() && createForEmptyText)
    {
        result.add({0.0f, 0.0f, (cell.getX() + cell.getWidth()) * 0.5f, 0.0f});
        return result;
    }
    if (isWrapped)
    {
        std::map<int, juce::Range<int>> perLine;
        for (int i = columns.getStart(); i < columns.getEnd(); ++i)
        {
            auto p = juce::isPositiveAndBelow(i, positions.size()) ? positions[i]
                                                                   : (positions.isEmpty() ? juce::Point<int>() : positions.getLast());
            auto it = perLine.find(p.x);
            if (it == perLine.end())
                perLine[p.x] = {p.y, p.y};
            else
                it->second = it->second.getUnionWith(juce::Range<int>(p.y, p.y));
        }
        for (auto& [line, range] : perLine)
        {
            const float y = (float) line * cell.getHeight() + cell.getY();
            result.add({(float) range.getStart() * cell.getWidth() + cell.getX(), y,
                        (float) range.getEnd() * cell.getWidth() + cell.getX() + cell.getWidth(), y});
        }
        return result;
    }
    const float x0 = (float) getDisplayColumns(text, columns.getStart()) * cell.getWidth();
    const float x1 = (float) getDisplayColumns(text, columns.getEnd()) * cell.getWidth();
    result.add({x0, 0.0f, x1, 0.0f});
    return result;
}

bool GlyphArrangementArray::Entry::isBookmarkText(const juce::String& text)
{
    const auto t = text.trimStart().trimCharactersAtEnd("\r\n");
    return t.getNumBytesAsUTF8() > 3 && t.startsWith("//!");
}

const juce::String& GlyphArrangementArray::operator[](int row) const
{
    static const juce::String empty;
    if (auto* e = getEntry(row))
        return e->text;
    return empty;
}

GlyphArrangementArray::Entry* GlyphArrangementArray::getEntry(int row) const
{
    if (auto* e = lines.getObjectPointer(row))
        return e;
    if (source == nullptr || !juce::isPositiveAndBelow(row, lines.size()))
        return nullptr;
    // The entry must be in its slot first, since ensureValid looks it up by row.
    lines.set(row, createEntry(source->getLine(row)));
    const_cast<GlyphArrangementArray*>(this)->ensureValid(row);
    return lines.getObjectPointer(row);
}

void GlyphArrangementArray::buildGlyphs(Entry& e)
{
    if (e.glyphsBuilt)
        return;
    e.buildGlyphsIfNeeded(font, &characterGlyphs);
    // The stamp ties a queue item to one build. If a row is built as 1 and again as 9, the item
    // with 1 is popped without effect and the one with 9 decides when its glyphs go. The queue
    // holds counted references, so an entry already removed from `lines` is still valid here.
    e.buildStamp = ++builds;
    rowsWithGlyphs.push_back({&e, e.buildStamp});
    // The row just built is spared even with a limit of 0, as the caller is about to read its
    // glyphs.
    while ((int) rowsWithGlyphs.size() > maxRowsWithGlyphs)
    {
        auto& [old, stamp] = rowsWithGlyphs.front();
        // A row laid out again since, or wrapped (whose glyphs its layout makes), keeps them.
        if (old->buildStamp == stamp && !old->isWrapped && old != &e)
        {
            old->clearGlyphs();
            old->glyphsBuilt = false;
        }
        rowsWithGlyphs.pop_front();
    }
}

int GlyphArrangementArray::getNumRowsWithGlyphs() const
{
    int n = 0;
    for (const auto& [e, stamp] : rowsWithGlyphs)
        n += e->buildStamp == stamp && e->glyphsBuilt && !e->isWrapped ? 1 : 0;
    return n;
}

void GlyphArrangementArray::resetToSource()
{
    lines.clear();
    rowsWithGlyphs.clear();
    const int n = source != nullptr ? juce::jmax(1, source->getNumLines()) : 0;
    lines.ensureStorageAllocated(n);
    for (int i = 0; i < n; ++i)
        lines.add(nullptr);
}

float GlyphArrangementArray::getRowHeight(int row) const
{
    if (lines.getObjectPointer(row) == nullptr && !isWrapping() && juce::isPositiveAndBelow(row, lines.size()))
        return font.getHeight();
    if (auto* e = getEntry(row))
    {
        const_cast<GlyphArrangementArray*>(this)->ensureValid(row);
        return e->height;
    }
    return font.getHeight();
}

int GlyphArrangementArray::getWidestDisplayColumns(int row) const
{
    if (auto* e = lines.getObjectPointer(row))
    {
        int widest = 0;
        for (auto n : e->charactersPerLine)
            widest = juce::jmax(widest, n);
        return widest;
    }
    if (source == nullptr || !juce::isPositiveAndBelow(row, lines.size()))
        return 0;
    // Where a line breaks is known only after layout, so the row is made here; the nested call
    // then finds the entry and takes the first branch.
    if (isWrapping())
        return getEntry(row) != nullptr ? getWidestDisplayColumns(row) : 0;
    // The line end adds no column: count up to the first break.
    // On the UTF-8 bytes: every byte that does not continue a sequence starts a character.
    const auto text = source->getLine(row);
    int column = 0;
    for (auto* p = text.toRawUTF8(); *p != 0 && *p != '\n' && *p != '\r'; ++p)
    {
        const auto b = static_cast<unsigned char>(*p);
        if (b == '\t')
            column = (column / 4 + 1) * 4;
        else if ((b & 0xC0) != 0x80)
            ++column;
    }
    return column;
}

GlyphArrangementArray::Entry::Ptr GlyphArrangementArray::createEntry(const juce::String& text) const
{
    return new Entry(withoutLineEnd(text), maxLineWidth);
}

void GlyphArrangementArray::insert(int row, const juce::String& text)
{
    if (row >= lines.size())
        row = lines.size();
    lines.insert(juce::jmax(0, row), createEntry(text));
    ensureValid(juce::jmax(0, row));
}

void GlyphArrangementArray::set(int row, const juce::String& text)
{
    if (row < 0)
        return;
    // Past the end the text is appended directly after the last row, with no padding: set(10,
    // text) on 3 rows makes row 3.
    if (row >= lines.size())
    {
        lines.add(createEntry(text));
        row = lines.size() - 1;
    }
    else
        lines.set(row, createEntry(text));
    ensureValid(row);
}

void GlyphArrangementArray::removeRange(juce::Range<int> rows)
{
    lines.removeRange(rows.getStart(), rows.getLength());
}

void GlyphArrangementArray::invalidate(juce::Range<int> rows)
{
    if (rows.isEmpty())
        rows = {0, lines.size()};
    // The row at getEnd() is marked as well. Indexes past the last row give null, and rows not
    // made yet stay so.
    for (int i = rows.getStart(); i <= rows.getEnd(); ++i)
    {
        if (auto* e = lines[i].get())
        {
            e->dirty = true;
            e->tokensDirty = true;
        }
    }
    for (int i = 0; i < lines.size(); ++i)
        ensureValid(i);
}

void GlyphArrangementArray::ensureValid(int row)
{
    auto* e = lines.getObjectPointer(row);
    if (e == nullptr || !e->dirty)
        return;

    // Token types are stored once a zone is applied; until then every character reads as 0.
    if (!e->tokens.isEmpty())
        e->tokens.resize(e->text.length());
    e->clearGlyphs();
    e->positions.clearQuick();
    e->charactersPerLine.clearQuick();
    e->maxLineWidth = maxLineWidth;
    e->cell = characterRectangle;

    const int n = getDisplayColumns(e->text);
    const float charWidth = characterRectangle.getWidth();
    // A width of 400 with cells 8 wide holds 50 columns, so 50 columns fit and 51 wrap. A cell
    // without width counts as fitting, which keeps the division by charWidth in the wrapped branch
    // from meeting zero.
    const bool fits = maxLineWidth == -1 || charWidth <= 0.0f || juce::roundToInt((float) maxLineWidth / charWidth) >= n;

    if (fits)
    {
        e->isWrapped = false;
        e->charactersPerLine.add(n);
        e->glyphsBuilt = false;
    }
    else
    {
        // Line and column of each character come from where the glyphs land, so a wrapped row is
        // laid out right here and buildGlyphs leaves it alone.
        e->isWrapped = true;
        const auto area = (float) maxLineWidth;
        e->glyphs().addJustifiedText(font, e->text, 0.0f, 0.0f, area, juce::Justification::centredLeft, 0.0f);
        e->glyphsWithTrailingSpace().addJustifiedText(font, e->text + " ", 0.0f, 0.0f, area,
                                                    juce::Justification::centredLeft, 0.0f);
        const auto origin = e->glyphsWithTrailingSpace().getNumGlyphs() > 0
                                ? e->glyphsWithTrailingSpace().getBoundingBox(0, 1, true).getPosition()
                                : juce::Point<float>();
        const float lineHeight = juce::jmax(1.0f, characterRectangle.getHeight());
        for (int j = 0; j < e->glyphs().getNumGlyphs(); ++j)
        {
            const auto box = e->glyphs().getBoundingBox(j, 1, true);
            const int line = juce::roundToInt((box.getY() - origin.y) / lineHeight);
            const int column = juce::roundToInt((box.getX() - origin.x) / charWidth);
            e->positions.add({line, column});
            while (e->charactersPerLine.size() <= line)
                e->charactersPerLine.add(0);
            e->charactersPerLine.set(line, juce::jmax(e->charactersPerLine[line], column + 1));
        }
        if (e->charactersPerLine.isEmpty())
            e->charactersPerLine.add(0);
        e->glyphsBuilt = true;
    }
    // With caching off the row stays dirty, so each ensureValid lays it out anew.
    e->dirty = !cacheEntries;
    e->height = (float) e->charactersPerLine.size() * font.getHeight();
}

bool GlyphArrangementArray::hasToken(int row, int token) const
{
    if (auto* e = getEntry(row))
        return e->tokens.isEmpty() ? (token == 0 && e->text.isNotEmpty()) : e->tokens.contains(token);
    return false;
}

int GlyphArrangementArray::getToken(int row, int column, int defaultValue) const
{
    // The default is only for a row without an entry; a column out of range, or one with no token
    // stored, gives 0.
    if (auto* e = getEntry(row))
        return e->tokens[column];
    return defaultValue;
}

void GlyphArrangementArray::applyTokens(int row, Selection zone)
{
    auto* e = getEntry(row);
    if (e == nullptr)
        return;
    ensureValid(row);
    zone = zone.oriented();
    if (zone.head.x <= row && row <= zone.tail.x)
    {
        // A zone from row 2, column 4 to row 4, column 3 covers row 2 from column 4 on, all of row
        // 3, and columns 0 to 2 of row 4. The resize has to come before `to` is taken, or a middle
        // row with no tokens yet would read a size of 0 and get none.
        const int from = row == zone.head.x ? zone.head.y : 0;
        if (e->tokens.size() != e->text.length())
            e->tokens.resize(e->text.length());
        const int to = row == zone.tail.x ? zone.tail.y : e->tokens.size();
        for (int i = juce::jmax(0, from); i < juce::jmin(to, e->tokens.size()); ++i)
            e->tokens.set(i, zone.token);
    }
    e->tokensDirty = false;
}

void GlyphArrangementArray::clearTokens(int row)
{
    if (auto* e = getEntryIfMade(row))
    {
        ensureValid(row);
        e->tokens.fill(0);
    }
}

void GlyphArrangementArray::addGlyphsByToken(int row, float baselineY, juce::Range<float> clip, juce::GlyphArrangement* perToken,
                                             int numTokens)
{
    auto* e = getEntry(row);
    if (e == nullptr)
        return;
    // Order matters: ensureValid discards the glyphs of a dirty row, and buildGlyphs then makes
    // them again unless the row wraps.
    ensureValid(row);
    buildGlyphs(*e);
    auto& source = e->glyphs();
    const int numTokensStored = e->tokens.size();
    for (int i = 0; i < source.getNumGlyphs(); ++i)
    {
        const int token = i < numTokensStored ? e->tokens.getUnchecked(i) : 0; // an unstored token reads as 0
        if (!juce::isPositiveAndBelow(token, numTokens))
            continue;
        auto glyph = source.getGlyph(i);
        glyph.moveBy(textLeft, baselineY);
        // Compared after the move, in document coordinates, and partly visible glyphs stay: with a
        // clip of 100 to 200, one from 95 to 103 is kept and one from 90 to 98 is skipped.
        if (!clip.isEmpty() && (glyph.getRight() < clip.getStart() || glyph.getLeft() > clip.getEnd()))
            continue;
        perToken[token].addGlyph(glyph);
    }
}

bool GlyphArrangementArray::addPlacedGlyphsByToken(int row, float baselineY, juce::Range<float> clip,
                                                   std::vector<PlacedGlyph>* perToken, int numTokens)
{
    auto* e = getEntry(row);
    if (e == nullptr)
        return true;
    ensureValid(row);
    buildGlyphs(*e);
    auto& source = e->glyphs();
    const auto& numbers = e->glyphNumbers();
    // Numbers are missing for wrapped rows and those built on the slower path, which
    // addGlyphsByToken can still deliver. An empty row has neither glyphs nor numbers and passes.
    if (numbers.size() != source.getNumGlyphs())
        return false;
    const int numTokensStored = e->tokens.size();
    for (int i = 0; i < source.getNumGlyphs(); ++i)
    {
        const int token = i < numTokensStored ? e->tokens.getUnchecked(i) : 0; // an unstored token reads as 0
        if (!juce::isPositiveAndBelow(token, numTokens) || source.getGlyph(i).isWhitespace())
            continue;
        auto glyph = source.getGlyph(i);
        glyph.moveBy(textLeft, baselineY);
        if (!clip.isEmpty() && (glyph.getRight() < clip.getStart() || glyph.getLeft() > clip.getEnd()))
            continue;
        perToken[token].push_back({numbers.getUnchecked(i), glyph.getLeft(), glyph.getBaselineY()});
    }
    return true;
}

juce::GlyphArrangement GlyphArrangementArray::getGlyphs(int row, float baselineY, int token, juce::Range<float> clip,
                                                        bool withTrailingSpace)
{
    juce::GlyphArrangement result;
    auto* e = getEntry(row);
    if (e == nullptr)
    {
        if (withTrailingSpace)
            result.addLineOfText(font, " ", textLeft, baselineY);
        return result;
    }
    ensureValid(row);
    buildGlyphs(*e);
    auto& source = withTrailingSpace ? e->glyphsWithTrailingSpace() : e->glyphs();
    for (int i = 0; i < source.getNumGlyphs(); ++i)
    {
        // A token of -1 takes every type. The blank after a wrapped row has an index past the
        // stored tokens, so it counts as type 0.
        if (token != -1 && e->tokens[i] != token) // an unstored token reads as 0
            continue;
        auto glyph = source.getGlyph(i);
        glyph.moveBy(textLeft, baselineY);
        if (!clip.isEmpty() && (glyph.getRight() < clip.getStart() || glyph.getLeft() > clip.getEnd()))
            continue;
        result.addGlyph(glyph);
    }
    return result;
}
} // namespace mcl

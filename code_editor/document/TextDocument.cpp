/*
 * Mirrors a juce::CodeDocument as laid-out rows and answers questions about geometry, hit testing
 * and caret movement on them. Edits arrive in codeChanged, which works out the affected rows, and
 * rowsChanged then patches the row cache, the widest row and the table of row tops. Drawing and
 * hit testing read that table, so a change of font, spacing or wrap width has to go through
 * invalidate to rebuild it. Selections are replaced as whole lists, through the selection undo
 * manager if there is one, and listeners are told afterwards. Vertical moves share a remembered
 * display column, which horizontal moves and new selection lists reset to -1.
 */
#include "code_editor/document/TextDocument.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

#include <cwctype>

namespace mcl
{
namespace
{
bool isSpace(juce::juce_wchar c)
{
    return std::iswspace((wint_t) c) != 0;
}

bool isAlnum(juce::juce_wchar c)
{
    return std::iswalnum((wint_t) c) != 0;
}

// The 0 that getCharacter returns for a negative position matches no set, so searches do not
// mistake it for a listed character.
bool isOneOf(juce::juce_wchar c, const char* chars)
{
    return c != 0 && juce::CharPointer_ASCII(chars).indexOf(c) >= 0;
}
} // namespace

// The old list is captured here, at construction, so the action has to be created while the
// document still holds the selections that undo should bring back.
TextDocument::SelectionAction::SelectionAction(TextDocument& d, juce::Array<Selection> s)
    : document(d), oldSelections(d.selections), newSelections(std::move(s))
{
}

bool TextDocument::SelectionAction::perform()
{
    // The remembered column belongs to the carets being replaced. Keeping it would send the next
    // vertical move to a column of the old caret.
    document.cachedDisplayColumn = -1;
    document.selections = newSelections;
    document.sendSelectionChangeMessage();
    return true;
}

bool TextDocument::SelectionAction::undo()
{
    document.cachedDisplayColumn = -1;
    document.selections = oldSelections;
    document.sendSelectionChangeMessage();
    return true;
}

TextDocument::TextDocument(juce::CodeDocument& d) : CoallescatedCodeDocumentListener(d), doc(d)
{
    foldTree.addListener(this);
    // The editor's usual font, so that showing the document in an editor lays it out only once.
    font = mivo::PlatformFonts::getCodeFont(15.0f);
    // The font and the character cell must be set before the rows are measured, because
    // rebuildRowPositions adds up heights that depend on both.
    lines.font = font;
    updateCharacterRectangle();
    lines.setSource(&doc);
    lines.resetToSource();
    rebuildRowPositions();
    // The list starts with one caret at (0, 0). codeChanged moves the caret along with edits only
    // while the list holds exactly one selection.
    selections.add({});
}

TextDocument::~TextDocument()
{
    foldTree.removeListener(this);
}

int TextDocument::getNumColumns(int row) const
{
    return lines[row].length();
}

juce::String TextDocument::getLine(int row) const
{
    return lines[row];
}

// The line break counts as a character one past the text: a row "ab" gives 'a', 'b' and '\n' for
// columns 0 to 2, and larger columns give '\n' as well. Negative rows or columns give 0, so
// callers may look at p.y - 1 or p.y - 2 without checking first.
juce::juce_wchar TextDocument::getCharacter(juce::Point<int> p) const
{
    if (p.x < 0 || p.y < 0)
        return 0;
    if (p == getEnd())
        return '\n';
    const auto& text = lines[p.x];
    if (p.y < text.length())
        return text[p.y];
    return '\n';
}

// Rows are joined with '\n' and the last row gets none, so (0, 1) to (1, 2) over the rows "abc"
// and "def" gives "bc\nde". Orienting first makes the result independent of the direction of the
// selection.
juce::String TextDocument::getSelectionContent(Selection s) const
{
    s = s.oriented();
    if (s.isSingleRow())
        return lines[s.head.x].substring(s.head.y, s.tail.y);
    juce::String result = lines[s.head.x].substring(s.head.y) + "\n";
    for (int row = s.head.x + 1; row < s.tail.x; ++row)
        result << lines[row] << "\n";
    result << lines[s.tail.x].substring(0, s.tail.y);
    return result;
}

juce::Array<TextDocument::Bookmark> TextDocument::getBookmarks() const
{
    juce::Array<Bookmark> result;
    for (int row = 0; row < lines.size(); ++row)
    {
        // Unmade rows are read from the text without being laid out.
        const auto* e = lines.getEntryIfMade(row);
        const auto text = e != nullptr ? e->text : doc.getLine(row);
        if (GlyphArrangementArray::Entry::isBookmarkText(text))
            result.add({text.fromFirstOccurrenceOf("//!", false, false).trim(), row});
    }
    return result;
}

void TextDocument::setSelections(const juce::Array<Selection>& newSelections, bool useUndoManager)
{
    cachedDisplayColumn = -1;
    // The undo manager takes ownership of the action and runs its perform, which stores the list
    // and tells the listeners. That is why this branch does neither itself.
    if (useUndoManager && selectionUndoManager != nullptr)
        selectionUndoManager->perform(new SelectionAction(*this, newSelections));
    else
    {
        selections = newSelections;
        sendSelectionChangeMessage();
    }
}

// The direct path leaves the remembered display column as it is, unlike setSelections.
// juce::Array::set appends when the index lies past the end, so such an index adds a selection.
void TextDocument::setSelection(int index, Selection s, bool useUndoManager)
{
    if (useUndoManager && selectionUndoManager != nullptr)
    {
        auto copy = selections;
        copy.set(index, s);
        selectionUndoManager->perform(new SelectionAction(*this, copy));
    }
    else
        selections.set(index, s);
    sendSelectionChangeMessage();
}

void TextDocument::addSelection(Selection s)
{
    cachedDisplayColumn = -1;
    auto copy = selections;
    copy.add(s);
    if (selectionUndoManager != nullptr)
        selectionUndoManager->perform(new SelectionAction(*this, copy));
    else
    {
        selections = copy;
        sendSelectionChangeMessage();
    }
}

void TextDocument::sendSelectionChangeMessage() const
{
    // Walks a copy of the list, so a listener may add or remove listeners during its callback. The
    // weak references cover listeners that have been deleted, including those deleted by an
    // earlier callback in this loop.
    for (auto& l : juce::Array<juce::WeakReference<Selection::Listener>>(selectionListeners))
        if (auto* listener = l.get())
            listener->selectionChanged();
}

void TextDocument::setDisplayedLineRange(juce::Range<int> r)
{
    // An unchanged range returns without a message, which ends the loop when a listener answers by
    // setting the same range again. The new range is stored before the callbacks for the same
    // reason.
    if (r == displayedLineRange)
        return;
    displayedLineRange = r;
    for (auto& l : juce::Array<juce::WeakReference<Selection::Listener>>(selectionListeners))
        if (auto* listener = l.get())
            listener->displayedLineRangeChanged(r);
}

bool TextDocument::jumpToLine(int lineNumber, bool justScroll)
{
    if (lineNumber < 0)
        return false;
    const int n = displayedLineRange.getLength();
    if (justScroll)
    {
        setDisplayedLineRange(juce::Range<int>::withStartAndLength(lineNumber - n / 2, n));
        return true;
    }
    juce::Point<int> p(lineNumber, 0);
    navigate(p, Target::character, Direction::backwardCol);
    navigate(p, Target::lineStart, Direction::backwardCol);
    setDisplayedLineRange(juce::Range<int>::withStartAndLength(lineNumber - (n / 2 + 4), n));
    cachedDisplayColumn = -1;
    juce::Array<Selection> caret;
    caret.add(Selection(p));
    if (selectionUndoManager != nullptr)
        selectionUndoManager->perform(new SelectionAction(*this, caret));
    else
        setSelections(caret, false);
    return true;
}

void TextDocument::setFont(juce::Font f)
{
    if (f == font)
        return;
    font = f;
    lines.font = f;
    // The cell has to be measured with the new font before invalidate, since rebuildRowPositions
    // takes the extra line spacing from its height.
    updateCharacterRectangle();
    invalidate({});
}

void TextDocument::setLineSpacing(float spacing)
{
    lineSpacing = spacing;
    invalidate({});
}

void TextDocument::updateCharacterRectangle()
{
    // The width of one space serves as the cell width for whole rows, so column arithmetic relies
    // on a monospaced font.
    lines.characterRectangle = {0.0f, 0.0f, font.getStringWidthFloat(" "), font.getHeight()};
}

int TextDocument::getNumLinesForRow(int row) const
{
    if (!juce::isPositiveAndBelow(row, lines.size()))
        return 1;
    // The count is derived from the laid-out height: 60 pixels with a font height of 20 make 3
    // display lines. Rounding absorbs small float differences, and the minimum of 1 keeps a row of
    // no height usable for navigation.
    return juce::jmax(1, juce::roundToInt(lines.getRowHeight(row) / font.getHeight()));
}

float TextDocument::getVerticalPosition(int row, Metric m) const
{
    const int count = lines.size();
    // Rows past the end take the place of the last row, and a negative row or an empty table gives
    // 0. Callers can thus ask for the position just after the text without a range check.
    row = juce::jmin(row, count - 1);
    const float y = rowPositions.isEmpty() || row < 0 ? 0.0f : rowPositions[row];
    const float gap = getGap();
    switch (m)
    {
    case Metric::top:
        return y;
    case Metric::textTop:
        return y + gap;
    case Metric::baseline:
        return y + gap + font.getAscent();
    case Metric::bottom:
        if (juce::isPositiveAndBelow(row, count))
            return y + gap + lines.getRowHeight(row);
        return y + gap + lines.characterRectangle.getHeight();
    }
    return 0.0f;
}

juce::Rectangle<float> TextDocument::getBounds() const
{
    // An empty rectangle marks the cache as stale. The scan over the rows is a second, separate
    // cache: a widestRowColumns of -1 asks for it, while rowsChanged keeps the value up to date on
    // insertions, so typing does not measure each row again.
    if (cachedBounds.getWidth() <= 0.0f || cachedBounds.getHeight() <= 0.0f)
    {
        if (widestRowColumns < 0)
        {
            widestRowColumns = 0;
            for (int row = 0; row < lines.size(); ++row)
                widestRowColumns = juce::jmax(widestRowColumns, getWidestDisplayLine(row));
        }
        const int widest = widestRowColumns;
        const int last = lines.size() - 1;
        const float lastHeight = last >= 0 ? lines.getRowHeight(last) : lines.characterRectangle.getHeight();
        // Uses the top of the last row, not the last table entry, which holds the total height of
        // the rows.
        const float lastTop = rowPositions.isEmpty() ? 0.0f : rowPositions[juce::jmax(0, last)];
        cachedBounds = {0.0f, 0.0f, (float) widest * lines.characterRectangle.getWidth() + GlyphArrangementArray::textLeft,
                        lastTop + getGap() + lastHeight};
    }
    return cachedBounds;
}

int TextDocument::getWidestDisplayLine(int row) const
{
    return lines.getWidestDisplayColumns(row);
}

juce::Rectangle<float> TextDocument::getGlyphBounds(juce::Point<int> p, PastEndMode mode) const
{
    const int row = juce::jlimit(0, juce::jmax(0, lines.size() - 1), p.x);
    // The column may equal the row length, which gives the cell of the line break. This is where a
    // caret at the end of the row is drawn.
    const int column = juce::jlimit(0, getNumColumns(row), p.y);
    const auto list = getBoundsOnRow(row, {column, column + 1}, mode);
    return list.isEmpty() ? juce::Rectangle<float>() : list.getRectangle(0);
}

juce::Point<float> TextDocument::getPosition(juce::Point<int> p) const
{
    return {getGlyphBounds(p, PastEndMode::afterLastCharacter).getX(), getVerticalPosition(p.x, Metric::baseline)};
}

// Returns the areas that a column range covers on one row. A row without an entry gets a single
// cell, an unwrapped row one rectangle computed from display columns, and a wrapped row one
// rectangle per display line or per character, merged at the end.
juce::RectangleList<float> TextDocument::getBoundsOnRow(int row, juce::Range<int> columns, PastEndMode mode) const
{
    juce::RectangleList<float> result;
    const float y0 = getVerticalPosition(row, Metric::top);
    const float h = getRowHeight();
    if (row >= getNumRows() || lines.getEntry(row) == nullptr)
    {
        result.add({GlyphArrangementArray::textLeft, y0, lines.characterRectangle.getWidth(), h});
        return result;
    }
    // The layout has to be up to date before the entry is read, because the cell, the wrap flag
    // and the characters per line are taken from it.
    lines.ensureValid(row);
    auto* e = lines.getEntry(row);
    auto cell = e->cell;
    if (cell.getWidth() <= 0.0f || cell.getHeight() <= 0.0f)
        cell = {0.0f, 0.0f, font.getStringWidthFloat(" "), font.getHeight()};

    if (!e->isWrapped)
    {
        // Columns past the text (the selected line break) take one cell each.
        const int length = e->text.length();
        const auto displayColumn = [&](int c) {
            return GlyphArrangementArray::getDisplayColumns(e->text, c) + juce::jmax(0, c - length);
        };
        const int x0 = displayColumn(columns.getStart());
        const int x1 = displayColumn(columns.getEnd());
        // An empty range such as 5 to 5 still gets the width of one cell, so a caret has a
        // rectangle to be placed by.
        const float w = x1 == x0 ? cell.getWidth() : (float) (x1 - x0) * cell.getWidth();
        result.add({GlyphArrangementArray::textLeft + (float) x0 * cell.getWidth(), y0, w, h});
        return result;
    }

    const int numCharacters = e->text.length();
    // A whole wrapped row needs only one rectangle per display line, which avoids placing its
    // characters one by one.
    if (columns.getStart() < 1 && columns.getEnd() == numCharacters && mode == PastEndMode::afterLastCharacter)
    {
        float y = y0;
        for (auto n : e->charactersPerLine)
        {
            result.add({GlyphArrangementArray::textLeft, y, (float) n * cell.getWidth(), h});
            y += h;
        }
        return result;
    }
    const int lastLine = e->charactersPerLine.size() - 1;
    for (int i = columns.getStart(); i < columns.getEnd(); ++i)
    {
        const auto pos = e->getPositionInLine(i, mode);
        // A tab reaches to the next multiple of four columns within its display line: at column 6
        // it is 4 - 2 = 2 cells wide.
        const float w = e->text[i] == '\t' ? (float) (4 - pos.y % 4) * cell.getWidth() : cell.getWidth();
        float height = cell.getHeight();
        // Only the last display line takes the extra line spacing, so that the area reaches down
        // towards the next row. A font height of 20 with a spacing of 1.2 adds 4 pixels.
        if (pos.x == lastLine)
            height += juce::jmax(0.0f, font.getHeight() * (lineSpacing - 1.0f));
        result.add({cell.getX() + GlyphArrangementArray::textLeft + (float) pos.y * cell.getWidth(), y0 + cell.getY() + (float) pos.x * cell.getHeight(), w, height});
    }
    result.consolidate();
    return result;
}

juce::RectangleList<float> TextDocument::getSelectionRegion(Selection s, juce::Rectangle<float> clip) const
{
    s = s.oriented();
    if (s.isSingleRow())
        return getBoundsOnRow(s.head.x, {s.head.y, juce::jmax(s.head.y, s.tail.y)}, PastEndMode::afterLastCharacter);

    juce::RectangleList<float> result;
    for (int row = s.head.x; row <= s.tail.x; ++row)
    {
        // An empty clip means no clipping. Otherwise rows outside its vertical band are skipped
        // before their columns are measured, which matters for long selections.
        if (!clip.isEmpty())
        {
            const auto band = juce::Range<float>(getVerticalPosition(row, Metric::top), getVerticalPosition(row, Metric::bottom));
            if (!band.intersects({clip.getY(), clip.getBottom()}))
                continue;
        }
        // A selection that ends at column 0 covers no character of that row. Without this test
        // getBoundsOnRow would widen the empty range to one cell and the row would look selected.
        if (row == s.tail.x && s.tail.y == 0)
            continue;
        const int length = getNumColumns(row);
        juce::Range<int> columns;
        if (row == s.head.x)
            columns = {s.head.y, juce::jmax(s.head.y, length + 1)};
        else if (row == s.tail.x)
            columns = {0, s.tail.y};
        else
            columns = {0, length + 1};
        result.add(getBoundsOnRow(row, columns, PastEndMode::afterLastCharacter));
    }
    return result;
}

juce::Array<juce::Line<float>> TextDocument::getUnderlines(Selection s, Metric m) const
{
    juce::Array<juce::Line<float>> result;
    s = s.oriented();
    float offset = 0.0f;
    if (m == Metric::textTop || m == Metric::baseline)
        offset = (getRowHeight() + font.getHeight()) * 0.5f + 2.0f;
    else if (m == Metric::bottom)
        offset = getRowHeight();
    for (int row = s.head.x; row <= s.tail.x && row < getNumRows(); ++row)
    {
        if (isRowHidden(row))
            continue;
        lines.ensureValid(row);
        auto* e = lines.getEntry(row);
        const juce::Range<int> columns(row == s.head.x ? s.head.y : 0, row == s.tail.x ? s.tail.y : getNumColumns(row));
        const float dy = getVerticalPosition(row, Metric::top) + offset;
        for (auto l : e->getUnderlines(columns, !s.isSingular()))
            result.add({l.getStartX() + GlyphArrangementArray::textLeft, l.getStartY() + dy, l.getEndX() + GlyphArrangementArray::textLeft, l.getEndY() + dy});
    }
    return result;
}

juce::Point<int> TextDocument::findIndexNearestPosition(juce::Point<float> p) const
{
    const float charWidth = lines.characterRectangle.getWidth();
    // Half a cell is added so that the nearer boundary between two characters wins: 2.4 cells from
    // the text's left edge gives column 2, and 2.6 gives column 3. Points left of the text count
    // as column 0.
    const float x = juce::jmax(p.x + charWidth * 0.5f, GlyphArrangementArray::textLeft);
    const float d = (getRowHeight() - font.getHeight()) * 0.5f;
    const int numRows = lines.size();
    if (numRows == 0)
        return {0, 0};
    // The last table entry is the total height, so a point at or below it belongs to the end of
    // the text.
    if (!rowPositions.isEmpty() && p.y >= rowPositions.getLast())
        return {numRows - 1, getNumColumns(numRows - 1)};

    int found = -1;
    float g = d;
    for (int i = 0; i < numRows; ++i)
    {
        if (isRowHidden(i))
            continue;
        const float height = lines.getRowHeight(i);
        // Neighbouring bands overlap by d and the first match wins. With d = 2 and a height of 15
        // the first two bands are 0 to 19 and 17 to 36, so y = 18 still belongs to the first row.
        // Hidden rows take no band and do not move g.
        const juce::Range<float> band(g - d, juce::jmax(g + height + d, g - d));
        if (band.contains(p.y))
        {
            found = i;
            break;
        }
        g = band.getEnd();
    }
    if (found < 0)
        return {0, 0};

    auto* e = lines.getEntry(found);
    if (!e->isWrapped)
    {
        // Monospaced row on one display line: the column whose cell holds x.
        const int target = (int) std::floor((x - GlyphArrangementArray::textLeft) / juce::jmax(1.0f, charWidth));
        const int n = e->text.length();
        for (int c = 0; c < n; ++c)
            if (GlyphArrangementArray::getDisplayColumns(e->text, c + 1) > target)
                return {found, c};
        return {found, n};
    }
    // On a wrapped row x alone does not determine the column, so the glyph boxes are searched and
    // the glyph index serves as the column. The boxes grow by d above and below to close the gaps
    // left by line spacing. A miss gives the end of the row.
    const auto glyphs = const_cast<TextDocument*>(this)->getGlyphsForRow(found, {}, -1, true);
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (glyphs.getBoundingBox(i, 1, true).expanded(0.0f, d).contains(x, p.y))
            return {found, i};
    return {found, glyphs.getNumGlyphs()};
}

// Searches the sorted row tops by bisection. With tops 0, 20, 40, 60 and a total of 80, an area
// from 30 to 50 gives rows 1 and 2: the first top at or after 30 is row 2, and the row before it
// may still reach into the area. The result can hold a row more than needed but is not empty while
// there are rows.
juce::Range<int> TextDocument::getRangeOfRowsIntersecting(juce::Rectangle<float> area) const
{
    if (rowPositions.isEmpty())
        return {0, 1};
    // The table has one entry more than there are rows, the total height, which must not be taken
    // for a row.
    const int numRows = rowPositions.size() - 1;
    const float top = juce::jmax(0.0f, area.getY());
    const auto firstAbove = std::lower_bound(rowPositions.begin(), rowPositions.begin() + numRows, top);
    const int i = (int) (firstAbove - rowPositions.begin());
    const auto lastAbove = std::lower_bound(rowPositions.begin(), rowPositions.begin() + numRows, area.getBottom());
    const int c = (int) (lastAbove - rowPositions.begin()) - 1;
    return {juce::jmax(i - 1, 0), juce::jmin(numRows, juce::jmax(i, c) + 1)};
}

juce::GlyphArrangement TextDocument::getGlyphsForRow(int row, juce::Range<float> clip, int token, bool withTrailingSpace)
{
    return lines.getGlyphs(row, getVerticalPosition(row, Metric::baseline), token, clip, withTrailingSpace);
}

juce::GlyphArrangement TextDocument::findGlyphsIntersecting(juce::Rectangle<float> area, int token)
{
    juce::GlyphArrangement result;
    const auto rows = getRangeOfRowsIntersecting(area);
    const auto clip = lines.isWrapping() ? juce::Range<float>() : juce::Range<float>(area.getX(), area.getRight());
    for (int row = rows.getStart(); row < rows.getEnd(); ++row)
    {
        // A token of -1 switches the filter off. Any other value skips rows that do not hold it
        // before their glyphs are fetched.
        if (isRowHidden(row) || (token != -1 && !lines.hasToken(row, token)))
            continue;
        result.addGlyphArrangement(getGlyphsForRow(row, clip, token, false));
    }
    return result;
}

std::vector<juce::GlyphArrangement> TextDocument::findGlyphsByTokenIntersecting(juce::Rectangle<float> area, int numTokens)
{
    // There is one arrangement per token type, indexed by the token, and the rows are walked once
    // for all types. The vector must have numTokens entries because addGlyphsByToken gets a bare
    // pointer and that count.
    std::vector<juce::GlyphArrangement> result((size_t) juce::jmax(0, numTokens));
    const auto rows = getRangeOfRowsIntersecting(area);
    const auto clip = lines.isWrapping() ? juce::Range<float>() : juce::Range<float>(area.getX(), area.getRight());
    for (int row = rows.getStart(); row < rows.getEnd() && numTokens > 0; ++row)
        if (!isRowHidden(row))
            lines.addGlyphsByToken(row, getVerticalPosition(row, Metric::baseline), clip, result.data(), numTokens);
    return result;
}

const std::vector<std::vector<GlyphArrangementArray::PlacedGlyph>>*
TextDocument::findPlacedGlyphsByTokenIntersecting(juce::Rectangle<float> area, int numTokens)
{
    // Each type's list keeps its room from the last paint.
    placedGlyphs.resize((size_t) juce::jmax(0, numTokens));
    for (auto& list : placedGlyphs)
        list.clear();
    const auto rows = getRangeOfRowsIntersecting(area);
    const auto clip = lines.isWrapping() ? juce::Range<float>() : juce::Range<float>(area.getX(), area.getRight());
    for (int row = rows.getStart(); row < rows.getEnd() && numTokens > 0; ++row)
        if (!isRowHidden(row) && !lines.addPlacedGlyphsByToken(row, getVerticalPosition(row, Metric::baseline), clip, placedGlyphs.data(), numTokens))
            return nullptr;
    return &placedGlyphs;
}

juce::Array<TextDocument::RowInfo> TextDocument::findRowInfosIntersecting(juce::Rectangle<float> area) const
{
    juce::Array<RowInfo> result;
    const auto rows = getRangeOfRowsIntersecting(area);
    for (int row = rows.getStart(); row < rows.getEnd(); ++row)
    {
        RowInfo info;
        info.row = row;
        // A plain caret counts too, since intersectsRow is true for the row on which an empty
        // selection stands.
        for (auto& s : selections)
            info.containsSelection |= s.intersectsRow(row);
        const int n = getNumColumns(row);
        if (n > 0)
            info.rectangles = getBoundsOnRow(row, {0, n}, PastEndMode::afterLastCharacter);
        else if (getRowHeight() > 0.0f)
            info.rectangles.add({0.0f, getVerticalPosition(row, Metric::top), 1.0f, getRowHeight()});
        result.add(info);
    }
    return result;
}

void TextDocument::drawWhitespaceRectangles(int row, juce::Graphics& g)
{
    // Blanks are marked only inside a selection: rows that none spans have nothing to draw.
    const bool anySelectionOnRow = std::any_of(selections.begin(), selections.end(),
                                               [row](const Selection& s) { return !s.isSingular() && s.intersectsRow(row); });
    // Rows longer than 400 columns get no marks. The length limit matters because each blank is
    // compared with the selections and each marked one needs its own bounds.
    if (!anySelectionOnRow || isRowHidden(row) || getNumColumns(row) > 400)
        return;
    g.setColour(juce::Colour(0x33FFFFFF));
    const auto& text = lines[row];
    auto next = text.getCharPointer();
    for (int column = 0; !next.isEmpty(); ++column)
    {
        const auto c = next.getAndAdvance();
        if (!isSpace(c))
            continue;
        for (auto& s : selections)
        {
            if (s.isSingular() || !s.contains({row, column}))
                continue;
            const auto r = getBoundsOnRow(row, {column, column + 1}, PastEndMode::afterLastCharacter).getRectangle(0);
            // A space gets a dot of 2 by 2 pixels in the middle of its cell. Other blanks, such as
            // tabs, get a thin line across their width, less one pixel on each side.
            if (c == ' ')
                g.fillRect(r.getX() + (r.getWidth() - 2.0f) * 0.5f, r.getY() + (r.getHeight() - 2.0f) * 0.5f, 2.0f, 2.0f);
            else
                g.fillRect(r.getX() + 1.0f, r.getY() + (r.getHeight() - 1.0f) * 0.5f, r.getWidth() - 2.0f, 1.0f);
            // One mark per blank is enough. The colour is translucent, so a second mark from an
            // overlapping selection would make it brighter.
            break;
        }
    }
}

void TextDocument::invalidate(juce::Range<int> rows)
{
    // The row layouts are dropped first, because rebuildRowPositions asks for the row heights and
    // would otherwise add up the old ones.
    lines.invalidate(rows);
    widestRowColumns = -1;
    resetCachedBounds();
    rebuildRowPositions();
}

void TextDocument::setMaxLineWidth(int pixels)
{
    if (pixels == lines.maxLineWidth)
        return;
    lines.maxLineWidth = pixels;
    invalidate({});
}

// Fills the table with the top of each row, followed by the total height. A hidden row adds
// nothing and so shares its top with the next row. With three rows of height 20, an extra of 2 and
// the middle one hidden, the table is 0, 22, 22, 44. The tops never decrease as long as the
// spacing and heights are not negative, which the bisection in getRangeOfRowsIntersecting needs.
void TextDocument::rebuildRowPositions()
{
    rowPositions.clearQuick();
    float sum = 0.0f;
    const float extra = (lineSpacing - 1.0f) * lines.characterRectangle.getHeight() * 0.5f;
    rowPositions.ensureStorageAllocated(lines.size() + 1);
    for (int row = 0; row < lines.size(); ++row)
    {
        rowPositions.add(sum);
        if (!isRowHidden(row))
            sum += extra + lines.getRowHeight(row);
    }
    rowPositions.add(sum);
    resetCachedBounds();
}

// Brings the row cache in line with a text that has already changed. For an insertion the range
// covers the edited row plus the new ones; for a removal its length is the number of rows lost.
// The cached state from before the edit is noted first, since it decides at the end whether the
// row tops must be rebuilt.
void TextDocument::rowsChanged(juce::Range<int> rows, bool wasAdded)
{
    const int start = rows.getStart();
    const int d = rows.getLength();
    const int rowsBefore = lines.size();
    // Read before the change without making the row from the changed text.
    const auto* before = lines.getEntryIfMade(start);
    const float heightBefore = before != nullptr ? before->height : (start < rowsBefore ? lines.getRowHeight(start) : -1.0f);
    if (!wasAdded)
    {
        // If rows 3 to 5 were joined into one, d is 2: entries 3 and 4 go, the old entry 5 moves
        // to index 3, and the set below gives it the joined text.
        if (d > 0)
            lines.removeRange({start, start + d});
        lines.set(start, doc.getLine(start));
    }
    else
    {
        // The edited row is replaced and the rows after it are inserted. A line break typed in row
        // 3 arrives as 3 to 5, so row 3 is set again and row 4 is new.
        lines.set(start, doc.getLine(start));
        for (int row = start + 1; row < rows.getEnd(); ++row)
            lines.insert(row, doc.getLine(row));
    }

    // Typing only widens rows: the widest row is kept up to date without a scan of all rows.
    if (wasAdded && widestRowColumns >= 0)
        for (int row = start; row < juce::jmax(start + 1, rows.getEnd()); ++row)
            widestRowColumns = juce::jmax(widestRowColumns, getWidestDisplayLine(row));
    else
        widestRowColumns = -1;

    // The cache always mirrors the code document; resynchronise if an edit slipped past.
    const int wanted = juce::jmax(1, doc.getNumLines());
    if (lines.size() != wanted)
    {
        lines.resetToSource();
        widestRowColumns = -1;
    }
    resetCachedBounds();
    // Fold ranges move with the text; the hidden rows move with them.
    if (lines.size() != rowsBefore && !foldTree.getAllRanges().isEmpty())
        foldTree.updateFoldState({});
    else if (lines.size() != rowsBefore || rowPositions.size() != lines.size() + 1 || lines.getRowHeight(start) != heightBefore)
        rebuildRowPositions();
    // An edit inside one row that keeps its height moves no row: the positions stay valid.
}

// The code document has already changed but the cached rows have not, so the difference between
// the two counts tells how many rows came or went. An insertion in row 3 that takes 10 rows to 12
// gives the range 3 to 6, and a removal there from 12 to 10 gives 3 to 5.
void TextDocument::codeChanged(bool wasInserted, int startIndex, int endIndex)
{
    const juce::CodeDocument::Position startPos(doc, startIndex);
    const int startRow = startPos.getLineNumber();
    const int numRowsNow = juce::jmax(1, doc.getNumLines());
    if (wasInserted)
        rowsChanged({startRow, startRow + 1 + juce::jmax(0, numRowsNow - lines.size())}, true);
    else
        rowsChanged({startRow, startRow + juce::jmax(0, lines.size() - numRowsNow)}, false);

    // A single caret follows the edit, to the end of inserted text or to the place of removed
    // text. With several selections, or during a transaction, one edit must not overwrite the
    // list, so the selections are left alone here.
    if (selections.size() == 1 && !isApplyingTransaction)
    {
        const juce::CodeDocument::Position caret(doc, wasInserted ? endIndex : startIndex);
        selections.set(0, Selection(caret));
        cachedDisplayColumn = -1;
        sendSelectionChangeMessage();
    }
}

void TextDocument::applyTokens(juce::Range<int> rows, const juce::Array<Selection>& zones)
{
    // Zone by zone over the rows each spans: each row still takes its zones in their order.
    for (auto& zone : zones)
    {
        const auto o = zone.oriented();
        // The row range excludes its end while a zone includes its last row, hence the two
        // different comparisons.
        for (int row = juce::jmax(rows.getStart(), o.head.x); row < rows.getEnd() && row <= o.tail.x; ++row)
            lines.applyTokens(row, zone);
    }
}

void TextDocument::clearTokens(juce::Range<int> rows)
{
    for (int row = rows.getStart(); row < rows.getEnd(); ++row)
        lines.clearTokens(row);
}

bool TextDocument::stepLeftOneCharacter(juce::Point<int>& p)
{
    // A horizontal move sets a new column, so the one remembered for vertical moves is dropped.
    // The next vertical move measures it again.
    cachedDisplayColumn = -1;
    if (p.y > 0)
    {
        --p.y;
        return true;
    }
    if (p.x > 0)
    {
        p = {p.x - 1, getNumColumns(p.x - 1)};
        return true;
    }
    return false;
}

bool TextDocument::navigateLeftRight(juce::Point<int>& p, bool forward)
{
    if (!forward)
        return stepLeftOneCharacter(p);
    cachedDisplayColumn = -1;
    if (p.y < getNumColumns(p.x))
    {
        ++p.y;
        return true;
    }
    // Moving forward from the end of the last row reaches column 0 one row further, so code that
    // looks up a row afterwards has to allow for that, as Target::token does.
    if (p.x < getNumRows())
    {
        p = {p.x + 1, 0};
        return true;
    }
    return false;
}

int TextDocument::getDisplayColumn(juce::Point<int> p) const
{
    // On a wrapped row the column is measured from the left edge of its display line, which is
    // where the caret appears, and not from the start of the row's text.
    if (getNumLinesForRow(p.x) > 1)
        return juce::roundToInt((getGlyphBounds(p, PastEndMode::afterLastCharacter).getX() - GlyphArrangementArray::textLeft)
                                / juce::jmax(1.0f, lines.characterRectangle.getWidth()));
    return GlyphArrangementArray::getDisplayColumns(lines[p.x], juce::jmax(0, p.y));
}

// Moves by one display line, which on a wrapped row may stay inside the row. Returns false with p
// unchanged when there is no line in that direction.
bool TextDocument::navigateUpDown(juce::Point<int>& p, bool down)
{
    const bool wrapped = getNumLinesForRow(p.x) > 1;
    if (((!down && p.x <= 0) || (down && p.x >= getNumRows() - 1)) && !wrapped)
        return false;

    const float rowHeight = getRowHeight();
    if (wrapped)
    {
        const auto r = getGlyphBounds(p, PastEndMode::afterLastCharacter);
        // Aims at a point one display line away and lets the hit test find the column. The end of
        // the row does not count as a hit, because the hit test also returns it when it finds no
        // glyph; the move then goes on to the neighbouring row.
        const juce::Point<float> target(r.getX(), down ? r.getY() + rowHeight : r.getY() - rowHeight + r.getHeight());
        const auto q = findIndexNearestPosition(target);
        if (q.x == p.x && q.y < getNumColumns(p.x))
        {
            p = q;
            return true;
        }
        if ((!down && p.x <= 0) || (down && p.x >= getNumRows() - 1))
            return false;
    }

    // The column is measured at the first vertical move and kept for those that follow. From
    // column 10 through a row of 3 characters the caret stands at 3, then returns to 10 on the
    // next longer row.
    if (cachedDisplayColumn == -1)
        cachedDisplayColumn = getDisplayColumn(p);
    const int remembered = cachedDisplayColumn;

    // Entering a wrapped row from below must land on its last display line, so the place just
    // above the current one is hit-tested at the remembered column.
    if (!down && p.x > 0 && getNumLinesForRow(p.x - 1) > 1)
    {
        const auto r = getGlyphBounds(p, PastEndMode::afterLastCharacter);
        p = findIndexNearestPosition({(float) remembered * lines.characterRectangle.getWidth() + GlyphArrangementArray::textLeft,
                                      r.getY() - rowHeight + r.getHeight()});
        return true;
    }

    p.x = juce::jlimit(0, juce::jmax(0, getNumRows() - 1), p.x + (down ? 1 : -1));
    const auto& text = lines[p.x];
    const int length = text.length();
    // This holds if the loop finds nothing: a row too short for the remembered column leaves the
    // caret at its end. Otherwise the first column at or past the remembered one wins, which may
    // lie just after a tab.
    p.y = juce::jmin(length, p.y);
    for (int c = 0; c <= length; ++c)
    {
        if (GlyphArrangementArray::getDisplayColumns(text, c) >= remembered)
        {
            p.y = c;
            break;
        }
    }
    return true;
}

bool TextDocument::stepDownOverFoldedLines(juce::Point<int>& p)
{
    const int row = p.x;
    bool moved = navigateUpDown(p, true);
    if (!moved || p.x == row)
        return false;
    // A hidden row is never wrapped, so each further step changes the row or fails at the end.
    while (moved && isRowHidden(p.x))
        moved = navigateUpDown(p, true);
    return moved;
}

// Hidden rows cannot show a caret, so steps are repeated until a visible row is reached or no row
// is left.
bool TextDocument::stepUpOverFoldedLines(juce::Point<int>& p)
{
    bool moved = navigateUpDown(p, false);
    while (moved && isRowHidden(p.x))
        moved = navigateUpDown(p, false);
    return moved;
}

// From column 0 this looks at the line break of the row above. At (0, 0) there is nothing before,
// and the character at that place is returned instead.
juce::juce_wchar TextDocument::getCharacterBefore(juce::Point<int> p)
{
    cachedDisplayColumn = -1;
    if (p.x == 0 && p.y == 0)
        return getCharacter(p);
    if (p.y == 0)
        return getCharacter({p.x - 1, getNumColumns(p.x - 1)});
    return getCharacter({p.x, p.y - 1});
}

bool TextDocument::advance(juce::Point<int>& p, Direction d)
{
    switch (d)
    {
    case Direction::forwardRow:
        return stepDownOverFoldedLines(p);
    case Direction::backwardRow:
        return stepUpOverFoldedLines(p);
    case Direction::forwardCol:
        return navigateLeftRight(p, true);
    case Direction::backwardCol:
        return navigateLeftRight(p, false);
    }
    return false;
}

// Gives the character that the next step in this direction would pass over, so the loops in
// navigate can use the same conditions both ways.
juce::juce_wchar TextDocument::characterAt(juce::Point<int> p, Direction d)
{
    if (d == Direction::backwardRow || d == Direction::backwardCol)
        return getCharacterBefore(p);
    return getCharacter(p);
}

// Moves p to a target by testing the next character and stepping over it. The lambdas hold p by
// reference, so each test sees the latest position. A failed step ends the loops, which would
// otherwise run forever at either end of the text.
void TextDocument::navigate(juce::Point<int>& p, Target target, Direction direction)
{
    const auto c = [&] { return characterAt(p, direction); };
    const auto step = [&] { return advance(p, direction); };
    const auto until = [&](auto condition) {
        while (!condition(c()))
            if (!step())
                break;
    };
    const auto whileTrue = [&](auto condition) {
        while (condition(c()))
            if (!step())
                break;
    };
    const bool backward = direction == Direction::backwardCol || direction == Direction::backwardRow;

    switch (target)
    {
    case Target::untilWhitespace:
        // A line break counts as whitespace, so this stops at the end of the row at the latest,
        // whereas Target::whitespace runs across breaks into other rows.
        until(isSpace);
        break;
    case Target::untilPunctuation:
        until([](juce::juce_wchar ch) { return isOneOf(ch, "{}<>()[],.;:"); });
        break;
    case Target::character:
        // No character is read here. Reading backwards goes through getCharacterBefore, which
        // would drop the column remembered for vertical moves.
        step();
        break;
    case Target::identifier:
        whileTrue([](juce::juce_wchar ch) { return isAlnum(ch) || ch == '_'; });
        break;
    case Target::dottedIdentifier:
        whileTrue([](juce::juce_wchar ch) { return isAlnum(ch) || ch == '_' || ch == '.'; });
        break;
    case Target::whitespace:
        whileTrue(isSpace);
        break;
    case Target::expression:
        for (;;)
        {
            const auto ch = c();
            if (ch == 0 || isOneOf(ch, "\t\n (+,-;<=?{}"))
                break;
            if (ch == ')' || ch == '>' || ch == ']')
            {
                // A closing bracket is passed together with its contents. Going backwards from the
                // end of "foo(a, b).bar", the ')' leads to the '(', the step below passes it, and
                // the walk goes on to the start of "foo".
                const char* stops = ch == ')' ? "\n(;" : (ch == '>' ? "\n;<" : "\n;[");
                until([stops](juce::juce_wchar x) { return isOneOf(x, stops); });
            }
            else if (ch == ':')
            {
                // A "::" is passed whole; a single ':' ends the expression.
                const auto other = backward ? getCharacter({p.x, p.y - 2}) : getCharacter({p.x, p.y + 1});
                if (other != ':')
                    break;
                // This passes the first colon, and the common step below passes the second.
                step();
            }
            if (!step())
                break;
        }
        break;
    case Target::word:
    {
        if (direction == Direction::backwardCol && getCharacter({p.x, p.y - 1}) == ';')
            step();
        // The starting row limits the move: the loops below stop as soon as p leaves it, so a word
        // move does not run through several rows.
        const int row = p.x;
        for (;;)
        {
            const bool isMark = direction == Direction::backwardCol ? isOneOf(getCharacterBefore(p), ")]}\"")
                                                                    : isOneOf(getCharacter(p), "([{\"");
            if (!isMark)
                break;
            if (!step())
                break;
            if (p.x != row)
                return;
        }
        step();
        while (isSpace(getCharacter(p)) && p.x == row)
            if (!step())
                break;
        bool passedLetters = false;
        while (isAlnum(getCharacter(p)) && p.x == row)
        {
            passedLetters = true;
            if (!step())
                break;
        }
        if (direction == Direction::backwardCol)
        {
            // Going backwards, the loop above stops on the character before the word, one place
            // too far. From the end of "foo bar" it stops on the blank at column 3, and this
            // returns to 4.
            while (isSpace(getCharacter(p)) && p.x == row && navigateLeftRight(p, true)) {}
            // The same correction for other characters: "foo.bar" stops on the dot and returns to
            // column 4. It also covers a word at column 0, where the walk ended on the break of
            // the row above and one step forward leads back.
            if (passedLetters && !isAlnum(getCharacter(p)))
                navigateLeftRight(p, true);
        }
        break;
    }
    case Target::lineStart:
        if (direction == Direction::forwardCol)
        {
            // The line break is whitespace too, so it needs its own test to keep p on this row
            // when the rest of the row is blank.
            while (isSpace(getCharacter(p)) && getCharacter(p) != '\n')
                if (!navigateLeftRight(p, true))
                    break;
            break;
        }
        {
            // Smart Home: the first non-blank character, or column 0 from inside the indentation.
            bool passedText = false;
            while (p.y > 0)
            {
                // Remembers whether there was text to the left of the caret. In "    foo" a caret
                // at column 6 goes to 4, and one at column 4 or 2 goes to 0.
                passedText |= !isSpace(getCharacterBefore(p));
                --p.y;
            }
            if (passedText)
            {
                const auto& text = lines[p.x];
                int column = 0;
                while (column < text.length() && isSpace(text[column]))
                    ++column;
                p.y = column;
            }
        }
        break;
    case Target::rowStart:
        if (getNumLinesForRow(p.x) > 1)
        {
            // On a wrapped row the start is that of the display line. The walk goes left until the
            // top of the glyph changes, then takes one column back. An unwrapped row has a single
            // line, so there Target::lineStart does the work.
            const float y0 = getGlyphBounds(p, PastEndMode::lastCharacter).getY();
            while (!(p.x == 0 && p.y == 0) && p.y > 0)
            {
                --p.y;
                if (getGlyphBounds(p, PastEndMode::lastCharacter).getY() != y0)
                {
                    ++p.y;
                    break;
                }
            }
            cachedDisplayColumn = -1;
        }
        else
            navigate(p, Target::lineStart, direction);
        break;
    case Target::token:
    {
        // A position past the last row has no entry to ask and counts as token -1.
        const int t0 = p.x < getNumRows() ? lines.getToken(p.x, p.y, -1) : -1;
        for (;;)
        {
            // An empty row has no characters and thus no token to compare, so it does not end a
            // zone that spans several rows.
            const bool onEmptyRow = getNumColumns(p.x) == 0;
            if (!onEmptyRow && lines.getToken(p.x, p.y, -1) != t0)
                break;
            if (!step())
                break;
        }
        break;
    }
    case Target::lineEnd:
        until([](juce::juce_wchar ch) { return ch == '\n'; });
        break;
    case Target::rowEnd:
        if (getNumLinesForRow(p.x) > 1)
        {
            const float y0 = getGlyphBounds(p, PastEndMode::lastCharacter).getY();
            for (;;)
            {
                if (getCharacter(p) == '\n')
                    break;
                if (!step())
                    break;
                // A lower glyph means that the step went on to the next display line. One column
                // back is the last column of the line where the walk began.
                if (getGlyphBounds(p, PastEndMode::afterLastCharacter).getY() > y0)
                {
                    --p.y;
                    break;
                }
            }
        }
        else
            navigate(p, Target::lineEnd, direction);
        break;
    case Target::paragraph:
        // An empty row separates paragraphs. If p already stands on one, it does not move.
        while (getNumColumns(p.x) != 0)
            if (!step())
                break;
        break;
    case Target::noMove:
        break;
    case Target::document:
        if (backward)
            p = {0, 0};
        else
        {
            const int last = juce::jmax(0, getNumRows() - 1);
            p = {last, getNumColumns(last)};
        }
        break;
    }
}

// Moving only the head or only the tail extends or shrinks each selection, while both collapses it
// to a caret at the new head. With Target::noMove, both therefore just drops the selected ranges.
// The list is changed in place, without an action for the selection undo manager.
void TextDocument::navigateSelections(Target target, Direction direction, SelectionPart part)
{
    for (auto& s : selections)
    {
        if (part == SelectionPart::tail)
            navigate(s.tail, target, direction);
        else
        {
            navigate(s.head, target, direction);
            if (part == SelectionPart::both)
                s.tail = s.head;
        }
    }
    sendSelectionChangeMessage();
}
} // namespace mcl

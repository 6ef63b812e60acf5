/*
 * Does the row and column arithmetic behind carets, selected ranges and text edits. Methods that
 * test a position against a range first take an oriented copy, so either end of a selection may be
 * the earlier one. pushBy and pullBy shift positions over inserted and removed text, and
 * translated is built from those two.
 */
#include "code_editor/document/Selection.h"

#include "code_editor/document/TextDocument.h"

namespace mcl
{
Selection Selection::fromText(const juce::String& text)
{
    int rows = 0;
    int column = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        // Only '\n' starts a row and anything else takes one column, so "ab\ncd" ends at (1, 2).
        if (p.getAndAdvance() == '\n')
        {
            ++rows;
            column = 0;
        }
        else
            ++column;
    }
    return Selection({0, 0}, {rows, column});
}

Selection Selection::withToken(int newToken) const
{
    auto s = *this;
    s.token = newToken;
    return s;
}

Selection Selection::oriented() const
{
    return isOriented() ? *this : swapped();
}

Selection Selection::swapped() const
{
    auto s = *this;
    std::swap(s.head, s.tail);
    return s;
}

Selection Selection::withWholeRows(const TextDocument& doc) const
{
    auto s = *this;
    if (isOriented())
    {
        s.head.y = 0;
        s.tail.y = doc.getNumColumns(s.tail.x);
    }
    else
    {
        s.head.y = doc.getNumColumns(s.head.x);
        s.tail.y = 0;
    }
    return s;
}

bool Selection::contains(juce::Point<int> p) const
{
    if (isSingular())
        return false;
    const auto o = oriented();
    return isBefore(o.head, p) && isBefore(p, o.tail);
}

bool Selection::intersectsRow(int row) const
{
    const auto o = oriented();
    return o.head.x <= row && row <= o.tail.x;
}

// For (2, 5) to (4, 3) with 10 columns, row 2 gives 5 to 10, row 3 gives 0 to 10 and row 4 gives 0
// to 3.
juce::Range<int> Selection::getColumnRangeOnRow(int row, int numColumns) const
{
    const auto o = oriented();
    if (row < o.head.x || row > o.tail.x)
        return {0, 0};
    int start = 0;
    int end = numColumns;
    if (row == o.head.x)
    {
        start = o.head.y;
        end = o.tail.x == row ? o.tail.y : numColumns;
    }
    else if (row == o.tail.x)
        end = o.tail.y;
    start = juce::jmax(0, start);
    end = juce::jmax(start, end);
    return {start, end};
}

Selection Selection::translated(juce::Point<int> offset) const
{
    auto s = *this;
    // Pulling over the text before the earlier end brings that end to (0, 0), and pushing then
    // places it at offset. (2, 5) to (4, 3) moved to (1, 4) becomes (1, 4) to (3, 3).
    Selection({0, 0}, oriented().head).pullBy(s);
    Selection({0, 0}, offset).pushBy(s);
    return s;
}

void Selection::pushBy(juce::Point<int>& p) const
{
    const auto o = oriented();
    const auto s = o.head;
    const auto e = o.tail;
    if (isBefore(p, s))
        return;
    // Only positions on the start row change column. After an insertion from (1, 2) to (2, 3), (1,
    // 5) becomes (2, 6).
    if (p.x == s.x)
        p = {e.x, e.y + (p.y - s.y)};
    else
        p.x += e.x - s.x;
}

void Selection::pushBy(Selection& s) const
{
    pushBy(s.head);
    pushBy(s.tail);
}

void Selection::pullBy(juce::Point<int>& p) const
{
    const auto o = oriented();
    const auto s = o.head;
    const auto e = o.tail;
    if (isBefore(p, s))
        return;
    if (isBefore(p, e))
    {
        // Inside the removed text: the nearest place that still exists.
        p = s;
        return;
    }
    // Text after the removed part joins the start row: removing (1, 2) to (2, 3) takes (2, 6) to
    // (1, 5).
    if (p.x == e.x)
        p = {s.x, s.y + (p.y - e.y)};
    else
        p.x -= e.x - s.x;
}

void Selection::pullBy(Selection& s) const
{
    pullBy(s.head);
    pullBy(s.tail);
}

bool Selection::operator<(const Selection& other) const
{
    return isBefore(oriented().head, other.oriented().head);
}
} // namespace mcl

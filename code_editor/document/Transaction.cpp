/*
 * Replaces a selection by new content and returns the change that takes it back, so undo and redo
 * run the same operation on swapped data. A removal request is first turned into a plain range,
 * the range is clamped to the text, the other selections are shifted, and then the code document
 * is edited. In the points used here, x is the row and y the column.
 */
#include "code_editor/document/Transaction.h"

#include "code_editor/document/TextDocument.h"

namespace mcl
{
Transaction::Undoable::Undoable(TextDocument& doc, Callback f, Transaction forward)
    : document(doc), callback(std::move(f)), forwardTransaction(std::move(forward))
{
}

bool Transaction::Undoable::perform()
{
    // Redo comes through here too, with the transaction that undo stored: a backspace at (0, 2)
    // returns as the range (0, 1) to (0, 2) with empty content, no longer as a key character.
    reverseTransaction = forwardTransaction.accept(document);
    if (callback)
        callback(reverseTransaction);
    return true;
}

bool Transaction::Undoable::undo()
{
    forwardTransaction = reverseTransaction.accept(document);
    if (callback)
        callback(forwardTransaction);
    return true;
}

Transaction Transaction::fixed(TextDocument& doc) const
{
    auto t = *this;
    const auto last = content.getLastCharacter();
    if (content.isNotEmpty() && last == backspaceCharacter)
    {
        if (t.selection.isSingular())
        {
            doc.cachedDisplayColumn = -1;
            auto& h = t.selection.head;
            // From (3, 0) the head goes to the end of row 2, so the line break is removed; at (0,
            // 0) the selection stays empty and nothing is removed.
            if (h.y > 0)
                --h.y;
            else if (h.x > 0)
                h = {h.x - 1, doc.getNumColumns(h.x - 1)};
        }
        t.content = {};
    }
    else if (content.isNotEmpty() && last == deleteCharacter)
    {
        if (t.selection.isSingular())
            doc.navigateLeftRight(t.selection.head, true);
        t.content = {};
    }
    return t;
}

Transaction Transaction::accept(TextDocument& doc) const
{
    doc.searchResults.clear();
    doc.resetCachedBounds();

    auto t = fixed(doc);
    // The end position (number of rows, 0) has no line break before it: it stands for the end
    // of the last row, so a removal there removes nothing.
    for (auto* p : {&t.selection.head, &t.selection.tail})
    {
        const int last = juce::jmax(0, doc.getNumRows() - 1);
        if (p->x > last)
            *p = {last, doc.getNumColumns(last)};
        p->x = juce::jmax(0, p->x);
        p->y = juce::jlimit(0, doc.getNumColumns(p->x), p->y);
    }
    const auto s = t.selection.oriented();
    const auto start = s.head;
    const auto end = s.tail;

    const auto rowsText = doc.getSelectionContent(Selection({start.x, 0}, {end.x, doc.getNumColumns(end.x)}));
    // Offset of the end within rowsText, which starts at column 0 of the first row. For rows "abc"
    // and "def" with end (1, 2) it is 4 + 2 = 6.
    const int endInRows = rowsText.lastIndexOfChar('\n') + 1 + end.y;
    doc.lastRowsText = rowsText.substring(0, start.y) + t.content + rowsText.substring(endInRows);

    const auto inserted = Selection::fromText(t.content).translated(start);

    for (auto& other : doc.selections)
    {
        s.pullBy(other);
        inserted.pushBy(other);
    }

    auto& code = doc.getCodeDocument();
    const juce::CodeDocument::Position startPos(code, start.x, start.y);
    const juce::CodeDocument::Position endPos(code, end.x, end.y);
    {
        const juce::ScopedValueSetter<bool> applying(doc.isApplyingTransaction, true);
        // Inserting behind the old range first keeps both of its offsets valid for the deletion.
        if (t.content.isNotEmpty())
            code.insertText(endPos, t.content);
        if (startPos.getPosition() != endPos.getPosition())
            code.deleteSection(startPos.getPosition(), endPos.getPosition());
    }

    Transaction reverse;
    reverse.selection = inserted.withToken(0);
    reverse.content = rowsText.substring(start.y, endInRows);
    reverse.affectedArea = {0.0f, 0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    reverse.direction = direction == Direction::forward ? Direction::reverse : Direction::forward;
    return reverse;
}
} // namespace mcl

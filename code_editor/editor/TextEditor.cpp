/*
 * Edits, shows and navigates a text document with several selections, placeholders, an
 * autocomplete list and error marks. Keys and mouse end in document navigation or in insert, which
 * replaces each selection through an undoable transaction; the code document's change callback
 * then schedules the list and, unless updateGuard is set, refreshes the layout. What is seen hangs
 * on one transform built by updateViewTransform from the scale, translateX and translateY, so code
 * that changes one of these must call it, directly or through translateView. paint tokenises the
 * rows in its clip first and then draws background, text and overlays in that order. The two
 * guards, updateGuard and scrollUpdateGuard, keep the editor's own changes from coming back to it
 * as if they were new ones.
 */
#include "code_editor/editor/TextEditor.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/lookandfeel/GlContextHolder.h"
#include "ui/lookandfeel/KeyMappingWindow.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <cmath>
#include <cwctype>

namespace mcl
{
namespace
{
// A quote counts as closing too, because the same character ends what it began; openingFor hands
// it back unchanged to match.
bool isClosing(juce::juce_wchar c)
{
    return c == ')' || c == ']' || c == '}' || c == '>' || c == '"';
}

juce::juce_wchar openingFor(juce::juce_wchar close)
{
    switch (close)
    {
    case ')': return '(';
    case ']': return '[';
    case '}': return '{';
    case '>': return '<';
    default: return close;
    }
}

bool isAlnum(juce::juce_wchar c)
{
    return std::iswalnum((wint_t) c) != 0;
}

/** Counts the editors and documents that watch one code document. */
std::map<const juce::CodeDocument*, int>& listenerCounts()
{
    // The map is shared by the editors of the whole process. The constructor raises an entry and
    // the destructor erases it at zero, so that no key is left pointing at a document that may be
    // gone.
    static std::map<const juce::CodeDocument*, int> counts;
    return counts;
}
} // namespace

// Sets up the child components, the listeners and the change callback. The line break strip is
// added hidden, as resized decides whether it shows, and the translateX given at the end has to be
// positive for updateViewTransform to replace it.
TextEditor::TextEditor(TextDocument& doc)
    : document(doc), codeDocument(doc.getCodeDocument()), caret(doc), gutter(doc), highlight(doc), codeChangeListener(doc.getCodeDocument()), linebreakDisplay(doc)
{
    ++listenerCounts()[&codeDocument];
    setWantsKeyboardFocus(true);
    setOpaque(true);
    colourScheme = juce::CPlusPlusCodeTokeniser().getDefaultColourScheme();
    // Token type 11 marks deactivated text.
    while (colourScheme.types.size() < 12)
        colourScheme.set("Deactivated", juce::Colours::grey);
    addAndMakeVisible(highlight);
    addAndMakeVisible(caret);
    addAndMakeVisible(gutter);
    addChildComponent(linebreakDisplay);
    addAndMakeVisible(tooltipArea);
    addAndMakeVisible(verticalScrollBar);
    addAndMakeVisible(horizontalScrollBar);
    verticalScrollBar.addListener(this);
    horizontalScrollBar.addListener(this);
    document.addSelectionListener(this);
    // The code font this system has ("Consolas" is a Windows family; asked for by name it falls
    // back to a face whose glyphs overlap the editor's grid).
    document.setFont(mivo::PlatformFonts::getCodeFont(15.0f));
    // Works out the touched rows from character offsets. Pasting "a\nb" into row 4 gives rows 4 to
    // 6 (end excluded) and so new fold ranges, while a letter typed there gives 4 to 5 and leaves
    // them alone. After a deletion the text is gone, so both ends come from start.
    codeChangeListener.setCallback([this](bool wasInserted, int start, int end) {
        if (isInactive())
            return;
        const juce::CodeDocument::Position a(codeDocument, start);
        const juce::CodeDocument::Position b(codeDocument, wasInserted ? end : start);
        const juce::Range<int> rows(a.getLineNumber(), juce::jmax(a.getLineNumber(), b.getLineNumber() + 1));
        if (languageManager != nullptr && rows.getLength() > 1)
            document.getFoldableLineRangeHolder().setRanges(languageManager->createLineRange(codeDocument));
        // Typing runs under the update guard, yet it is what the list follows; the insertion of
        // an accepted entry is not, nor a change of the whole text. (Counted in characters: in a
        // one-row document every keystroke touches all rows.)
        const int total = codeDocument.getNumCharacters();
        const bool wholeText = wasInserted ? (start == 0 && end == total) : total == 0;
        if (!rows.isEmpty() && !wholeText && !closingAutocomplete)
            scheduleAutocomplete();
        updateAfterTextChange(rows);
    });
    translateX = 1.0f; // replaced by the gutter width on the first transform
    startTimer(500);
}

// The timer and the list go first, since both work on the editor and its token collection. The
// entry in listenerCounts goes last and is erased when this was the last editor counted for the
// document.
TextEditor::~TextEditor()
{
    autocompleteTimer.stopTimer();
    removeAutocomplete(false);
    parameterEndPosition.setPositionMaintained(false);
    tokenCollection.setEnabled(false);
    searchBox = nullptr;
    document.removeSelectionListener(this);
    if (--listenerCounts()[&codeDocument] <= 0)
        listenerCounts().erase(&codeDocument);
}

// An editor sleeps when more than ten are counted for the same code document, the document has
// more than 2000 lines and the editor is not showing. The change callback then skips its work, so
// hidden editors do not multiply the cost of a keystroke.
bool TextEditor::isInactive() const
{
    auto it = listenerCounts().find(&codeDocument);
    const int listeners = it != listenerCounts().end() ? it->second : 0;
    return listeners > 10 && codeDocument.getNumLines() > 2000 && !isShowing();
}

float TextEditor::getGutterWidth() const
{
    return gutter.getGutterWidth();
}

// Replaces what each selection covers with text; an empty text deletes. It holds updateGuard
// during the transactions, so that updateAfterTextChange does not run once for each caret, and
// brings the view up to date once afterwards. The result is true in all cases, which lets key
// handlers return it as "handled".
bool TextEditor::insert(const juce::String& text)
{
    highlightedOccurrences.clearQuick();
    // focusLost switches the collection off, so the first edit in a showing editor switches it on
    // again.
    if (isShowing() && !tokenCollection.isEnabled())
        tokenCollection.setEnabled(true);
    {
        const juce::ScopedValueSetter<bool> guard(updateGuard, true);
        // Placeholders left behind with none current are dropped before the text changes, as an
        // undoable step of its own.
        if (currentParameterSelection == nullptr && !parameterSelections.isEmpty())
            setParameterSelection({}, nullptr, true);
        for (int i = 0; i < document.getNumSelections(); ++i)
        {
            // A placeholder whose text is typed over keeps its start: the code document would
            // push a position at the insertion point past the new text.
            const auto replaced = document.getSelection(i).oriented();
            const int from = juce::CodeDocument::Position(codeDocument, replaced.head.x, replaced.head.y).getPosition();
            const int to = juce::CodeDocument::Position(codeDocument, replaced.tail.x, replaced.tail.y).getPosition();
            // Collects the placeholders that start where the replaced text starts and end at its
            // end or later. For one spanning 10 to 15, both replacing 10 to 15 and inserting at 10
            // qualify; after the edit their start is put back to 10.
            juce::Array<ParameterSelection*> typedOver;
            for (auto& ps : parameterSelections)
                if (ps->start.getPosition() == from && ps->end.getPosition() >= to)
                    typedOver.add(ps.get());

            Transaction t;
            t.selection = document.getSelection(i);
            t.content = text;
            Transaction::Undoable action(document, [this, i](const Transaction& r) { transactionCallback(i, r); }, t);
            action.perform();
            for (auto* ps : typedOver)
                ps->start.setPosition(from);
        }
    }
    // The document relaid out the touched rows as each transaction wrote them.
    updateViewTransform();
    ensureCaretVisible();
    highlightedOccurrences.clearQuick();
    // Cleared here for each edit, so whoever wants the pair remembered has to set the flag after
    // insert returns, as insertOpeningCharacter does.
    autoClosedPair = false;
    // The change callback has already asked for a look at the list. A deletion with no list open
    // takes that request back, so erasing text does not open one; an open list goes on following
    // the word.
    if (text.isEmpty() && currentAutocomplete == nullptr)
        autocompleteTimer.stopTimer();
    repaint();
    return true;
}

// Stores the selection that an edit leaves for the caret at index: a bare caret at the tail when
// the edit runs in reverse, otherwise the selection it reports. If there are fewer selections by
// then, Array::set appends instead of replacing.
void TextEditor::transactionCallback(int index, const Transaction& r)
{
    if (r.direction == Transaction::Direction::reverse)
        document.selections.set(index, Selection(r.selection.tail));
    else
        document.selections.set(index, r.selection);
    document.sendSelectionChangeMessage();

    if (r.affectedArea.getWidth() > 0.0f && r.affectedArea.getHeight() > 0.0f)
        repaint();
}

// Refreshes layout, error marks and view for changed rows. Edits made by insert return at the
// guard, as insert does its own refresh; undo and redo come through here. The rows are invalidated
// first so that the marks measure the new text.
void TextEditor::updateAfterTextChange(juce::Range<int> rows)
{
    if (updateGuard)
        return;
    document.invalidate(rows);
    if (currentError != nullptr)
        currentError->updateArea();
    for (auto* w : warnings)
        w->updateArea();
    highlightedOccurrences.clearQuick();
    updateViewTransform();
}

// Deletes the selections, or one character in the given direction when the last selection is a
// bare caret. Right after a pair was closed automatically, "(|)" loses both characters: tails step
// left, heads step right and one insert removes the two.
bool TextEditor::deleteCharacter(Direction direction)
{
    const auto p = document.getSelections().getLast().head;
    const auto before = document.getCharacter({p.x, p.y - 1});
    const auto after = document.getCharacter(p);
    if (autoClosedPair && isClosing(after) && before == openingFor(after))
    {
        document.navigateSelections(Target::character, Direction::backwardCol, TextDocument::SelectionPart::tail);
        document.navigateSelections(Target::character, Direction::forwardCol, TextDocument::SelectionPart::head);
        return insert({});
    }
    if (document.getSelections().getLast().isSingular())
        expandHeads(Target::character, direction);
    return insert({});
}

// Handles three forms of Return. Plain Return repeats the row's indentation, Shift goes to the
// row's end and puts a semicolon before the break, and Ctrl opens a brace block below the row with
// the caret inside it.
bool TextEditor::insertNewLine(juce::ModifierKeys mods)
{
    const auto indentationOf = [this](int row) {
        const auto line = document.getLine(row);
        int i = 0;
        while (i < line.length() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        return line.substring(0, i);
    };
    // Goes to the start of the closing row and from there one character back over the line break,
    // which is the end of the inner row.
    const auto backIntoBlock = [this] {
        document.navigateSelections(Target::lineEnd, Direction::backwardCol, TextDocument::SelectionPart::both);
        document.navigateSelections(Target::character, Direction::backwardCol, TextDocument::SelectionPart::both);
    };

    if (mods.isCommandDown())
    {
        const auto indent = indentationOf(document.getSelections().getLast().head.x);
        document.navigateSelections(Target::lineEnd, Direction::forwardCol, TextDocument::SelectionPart::both);
        insert("\n" + indent + "{\n" + indent + "\t\n" + indent + "}");
        backIntoBlock();
        return true;
    }
    if (mods.isShiftDown())
        document.navigateSelections(Target::lineEnd, Direction::forwardCol, TextDocument::SelectionPart::both);

    const auto head = document.getSelections().getLast().head;
    // The indentation is cut at the caret's column. With the caret at column 2 of a row indented
    // by 4, the new row gets 2 blanks and the 2 behind the caret move down with the text, which so
    // stays at column 4.
    const auto indent = indentationOf(head.x).substring(0, head.y);
    if (document.getCharacter({head.x, head.y - 1}) != '{')
        return insert((mods.isShiftDown() ? ";" : "") + juce::String("\n") + indent);

    // The inner line first, then the closing line after it; the carets step back onto the inner line.
    insert("\n\t" + indent);
    insert("\n" + indent);
    backIntoBlock();
    return true;
}

// Types an opening character and decides whether its partner comes with it. True means that both
// were inserted and the caret stands behind the closing one, so the caller has to step back
// between them. A selected text is wrapped in the pair. The decision is made for the first
// selection and applied to the others.
bool TextEditor::insertOpeningCharacter(juce::juce_wchar open, juce::juce_wchar close)
{
    const auto first = document.getSelection(0);
    const auto tail = first.tail;
    const auto all = codeDocument.getAllContent();
    const int index = juce::CodeDocument::Position(codeDocument, tail.x, tail.y).getPosition();

    bool closeIt;
    if (open == close)
    {
        // An even number of quotes before the caret means that a new one opens a string. After x =
        // "b there is one, so the next quote ends the string and gets no partner.
        int quotes = 0;
        for (int i = 0; i < index; ++i)
            quotes += all[i] == open ? 1 : 0;
        closeIt = quotes % 2 == 0;
    }
    else
    {
        // after counts openings minus closings behind the caret, before counts closings minus
        // openings in front of it. The two are equal exactly when the document has as many of one
        // as of the other. In "f(|" they are 0 and -1, so a further bracket is typed alone; in
        // "f(|)" both are -1 and the pair is completed.
        int after = 0;
        for (int i = index; i < all.length(); ++i)
            after += all[i] == open ? 1 : (all[i] == close ? -1 : 0);
        int before = 0;
        for (int i = index; --i >= 0;)
            before += all[i] == close ? 1 : (all[i] == open ? -1 : 0);
        closeIt = before == after;
    }

    auto text = juce::String::charToString(open);
    // A selected parameter placeholder is typed over, not wrapped.
    const bool isPlaceholder = currentParameterSelection != nullptr && first.oriented() == currentParameterSelection->getSelection().oriented();
    if (!first.isSingular() && !isPlaceholder)
        text << document.getSelectionContent(first);

    if (closeIt)
    {
        text << juce::String::charToString(close);
        insert(text);
        // Set once more after insert, which has just cleared it.
        autoClosedPair = true;
        return true;
    }
    if (open == close)
        insertClosingCharacter(close);
    else
        insert(text);
    return false;
}

// Types a closing character, or steps over the same character already standing at the caret so
// that it is not doubled. Which of the two happens depends on a count over the caret's row.
bool TextEditor::insertClosingCharacter(juce::juce_wchar c)
{
    const auto head = document.getSelection(0).head;
    if (isClosing(c) && document.getCharacter(head) == c)
    {
        const auto line = document.getLine(head.x);
        int total = 0;
        for (auto ch : line)
        {
            if (ch == openingFor(c) || (c == '"' && ch == '"'))
                ++total;
            if (isClosing(ch))
                --total;
        }
        // For quotes the count above is replaced by parity: an even number in the row gives 0 and
        // the caret steps over, an odd number gives 2 and the quote is inserted.
        if (c == '"')
            total = (line.length() - line.removeCharacters("\"").length()) % 2 == 0 ? 0 : 2;
        // In "f(a)" with the caret before the bracket, the opening adds 1 and the closing takes 1
        // away; the result of 0 is below 2, so the caret just moves on.
        if (total < 2)
        {
            document.navigateSelections(Target::character, Direction::forwardCol, TextDocument::SelectionPart::both);
            highlightedOccurrences.clearQuick();
            return true;
        }
    }
    return insert(juce::String::charToString(c));
}

// Works on a copy of the last selection, moving both of its ends by one row, so the selection it
// came from stays and the copy becomes a further one.
bool TextEditor::addCaretVertically(Direction direction)
{
    auto s = document.getSelections().getLast();
    document.navigate(s.head, Target::character, direction);
    document.navigate(s.tail, Target::character, direction);
    document.addSelection(s);
    ensureCaretVisible();
    highlightedOccurrences.clearQuick();
    return true;
}

// Slides a window as long as the last selection one character at a time towards the end of the
// document until its text equals the selected text. There is no wrap to the beginning: at the end
// nothing is added.
bool TextEditor::selectNextOccurrence()
{
    const auto last = document.getSelections().getLast();
    const auto o = last.oriented();
    const auto pattern = document.getSelectionContent(o);
    auto start = o.head;
    auto end = o.tail;
    for (;;)
    {
        // Both ends take the same step, also over line breaks, so the window keeps its length.
        // From columns 0 to 2 the next candidate is 1 to 3, which finds overlapping matches too.
        if (!document.navigateLeftRight(end, true))
            break;
        document.navigateLeftRight(start, true);
        if (end.x >= document.getNumRows())
            break;
        if (document.getSelectionContent(Selection(start, end)) == pattern)
        {
            // The new selection keeps its head on the same side as the last one, so that a later
            // Shift move changes the same end of both.
            document.addSelection(last.isOriented() ? Selection(start, end) : Selection(end, start));
            break;
        }
    }
    ensureCaretVisible();
    highlightedOccurrences.clearQuick();
    return true;
}

// Adds "//" to the selections' rows or takes it away. A mixture of commented and uncommented rows
// is refused with false before anything has changed.
bool TextEditor::toggleComments()
{
    int commented = 0;
    for (auto& s : document.getSelections())
        commented += document.getLine(s.head.x).trimStart().startsWith("//") ? 1 : 0;
    if (commented != 0 && commented != document.getNumSelections())
        return false;

    // Maintained positions are moved along by the code document as text is inserted or removed
    // before them. That brings the carets back to the characters they stood at, although the
    // selections are moved about in between.
    juce::OwnedArray<juce::CodeDocument::Position> kept;
    for (auto& s : document.getSelections())
    {
        auto* p = kept.add(new juce::CodeDocument::Position(codeDocument, s.head.x, s.head.y));
        p->setPositionMaintained(true);
    }
    // Going to the row's end first gives the step back to the line start the same starting point
    // whatever the caret's column was.
    document.navigateSelections(Target::lineEnd, Direction::forwardCol, TextDocument::SelectionPart::both);
    document.navigateSelections(Target::lineStart, Direction::backwardCol, TextDocument::SelectionPart::both);
    if (commented == 0)
        insert("//");
    else
    {
        // One call removes one slash at each caret, so two undo exactly the "//" inserted above; a
        // blank after the slashes stays.
        deleteCharacter(Direction::forwardCol);
        deleteCharacter(Direction::forwardCol);
    }
    juce::Array<Selection> carets;
    for (auto* p : kept)
        carets.add(Selection(*p));
    document.setSelections(carets, false);
    return true;
}

// Shifts the rows touched by the first selection by one tab or one blank. It places a caret at
// column 0 of each of them, edits once through insert and then restores the selection from two
// maintained positions.
bool TextEditor::indent(bool outdent)
{
    const auto first = document.getSelection(0);
    juce::CodeDocument::Position head(codeDocument, first.head.x, first.head.y);
    juce::CodeDocument::Position tail(codeDocument, first.tail.x, first.tail.y);
    head.setPositionMaintained(true);
    tail.setPositionMaintained(true);
    const int from = juce::jmin(first.head.x, first.tail.x);
    const int to = juce::jmax(first.head.x, first.tail.x);

    juce::Array<Selection> rowStarts;
    for (int row = from; row <= to; ++row)
        rowStarts.add(Selection({row, 0}));

    if (!outdent)
    {
        document.setSelections(rowStarts, false);
        insert("\t");
    }
    else
    {
        // The row of the selection's head decides whether anything is taken away. If it starts
        // with a blank, the other rows lose theirs where they have one, and a row without one
        // keeps an empty selection and so its text.
        const auto line = document.getLine(first.head.x);
        const auto c0 = line[0];
        const bool canOutdent = (c0 == ' ' || c0 == '\t');
        if (canOutdent)
        {
            document.setSelections(rowStarts, false);
            for (auto& s : document.selections)
            {
                const auto c = document.getCharacter(s.head);
                // Each selection covers its row's first blank, which the empty insert removes.
                if (c == ' ' || c == '\t')
                    document.navigateLeftRight(s.head, true);
            }
            insert({});
        }
    }
    document.setSelections({Selection(juce::Point<int>(head.getLineNumber(), head.getIndexInLine()),
                                      juce::Point<int>(tail.getLineNumber(), tail.getIndexInLine()))},
                           false);
    highlightedOccurrences.clearQuick();
    return true;
}

// Copies the first selection to the system clipboard. With several selections their texts are also
// kept one by one, together with the clipboard text of that moment, by which paste can tell
// whether they still belong to it.
bool TextEditor::copy()
{
    if (document.getNumSelections() > 1)
    {
        multiSelectionClipboard.clear();
        for (auto& s : document.getSelections())
            multiSelectionClipboard.add(document.getSelectionContent(s));
    }
    auto s = document.getSelection(0);
    // A bare caret copies its whole row. The head goes to the row's start and one character
    // further back, so the text begins with the line break before the row instead of ending with
    // one.
    if (s.isSingular())
    {
        document.navigate(s.head, Target::lineEnd, Direction::backwardCol);
        document.navigate(s.head, Target::character, Direction::backwardCol);
        document.navigate(s.tail, Target::lineEnd, Direction::forwardCol);
    }
    const auto text = document.getSelectionContent(s);
    multiSelectionClipboardText = document.getNumSelections() > 1 ? text : juce::String();
    clipboard.copy(text);
    return true;
}

// Takes whole rows by the same rule as copy, but writes the widened range back into the
// selections, because the removal by insert works on those.
bool TextEditor::cut()
{
    auto s = document.getSelection(0);
    const bool wholeRow = s.isSingular();
    if (wholeRow)
    {
        document.navigate(s.head, Target::lineEnd, Direction::backwardCol);
        document.navigate(s.head, Target::character, Direction::backwardCol);
        document.navigate(s.tail, Target::lineEnd, Direction::forwardCol);
        document.selections.set(0, s);
    }
    const auto text = document.getSelectionContent(s);
    // Blank text is removed without being copied, so that cutting an empty row does not wipe what
    // the clipboard holds.
    if (text.trim().isNotEmpty())
        clipboard.copy(text);
    insert({});
    // The row went together with the break before it, which leaves the caret at the end of the row
    // above. One row down and to its start is the row that has moved up into the gap.
    if (wholeRow)
    {
        document.navigateSelections(Target::character, Direction::forwardRow, TextDocument::SelectionPart::both);
        document.navigateSelections(Target::lineStart, Direction::backwardCol, TextDocument::SelectionPart::both);
    }
    return true;
}

// Pastes text by text when the clipboard still matches a copy of as many selections, otherwise the
// same text at each selection. Several rows pasted where there are just blanks before the caret
// are first fitted to the new indentation.
bool TextEditor::paste()
{
    const auto systemText = clipboard.read();
    // The per-selection texts only count while the clipboard still holds what they were copied with.
    if (multiSelectionClipboard.size() == document.getNumSelections() && multiSelectionClipboard.size() > 1
        && systemText == multiSelectionClipboardText)
    {
        // Each selection gets the text of the same index, and its callback leaves a bare caret
        // behind the text. The selection message is sent once after the loop and not for each
        // transaction.
        for (int i = 0; i < document.getNumSelections(); ++i)
        {
            Transaction t;
            t.selection = document.getSelection(i);
            t.content = multiSelectionClipboard[i];
            Transaction::Undoable action(document, [this, i](const Transaction& r) {
                document.selections.set(i, Selection(r.selection.tail));
                ensureCaretVisible();
                highlightedOccurrences.clearQuick();
            }, t);
            action.perform();
        }
        document.sendSelectionChangeMessage();
        repaint();
        return true;
    }

    auto text = systemText;
    const auto first = document.getSelection(0);
    const auto leading = document.getLine(first.head.x).substring(0, first.head.y);
    if (first.isSingular() && leading.trim().isEmpty() && text.containsChar('\n'))
    {
        // The first row's indentation is taken off the rows that share it and the caret's is put
        // on instead, which keeps the rows' relative depth. With 4 blanks at the caret, rows
        // indented by 2 and 4 end up at 4 and 6.
        auto rows = juce::StringArray::fromLines(text);
        const auto firstRow = rows[0];
        const auto oldIndent = firstRow.substring(0, firstRow.length() - firstRow.trimStart().length());
        for (auto& r : rows)
            if (oldIndent.isNotEmpty() && r.startsWith(oldIndent))
                r = r.substring(oldIndent.length());
        // The first row gets no indentation of its own, as the caret already stands behind it.
        rows.set(0, rows[0].trimStart());
        for (int i = 1; i < rows.size(); ++i)
            rows.set(i, leading + rows[i]);
        text = rows.joinIntoString("\n");
    }
    return insert(text);
}

// Moves the heads by a target and direction, and the tails with them unless Shift is held.
// Ctrl+Shift with a vertical direction moves the selected rows instead, as long as there is one
// selection and a row to change places with.
bool TextEditor::navigate(juce::ModifierKeys mods, Target t, Direction d)
{
    autoClosedPair = false;
    const bool lineMove = mods.isCommandDown() && mods.isShiftDown();
    // For Ctrl with an arrow keyPressed makes two calls, first over whitespace and then over a
    // paragraph. The first must do nothing while rows are being moved, or the second would start
    // from a shifted selection.
    if (lineMove && t == Target::whitespace)
        return true;
    const bool vertical = d == Direction::forwardRow || d == Direction::backwardRow;
    if (lineMove && vertical && document.getNumSelections() == 1)
    {
        const auto s = document.getSelection(0).oriented();
        const bool up = d == Direction::backwardRow;
        if (!(up && s.head.x == 0) && !(!up && s.tail.x >= document.getNumRows() - 1))
        {
            auto* um = document.selectionUndoManager;
            // The selection goes through the undo manager before, between and after the two edits,
            // so that undoing the move also brings the selection back.
            um->perform(new TextDocument::SelectionAction(document, {s}));
            if (s.head.y != 0)
                document.navigateSelections(Target::lineEnd, Direction::backwardCol, TextDocument::SelectionPart::head);
            // The tail ends behind the row's line break, so the rows are cut and put back as
            // complete lines. Moving B down in the rows A, B, C, D takes "B" with its break,
            // leaves A, C, D and inserts at the start of row 2: A, C, B, D.
            document.navigateSelections(Target::lineEnd, Direction::forwardCol, TextDocument::SelectionPart::tail);
            document.navigateSelections(Target::character, Direction::forwardCol, TextDocument::SelectionPart::tail);
            const auto text = document.getSelectionContent(document.getSelection(0));
            insert({});
            const int delta = up ? -1 : 1;
            auto at = document.getSelection(0).oriented();
            at.head.x += delta;
            at.tail = at.head;
            um->perform(new TextDocument::SelectionAction(document, {at}));
            insert(text);
            auto moved = s;
            moved.head.x += delta;
            moved.tail.x += delta;
            um->perform(new TextDocument::SelectionAction(document, {moved}));
            return true;
        }
    }
    for (auto& s : document.selections)
    {
        document.navigate(s.head, t, d);
        if (!mods.isShiftDown())
            s.tail = s.head;
    }
    document.sendSelectionChangeMessage();
    ensureCaretVisible();
    highlightedOccurrences.clearQuick();
    return true;
}

// Moves the heads and leaves the tails, which widens or narrows the selections. The delete
// commands use it to select what the following empty insert removes.
bool TextEditor::expandHeads(Target t, Direction d)
{
    document.navigateSelections(t, d, TextDocument::SelectionPart::head);
    ensureCaretVisible();
    highlightedOccurrences.clearQuick();
    return true;
}

// Widens the selections both ways to the target. The tail goes back and the head forward, so the
// caret ends up at the far end.
bool TextEditor::expandSelections(Target t)
{
    document.navigateSelections(t, Direction::backwardCol, TextDocument::SelectionPart::tail);
    document.navigateSelections(t, Direction::forwardCol, TextDocument::SelectionPart::head);
    highlightedOccurrences.clearQuick();
    return true;
}

// Asks gotoFunction for the row where the name under the selection is defined and jumps to it.
// Without that callback it answers false and the key is left to others. A tail at row 0, column 0
// stands for "none given" and is replaced by the first selection.
bool TextEditor::gotoDefinition(Selection s)
{
    if (!gotoFunction)
        return false;
    if (s.tail == juce::Point<int>())
        s = document.getSelection(0);
    // The start goes back over the name and then over the expression that leads up to it, while
    // the end goes forward over the name alone. The callback so receives the qualified text and
    // the row where it starts.
    auto start = s.tail;
    document.navigate(start, Target::identifier, Direction::backwardCol);
    document.navigate(start, Target::expression, Direction::backwardCol);
    auto end = s.tail;
    document.navigate(end, Target::identifier, Direction::forwardCol);
    const int line = gotoFunction(start.x, document.getSelectionContent(Selection(start, end)));
    document.jumpToLine(line, false);
    return true;
}

// Rebuilds the view transform and passes it to the child components, the scroll bars and the
// document's displayed range. It does not limit the scroll position; translateView does that
// before calling it.
void TextEditor::updateViewTransform()
{
    // A positive translateX means that the text is not scrolled sideways, and it then follows the
    // gutter's width. Zero or less is a real scroll offset and is kept.
    if (translateX > 0.0f)
        translateX = getGutterWidth();
    transform = juce::AffineTransform(viewScaleFactor, 0.0f, translateX, 0.0f, viewScaleFactor, translateY);
    highlight.setViewTransform(transform);
    linebreakDisplay.setViewTransform(transform);
    caret.setViewTransform(transform);
    gutter.setViewTransform(transform);

    const auto b = document.getBounds();
    const auto visible = getLocalBounds().toFloat().transformedBy(transform.inverted());
    {
        const juce::ScopedValueSetter<bool> guard(scrollUpdateGuard, true);
        verticalScrollBar.setRangeLimits(b.getY(), juce::jmax(b.getBottom(), b.getY()), juce::dontSendNotification);
        verticalScrollBar.setCurrentRange(visible.getY(), visible.getHeight(), juce::dontSendNotification);
        if (!linebreakEnabled)
        {
            horizontalScrollBar.setRangeLimits(b.getX(), juce::jmax(b.getRight(), b.getX()), juce::dontSendNotification);
            horizontalScrollBar.setCurrentRange(visible.getX(), visible.getWidth(), juce::dontSendNotification);
        }
    }
    {
        // Setting the displayed range can report back through displayedLineRangeChanged, which
        // would scroll the view again while it is being set; the guard makes it return.
        const juce::ScopedValueSetter<bool> guard(updateGuard, true);
        document.setDisplayedLineRange(document.getRangeOfRowsIntersecting(visible));
    }
    repaint();
}

// Scrolls by dy pixels and applies a changed xPos. Callers pass 0 to have a position they have
// just set brought back into its limits.
void TextEditor::translateView(float dy)
{
    // The gutter's width follows the zoom: it gets the scale before its width is asked.
    gutter.setViewTransform(juce::AffineTransform::scale(viewScaleFactor));
    translateX = getGutterWidth() + xPos;
    // The lowest offset puts the document's end at the bottom of the view. A document 1000 high at
    // scale 2 in a view of 600 gives -1400; one 200 high would give 200 and is held at 0, so a
    // short document does not scroll.
    const float lower = juce::jmin((float) getHeight() - viewScaleFactor * document.getBounds().getHeight(), 0.0f);
    translateY = juce::jlimit(lower, 0.0f, translateY + dy);
    updateViewTransform();
}

// The height is taken back to document units before it is divided: 600 pixels at scale 2 with rows
// of 20 are 15 rows.
int TextEditor::getNumDisplayedRows() const
{
    return juce::roundToInt((float) getHeight() / viewScaleFactor / document.getRowHeight());
}

int TextEditor::getFirstLineOnScreen() const
{
    return document.getRangeOfRowsIntersecting(getLocalBounds().toFloat().transformedBy(transform.inverted())).getStart();
}

// The row is put at the top edge first and then limited by translateView, so a row near the
// document's end comes to stand lower than the top.
void TextEditor::setFirstLineOnScreen(int row)
{
    translateY = -document.getVerticalPosition(row, TextDocument::Metric::top) * viewScaleFactor;
    translateView(0.0f);
}

void TextEditor::scrollToLineCentred(float line)
{
    const auto r = document.getBoundsOnRow((int) (line - (float) getNumDisplayedRows() * 0.5f), {0, 1}, PastEndMode::lastCharacter);
    const float target = (float) -juce::roundToInt(r.getBounds().getY());
    if (translateY == target)
        return;
    translateY = juce::jlimit(juce::jmin(0.0f, (float) getHeight() / viewScaleFactor - document.getBounds().getHeight()), 0.0f,
                              viewScaleFactor * target);
    updateViewTransform();
}

void TextEditor::zoom(float factor)
{
    setScaleFactor(viewScaleFactor * factor);
}

// Changes the scale, held between 0.5 and 4, while one reference row stays at its height on
// screen. That row is the first selection's, or the first one shown if the caret is out of view.
void TextEditor::setScaleFactor(float newScale)
{
    const int rows = getNumDisplayedRows();
    const int first = getFirstLineOnScreen();
    auto ref = document.getSelection(0).head;
    if (!juce::Range<int>(first, juce::jmax(first, first + rows)).contains(ref.x))
        ref.x = first;
    const juce::Point<float> point(document.getGlyphBounds(ref, PastEndMode::afterLastCharacter).getX(),
                                   document.getVerticalPosition(ref.x, TextDocument::Metric::baseline));
    const float y0 = toScreen(point).y;
    viewScaleFactor = juce::jlimit(0.5f, 4.0f, newScale);
    updateMaxLineWidth();
    updateViewTransform();
    // With line breaks on, the new scale changes where the rows wrap and so the document position
    // of the reference. It has to be measured again; otherwise the old point still holds.
    const auto after = linebreakEnabled
                           ? juce::Point<float>(document.getGlyphBounds(ref, PastEndMode::afterLastCharacter).getX(),
                                                document.getVerticalPosition(ref.x, TextDocument::Metric::baseline))
                           : point;
    // If the baseline was at 100 and is now at 110, the view moves by -10.
    translateView(y0 - toScreen(after).y);
}

// Scrolls sideways and then up or down by just as much as the last selection's head is out of
// view, and unfolds its row if it is hidden. Without a size or a selection there is nothing to
// measure, so it returns.
void TextEditor::ensureCaretVisible()
{
    if (getWidth() <= 0 || getHeight() <= 0 || document.getNumSelections() == 0)
        return;
    const auto head = document.getSelections().getLast().head;
    const float top = toScreen({0.0f, document.getVerticalPosition(head.x, TextDocument::Metric::top)}).y;
    const float bottom = toScreen({0.0f, document.getVerticalPosition(head.x, TextDocument::Metric::bottom)}).y;
    const auto box = document.getBoundsOnRow(head.x, {head.y, head.y + 1}, PastEndMode::afterLastCharacter)
                         .getBounds()
                         .transformedBy(transform);
    const float gutter = getGutterWidth();
    // A caret box ending at 820 in a view 800 wide moves the text 20 to the left. In the other
    // direction the limit is not 0 but the gutter's right edge, as the gutter covers the text
    // below it.
    if (box.getRight() > (float) getWidth())
    {
        xPos -= box.getRight() - (float) getWidth();
        translateView(0.0f);
    }
    else if (gutter > 0.0f && gutter > box.getX())
    {
        xPos = juce::jmin(0.0f, xPos - (box.getX() - gutter));
        translateView(0.0f);
    }
    // An open search box covers the bottom: the caret stays clear of it.
    const float usable = (float) getHeight() - (searchBox != nullptr ? 2.0f * (float) searchBoxHeight() : 0.0f);
    if (top < 0.0f)
        translateView(-top);
    else if (bottom > usable)
        translateView(usable - bottom);

    if (document.isRowHidden(head.x))
        document.getFoldableLineRangeHolder().unfold(head.x);
}

void TextEditor::setLineBreakEnabled(bool shouldBeEnabled)
{
    if (linebreakEnabled == shouldBeEnabled)
        return;
    linebreakEnabled = shouldBeEnabled;
    // Wrapped text is not scrolled sideways, so an offset left from before would hide the
    // beginnings of the rows.
    if (linebreakEnabled)
        xPos = 0.0f;
    resized();
    updateMaxLineWidth();
}

// Turns the pixel width into document units, because the document lays out its rows unscaled: 640
// pixels less a gutter of 40 at scale 1.5 give 400. With line breaks off the document gets -1.
void TextEditor::updateMaxLineWidth()
{
    const int width = linebreakEnabled ? (int) (((float) lineBreakWidth - getGutterWidth()) / viewScaleFactor) : -1;
    document.setMaxLineWidth(width);
}

// Wakes the editor for input. The refresh comes first because its change callback may have skipped
// updates while it was inactive, and the token collection is started here as focusLost stops it.
void TextEditor::grabFocusAndActivate()
{
    if (isInactive())
        updateAfterTextChange({});
    if (!tokenCollection.isEnabled())
        tokenCollection.setEnabled(true);
    grabKeyboardFocus();
}

// Lays out the children from the right: scroll bar, line break strip, text. At a width of 800 the
// bar takes 14 and the strip 15, so the text gets 771 and wraps at 755. The jmin calls keep the
// widths from going negative in a very narrow editor. lineBreakWidth has to be set before
// updateMaxLineWidth reads it.
void TextEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    caret.setBounds(0, 0, w, h);
    const int bar = juce::jmin(w, 14);
    verticalScrollBar.setBounds(w - bar, 0, bar, h);
    int w1 = w - bar;
    if (linebreakEnabled)
        w1 -= juce::jmin(w1, 15);
    linebreakDisplay.setVisible(linebreakEnabled);
    linebreakDisplay.setBounds(w1, 0, juce::jmin(15, w - bar - w1), h);
    lineBreakWidth = (int) ((float) w1 - 6.0f - 10.0f);
    updateMaxLineWidth();
    highlight.setBounds(0, 0, w1, h);
    highlight.updateSelections();
    horizontalScrollBar.setVisible(!linebreakEnabled);
    const int x = juce::jmin(w, (int) getGutterWidth());
    horizontalScrollBar.setBounds(x, h - juce::jmin(h, 14), w - x, juce::jmin(h, 14));
    gutter.setBounds(0, 0, w1, h);
    if (searchBox != nullptr)
        searchBox->setBounds(0, h - searchBoxHeight(), w, searchBoxHeight());
    updateViewTransform();
}

// The box grows with the zoom, being 1.2 scaled row heights and 5 pixels, and is at most as high
// as the editor.
int TextEditor::searchBoxHeight() const
{
    const float scale = (std::abs(transform.mat00) + std::abs(transform.mat11)) / 2.0f;
    return juce::jmin(getHeight(), (int) (document.getFont().getHeight() * document.getLineSpacing() * scale * 1.2f + 5.0f));
}

void TextEditor::openSearchBox()
{
    const float scale = (std::abs(transform.mat00) + std::abs(transform.mat11)) / 2.0f;
    searchBox = std::make_unique<SearchBoxComponent>(document, scale);
    addAndMakeVisible(*searchBox);
    searchBox->addSearchListener(this);
    searchBox->setBounds(0, getHeight() - searchBoxHeight(), getWidth(), searchBoxHeight());
    const auto last = document.getSelections().getLast();
    // A selected text becomes the search text. The second argument makes the field report the
    // change, so that its listeners learn of it as they would of typing.
    if (!last.isSingular())
        searchBox->searchField.setText(document.getSelectionContent(last), true);
    searchBox->searchField.grabKeyboardFocus();
}

void TextEditor::closeSearchBox()
{
    searchBox = nullptr;
    grabKeyboardFocus();
    repaint();
}

// Takes ownership of the manager and draws the tokeniser and the fold ranges from it. With nullptr
// the manager goes, but the tokeniser of the one before stays in use.
void TextEditor::setLanguageManager(std::unique_ptr<LanguageManager> newManager)
{
    languageManager = std::move(newManager);
    if (languageManager == nullptr)
        return;
    tokeniser.reset(languageManager->createCodeTokeniser());
    languageManager->setupEditor(this);
    document.getFoldableLineRangeHolder().setRanges(languageManager->createLineRange(codeDocument));
    updateAfterTextChange({});
}

void TextEditor::searchItemsChanged()
{
    highlight.updateSelections();
    repaint();
}

// Brings everything that depends on the selection up to date. The general highlight is hidden
// while a placeholder is current, as the placeholder is drawn by itself in paint.
void TextEditor::selectionChanged()
{
    highlight.updateSelections();
    highlight.setVisible(currentParameterSelection == nullptr);
    caret.resetPhase();
    gutter.repaint();
    updateBracketMatch();
    ensureCaretVisible();
    repaint();
}

// Finds the partner of a closing character just before the caret. The second entry marks the
// closing one, the first the opening one; if the first stays empty, paint shows the character as
// unmatched.
void TextEditor::updateBracketMatch()
{
    const auto head = document.getSelection(0).head;
    const auto c = document.getCharacter({head.x, head.y - 1});
    bracketMatch[0] = bracketMatch[1] = {};
    bracketMatchActive = false;
    if (head.y == 0 || !isClosing(c))
        return;
    bracketMatch[1] = document.getSelection(0);
    bracketMatchActive = true;
    const auto open = openingFor(c);
    int depth = 0;
    juce::Point<int> p(head.x, head.y - 1);
    // The first step already leaves the closing character, so it is not counted. In "(a(b))" with
    // the caret at the end, the inner closing bracket raises depth to 1, the inner opening one
    // brings it back to 0, and the first bracket takes it to -1, which is the match.
    while (document.navigateLeftRight(p, false))
    {
        const auto ch = document.getCharacter(p);
        if (c == '"')
        {
            if (ch == '"')
            {
                // Stored one column further on, because paint boxes the character before a
                // position, as it does for the caret's own entry.
                bracketMatch[0] = Selection({p.x, p.y + 1});
                return;
            }
            continue;
        }
        if (ch == c)
            ++depth;
        else if (ch == open && --depth < 0)
        {
            bracketMatch[0] = Selection({p.x, p.y + 1});
            return;
        }
    }
}

// Follows a change of the shown rows made elsewhere by centring their middle row. Changes that
// updateViewTransform made itself arrive with the guard set and are ignored.
void TextEditor::displayedLineRangeChanged(juce::Range<int> rows)
{
    if (updateGuard)
        return;
    scrollToLineCentred((float) (rows.getStart() + rows.getLength() / 2));
}

void TextEditor::scrollBarMoved(juce::ScrollBar* bar, double newRangeStart)
{
    if (scrollUpdateGuard)
        return;
    // The bar counts in document units and upwards, the offset in pixels and downwards: a start of
    // 50 at scale 2 becomes -100.
    const float d = (float) -newRangeStart * viewScaleFactor;
    if (bar == &verticalScrollBar)
        translateY = juce::jlimit(-document.getBounds().getHeight() * viewScaleFactor, 0.0f, d);
    else
    {
        translateX = d == 0.0f ? getGutterWidth() : d;
        xPos = translateX;
    }
    updateViewTransform();
}

// Closes the open undo transactions twice a second, at the interval set in the constructor. An
// undo therefore takes back what was typed within about half a second and not the whole session.
// The selection's undo manager may be missing.
void TextEditor::timerCallback()
{
    codeDocument.getUndoManager().beginNewTransaction();
    if (document.selectionUndoManager != nullptr)
        document.selectionUndoManager->beginNewTransaction();
}

void TextEditor::focusGained(FocusChangeType cause)
{
    if (focusCallback)
        focusCallback(true, cause);
    caret.startTimer(50);
}

// Stops the token collection and tells the callback in any case. The list and the caret's timer
// are left running if the focus went to the help display, which belongs to the list and would
// vanish with it.
void TextEditor::focusLost(FocusChangeType cause)
{
    tokenCollection.setEnabled(false);
    if (focusCallback)
        focusCallback(false, cause);
    // Reading the help text of the list keeps the list open.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool inHelp = focused != nullptr
                        && (dynamic_cast<mivo::SimpleMarkdownDisplay*>(focused) != nullptr
                            || focused->findParentComponentOfClass<mivo::SimpleMarkdownDisplay>() != nullptr);
    if (inHelp)
        return;
    closeAutocomplete(true, {}, {});
    caret.stopTimer();
    caret.repaint();
}

bool TextEditor::matchesCommand(const juce::KeyPress& k, const char* id)
{
    return mivo::TopLevelWindowWithKeyMappings::matchesKeyCommand(this, k, juce::Identifier(id));
}

// Tries the commands in a fixed order and returns true once a key is used up. Registered functions
// come first and can take over any key, then come the commands that work on the list, Ctrl
// combinations, navigation and deletion, and typed characters last. The order matters where keys
// overlap, as Tab shows.
bool TextEditor::keyPressed(const juce::KeyPress& key)
{
    tooltipArea.clearDisplay();
    // A waiting look at the list is dropped with each key. If the key changes the text, the change
    // callback asks for a new one.
    autocompleteTimer.stopTimer();
    for (auto& f : keyPressFunctions)
        if (f && f(key))
            return true;

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool ctrl = mods.isCommandDown();
    const bool shift = mods.isShiftDown();
    const bool alt = mods.isAltDown();

    if (code == juce::KeyPress::escapeKey && !mods.isAnyModifierKeyDown() && searchBox != nullptr)
    {
        closeSearchBox();
        return true;
    }

    // The list needs one bare caret. With selected text or several carets the command just reduces
    // them to that, with a search box open it closes the box, and otherwise it shows the list; it
    // may take two presses.
    if (matchesCommand(key, "show_autocomplete"))
    {
        clearParameters();
        bool collapsed = false;
        for (auto& s : document.selections)
        {
            if (!s.isSingular())
            {
                s.tail = s.head;
                collapsed = true;
            }
        }
        if (collapsed || document.getNumSelections() > 1)
        {
            if (!collapsed)
                document.setSelections({document.getSelections().getLast()}, true);
            else
                document.sendSelectionChangeMessage();
            highlightedOccurrences.clearQuick();
        }
        else if (searchBox != nullptr)
            closeSearchBox();
        else
            updateAutocomplete(true);
        return true;
    }

    if (ctrl)
    {
        if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
        {
            const auto d = code == juce::KeyPress::downKey ? Direction::forwardRow : Direction::backwardRow;
            if (alt)
                return addCaretVertically(d);
            // Skips the blank rows first, so that the paragraph move does not stop at the gap the
            // caret already stands in. With Shift held, navigate ignores this call and moves the
            // rows in the next.
            navigate(mods, Target::whitespace, code == juce::KeyPress::downKey ? Direction::forwardCol : Direction::backwardCol);
            return navigate(mods, Target::paragraph, d);
        }
        if (code == juce::KeyPress::rightKey)
            return navigate(mods, Target::word, Direction::forwardCol);
        if (code == juce::KeyPress::leftKey)
            return navigate(mods, Target::word, Direction::backwardCol);
        if (code == juce::KeyPress::backspaceKey)
        {
            expandHeads(Target::word, Direction::backwardCol);
            return insert({});
        }
        if (code == juce::KeyPress::deleteKey && document.getSelection(0).isSingular())
        {
            expandHeads(Target::word, Direction::forwardCol);
            return insert({});
        }

        // Ctrl+E, with or without Shift, jumps to the current error by selecting it.
        const bool selectsError = (code == 'E' || code == 'e') && currentError != nullptr;

        if (selectsError)
            document.setSelections({ currentError->getSelection() }, true);

        // Ctrl combinations that get this far close the list and go on to the commands below.
        closeAutocomplete(true, {}, {});

        if (selectsError)
            return true;
    }

    // Tab goes to the next placeholder first, then indents if text is selected or Shift is held.
    // If neither applies it falls through to the end, where insertTabCharacter decides whether it
    // is typed.
    if (code == juce::KeyPress::tabKey && !ctrl)
    {
        if (currentParameterSelection != nullptr && gotoNextParameter())
            return true;
        if (!document.getSelection(0).isSingular() || shift)
            return indent(shift);
    }

    if (matchesCommand(key, "goto_definition"))
        return gotoDefinition(document.getSelection(0));

    if (!ctrl)
    {
        if (code == juce::KeyPress::downKey)
            return alt ? addCaretVertically(Direction::forwardRow) : navigate(mods, Target::character, Direction::forwardRow);
        if (code == juce::KeyPress::upKey)
            return alt ? addCaretVertically(Direction::backwardRow) : navigate(mods, Target::character, Direction::backwardRow);
        if (code == juce::KeyPress::rightKey)
            return navigate(mods, Target::character, Direction::forwardCol);
        if (code == juce::KeyPress::leftKey)
            return navigate(mods, Target::character, Direction::backwardCol);
        // With Shift or Alt the key is reported as unused, so a parent component may handle it.
        if (code == juce::KeyPress::backspaceKey)
            return shift || alt ? false : deleteCharacter(Direction::backwardCol);
        if (code == juce::KeyPress::deleteKey)
        {
            // Forward deletion takes one character even right after an automatic pair; the flag
            // would make deleteCharacter remove both.
            autoClosedPair = false;
            return deleteCharacter(Direction::forwardCol);
        }
    }
    if (code == juce::KeyPress::homeKey)
        return navigate(mods, Target::rowStart, Direction::backwardCol);
    if (code == juce::KeyPress::endKey)
        return navigate(mods, Target::rowEnd, Direction::forwardCol);

    if (ctrl)
    {
        // Key codes for letters may come in either case, so they are compared in upper case.
        const auto letter = juce::CharacterFunctions::toUpperCase((juce::juce_wchar) code);
        if (code == '+' || code == '=' || code == juce::KeyPress::numberPadAdd)
        {
            zoom(1.1f);
            return true;
        }
        if (code == '-' || code == juce::KeyPress::numberPadSubtract)
        {
            zoom(0.9f);
            return true;
        }
        if (letter == 'A')
            return expandSelections(Target::document);
        if (letter == 'D')
            return selectNextOccurrence();
        if (letter == 'L')
            return expandSelections(Target::lineEnd);
        if (letter == 'Z')
        {
            if (shift)
                codeDocument.redo();
            else
                codeDocument.undo();
            return true;
        }
        if (matchesCommand(key, "select_token"))
        {
            document.navigateSelections(Target::identifier, Direction::backwardCol, TextDocument::SelectionPart::head);
            document.navigateSelections(Target::identifier, Direction::forwardCol, TextDocument::SelectionPart::tail);
            highlightedOccurrences.clearQuick();
            return true;
        }
        if (matchesCommand(key, "comment_line"))
            return toggleComments();
        if (letter == 'X')
            return cut();
        if (letter == 'C')
            return copy();
        if (letter == 'V')
            return paste();
        if (matchesCommand(key, "show_search"))
        {
            openSearchBox();
            return true;
        }
    }
    else if (matchesCommand(key, "comment_line"))
        return toggleComments();

    if (code == juce::KeyPress::returnKey)
        return insertNewLine(mods);

    // An unknown Ctrl combination ends here and is not typed as a character.
    if (ctrl)
        return false;

    const auto c = key.getTextCharacter();
    if (c == '"' || c == '(' || c == '{' || c == '[')
    {
        const auto close = c == '(' ? ')' : (c == '{' ? '}' : (c == '[' ? ']' : '"'));
        if (insertOpeningCharacter(c, close))
        {
            // Moved with the document's own navigation: the editor's would forget the pair.
            document.navigateSelections(Target::character, Direction::backwardCol, TextDocument::SelectionPart::both);
            highlightedOccurrences.clearQuick();
            autoClosedPair = true;
        }
        return true;
    }
    if (c != '<' && isClosing(c))
        return insertClosingCharacter(c);
    // Control characters are refused, including the 0 of keys that have no text. Tab passes if
    // insertTabCharacter is set.
    if (c < 32 && !(c == '\t' && insertTabCharacter))
        return false;
    return insert(juce::String::charToString(c));
}

juce::Point<int> TextEditor::nearestPosition(juce::Point<float> screen) const
{
    return document.findIndexNearestPosition(screen.transformedBy(transform.inverted()));
}

// Sets the caret or selection for a click. The cases are tried in order: a placeholder, a further
// click of a series, the context menu, Shift to extend, a click on an existing caret, and then a
// new caret, which Ctrl adds to the others.
void TextEditor::mouseDown(const juce::MouseEvent& e)
{
    highlightedOccurrences.clearQuick();
    if (mouseEditingDisabled)
        return;
    closeAutocomplete(true, {}, {});
    for (auto& ps : parameterSelections)
    {
        // The outline is the one built by the last paint, in the editor's own coordinates, so the
        // mouse position needs no conversion.
        if (ps->outline.getBounds().contains(e.position))
        {
            setParameterSelection(parameterSelections, ps, true);
            return;
        }
    }
    currentParameterSelection = nullptr;
    highlight.setVisible(true);
    const auto p = nearestPosition(e.position);
    // The second and third clicks belong to mouseDoubleClick; setting a caret here would undo the
    // first half of that selection.
    if (e.getNumberOfClicks() > 1)
        return;
    if (e.mods.isPopupMenu() || e.mods.isMiddleButtonDown())
    {
        showContextMenu(e);
        return;
    }

    if (e.mods.isShiftDown())
    {
        // The end further from the click stays. For rows 10 to 20 the middle is 15: a click in row
        // 18 keeps the end in row 10, a click in row 12 keeps the one in row 20.
        const auto o = document.getSelection(0).oriented();
        const auto anchor = p.x > (o.head.x + o.tail.x) / 2 ? o.head : o.tail;
        document.setSelections({Selection(p, anchor)}, false);
        return;
    }
    for (auto& s : document.getSelections())
        if (s.isSingular() && s.head == p)
            return;
    if (e.mods.isCommandDown())
        document.addSelection(Selection(p));
    else
        document.setSelections({Selection(p)}, true);
    grabFocusAndActivate();
}

// Extends the first selection to the mouse while its tail stays where mouseDown put it. With Alt a
// block is selected instead: one selection for each row between the two points, from the column
// pressed to the column reached.
void TextEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (mouseEditingDisabled || e.mods.isMiddleButtonDown()
        || !e.mouseWasDraggedSinceMouseDown())
        return;
    if (e.mods.isAltDown())
    {
        const auto a = nearestPosition(e.mouseDownPosition);
        const auto b = nearestPosition(e.position);
        juce::Array<Selection> columns;
        for (int row = juce::jmin(a.x, b.x); row <= juce::jmax(a.x, b.x); ++row)
            columns.add(Selection({row, b.y}, {row, a.y}));
        document.setSelections(columns, true);
        highlightedOccurrences.clearQuick();
        return;
    }
    auto s = document.getSelection(0);
    // The position is kept 5 pixels right of the gutter, so dragging across the gutter still picks
    // a place in the text.
    s.head = nearestPosition({juce::jmax(getGutterWidth() + 5.0f, e.position.x), e.position.y});
    document.setSelections({s}, true);
    ensureCaretVisible();
    highlightedOccurrences.clearQuick();
}

// Two clicks select the identifier and mark its other occurrences as whole words, three select the
// row.
void TextEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (mouseEditingDisabled)
        return;
    highlightedOccurrences.clearQuick();
    const int clicks = e.getNumberOfClicks();
    if (clicks == 2)
    {
        document.navigateSelections(Target::identifier, Direction::backwardCol, TextDocument::SelectionPart::head);
        document.navigateSelections(Target::identifier, Direction::forwardCol, TextDocument::SelectionPart::tail);
        const auto first = document.getSelection(0);
        const auto word = document.getSelectionContent(first);
        if (word.isNotEmpty())
        {
            for (int row = 0; row < document.getNumRows(); ++row)
            {
                const auto line = document.getLine(row);
                // The search goes on one character after each find, so overlapping finds are seen
                // as well. A find counts if no letter or digit touches it: "an" is marked in "an
                // apple" but not in "banana".
                for (int i = line.indexOf(word); i >= 0; i = line.indexOf(i + 1, word))
                {
                    const bool boundedBefore = i == 0 || !isAlnum(line[i - 1]);
                    const bool boundedAfter = i + word.length() >= line.length() || !isAlnum(line[i + word.length()]);
                    if (boundedBefore && boundedAfter)
                        highlightedOccurrences.add(Selection({row, i}, {row, i + word.length()}));
                }
            }
            // The clicked word was selected with its head at its start, the same way round as the
            // entries added above, so it compares equal and is left out of the marks.
            highlightedOccurrences.removeAllInstancesOf(first);
        }
        repaint();
    }
    else if (clicks == 3)
    {
        document.navigateSelections(Target::lineEnd, Direction::backwardCol, TextDocument::SelectionPart::head);
        document.navigateSelections(Target::lineEnd, Direction::forwardCol, TextDocument::SelectionPart::tail);
    }
}

// Zooms with Ctrl, scrolls sideways with Shift or a sideways wheel unless line breaks are on, and
// otherwise scrolls up and down. A wheel step of 0.5 zooms by 1.1 and scrolls by 80 pixels.
void TextEditor::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCommandDown())
    {
        zoom(wheel.deltaY / 5.0f + 1.0f);
        return;
    }
    const bool shift = e.mods.isShiftDown();
    if (!linebreakEnabled && (shift || wheel.deltaX != 0.0f))
    {
        const float v = shift ? wheel.deltaY : wheel.deltaX;
        // Scrolling begins with the gutter's width already used up. A smaller offset would leave
        // translateX positive, and updateViewTransform would set it back, so small steps would not
        // move the text. With a gutter of 40, a step of -0.1 leads from 0 to -56 and a translateX
        // of -16.
        if (v < 0.0f)
            xPos = juce::jmin(xPos, -getGutterWidth());
        xPos += v * 160.0f;
        xPos = juce::jmin(0.0f, juce::jmax(xPos, -document.getBounds().getWidth() * viewScaleFactor));
    }
    translateView(shift ? 0.0f : wheel.deltaY * 160.0f);
}

void TextEditor::mouseMagnify(const juce::MouseEvent&, float scaleFactor)
{
    zoom(scaleFactor);
}

juce::MouseCursor TextEditor::getMouseCursor()
{
    const auto p = getMouseXYRelative();
    return (float) p.x < getGutterWidth() ? juce::MouseCursor::NormalCursor : juce::MouseCursor::IBeamCursor;
}

// Gives the visible rows their token types if at least one of them has changed since the last
// pass. lastTokenisedRows holds the rows of this pass and stays empty if none was needed.
void TextEditor::tokeniseIfNeeded(juce::Range<int> visibleRows)
{
    lastTokenisedRows = {};
    auto& lines = document.getLines();
    bool dirty = false;
    for (int row = visibleRows.getStart(); row < visibleRows.getEnd() && !dirty; ++row)
        if (auto* e = lines.getEntry(row))
            dirty = e->tokensDirty;
    // Clean rows keep the token types of the last pass: a caret blink repaints without retokenising.
    if (!dirty)
        return;

    // Starts at the beginning of a fold range that holds the first visible row, since a tokeniser
    // knows nothing of the text before the place it is put at.
    const int startRow = juce::jmax(0, document.getFoldableLineRangeHolder().getNearestLineStartOfAnyRange(visibleRows.getStart()));
    const int endRow = visibleRows.getEnd();
    juce::CPlusPlusCodeTokeniser fallback;
    auto& t = tokeniser != nullptr ? *tokeniser : static_cast<juce::CodeTokeniser&>(fallback);
    juce::CodeDocument::Iterator it(juce::CodeDocument::Position(codeDocument, startRow, 0));

    // The iterator's own toPosition walks its line from the start for every token: the index is its offset
    // from the line's start instead, looked up once a line (the position clamps it as toPosition does).
    int startLine = -1, startOfLine = 0;
    // A line starting at offset 120 and a token at 127 give index 7 without walking the line. An
    // iterator past the last line has no start to look up and uses its own conversion.
    const auto positionOf = [&](const juce::CodeDocument::Iterator& i) {
        if (i.getLine() >= codeDocument.getNumLines())
            return i.toPosition();
        if (i.getLine() != startLine)
        {
            startLine = i.getLine();
            startOfLine = juce::CodeDocument::Position(codeDocument, startLine, 0).getPosition();
        }
        return juce::CodeDocument::Position(codeDocument, startLine, i.getPosition() - startOfLine);
    };

    juce::Array<Selection> zones;
    while (!it.isEOF() && it.getLine() < endRow)
    {
        const auto a = positionOf(it);
        // A token starts after the blanks the tokeniser skips: those decide whether it is deactivated.
        auto probe = it;
        probe.skipWhitespace();
        const int index = probe.getPosition();
        const bool deactivated = std::any_of(deactivatedRanges.begin(), deactivatedRanges.end(), [index](auto* r) { return r->contains(index); });
        // Deactivated text is still read by a tokeniser, since that is what moves the iterator on,
        // but its type is replaced by 11.
        const int type = deactivated ? (fallback.readNextToken(it), 11) : t.readNextToken(it);
        const auto b = positionOf(it);
        const juce::Point<int> from(a.getLineNumber(), a.getIndexInLine());
        const juce::Point<int> to(b.getLineNumber(), b.getIndexInLine());
        // A token without length means that the tokeniser has not moved; without this exit the
        // loop would not end.
        if (from == to)
            break;
        zones.add(Selection(from, to).withToken(type));
    }
    // The old types are cleared over the same rows that get the new ones, so nothing remains where
    // this pass set no zone.
    document.clearTokens({startRow, endRow});
    document.applyTokens({startRow, endRow}, zones);
    lastTokenisedRows = {startRow, endRow};
}

// Draws from back to front: background, selection highlight, whitespace marks, text, then
// placeholders, brackets, occurrences, inline values and errors. The text is drawn either by
// rowTextImages or in place; the overlays convert to editor coordinates themselves and need no
// transform on the context.
void TextEditor::paint(juce::Graphics& g)
{
    if (isInactive())
    {
        g.setFont(juce::Font(14.0f));
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x66));
        g.drawText("Editor is inactive. Click to activate", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    // With the text's masks going straight into the renderer's pixels, the background does too: the renderer's
    // own fill sets one pixel a step.
    const juce::Colour background(0xff282829);
    if (!rowTextImages.enabled || !rowTextImages.direct || !SoftwarePixels(g).fillOpaque(g.getClipBounds(), background))
        g.fillAll(background);
    // The rows' text comes from their images where it can: a scrolled or typed frame draws only what changed.
    // A repaint of a few pixels (the caret's blink) draws the glyphs it touches in place instead.
    const bool tryImages = useTokenColours && g.getClipBounds().getWidth() * 4 >= getWidth();
    juce::Range<int> rows;
    juce::Rectangle<float> clip;
    // Expects the view transform on the context and clip filled in document coordinates, so both
    // places that call it do so inside a saved state with the transform added.
    const auto drawTextInPlace = [&] {
        if (useTokenColours)
        {
            // The glyphs go to the context as numbers at their places, as GlyphArrangement::draw hands them on,
            // without an arrangement (and a copy of the font) made for every glyph of every frame.
            if (const auto* placed = document.findPlacedGlyphsByTokenIntersecting(clip, colourScheme.types.size()))
            {
                auto& context = g.getInternalContext();
                for (int i = 0; i < colourScheme.types.size(); ++i)
                {
                    const auto& glyphs = (*placed)[(size_t) i];
                    if (glyphs.empty())
                        continue;
                    g.setColour(colourScheme.types.getReference(i).colour);
                    // The font is set on the context behind the Graphics object, so the state is
                    // saved and restored around each colour's glyphs to keep it from reaching
                    // later drawing.
                    context.saveState();
                    context.setFont(document.getFont());
                    for (const auto& p : glyphs)
                        context.drawGlyph(p.glyph, juce::AffineTransform::translation(p.x, p.y));
                    context.restoreState();
                }
            }
            else
            {
                const auto glyphsByType = document.findGlyphsByTokenIntersecting(clip, colourScheme.types.size());
                for (int i = 0; i < colourScheme.types.size(); ++i)
                {
                    g.setColour(colourScheme.types.getReference(i).colour);
                    glyphsByType[(size_t) i].draw(g);
                }
            }
        }
        else
        {
            g.setColour(juce::Colours::white);
            document.findGlyphsIntersecting(clip).draw(g);
        }
    };
    {
        juce::Graphics::ScopedSaveState save(g);
        g.addTransform(transform);
        // Asked after the transform was added, so the clip is in document units and can be
        // compared with rows.
        clip = g.getClipBounds().toFloat();

        if (currentParameterSelection == nullptr)
            highlight.paintHighlight(g);

        rows = document.getRangeOfRowsIntersecting(clip);
        // Room for three screens of rows, and for 256 at least, so that scrolling back and forth
        // finds rows that still have their glyphs.
        document.getLines().maxRowsWithGlyphs = juce::jmax(256, 3 * getNumDisplayedRows());
        if (useTokenColours)
        {
            // Has to come before the text is drawn, which is grouped by the token types set here.
            tokeniseIfNeeded(rows);
            for (int row = rows.getStart(); row < rows.getEnd(); ++row)
                document.drawWhitespaceRectangles(row, g);
        }
        if (!tryImages)
            drawTextInPlace();
    }
    if (tryImages)
    {
        const auto shown = getLocalBounds().toFloat().transformedBy(transform.inverted());
        const auto shownRows = document.getRangeOfRowsIntersecting(shown);
        // Images are kept for one more screen above and below: rows 100 to 140 shown means 60 to
        // 180 kept.
        const juce::Range<int> keptRows(shownRows.getStart() - shownRows.getLength(), shownRows.getEnd() + shownRows.getLength());
        tokenColours.clearQuick();
        for (auto& t : colourScheme.types)
            tokenColours.add(t.colour);
        // Takes the transform as an argument and is therefore called after the state above was
        // restored. If it answers false it has drawn nothing, and the text is drawn in place.
        if (!rowTextImages.draw(g, document, transform, rows, {shown.getX(), shown.getRight()}, keptRows, tokenColours))
        {
            juce::Graphics::ScopedSaveState save(g);
            g.addTransform(transform);
            drawTextInPlace();
        }
    }

    for (auto& ps : parameterSelections)
    {
        // Rebuilt in each paint because the outline depends on the transform; mouseDown and
        // getTooltip test against the result.
        ps->rebuildPath(document, transform);
        ps->draw(g, currentParameterSelection);
    }

    if (bracketMatchActive && document.getSelection(0).isSingular())
    {
        const auto boxOf = [this](juce::Point<int> p) {
            return document.getBoundsOnRow(p.x, {p.y - 1, p.y}, PastEndMode::afterLastCharacter).getBounds().transformedBy(transform).expanded(1.0f);
        };
        // Without a partner the closing character alone gets a red box.
        if (bracketMatch[0] != Selection())
        {
            g.setColour(findColour(juce::CodeEditorComponent::defaultTextColourId).withAlpha((juce::uint8) 0x4c));
            g.drawRoundedRectangle(boxOf(bracketMatch[0].head), 2.0f, 1.0f);
            g.drawRoundedRectangle(boxOf(bracketMatch[1].head), 2.0f, 1.0f);
        }
        else
        {
            g.setColour(juce::Colours::red.withAlpha((juce::uint8) 0x80));
            g.drawRoundedRectangle(boxOf(bracketMatch[1].head), 2.0f, 1.0f);
        }
    }

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x80));
    for (auto& o : highlightedOccurrences)
    {
        const auto b = document.getSelectionRegion(o).getBounds();
        // Inset by 0.8 at the top and bottom, so that the boxes of neighbouring rows do not touch:
        // a row 20 high gets a box of 18.4.
        const auto box = juce::Rectangle<float>(b.getX(), b.getY() + 0.8f, juce::jmax(0.0f, b.getWidth()),
                                                juce::jmax(0.0f, document.getRowHeight() - 1.6f))
                             .transformedBy(transform);
        g.drawRoundedRectangle(box, 3.0f, 1.0f);
    }

    paintInlineValues(g);

    if (currentError != nullptr)
        currentError->draw(g, transform, juce::Colours::red);
    for (auto* w : warnings)
        w->draw(g, transform, juce::Colours::yellow);

    const float scale = (std::abs(transform.mat00) + std::abs(transform.mat11)) * 0.5f;
    // Once the text is scrolled sideways, a strip of up to 30 pixels beside the gutter fades from
    // the background colour to clear, which shows that text goes on beneath it.
    if (xPos < -10.0f * scale)
    {
        const float e = juce::jmin((float) getWidth(), getGutterWidth());
        const float s = juce::jmin((float) getWidth() - e, 30.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x99282829), e, 0.0f, juce::Colour(0x00282829), e + s, 0.0f, false));
        g.fillRect(juce::Rectangle<float>(e, 0.0f, s, (float) getHeight()));
    }
}

// Lists the document's bookmarks, then the outermost fold ranges with their direct children. The
// item ids are row numbers plus 1, because a menu answers 0 when nothing was chosen; -1 stands for
// adding a bookmark.
juce::PopupMenu TextEditor::createBookmarkMenu()
{
    juce::PopupMenu m;
    const auto bookmarks = document.getBookmarks();
    if (!bookmarks.isEmpty())
    {
        m.addSectionHeader("Custom Bookmarks");
        for (auto& b : bookmarks)
            m.addItem(b.lineNumber + 1, b.title);
        m.addSeparator();
    }
    m.addItem(-1, "Add custom bookmark");
    const auto& roots = document.getFoldableLineRangeHolder().getRoots();
    if (!roots.isEmpty())
    {
        const auto titleOf = [this](FoldableLineRange* r) { return document.getLine(r->getLineRange().getStart()).trim(); };
        m.addSeparator();
        m.addSectionHeader("Automatic bookmarks");
        for (auto* r : roots)
        {
            m.addItem(r->getLineRange().getStart() + 1, titleOf(r));
            for (auto* c : r->children)
                m.addItem(c->getLineRange().getStart() + 1, "   " + titleOf(c));
        }
    }
    return m;
}

// Reverses the ids of createBookmarkMenu: -1 inserts a bookmark, a positive id scrolls to row id -
// 1, and 0 does nothing.
void TextEditor::performBookmarkMenuItem(int id)
{
    if (id == -1)
    {
        document.navigateSelections(Target::lineStart, Direction::backwardCol, TextDocument::SelectionPart::both);
        insert("//! Enter bookmark title\n");
        auto s = document.getSelection(0);
        // The caret stands behind the inserted line break. 21 steps left, the break and the 20
        // characters of the title, lead to the title's start; the head goes one step, to its end.
        // The title is then selected for typing over.
        for (int i = 0; i < 21; ++i)
            document.navigateLeftRight(s.tail, false);
        document.navigateLeftRight(s.head, false);
        document.setSelection(0, s, true);
    }
    else if (id > 0)
    {
        translateY = -document.getVerticalPosition(id - 1, TextDocument::Metric::top) * viewScaleFactor;
        translateView(0.0f);
    }
}

// The ids are matched by performEditMenuItem and have to change together with it. Functions in
// popupMenuFunctions can add items of their own, whose results popupMenuResultFunctions handle.
juce::PopupMenu TextEditor::createEditMenu(const juce::MouseEvent* e)
{
    juce::PopupMenu m;
    const bool hasSelection = !document.getSelection(0).isSingular();
    auto& um = codeDocument.getUndoManager();
    auto* selectionUm = document.selectionUndoManager;
    m.addItem(1, "Cut", hasSelection);
    m.addItem(2, "Copy", hasSelection);
    m.addItem(3, "Paste", clipboard.read().isNotEmpty());
    m.addItem(4, "Select All");
    m.addSeparator();
    m.addItem(5, "Undo", um.canUndo());
    m.addItem(6, "Redo", um.canRedo());
    m.addSeparator();
    m.addSectionHeader("View options");
    m.addItem(8, "Back", selectionUm != nullptr && selectionUm->canUndo());
    m.addItem(7, "Forward", selectionUm != nullptr && selectionUm->canRedo());
    m.addItem(9, "Fold all");
    m.addItem(10, "Unfold all");
    m.addItem(12, "Enable line breaks", true, linebreakEnabled);
    m.addItem(13, "Autoshow Autocomplete", true, showAutocompleteAutomatically);
    m.addSeparator();
    for (auto& f : popupMenuFunctions)
        if (f)
            f(*this, m, e);
    return m;
}

void TextEditor::performEditMenuItem(int id)
{
    // Asked before the built-in items, so a function that returns true can also take over one of
    // their ids.
    for (auto& f : popupMenuResultFunctions)
        if (f && f(*this, id))
            return;
    auto& tree = document.getFoldableLineRangeHolder();
    switch (id)
    {
    case 1: cut(); break;
    case 2: copy(); break;
    case 3: paste(); break;
    case 4: expandSelections(Target::document); break;
    case 5: codeDocument.undo(); break;
    case 6: codeDocument.redo(); break;
    case 7:
        if (document.selectionUndoManager != nullptr)
            document.selectionUndoManager->redo();
        break;
    case 8:
        if (document.selectionUndoManager != nullptr)
            document.selectionUndoManager->undo();
        break;
    case 9:
    case 10:
        // The ranges are all set first and the fold state is worked out once afterwards.
        for (auto* r : tree.getAllRanges())
            r->setFolded(id == 9);
        tree.updateFoldState({});
        break;
    case 13: showAutocompleteAutomatically = !showAutocompleteAutomatically; break;
    default:
        // Line breaks are a setting of the full editor that hosts this one.
        break;
    }
    repaint();
}

// Shows the bookmark menu for a middle click or with Shift, otherwise the edit menu. The menu runs
// asynchronously, so the editor may be deleted while it is open; the weak reference makes the
// callback do nothing then.
void TextEditor::showContextMenu(const juce::MouseEvent& e)
{
    if (menuLookAndFeel == nullptr)
        menuLookAndFeel = std::make_unique<mivo::PopupLookAndFeel>();
    const bool bookmarks = e.mods.isMiddleButtonDown() || e.mods.isShiftDown();
    auto menu = bookmarks ? createBookmarkMenu() : createEditMenu(&e);
    menu.setLookAndFeel(menuLookAndFeel.get());
    juce::WeakReference<TextEditor> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMousePosition(), [safe, bookmarks](int result) {
        if (auto* editor = safe.get())
        {
            if (bookmarks)
                editor->performBookmarkMenuItem(result);
            else if (result != 0)
                editor->performEditMenuItem(result);
            else
                editor->repaint();
        }
    });
}

// Records the present placeholders as the state to go back to, so it has to be created before they
// are changed.
TextEditor::Action::Action(TextEditor& e, juce::Array<ParameterSelection::Ptr> nl, ParameterSelection::Ptr nc)
    : editor(&e), oldList(e.parameterSelections), newList(std::move(nl)), oldCurrent(e.currentParameterSelection), newCurrent(std::move(nc))
{
}

// Calls setParameterSelection without the undo manager, since the call that does use it ends up
// here. The action lies in the code document's undo history and may outlast the editor, in which
// case it answers false.
bool TextEditor::Action::perform()
{
    if (auto* e = editor.get())
    {
        e->setParameterSelection(newList, newCurrent, false);
        return true;
    }
    return false;
}

bool TextEditor::Action::undo()
{
    if (auto* e = editor.get())
    {
        e->setParameterSelection(oldList, oldCurrent, false);
        return true;
    }
    return false;
}

// Remembers the moment the wait should end besides starting the timer, so that timerCallback can
// tell a call that comes too early.
void TextEditor::AutocompleteTimer::startFor(int milliseconds)
{
    dueTimeMs = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    startTimer(milliseconds);
}

void TextEditor::AutocompleteTimer::timerCallback()
{
    const auto remaining = dueTimeMs - juce::Time::getMillisecondCounterHiRes();

    if (remaining > 0.0)
    {
        // A call after 28.4 of 30 milliseconds waits another 2, as the rest of 1.6 is rounded up;
        // rounding down could bring it too early again.
        startTimer(juce::jmax(1, (int) std::ceil(remaining)));
        return;
    }

    // Before the update, which may ask for another look.
    stopTimer();
    editor.updateAutocomplete(false);
}

// Starts the wait anew with each change. An open list follows after 30 milliseconds, a closed one
// opens after a pause of 400, and not at all if automatic showing is off.
void TextEditor::scheduleAutocomplete()
{
    if (showAutocompleteAutomatically || currentAutocomplete != nullptr)
        autocompleteTimer.startFor(currentAutocomplete != nullptr ? 30 : 400);
}

// The list is put into the window's root where there is one, so that it can reach beyond the
// editor's bounds.
juce::Component* TextEditor::getAutocompleteHost()
{
    if (auto* root = mivo::TopLevelWindowWithOptionalOpenGL::findRoot(this))
        if (auto* c = dynamic_cast<juce::Component*>(root))
            return c;
    return this;
}

// Opens, updates or closes the list for the word at the caret. forceShow skips the question
// whether there are entries, but not the checks for a single selection, a comment or the keyboard
// focus.
void TextEditor::updateAutocomplete(bool forceShow)
{
    if (!autocompleteEnabled)
        return;
    if (document.getNumSelections() != 1)
    {
        closeAutocomplete(true, {}, {});
        return;
    }
    const auto s = document.getSelection(0);
    const auto p = Selection::isBefore(s.head, s.tail) ? s.tail : s.head;
    if (p == juce::Point<int>())
        return;

    // The word around the caret, on both sides of it, is both the search input and the range that
    // an accepted entry replaces.
    auto a = p, b = p;
    document.navigate(a, Target::identifier, Direction::backwardCol);
    document.navigate(b, Target::identifier, Direction::forwardCol);

    // Only the text from the line's start to the caret is searched for comment marks, so a comment
    // further right does not matter.
    auto lineStart = p;
    document.navigate(lineStart, Target::lineStart, Direction::backwardCol);
    const auto lineText = document.getSelectionContent(Selection(lineStart, p));
    if (lineText.contains("//") || lineText.startsWith("/*"))
    {
        closeAutocomplete(true, {}, {});
        return;
    }

    autocompleteRange = Selection(a, b);
    const auto input = document.getSelectionContent(Selection(a, b));
    auto expressionStart = a;
    document.navigate(expressionStart, Target::expression, Direction::backwardCol);
    const auto previousToken = document.getSelectionContent(Selection(expressionStart, a));
    const int lineNumber = p.x;
    // "1." is a number, not an object whose members could follow.
    const bool isDotAccess = previousToken.isNotEmpty() && !juce::CharacterFunctions::isDigit(previousToken[0]) && previousToken.endsWith(".");

    auto* host = getAutocompleteHost();
    if (!forceShow)
    {
        // The collection says whether it was busy when it answered: a rebuild that ends between
        // its answer and a second look would leave the list closed for good.
        bool couldNotLook = false;
        const bool show = (input.isNotEmpty() && tokenCollection.hasEntries(input, previousToken, lineNumber, &couldNotLook)) || isDotAccess;
        if (!show && input.isNotEmpty() && tokenCollection.isEnabled()
            && (couldNotLook || tokenCollection.isRebuildPending() || tokenCollection.isThreadRunning()))
        {
            // A rebuild in progress cannot answer yet (typing after a focus change starts one):
            // look again shortly instead of dropping the list.
            autocompleteTimer.startFor(30);
            return;
        }
        if (!show)
        {
            closeAutocomplete(false, {}, {});
            return;
        }
    }

    // The look may come after the focus has moved elsewhere; a list without the keyboard would get
    // no keys.
    if (!hasKeyboardFocus(true))
    {
        removeAutocomplete(false);
        return;
    }

    if (currentAutocomplete != nullptr)
        currentAutocomplete->setInput(input, previousToken, lineNumber);
    else
    {
        currentAutocomplete = std::make_unique<Autocomplete>(tokenCollection, input, previousToken, lineNumber, this);
        host->addAndMakeVisible(*currentAutocomplete);
        // A key listener is asked before the editor's own keyPressed, so the list can take the
        // arrow keys and Return while it is open.
        addKeyListener(currentAutocomplete.get());
    }

    if (currentAutocomplete == nullptr)
        return;
    // The list hangs below the first letter of the word, so it stays put as the word grows.
    // Without a word there is no letter to hang on, and the column after the caret is used.
    const auto anchor = input.isNotEmpty() ? a : juce::Point<int>(p.x, p.y + 1);
    const auto rects = document.getBoundsOnRow(anchor.x, {anchor.y, anchor.y + 1}, PastEndMode::afterLastCharacter);
    const auto r = rects.isEmpty() ? juce::Rectangle<float>() : rects.getRectangle(0);
    auto topLeft = juce::Point<float>((float) juce::roundToInt(r.getX()), (float) juce::roundToInt(r.getBottom())).transformedBy(transform);
    // Placed in the coordinates of the component that holds the list.
    const auto inHost = host->getLocalPoint(this, juce::Point<int>((int) topLeft.x, (int) topLeft.y));
    auto& popup = *currentAutocomplete;
    popup.setTopLeftPosition(inHost);
    // Where the list would pass the host's lower edge it goes above the row: up by its own height
    // and by the scaled height of the row.
    if (popup.getBottom() > host->getHeight())
        popup.setTopLeftPosition(inHost.x, inHost.y - popup.getHeight() - (int) (r.getHeight() * viewScaleFactor));
}

// Takes the list out of the member before anything else, so code called during the removal finds
// no list. It is deleted on return, also when it fades.
void TextEditor::removeAutocomplete(bool fadeOut)
{
    if (currentAutocomplete == nullptr)
        return;
    auto popup = std::move(currentAutocomplete);
    removeKeyListener(popup.get());
    if (fadeOut && popup->isShowing())
    {
        // The animation runs on a proxy, a picture of the list, for 300 milliseconds. The list
        // itself can therefore be hidden and deleted at once.
        juce::Desktop::getInstance().getAnimator().animateComponent(popup.get(), popup->getBounds(), 0.0f, 300, true, 1.0, 1.0);
        popup->setVisible(false);
    }
    if (auto* parent = popup->getParentComponent())
        parent->removeChildComponent(popup.get());
}

void TextEditor::disableAutocomplete()
{
    autocompleteEnabled = false;
    removeAutocomplete(false);
}

// Closes the list and may insert an entry's text. With async the work waits for the message loop,
// so a call from one of the list's own handlers does not delete the list beneath it. If no list is
// open, the text is not inserted.
void TextEditor::closeAutocomplete(bool async, const juce::String& textToInsert, juce::Array<juce::Range<int>> selectRanges)
{
    if (!autocompleteEnabled)
        return;
    if (currentAutocomplete != nullptr)
    {
        if (async)
        {
            juce::WeakReference<TextEditor> safe(this);
            juce::MessageManager::callAsync([safe, textToInsert, selectRanges] {
                if (auto* e = safe.get())
                    e->closeAutocompleteNow(textToInsert, selectRanges);
            });
        }
        else
            closeAutocompleteNow(textToInsert, selectRanges);
    }
    repaint();
}

// Removes the list and, if there is text, puts it in place of autocompleteRange. selectRanges are
// offsets into that text and become placeholders; they have to be adjusted whenever the text is.
void TextEditor::closeAutocompleteNow(const juce::String& textToInsert, juce::Array<juce::Range<int>> selectRanges)
{
    removeAutocomplete(true);
    if (textToInsert.isNotEmpty())
    {
        auto text = textToInsert;
        const auto start = autocompleteRange.oriented().head;

        // Inside a namespace its own qualifier is left out.
        auto& tree = document.getFoldableLineRangeHolder();
        if (auto range = tree.getRangeForLine(start.x))
        {
            // In a range titled "namespace Foo" the prefix is "Foo." with 4 characters:
            // "Foo.bar(x)" becomes "bar(x)" and the range 8 to 9 becomes 4 to 5. The length test
            // leaves out an empty title, of which just the dot remains.
            const auto title = LanguageManager::getFoldTitle(*range).replace("namespace ", "");
            const auto prefix = title.upToFirstOccurrenceOf("(", false, false) + ".";
            if (prefix.length() > 1 && text.startsWith(prefix))
            {
                text = text.substring(prefix.length());
                for (auto& r : selectRanges)
                    r = juce::Range<int>(juce::jmax(0, r.getStart() - prefix.length()), juce::jmax(0, r.getEnd() - prefix.length()));
            }
        }

        if (text.containsChar('\n'))
        {
            // The blanks before the row's first character, also when the word starts there.
            const auto line = document.getLine(start.x);
            const auto indentation = line.substring(0, line.length() - line.trimStart().length()).removeCharacters("\r\n");
            if (indentation.isNotEmpty())
            {
                // The added indentation would shift the offsets in later rows, so an indented text
                // of several rows gets no placeholders.
                selectRanges.clearQuick();
                text = text.replace("\n", "\n" + indentation);
            }
        }

        const juce::ScopedValueSetter<bool> guard(updateGuard, true);
        // Tells the change callback that this insertion is the entry itself; it would otherwise
        // schedule the list again for the finished word.
        const juce::ScopedValueSetter<bool> closing(closingAutocomplete, true);
        document.setSelections({autocompleteRange}, false);
        insert(text);

        const auto end = document.getSelection(0).oriented().tail;
        const juce::CodeDocument::Position pos(codeDocument, end.x, end.y);
        updateMaxLineWidth();
        document.rebuildRowPositions();
        updateViewTransform();
        translateView(0.0f);

        const int n = text.length();
        if (parameterSelections.isEmpty())
            setParameterSelection(parameterSelections, nullptr, true);
        // Text accepted inside a placeholder leaves the present series as it is, and a new one
        // starts when none is current.
        if (currentParameterSelection == nullptr)
        {
            setParameterSelection({}, nullptr, true);
            if (!selectRanges.isEmpty())
            {
                juce::Array<ParameterSelection::Ptr> list;
                // pos is the end of the inserted text, so its start is n characters before. With
                // the end at 50, a length of 10 and a range of 4 to 5, the placeholder covers 44
                // to 45.
                for (auto r : selectRanges)
                    list.add(new ParameterSelection(document, pos.getPosition() + r.getStart() - n, pos.getPosition() + r.getEnd() - n));
                setParameterSelection(list, list.getFirst(), true);
            }
            // The place where the caret goes after the last placeholder. It is maintained so that
            // it moves along with what is typed into the placeholders before it.
            parameterEndPosition.setPositionMaintained(false);
            parameterEndPosition = pos;
            parameterEndPosition.setPositionMaintained(true);
        }
        if (currentParameterSelection != nullptr)
            document.setSelections({currentParameterSelection->getSelection()}, false);
    }
    autocompleteRange = {};
}

// Replaces the list of placeholders and the current one. With useUndoManager it just wraps the
// change in an Action, whose perform comes back here without it; the assignment is so made in one
// place for doing, undoing and redoing.
void TextEditor::setParameterSelection(juce::Array<ParameterSelection::Ptr> newList, ParameterSelection::Ptr newCurrent, bool useUndoManager)
{
    if (useUndoManager)
    {
        codeDocument.getUndoManager().perform(new Action(*this, std::move(newList), std::move(newCurrent)));
        return;
    }
    parameterSelections = std::move(newList);
    currentParameterSelection = std::move(newCurrent);
    if (currentParameterSelection != nullptr)
        document.setSelections({currentParameterSelection->getSelection()}, false);
    highlight.setVisible(currentParameterSelection == nullptr);
    grabKeyboardFocus();
    repaint();
}

// An index outside the list gives a null placeholder, so no placeholder is current afterwards.
bool TextEditor::selectParameter(int index)
{
    setParameterSelection(parameterSelections, parameterSelections[index], true);
    return true;
}

void TextEditor::clearParameters()
{
    setParameterSelection({}, nullptr, true);
}

// Moves to the following placeholder; after the last one it clears the current one and sets the
// caret to parameterEndPosition. False means that there was none, and keyPressed then treats Tab
// as usual.
bool TextEditor::gotoNextParameter()
{
    if (currentParameterSelection == nullptr)
        return false;
    const int i = parameterSelections.indexOf(currentParameterSelection);
    if (juce::isPositiveAndBelow(i + 1, parameterSelections.size()))
        setParameterSelection(parameterSelections, parameterSelections[i + 1], true);
    else
    {
        setParameterSelection(parameterSelections, nullptr, true);
        document.cachedDisplayColumn = -1;
        const Selection caretAtEnd(juce::Point<int>(parameterEndPosition.getLineNumber(), parameterEndPosition.getIndexInLine()));
        if (document.selectionUndoManager != nullptr)
            document.selectionUndoManager->perform(new TextDocument::SelectionAction(document, {caretAtEnd}));
        else
            document.setSelections({caretAtEnd}, false);
    }
    return true;
}

mivo::MarkdownLinkRecord TextEditor::getDocumentationLink() const
{
    if (currentAutocomplete != nullptr)
        if (auto* item = currentAutocomplete->getItem(currentAutocomplete->getSelectedIndex()))
            if (const auto link = item->token->getLink(); link.isNotEmpty())
                return mivo::MarkdownLinkRecord(juce::File(), link);
    return {};
}

TooltipWithArea::Data TextEditor::getTooltip()
{
    if (!isMouseOver(true))
        return {};
    return getTooltip(getMouseXYRelative().toFloat());
}

// Answers with the first thing found under the point, asking placeholders, the error, the warnings
// and then the token callback. An empty Data stands for no tooltip.
TooltipWithArea::Data TextEditor::getTooltip(juce::Point<float> p)
{
    for (int i = 0; i < parameterSelections.size(); ++i)
    {
        const auto box = parameterSelections[i]->outline.getBounds();
        if (box.contains(p))
        {
            TooltipWithArea::Data d;
            d.id = juce::Identifier(juce::String(i) + "ps");
            d.relativePosition = box.getBottomLeft();
            d.text = parameterSelections[i]->text;
            return d;
        }
    }

    if (currentError != nullptr)
    {
        auto d = currentError->getTooltip(transform, p);
        if (!d.id.isNull())
            return d;
    }

    for (auto* w : warnings)
    {
        auto d = w->getTooltip(transform, p);
        if (!d.id.isNull())
            return d;
    }

    if (!tokenTooltipFunction)
        return {};

    // The point is taken back to document units and widened to the identifier there, while the
    // resulting position goes through the transform again, as the tooltip is placed in the editor.
    const auto q = document.findIndexNearestPosition(p.transformedBy(transform.inverted()));
    auto s = q, e = q;
    document.navigate(s, Target::identifier, Direction::backwardCol);
    document.navigate(e, Target::identifier, Direction::forwardCol);
    const auto token = document.getSelectionContent({s, e});
    if (token.isEmpty())
        return {};

    TooltipWithArea::Data d;
    d.text = tokenTooltipFunction(token, s.x);
    if (d.text.isEmpty())
        return {};
    const auto boxes = document.getBoundsOnRow(s.x, {s.y, juce::jmax(s.y, e.y)}, PastEndMode::lastCharacter);
    const auto r = boxes.isEmpty() ? juce::Rectangle<float>() : boxes.getRectangle(0);
    d.relativePosition = r.getBottomLeft().transformedBy(transform);
    d.id = juce::Identifier(token);
    return d;
}

void TextEditor::setError(std::unique_ptr<ErrorMarker> newError)
{
    currentError = std::move(newError);
    repaint();
}

void TextEditor::addWarning(std::unique_ptr<ErrorMarker> warning)
{
    // release hands the marker over to the owned array, which deletes it in
    // clearWarningsAndErrors.
    warnings.add(warning.release());
    repaint();
}

void TextEditor::clearWarningsAndErrors()
{
    currentError = nullptr;
    warnings.clear();
    repaint();
}

// Draws the values supplied by the language manager as pills behind their places in the text. It
// runs without the view transform, so the font is scaled by hand: a height of 15 at scale 2 gives
// 21, which is 0.7 of the text's size.
void TextEditor::paintInlineValues(juce::Graphics& g)
{
    juce::Array<LanguageManager::InlineValue> values;
    if (languageManager == nullptr || !languageManager->getInlineValues(values))
        return;
    const auto font = document.getFont().withHeight(document.getFont().getHeight() * viewScaleFactor * 0.7f);
    const float w = (float) getWidth();
    for (auto& v : values)
    {
        const int row = v.location.getLineNumber(), column = v.location.getIndexInLine();
        const auto anchors = document.getBoundsOnRow(row, {column, column + 1}, PastEndMode::afterLastCharacter);
        if (anchors.isEmpty())
            continue;
        const auto anchor = anchors.getRectangle(0);
        // Moved on by its own width, so the pill starts behind the character at the column and not
        // on it.
        const auto box = anchor.translated(anchor.getWidth(), 0.0f).transformedBy(transform);
        const float x0 = juce::jmin(w, box.getX());
        // The pill is cut at the editor's right edge; if the anchor lies beyond it, the room is 0
        // and nothing shows.
        const float room = juce::jmax(w - box.getX(), 0.0f);
        g.setFont(font);
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x0d));
        g.fillRoundedRectangle({x0, box.getY(), juce::jmin(font.getStringWidthFloat(v.text) + 20.0f, room), box.getHeight()}, box.getHeight() / 2.0f);
        g.setColour(juce::Colour(0x8090ffb1));
        g.drawText(v.text, juce::Rectangle<float>(x0 + 10.0f, box.getY(), juce::jmax(room - 20.0f, 0.0f), box.getHeight()),
                   juce::Justification::centredLeft, true);
    }
}

// Marks a span of characters whose tokens tokeniseIfNeeded gives type 11. Its rows are invalidated
// so that they are read again at the next paint.
void TextEditor::addDeactivatedRange(int startIndex, int endIndex)
{
    auto* r = deactivatedRanges.add(new DeactivatedRange(codeDocument, startIndex, endIndex));
    document.invalidate({r->start.getLineNumber(), r->end.getLineNumber() + 1});
    repaint();
}

void TextEditor::clearDeactivatedRanges()
{
    // The rows are known from the ranges alone, so they are invalidated before the ranges are
    // deleted.
    for (auto* r : deactivatedRanges)
        document.invalidate({r->start.getLineNumber(), r->end.getLineNumber() + 1});
    deactivatedRanges.clear();
    repaint();
}
} // namespace mcl

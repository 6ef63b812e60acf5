/*
 * Checks that accepting a Transaction edits the document and returns a second transaction that
 * takes the edit back. The tests either call accept themselves, type through the rig at the
 * document's selections, or go through an UndoManager. They then compare the text, the selections
 * and the document's cached rows, which have to stay in step with the underlying code document.
 */
#include "DocumentFixture.h"

namespace mcl::test
{
namespace
{
// Backspace and delete travel as ordinary content, a string of one special character, so the table
// and rig.type can pass them like typed text.
const juce::String backspace = juce::String::charToString(Transaction::backspaceCharacter);
const juce::String del = juce::String::charToString(Transaction::deleteCharacter);

// One edit and its expected outcome. The reverse selection covers what the edit put in, and the
// reverse content is what it took out. Inserting "x" at {0, 2} therefore gives {0, 2} to {0, 3}
// with empty content.
struct TransactionCase
{
    const char* name;
    const char* text;
    Selection selection;
    juce::String content;
    const char* expectedText;
    Selection expectedReverseSelection;
    const char* expectedReverseContent;
};

class TransactionTable : public ::testing::TestWithParam<TransactionCase>
{
};

TEST_P(TransactionTable, AcceptGivesTextAndAReverseThatRestoresIt)
{
    const auto& c = GetParam();
    DocumentRig rig(c.text);
    rig.doc->setSelections({c.selection}, false);

    Transaction t;
    t.selection = c.selection;
    t.content = c.content;
    const auto reverse = t.accept(*rig.doc);

    EXPECT_EQ(rig.text(), juce::String(c.expectedText));
    EXPECT_EQ(str(reverse.selection), str(c.expectedReverseSelection));
    EXPECT_EQ(reverse.content, juce::String(c.expectedReverseContent));
    EXPECT_EQ(reverse.direction, Transaction::Direction::reverse);

    // Accepting the reverse must restore the starting text and flip the direction again, so that
    // undo and redo can alternate.
    const auto again = reverse.accept(*rig.doc);
    EXPECT_EQ(rig.text(), juce::String(c.text));
    EXPECT_EQ(again.direction, Transaction::Direction::forward);

    // The line cache follows the code document row for row.
    ASSERT_EQ(rig.doc->getNumRows(), rig.code.getNumLines());
    // Runs after both edits, so rows left over from either would show. The code document's lines
    // keep their line endings and the cached rows do not, hence the trimming.
    for (int row = 0; row < rig.doc->getNumRows(); ++row)
        EXPECT_EQ(rig.doc->getLine(row), rig.code.getLine(row).trimCharactersAtEnd("\r\n"));
}

// A selection built from one position is a caret. With a caret, backspace takes the character
// before it, which at {2, 0} is the line break, and the reverse caret lands at {1, 1}. With a real
// selection it removes just that selection. At either end of the document nothing is removed and
// the reverse is empty. A selection given back to front, {0, 4} to {0, 1}, comes back in document
// order. The last argument turns the case names into test names, so they must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransactionTable,
    ::testing::Values(
        TransactionCase {"InsertInRow", "abc", Selection({0, 2}), "x", "abxc", Selection({0, 2}, {0, 3}), ""},
        TransactionCase {"BackspaceJoinsRows", "a\nb\nc", Selection({2, 0}), backspace, "a\nbc", Selection({1, 1}), "\n"},
        TransactionCase {"BackspaceRemovesSelectionOnly", "0123456\n0123456\n0123456\n0123456", Selection({1, 5}, {3, 5}),
                         backspace, "0123456\n0123456", Selection({1, 5}), "56\n0123456\n01234"},
        TransactionCase {"DeleteAtDocumentEnd", "ab\ncd", Selection({1, 2}), del, "ab\ncd", Selection({1, 2}), ""},
        TransactionCase {"DeleteJoinsRows", "ab\ncd", Selection({0, 2}), del, "abcd", Selection({0, 2}), "\n"},
        TransactionCase {"BackspaceAtStart", "ab", Selection({0, 0}), backspace, "ab", Selection({0, 0}), ""},
        TransactionCase {"ReplaceOverRowsWithLines", "one\ntwo\nthree", Selection({0, 1}, {2, 2}), "X\nY", "oX\nYree",
                         Selection({0, 1}, {1, 1}), "ne\ntwo\nth"},
        TransactionCase {"ReversedSelection", "abcdef", Selection({0, 4}, {0, 1}), "-", "a-ef", Selection({0, 1}, {0, 2}),
                         "bcd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transaction, ReverseOfReverseInsertsTheTextAgain)
{
    DocumentRig rig("abc");
    Transaction t;
    t.selection = Selection({0, 2});
    t.content = "x";
    const auto reverse = t.accept(*rig.doc);
    const auto forward = reverse.accept(*rig.doc);
    EXPECT_EQ(forward.content, "x");
    EXPECT_EQ(str(forward.selection), str(Selection({0, 2})));
    // The third accept works on the restored "abc", so the caret at {0, 2} is valid again and "x"
    // returns to its old place.
    forward.accept(*rig.doc);
    EXPECT_EQ(rig.text(), "abxc");
}

TEST(Transaction, EveryCaretTypesAndEndsAfterItsText)
{
    DocumentRig rig("ab\ncd");
    rig.doc->setSelections({Selection({0, 0}), Selection({1, 0})}, false);
    rig.type("x");
    EXPECT_EQ(rig.text(), "xab\nxcd");
    ASSERT_EQ(rig.doc->getNumSelections(), 2);
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({0, 1})));
    EXPECT_EQ(str(rig.doc->getSelection(1)), str(Selection({1, 1})));
}

TEST(Transaction, CaretsOnLaterRowsFollowInsertedAndRemovedLines)
{
    DocumentRig rig("ab\ncd\nef");
    rig.doc->setSelections({Selection({0, 1}), Selection({2, 1})}, false);
    rig.type("\n");
    EXPECT_EQ(rig.text(), "a\nb\ncd\ne\nf");
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({1, 0})));
    // The second caret starts on row 2. The line break typed at the first caret pushes it to row
    // 3, and its own moves it on to row 4, column 0. Backspace has to undo both shifts.
    EXPECT_EQ(str(rig.doc->getSelection(1)), str(Selection({4, 0})));
    rig.type(backspace);
    EXPECT_EQ(rig.text(), "ab\ncd\nef");
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({0, 1})));
    EXPECT_EQ(str(rig.doc->getSelection(1)), str(Selection({2, 1})));
}

TEST(Transaction, AcceptingClearsSearchHitsAndRecordsTouchedRows)
{
    DocumentRig rig("hello\nworld");
    // This hit lies on row 0 and the edit on row 1: hits are dropped even where the edit does not
    // touch them.
    rig.doc->searchResults.add(Selection({0, 0}, {0, 2}));
    Transaction t;
    t.selection = Selection({1, 0}, {1, 1});
    t.content = "W";
    t.accept(*rig.doc);
    EXPECT_TRUE(rig.doc->searchResults.isEmpty());
    // The whole touched row is recorded, not just the replaced letter.
    EXPECT_EQ(rig.doc->lastRowsText, "World");
}

TEST(Transaction, UndoableHandsEachResultToItsCallbackAndTheCodeDocumentUndoes)
{
    DocumentRig rig("abc");
    juce::Array<Transaction> seen;
    Transaction t;
    t.selection = Selection({0, 3});
    t.content = "d";
    juce::UndoManager um;
    // The UndoManager takes ownership of the action. The action's callback refers to seen, and the
    // action itself to the document, so both are declared before the manager and outlive it.
    um.perform(new Transaction::Undoable(*rig.doc, [&](const Transaction& r) { seen.add(r); }, t));
    EXPECT_EQ(rig.text(), "abcd");
    um.undo();
    EXPECT_EQ(rig.text(), "abc");
    ASSERT_EQ(seen.size(), 2);
    // Performing hands over the reverse of an insertion, which has no text to put back. Undoing
    // hands over the reverse of that, which carries the "d" again.
    EXPECT_EQ(seen[0].content, "");
    EXPECT_EQ(seen[1].content, "d");

    // The code document's own history holds the text change as well.
    um.redo();
    EXPECT_EQ(rig.text(), "abcd");
    rig.code.undo();
    EXPECT_EQ(rig.text(), "abc");
    // This undo bypasses Transaction altogether, and the cached row must still follow the code
    // document.
    EXPECT_EQ(rig.doc->getLine(0), "abc");
}
} // namespace
} // namespace mcl::test

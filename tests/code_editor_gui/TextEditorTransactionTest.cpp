/*
 * Runs transactions that replace a selection and checks the text, the selection left behind and
 * the number of listener calls. An Undoable changes the document and hands its result to the
 * editor's callback, which applies it to the selection at a given index. Other cases call that
 * callback directly or type with two carets.
 */
#include "EditorWindowRig.h"

namespace mcl::test
{
namespace
{
struct SelectionCounter : public Selection::Listener
{
    void selectionChanged() override { ++calls; }
    int calls = 0;
};

TEST(TextEditorTransaction, PerformLeavesACaretAfterTheTextAndUndoSelectsWhatCameBack)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("one two\nthree");
    rig.select({Selection({0, 0}), Selection({1, 0}, {1, 5})});
    SelectionCounter counter;
    rig.doc->addSelectionListener(&counter);

    Transaction t;
    t.selection = rig.selection(1);
    t.content = "four";
    // The callback carries index 1, so the result lands in the second selection while the caret at
    // index 0 stays.
    Transaction::Undoable action(*rig.doc, [&rig](const Transaction& r) { rig.editor->transactionCallback(1, r); }, t);

    action.perform();
    EXPECT_EQ(rig.text(), "one two\nfour");
    EXPECT_EQ(str(rig.selection(1)), str(Selection({1, 4})));
    EXPECT_EQ(str(rig.selection(0)), str(Selection({0, 0})));
    EXPECT_EQ(counter.calls, 1);

    action.undo();
    EXPECT_EQ(rig.text(), "one two\nthree");
    EXPECT_EQ(str(rig.selection(1)), str(Selection({1, 0}, {1, 5})));
    EXPECT_EQ(counter.calls, 2);
    // The counter is declared after the rig and is destroyed first, so it must be taken off the
    // document here.
    rig.doc->removeSelectionListener(&counter);
}

TEST(TextEditorTransaction, AForwardResultKeepsTheWordStoredWithTheSelection)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("abc def");
    rig.caret({0, 7});

    Transaction forward;
    forward.selection = Selection({0, 4}, {0, 7}).withToken(3);
    forward.direction = Transaction::Direction::forward;
    rig.editor->transactionCallback(0, forward);
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 4}, {0, 7})));
    EXPECT_EQ(rig.selection().token, 3);

    // The two transactions differ in direction alone: forward keeps columns 4 to 7 selected with
    // token 3, reverse collapses to a caret at column 7.
    Transaction reverse = forward;
    reverse.direction = Transaction::Direction::reverse;
    rig.editor->transactionCallback(0, reverse);
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 7})));
}

TEST(TextEditorTransaction, TypingRunsOneTransactionPerCaret)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("ab\nab");
    rig.select({Selection({0, 2}), Selection({1, 2})});
    rig.type("c");
    EXPECT_EQ(rig.text(), "abc\nabc");
    EXPECT_EQ(str(rig.selection(0)), str(Selection({0, 3})));
    EXPECT_EQ(str(rig.selection(1)), str(Selection({1, 3})));
}
} // namespace
} // namespace mcl::test

/*
 * Checks Selection as a value with two (row, column) ends and a token, then the list of selections
 * a document keeps. The value tests build selections from points or text, order them, cut them
 * into rows and move them; most compare through str, and tokens are checked on their own. The
 * shift tests apply one edit range to another selection, which is how positions follow insertions
 * and removals. The last tests go through DocumentRig and cover undo and the calls to listeners.
 */
#include "DocumentFixture.h"

namespace mcl::test
{
namespace
{
TEST(Selection, SpansOfTexts)
{
    // The end is where a caret would stand after typing the text at (0, 0): one row down per "\n",
    // then the characters after the last one. A lone "\r" is an ordinary character here, so "ab\r"
    // ends at column 3, while "ab\r\n" ends at (1, 0).
    const struct
    {
        juce::String text;
        Selection expected;
    } cases[] = {
        {"", Selection({0, 0}, {0, 0})},
        {"abc", Selection({0, 0}, {0, 3})},
        {"ab\ncd", Selection({0, 0}, {1, 2})},
        {"ab\r\n", Selection({0, 0}, {1, 0})},
        {"a\n\n", Selection({0, 0}, {2, 0})},
        {"ab\r", Selection({0, 0}, {0, 3})},
        {juce::String(juce::CharPointer_UTF8("\xc3\xa4\n\xc3\xb6")), Selection({0, 0}, {1, 1})},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(str(Selection::fromText(c.text)), str(c.expected)) << c.text;
        EXPECT_EQ(str(Selection(c.text)), str(c.expected)) << c.text;
        EXPECT_EQ(Selection(c.text).token, 0);
    }
}

TEST(Selection, OrderSwapAndContains)
{
    const Selection backwards({3, 7}, {3, 2});
    EXPECT_FALSE(backwards.isOriented());
    EXPECT_FALSE(backwards.isInDocumentOrder());
    EXPECT_EQ(str(backwards.oriented()), str(Selection({3, 2}, {3, 7})));
    EXPECT_EQ(str(backwards.inDocumentOrder()), str(Selection({3, 2}, {3, 7})));
    EXPECT_EQ(str(Selection({3, 2}, {3, 7}).withEndsSwapped()), str(backwards));
    EXPECT_EQ(backwards.withToken(4).swapped().token, 4);

    const Selection caret({1, 1});
    EXPECT_TRUE(caret.isOriented());
    // Both ends are excluded from contains, so a caret contains nothing, not even its own
    // position.
    EXPECT_FALSE(caret.contains({1, 1}));

    const Selection s({1, 2}, {2, 3});
    EXPECT_FALSE(s.contains({1, 2}));
    EXPECT_TRUE(s.contains({1, 3}));
    EXPECT_TRUE(s.contains({2, 2}));
    EXPECT_FALSE(s.contains({2, 3}));

    // Equality ignores the token.
    EXPECT_TRUE(Selection({1, 1}, {2, 2}) == Selection({1, 1}, {2, 2}).withToken(3));
    EXPECT_TRUE(Selection({0, 5}) < Selection({1, 0}));
    // The order goes by the earlier end, whichever way the selection points: (1, 3) comes before
    // (1, 4), although the first end given is (2, 9).
    EXPECT_TRUE(Selection({2, 9}, {1, 3}) < Selection({1, 4}));
}

TEST(Selection, ColumnRangesOnRows)
{
    // Backwards on purpose: the ranges must come out as if it ran from (1, 2) to (3, 5). The
    // second argument is the row's length, which closes the range on rows the selection runs past;
    // rows outside give an empty range at 0.
    const Selection s({3, 5}, {1, 2});
    EXPECT_EQ(s.getColumnRangeOnRow(0, 10), juce::Range<int>(0, 0));
    EXPECT_EQ(s.getColumnRangeOnRow(1, 10), juce::Range<int>(2, 10));
    EXPECT_EQ(s.getColumnRangeOnRow(2, 10), juce::Range<int>(0, 10));
    EXPECT_EQ(s.getColumnRangeOnRow(3, 10), juce::Range<int>(0, 5));
    EXPECT_EQ(s.getColumnRangeOnRow(4, 10), juce::Range<int>(0, 0));
    EXPECT_EQ(Selection({2, 4}, {2, 6}).getColumnRangeOnRow(2, 10), juce::Range<int>(4, 6));
    EXPECT_TRUE(s.intersectsRow(1) && s.intersectsRow(3) && !s.intersectsRow(4));
}

TEST(Selection, WholeRowsKeepTheDirection)
{
    DocumentRig rig("r0\nr1\nr2\nr3\nr4\n123456789012");
    EXPECT_EQ(str(Selection({2, 9}, {5, 4}).withWholeRows(*rig.doc)), str(Selection({2, 0}, {5, 12})));
    EXPECT_EQ(str(Selection({5, 4}, {2, 9}).extendedToWholeLines(*rig.doc)), str(Selection({5, 12}, {2, 0})));
    // Row 9 does not exist and counts as having no columns, so its end falls back to column 0.
    EXPECT_EQ(str(Selection({5, 4}, {9, 1}).withWholeRows(*rig.doc)), str(Selection({5, 0}, {9, 0})));

    DocumentRig wide(juce::String(juce::CharPointer_UTF8("a\xc3\xa4")));
    EXPECT_EQ(str(Selection({0, 1}).withWholeRows(*wide.doc)), str(Selection({0, 0}, {0, 2})));
}

TEST(Selection, MovedToStartAt)
{
    // The earlier end lands on the target. A column shifts just on the row where the selection
    // starts: (2, 1) becomes (6, 1), two rows further down with its column kept. The backwards
    // case keeps its direction, with (7, 2) going to (4, 6) and (7, 5) to (4, 9).
    const juce::Point<int> target(4, 6);
    EXPECT_EQ(str(Selection({0, 0}, {0, 3}).movedToStartAt(target)), str(Selection({4, 6}, {4, 9})));
    EXPECT_EQ(str(Selection({0, 0}, {2, 1}).movedToStartAt(target)), str(Selection({4, 6}, {6, 1})));
    EXPECT_EQ(str(Selection({7, 5}, {7, 2}).translated(target)), str(Selection({4, 9}, {4, 6})));
    EXPECT_EQ(Selection({0, 0}, {0, 3}).withToken(5).translated(target).token, 5);
}

TEST(Selection, ShiftsForInsertionsAndRemovals)
{
    struct Case
    {
        const char* name;
        Selection range;
        bool insertion;
        Selection before;
        Selection after;
    };
    // An end behind the edit on the same row keeps its distance from it. Inserting (1, 4) to (3,
    // 1) sends (1, 6) to row 3, column 1 + (6 - 4) = 3. Removing (1, 2) to (3, 4) drops (2, 1),
    // which lies inside, onto (1, 2), and (3, 6) goes to column 2 + (6 - 4) = 4.
    const Case cases[] = {
        {"InsertBeforeOnRow", Selection({1, 4}, {1, 6}), true, Selection({1, 2}, {1, 8}), Selection({1, 2}, {1, 10})},
        {"InsertRowsShiftsLaterRows", Selection({1, 4}, {3, 1}), true, Selection({2, 0}, {2, 3}), Selection({4, 0}, {4, 3})},
        {"InsertRowsMovesColumnOnStartRow", Selection({1, 4}, {3, 1}), true, Selection({1, 6}), Selection({3, 3})},
        {"InsertAfterDoesNothing", Selection({5, 0}, {5, 2}), true, Selection({1, 2}, {4, 8}), Selection({1, 2}, {4, 8})},
        {"RemoveOverRows", Selection({0, 3}, {1, 4}), false, Selection({1, 6}, {2, 0}), Selection({0, 5}, {1, 0})},
        {"RemoveOnRow", Selection({1, 2}, {1, 4}), false, Selection({1, 6}), Selection({1, 4})},
        {"RemoveInsideLandsOnStart", Selection({1, 2}, {3, 4}), false, Selection({2, 1}, {3, 6}), Selection({1, 2}, {1, 4})},
        {"RemoveAfterDoesNothing", Selection({4, 0}, {5, 0}), false, Selection({1, 2}), Selection({1, 2})},
    };
    for (const auto& c : cases)
    {
        auto s = c.before;
        if (c.insertion)
            s.shiftEndsForInsertion(c.range);
        else
            s.shiftEndsForRemoval(c.range);
        EXPECT_EQ(str(s), str(c.after)) << c.name;

        // The same shift called from the side of the edit range: the argument is what changes.
        auto t = c.before;
        if (c.insertion)
            c.range.pushBy(t);
        else
            c.range.pullBy(t);
        EXPECT_EQ(str(t), str(c.after)) << c.name;
    }
}

struct CountingSelectionListener : Selection::Listener
{
    void selectionChanged() override { ++changes; }
    void displayedLineRangeChanged(juce::Range<int> r) override { ranges.add(r); }
    int changes = 0;
    juce::Array<juce::Range<int>> ranges;
};

TEST(Selection, ActionsUndoToTheListTheyStartedFrom)
{
    DocumentRig rig("abc\ndef");
    CountingSelectionListener listener;
    rig.doc->addSelectionListener(&listener);

    rig.doc->setSelections({Selection({0, 1})}, false);
    // Keeps the first setSelections out of the step that undo takes back.
    rig.doc->viewUndoManager.beginNewTransaction();
    rig.doc->addSelection(Selection({1, 2}));
    EXPECT_EQ(rig.doc->getNumSelections(), 2);
    rig.doc->selections.set(0, Selection({0, 3})); // changed behind the action's back
    rig.doc->viewUndoManager.undo();
    ASSERT_EQ(rig.doc->getNumSelections(), 1);
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({0, 1})));
    // One call each for setSelections, addSelection and undo; writing to the list directly
    // notifies nobody. Undo restores the stored list, so the (0, 3) written in between is gone.
    EXPECT_EQ(listener.changes, 3);

    rig.doc->setDisplayedLineRange({0, 10});
    // Setting the same range again is not reported.
    rig.doc->setDisplayedLineRange({0, 10});
    EXPECT_EQ(listener.ranges.size(), 1);

    rig.doc->removeSelectionListener(&listener);
    rig.doc->setSelections({Selection({1, 0})}, true);
    EXPECT_EQ(listener.changes, 3);
}

TEST(Selection, ADeadListenerIsSkipped)
{
    DocumentRig rig("abc");
    {
        // Ends its life while still registered, so the document has to notice that by itself
        // before it notifies.
        CountingSelectionListener gone;
        rig.doc->addSelectionListener(&gone);
    }
    rig.doc->setSelections({Selection({0, 1})}, false);
    EXPECT_EQ(rig.doc->getNumSelections(), 1);
}
} // namespace
} // namespace mcl::test

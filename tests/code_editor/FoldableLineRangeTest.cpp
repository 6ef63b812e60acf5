/*
 * Checks the tree of foldable ranges that a document holds: the state of each row, the lookups by
 * row, the listener calls, and how folds last through edits and rebuilds. FoldRig installs a small
 * fixed tree, and calling install() again hands over new range objects for the same rows, as a
 * rescan would. Ranges are given with their last row included, but getLineRange() returns a
 * half-open range, so {2, 8} reads back as 2 to 9. Edits go through a Transaction on the document,
 * and the installed ranges move with the text without a new call to setRanges().
 */
#include "DocumentFixture.h"

namespace mcl::test
{
namespace
{
using State = FoldableLineRange::LineState;

struct FoldListener : FoldableLineRange::Listener
{
    // The pointer can be null: unfold() reports a change without naming a range.
    void foldStateChanged(FoldableLineRange::WeakPtr r) override { changed.add(r.get()); }
    void rootWasRebuilt(FoldableLineRange::WeakPtr) override { ++rebuilds; }
    juce::Array<FoldableLineRange*> changed;
    int rebuilds = 0;
};

/** A 16-row document with the ranges (2..8) holding (4..6), and (10..14). */
struct FoldRig : DocumentRig
{
    FoldRig() : DocumentRig(makeText()) { install(); }

    static juce::String makeText()
    {
        juce::StringArray rows;
        for (int i = 0; i < 16; ++i)
            rows.add("row" + juce::String(i));
        return rows.joinIntoString("\n");
    }

    // Can be called repeatedly. The range objects are new each time, so a fold that is still
    // closed afterwards was carried over by the tree.
    void install()
    {
        FoldableLineRange::List roots;
        FoldableLineRange::Ptr outer = new FoldableLineRange(code, {2, 8});
        outer->addChild(new FoldableLineRange(code, {4, 6}));
        outer->addChild(new FoldableLineRange(code, {7, 7})); // one row: dropped
        roots.add(outer);
        roots.add(new FoldableLineRange(code, {10, 14}));
        tree().setRanges(roots);
    }

    FoldableLineRange::Tree& tree() { return doc->getFoldableLineRangeHolder(); }
};

TEST(FoldableLineRange, LineStatesOfOpenAndFoldedRanges)
{
    FoldRig rig;
    auto& tree = rig.tree();
    ASSERT_EQ(tree.getAllRanges().size(), 3);
    EXPECT_EQ(tree.getRoots().size(), 2);

    // Row 7 is plain inside, because the one-row child there was dropped; row 8 then ends the
    // outer range.
    const State open[] = {State::outside, State::outside, State::openStart, State::inside, State::openStart,
                          State::inside, State::rangeEnd, State::inside, State::rangeEnd, State::outside};
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(tree.getLineState(row), open[row]) << row;

    // Folding 10 to 14 hides 11 to 14. The first row stays visible as closedStart, so that the
    // fold can be opened again.
    tree.toggleFoldState(10);
    for (int row = 11; row <= 14; ++row)
        EXPECT_TRUE(tree.isFolded(row)) << row;
    EXPECT_FALSE(tree.isFolded(10));
    EXPECT_FALSE(tree.isFolded(15));
    EXPECT_EQ(tree.getLineState(10), State::closedStart);
    EXPECT_EQ(tree.getLineState(12), State::hidden);
    EXPECT_EQ(tree.getFoldedLineRange(12), juce::Range<int>(12, 13));

    // The inner range from 4 to 6 is still open itself, yet its rows are hidden, its start row
    // included, because the outer range around them is closed.
    tree.toggleFoldState(2);
    for (int row = 4; row <= 6; ++row)
        EXPECT_EQ(tree.getLineState(row), State::hidden) << row;
    EXPECT_FALSE(tree.isFolded(-1));
}

TEST(FoldableLineRange, RangeQueries)
{
    FoldRig rig;
    auto& tree = rig.tree();
    // For a row in nested ranges this gives the outer one, 2 to 9, although 4 to 7 is closer.
    // getNearestLineStartOfAnyRange() below goes by the inner range instead and answers 4 for the
    // same row. A row outside the ranges gives null here and its own number there.
    EXPECT_EQ(tree.getRangeForLine(5)->getLineRange(), juce::Range<int>(2, 9));
    EXPECT_EQ(tree.getRangeWithStartAtLine(4)->getLineRange(), juce::Range<int>(4, 7));
    EXPECT_EQ(tree.getRangeForLine(9), nullptr);
    EXPECT_EQ(tree.getNearestLineStartOfAnyRange(5), 4);
    EXPECT_EQ(tree.getNearestLineStartOfAnyRange(3), 2);
    EXPECT_EQ(tree.getNearestLineStartOfAnyRange(9), 9);
    EXPECT_EQ(tree.getFoldedLineRange(9), juce::Range<int>(0, 0));
    EXPECT_EQ(tree.getRangeWithStartAtLine(4)->getParent()->getLineRange(), juce::Range<int>(2, 9));
}

TEST(FoldableLineRange, ListenersHearChangesButNotTogglesWithoutARange)
{
    FoldRig rig;
    FoldListener listener;
    rig.doc->addFoldListener(&listener);
    // Row 3 lies inside a range, but none starts on it, so there is nothing to toggle and no call
    // is made.
    rig.tree().toggleFoldState(3);
    EXPECT_TRUE(listener.changed.isEmpty());
    rig.tree().toggleFoldState(4);
    ASSERT_EQ(listener.changed.size(), 1);
    EXPECT_EQ(listener.changed[0], rig.tree().getRangeWithStartAtLine(4).get());
    rig.tree().unfold(5);
    EXPECT_FALSE(rig.tree().isFolded(5));
    EXPECT_EQ(listener.changed.getLast(), nullptr);
    rig.install();
    // The install() in the rig's constructor ran before the listener was added, so just the second
    // one is counted.
    EXPECT_EQ(listener.rebuilds, 1);
    rig.doc->removeFoldListener(&listener);
    rig.tree().toggleFoldState(4);
    // One of the three entries came from the toggle at row 4, the other two from unfold() and the
    // rebuild. The toggle after the removal adds none.
    EXPECT_EQ(listener.changed.size(), 3);
}

TEST(FoldableLineRange, FoldsSurviveARebuildAndFollowEdits)
{
    FoldRig rig;
    rig.tree().toggleFoldState(10);
    rig.install();
    EXPECT_TRUE(rig.tree().isFolded(12));
    EXPECT_EQ(rig.tree().getLineState(10), State::closedStart);

    // Text inserted above moves the ranges with it; a rebuild from the edited text keeps the fold.
    Transaction t;
    t.selection = Selection({0, 0});
    t.content = "new\n";
    t.accept(*rig.doc);
    EXPECT_EQ(rig.tree().getRangeWithStartAtLine(11)->getLineRange(), juce::Range<int>(11, 16));
    FoldableLineRange::List roots;
    // The old range has moved to 11 to 15, so the new one covers the same rows and takes over its
    // closed state.
    roots.add(new FoldableLineRange(rig.code, {11, 15}));
    rig.tree().setRanges(roots);
    EXPECT_TRUE(rig.tree().isFolded(13));
}

TEST(FoldableLineRange, HiddenRowsMoveWithTheTextAboveThem)
{
    FoldRig rig;
    rig.tree().toggleFoldState(10);
    Transaction t;
    t.selection = Selection({0, 0});
    t.content = "a\nb\n";
    t.accept(*rig.doc);
    EXPECT_FALSE(rig.doc->isRowHidden(11));
    EXPECT_FALSE(rig.doc->isRowHidden(12));
    for (int row = 13; row <= 16; ++row)
        EXPECT_TRUE(rig.doc->isRowHidden(row)) << row;
    EXPECT_FALSE(rig.doc->isRowHidden(17));
    // Four rows, 13 to 16, are hidden above row 17, so its top is at 17 - 4 = 13 row heights.
    EXPECT_FLOAT_EQ(rig.doc->getVerticalPosition(17, TextDocument::Metric::top), 13.0f * rig.doc->getRowHeight());

    t.selection = Selection({0, 0}, {2, 0});
    t.content = "";
    t.accept(*rig.doc);
    EXPECT_TRUE(rig.doc->isRowHidden(11));
    EXPECT_FALSE(rig.doc->isRowHidden(15));
}

TEST(FoldableLineRange, ABadParentStillInstallsTheTree)
{
    FoldRig rig;
    FoldableLineRange::Ptr a = new FoldableLineRange(rig.code, {1, 5});
    FoldableLineRange::Ptr b = new FoldableLineRange(rig.code, {8, 12});
    b->parent = a.get(); // a root that names another range as its parent
    b->addChild(new FoldableLineRange(rig.code, {9, 9}));
    FoldableLineRange::List level;
    level.add(a);
    level.add(b);
    EXPECT_EQ(FoldableLineRange::Tree::checkParents(level, nullptr), "Illegal parent in list");
    FoldableLineRange::List roots;
    roots.add(a);
    roots.add(b);
    rig.tree().setRanges(roots);
    EXPECT_EQ(rig.tree().getRoots().size(), 2);
    // The count includes the one-row child (9, 9), which is dropped from a tree whose parents are
    // right, as in FoldRig.
    EXPECT_EQ(rig.tree().getAllRanges().size(), 3);
}
} // namespace
} // namespace mcl::test

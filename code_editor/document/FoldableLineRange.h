#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{
/** A range of rows that folds to its first row. Its ends are code-document positions, so the
    range follows edits; language modes build trees of them. */
class FoldableLineRange : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FoldableLineRange>;
    using List = juce::ReferenceCountedArray<FoldableLineRange>;
    using WeakPtr = juce::WeakReference<FoldableLineRange>;

    enum LineState
    {
        outside = 0,
        openStart,
        closedStart,
        inside,
        hidden,
        rangeEnd
    };

    /** Told about fold changes and rebuilds of a tree. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The range that changed, empty after a rebuild. */
        virtual void foldStateChanged(WeakPtr rangeThatHasChanged) = 0;
        virtual void rootWasRebuilt(WeakPtr) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** The ranges of one document: which rows are hidden, and per-row answers for views. */
    class Tree
    {
    public:
        /** Installs a new tree; ranges starting where a folded old range started stay folded. */
        void setRanges(List newRoots);
        void updateFoldState(WeakPtr changed);
        bool isFolded(int row) const { return row >= 0 && hiddenRows[row]; }
        LineState getLineState(int row) const;
        WeakPtr getRangeForLine(int row) const;
        WeakPtr getRangeWithStartAtLine(int row) const;
        int getNearestLineStartOfAnyRange(int row) const;
        juce::Range<int> getFoldedLineRange(int row) const;
        void unfold(int row);
        void toggleFoldState(int startRow);
        void sendFoldChangeMessage(WeakPtr range);

        const List& getRoots() const { return roots; }
        const List& getAllRanges() const { return all; }

        void addListener(Listener* l) { listeners.addIfNotAlreadyThere(l); }
        void removeListener(Listener* l) { listeners.removeAllInstancesOf(l); }

        /** Drops one-row ranges; empty when every range's parent is the range it sits in. */
        static juce::String checkParents(List& level, FoldableLineRange* expectedParent);

    private:
        static void flatten(List& target, const List& level);

        juce::BigInteger hiddenRows;
        juce::Array<juce::WeakReference<Listener>> listeners;
        List all;
        List roots;
    };

    /** How deep the language modes nest ranges: deeper blocks fold with the range around them,
        so a text of endless open brackets cannot grow a tree as deep as itself. */
    static constexpr int maxNestingDepth = 100;

    FoldableLineRange(const juce::CodeDocument& doc, juce::Range<int> lineRange);
    /** Frees the whole subtree it alone holds without recursion. */
    ~FoldableLineRange() override;

    juce::Range<int> getLineRange() const;
    bool isFolded() const;
    void setFolded(bool shouldBeFolded) { folded = shouldBeFolded; }
    WeakPtr getParent() const { return parent; }
    void setEnd(int characterIndex);
    int getStartOfInnermostRange(int row) const;
    /** Adds a child and makes this its parent. */
    void addChild(Ptr child);
    int getStartIndex() const { return start.getPosition(); }

    List children;
    WeakPtr parent;
    juce::CodeDocument::Position start;
    juce::CodeDocument::Position end;
    bool folded = false;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(FoldableLineRange)
};
} // namespace mcl

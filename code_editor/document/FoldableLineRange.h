#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{
/** A range of rows that folds to its first row. Its ends are code-document positions that the
    tree it is installed in moves with the edits; language modes build trees of them. */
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

    /** The ranges of one document: which rows are hidden, and per-row answers for views. It
        moves the ranges' ends with the document's edits itself: as positions the document
        maintains, each range freed would cost a search through all of them. */
    class Tree : private juce::CodeDocument::Listener
    {
    public:
        Tree() = default;
        ~Tree() override;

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

        void addListener(FoldableLineRange::Listener* l) { listeners.addIfNotAlreadyThere(l); }
        void removeListener(FoldableLineRange::Listener* l) { listeners.removeAllInstancesOf(l); }

        /** Drops one-row ranges; empty when every range's parent is the range it sits in. */
        static juce::String checkParents(List& level, FoldableLineRange* expectedParent);

    private:
        static void flatten(List& target, const List& level);

        void watch(juce::CodeDocument* doc);
        void codeDocumentTextInserted(const juce::String& newText, int insertIndex) override;
        void codeDocumentTextDeleted(int startIndex, int endIndex) override;

        juce::CodeDocument* watched = nullptr;

        juce::BigInteger hiddenRows;
        juce::Array<juce::WeakReference<FoldableLineRange::Listener>> listeners;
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
    /** The document of both ends. */
    juce::CodeDocument* document;
    bool folded = false;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(FoldableLineRange)
};
} // namespace mcl

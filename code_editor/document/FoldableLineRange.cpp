/*
 * Keeps the foldable row ranges of a document as a tree and works out which rows their folds hide.
 * Tree::setRanges installs new roots, flattens them into `all` with parents ahead of their
 * children, carries folded flags over and ends in updateFoldState, which rebuilds hiddenRows and
 * tells the listeners. Between rebuilds the document's edit callbacks shift both ends of every
 * range in `all`. Row queries scan `all` from the front, so an outer range answers before those
 * nested in it. Code that sets a folded flag directly has to call updateFoldState before
 * hiddenRows shows it.
 */
#include "code_editor/document/FoldableLineRange.h"

namespace mcl
{
FoldableLineRange::FoldableLineRange(const juce::CodeDocument& doc, juce::Range<int> lineRange)
    : start(doc, lineRange.getStart(), 0), end(doc, lineRange.getEnd(), 0),
      // The tree listens to it, as the positions themselves would.
      document(const_cast<juce::CodeDocument*>(&doc))
{
}

FoldableLineRange::~FoldableLineRange()
{
    // Children that only this tree holds give up their own children to this loop before they
    // go, so no destructor below runs another one.
    List pending;
    pending.swapWith(children);

    while (! pending.isEmpty())
    {
        Ptr last = pending.getLast();
        pending.removeLast();

        // A count of one means `last` is the sole holder. A range held elsewhere too keeps its
        // children, since it lives on.
        if (last->getReferenceCount() == 1)
        {
            pending.addArray(last->children);
            last->children.clear();
        }
    }
}

// The end is exclusive and takes in the row that `end` is on: a start on row 3 and an end on row 5
// give {3, 6}. An end above the start gives an empty range at the start row.
juce::Range<int> FoldableLineRange::getLineRange() const
{
    const int s = start.getLineNumber();
    return {s, juce::jmax(s, end.getLineNumber() + 1)};
}

bool FoldableLineRange::isFolded() const
{
    for (auto* r = this; r != nullptr; r = r->parent.get())
        if (r->folded)
            return true;
    return false;
}

void FoldableLineRange::setEnd(int characterIndex)
{
    end.setPosition(characterIndex);
}

int FoldableLineRange::getStartOfInnermostRange(int row) const
{
    if (!getLineRange().contains(row))
        return -1;
    for (auto* c : children)
    {
        const int s = c->getStartOfInnermostRange(row);
        if (s != -1)
            return s;
    }
    return start.getLineNumber();
}

void FoldableLineRange::addChild(Ptr child)
{
    child->parent = this;
    children.add(child);
}

juce::String FoldableLineRange::Tree::checkParents(List& level, FoldableLineRange* expectedParent)
{
    // Runs backwards because a removal shifts the entries after it. A removed range takes its
    // whole subtree out with it.
    for (int i = level.size(); --i >= 0;)
        if (level[i]->getLineRange().getLength() <= 1)
            level.remove(i);
    for (auto* r : level)
    {
        if (r->parent.get() != expectedParent)
            return "Illegal parent in list";
        auto result = checkParents(r->children, r);
        if (result.isNotEmpty())
            return result;
    }
    return {};
}

void FoldableLineRange::Tree::flatten(List& target, const List& level)
{
    for (auto* r : level)
    {
        target.add(r);
        flatten(target, r->children);
    }
}

FoldableLineRange::Tree::~Tree()
{
    watch(nullptr);
}

void FoldableLineRange::Tree::watch(juce::CodeDocument* doc)
{
    if (doc == watched)
        return;

    if (watched != nullptr)
        watched->removeListener(this);

    watched = doc;

    if (watched != nullptr)
        watched->addListener(this);
}

void FoldableLineRange::Tree::codeDocumentTextInserted(const juce::String& newText, int insertIndex)
{
    // As a document moves the positions it maintains.
    const int length = newText.length();

    // Inserting 3 characters at 10 moves a position at 10 to 13 and leaves one at 9. The text has
    // already changed, so setPosition finds the new row as well.
    for (auto* r : all)
        for (auto* p : { &r->start, &r->end })
            if (p->getPosition() >= insertIndex)
                p->setPosition(p->getPosition() + length);
}

void FoldableLineRange::Tree::codeDocumentTextDeleted(int startIndex, int endIndex)
{
    const int total = watched != nullptr ? watched->getNumCharacters() : 0;

    for (auto* r : all)
    {
        for (auto* p : { &r->start, &r->end })
        {
            // Deleting 10 to 14 moves a position at 20 back to 16, while one at 12 would land on 8
            // and is held at 10.
            if (p->getPosition() > startIndex)
                p->setPosition(juce::jmax(startIndex, p->getPosition() + startIndex - endIndex));

            if (p->getPosition() > total)
                p->setPosition(total);
        }
    }
}

void FoldableLineRange::Tree::setRanges(List newRoots)
{
    // One-row ranges cannot fold: the check takes them out level by level until it meets a
    // range with the wrong parent; the tree is installed whatever it reports.
    const auto check = checkParents(newRoots, nullptr);
    juce::ignoreUnused(check);

    List newAll;
    flatten(newAll, newRoots);
    roots = newRoots;

    for (auto* old : all)
    {
        if (!old->folded)
            continue;
        for (auto* r : newAll)
        {
            // Old starts have moved with the edits, so they compare directly with the new ones. Of
            // several ranges with the same start, the first in `newAll` gets the flag.
            if (r->getStartIndex() == old->getStartIndex())
            {
                r->folded = true;
                break;
            }
        }
    }
    all = newAll;

    if (! all.isEmpty())
        watch(all.getFirst()->document);

    // Runs on a copy, so a listener may add or remove itself here; one destroyed meanwhile reads
    // as null. hiddenRows still describes the old tree until updateFoldState follows.
    for (auto& l : juce::Array<juce::WeakReference<FoldableLineRange::Listener>>(listeners))
        if (auto* listener = l.get())
            listener->rootWasRebuilt({});
    updateFoldState({});
}

void FoldableLineRange::Tree::updateFoldState(WeakPtr changed)
{
    hiddenRows.clear();
    for (auto* r : all)
    {
        if (!r->folded)
            continue;
        const auto range = r->getLineRange();
        // The first row stays visible: a folded {3, 6} hides rows 4 and 5.
        if (range.getLength() > 1)
            hiddenRows.setRange(range.getStart() + 1, range.getLength() - 1, true);
    }
    sendFoldChangeMessage(changed);
}

FoldableLineRange::LineState FoldableLineRange::Tree::getLineState(int row) const
{
    bool wasInside = false;
    for (auto* r : all)
    {
        const auto range = r->getLineRange();
        if (row == range.getStart())
            return r->isFolded() ? closedStart : openStart;
        // An outer folded range is met first, so the start row of a range further down inside it
        // reports hidden, not openStart or closedStart.
        if (range.contains(row) && r->isFolded())
            return hidden;
        wasInside |= range.contains(row);
        if (range.getEnd() == row + 1)
            return rangeEnd;
    }
    return wasInside ? inside : outside;
}

FoldableLineRange::WeakPtr FoldableLineRange::Tree::getRangeForLine(int row) const
{
    for (auto* r : all)
        if (r->getLineRange().contains(row))
            return r;
    return {};
}

FoldableLineRange::WeakPtr FoldableLineRange::Tree::getRangeWithStartAtLine(int row) const
{
    for (auto* r : all)
        if (r->getLineRange().getStart() == row)
            return r;
    return {};
}

int FoldableLineRange::Tree::getNearestLineStartOfAnyRange(int row) const
{
    auto r = getRangeForLine(row);
    if (r == nullptr)
        return row;
    if (auto first = r->children.getFirst())
    {
        const int s = first->getStartOfInnermostRange(row);
        if (s != -1)
            return s;
    }
    return r->getLineRange().getStart();
}

juce::Range<int> FoldableLineRange::Tree::getFoldedLineRange(int row) const
{
    auto r = getRangeForLine(row);
    if (r == nullptr)
        return {0, 0};
    if (r->folded)
        return {row, row + 1};
    return r->getLineRange();
}

void FoldableLineRange::Tree::unfold(int row)
{
    // Opens each range around the row, at all depths, since one folded ancestor would keep it
    // hidden.
    for (auto* r : all)
        if (r->getLineRange().contains(row))
            r->folded = false;
    updateFoldState({});
}

void FoldableLineRange::Tree::toggleFoldState(int startRow)
{
    auto r = getRangeWithStartAtLine(startRow);
    if (r == nullptr)
        return;
    r->folded = !r->folded;
    updateFoldState(r);
}

void FoldableLineRange::Tree::sendFoldChangeMessage(WeakPtr range)
{
    for (auto& l : juce::Array<juce::WeakReference<FoldableLineRange::Listener>>(listeners))
        if (auto* listener = l.get())
            listener->foldStateChanged(range);
}
} // namespace mcl

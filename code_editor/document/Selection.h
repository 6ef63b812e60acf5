#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{
class TextDocument;

/** One caret or selected range of a text document, also used for token zones and search hits.
    Positions are (row, column); the head is the end that navigation moves. A plain value. */
class Selection
{
public:
    /** Told when a document's selection list or its displayed rows change. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectionChanged() = 0;
        virtual void displayedLineRangeChanged(juce::Range<int>) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    Selection() = default;
    Selection(juce::Point<int> caret) : head(caret), tail(caret) {}
    Selection(juce::Point<int> h, juce::Point<int> t) : head(h), tail(t) {}
    Selection(int headRow, int headCol, int tailRow, int tailCol) : head(headRow, headCol), tail(tailRow, tailCol) {}
    explicit Selection(juce::CodeDocument::Position p) : Selection(juce::Point<int>(p.getLineNumber(), p.getIndexInLine())) {}
    /** The span a text covers when inserted at (0, 0). */
    /** (A template, so that braced positions never pick it.) */
    template <typename Text, typename = std::enable_if_t<std::is_convertible_v<const Text&, juce::String>>>
    explicit Selection(const Text& text) : Selection(fromText(juce::String(text)))
    {
    }

    static Selection fromText(const juce::String& text);
    Selection withToken(int newToken) const;

    /** Lexicographic position order: row first, then column. */
    static bool isBefore(juce::Point<int> a, juce::Point<int> b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

    Selection oriented() const;
    bool isOriented() const { return !isBefore(tail, head); }
    Selection swapped() const;
    Selection withWholeRows(const TextDocument& doc) const;
    bool isSingular() const { return head == tail; }
    bool isSingleRow() const { return head.x == tail.x; }
    bool contains(juce::Point<int> p) const;
    bool intersectsRow(int row) const;
    juce::Range<int> getColumnRangeOnRow(int row, int numColumns) const;

    /** Moved so that its earlier end lies at offset, keeping its shape. */
    Selection translated(juce::Point<int> offset) const;

    /** This is an inserted range: moves p (or both ends) over it. */
    void pushBy(juce::Point<int>& p) const;
    void pushBy(Selection& s) const;
    /** This is a removed range: moves p (or both ends) back over it; a position inside lands on its start. */
    void pullBy(juce::Point<int>& p) const;
    void pullBy(Selection& s) const;

    bool operator==(const Selection& other) const { return head == other.head && tail == other.tail; }
    bool operator!=(const Selection& other) const { return !(*this == other); }
    bool operator<(const Selection& other) const;

    // The same operations under the names the script editor's helpers use.
    bool isInDocumentOrder() const { return isOriented(); }
    Selection inDocumentOrder() const { return oriented(); }
    Selection withEndsSwapped() const { return swapped(); }
    Selection extendedToWholeLines(const TextDocument& doc) const { return withWholeRows(doc); }
    Selection movedToStartAt(juce::Point<int> target) const { return translated(target); }
    void shiftEndsForInsertion(Selection range) { range.pushBy(*this); }
    void shiftEndsForRemoval(Selection range) { range.pullBy(*this); }

    juce::Point<int> head;
    juce::Point<int> tail;
    int token = 0;
};
} // namespace mcl

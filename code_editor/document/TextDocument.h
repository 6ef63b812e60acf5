#pragma once

#include "code_editor/document/CoallescatedCodeDocumentListener.h"
#include "code_editor/document/FoldableLineRange.h"
#include "code_editor/document/GlyphArrangementArray.h"
#include "code_editor/document/Selection.h"

#include <vector>

namespace mcl
{
/** The model behind a code editor view: the text and its undo history stay in a
    juce::CodeDocument; this adds the laid-out rows, the carets and selections, the fold tree,
    token types for colouring, row positions and hit testing. Message thread only. */
class TextDocument : public CoallescatedCodeDocumentListener, public FoldableLineRange::Listener
{
public:
    enum class Metric
    {
        top = 0,
        textTop,
        baseline,
        bottom
    };

    enum class Direction
    {
        forwardRow = 0,
        backwardRow,
        forwardCol,
        backwardCol
    };

    enum class Target
    {
        untilWhitespace = 0,
        untilPunctuation,
        character,
        identifier,
        expression,
        word,
        dottedIdentifier,
        whitespace,
        lineStart,
        rowStart,
        token,
        lineEnd,
        rowEnd,
        paragraph,
        noMove,
        document
    };

    enum class SelectionPart
    {
        head = 0,
        tail,
        both
    };

    using PastEndMode = mcl::PastEndMode;

    /** One entry of the bookmark menu: a row starting with "//!". */
    struct Bookmark
    {
        juce::String title;
        int lineNumber = 0;
    };

    /** The rectangles of one row for the gutter. */
    struct RowInfo
    {
        int row = 0;
        bool containsSelection = false;
        juce::RectangleList<float> rectangles;
    };

    /** Makes a change of the whole selection list undoable. */
    class SelectionAction : public juce::UndoableAction
    {
    public:
        SelectionAction(TextDocument& doc, juce::Array<Selection> newSelections);
        bool perform() override;
        bool undo() override;

    private:
        TextDocument& document;
        juce::Array<Selection> oldSelections;
        juce::Array<Selection> newSelections;
    };

    explicit TextDocument(juce::CodeDocument& doc);
    ~TextDocument() override;

    juce::CodeDocument& getCodeDocument() { return doc; }
    const juce::CodeDocument& getCodeDocument() const { return doc; }

    // Text
    int getNumRows() const { return doc.getNumLines(); }
    int getNumColumns(int row) const;
    juce::String getLine(int row) const;
    juce::juce_wchar getCharacter(juce::Point<int> p) const;
    juce::Point<int> getEnd() const { return {getNumRows(), 0}; }
    juce::String getSelectionContent(Selection s) const;
    juce::Array<Bookmark> getBookmarks() const;

    // Selections
    const juce::Array<Selection>& getSelections() const { return selections; }
    Selection getSelection(int index) const { return selections[index]; }
    int getNumSelections() const { return selections.size(); }
    void setSelections(const juce::Array<Selection>& newSelections, bool useUndoManager);
    void setSelection(int index, Selection s, bool useUndoManager);
    void addSelection(Selection s);
    void sendSelectionChangeMessage() const;
    void addSelectionListener(Selection::Listener* l) { selectionListeners.addIfNotAlreadyThere(l); }
    void removeSelectionListener(Selection::Listener* l) { selectionListeners.removeAllInstancesOf(l); }
    void addFoldListener(FoldableLineRange::Listener* l) { foldTree.addListener(l); }
    void removeFoldListener(FoldableLineRange::Listener* l) { foldTree.removeListener(l); }
    void setSelectionUndoManager(juce::UndoManager* um) { selectionUndoManager = um; }

    // Displayed rows
    void setDisplayedLineRange(juce::Range<int> r);
    juce::Range<int> getDisplayedLineRange() const { return displayedLineRange; }
    bool jumpToLine(int lineNumber, bool justScroll);

    // Geometry, in the document's own coordinates
    void setFont(juce::Font f);
    const juce::Font& getFont() const { return font; }
    void setLineSpacing(float spacing);
    float getLineSpacing() const { return lineSpacing; }
    float getRowHeight() const { return font.getHeight() * lineSpacing; }
    juce::Rectangle<float> getCharacterRectangle() const { return lines.characterRectangle; }
    int getNumLinesForRow(int row) const;
    float getVerticalPosition(int row, Metric m) const;
    juce::Rectangle<float> getBounds() const;
    void resetCachedBounds() { cachedBounds = {}; }
    juce::Rectangle<float> getGlyphBounds(juce::Point<int> p, PastEndMode mode) const;
    juce::Point<float> getPosition(juce::Point<int> p) const;
    juce::RectangleList<float> getBoundsOnRow(int row, juce::Range<int> columns, PastEndMode mode) const;
    juce::RectangleList<float> getSelectionRegion(Selection s, juce::Rectangle<float> clip = {}) const;
    juce::Array<juce::Line<float>> getUnderlines(Selection s, Metric m) const;
    juce::Point<int> findIndexNearestPosition(juce::Point<float> p) const;
    juce::Range<int> getRangeOfRowsIntersecting(juce::Rectangle<float> area) const;
    juce::GlyphArrangement findGlyphsIntersecting(juce::Rectangle<float> area, int token = -1);
    /** The glyphs of the rows intersecting the area, one arrangement per token type 0 to numTokens - 1, in one pass
        over the rows: each arrangement holds what findGlyphsIntersecting (area, type) gives. */
    std::vector<juce::GlyphArrangement> findGlyphsByTokenIntersecting(juce::Rectangle<float> area, int numTokens);
    /** What findGlyphsByTokenIntersecting gives, less the blanks, as glyph numbers in the document's font at their
        places, held until the next call: no font is copied into every glyph. Null when a row was laid out in
        another font. */
    const std::vector<std::vector<GlyphArrangementArray::PlacedGlyph>>* findPlacedGlyphsByTokenIntersecting(juce::Rectangle<float> area,
                                                                                                          int numTokens);
    juce::Array<RowInfo> findRowInfosIntersecting(juce::Rectangle<float> area) const;
    juce::GlyphArrangement getGlyphsForRow(int row, juce::Range<float> clip, int token, bool withTrailingSpace);
    void drawWhitespaceRectangles(int row, juce::Graphics& g);

    // Row cache
    void invalidate(juce::Range<int> rows);
    void setMaxLineWidth(int pixels);
    void rebuildRowPositions();
    void rowsChanged(juce::Range<int> rows, bool wasAdded);
    GlyphArrangementArray& getLines() { return lines; }

    // Tokens
    void applyTokens(juce::Range<int> rows, const juce::Array<Selection>& zones);
    void clearTokens(juce::Range<int> rows);

    // Navigation
    bool navigateLeftRight(juce::Point<int>& p, bool forward);
    bool navigateUpDown(juce::Point<int>& p, bool down);
    /** One visual line down, then on past folded lines; false when the line did not change. */
    bool stepDownOverFoldedLines(juce::Point<int>& p);
    /** One visual line up, then on past folded lines; false at the top. */
    bool stepUpOverFoldedLines(juce::Point<int>& p);
    /** One character back, over a line break to the end of the previous line; false at (0, 0). */
    bool stepLeftOneCharacter(juce::Point<int>& p);
    int getDisplayColumn(juce::Point<int> p) const;
    void navigate(juce::Point<int>& p, Target target, Direction direction);
    void navigateSelections(Target target, Direction direction, SelectionPart part);

    // Folding
    FoldableLineRange::Tree& getFoldableLineRangeHolder() { return foldTree; }
    const FoldableLineRange::Tree& getFoldableLineRangeHolder() const { return foldTree; }
    bool isRowHidden(int row) const { return foldTree.isFolded(row); }

    void codeChanged(bool wasInserted, int startIndex, int endIndex) override;
    void foldStateChanged(FoldableLineRange::WeakPtr) override { rebuildRowPositions(); }

    int cachedDisplayColumn = -1;
    juce::UndoManager viewUndoManager;
    juce::UndoManager* selectionUndoManager = &viewUndoManager;
    juce::Array<Selection> searchResults;
    bool isApplyingTransaction = false;
    juce::String lastRowsText;
    juce::Array<Selection> selections;

private:
    int getWidestDisplayLine(int row) const;
    float getGap() const { return (lineSpacing - 1.0f) * font.getHeight() * 0.5f; }
    juce::juce_wchar getCharacterBefore(juce::Point<int> p);
    bool advance(juce::Point<int>& p, Direction d);
    juce::juce_wchar characterAt(juce::Point<int> p, Direction d);
    void updateCharacterRectangle();

    FoldableLineRange::Tree foldTree;
    juce::Range<int> displayedLineRange;
    juce::Array<float> rowPositions;
    float lineSpacing = 1.0f;
    juce::CodeDocument& doc;
    mutable juce::Rectangle<float> cachedBounds;
    /** Columns of the widest display line of all rows; -1 until counted again. */
    mutable int widestRowColumns = -1;
    mutable GlyphArrangementArray lines;
    std::vector<std::vector<GlyphArrangementArray::PlacedGlyph>> placedGlyphs;
    juce::Font font;
    juce::Array<juce::WeakReference<Selection::Listener>> selectionListeners;

    JUCE_DECLARE_NON_COPYABLE(TextDocument)
};
} // namespace mcl

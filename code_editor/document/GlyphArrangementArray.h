#pragma once

#include "code_editor/document/Selection.h"

#include <array>
#include <deque>

namespace mcl
{
/** Where a position past a row's last character is placed. */
enum class PastEndMode
{
    nextRowStart = 0,
    lastCharacter,
    afterLastCharacter,
    origin
};

/** The laid-out rows of a text document: per row its text, glyphs, a token type per character
    and, for rows wider than the wrap width, the split over display lines. Rows are laid out
    lazily, once per change. */
class GlyphArrangementArray
{
public:
    /** Glyph numbers and unscaled advances of single ASCII characters in one font: a row laid out on the
        character grid takes them from here instead of laying its text out through the typeface, which on a
        family the system lacks asks the fallback typeface again for every character. */
    class CharacterGlyphs
    {
    public:
        /** Forgets what was found for another font. */
        void useFont(const juce::Font& f);
        /** False for a character outside ASCII, whose row is laid out the usual way. */
        bool find(juce::juce_wchar c, int& glyph, float& unitAdvance);

    private:
        juce::Font font;
        std::array<int, 128> glyphs {};
        std::array<float, 128> advances {};
        std::array<bool, 128> known {};
    };

    /** One row of the cache. */
    class Entry : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Entry>;

        Entry(const juce::String& t, int maxWidth) : text(t), maxLineWidth(maxWidth) {}
        ~Entry() override = default;

        /** Lays the row out unless it is; with the characters of the font at hand, rows of ASCII text on the
            character grid are built from them: the same glyphs at the same places. */
        void buildGlyphsIfNeeded(const juce::Font& f, CharacterGlyphs* characters = nullptr);
        juce::Point<int> getPositionInLine(int index, PastEndMode mode) const;
        juce::Array<juce::Line<float>> getUnderlines(juce::Range<int> columns, bool createForEmptyText) const;
        bool isBookmark() const { return isBookmarkText(text); }
        /** After leading blanks "//!" and something more. */
        static bool isBookmarkText(const juce::String& text);

        /** The row's glyphs, made when first asked for: an empty juce::GlyphArrangement
            already reserves room for 128 glyphs, too much to hold for every row of a long text. */
        juce::GlyphArrangement& glyphs() { return getGlyphStore().plain; }
        juce::GlyphArrangement& glyphsWithTrailingSpace()
        {
            auto& store = getGlyphStore();
            if (store.trailingSpaceIsPlain)
            {
                store.withTrailingSpace = store.plain;
                store.trailingSpaceIsPlain = false;
            }
            return store.withTrailingSpace;
        }
        /** The glyph number of each of glyphs() when the row was built on the character grid, else empty. */
        juce::Array<int>& glyphNumbers() { return getGlyphStore().numbers; }
        void clearGlyphs() { glyphStore.reset(); }

        juce::String text;
        juce::Array<int> tokens;
        bool dirty = true;
        bool tokensDirty = true;
        bool isWrapped = false;
        juce::Array<juce::Point<int>> positions;
        bool glyphsBuilt = false;
        juce::Rectangle<float> cell;
        juce::Array<int> charactersPerLine;
        float height = 0.0f;
        int maxLineWidth = -1;
        /** Which build of the array's rows laid this one out last. */
        int buildStamp = 0;

    private:
        struct GlyphStore
        {
            juce::GlyphArrangement plain, withTrailingSpace;
            juce::Array<int> numbers;
            // A row that does not wrap has the same glyphs either way: they are copied only when asked for,
            // which few rows ever are (a row that scrolls into view is drawn from the plain ones).
            bool trailingSpaceIsPlain = false;
        };
        GlyphStore& getGlyphStore()
        {
            if (glyphStore == nullptr)
                glyphStore = std::make_unique<GlyphStore>();
            return *glyphStore;
        }
        std::unique_ptr<GlyphStore> glyphStore;
    };

    /** Text starts this far right of the document's left edge. */
    static constexpr float textLeft = 6.0f;

    /** Display columns of a text: a tab runs to the next multiple of 4. */
    static int getDisplayColumns(const juce::String& text, int numCharacters = -1);

    const juce::String& operator[](int row) const;
    int size() const { return lines.size(); }
    /** The row's entry, laid out from the source document when it was not made yet. */
    Entry* getEntry(int row) const;
    /** The entry only when it was made: for callers that must not read the source. */
    Entry* getEntryIfMade(int row) const { return lines.getObjectPointer(row); }

    /** Rows left unmade are read from this document when first asked for: loading a long text
        then costs one empty slot per row. */
    void setSource(const juce::CodeDocument* doc) { source = doc; }
    /** Every row of the source, none made yet. */
    void resetToSource();
    /** A row's height without making it, where that is known (a row that does not wrap). */
    float getRowHeight(int row) const;
    /** The widest display line of a row, counted from the source text for an unmade row. */
    int getWidestDisplayColumns(int row) const;

    void insert(int row, const juce::String& text);
    void set(int row, const juce::String& text);
    void removeRange(juce::Range<int> rows);
    void clear()
    {
        lines.clear();
        rowsWithGlyphs.clear();
    }
    void invalidate(juce::Range<int> rows);
    void ensureValid(int row);
    bool hasToken(int row, int token) const;
    bool isWrapping() const { return maxLineWidth != -1; }
    int getToken(int row, int column, int defaultValue) const;
    void applyTokens(int row, Selection zone);
    void clearTokens(int row);
    /** The row's glyphs moved to the baseline, each added to the arrangement of its token type (types 0 to
        numTokens - 1; others are left out), skipping glyphs wholly outside a non-empty clip. */
    void addGlyphsByToken(int row, float baselineY, juce::Range<float> clip, juce::GlyphArrangement* perToken, int numTokens);
    juce::GlyphArrangement getGlyphs(int row, float baselineY, int token, juce::Range<float> clip, bool withTrailingSpace);

    /** A glyph placed in the document: its number in the array's font and the start of its baseline. */
    struct PlacedGlyph
    {
        int glyph;
        float x, y;
    };
    /** What addGlyphsByToken adds, less the blanks (which draw nothing), as glyph numbers in the array's font at
        their places. False, with nothing added, for a row that was not built on the character grid. */
    bool addPlacedGlyphsByToken(int row, float baselineY, juce::Range<float> clip, std::vector<PlacedGlyph>* perToken,
                                int numTokens);

    /** Rows off the wrap keep their glyphs while they are among this many laid out last (the editor keeps it at a
        few screens' rows): a long scroll then reuses the memory of the rows it left instead of holding every row
        it passed, and its first pages do not wait for fresh memory for long. */
    int maxRowsWithGlyphs = 256;
    /** Rows that hold glyphs laid out for the character grid now (counted, for checks). */
    int getNumRowsWithGlyphs() const;

    juce::Rectangle<float> characterRectangle;
    int maxLineWidth = -1;
    juce::Font font;
    bool cacheEntries = true;

private:
    Entry::Ptr createEntry(const juce::String& text) const;
    /** Lays the entry out unless it is, dropping the glyphs of the row laid out longest ago past the limit. */
    void buildGlyphs(Entry& e);

    std::deque<std::pair<Entry::Ptr, int>> rowsWithGlyphs;
    int builds = 0;

    mutable juce::ReferenceCountedArray<Entry> lines;
    CharacterGlyphs characterGlyphs;
    const juce::CodeDocument* source = nullptr;
};
} // namespace mcl

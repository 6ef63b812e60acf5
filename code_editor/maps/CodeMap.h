#pragma once

#include "code_editor/document/TextDocument.h"

#include <typeinfo>
#include <vector>

namespace mcl
{
class FullEditor;

/** A miniature of the whole document beside the editor: every character a small block in its
    token's colour, the editor's view as a band. A click or drag scrolls the editor; hovering can
    show a preview of the real text. Documents of 10000 lines or more are not mapped. */
class CodeMap : public juce::Component,
                public juce::CodeDocument::Listener,
                public juce::Timer,
                public Selection::Listener
{
public:
    /** A floating, scaled-down, coloured view of the text around the hovered line. */
    class HoverPreview : public juce::Component
    {
    public:
        HoverPreview(CodeMap& parent, int centerRow);
        ~HoverPreview() override;

        void setCenterRow(int row);
        juce::Range<int> getRows() const { return rows; }
        void paint(juce::Graphics& g) override;

    private:
        CodeMap& parent;
        juce::Range<int> rows;
        int centerRow = 0;
        float scale = 1.0f;
    };

    struct ColouredRectangle
    {
        ColouredRectangle() = default;
        ColouredRectangle(int l, bool upper, juce::Colour c, int p, juce::Rectangle<float> a)
            : line(l), upperCase(upper), colour(c), position(p), area(a)
        {
        }

        int line = 0;
        bool upperCase = false;
        juce::Colour colour;
        int position = 0;
        juce::Rectangle<float> area;
    };

    static constexpr int maxLines = 10000;

    /** The document's tokens, kept between rebuilds. An edit re-reads the tokens from shortly
        before it until the new tokens meet the old ones again behind it; the rest of the list
        moves by the edit's length. Tokenisers read forward from a token's start only, so this
        gives the same tokens as reading the whole document. */
    class TokenCache
    {
    public:
        struct Token
        {
            int start = 0;
            int end = 0;
            int type = 0;
        };

        /** A token is read again when its end lies on the edit's line or this close before the
            edit: tokenisers may look some characters past a token before they end it. */
        static constexpr int lookahead = 64;

        /** Characters [position, position + removed) became inserted ones. */
        void noteEdit(int position, int removed, int inserted);
        /** Brings the tokens up to date with the document; everything when the tokeniser changed. */
        void update(const juce::CodeDocument& code, juce::CodeTokeniser& tokeniser);
        void invalidate();

        const std::vector<Token>& getTokens() const noexcept { return tokens; }
        /** Characters read by the last update: the whole document after an invalidation. */
        int getNumCharactersLastRead() const noexcept { return lastRead; }

    private:
        /** Reads from start until EOF or, when resync is given, until a new token starts where a
            moved old token from firstOld on starts. */
        void read(const juce::CodeDocument& code, juce::CodeTokeniser& tokeniser, int start, size_t firstKept, size_t firstOld);

        std::vector<Token> tokens;
        std::vector<Token> scratch;
        const juce::CodeTokeniser* tokenisedWith = nullptr;
        const std::type_info* tokeniserType = nullptr;
        bool valid = false;
        // The changed text since the last update, in the document's current characters; the old
        // text had [editStart, editEnd - editDelta) there.
        int editStart = -1, editEnd = -1, editDelta = 0;
        int lastRead = 0;
    };

    explicit CodeMap(TextDocument& doc);
    ~CodeMap() override;

    void rebuild();
    /** The work of a rebuild, also while the map is not on screen. */
    void buildRectangles();
    void setVisibleLines(juce::Range<int> newVisibleLines);
    float getYForLine(int line) const;
    float getLineForY(float y) const;
    int getNumLinesToShow() const;
    bool isActive() const;
    juce::Rectangle<int> getPreviewBounds(const juce::MouseEvent& e) const;
    /** The same from a mouse position in the map's own coordinates. */
    juce::Rectangle<int> getPreviewBounds(juce::Point<float> mousePosition) const;
    juce::CodeTokeniser* getTokeniser() const;
    juce::CodeEditorComponent::ColourScheme* getColourScheme() const;
    FullEditor* getFullEditor() const;

    /** Menu results: 1 small width, 2 normal width, 3 hover preview on or off. */
    juce::PopupMenu createMenu() const;
    void performMenuItem(int id);
    /** Puts line in the middle of the editor's displayed range. */
    void centreEditorOn(int line);
    void closePreview();

    const std::vector<ColouredRectangle>& getColouredRectangles() const { return colouredRectangles; }
    const TokenCache& getTokenCache() const { return tokenCache; }
    /** The next rebuild reads every token again, for a tokeniser whose rules changed in place. */
    void invalidateTokens() { tokenCache.invalidate(); }
    juce::Range<int> getVisibleLines() const { return visibleLines; }
    juce::Range<int> getDisplayedLines() const { return displayedLines; }
    HoverPreview* getPreview() const { return preview.get(); }
    bool isDirty() const { return dirty; }
    int getHoveredLine() const { return hoveredLine; }
    TextDocument& getDocument() { return document; }

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void codeDocumentTextInserted(const juce::String& text, int position) override;
    void codeDocumentTextDeleted(int start, int end) override;
    void timerCallback() override;
    void selectionChanged() override { rebuilder.startTimer(300); }
    void displayedLineRangeChanged(juce::Range<int> range) override { setVisibleLines(range); }

    bool allowHover = true;

private:
    /** Fills the blocks from the tokens at a column width; returns the longest line's length. */
    int addRectangles(const juce::CodeEditorComponent::ColourScheme& scheme, float charWidth);

    struct Rebuilder : public juce::Timer
    {
        explicit Rebuilder(CodeMap& m) : map(m) {}
        void timerCallback() override
        {
            map.rebuild();
            stopTimer();
        }
        CodeMap& map;
    };

    Rebuilder rebuilder { *this };
    std::unique_ptr<HoverPreview> preview;
    std::vector<ColouredRectangle> colouredRectangles;
    /** The longest line of the last build, for the next build's column width. */
    int longestLine = 80;
    TokenCache tokenCache;
    TextDocument& document;
    bool dirty = false;
    float currentAnimatedLine = 0.0f;
    float targetAnimatedLine = 0.0f;
    int hoveredLine = -1;
    bool dragging = false;
    juce::Range<int> visibleLines;
    juce::Range<int> displayedLines;
    std::unique_ptr<juce::LookAndFeel> menuLookAndFeel;
};
} // namespace mcl

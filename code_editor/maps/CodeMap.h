#pragma once

#include "code_editor/document/TextDocument.h"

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
        int line = 0;
        bool upperCase = false;
        juce::Colour colour;
        int position = 0;
        juce::Rectangle<float> area;
    };

    static constexpr int maxLines = 10000;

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

    const juce::Array<ColouredRectangle>& getColouredRectangles() const { return colouredRectangles; }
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

    void codeDocumentTextInserted(const juce::String&, int) override { rebuilder.startTimer(300); }
    void codeDocumentTextDeleted(int, int) override { rebuilder.startTimer(300); }
    void timerCallback() override;
    void selectionChanged() override { rebuilder.startTimer(300); }
    void displayedLineRangeChanged(juce::Range<int> range) override { setVisibleLines(range); }

    bool allowHover = true;

private:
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
    juce::Array<ColouredRectangle> colouredRectangles;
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

#pragma once

#include "code_editor/document/TextDocument.h"
#include "code_editor/editor/RowTextImages.h"

#include <unordered_map>

namespace mcl
{
/** The strip left of the text: row numbers, fold markers, selected-row bands, breakpoints, the row
    where execution stopped and short row flashes. It owns the breakpoints of its document. */
class GutterComponent : public juce::Component,
                        public FoldableLineRange::Listener,
                        public juce::Value::Listener
{
public:
    /** A row plus the options that turn into script code in front of it before compiling. */
    struct Breakpoint : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Breakpoint>;

        Breakpoint(juce::Value::Listener* listener, int row, juce::CodeDocument& doc);
        ~Breakpoint() override;

        int getLine() const { return position.getLineNumber(); }
        bool isOnLine(int row) const { return getLine() == row; }
        /** The condition text while it is used, otherwise "true". */
        juce::String getCondition() const;
        bool hasCondition() const;
        /** A diamond for a conditional breakpoint, otherwise a circle, in the unit square. */
        juce::Path createShape() const;
        /** The line with the log, flash and stop calls in front of it. */
        juce::String createInjectedCode(const juce::String& line) const;

        /** Empty when the text can go into the injected code; otherwise why it cannot (a line
            comment or a line break would swallow or split the original line). */
        static juce::String checkExpression(const juce::String& text);

        juce::Value condition;
        juce::Value useCondition;
        juce::Value enabled;
        juce::Value logExpression;
        juce::Value breakWhenHit;
        juce::Value blinkWhenHit;
        juce::CodeDocument::Position position;
    };

    class BreakpointListener
    {
    public:
        virtual ~BreakpointListener() = default;
        virtual void breakpointsChanged(GutterComponent&) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(BreakpointListener)
    };

    explicit GutterComponent(TextDocument& doc);
    ~GutterComponent() override;

    float getGutterWidth() const;
    bool isInsideGutter(int x) const { return (float) x < getGutterWidth(); }
    void setViewTransform(const juce::AffineTransform& t);
    juce::Rectangle<float> getRowBounds(const TextDocument::RowInfo& r) const;
    juce::GlyphArrangement getLineNumberGlyphs(int row) const;

    Breakpoint* getBreakpoint(int row) const;
    const juce::ReferenceCountedArray<Breakpoint>& getBreakpoints() const { return breakpoints; }
    Breakpoint* addBreakpoint(int row);
    void removeBreakpoints(int row);
    void removeAllBreakpoints();
    void sendBreakpointChange();
    void addBreakpointListener(BreakpointListener* l) { breakpointListeners.add(l); }
    void deactivateBreakpoints();
    bool areBreakpointsActive() const { return breakpointsActive; }

    /** Marks the row (0-based) where execution stopped; -1 clears it. */
    void setHitRow(int row);
    int getHitRow() const;
    /** Flashes a row (0-based). */
    void flashRow(int row);
    int getNumFlashes() const { return blinkHandler.entries.size(); }
    /** One step of the flash fade (the flash timer's tick). */
    void advanceFlashes();
    void setHighlightedRow(int row);

    /** The breakpoint menu's items and their handling; the menu itself is shown asynchronously. */
    enum MenuItem
    {
        toggleEnabled = 1,
        editBreakpoint = 2,
        deleteAll = 3,
        toggleRecompile = 4,
        showInjectedCode = 5
    };
    juce::PopupMenu createBreakpointMenu(const Breakpoint& b) const;
    void performBreakpointMenuItem(int id, Breakpoint::Ptr b);

    /** The row under a gutter position, as painting finds it. */
    TextDocument::RowInfo findRowAt(juce::Point<float> p) const;

    void valueChanged(juce::Value&) override { sendBreakpointChange(); }
    void foldStateChanged(FoldableLineRange::WeakPtr) override { repaint(); }
    void rootWasRebuilt(FoldableLineRange::WeakPtr) override { repaint(); }
    // The pointer is kept from the events: asking the window system for it in every paint is a
    // round trip to the display server, which a caret blink beside the gutter would pay each time.
    void mouseEnter(const juce::MouseEvent& e) override { hoverAt(e.position); }
    void mouseMove(const juce::MouseEvent& e) override { hoverAt(e.position); }
    void mouseDrag(const juce::MouseEvent& e) override { hoverAt(e.position); }
    void mouseExit(const juce::MouseEvent&) override
    {
        hasMousePosition = false;
        repaint();
    }
    void mouseDown(const juce::MouseEvent& e) override;
    bool hitTest(int x, int) override { return isInsideGutter(x); }
    void paint(juce::Graphics& g) override;

    bool recompileOnChange = true;
    /** Called (when set) after the menu's "Edit breakpoint" instead of the default popup. */
    std::function<void(Breakpoint::Ptr, juce::Rectangle<int>)> editCallback;

    /** What GlyphArrangement::addCurtailedLineOfText lays out for a line number at the origin, from digits whose
        glyphs and advances are kept per font. */
    juce::GlyphArrangement layOutNumber(const juce::Font& font, int number, float maxWidth);

    /** The numbers of the rows around the view, drawn once each and blitted while they stay. */
    RowTextImages numberImages;

private:
    struct BlinkHandler : public juce::Timer
    {
        struct Entry
        {
            int line = 0;
            float alpha = 0.0f;
        };

        explicit BlinkHandler(GutterComponent& g) : gutter(g) {}
        void timerCallback() override { gutter.advanceFlashes(); }

        juce::Array<Entry> entries;
        GutterComponent& gutter;
    };

    void refreshEditor();
    juce::Rectangle<int> getAnchorArea() const;
    void showEditPopup(Breakpoint::Ptr b);
    void showInjectedCodeOf(const Breakpoint& b);

    bool breakpointsActive = true;
    BlinkHandler blinkHandler;
    juce::CodeDocument::Position hitPosition;
    bool hasHitPosition = false;
    juce::Array<juce::WeakReference<BreakpointListener>> breakpointListeners;
    juce::ReferenceCountedArray<Breakpoint> breakpoints;
    void hoverAt(juce::Point<float> p)
    {
        mousePosition = p;
        hasMousePosition = true;
        repaint();
    }

    void drawLineNumber(juce::Graphics& g, const juce::Font& font, juce::Colour colour, int row, juce::Rectangle<float> area);

    std::unordered_map<int, juce::GlyphArrangement> numberLayouts;
    GlyphArrangementArray::CharacterGlyphs digitGlyphs;
    juce::Font numberLayoutFont;
    float numberLayoutWidth = -1.0f;
    TextDocument::RowInfo hoveredRow;
    juce::Point<float> mousePosition;
    bool hasMousePosition = false;
    int highlightedRow = -1;
    float scaleFactor = 1.0f;
    TextDocument& document;
    juce::AffineTransform transform;
    mutable std::map<int, juce::GlyphArrangement> lineNumberGlyphs;
    std::unique_ptr<juce::LookAndFeel> menuLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE(GutterComponent)
};
} // namespace mcl

#pragma once

#include "code_editor/document/TextDocument.h"
#include "code_editor/editor/TooltipWithArea.h"

namespace mcl
{
class FullEditor;

/** A navigation panel beside the editor: the document's fold ranges as a tree of named rows.
    Rows are shaded by how much of them the editor shows and white where the caret is; a click
    folds a row's sub-rows, a double-click jumps to the range, up and down step the caret. */
class FoldMap : public juce::Component,
                public FoldableLineRange::Listener,
                public Selection::Listener
{
public:
    class Item : public juce::Component,
                 public TooltipWithArea::Client
    {
    public:
        enum Type
        {
            discarded = 0,
            classOrStruct,
            namespaceType,
            enumType,
            other
        };

        Item(FoldableLineRange::WeakPtr range, FoldMap& owner);
        ~Item() override;

        /** Classifies a row name and strips its leading keywords in place. */
        static int getItemType(juce::String& text);
        static juce::Colour getColourForType(int type);

        void setSelected(bool shouldBeSelected, bool grabEditorFocus);
        void updateHeight();
        /** Folds or unfolds the sub-rows and restacks the map; what a click does. */
        void toggleFold();
        void setCaretLine(int line);
        void setDisplayedLines(juce::Range<int> lines);
        int getDepth() const;
        /** From the range's start line to the larger of it and the end line + 1. */
        juce::Range<int> getLines() const;

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDoubleClick(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        void resized() override;
        TooltipWithArea::Data getTooltip() override;

        bool folded = false;
        bool containsCaret = false;
        bool fullyVisible = false;
        bool partlyVisible = false;
        juce::String text;
        int type = other;
        FoldableLineRange::WeakPtr range;
        juce::OwnedArray<Item> children;
        bool selected = false;
        int width = 0;

    private:
        FoldMap& owner;
    };

    explicit FoldMap(TextDocument& doc);
    ~FoldMap() override;

    void rebuild();
    int getBestWidth() const;
    void updateItemBounds();
    /** All items in pre-order. */
    juce::Array<Item*> getFlatList() const;
    const juce::OwnedArray<Item>& getItems() const { return items; }
    FullEditor* getFullEditor() const;
    TextDocument& getDocument() { return document; }

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    void foldStateChanged(FoldableLineRange::WeakPtr) override { rebuild(); }
    void rootWasRebuilt(FoldableLineRange::WeakPtr) override { rebuild(); }
    void selectionChanged() override;
    void displayedLineRangeChanged(juce::Range<int> range) override;

    static constexpr int rowHeight = 24;

private:
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<Item> items;
    juce::Range<int> lastDisplayedLines;
    TextDocument& document;
    TooltipWithArea tooltips { *this };
};
} // namespace mcl

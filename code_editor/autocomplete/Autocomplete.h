#pragma once

#include "code_editor/document/TextDocument.h"
#include "markdown/rendering/SimpleMarkdownDisplay.h"
#include "scripting/interpreter/autocomplete/TokenCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{
class TextEditor;

/** The list of completions under the word being typed: one row per matching token, at most seven
    shown, moved with the keys, the wheel or its scroll bar. */
class Autocomplete : public juce::Component,
                     public juce::KeyListener,
                     public juce::ScrollBar::Listener
{
public:
    /** Asked to close the list: asynchronously or not, with the text to insert and its argument ranges. */
    using CloseFunction = std::function<void(bool async, const juce::String& text, juce::Array<juce::Range<int>> ranges)>;

    class Item : public juce::Component
    {
    public:
        Item(TokenCollection::Token::Ptr t, const juce::String& i) : token(t), input(i) {}
        bool isSelected() const;
        juce::AttributedString createDisplayText() const;
        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent&) override { repaint(); }
        void mouseUp(const juce::MouseEvent&) override;
        void mouseEnter(const juce::MouseEvent&) override { repaint(); }
        void mouseExit(const juce::MouseEvent&) override { repaint(); }

        TokenCollection::Token::Ptr token;
        juce::String input;
        float scale = 1.0f;
    };

    /** The markdown help of the selected row, kept directly below the list. */
    class HelpPopup : public juce::Component, public juce::ComponentListener
    {
    public:
        explicit HelpPopup(Autocomplete* parent);
        ~HelpPopup() override;

        void refreshText();
        void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
        void paint(juce::Graphics& g) override;
        void resized() override;
        mivo::SimpleMarkdownDisplay& getDisplay() { return display; }

    private:
        Autocomplete* autocomplete;
        mivo::SimpleMarkdownDisplay display;
        juce::ResizableCornerComponent resizer { this, nullptr };
    };

    /** One parameter of an inserted call; its ends follow the edits of the code document. */
    class ParameterSelection : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ParameterSelection>;

        ParameterSelection(TextDocument& doc, int startIndex, int endIndex);

        Selection getSelection() const;
        void rebuildPath(TextDocument& doc, juce::AffineTransform t);
        void draw(juce::Graphics& g, Ptr current);

        juce::Path outline;
        juce::CodeDocument::Position start;
        juce::CodeDocument::Position end;
        /** What the parameter held when it was made; its tooltip. */
        juce::String text;
    };

    Autocomplete(TokenCollection& c, const juce::String& input, const juce::String& previousToken, int lineNumber, float scaleFactor = 1.0f);
    /** A list owned by an editor: it takes the editor's zoom and prefix rule and closes through it. */
    Autocomplete(TokenCollection& c, const juce::String& input, const juce::String& previousToken, int lineNumber, TextEditor* owner);
    ~Autocomplete() override;

    void setInput(const juce::String& input, const juce::String& previousToken, int lineNumber);
    void selectNextItem(bool down, int delta = 1);
    void selectionChanged();
    int getRowHeight() const { return juce::roundToInt(28.0f * scale); }
    float getScaleFactor() const { return scale; }
    HelpPopup* getHelpPopup() const { return helpPopup.get(); }
    bool isHelpAllowed() const { return allowPopup; }
    TextEditor* getEditor() const { return editor.get(); }
    int getNumDisplayedRows() const { return displayedRange.getLength(); }
    juce::Range<int> getDisplayedRange() const { return displayedRange; }
    int getSelectedIndex() const { return selectedIndex; }
    int getNumItems() const { return items.size(); }
    Item* getItem(int i) const { return items[i]; }
    juce::String getCurrentText() const;
    juce::Array<juce::Range<int>> getSelectionRangeForCurrentToken() const;
    bool isSingleMatch() const;
    bool isScrollBarShown() const { return scrollbar.isVisible(); }
    juce::ScrollBar& getScrollBar() { return scrollbar; }
    /** Shrinks to nothing and asks for the close later. */
    void cancel();

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff282828)); }
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override;
    using juce::Component::keyPressed;
    void scrollBarMoved(juce::ScrollBar*, double newRangeStart) override;

    CloseFunction closeFunction;
    /** Asked first on Return: true when the editor moved on to its next argument placeholder. */
    std::function<bool()> gotoNextParameter;
    bool prefixPreviousToken = false;

private:
    void clampRange();
    void close(bool async, const juce::String& text, juce::Array<juce::Range<int>> ranges);

    juce::OwnedArray<Item> items;
    int selectedIndex = 0;
    juce::Range<int> displayedRange;
    juce::String input;
    TokenCollection& collection;
    juce::ScrollBar scrollbar { true };
    bool allowPopup = false;
    float scale = 1.0f;
    std::unique_ptr<HelpPopup> helpPopup;
    juce::WeakReference<TextEditor> editor;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Autocomplete)
};
} // namespace mcl

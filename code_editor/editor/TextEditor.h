#pragma once

#include "code_editor/autocomplete/Autocomplete.h"
#include "code_editor/document/Transaction.h"
#include "code_editor/editor/ErrorMarker.h"
#include "code_editor/editor/RowTextImages.h"
#include "code_editor/editor/TooltipWithArea.h"
#include "code_editor/gutter_search/BlinkingCaretComponent.h"
#include "code_editor/gutter_search/GutterComponent.h"
#include "code_editor/gutter_search/HighlightComponent.h"
#include "code_editor/gutter_search/SearchBoxComponent.h"
#include "code_editor/languages/LanguageManager.h"
#include "code_editor/maps/LinebreakDisplay.h"

namespace mcl
{
/** The engine's multi-caret code editor: shows one text document through a zoomable, scrollable
    view; every edit is one transaction per selection, so undo works per selection. */
class TextEditor : public juce::Component,
                   public Selection::Listener,
                   public juce::ScrollBar::Listener,
                   public SearchBoxComponent::Listener,
                   public mivo::ComponentWithDocumentation,
                   public juce::Timer,
                   public TooltipWithArea::Client
{
public:
    using ParameterSelection = Autocomplete::ParameterSelection;

    /** An undoable change of the parameter placeholders, kept in the code document's history so
        that undo walks back through them together with the text. */
    class Action : public juce::UndoableAction
    {
    public:
        Action(TextEditor& e, juce::Array<ParameterSelection::Ptr> newList, ParameterSelection::Ptr newCurrent);
        bool perform() override;
        bool undo() override;

    private:
        juce::WeakReference<TextEditor> editor;
        juce::Array<ParameterSelection::Ptr> oldList, newList;
        ParameterSelection::Ptr oldCurrent, newCurrent;
    };

    using Target = TextDocument::Target;
    using Direction = TextDocument::Direction;

    /** Where copied text goes and pasted text comes from; the system clipboard by default. */
    struct Clipboard
    {
        std::function<void(const juce::String&)> copy = [](const juce::String& s) { juce::SystemClipboard::copyTextToClipboard(s); };
        std::function<juce::String()> read = [] { return juce::SystemClipboard::getTextFromClipboard(); };
    };

    explicit TextEditor(TextDocument& doc);
    ~TextEditor() override;

    // Editing
    bool insert(const juce::String& text);
    /** Places selection index from the result of its text transaction: after a forward change
        the caret follows the new text, after an undo the restored text is selected. */
    void transactionCallback(int index, const Transaction& result);
    bool deleteCharacter(Direction direction);
    bool insertNewLine(juce::ModifierKeys mods);
    bool insertOpeningCharacter(juce::juce_wchar open, juce::juce_wchar close);
    bool insertClosingCharacter(juce::juce_wchar c);
    bool addCaretVertically(Direction direction);
    bool selectNextOccurrence();
    bool toggleComments();
    bool indent(bool outdent);
    bool copy();
    bool cut();
    bool paste();

    // Carets
    bool navigate(juce::ModifierKeys mods, Target t, Direction d);
    bool expandHeads(Target t, Direction d);
    bool expandSelections(Target t);
    /** Asks gotoFunction for the line that defines the expression at s and jumps there. */
    bool gotoDefinition(Selection s);

    // View
    void updateViewTransform();
    void translateView(float dy);
    void zoom(float factor);
    void setScaleFactor(float newScale);
    float getScaleFactor() const { return viewScaleFactor; }
    void ensureCaretVisible();
    void setLineBreakEnabled(bool shouldBeEnabled);
    void updateMaxLineWidth();
    int getNumDisplayedRows() const;
    int getFirstLineOnScreen() const;
    void setFirstLineOnScreen(int row);
    void scrollToLineCentred(float line);
    const juce::AffineTransform& getTransform() const { return transform; }
    float getTranslateY() const { return translateY; }
    float getGutterWidth() const;
    void grabFocusAndActivate();
    bool isInactive() const;
    void clearHighlightedOccurrences() { highlightedOccurrences.clearQuick(); }
    const juce::Array<Selection>& getHighlightedOccurrences() const { return highlightedOccurrences; }
    bool isAutoClosedPair() const { return autoClosedPair; }
    bool isBracketMatchActive() const { return bracketMatchActive; }
    /** 0: just after the matching opening bracket (all zero when none); 1: the selection at the closing one. */
    Selection getBracketMatch(int index) const { return bracketMatch[juce::jlimit(0, 1, index)]; }
    TextDocument& getTextDocument() { return document; }
    BlinkingCaretComponent& getCaret() { return caret; }
    HighlightComponent& getHighlight() { return highlight; }
    GutterComponent& getGutter() { return gutter; }
    /** Opens a new search box at the bottom, filled with the last selection's text. */
    void openSearchBox();
    void closeSearchBox();
    SearchBoxComponent* getSearchBox() { return searchBox.get(); }
    void searchItemsChanged() override;
    /** Installs a language: its tokeniser, its editor set-up and its fold ranges, which are
        rescanned after every change that spans more than one row. */
    void setLanguageManager(std::unique_ptr<LanguageManager> newManager);
    LanguageManager* getLanguageManager() { return languageManager.get(); }
    void updateAfterTextChange(juce::Range<int> rows);

    // Context menus: built, shown asynchronously, and their results handled in one place
    juce::PopupMenu createEditMenu(const juce::MouseEvent* e);
    juce::PopupMenu createBookmarkMenu();
    void performEditMenuItem(int id);
    void performBookmarkMenuItem(int id);
    void showContextMenu(const juce::MouseEvent& e);

    // Autocomplete
    /** Opens, refreshes, moves or closes the list for the caret. */
    void updateAutocomplete(bool forceShow);
    /** Closes the list now or on the message thread; an accepted text replaces the word under the caret. */
    void closeAutocomplete(bool async, const juce::String& textToInsert, juce::Array<juce::Range<int>> selectRanges);
    void disableAutocomplete();
    /** The list opens 400 ms after the last change, an open one is refreshed after 30 ms. */
    void scheduleAutocomplete();
    void stopAutocompleteTimer() { autocompleteTimer.stopTimer(); }
    bool isAutocompleteTimerRunning() const { return autocompleteTimer.isTimerRunning(); }
    Autocomplete* getAutocomplete() const { return currentAutocomplete.get(); }
    TokenCollection& getTokenCollection() { return tokenCollection; }
    void setParameterSelection(juce::Array<ParameterSelection::Ptr> newList, ParameterSelection::Ptr newCurrent, bool useUndoManager);
    bool selectParameter(int index);
    void clearParameters();
    /** Steps to the next parameter placeholder, after the last one to the end of the inserted call. */
    bool gotoNextParameter();
    const juce::Array<ParameterSelection::Ptr>& getParameterSelections() const { return parameterSelections; }
    ParameterSelection::Ptr getCurrentParameterSelection() const { return currentParameterSelection; }
    /** The selected autocomplete entry's page. */
    mivo::MarkdownLinkRecord getDocumentationLink() const override;

    /** Text painted in the colour of token type 11, such as code a preprocessor left out; the
        range follows edits. */
    void addDeactivatedRange(int startIndex, int endIndex);
    void clearDeactivatedRanges();
    int getNumDeactivatedRanges() const { return deactivatedRanges.size(); }

    // Markers and tooltips
    /** The tooltip at p (editor pixels): a parameter placeholder, then the current error, then the
        warnings, then the token tooltip function. */
    TooltipWithArea::Data getTooltip(juce::Point<float> p);
    /** The tooltip at the mouse position. */
    TooltipWithArea::Data getTooltip() override;
    void setError(std::unique_ptr<ErrorMarker> newError);
    void addWarning(std::unique_ptr<ErrorMarker> warning);
    void clearWarningsAndErrors();
    TooltipWithArea& getTooltipArea() { return tooltipArea; }
    LinebreakDisplay& getLinebreakDisplay() { return linebreakDisplay; }
    bool isLineBreakEnabled() const { return linebreakEnabled; }
    float getHorizontalPosition() const { return xPos; }
    void setHorizontalPosition(float x) { xPos = x; }
    juce::ScrollBar& getVerticalScrollBar() { return verticalScrollBar; }

    std::unique_ptr<ErrorMarker> currentError;
    juce::OwnedArray<ErrorMarker> warnings;
    /** The tooltip of a token (its text and row); empty for none. */
    std::function<juce::String(const juce::String&, int)> tokenTooltipFunction;

    bool autocompleteEnabled = true;
    bool showAutocompleteAutomatically = true;
    bool prefixPreviousToken = false;

    // Component
    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify(const juce::MouseEvent& e, float scaleFactor) override;
    juce::MouseCursor getMouseCursor() override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    void selectionChanged() override;
    void displayedLineRangeChanged(juce::Range<int> rows) override;
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;

    std::function<void(bool, FocusChangeType)> focusCallback;
    juce::CodeEditorComponent::ColourScheme colourScheme;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    bool mouseEditingDisabled = false;
    bool useTokenColours = true;
    std::function<int(int, const juce::String&)> gotoFunction;
    bool insertTabCharacter = false;
    juce::Array<std::function<bool(const juce::KeyPress&)>> keyPressFunctions;
    Clipboard clipboard;
    juce::Array<std::function<void(TextEditor&, juce::PopupMenu&, const juce::MouseEvent*)>> popupMenuFunctions;
    juce::Array<std::function<bool(TextEditor&, int)>> popupMenuResultFunctions;
    juce::StringArray multiSelectionClipboard;
    /** Rows the last paint tokenised (first, end); empty when the cached token types sufficed. */
    juce::Range<int> lastTokenisedRows;
    /** The shown rows' text images, which the paint blits instead of drawing unchanged rows again. */
    RowTextImages rowTextImages;

private:
    /** JUCE's timers may fire early (the timer thread counts its idle time into a new timer):
        the callback checks the clock and waits again for what is left. */
    struct AutocompleteTimer : public juce::Timer
    {
        explicit AutocompleteTimer(TextEditor& e) : editor(e) {}
        void startFor(int milliseconds);
        void timerCallback() override;
        TextEditor& editor;
        double dueTimeMs = 0.0;
    };

    void closeAutocompleteNow(const juce::String& textToInsert, juce::Array<juce::Range<int>> selectRanges);
    /** Takes the list out of the editor's key listeners and its host, then deletes it. */
    void removeAutocomplete(bool fadeOut);
    juce::Component* getAutocompleteHost();
    void tokeniseIfNeeded(juce::Range<int> visibleRows);
    int searchBoxHeight() const;
    void updateBracketMatch();
    juce::Point<float> toScreen(juce::Point<float> p) const { return p.transformedBy(transform); }
    juce::Point<int> nearestPosition(juce::Point<float> screen) const;
    bool matchesCommand(const juce::KeyPress& k, const char* id);

    TextDocument& document;
    juce::CodeDocument& codeDocument;
    juce::AffineTransform transform;
    BlinkingCaretComponent caret;
    GutterComponent gutter;
    HighlightComponent highlight;
    LambdaCodeDocumentListener codeChangeListener;
    LinebreakDisplay linebreakDisplay;
    TooltipWithArea tooltipArea { *this };
    juce::ScrollBar verticalScrollBar { true };
    juce::ScrollBar horizontalScrollBar { false };
    juce::Array<Selection> highlightedOccurrences;
    bool linebreakEnabled = false;
    float viewScaleFactor = 1.0f;
    int lineBreakWidth = 0;
    bool autoClosedPair = false;
    float translateX = 0.0f;
    float translateY = 0.0f;
    bool bracketMatchActive = false;
    float xPos = 0.0f;
    Selection bracketMatch[2];
    bool scrollUpdateGuard = false;
    bool updateGuard = false;
    /** What the last multi-selection copy put on the clipboard. */
    juce::String multiSelectionClipboardText;
    std::unique_ptr<juce::LookAndFeel> menuLookAndFeel;
    std::unique_ptr<SearchBoxComponent> searchBox;
    std::unique_ptr<LanguageManager> languageManager;
    TokenCollection tokenCollection;
    AutocompleteTimer autocompleteTimer { *this };
    Selection autocompleteRange;
    std::unique_ptr<Autocomplete> currentAutocomplete;
    juce::Array<ParameterSelection::Ptr> parameterSelections;
    ParameterSelection::Ptr currentParameterSelection;
    juce::CodeDocument::Position parameterEndPosition;
    bool closingAutocomplete = false;

    struct DeactivatedRange
    {
        DeactivatedRange(juce::CodeDocument& doc, int s, int e) : start(doc, s), end(doc, e)
        {
            start.setPositionMaintained(true);
            end.setPositionMaintained(true);
        }
        bool contains(int index) const { return index >= start.getPosition() && index < end.getPosition(); }
        juce::CodeDocument::Position start, end;
    };
    juce::OwnedArray<DeactivatedRange> deactivatedRanges;
    juce::Array<juce::Colour> tokenColours;
    void paintInlineValues(juce::Graphics& g);

    JUCE_DECLARE_WEAK_REFERENCEABLE(TextEditor)
};
} // namespace mcl

#pragma once

#include "markdown/parser/MarkdownLinkRecord.h"
#include "scripting/interpreter/debug/ApiProviderBase.h"
#include "ui/lookandfeel/CopyPasteTarget.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mivo
{
/** The classic editor of the script language: JUCE's code editor with the engine's tokeniser,
    an autocomplete popup fed by the script's debug list and API tree, value texts under the
    resting mouse, ranges edited together, bookmarks and replaceable JSON blocks. Everything
    about the running script goes through the holder, which may be gone. Message thread only. */
class JavascriptCodeEditor : public juce::CodeEditorComponent,
                             public juce::SettableTooltipClient,
                             public juce::Timer,
                             public juce::DragAndDropTarget,
                             public CopyPasteTarget,
                             public SafeChangeListener,
                             public ApiProviderBase::ApiComponentBase,
                             public ComponentWithDocumentation
{
public:
    class AutoCompletePopup;

    /** A text that stands for an object of an API class (a variable and its object's class). */
    struct AutocompleteTemplate
    {
        juce::String expression;
        juce::String classId;
    };

    struct Bookmark
    {
        juce::String name;
        int line = 0;
    };

    /** The part of the editor left of this x is the line-number gutter. */
    static constexpr int gutterWidth = 35;
    static constexpr int hoverDelayMilliseconds = 700;
    static constexpr int hoverRefreshMilliseconds = 300;

    JavascriptCodeEditor(juce::CodeDocument& document, ApiProviderBase::Holder* holder,
                         const juce::String& snippetId = {}, juce::CodeTokeniser* tokeniser = nullptr);
    ~JavascriptCodeEditor() override;

    /** The token run around the caret as a character range. */
    juce::Range<int> getCurrentTokenRange() const;
    juce::String getTokenAt(const juce::CodeDocument::Position& pos) const;
    juce::String getCurrentToken() const { return getTokenAt(getCaretPos()); }
    juce::String findTemplateClass(const juce::String& token) const;

    /** Highlights the JSON block of a component; false when the text has none. */
    bool selectJSON(const juce::String& id);

    void showAutoCompletePopup();
    void closeAutoCompletePopup(const juce::String& textToInsert);
    AutoCompletePopup* getCurrentPopup() const noexcept { return currentPopup.get(); }

    void addNextOccurrence();
    void handleBracketPair(const juce::KeyPress& key, juce::juce_wchar open, juce::juce_wchar close);

    /** One indentation step: tab-size spaces or a tab character. */
    juce::String getTabString() const;

    /** The holder's code font size, in the code family. */
    void updateFontFromHolder();

    /** Collects the "//!" lines of the text as bookmarks. */
    void rebuildBookmarks();

    /** The key that toggles line comments: Shift+7 as JUCE reports it, or the character that
        Shift+7 produces on an X11 keyboard (the key code there is the produced character). */
    static bool isCommentToggleKey(const juce::KeyPress& key);

    std::vector<AutocompleteTemplate> autocompleteTemplates;
    juce::Array<juce::Range<int>> multiSelection;
    std::vector<Bookmark> bookmarks;
    int bookmarkMenuBase = 9000;
    juce::String snippetId;
    int dragState = 0;

    const juce::String& getHoverText() const noexcept { return hoverText; }
    juce::Point<int> getHoverPoint() const noexcept { return hoverPoint; }
    const juce::String& getHoverToken() const noexcept { return hoverTimer.token; }

    /** The hover timer's tick, callable directly. */
    void updateHoverText();

    // juce::Component / juce::CodeEditorComponent
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void handleReturnKey() override;
    void handleEscapeKey() override;
    void insertTextAtCaret(const juce::String& text) override;
    void addPopupMenuItems(juce::PopupMenu& menu, const juce::MouseEvent* e) override;
    void performPopupMenuAction(int menuItemID) override;

    void timerCallback() override { stopTimer(); }
    void changeListenerCallback(SafeChangeBroadcaster*) override { updateFontFromHolder(); }

    // mivo::CopyPasteTarget
    juce::String getObjectTypeName() override { return "Script Editor"; }
    void copyAction() override;
    void pasteAction() override;

    MarkdownLinkRecord getDocumentationLink() const override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

private:
    struct HoverTimer : public juce::Timer
    {
        explicit HoverTimer(JavascriptCodeEditor& e) : editor(e) {}
        void timerCallback() override { editor.updateHoverText(); }

        JavascriptCodeEditor& editor;
        juce::Point<int> point;
        juce::String token;
    };

    void toggleLineComments();
    void toggleCaretLineComment();
    void endStatement();
    void copyOrCutCaretLine(bool cut);
    void deleteInMultiSelection();
    bool hasSelection() const { return !getHighlightedRegion().isEmpty(); }

    HoverTimer hoverTimer { *this };
    juce::String hoverText;
    juce::Point<int> hoverPoint;
    std::unique_ptr<AutoCompletePopup> currentPopup;
    PopupLookAndFeel menuLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JavascriptCodeEditor)
};
} // namespace mivo

/*
 * Extends JUCE's code editor with token lookup, autocompletion, hover values, ranges edited
 * together and indentation help. Keys pass through keyPressed() in a fixed order: bracket pairing,
 * the open popup, the holder, the editor's own shortcuts, then the JUCE base class, which does the
 * typing. Helpers that run before the base class therefore prepare the text so that its single
 * insertion or deletion completes the edit. Scripting services are reached through getHolder(),
 * fetched anew and checked for null at each use. Token, namespace and indent questions go to
 * ScriptTextScanning, and the results are applied to the shared CodeDocument as character indexes.
 */
#include "ui/script_editor/JavascriptCodeEditor.h"

#include "code_editor/script_editor/JavascriptTokeniser.h"
#include "scripting/editor/ScriptTextScanning.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/lookandfeel/GlContextHolder.h"
#include "ui/script_editor/JavascriptCodeEditorAutoCompletePopup.h"

namespace mivo
{
namespace
{
using Position = juce::CodeDocument::Position;

juce::CodeTokeniser* getDefaultTokeniser()
{
    // Stateless, so one serves every editor for the life of the process.
    static JavascriptTokeniser tokeniser;
    return &tokeniser;
}

bool hasNoModifiers(const juce::KeyPress& key)
{
    const auto m = key.getModifiers();
    return !(m.isShiftDown() || m.isCtrlDown() || m.isAltDown());
}

// At the very end of the text the character read is the null terminator, which is no separator, so
// handleBracketPair() decides by counting there.
bool isLineSeparator(juce::juce_wchar c)
{
    return c == '\n' || c == '\r';
}
} // namespace

JavascriptCodeEditor::JavascriptCodeEditor(juce::CodeDocument& document, ApiProviderBase::Holder* holder,
                                           const juce::String& id, juce::CodeTokeniser* tokeniser)
    : juce::CodeEditorComponent(document, tokeniser != nullptr ? tokeniser : getDefaultTokeniser()),
      ApiComponentBase(holder),
      snippetId(id)
{
    // Pairs with editorClosed() in the destructor, so the holder knows the editor for as long as
    // it exists.
    if (auto* h = getHolder())
        h->editorOpened(this);

    updateFontFromHolder();
}

JavascriptCodeEditor::~JavascriptCodeEditor()
{
    // The popup was built with a pointer to this editor, so it goes while the editor is still
    // whole and before the holder hears of the closing.
    currentPopup = nullptr;

    if (auto* h = getHolder())
        h->editorClosed(this);

    hoverTimer.stopTimer();
    stopTimer();
}

void JavascriptCodeEditor::updateFontFromHolder()
{
    // The holder's size replaces the 14.0f given to the constructor of the font. Without a holder
    // the current font stays.
    if (auto* h = getHolder())
        setFont(juce::Font(PlatformFonts::resolveFamilyName("Consolas"), 14.0f, juce::Font::plain)
                    .withHeight((float) h->getCodeFontSize()));
}

juce::String JavascriptCodeEditor::getTabString() const
{
    return areSpacesInsertedForTabs() ? juce::String::repeatedString(" ", getTabSize()) : juce::String("\t");
}

//==============================================================================
juce::Range<int> JavascriptCodeEditor::getCurrentTokenRange() const
{
    Position start, end;
    ScriptTextScanning::getTokenRange(getCaretPos(), start, end);
    // The larger of the two ends is taken, so a token end that lies before its start yields an
    // empty range at the start instead of a reversed one.
    return { start.getPosition(), juce::jmax(start.getPosition(), end.getPosition()) };
}

juce::String JavascriptCodeEditor::getTokenAt(const Position& pos) const
{
    Position start, end;
    ScriptTextScanning::getTokenRange(pos, start, end);
    return getDocument().getTextBetween(start, end);
}

// Looks up what stands before the last dot: "a.b.c" is searched as "a.b". The first template with
// exactly that expression wins; a token without a dot, or without a match, gives an empty class.
juce::String JavascriptCodeEditor::findTemplateClass(const juce::String& token) const
{
    if (!token.containsChar('.'))
        return {};

    const auto prefix = token.upToLastOccurrenceOf(".", false, false);

    for (const auto& t : autocompleteTemplates)
        if (t.expression == prefix)
            return t.classId;

    return {};
}

bool JavascriptCodeEditor::selectJSON(const juce::String& id)
{
    const auto r = ScriptTextScanning::getJSONBlockRange(getDocument(), id);

    // Without a block the current selection stays as it was.
    if (r.isEmpty())
        return false;

    setHighlightedRegion(r);
    return true;
}

//==============================================================================
void JavascriptCodeEditor::mouseMove(const juce::MouseEvent& e)
{
    const auto pos = getPositionAt(e.x, e.y);
    const auto token = getTokenAt(pos);

    // Moving within one token must not restart the delay, or the text would appear only after the
    // mouse stood still. The token is also kept after an empty lookup, so the same token is not
    // asked for again until the mouse has been over a different one.
    if (token == hoverTimer.token)
        return;

    hoverTimer.stopTimer();
    hoverPoint = {};
    hoverText = {};
    repaint();
    hoverTimer.point = e.getPosition();
    hoverTimer.token = token;
    hoverTimer.startTimer(hoverDelayMilliseconds);
}

// The first tick comes after the 700 ms delay that mouseMove() sets; each non-empty answer then
// re-arms the timer at 300 ms, so a value that changes while the script runs is refreshed under
// the resting mouse.
void JavascriptCodeEditor::updateHoverText()
{
    auto* provider = getProviderBase();

    // The timer is left running here, so the lookup is tried again on the next tick.
    if (provider == nullptr)
        return;

    hoverText = provider->getHoverText(hoverTimer.token);

    if (hoverText.isNotEmpty())
    {
        hoverPoint = hoverTimer.point;
        repaint();
        hoverTimer.startTimer(hoverRefreshMilliseconds);
    }
    else
    {
        // An empty answer ends the polling. It resumes when mouseMove() meets another token or a
        // direct call finds a text.
        hoverPoint = {};
        hoverTimer.stopTimer();
    }
}

void JavascriptCodeEditor::mouseDown(const juce::MouseEvent& e)
{
    // The base class handles the click first, so the holder sees the caret and selection that
    // result from it.
    juce::CodeEditorComponent::mouseDown(e);

    if (e.x < gutterWidth)
        if (auto* h = getHolder())
            h->handleGutterClick(snippetId, this, e);
}

void JavascriptCodeEditor::focusGained(FocusChangeType cause)
{
    juce::CodeEditorComponent::focusGained(cause);

    if (auto* h = getHolder())
        h->editorFocused(this);
}

void JavascriptCodeEditor::focusLost(FocusChangeType cause)
{
    juce::CodeEditorComponent::focusLost(cause);

    if (auto* h = getHolder())
        h->editorFocused(this);
}

// Later drawing covers earlier drawing: outline, marker of the active editor, edited ranges, the
// holder's own painting and finally the hover text, which must stay readable above the rest.
void JavascriptCodeEditor::paintOverChildren(juce::Graphics& g)
{
    paintOutlineIfSelected(g);

    auto* h = getHolder();

    if (h != nullptr && h->getActiveEditor() == this)
    {
        g.setColour(juce::Colour(0xff90ffb1));
        g.fillRect(0, 0, 4, 4);
    }

    const auto first = getFirstLineOnScreen();
    const auto last = first + getNumLinesOnScreen();
    const auto lineHeight = getLineHeight();
    const auto charWidth = getCharWidth();

    for (const auto& r : multiSelection)
    {
        const Position start(getDocument(), r.getStart());

        // Visibility is judged by the line on which a range starts, and the box is drawn on that
        // line alone.
        if (start.getLineNumber() < first || start.getLineNumber() > last)
            continue;

        // The character's own bounds already hold the gutter and the horizontal scroll.
        const auto x = getCharacterBounds(start).getX();
        const auto y = lineHeight * (start.getLineNumber() - first);
        const auto w = (int) ((float) r.getLength() * charWidth);
        const juce::Rectangle<float> box((float) (x - 1), (float) y, (float) (w + 2), (float) lineHeight);

        g.setColour(juce::Colour(0xff008000).withAlpha(0.4f));
        g.fillRoundedRectangle(box, 2.0f);
        g.setColour(juce::Colours::white.withAlpha(0.5f));
        g.drawRoundedRectangle(box, 2.0f, 1.0f);
    }

    if (h != nullptr)
        h->paintOverEditor(snippetId, g, this);

    if (hoverText.isNotEmpty())
    {
        const auto font = BuiltInTypefaces::sansBold.withHeight(14.0f);
        const auto w = font.getStringWidthFloat(hoverText) + 20.0f;
        const auto x = (float) hoverPoint.x - w / 2.0f;
        // Snaps the box to the line grid so it sits below the hovered line instead of covering it.
        // With y = 50 and a line height of 16 the remainder is 2, so the box starts at 48 + 16 + 5
        // = 69.
        const auto y = (float) hoverPoint.y - std::fmod((float) hoverPoint.y, (float) lineHeight) + (float) lineHeight + 5.0f;
        const juce::Rectangle<float> box(x, y, w, font.getHeight() + 15.0f);

        g.setColour(juce::Colour(0xeeaaaaaa));
        g.fillRoundedRectangle(box, 2.0f);
        g.setColour(juce::Colours::black);
        g.setFont(font);
        g.drawText(hoverText, box, juce::Justification::centred);
        g.drawRoundedRectangle(box, 2.0f, 1.0f);
    }
}

//==============================================================================
void JavascriptCodeEditor::rebuildBookmarks()
{
    bookmarks.clear();
    juce::StringArray lines;
    lines.addLines(getDocument().getAllContent());

    // Line indexes are zero-based. The marker characters are taken out of the whole line, not just
    // its start, so "//! Set-up" becomes " Setup"; the spaces stay.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trim().startsWith("//!"))
            bookmarks.push_back({ lines[i].removeCharacters("/!=-_"), i });
}

void JavascriptCodeEditor::addPopupMenuItems(juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    menu.setLookAndFeel(&menuLookAndFeel);
    // Collected afresh for each menu, so names and line indexes match the text as it is now. An
    // item's id is the base plus its index in the list: with 9000, the third bookmark gets 9002.
    rebuildBookmarks();
    menu.addSectionHeader("Code Bookmarks");

    if (!bookmarks.empty())
    {
        for (size_t i = 0; i < bookmarks.size(); ++i)
            menu.addItem(bookmarkMenuBase + (int) i, bookmarks[i].name, true, false);

        menu.addSeparator();
    }

    juce::CodeEditorComponent::addPopupMenuItems(menu, e);

    // The holder's items need the mouse event, so a menu opened without one goes without them.
    if (auto* h = getHolder(); h != nullptr && e != nullptr)
        h->addPopupMenuItems(menu, this, *e);
}

void JavascriptCodeEditor::performPopupMenuAction(int menuItemID)
{
    // The holder has the first say on every id, the bookmark ids included; the base class sees
    // what the holder did not take.
    if (auto* h = getHolder(); h != nullptr && h->performPopupMenuAction(menuItemID, this))
        return;

    juce::CodeEditorComponent::performPopupMenuAction(menuItemID);
}

//==============================================================================
void JavascriptCodeEditor::showAutoCompletePopup()
{
    const auto range = getCurrentTokenRange();
    const auto token = getDocument().getTextBetween(Position(getDocument(), range.getStart()), Position(getDocument(), range.getEnd()));

    currentPopup = std::make_unique<AutoCompletePopup>((int) getFont().getHeight(), this, getHolder(), token);

    // A popup without rows must not stay in currentPopup, since keyPressed() offers it each key
    // before the editor acts.
    if (currentPopup->getNumRows() == 0)
    {
        currentPopup = nullptr;
        return;
    }

    juce::Component* host = nullptr;

    // Walks outwards and stops at the nearest matching window.
    for (auto* p = getParentComponent(); p != nullptr && host == nullptr; p = p->getParentComponent())
        if (dynamic_cast<TopLevelWindowWithOptionalOpenGL*>(p) != nullptr)
            host = p;

    // Outside such a window the popup goes onto the editor's top-level component; a popup that
    // is never shown would keep taking the arrow keys.
    if (host == nullptr && getTopLevelComponent() != this)
        host = getTopLevelComponent();

    // Reached when the editor has no parent, so there is nothing to put the popup on.
    if (host == nullptr)
    {
        currentPopup = nullptr;
        return;
    }

    host->addAndMakeVisible(*currentPopup);

    // The caret is moved to the token's start just long enough to read its rectangle, then put
    // back. The popup thus lines up with the beginning of the word, not with the place where
    // typing stopped.
    const auto caret = getCaretPos();
    moveCaretTo(Position(getDocument(), range.getStart()), false);
    const auto caretArea = host->getLocalArea(this, getCaretRectangle());
    moveCaretTo(caret, false);

    const auto h = currentPopup->getHeight();
    // Placed below the line if the host has room, otherwise above it and not beyond the top edge.
    // In a host 600 high, a popup of 200 and a caret at y = 500 give 400 < 500, so the popup goes
    // to 500 - 200 = 300.
    const auto y = (host->getHeight() - h >= caretArea.getY()) ? caretArea.getBottom() : juce::jmax(0, caretArea.getY() - h);
    currentPopup->setTopLeftPosition(caretArea.getX(), y);
}

void JavascriptCodeEditor::closeAutoCompletePopup(const juce::String& textToInsert)
{
    // Releasing the member first makes currentPopup null at once, so later keys no longer reach a
    // closing popup. The shared pointer, copied into the posted callback, then owns it.
    if (auto popup = std::shared_ptr<AutoCompletePopup>(currentPopup.release()))
    {
        if (popup->isVisible())
        {
            // The animator fades a proxy image of the popup, which is why the real component can
            // be hidden and removed straight away.
            juce::Desktop::getInstance().getAnimator().animateComponent(popup.get(), popup->getBounds(), 0.0f, 200, true, 1.0, 1.0);
            popup->setVisible(false);
        }

        if (auto* p = popup->getParentComponent())
            p->removeChildComponent(popup.get());

        // Deleted once the call that closes it (a key or a click of the popup) has returned.
        juce::MessageManager::callAsync([popup] {});
    }

    // An empty text means close without inserting, as handleEscapeKey() asks for.
    if (textToInsert.isEmpty())
        return;

    auto text = textToInsert;
    const auto range = getCurrentTokenRange();
    const auto ns = ScriptTextScanning::getCurrentNamespace(getCaretPos());

    // Inside a namespace its own prefix is superfluous: in Foo, "Foo.bar" is inserted as "bar".
    // The replacement covers each "Foo." in the text, while "Foobar" has no such part and stays
    // whole.
    if (ns.isNotEmpty() && text.startsWith(ns))
        text = text.replace(ns + ".", "");

    auto& doc = getDocument();
    // Inserting behind the old token before deleting it keeps both indexes valid. For a token at
    // 10 to 13 the new text goes in at 13, then 10 to 13 is removed and the text starts at 10.
    doc.insertText(range.getEnd(), text);
    doc.deleteSection(range.getStart(), range.getEnd());

    const auto args = ScriptTextScanning::getArgumentRange(getCaretPos());

    // Arguments are highlighted so that typing replaces them. An empty range still marks where to
    // put the caret, except at 0, which counts as no argument range.
    if (!args.isEmpty())
        setHighlightedRegion(args);
    else if (args.getStart() != 0)
        moveCaretTo(Position(doc, args.getStart()), false);
}

MarkdownLinkRecord JavascriptCodeEditor::getDocumentationLink() const
{
    if (currentPopup != nullptr)
        return currentPopup->getDocumentationLink();

    return {};
}

//==============================================================================
bool JavascriptCodeEditor::isCommentToggleKey(const juce::KeyPress& key)
{
    if (!key.getModifiers().isShiftDown())
        return false;

    const auto code = key.getKeyCode();
    const auto c = key.getTextCharacter();
    return code == '7' || code == '&' || code == '/' || c == '&' || c == '/';
}

bool JavascriptCodeEditor::keyPressed(const juce::KeyPress& key)
{
    // These calls do not consume the key. They adjust the text around the caret, and the key goes
    // on to the code below, which normally ends in the base class typing or deleting the character
    // itself.
    handleBracketPair(key, '(', ')');
    handleBracketPair(key, '[', ']');
    handleBracketPair(key, '"', '"');

    if (currentPopup != nullptr && currentPopup->handleEditorKeyPress(key))
        return true;

    if (auto* h = getHolder(); h != nullptr && h->handleKeyPress(key, this))
        return true;

    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    // Without a selection Tab falls through to the base class, and so do combinations with Ctrl or
    // Alt unless Shift is held too.
    if (code == juce::KeyPress::tabKey && hasSelection() && (mods.isShiftDown() || hasNoModifiers(key)))
    {
        if (mods.isShiftDown())
            unindentSelection();
        else
            indentSelection();

        return true;
    }

    if (hasSelection() && isCommentToggleKey(key))
    {
        toggleLineComments();
        return true;
    }

    if (code == juce::KeyPress::returnKey && mods.isShiftDown())
    {
        endStatement();
        return juce::CodeEditorComponent::keyPressed(key);
    }

    if (key == juce::KeyPress('d', juce::ModifierKeys::ctrlModifier, 0))
    {
        addNextOccurrence();
        return true;
    }

    if (code == juce::KeyPress::F8Key)
    {
        if (mods.isCtrlDown())
        {
            autocompleteTemplates.clear();
            return true;
        }

        if (hasSelection())
            return true;
    }

    if (code == juce::KeyPress::F4Key)
    {
        toggleCaretLineComment();
        return true;
    }

    if (!(code == juce::KeyPress::escapeKey && hasNoModifiers(key)))
        startTimer(800);

    if (code == juce::KeyPress::F12Key)
    {
        if (auto* h = getHolder())
            h->jumpToDefinition(getTokenAt(getCaretPos()), ScriptTextScanning::getCurrentNamespace(getCaretPos()));

        return juce::CodeEditorComponent::keyPressed(key);
    }

    if (code == juce::KeyPress::backspaceKey && hasNoModifiers(key) && !multiSelection.isEmpty())
    {
        // Handles the second range onwards; the base class call that follows deletes the character
        // at the caret, which belongs to the first range.
        deleteInMultiSelection();
        return juce::CodeEditorComponent::keyPressed(key);
    }

    // With a selection the shortcut falls through to the base class, which cuts that selection.
    if (!hasSelection() && key == juce::KeyPress('x', juce::ModifierKeys::ctrlModifier, 0))
    {
        copyOrCutCaretLine(true);
        return true;
    }

    if (!hasSelection() && key == juce::KeyPress('c', juce::ModifierKeys::ctrlModifier, 0))
    {
        copyOrCutCaretLine(false);
        return true;
    }

    return juce::CodeEditorComponent::keyPressed(key);
}

// Runs before the key is typed. For the quote pair open equals close, so each quote takes the
// first branch and the typing-over branch serves round and square brackets.
void JavascriptCodeEditor::handleBracketPair(const juce::KeyPress& key, juce::juce_wchar open, juce::juce_wchar close)
{
    auto& doc = getDocument();
    const auto caret = getCaretPos();

    if (key.getTextCharacter() == open)
    {
        bool insertClose = isLineSeparator(caret.getCharacter());

        if (!insertClose)
        {
            int count = 0;
            // The text must outlive the walk over its characters.
            const auto text = doc.getAllContent();

            for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
                if (*p == open || *p == close)
                    ++count;

            // An even count is taken as balanced, so a new opener needs a partner. In "f(a)" the
            // count is 2 and a closer is added; in "a)" it is 1, and the typed "(" pairs with the
            // one already there.
            insertClose = (count % 2) == 0;
        }

        if (insertClose)
        {
            insertTextAtCaret(juce::String::charToString(close));
            // Steps back in front of the closer so that the opener typed by the base class lands
            // before it and the caret ends up between the two.
            moveCaretLeft(false, false);
        }
    }
    else if (key.getTextCharacter() == close)
    {
        // Typing over: the closer after the caret is removed and the base class types it again, so
        // "f()" stays the same and the caret moves past it. At the end of the text movedBy(1) does
        // not advance, which the position comparison catches.
        const auto next = caret.movedBy(1);

        if (next.getPosition() > caret.getPosition() && caret.getCharacter() == close)
        {
            setHighlightedRegion({ caret.getPosition(), next.getPosition() });
            doc.deleteSection(caret, next);
        }
    }

    if (key.getKeyCode() == juce::KeyPress::backspaceKey && hasNoModifiers(key) && !hasSelection())
    {
        const auto c = getCaretPos();

        // Between an empty pair the closer is removed here and the opener by the base class, so
        // one Backspace clears "()".
        if (c.getPosition() > 0 && c.movedBy(-1).getCharacter() == open && c.getCharacter() == close)
            doc.deleteSection(c, c.movedBy(1));
    }
}

void JavascriptCodeEditor::insertTextAtCaret(const juce::String& text)
{
    auto& doc = getDocument();

    if (!hasSelection() && (text == "{" || text == "}"))
    {
        const auto caret = getCaretPos();

        // A brace typed on a blank line, other than the first line of the text, gets its
        // indentation recalculated.
        if (caret.getLineNumber() >= 1 && doc.getLine(caret.getLineNumber()).trim().isEmpty())
        {
            // Selecting the whitespace before the caret makes the next insertion replace it. If no
            // indent is found, the selection remains and the brace itself takes its place.
            setHighlightedRegion({ Position(doc, caret.getLineNumber(), 0).getPosition(), caret.getPosition() });

            juce::String blockIndent, lineIndent;

            if (ScriptTextScanning::getIndentForCurrentBlock(caret, getTabString(), blockIndent, lineIndent))
                insertTextAtCaret(blockIndent + (text == "{" ? getTabString() : juce::String()));
        }
    }

    const auto caretIndex = getCaretPos().getPosition();

    const auto first = multiSelection.isEmpty() ? juce::Range<int>() : multiSelection.getReference(0);

    // Typing is mirrored when the caret lies within the first range or at either edge. Ranges must
    // be in ascending order, and the arithmetic counts one inserted character per range.
    if (!multiSelection.isEmpty() && caretIndex >= first.getStart() && caretIndex <= first.getEnd())
    {
        const auto offset = caretIndex - first.getStart();
        const auto n = first.getLength() + 1;

        for (int k = 0; k < multiSelection.size(); ++k)
        {
            auto& r = multiSelection.getReference(k);
            // Stored ranges already describe the text after the base class has typed. With 10-13
            // and 20-23 and the caret at 13, the second becomes 21-25.
            const auto start = r.getStart() + k;
            r = { start, start + n };

            if (k >= 1)
                doc.insertText(start + offset - 1, text);
        }

        repaint();
    }

    juce::CodeEditorComponent::insertTextAtCaret(text);
}

void JavascriptCodeEditor::deleteInMultiSelection()
{
    const auto caretIndex = getCaretPos().getPosition();
    const auto first = multiSelection.getReference(0);

    // Outside the first range Backspace is an ordinary deletion, left to the base class.
    if (caretIndex < first.getStart() || caretIndex > first.getEnd())
        return;

    auto& doc = getDocument();
    const auto offset = caretIndex - first.getStart();
    const auto newLength = juce::jmax(0, first.getLength() - 1);

    for (int k = 0; k < multiSelection.size(); ++k)
    {
        auto& r = multiSelection.getReference(k);
        // Mirrors the arithmetic of insertTextAtCaret(). With 10-13 and 20-23 and the caret at 13,
        // the second range becomes 19-21 and characters 22 to 23 go, which is its last character
        // while the first range is still untouched.
        const auto start = r.getStart() - k;
        r = { start, start + newLength };

        if (k >= 1)
            doc.deleteSection(start + offset, start + offset + 1);
    }

    repaint();
}

// The first call turns the selection into the first range; each further call adds the next match
// of the last range's text. In "foo + foo" that gives 0-3 and then 6-9. The search runs forward
// without wrapping, which keeps the ranges ascending as the shifts by index require.
void JavascriptCodeEditor::addNextOccurrence()
{
    // Ranges emptied by deleting have no text left to search for.
    multiSelection.removeIf([](const juce::Range<int>& r) { return r.isEmpty(); });

    if (!hasSelection() || !multiSelection.isEmpty())
    {
        const auto last = multiSelection.isEmpty() ? juce::Range<int>() : multiSelection.getLast();
        const auto text = getDocument().getAllContent();
        const auto word = text.substring(last.getStart(), last.getEnd());
        const auto p = word.isEmpty() ? -1 : text.indexOf(last.getEnd(), word);

        if (p >= 0)
        {
            const auto firstLength = multiSelection.isEmpty() ? 0 : multiSelection.getReference(0).getLength();
            const juce::Range<int> found(p, p + juce::jmax(0, firstLength));

            if (!multiSelection.contains(found))
                multiSelection.add(found);
        }

        repaint();
        return;
    }

    const auto region = getHighlightedRegion();
    multiSelection.add(region);
    // Drops the selection and leaves the caret inside the first range, which the mirrored typing
    // and deleting check for.
    moveCaretTo(Position(getDocument(), region.getStart()), false);
    repaint();
}

void JavascriptCodeEditor::toggleLineComments()
{
    auto& doc = getDocument();
    const auto region = getHighlightedRegion();
    const auto first = Position(doc, region.getStart()).getLineNumber();
    const auto last = Position(doc, region.getEnd()).getLineNumber();

    juce::StringArray lines;
    lines.addLines(doc.getAllContent());
    // The first line decides for the whole block, and "//" counts only at column 0, so an indented
    // comment is commented once more.
    const bool commented = lines[first].startsWith("//");

    for (int i = first; i <= last && i < lines.size(); ++i)
        lines.set(i, commented ? lines[i].trimCharactersAtStart("/") : "//" + lines[i]);

    doc.replaceAllContent(lines.joinIntoString(doc.getNewLineCharacters()));
    // Selects the full lines again, so pressing the key once more reverses the step on the same
    // block.
    setHighlightedRegion({ Position(doc, first, 0).getPosition(), Position(doc, last, lines[last].length()).getPosition() });
}

void JavascriptCodeEditor::toggleCaretLineComment()
{
    auto& doc = getDocument();
    Position caret = getCaretPos();
    // A maintained position follows edits before it: a caret at index 10 moves to 12 when "//"
    // goes in and can be restored without any correction.
    caret.setPositionMaintained(true);
    const Position lineStart(doc, caret.getLineNumber(), 0);

    // insertTextAtCaret() writes at the caret, so the caret has to be at the line start first.
    moveCaretTo(lineStart, false);

    if (doc.getTextBetween(lineStart, lineStart.movedBy(2)) != "//")
        insertTextAtCaret("//");
    else
        doc.deleteSection(lineStart, lineStart.movedBy(2));

    moveCaretTo(caret, false);
}

void JavascriptCodeEditor::endStatement()
{
    juce::String blockIndent, lineIndent;
    // The indent is read at the original caret position, before the caret moves to the end of the
    // line.
    ScriptTextScanning::getIndentForCurrentBlock(getCaretPos(), getTabString(), blockIndent, lineIndent);
    moveCaretToEndOfLine(false);
    insertTextAtCaret(";" + getDocument().getNewLineCharacters() + lineIndent);
}

void JavascriptCodeEditor::copyOrCutCaretLine(bool cut)
{
    auto& doc = getDocument();
    const auto remembered = getCaretPos();
    const auto column = remembered.getIndexInLine();

    moveCaretToStartOfLine(false);
    // Extending the selection one line down takes the line break along, so a cut closes the gap.
    moveCaretDown(true);

    if (!cut)
    {
        copyToClipboard();
        // Restoring the caret without selecting also drops the temporary selection.
        moveCaretTo(remembered, false);
        return;
    }

    cutToClipboard();

    const auto lineStart = getCaretPos();
    const auto target = lineStart.movedBy(column);

    // Keeps the column if the line that moved up is long enough. With column 12 and a line of 5
    // characters the target falls on another line, so the huge index is used instead, which
    // Position clamps to the line's end.
    if (target.getLineNumber() == lineStart.getLineNumber())
        moveCaretTo(target, false);
    else
        moveCaretTo(Position(doc, lineStart.getLineNumber(), std::numeric_limits<int>::max()), false);
}

void JavascriptCodeEditor::handleReturnKey()
{
    auto& doc = getDocument();
    const auto newLine = doc.getNewLineCharacters();
    const auto tab = getTabString();

    insertTextAtCaret(newLine);

    juce::String blockIndent, lineIndent;
    ScriptTextScanning::getIndentForCurrentBlock(getCaretPos(), tab, blockIndent, lineIndent);

    const auto line = getCaretPos().getLineNumber();
    const Position lineStart(doc, line, 0);
    const auto lineText = doc.getLine(line);
    const auto leading = ScriptTextScanning::getLeadingWhitespace(lineText).length();

    // Return pressed in front of spaces carries them to the new line; they are removed so that
    // they do not add to the calculated indent.
    if (leading > 0)
        doc.deleteSection(lineStart, lineStart.movedBy(leading));

    moveCaretTo(Position(doc, line, 0), false);
    // A closing brace belongs at the level of its block, other text at the level of the line.
    insertTextAtCaret(doc.getLine(line).trimStart().startsWith("}") ? blockIndent : lineIndent);

    // The line break was just inserted, so there is a previous line.
    const auto previous = doc.getLine(line - 1).trim();

    // A header without a brace gets one extra step for its single statement; the break keeps it to
    // one step.
    for (const auto* start : { "if ", "if(", "for ", "for(", "while(", "while " })
    {
        if (previous.startsWith(start) && previous.endsWith(")"))
        {
            insertTabAtCaret();
            break;
        }
    }

    // Completes a block just opened: a brace count of 1 over the whole text is taken as one brace
    // still open. The closer goes on its own line, and the caret returns to the indented line
    // between.
    if (previous.endsWith("{") && ScriptTextScanning::getBraceCount(doc.getAllContent()) == 1)
    {
        const auto caret = getCaretPos();
        doc.insertText(caret, newLine + blockIndent + "}");
        moveCaretTo(caret, false);
    }

    resized();
}

// Leaving the joint editing of ranges comes first, so opening the popup then takes a second press.
void JavascriptCodeEditor::handleEscapeKey()
{
    if (!multiSelection.isEmpty())
    {
        multiSelection.clear();
        repaint();
    }
    else if (currentPopup == nullptr)
        showAutoCompletePopup();
    else
        closeAutoCompletePopup({});
}

//==============================================================================
void JavascriptCodeEditor::copyAction()
{
    const auto r = getHighlightedRegion();
    auto& doc = getDocument();
    juce::SystemClipboard::copyTextToClipboard(doc.getTextBetween(Position(doc, r.getStart()), Position(doc, r.getEnd())));
}

void JavascriptCodeEditor::pasteAction()
{
    const auto r = getHighlightedRegion();
    auto& doc = getDocument();
    // The selection is replaced in the same order as in closeAutoCompletePopup(): insert behind
    // it, then delete, so the indexes hold.
    doc.insertText(r.getEnd(), juce::SystemClipboard::getTextFromClipboard());
    doc.deleteSection(r.getStart(), r.getEnd());
}

bool JavascriptCodeEditor::isInterestedInDragSource(const SourceDetails& details)
{
    const auto* a = details.description.getArray();
    // Both the enter and the drop handler index this array, so anything other than exactly two
    // values is refused here.
    return a != nullptr && a->size() == 2;
}

void JavascriptCodeEditor::itemDragEnter(const SourceDetails& details)
{
    const auto id = details.description[1].toString();
    const auto r = ScriptTextScanning::getJSONBlockRange(getDocument(), id);

    if (!r.isEmpty())
    {
        setHighlightedRegion(r);
        // State 1 means an existing block is highlighted and will be replaced; state 2 means there
        // is none and the text goes where the mouse points.
        dragState = 1;
    }
    else
        dragState = 2;

    repaint();
}

void JavascriptCodeEditor::itemDragMove(const SourceDetails& details)
{
    // With a block highlighted, following the mouse would lose the selection that the drop is to
    // replace.
    if (dragState != 2)
        return;

    moveCaretTo(getPositionAt(details.localPosition.x, details.localPosition.y), false);
    setHighlightedRegion(juce::Range<int>::emptyRange(getCaretPos().getPosition()));
    repaint();
}

void JavascriptCodeEditor::itemDropped(const SourceDetails& details)
{
    // The first value carries the text, the second names the block: an empty text would
    // silently erase a highlighted block, so such a drop does nothing.
    const auto text = details.description[0].toString();
    // Reset before the text is checked, so a drop without text ends the drag as well.
    dragState = 0;

    if (text.isNotEmpty())
        insertTextAtCaret(text);
}
} // namespace mivo

/*
 * Drives the script editor at three levels. EditorRig calls key handlers directly on an editor
 * without a window, which is enough for text edits, bookmarks, drops and token lookup. The
 * autocomplete tests build the popup themselves over a fake holder and compare its rows. WindowRig
 * and the later GUI tests use a real window, where input passes through focus and the message
 * loop, so they have to wait for results. Positions are character indexes into documents with
 * one-character line ends, and lines and columns count from zero.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "ui/script_editor/FakeScriptHolder.h"
#include "ui/script_editor/JavascriptCodeEditor.h"
#include "ui/script_editor/JavascriptCodeEditorAutoCompletePopup.h"
#include "ui/widgets/WidgetWindow.h"

using mivo::JavascriptCodeEditor;
using mivo::test::FakeScriptHolder;
using Position = juce::CodeDocument::Position;

namespace javascript_code_editor_test
{
// Carries the character both as key code and as text, the way a plain key stroke arrives.
juce::KeyPress typed(juce::juce_wchar c)
{
    return juce::KeyPress((int) c, juce::ModifierKeys(), c);
}

// The text character is 0, so this is a pure shortcut that types nothing.
const juce::KeyPress ctrlD('d', juce::ModifierKeys::ctrlModifier, 0);
const juce::KeyPress backspace(juce::KeyPress::backspaceKey);
const juce::KeyPress returnKey(juce::KeyPress::returnKey);

/** An editor without a window over a document with "\n" line ends. */
struct EditorRig
{
    explicit EditorRig(const juce::String& text, FakeScriptHolder* h = nullptr)
    {
        // A JUCE code document breaks lines with "\r\n" by default. A line break typed by the
        // editor would then count as two characters and shift the expected texts and positions.
        doc.setNewLineCharacters("\n");
        doc.replaceAllContent(text);
        editor = std::make_unique<JavascriptCodeEditor>(doc, h);
        editor->setSize(600, 300);
    }

    // Without a second index this only places the caret; with one it selects the range between the
    // two.
    void caretAt(int index, int selectionEnd = -1)
    {
        if (selectionEnd < 0)
            editor->moveCaretTo(Position(doc, index), false);
        else
            editor->setHighlightedRegion({ index, selectionEnd });
    }

    // Calls the editor's key handler once per character, so neither focus nor a window is needed
    // and the result is there on return.
    void type(const juce::String& text)
    {
        for (auto c : text)
            editor->keyPressed(typed(c));
    }

    juce::String text() const { return doc.getAllContent(); }
    int caret() const { return editor->getCaretPos().getPosition(); }

    // Declared before the editor, which refers to it and therefore has to be destroyed first.
    juce::CodeDocument doc;
    std::unique_ptr<JavascriptCodeEditor> editor;
};

TEST(JavascriptCodeEditor, CtrlDEditsEveryOccurrenceTogether)
{
    for (const bool deleting : { false, true })
    {
        EditorRig rig("ab ab");
        rig.caretAt(0, 2);
        EXPECT_TRUE(rig.editor->keyPressed(ctrlD));
        // The first press only remembers the selected occurrence: the selection is dropped and the
        // caret goes to its start. The second press adds the next occurrence.
        EXPECT_EQ(rig.caret(), 0);
        EXPECT_TRUE(rig.editor->getHighlightedRegion().isEmpty());
        EXPECT_TRUE(rig.editor->keyPressed(ctrlD));
        ASSERT_EQ(rig.editor->multiSelection.size(), 2);
        EXPECT_EQ(rig.editor->multiSelection[1], juce::Range<int>(3, 5));

        // Index 2 is the end of the first "ab"; an edit there has to be repeated at the same place
        // in the other occurrence.
        rig.caretAt(2);

        if (deleting)
        {
            rig.editor->keyPressed(backspace);
            EXPECT_EQ(rig.text(), "a a");
            EXPECT_EQ(rig.editor->multiSelection[0], juce::Range<int>(0, 1));
            // The second range starts as 3 to 5. The character removed from the first occurrence
            // moves it to 2 to 4, and its own loss shortens it to 2 to 3.
            EXPECT_EQ(rig.editor->multiSelection[1], juce::Range<int>(2, 3));
        }
        else
        {
            rig.type("c");
            EXPECT_EQ(rig.text(), "abc abc");
            EXPECT_EQ(rig.editor->multiSelection[0], juce::Range<int>(0, 3));
            // Here the insertion in the first occurrence moves 3 to 5 on to 4 to 6, and its own
            // new character stretches it to 4 to 7.
            EXPECT_EQ(rig.editor->multiSelection[1], juce::Range<int>(4, 7));
        }

        // Escape ends the multi-selection before it would open a popup.
        rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        EXPECT_TRUE(rig.editor->multiSelection.isEmpty());
        EXPECT_EQ(rig.editor->getCurrentPopup(), nullptr);
    }
}

// One row of the pairing table: the text and caret index before, the keys typed one after the
// other, and the text and caret index expected after them.
struct TypingCase
{
    const char* before;
    int caret;
    const char* keys;
    const char* after;
    int caretAfter;
};

TEST(JavascriptCodeEditor, BracketsAndQuotesComeInPairs)
{
    const TypingCase cases[] = {
        { "foo", 3, "(", "foo()", 4 },
        { "foo", 3, "()", "foo()", 5 },
        { "foo\nbar", 3, "[", "foo[]\nbar", 4 },
        { "x = ", 4, "\"", "x = \"\"", 5 },
        { "a(b", 1, "(", "a((b", 2 },          // odd count in mid-line: no closing one
        { "a(b\nc", 3, "(", "a(b()\nc", 4 },   // at a line end always
        { "f(x)", 3, ")", "f(x)", 4 },         // typed over the existing one
    };

    for (const auto& c : cases)
    {
        // A new editor for each case, so no state from earlier keys carries over.
        EditorRig rig(c.before);
        rig.caretAt(c.caret);
        rig.type(c.keys);
        EXPECT_EQ(rig.text(), juce::String(c.after)) << c.before << " + " << c.keys;
        EXPECT_EQ(rig.caret(), c.caretAfter) << c.before << " + " << c.keys;
    }

    // Index 4 lies between the two brackets. Backspace there removes the pair, not just the
    // opening one.
    EditorRig pair("foo()");
    pair.caretAt(4);
    pair.editor->keyPressed(backspace);
    EXPECT_EQ(pair.text(), "foo");
}

// One row of the Return table. The caret starts at the end of the text, and the expected place is
// a line and a column.
struct ReturnCase
{
    const char* before;
    const char* after;
    int caretLine, caretColumn;
};

TEST(JavascriptCodeEditor, ReturnIndentsAndClosesBlocks)
{
    // A line ending in an open brace gets an indented line for the caret and a closing brace at
    // the indentation of the block: two blanks before "if" give column 2 + 4 = 6 and a brace at
    // column 2. An "if" without a brace is indented but gets no brace, and a plain call gets
    // neither. In the fifth case the first block is already closed, so only the new one counts. In
    // the last the line does not open a block and just keeps its indentation.
    const ReturnCase cases[] = {
        { "if (x > 0) {", "if (x > 0) {\n    \n}", 1, 4 },
        { "  if (x > 0) {", "  if (x > 0) {\n      \n  }", 1, 6 },
        { "if (x > 0)", "if (x > 0)\n    ", 1, 4 },
        { "foo(a)", "foo(a)\n", 1, 0 },
        { "{\n    a;\n}\nif (b) {", "{\n    a;\n}\nif (b) {\n    \n}", 4, 4 },
        { "f() {\n    g();", "f() {\n    g();\n    ", 2, 4 },
    };

    for (const auto& c : cases)
    {
        EditorRig rig(c.before);
        rig.caretAt(rig.doc.getAllContent().length());
        rig.editor->keyPressed(returnKey);
        EXPECT_EQ(rig.text(), juce::String(c.after)) << c.before;
        EXPECT_EQ(rig.editor->getCaretPos().getLineNumber(), c.caretLine) << c.before;
        EXPECT_EQ(rig.editor->getCaretPos().getIndexInLine(), c.caretColumn) << c.before;
    }

    // A second unclosed block gets no automatic brace.
    EditorRig two("a {\nb {");
    // Index 7 is the end of the text, right after the second brace.
    two.caretAt(7);
    two.editor->keyPressed(returnKey);
    EXPECT_EQ(two.text(), "a {\nb {\n    ");
}

TEST(JavascriptCodeEditor, BracesOnBlankLinesTakeTheBlockIndentation)
{
    EditorRig close("  if (x) {\n      a;\n        ");
    close.caretAt(close.text().length());
    close.type("}");
    // The eight blanks before the typed brace shrink to the two of the line that opened the block.
    EXPECT_EQ(close.text(), "  if (x) {\n      a;\n  }");

    EditorRig open("  if (x) {\n     ");
    open.caretAt(open.text().length());
    open.type("{");
    // The five blanks grow to six, the block's two plus one level of four. On this blank line the
    // opening brace is typed without a partner.
    EXPECT_EQ(open.text(), "  if (x) {\n      {");
}

TEST(JavascriptCodeEditor, LineCommentsToggle)
{
    // The same physical key with Shift gives '&' on a US layout and '/' on a German one, so the
    // editor has to recognise both forms.
    const juce::KeyPress shift7('7', juce::ModifierKeys::shiftModifier, '&');
    const juce::KeyPress germanShift7('/', juce::ModifierKeys::shiftModifier, '/');

    for (const auto& key : { shift7, germanShift7 })
    {
        EditorRig rig("a\n//b\nc");
        // The selection ends inside the slashes of the second line, and yet both touched lines are
        // changed as a whole.
        rig.caretAt(0, 4);
        EXPECT_TRUE(rig.editor->keyPressed(key));
        // One of the lines is no comment yet, so both get two more slashes, including the one that
        // had them already.
        EXPECT_EQ(rig.text(), "//a\n////b\nc");
        // The selection grows to cover the changed lines: four characters for "//a" and its line
        // break plus five for "////b".
        EXPECT_EQ(rig.editor->getHighlightedRegion(), juce::Range<int>(0, 9));

        EXPECT_TRUE(rig.editor->keyPressed(key));
        // The second press takes all leading slashes away, so "////b" becomes "b" and not "//b"
        // again.
        EXPECT_EQ(rig.text(), "a\nb\nc");
    }

    // Without a selection Shift+7 types its character.
    EditorRig plain("x");
    plain.caretAt(1);
    plain.editor->keyPressed(shift7);
    EXPECT_EQ(plain.text(), "x&");

    EditorRig f4("one\n  two");
    // Index 7 is on the second line, one character into "two".
    f4.caretAt(7);
    f4.editor->keyPressed(juce::KeyPress(juce::KeyPress::F4Key));
    // The slashes go to the very start of the line, before its indentation. Two characters before
    // the caret move it from 7 to 9.
    EXPECT_EQ(f4.text(), "one\n//  two");
    EXPECT_EQ(f4.caret(), 9) << "the caret moves with its text";
    f4.editor->keyPressed(juce::KeyPress(juce::KeyPress::F4Key));
    EXPECT_EQ(f4.text(), "one\n  two");
}

TEST(JavascriptCodeEditor, ShiftReturnEndsTheStatement)
{
    EditorRig rig("function f()\n{\n    foo(1)\n}");
    // Index 20 is inside the word foo. The semicolon still has to go to the end of the line, and
    // the new line below takes the same indentation.
    rig.caretAt(20);
    rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    // Only the beginning is compared, so the test does not fix what follows the new line.
    EXPECT_TRUE(rig.text().startsWith("function f()\n{\n    foo(1);\n    \n")) << rig.text();
}

TEST(JavascriptCodeEditor, CtrlXWithoutSelectionCutsTheWholeLine)
{
    EditorRig rig("first\nsecond\nthird");
    // Index 8 is inside "second". The line goes together with its line break, and the caret keeps
    // its index, which now lies inside "third".
    rig.caretAt(8);
    EXPECT_TRUE(rig.editor->keyPressed(juce::KeyPress('x', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ(rig.text(), "first\nthird");
    EXPECT_EQ(rig.caret(), 8);

    rig.caretAt(8);
    rig.editor->keyPressed(juce::KeyPress('x', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ(rig.text(), "first\n") << "the last line goes without a line break to take";
}

TEST(JavascriptCodeEditor, BookmarksFromMarkedLines)
{
    EditorRig rig("//! === Setup ===\nvar a;\n    //! Second-part_\n// not one");
    juce::PopupMenu menu;
    // Besides filling the menu this call collects the bookmarks again from the text, so it has to
    // come before they are read.
    rig.editor->addPopupMenuItems(menu, nullptr);

    ASSERT_EQ(rig.editor->bookmarks.size(), 2u);
    // Only the marker characters go: the blanks around them stay.
    EXPECT_EQ(rig.editor->bookmarks[0].name, "  Setup ");
    // The characters '-' and '_' go even from the middle of a name. The four blanks of indentation
    // plus the one after the marker make five.
    EXPECT_EQ(rig.editor->bookmarks[1].name, "     Secondpart");
    EXPECT_EQ(rig.editor->bookmarks[1].line, 2);

    juce::PopupMenu::MenuItemIterator it(menu);
    ASSERT_TRUE(it.next());
    EXPECT_TRUE(it.getItem().isSectionHeader);
    EXPECT_EQ(it.getItem().text, "Code Bookmarks");
    ASSERT_TRUE(it.next());
    // The first bookmark takes the first menu id of the range reserved for bookmarks.
    EXPECT_EQ(it.getItem().itemID, rig.editor->bookmarkMenuBase);

    EditorRig none("var a;");
    juce::PopupMenu empty;
    none.editor->addPopupMenuItems(empty, nullptr);
    juce::PopupMenu::MenuItemIterator it2(empty);
    ASSERT_TRUE(it2.next());
    EXPECT_EQ(it2.getItem().text, "Code Bookmarks");
    ASSERT_TRUE(it2.next());
    EXPECT_FALSE(it2.getItem().isSeparator) << "no separator without bookmarks";
}

TEST(JavascriptCodeEditor, JsonBlockDropsReplaceTheBlock)
{
    EditorRig rig("a\n// [JSON knob1]\n{}\n// [/JSON knob1]\nb");
    juce::Component source;
    using Details = juce::DragAndDropTarget::SourceDetails;

    // The drag description is an array of two: the new text and the id of the JSON block it is
    // meant for.
    const Details empty(juce::var(juce::Array<juce::var>({ "", "knob1" })), &source, {});
    EXPECT_TRUE(rig.editor->isInterestedInDragSource(empty));
    rig.editor->itemDragEnter(empty);
    // State 1 means that a block with this id was found; the unknown id below gives state 2.
    EXPECT_EQ(rig.editor->dragState, 1);
    rig.editor->itemDropped(empty);
    EXPECT_EQ(rig.text(), "a\n// [JSON knob1]\n{}\n// [/JSON knob1]\nb") << "an empty drop keeps the block";

    const Details drop(juce::var(juce::Array<juce::var>({ "NEW", "knob1" })), &source, {});
    rig.editor->itemDragEnter(drop);
    rig.editor->itemDropped(drop);
    // The drop replaces the whole block including its two marker lines, while the line breaks
    // around it stay.
    EXPECT_EQ(rig.text(), "a\nNEW\nb");

    const Details unknown(juce::var(juce::Array<juce::var>({ "X", "other" })), &source, {});
    rig.editor->itemDragEnter(unknown);
    EXPECT_EQ(rig.editor->dragState, 2);
    // A description that is no array is not accepted as a drag at all.
    EXPECT_FALSE(rig.editor->isInterestedInDragSource(Details(juce::var("text"), &source, {})));

    // The replacement took the markers away, so the id can no longer be found.
    EXPECT_TRUE(rig.editor->selectJSON("knob1") == false);
}

TEST(JavascriptCodeEditor, TokenHelpersAndTemplates)
{
    EditorRig rig("x = Engine.getSampleRate();");
    // Index 14 is in the middle of the name, behind "get". The token reaches out in both
    // directions and across the dot, but stops before the bracket: 4 to 24.
    rig.caretAt(14);
    EXPECT_EQ(rig.editor->getCurrentToken(), "Engine.getSampleRate");
    EXPECT_EQ(rig.editor->getCurrentTokenRange(), juce::Range<int>(4, 24));

    rig.editor->autocompleteTemplates.push_back({ "knob", "ScriptSlider" });
    // The part before the dot is looked up among the templates. The bare "knob" has no dot and so
    // gives no class, although a template of that name exists.
    EXPECT_EQ(rig.editor->findTemplateClass("knob.setV"), "ScriptSlider");
    EXPECT_EQ(rig.editor->findTemplateClass("knob"), "");
    EXPECT_EQ(rig.editor->findTemplateClass("other.x"), "");
    // Ctrl+F8 forgets the collected templates.
    EXPECT_TRUE(rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::F8Key, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(rig.editor->autocompleteTemplates.empty());
}

//==============================================================================
/** A holder whose API tree has "Engine" with two methods and whose debug list holds a variable. */
struct AutocompleteHolder : public FakeScriptHolder
{
    // One debug entry and two classes let the tests tell rows of the debug list from rows of the
    // API tree.
    AutocompleteHolder()
    {
        addApiClass("Engine", { "getSampleRate", "getUptime" });
        addApiClass("Console", { "print" });
        provider.add(new mivo::test::FakeDebugEntry("gain", "0.5"));
    }
};

TEST(JavascriptCodeEditorAutocomplete, RowsForADottedToken)
{
    AutocompleteHolder holder;
    EditorRig rig("Engine.get", &holder);
    JavascriptCodeEditor::AutoCompletePopup popup(14, rig.editor.get(), &holder, "Engine.get");

    EXPECT_EQ(popup.getVisibleNames(), juce::StringArray({ "Engine.getSampleRate()", "Engine.getUptime()" }));
    EXPECT_EQ(popup.getVisibleRow(0)->type, 41);
    EXPECT_EQ(popup.getVisibleRow(0)->codeToInsert, "Engine.getSampleRate()");
    // The size follows the visible rows: two rows give a height of 84, and the single row further
    // down gives 66, so a row takes 18.
    EXPECT_EQ(popup.getWidth(), 456);
    EXPECT_EQ(popup.getHeight(), 84);

    // Selecting a row sets the documentation link, made of the class as page and the method as
    // anchor, both in lower case.
    popup.selectRowInfo(0);
    EXPECT_EQ(popup.getDocumentationLink().toString(mivo::MarkdownLinkRecord::UrlWithAnchor),
              "/scripting/scripting-api/engine#getsamplerate");

    // Without a dot every entry and every class method is a candidate, then the text filters.
    JavascriptCodeEditor::AutoCompletePopup all(14, rig.editor.get(), &holder, "");
    // Debug entries come before the API methods, and those follow the order of the tree.
    EXPECT_EQ(all.getVisibleNames(),
              juce::StringArray({ "gain", "Engine.getSampleRate()", "Engine.getUptime()", "Console.print()" }));
    // The filter ignores case and matches in the middle of a name: "PRI" finds "Console.print()".
    all.rebuildVisibleItems("PRI");
    EXPECT_EQ(all.getVisibleNames(), juce::StringArray({ "Console.print()" }));
    EXPECT_EQ(all.getHeight(), 66);
}

TEST(JavascriptCodeEditorAutocomplete, PopupHeightIsCappedAt200)
{
    FakeScriptHolder holder;
    juce::StringArray methods;
    for (int i = 0; i < 30; ++i)
        methods.add("m" + juce::String(i));
    holder.addApiClass("Many", methods);
    EditorRig rig("", &holder);
    JavascriptCodeEditor::AutoCompletePopup popup(14, rig.editor.get(), &holder, "Many.");
    EXPECT_EQ(popup.getNumRows(), 30);
    // 30 rows of 18 would need 540 on their own, so this height can only come from the cap.
    EXPECT_EQ(popup.getHeight(), 206);
}

TEST(JavascriptCodeEditorAutocomplete, RowsFromAnObjectAndFromTemplates)
{
    FakeScriptHolder holder;
    holder.addApiClass("Engine", { "getSampleRate" });
    holder.addApiClass("ScriptSlider", { "setValue", "getValue" });
    mivo::test::FakeDebugObject engine("Engine");
    // The second function has no node in the API tree and still has to appear. The first one is
    // known to both sources but must be listed once.
    engine.functions = { "getSampleRate", "getUndocumented" };
    engine.constants = { "Version" };
    engine.constantValues = { 3 };
    engine.category = "API";
    auto* entry = holder.provider.add(new mivo::test::FakeDebugEntry("Engine", "Engine", 6, "Engine"));
    // The entry only points to the local object, so the object has to live as long as popups are
    // built from the entry.
    entry->object = &engine;

    EditorRig rig("", &holder);
    JavascriptCodeEditor::AutoCompletePopup popup(14, rig.editor.get(), &holder, "Engine.get");
    EXPECT_EQ(popup.getVisibleNames(), juce::StringArray({ "Engine.getSampleRate()", "Engine.getUndocumented()" }));
    // The wider text brings back the constant that "get" had filtered out; a constant is shown
    // without brackets.
    popup.rebuildVisibleItems("Engine.");
    EXPECT_EQ(popup.getVisibleNames(),
              juce::StringArray({ "Engine.getSampleRate()", "Engine.getUndocumented()", "Engine.Version" }));
    EXPECT_EQ(popup.getVisibleRow(2)->value, "3");
    EXPECT_EQ(popup.getVisibleRow(1)->category, "API");

    rig.editor->autocompleteTemplates.push_back({ "knob", "ScriptSlider" });
    JavascriptCodeEditor::AutoCompletePopup templ(14, rig.editor.get(), &holder, "knob.setV");
    // The row carries the template's name instead of the class name, since this is the text to
    // insert.
    EXPECT_EQ(templ.getVisibleNames(), juce::StringArray({ "knob.setValue()" }));
    ASSERT_EQ(templ.getAllRows().size(), 3) << "the template row and every method of its class";
    EXPECT_EQ(templ.getAllRows()[0]->category, "Template");
    EXPECT_EQ(templ.getAllRows()[2]->codeToInsert, "knob.getValue()");

    // An object hidden from autocomplete hides its entry and children.
    struct Hidden : mivo::test::FakeDebugObject
    {
        Hidden() : FakeDebugObject("Hidden") {}
        bool isHiddenFromAutocomplete() const override { return true; }
    } hidden;
    auto* h = holder.provider.add(new mivo::test::FakeDebugEntry("secret", "1"));
    h->object = &hidden;
    h->addChild(new mivo::test::FakeDebugEntry("secretChild", "2"));
    JavascriptCodeEditor::AutoCompletePopup all(14, rig.editor.get(), &holder, "secret");
    EXPECT_TRUE(all.getVisibleNames().isEmpty());
}

TEST(JavascriptCodeEditorAutocomplete, SkipsTheDebugListWhileItIsRebuilt)
{
    AutocompleteHolder holder;
    EditorRig rig("", &holder);
    // The flag stays set until the end of the scope, so the popup is built while the debug list
    // counts as unusable. The API tree does not depend on it and still delivers its rows.
    mivo::ApiProviderBase::Holder::ScopedRebuildFlag rebuilding(holder);
    JavascriptCodeEditor::AutoCompletePopup popup(14, rig.editor.get(), &holder, "");
    EXPECT_FALSE(popup.getVisibleNames().contains("gain"));
    EXPECT_TRUE(popup.getVisibleNames().contains("Console.print()"));
}

TEST(JavascriptCodeEditorAutocomplete, KeysRefilterAndRebuildAtTheDot)
{
    AutocompleteHolder holder;
    EditorRig typing("Engine.get", &holder);
    // The popup derives its input from the text before the caret, so the caret has to stand at the
    // end of the token.
    typing.caretAt(10);
    JavascriptCodeEditor::AutoCompletePopup narrowed(14, typing.editor.get(), &holder, "Engine.get");

    // A letter only narrows the list, ahead of the editor typing it.
    EXPECT_FALSE(narrowed.handleEditorKeyPress(typed('U')));
    // The document still reads "Engine.get" here: the popup adds the pending key by itself. The
    // result false leaves the key to the editor.
    EXPECT_EQ(narrowed.getCurrentInput(), "Engine.getU");
    EXPECT_EQ(narrowed.getVisibleNames(), juce::StringArray({ "Engine.getUptime()" }));
    // Both candidates are kept, and only the visible ones are reduced.
    EXPECT_EQ(narrowed.getAllRows().size(), 2);

    EditorRig rig("Engine.", &holder);
    rig.caretAt(7);
    JavascriptCodeEditor::AutoCompletePopup popup(14, rig.editor.get(), &holder, "Engine.");
    EXPECT_EQ(popup.getVisibleNames(), juce::StringArray({ "Engine.getSampleRate()", "Engine.getUptime()" }));

    // Removing the dot switches back to the candidates of a plain token: the debug entries
    // and the class methods whose name holds the token.
    EXPECT_FALSE(popup.handleEditorKeyPress(backspace));
    EXPECT_EQ(popup.getCurrentInput(), "Engine");
    // No method name contains "Engine", so the debug entry is the only candidate left.
    ASSERT_EQ(popup.getAllRows().size(), 1);
    EXPECT_EQ(popup.getAllRows()[0]->name, "gain");

    JavascriptCodeEditor::AutoCompletePopup get(14, rig.editor.get(), &holder, "get");
    EXPECT_EQ(get.getVisibleNames(), juce::StringArray({ "Engine.getSampleRate()", "Engine.getUptime()" }));
    // The result true means the popup has used the key, so the editor must not move its caret as
    // well.
    EXPECT_TRUE(get.handleEditorKeyPress(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(get.getSelectedIndex(), 0) << "Up with nothing selected selects the first row";
    EXPECT_TRUE(get.handleEditorKeyPress(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_TRUE(get.handleEditorKeyPress(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(get.getSelectedIndex(), 1) << "the last row stays selected";
    // Shift+Down is left to the editor.
    EXPECT_FALSE(get.handleEditorKeyPress(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
}

/** An editor with the holder above in a real window, typed into through the window's peer. */
struct WindowRig
{
    WindowRig() : window(700, 500)
    {
        doc.setNewLineCharacters("\n");
        editor = std::make_unique<JavascriptCodeEditor>(doc, &holder);
        window.add(*editor, { 0, 0, 600, 400 });
        editor->grabKeyboardFocus();
        // Focus arrives asynchronously; keys sent before it would not reach the editor.
        mivo::test::pumpUntil([this] { return editor->hasKeyboardFocus(true); }, 2000);
    }

    // Returns whether the key was taken. The short pump lets work that the key has posted to the
    // message thread run before the next step.
    bool key(const juce::KeyPress& k)
    {
        const auto result = window.input.key(k);
        mivo::test::pumpMessages(5);
        return result;
    }

    /** Escape until the popup shows. On a busy machine the X server's focus events for the
        window can arrive after the typing, taking the focus from the editor, so the editor is
        given it back first: keys typed into an unfocused window go nowhere. */
    void openPopup()
    {
        // Escape toggles the popup, so it is pressed only while none is open; a second press would
        // close it again.
        mivo::test::pumpUntil([this] {
            if (! editor->hasKeyboardFocus(true))
                editor->grabKeyboardFocus();

            if (editor->getCurrentPopup() == nullptr)
                key(juce::KeyPress(juce::KeyPress::escapeKey));

            return editor->getCurrentPopup() != nullptr;
        });
    }

    // The members are destroyed in reverse order: first the editor, then the window showing it,
    // and last the document and the holder it refers to.
    AutocompleteHolder holder;
    juce::CodeDocument doc;
    mivo::test::WidgetWindow window;
    std::unique_ptr<JavascriptCodeEditor> editor;
};

TEST(JavascriptCodeEditorGui, EscapeOpensThePopupAndReturnInserts)
{
    WindowRig rig;
    rig.window.input.type("Engine.get");
    mivo::test::pumpMessages(10);
    EXPECT_EQ(rig.doc.getAllContent(), "Engine.get");

    rig.openPopup();
    auto* popup = rig.editor->getCurrentPopup();
    ASSERT_NE(popup, nullptr) << "editor focused: " << rig.editor->hasKeyboardFocus(true);
    EXPECT_TRUE(popup->isShowing());
    EXPECT_EQ(popup->getBounds().getWidth(), 456);
    EXPECT_EQ(popup->getBounds().getHeight(), 84);
    EXPECT_EQ(popup->getParentComponent(), &rig.window.content);
    // One pixel of tolerance for rounding between the caret and the popup.
    EXPECT_GE(popup->getY(), rig.editor->getCaretRectangle().getBottom() - 1) << "placed below the caret";

    // A newly opened popup has no selected row. This key selects the first one, which the
    // documentation link and the Return key below depend on.
    EXPECT_TRUE(rig.key(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(rig.editor->getDocumentationLink().toString(mivo::MarkdownLinkRecord::UrlWithAnchor),
              "/scripting/scripting-api/engine#getsamplerate");

    EXPECT_TRUE(rig.key(juce::KeyPress(juce::KeyPress::returnKey)));
    // The inserted text replaces the typed "Engine.get" instead of being added to it.
    EXPECT_EQ(rig.doc.getAllContent(), "Engine.getSampleRate()");
    EXPECT_EQ(rig.editor->getCurrentPopup(), nullptr);
    // Without a popup there is no selected row, so the link falls back to an empty record.
    EXPECT_EQ(rig.editor->getDocumentationLink(), mivo::MarkdownLinkRecord());

    // Return without a selected row closes the popup and breaks the line.
    rig.openPopup();
    ASSERT_NE(rig.editor->getCurrentPopup(), nullptr);
    rig.key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(rig.editor->getCurrentPopup(), nullptr);
    EXPECT_EQ(rig.doc.getAllContent(), "Engine.getSampleRate()\n");
}

TEST(JavascriptCodeEditorGui, TypingNarrowsTheOpenPopup)
{
    WindowRig rig;
    rig.window.input.type("Engine.");
    rig.openPopup();
    ASSERT_NE(rig.editor->getCurrentPopup(), nullptr);
    rig.window.input.type("getU");
    // The popup narrows on the message thread after each typed key: a busy machine needs more
    // than a few rounds of messages.
    mivo::test::pumpUntil([&] {
        // Fetched again in each round, because a key may close or replace the popup while the test
        // waits.
        auto* popup = rig.editor->getCurrentPopup();
        return popup != nullptr && popup->getVisibleNames().size() == 1;
    });
    ASSERT_NE(rig.editor->getCurrentPopup(), nullptr);
    EXPECT_EQ(rig.editor->getCurrentPopup()->getVisibleNames(), juce::StringArray({ "Engine.getUptime()" }));

    // A space closes the popup and is typed.
    rig.key(typed(' '));
    EXPECT_EQ(rig.editor->getCurrentPopup(), nullptr);
    // The space does not insert the only candidate left; the text stays as typed.
    EXPECT_EQ(rig.doc.getAllContent(), "Engine.getU ");
}

TEST(JavascriptCodeEditorGui, APopupWithoutAHostIsNotKept)
{
    AutocompleteHolder holder;
    EditorRig rig("Engine.get\nsecond line", &holder);
    rig.caretAt(10);
    // This editor has no parent component that could show a popup.
    rig.editor->handleEscapeKey();
    EXPECT_EQ(rig.editor->getCurrentPopup(), nullptr);

    // So the arrow keys still move the caret.
    rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    // With a popup kept open invisibly, the Down key would go to its rows and the caret would stay
    // on the first line.
    EXPECT_EQ(rig.editor->getCaretPos().getLineNumber(), 1);
}

TEST(JavascriptCodeEditorGui, HoverShowsTheValueOfTheObjectUnderTheMouse)
{
    WindowRig rig;
    mivo::test::FakeDebugObject sampler("Sampler1");
    auto* entry = rig.holder.provider.add(new mivo::test::FakeDebugEntry("Sampler1", "x"));
    entry->object = &sampler;
    rig.doc.replaceAllContent("Sampler1.play();");

    const auto bounds = rig.editor->getCharacterBounds(Position(rig.doc, 3));
    // Character bounds are relative to the editor, while the mouse input expects window
    // coordinates.
    rig.window.input.mouse(rig.window.content.getLocalPoint(rig.editor.get(), bounds.getCentre()).toFloat(), {});
    // Moving the mouse sets the token at once. The text appears only with updateHoverText(), which
    // the test calls directly instead of waiting for it.
    EXPECT_EQ(rig.editor->getHoverToken(), "Sampler1.play");
    EXPECT_TRUE(rig.editor->getHoverText().isEmpty());

    rig.editor->updateHoverText();
    EXPECT_TRUE(rig.editor->getHoverText().isEmpty()) << "no object of that name";

    // Index 14 is the closing bracket, which belongs to no token.
    const auto other = rig.editor->getCharacterBounds(Position(rig.doc, 14));
    rig.window.input.mouse(rig.window.content.getLocalPoint(rig.editor.get(), other.getCentre()).toFloat(), {});
    EXPECT_EQ(rig.editor->getHoverToken(), "");

    rig.doc.replaceAllContent("Sampler1 + 1");
    // The earlier bounds still fit, because the fourth character is the same in the new text. The
    // mouse was elsewhere in between, so this is a real move.
    rig.window.input.mouse(rig.window.content.getLocalPoint(rig.editor.get(), bounds.getCentre()).toFloat(), {});
    rig.editor->updateHoverText();
    // The value text "x" of the debug entry does not show up here.
    EXPECT_EQ(rig.editor->getHoverText(), "Sampler1 Sampler1: ");
    EXPECT_NE(rig.editor->getHoverPoint(), juce::Point<int>());
}
} // namespace javascript_code_editor_test

namespace javascript_code_editor_test
{
/** Counts the editor hooks the holder is offered. */
struct HookHolder : public FakeScriptHolder
{
    // Records the id the editor was created with, so a test can see which editor reported the
    // click.
    void handleGutterClick(const juce::String& id, juce::Component*, const juce::MouseEvent&) override
    {
        gutterClicks.add(id);
    }

    // Claims just one key; the result false for others lets the editor handle them.
    bool handleKeyPress(const juce::KeyPress& k, juce::Component*) override { return k == takenKey; }

    // Joins namespace and token with a bar, so one string comparison checks both.
    void jumpToDefinition(const juce::String& token, const juce::String& ns) override { definitions.add(ns + "|" + token); }

    juce::StringArray gutterClicks, definitions;
    juce::KeyPress takenKey { 'q', juce::ModifierKeys::ctrlModifier, 0 };
};

TEST(JavascriptCodeEditorGui, GutterClicksKeysAndDefinitionsGoToTheHolder)
{
    HookHolder holder;
    juce::CodeDocument doc;
    doc.setNewLineCharacters("\n");
    doc.replaceAllContent("namespace Foo\n{\n    bar();\n}");
    mivo::test::WidgetWindow window(700, 500);
    JavascriptCodeEditor editor(doc, &holder, "onInit");
    window.add(editor, { 0, 0, 600, 400 });
    editor.grabKeyboardFocus();
    mivo::test::pumpUntil([&] { return editor.hasKeyboardFocus(true); }, 2000);

    const auto y = (float) editor.getLineHeight() / 2.0f;
    // The two clicks lie on either side of the edge of the gutter: x = 34 is still inside, x = 35
    // already belongs to the text. Only the first may reach the holder.
    window.input.click(window.content.getLocalPoint(&editor, juce::Point<float>(34.0f, y)));
    window.input.waitOutDoubleClick();
    window.input.click(window.content.getLocalPoint(&editor, juce::Point<float>(35.0f, y)));
    EXPECT_EQ(holder.gutterClicks, juce::StringArray({ "onInit" }));

    EXPECT_TRUE(window.input.key(holder.takenKey));
    EXPECT_EQ(doc.getAllContent(), "namespace Foo\n{\n    bar();\n}") << "a key the holder takes is not typed";

    editor.moveCaretTo(Position(doc, 2, 6), false);
    window.input.key(juce::KeyPress(juce::KeyPress::F12Key));
    EXPECT_EQ(holder.definitions, juce::StringArray({ "Foo|bar" }));
}
} // namespace javascript_code_editor_test

namespace javascript_code_editor_test
{
TEST(JavascriptCodeEditorGui, APopupThatDoesNotFitBelowTheCaretGoesAbove)
{
    AutocompleteHolder holder;
    juce::CodeDocument doc;
    doc.setNewLineCharacters("\n");
    doc.replaceAllContent("\n\n\n\n\nEngine.get");
    // The window is kept so low that a popup of two rows cannot fit under the sixth line.
    mivo::test::WidgetWindow window(600, 140);
    JavascriptCodeEditor editor(doc, &holder);
    window.add(editor, { 0, 0, 600, 140 });
    editor.moveCaretTo(Position(doc, 5, 10), false);

    editor.handleEscapeKey();
    auto* popup = editor.getCurrentPopup();
    ASSERT_NE(popup, nullptr);
    const auto caretY = window.content.getLocalArea(&editor, editor.getCaretRectangle()).getY();
    // Checks the condition of the test itself: at this caret position the popup really has no room
    // below.
    ASSERT_LT(window.content.getHeight() - popup->getHeight(), caretY);
    // The lower edge of the popup touches the top of the caret, unless that would push it out of
    // the window; then it starts at 0.
    EXPECT_EQ(popup->getY(), juce::jmax(0, caretY - popup->getHeight()));

    editor.handleEscapeKey();
    EXPECT_EQ(editor.getCurrentPopup(), nullptr) << "Escape toggles the popup";
    EXPECT_EQ(doc.getAllContent(), "\n\n\n\n\nEngine.get");
}
} // namespace javascript_code_editor_test

namespace javascript_code_editor_test
{
TEST(JavascriptCodeEditorGui, PasteReplacesTheSelectionAndCopyTakesIt)
{
    mivo::test::WidgetWindow window(600, 300);
    // Declared after the window, so the editor is destroyed before the window that shows it.
    EditorRig rig("var a = old;");
    window.add(*rig.editor, { 0, 0, 500, 200 });

    // Indexes 8 to 11 cover "old".
    rig.caretAt(8, 11);
    rig.editor->copyAction();
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "old");

    // Replaces the copied text on the system clipboard, so the result shows that pasting reads the
    // current content. The selection is still in place and is overwritten.
    juce::SystemClipboard::copyTextToClipboard("fresh");
    rig.editor->pasteAction();
    EXPECT_EQ(rig.text(), "var a = fresh;");
    EXPECT_EQ(rig.editor->getObjectTypeName(), "Script Editor");
}
} // namespace javascript_code_editor_test

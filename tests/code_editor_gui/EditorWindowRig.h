/*
 * Gives window tests a focused text editor over a document they can fill, with shorthands for
 * selecting, typing and finding a character on screen. Keys and clicks go through the window's
 * input, so they take the route of real ones, while selections are set directly on the document.
 * Positions are points whose x is the line and y the column.
 */
#pragma once

#include "code_editor/editor/TextEditor.h"
#include "ui/widgets/WidgetWindow.h"

namespace mcl::test
{
/** A code editor over a text in a real window, focused, with a clipboard of its own. */
struct EditorWindowRig
{
    explicit EditorWindowRig(const juce::String& text, int width = 500, int height = 300)
        : window(width, height)
    {
        code.replaceAllContent(text);
        code.clearUndoHistory();
        doc = std::make_unique<TextDocument>(code);
        editor = std::make_unique<TextEditor>(*doc);
        // Both callbacks hold this rig's address, so the editor must not outlive it.
        editor->clipboard.copy = [this](const juce::String& s) { clipboardText = s; };
        editor->clipboard.read = [this] { return clipboardText; };
        window.add(*editor, {0, 0, width, height});
        editor->grabKeyboardFocus();
        // Focus may arrive from the window system some time after the request, so messages are
        // pumped until the editor has it.
        mivo::test::pumpUntil([this] { return editor->hasKeyboardFocus(true); }, 2000);
    }

    // Members die in reverse order, which would take clipboardText before the editor whose
    // callbacks use it. Resetting the editor here prevents that.
    ~EditorWindowRig() { editor = nullptr; }

    void caret(juce::Point<int> p) { doc->setSelections({Selection(p)}, false); }
    void select(juce::Array<Selection> s) { doc->setSelections(s, false); }
    juce::String text() const { return code.getAllContent(); }
    Selection selection(int i = 0) const { return doc->getSelection(i); }

    // The parameter code is a key code and hides the document member of the same name.
    bool key(int code, juce::ModifierKeys mods = {}, juce::juce_wchar ch = 0)
    {
        return window.input.key(juce::KeyPress(code, mods, ch));
    }
    void type(const juce::String& s) { window.input.type(s); }
    // commandModifier is Ctrl on Windows and Linux but Cmd on macOS.
    bool ctrl(char letter, bool shift = false)
    {
        return key(letter, juce::ModifierKeys(juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0)));
    }

    /** A window position on the left part of a document position's character. */
    juce::Point<float> pointOf(juce::Point<int> p) const
    {
        // The document's glyph bounds ignore scrolling and zoom; the editor's transform adds both.
        const auto r = doc->getGlyphBounds(p, PastEndMode::afterLastCharacter).transformedBy(editor->getTransform());
        return window.content.getLocalPoint(editor.get(), juce::Point<float>(r.getX() + r.getWidth() * 0.25f, r.getCentreY()));
    }

    mivo::test::WidgetWindow window;
    juce::CodeDocument code;
    std::unique_ptr<TextDocument> doc;
    std::unique_ptr<TextEditor> editor;
    juce::String clipboardText;
};

// Prints head before tail, so a failed comparison shows readable positions such as (1, 3)-(1, 0).
inline std::string str(const Selection& s)
{
    return "(" + std::to_string(s.head.x) + ", " + std::to_string(s.head.y) + ")-(" + std::to_string(s.tail.x) + ", "
           + std::to_string(s.tail.y) + ")";
}
} // namespace mcl::test

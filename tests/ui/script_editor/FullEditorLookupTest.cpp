/*
 * Checks how code inside a popup or panel finds the composite editor around it, and how it reads
 * and replaces the selection there. The search accepts the start component, its ancestors or a
 * direct child.
 */
#include <gtest/gtest.h>

#include "ui/script_editor/FullEditorLookup.h"

namespace full_editor_lookup_test
{
/** Stands in for the composite editor: a component holding the text editor as "editor". */
struct Composite : public juce::Component
{
    Composite() : doc(code), editor(doc)
    {
        code.replaceAllContent("first line\nsecond line");
        addAndMakeVisible(editor);
    }

    // The order matters: the text document is built on the code document and the editor on the
    // text document.
    juce::CodeDocument code;
    mcl::TextDocument doc;
    mcl::TextEditor editor;
};

TEST(FullEditorLookup, FindsItselfAncestorsAndDirectChildrenOnly)
{
    Composite full;
    // Declared after the composite, so they are destroyed before their parent.
    juce::Component popupInside, nestedInside;
    full.addChildComponent(popupInside);
    popupInside.addChildComponent(nestedInside);

    juce::Component panel, outer;
    panel.addChildComponent(full);
    outer.addChildComponent(panel);

    EXPECT_EQ(mivo::findFullEditor<Composite>(&full), &full);
    EXPECT_EQ(mivo::findFullEditor<Composite>(&nestedInside), &full);
    EXPECT_EQ(mivo::findFullEditor<Composite>(&panel), &full);
    EXPECT_EQ(mivo::findFullEditor<Composite>(&outer), nullptr) << "grandchildren are not searched";
    EXPECT_EQ(mivo::findFullEditor<Composite>(nullptr), nullptr);
}

TEST(FullEditorLookup, InsertsAtTheSelectionAndReadsIt)
{
    Composite full;
    juce::Component popup;
    full.addChildComponent(popup);

    // Row 0, column 6 is the place right after "first ".
    full.doc.setSelections({ mcl::Selection({ 0, 6 }) }, false);
    EXPECT_EQ(mivo::getSelectedTextInFullEditor<Composite>(&popup), "") << "a caret selects nothing";
    EXPECT_TRUE(mivo::insertTextInFullEditor<Composite>(&popup, "[x]"));
    EXPECT_EQ(full.code.getAllContent(), "first [x]line\nsecond line");

    // After the insertion column 9 lies behind "[x]", so the selection runs across the line break
    // to the end of "second".
    full.doc.setSelections({ mcl::Selection({ 0, 9 }, { 1, 6 }) }, false);
    EXPECT_EQ(mivo::getSelectedTextInFullEditor<Composite>(&popup), "line\nsecond");

    // Without a composite around it, inserting reports false and reading gives an empty text.
    juce::Component alone;
    EXPECT_FALSE(mivo::insertTextInFullEditor<Composite>(&alone, "y"));
    EXPECT_EQ(mivo::getSelectedTextInFullEditor<Composite>(&alone), "");
}
} // namespace full_editor_lookup_test

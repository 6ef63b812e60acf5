/*
 * Checks how a snippet and its editor document stay in step. The document is made on first request
 * from the snippet's latest text and then follows later replacements: at once when they come from
 * the message thread, and by a message when they come from another one. The initial text must not
 * count as an edit, so there is nothing to undo.
 */
#include "ui/script_editor/SnippetCodeDocument.h"

#include "scripting/processor/ScriptProcessorRig.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

TEST(SnippetCodeDocument, ASnippetsDocumentTakesItsTextWhenAskedForAndThenFollowsEveryChange)
{
    ScriptRig rig; // the message thread is this one
    JavascriptProcessor::SnippetDocument snippet("onInit");
    snippet.replaceText("var a = 1;");
    snippet.replaceText("var b = 2;");
    snippet.updateActiveState();
    EXPECT_EQ(snippet.getSnippetText(), "var b = 2;");

    auto& document = SnippetCodeDocument::of(snippet);
    EXPECT_EQ(document.getAllContent(), "var b = 2;") << "the last text, when first asked for";
    EXPECT_FALSE(document.getUndoManager().canUndo());

    snippet.replaceText("var c = 3;");
    EXPECT_EQ(document.getAllContent(), "var c = 3;") << "at once on the message thread";

    // The join ends the replacement before anything is read. The document may still lag behind,
    // because its update waits for a message, hence the pumping below.
    std::thread other([&] { snippet.replaceText("var d = 4;"); });
    other.join();
    snippet.updateActiveState();
    EXPECT_EQ(snippet.getSnippetText(), "var d = 4;");
    EXPECT_TRUE(pumpUntil([&] { return document.getAllContent() == "var d = 4;"; })) << "from another thread, on the next message";
    // A second request returns the same object, so an editor may keep its reference.
    EXPECT_EQ(&SnippetCodeDocument::of(snippet), &document);
}

TEST(SnippetCodeDocument, ASnippetNeverGivenATextShowsItsEmptyTextWithNothingToUndo)
{
    ScriptRig rig; // the message thread is this one

    // With no parameters the empty text is a single blank. Otherwise it is a function skeleton, in
    // which the blank-separated `number value` becomes `number, value`.
    for (const auto& [id, parameters, expected] : { std::tuple<const char*, const char*, const char*> { "onInit", "", " " },
                                                    { "onControl", "number value", "function onControl(number, value)\n{\n\t\n}\n " } })
    {
        JavascriptProcessor::SnippetDocument snippet(id, parameters);
        EXPECT_EQ(snippet.getEmptyText(), expected) << id;

        auto& document = SnippetCodeDocument::of(snippet);
        EXPECT_EQ(document.getAllContent(), expected) << id;
        EXPECT_FALSE(document.getUndoManager().canUndo()) << id;
    }
}

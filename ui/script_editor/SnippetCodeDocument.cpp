#include "ui/script_editor/SnippetCodeDocument.h"

namespace mivo
{
namespace
{
const bool snippetCodeDocumentRegistered = [] {
    JavascriptProcessor::SnippetDocument::setEditorTextFactory([] { return std::make_unique<SnippetCodeDocument>(); });
    return true;
}();
} // namespace

void SnippetCodeDocument::resetText(const juce::String& text)
{
    document.getUndoManager().clearUndoHistory();
    document.replaceAllContent(text);
    document.clearUndoHistory();
}

juce::CodeDocument& SnippetCodeDocument::of(JavascriptProcessor::SnippetDocument& snippet)
{
    auto* text = dynamic_cast<SnippetCodeDocument*>(snippet.getEditorText());

    // The factory above is the only one; a snippet without its document is a broken build.
    jassert(text != nullptr);
    return text->document;
}
} // namespace mivo

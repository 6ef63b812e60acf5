#pragma once

#include "scripting/processor/JavascriptProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mivo
{
/** The code editor's document of a script snippet: the editor's copy of its text, registered as
    the kind every snippet makes.
*/
class SnippetCodeDocument : public JavascriptProcessor::SnippetDocument::EditorText
{
public:
    void resetText(const juce::String& text) override;
    juce::String getText() const override { return document.getAllContent(); }

    /** The snippet's document (message thread), made when first asked for. */
    static juce::CodeDocument& of(JavascriptProcessor::SnippetDocument& snippet);

    juce::CodeDocument document;
};
} // namespace mivo

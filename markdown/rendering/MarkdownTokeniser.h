#pragma once

#include "markdown/parser/MarkdownParser.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mivo
{
/** Colours the text of "snippet" code blocks: a "{" and the rest of its line are content. */
class MarkdownParser::SnippetTokeniser : public juce::CodeTokeniser
{
public:
    int readNextToken(juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

/** Colours markdown source: headlines, emphasis, inline code, quotes, the YAML header, links
    and table lines. */
class MarkdownTokeniser : public juce::CodeTokeniser
{
public:
    enum Kind
    {
        normal = 0,
        headline,
        highlighted,
        fixed,
        comment,
        metadata,
        link,
        table
    };

    int readNextToken(juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};
} // namespace mivo

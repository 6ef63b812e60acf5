#pragma once

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
/** Lines between two "```" fences: the code, its syntax and its HTML. The interface library
    shows it in a code component (CodeBlock); without that library it is kept as this plain
    block, which shows nothing but copies and exports its code. */
class MarkdownParser::CodeText : public Element
{
public:
    enum SyntaxType
    {
        none = 0,
        cpp,
        javascript,
        javascriptNoLineNumbers,
        javascriptSnippet,
        floatingTile,
        xml,
        snippet,
        scriptContent
    };

    CodeText(MarkdownParser* p, int line, int syntax, const juce::String& code);

    void draw(juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth(float) override { return 0.0f; }
    int getTopMargin() const override { return 20; }
    juce::String getTextToCopy() const override { return code; }
    juce::String generateHtml() const override { return createHtml(syntax, code); }
    void appendHtml(std::string& html) const override;

    static juce::String createHtml(int syntax, const juce::String& text);
    static juce::String createPreCodeHtml(int syntax, const juce::String& text);

    juce::String code;
    int syntax = none;
};
} // namespace mivo

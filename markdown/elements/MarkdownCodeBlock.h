#pragma once

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
class MarkdownCodeComponentBase;

/** Lines between two "```" fences, shown by a code component that the renderer places. */
class MarkdownParser::CodeBlock : public Element
{
public:
    enum SyntaxType
    {
        none = noSyntax,
        cpp = cppSyntax,
        javascript = javascriptSyntax,
        javascriptNoLineNumbers = javascriptNoLineNumbersSyntax,
        javascriptSnippet = javascriptSnippetSyntax,
        floatingTile = floatingTileSyntax,
        xml = xmlSyntax,
        snippet = snippetSyntax,
        scriptContent = scriptContentSyntax
    };

    CodeBlock(MarkdownParser* p, int line, int syntax, const juce::String& code);
    ~CodeBlock() override;

    void draw(juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 20; }
    juce::Component* createComponent(int maxWidth) override;
    void searchInContent(const juce::String& s) override;
    void addImageLinks(juce::Array<MarkdownLinkRecord>& links) override;
    juce::String getTextToCopy() const override { return code; }
    juce::String generateHtml() const override { return createHtml(syntax, code); }
    void appendHtml(std::string& html) const override;

    static juce::String createHtml(int syntax, const juce::String& text);
    static juce::String createPreCodeHtml(int syntax, const juce::String& text);

    std::unique_ptr<MarkdownCodeComponentBase> content;
    juce::String code;
    int syntax = none;

private:
    std::unique_ptr<MarkdownCodeComponentBase> makeComponent() const;
};
} // namespace mivo

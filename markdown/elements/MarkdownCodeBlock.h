#pragma once

#include "markdown/parser/MarkdownCodeText.h"

namespace mivo
{
class MarkdownCodeComponentBase;

/** A code block shown by a code component that the renderer places; its height, search
    results and image links come from that component. */
class MarkdownParser::CodeBlock : public CodeText
{
public:
    CodeBlock(MarkdownParser* p, int line, int syntax, const juce::String& code);
    ~CodeBlock() override;

    float getHeightForWidth(float width) override;
    juce::Component* createComponent(int maxWidth) override;
    void searchInContent(const juce::String& s) override;
    void addImageLinks(juce::Array<MarkdownLinkRecord>& links) override;

    std::unique_ptr<MarkdownCodeComponentBase> content;

private:
    std::unique_ptr<MarkdownCodeComponentBase> makeComponent() const;
};
} // namespace mivo

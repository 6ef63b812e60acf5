#pragma once

#include "markdown/parser/MarkdownHeader.h"
#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
/** The last element of a documentation page: the page's author and modification date, the
    page after it and the discussion. The interface library shows them with "Discussion" and
    "Next" buttons (FooterWithButtons); without it the footer only exports and copies them. */
class MarkdownParser::ContentFooter : public MarkdownParser::Element
{
public:
    struct FooterLinks
    {
        MarkdownLinkRecord current, next, forum;
        juce::String nextTitle;
    };

    ContentFooter(MarkdownParser* p, int line, const MarkdownHeader& header);
    ~ContentFooter() override;

    void draw(juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 30; }
    juce::String getTextToCopy() const override { return metadata.getText(); }
    juce::String generateHtml() const override;
    bool isContentFooter() const override { return true; }

    /** The page after the current one in the database's depth-first order: the first item whose
        page differs from the current one (headlines of the current page are skipped). */
    FooterLinks computeLinks() const;

    /** Two lines of the text font's height. */
    int getButtonHeight() const;

    /** Where "Join Discussion" leads when a page has no discussion of its own. */
    static juce::String forumAddress;

    juce::AttributedString metadata;
    MarkdownHeader header;

    /** Makes the parser end pages with this footer when nothing else is installed. */
    static void install();
};
} // namespace mivo

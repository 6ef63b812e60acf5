#pragma once

#include "markdown/parser/MarkdownHeader.h"
#include "markdown/parser/MarkdownParser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The last element of a documentation page: "Discussion" and "Next" buttons over the page's
    author and modification date. */
class MarkdownParser::ContentFooter : public MarkdownParser::Element
{
public:
    struct FooterLinks
    {
        MarkdownLinkRecord current, next, forum;
        juce::String nextTitle;
    };

    class Content : public juce::Component, public juce::Button::Listener
    {
    public:
        Content(ContentFooter& footer, const FooterLinks& links);

        void resized() override;
        void paint(juce::Graphics& g) override;
        void buttonClicked(juce::Button* b) override;

        juce::TextButton discussionButton { "Discussion" }, nextButton { "Next" };
        FooterLinks links;

    private:
        ContentFooter& footer;
    };

    ContentFooter(MarkdownParser* p, int line, const MarkdownHeader& header);
    ~ContentFooter() override;

    void draw(juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 30; }
    juce::Component* createComponent(int maxWidth) override;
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

    std::unique_ptr<Content> content;
    juce::AttributedString metadata;
    MarkdownHeader header;
};
} // namespace mivo

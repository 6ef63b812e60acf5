/*
 * Declares a footer whose nested Content and content member hide those of the base class, so code
 * working through a ContentFooter pointer sees the base members, while the virtual calls reach
 * this class.
 */
#pragma once

#include "markdown/database/ContentFooter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The page footer with "Discussion" and "Next" buttons over the page's author and date. */
class MarkdownParser::FooterWithButtons : public ContentFooter
{
public:
    class Content : public juce::Component, public juce::Button::Listener
    {
    public:
        Content(FooterWithButtons& footer, const FooterLinks& links);

        void resized() override;
        void paint(juce::Graphics& g) override;
        void buttonClicked(juce::Button* b) override;

        juce::TextButton discussionButton { "Discussion" }, nextButton { "Next" };
        FooterLinks links;

    private:
        // Must outlive the component; it does so because the footer holds it in a unique_ptr.
        FooterWithButtons& footer;
    };

    using ContentFooter::ContentFooter;
    ~FooterWithButtons() override;

    float getHeightForWidth(float width) override;
    juce::Component* createComponent(int maxWidth) override;

    std::unique_ptr<Content> content;
};
} // namespace mivo

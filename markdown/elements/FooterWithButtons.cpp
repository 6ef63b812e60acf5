/*
 * Gives the footer a component of its own, while the links, metadata and button height come from
 * the base class. The virtual createComponent() is the link between the two: the base class calls
 * it when measuring and so reaches the version here. Clicks lead back to the parser or out to the
 * discussion page.
 */
#include "markdown/elements/FooterWithButtons.h"

namespace mivo
{
MarkdownParser::FooterWithButtons::~FooterWithButtons() = default;

float MarkdownParser::FooterWithButtons::getHeightForWidth(float width)
{
    createComponent((int) width);
    // The base class calls createComponent() again, which lands in this class and finds the
    // component already made; its own content pointer stays null on this path.
    return ContentFooter::getHeightForWidth(width);
}

juce::Component* MarkdownParser::FooterWithButtons::createComponent(int maxWidth)
{
    // This is the content member of this class, which hides the base class's member of the same
    // name.
    if (content == nullptr)
        content = std::make_unique<Content>(*this, computeLinks());

    content->setBounds(content->getX(), content->getY(), maxWidth, 4 * getButtonHeight());
    return content.get();
}

MarkdownParser::FooterWithButtons::Content::Content(FooterWithButtons& f, const FooterLinks& l) : links(l), footer(f)
{
    for (auto* b : { &discussionButton, &nextButton })
    {
        addAndMakeVisible(b);
        b->addListener(this);
    }

    discussionButton.setButtonText("Read the discussion");
    // When no following page was found, the title is empty and the link is the current page's own.
    nextButton.setButtonText("Next: " + links.nextTitle);
    nextButton.setEnabled(links.next.getType() != MarkdownLinkRecord::Invalid);
    discussionButton.setEnabled(links.forum.getType() != MarkdownLinkRecord::Invalid);
}

void MarkdownParser::FooterWithButtons::Content::resized()
{
    const auto bh = footer.getButtonHeight();
    const auto w = getWidth(), h = getHeight();
    discussionButton.setBounds(0, 0, w / 4, juce::jmin(h, bh));

    const auto& style = footer.parent->getStyleData();
    const auto font = style.font.withHeight(style.fontSize);
    // Rounding the text width up keeps a fraction of a pixel from cutting the title; the limit
    // leaves the left quarter to the other button.
    const auto nw = juce::jmin(w - w / 4, 3 * bh + (int) std::ceil(font.getStringWidthFloat(links.nextTitle)));
    nextButton.setBounds(w - nw, 0, nw, juce::jmin(h, bh));
}

void MarkdownParser::FooterWithButtons::Content::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha((juce::uint8) 0x1a));
    auto area = getLocalBounds();
    // Has to start from the same button height as resized(), so that the line stays 10 pixels
    // below the buttons.
    area.removeFromTop(footer.getButtonHeight() + 10);
    g.setColour(footer.parent->getStyleData().textColour.withAlpha((juce::uint8) 0x33));
    g.fillRect(area.removeFromTop(2));
    area.removeFromTop(6);
    footer.metadata.draw(g, area.reduced(10).toFloat());
}

void MarkdownParser::FooterWithButtons::Content::buttonClicked(juce::Button* b)
{
    if (b == &nextButton)
    {
        juce::WeakReference<MarkdownParser> parser(footer.parent);
        const auto next = links.next;

        // Nothing in the lambda refers to this component, which may be deleted before the message
        // is delivered.
        juce::MessageManager::callAsync([parser, next]
        {
            if (auto* p = parser.get())
                p->gotoLink(next);
        });
    }
    else if (b == &discussionButton && links.forum.getType() == MarkdownLinkRecord::WebLink)
    {
        MarkdownParser::DefaultLinkResolver(nullptr).linkWasClicked(links.forum);
    }
}
} // namespace mivo

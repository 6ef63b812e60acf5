/*
 * Builds the footer that closes a documentation page, as a live component and as HTML. Both forms
 * take their targets from computeLinks(), which walks the database's flat list from the parser's
 * current page. The component is made on the first request for a height or a component and keeps
 * the links found then, while generateHtml() computes them afresh on each call. Content reaches
 * back into its footer for the style, the button height and the metadata text.
 */
#include "markdown/elements/ContentFooter.h"

#include "markdown/database/MarkdownDatabaseHolder.h"
#include "markdown/parser/Markdown2HtmlConverter.h"

namespace mivo
{
juce::String MarkdownParser::ContentFooter::forumAddress = "https://forum.orvandel-audio.com/";

// The metadata text is put together once, from the header's values at this moment; painting and
// copying both use it.
MarkdownParser::ContentFooter::ContentFooter(MarkdownParser* p, int line, const MarkdownHeader& h)
    : Element(p, line), header(h)
{
    const juce::Colour grey(0xff808080);
    metadata.append("Author: " + header.getFirstKeyValue("author") + "\n", grey);
    metadata.append("Modified: " + header.getFirstKeyValue("modified"), grey);
}

MarkdownParser::ContentFooter::~ContentFooter() = default;

// The font height is cut to a whole number before it is doubled: 17.6 gives 34, not 35.
int MarkdownParser::ContentFooter::getButtonHeight() const
{
    const auto& style = parent->getStyleData();
    return 2 * (int) style.font.withHeight(style.fontSize).getHeight();
}

// Measuring also creates the component or resizes it to this width. The factor 4 must match the
// one in createComponent(), or the space reserved and the component's height differ.
float MarkdownParser::ContentFooter::getHeightForWidth(float width)
{
    createComponent((int) width);
    return (float) (4 * getButtonHeight());
}

MarkdownParser::ContentFooter::FooterLinks MarkdownParser::ContentFooter::computeLinks() const
{
    FooterLinks l;
    // Anchors are stripped so that a jump within a page still counts as that page.
    l.current = parent->getLastLink().withAnchor({});
    // Stays in place when the page isn't in the list or no other page follows it; nextTitle is
    // then empty.
    l.next = l.current;

    auto* holder = parent->getDatabaseHolder();

    if (holder == nullptr)
    {
        l.forum = {};
        return l;
    }

    auto& db = holder->getDatabase();
    const auto& flat = db.getFlatList();
    const auto n = (int) flat.size();

    // Finds the current page, then the first later entry that belongs to another page. With the
    // entries A, A#x, B and A as the current page, k stops at 0, A#x is passed over because it
    // equals A without its anchor, and B becomes the next page.
    for (int k = 0; k < n; ++k)
    {
        if (flat[(size_t) k].link != l.current)
            continue;

        for (int i = k + 1; i < n; ++i)
        {
            const auto candidate = flat[(size_t) i].link.withAnchor({});

            if (candidate != l.current)
            {
                // The link is fetched from the database by its address without the anchor, but the
                // title is that of the list entry itself.
                l.next = db.getLink(candidate.toString(MarkdownLinkRecord::UrlWithAnchor));
                l.nextTitle = flat[(size_t) i].tocString;
                break;
            }
        }

        break;
    }

    l.forum = db.getDiscussionLink(l.current);
    return l;
}

juce::Component* MarkdownParser::ContentFooter::createComponent(int maxWidth)
{
    // Links are computed only here, so later calls just change the size. The position is kept,
    // because whoever places the component sets it.
    if (content == nullptr)
        content = std::make_unique<Content>(*this, computeLinks());

    content->setBounds(content->getX(), content->getY(), maxWidth, 4 * getButtonHeight());
    return content.get();
}

juce::String MarkdownParser::ContentFooter::generateHtml() const
{
    using C = Markdown2HtmlConverter;
    auto l = computeLinks();

    // Unlike the component, which disables its discussion button when there is no forum link, the
    // HTML falls back to the general forum address.
    if (l.forum.getType() == MarkdownLinkRecord::Invalid)
        l.forum = MarkdownLinkRecord(forumAddress, MarkdownLinkRecord::NumTypes);

    // Addresses are escaped as attributes, while titles and header values below are escaped as
    // text, so quotes or angle brackets in them can't break the markup.
    const auto href = [](const MarkdownLinkRecord& r) { return "href=\"" + C::escapeAttribute(r.toString(MarkdownLinkRecord::HtmlPath)) + "\""; };
    const auto left = C::wrapInTag(C::wrapInTag("Join Discussion", "a", href(l.forum)), "span", "class=\"content-footer-left\"");
    const auto right = C::wrapInTag(C::wrapInTag("Next: " + C::escapeText(l.nextTitle), "a", href(l.next)), "span", "class=\"content-footer-right\"");
    const auto meta = C::wrapInTag(C::escapeText(header.getFirstKeyValue("author")) + "<br>" + C::escapeText(header.getFirstKeyValue("modified")) + "<br>",
                                   "p", "class=\"content-footer-metadata\"");
    return C::wrapInTag(left + "\n" + right + "\n" + meta, "div", "class=\"content-footer\"");
}

// The footer owns this component and so outlives it, which is why a plain reference is enough.
MarkdownParser::ContentFooter::Content::Content(ContentFooter& f, const FooterLinks& l) : links(l), footer(f)
{
    for (auto* b : { &discussionButton, &nextButton })
    {
        addAndMakeVisible(b);
        b->addListener(this);
    }

    discussionButton.setButtonText("Read the discussion");
    nextButton.setButtonText("Next: " + links.nextTitle);
    nextButton.setEnabled(links.next.getType() != MarkdownLinkRecord::Invalid);
    discussionButton.setEnabled(links.forum.getType() != MarkdownLinkRecord::Invalid);
}

void MarkdownParser::ContentFooter::Content::resized()
{
    const auto bh = footer.getButtonHeight();
    const auto w = getWidth(), h = getHeight();
    discussionButton.setBounds(0, 0, w / 4, juce::jmin(h, bh));

    const auto& style = footer.parent->getStyleData();
    const auto font = style.font.withHeight(style.fontSize);
    // The next button is as wide as its title plus three button heights, but never enters the
    // quarter kept for the discussion button. With w = 800, bh = 34 and a title 150.2 wide, it
    // gets 102 + 151 = 253 pixels and starts at x = 547; a very long title stops at 600.
    const auto nw = juce::jmin(w - w / 4, 3 * bh + (int) std::ceil(font.getStringWidthFloat(links.nextTitle)));
    nextButton.setBounds(w - nw, 0, nw, juce::jmin(h, bh));
}

void MarkdownParser::ContentFooter::Content::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha((juce::uint8) 0x1a));
    auto area = getLocalBounds();
    // The strips are taken from the top in turn. With a button height of 34, the dividing line
    // covers y = 44 to 46, and the text starts at 62 after the gap of 6 and the inset of 10.
    area.removeFromTop(footer.getButtonHeight() + 10);
    g.setColour(footer.parent->getStyleData().textColour.withAlpha((juce::uint8) 0x33));
    g.fillRect(area.removeFromTop(2));
    area.removeFromTop(6);
    footer.metadata.draw(g, area.reduced(10).toFloat());
}

void MarkdownParser::ContentFooter::Content::buttonClicked(juce::Button* b)
{
    if (b == &nextButton)
    {
        juce::WeakReference<MarkdownParser> parser(footer.parent);
        const auto next = links.next;

        // The jump runs only after this click handler has returned, so it may replace the page
        // that holds the button. The lambda therefore holds a copy of the link and a weak
        // reference, and does nothing if the parser is gone by then.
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

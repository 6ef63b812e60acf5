/*
 * Builds the closing block of a documentation page: two grey metadata lines plus links to the next
 * page and the discussion. install() supplies the factory that creates it, and the constructor
 * takes the metadata from the page header at once. The links are looked up through the parent
 * parser on every computeLinks() call, so they follow the page link and database holder set at
 * that moment.
 */
#include "markdown/database/ContentFooter.h"

#include "markdown/database/MarkdownDatabaseHolder.h"
#include "markdown/parser/Markdown2HtmlConverter.h"

namespace mivo
{
juce::String MarkdownParser::ContentFooter::forumAddress = "https://forum.orvandel-audio.com/";

void MarkdownParser::ContentFooter::install()
{
    // A factory that is already installed stays in place, so repeated calls change nothing.
    if (footerFactory == nullptr)
        footerFactory = [](MarkdownParser* p, int line, const MarkdownHeader& h) -> Element* { return new ContentFooter(p, line, h); };
}

MarkdownParser::ContentFooter::ContentFooter(MarkdownParser* p, int line, const MarkdownHeader& h)
    : Element(p, line), header(h)
{
    const juce::Colour grey(0xff808080);
    metadata.append("Author: " + header.getFirstKeyValue("author") + "\n", grey);
    metadata.append("Modified: " + header.getFirstKeyValue("modified"), grey);
}

MarkdownParser::ContentFooter::~ContentFooter() = default;

int MarkdownParser::ContentFooter::getButtonHeight() const
{
    const auto& style = parent->getStyleData();
    return 2 * (int) style.font.withHeight(style.fontSize).getHeight();
}

float MarkdownParser::ContentFooter::getHeightForWidth(float)
{
    // The given width plays no part: with a font height of 18, a button is 36 high and the footer
    // 144.
    return (float) (4 * getButtonHeight());
}

MarkdownParser::ContentFooter::FooterLinks MarkdownParser::ContentFooter::computeLinks() const
{
    FooterLinks l;
    l.current = parent->getLastLink().withAnchor({});
    // Stays the page itself, with an empty title, for the last page, for a page that is not in the
    // list and without a holder.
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

    for (int k = 0; k < n; ++k)
    {
        if (flat[(size_t) k].link != l.current)
            continue;

        // With the list /a, /a#one, /b and the current page /a, k is 0: i = 1 strips to /a and is
        // skipped, i = 2 gives /b.
        for (int i = k + 1; i < n; ++i)
        {
            const auto candidate = flat[(size_t) i].link.withAnchor({});

            if (candidate != l.current)
            {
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

juce::String MarkdownParser::ContentFooter::generateHtml() const
{
    using C = Markdown2HtmlConverter;
    auto l = computeLinks();

    if (l.forum.getType() == MarkdownLinkRecord::Invalid)
        l.forum = MarkdownLinkRecord(forumAddress, MarkdownLinkRecord::NumTypes);

    const auto href = [](const MarkdownLinkRecord& r) { return "href=\"" + C::escapeAttribute(r.toString(MarkdownLinkRecord::HtmlPath)) + "\""; };
    const auto left = C::wrapInTag(C::wrapInTag("Join Discussion", "a", href(l.forum)), "span", "class=\"content-footer-left\"");
    const auto right = C::wrapInTag(C::wrapInTag("Next: " + C::escapeText(l.nextTitle), "a", href(l.next)), "span", "class=\"content-footer-right\"");
    // Author and date are escaped before the line breaks are joined on, so the breaks stay tags
    // while the header text shows literally.
    const auto meta = C::wrapInTag(C::escapeText(header.getFirstKeyValue("author")) + "<br>" + C::escapeText(header.getFirstKeyValue("modified")) + "<br>",
                                   "p", "class=\"content-footer-metadata\"");
    return C::wrapInTag(left + "\n" + right + "\n" + meta, "div", "class=\"content-footer\"");
}
} // namespace mivo

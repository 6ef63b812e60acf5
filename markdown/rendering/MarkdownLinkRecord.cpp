/*
 * Splits a link's text into url, anchor and extra text and derives its type, testing the special
 * forms first: empty, anchor, web link, icon. What is left is normalised as a path and typed by
 * image extension or by a look at the disk below the root. The static helpers build on each other,
 * from cleaning a name up to a path with a leading slash.
 */
#include "markdown/rendering/MarkdownLinkRecord.h"

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
MarkdownLinkRecord::MarkdownLinkRecord(const juce::File& r, const juce::String& u) : root(r), sourceUrl(u)
{
    if (u.isEmpty())
    {
        type = Invalid;
        return;
    }

    if (u.startsWith("#"))
    {
        anchor = u;
        type = Anchor;
        return;
    }

    if (u.startsWith("http"))
    {
        const auto protocol = u.containsChar(':') ? u.upToFirstOccurrenceOf(":", true, true) : u;
        const auto rest = u.fromFirstOccurrenceOf(protocol, false, true);
        url = protocol + rest.upToFirstOccurrenceOf(":", false, false);
        extraText = rest.fromFirstOccurrenceOf(":", false, false);
        type = WebLink;
        return;
    }

    if (u.startsWith("/images/icon_"))
    {
        url = normaliseUrlPath(u.upToFirstOccurrenceOf(":", false, false));
        extraText = u.fromFirstOccurrenceOf(":", false, false);
        type = IconImage;
        return;
    }

    // A path already in normal form such as "/guide/intro#setup:-0.5" gives the url
    // "/guide/intro", the anchor "#setup" and the extra text "-0.5".
    extraText = u.fromFirstOccurrenceOf(":", false, false);
    const auto p = normaliseUrlPath(u.upToFirstOccurrenceOf(":", false, false));
    anchor = p.containsChar('#') ? p.fromFirstOccurrenceOf("#", true, false) : juce::String();
    url = normaliseUrlPath(p.upToFirstOccurrenceOf("#", false, false));

    if (sourceUrl.contains(".svg"))
        type = SvgImage;
    else if (hasImageExtension(url))
        type = BitmapImage;
    else if (! root.isDirectory())
        type = UnresolvedPage;
    else
    {
        // The leading slash is dropped because getChildFile() would take the path as absolute and
        // ignore the root.
        const auto f = root.getChildFile(url.substring(1));
        // A directory wins over a page of the same name; "/guide/intro" also finds
        // "guide/intro.md".
        type = f.isDirectory() ? Directory : (f.withFileExtension("md").existsAsFile() || f.existsAsFile() ? PageFile : UnresolvedPage);
    }
}

MarkdownLinkRecord::MarkdownLinkRecord(const juce::String& u, Type t) : MarkdownLinkRecord(juce::File(), u)
{
    if (t != NumTypes)
        type = t;
}

juce::String MarkdownLinkRecord::toString(TextForm form) const
{
    switch (form)
    {
        case FullUrl: return url + anchor + (extraText.isNotEmpty() ? ":" + extraText : juce::String());
        case UrlWithAnchor: return url + anchor;
        case LastSegment: return url.containsChar('/') ? url.fromLastOccurrenceOf("/", false, false) : url;
        case UrlOnly: return url;
        case UrlSubPath: return juce::URL(url).getSubPath(false);
        case AnchorWithHash: return anchor;
        case AnchorText: return anchor.substring(1);
    }

    return {};
}

void MarkdownLinkRecord::applySizeToWidth(float& width) const
{
    if (extraText.isEmpty())
        return;

    // For a width of 400, "64px" gives 64 and "-0.5" gives 200. Text without a number reads as 0
    // and changes nothing, and jmin keeps a size from widening.
    const auto size = extraText.trim().getFloatValue();

    if (size > 0.0f)
        width = juce::jmin(width, size);
    else if (size < 0.0f)
        width = juce::jmin(width, -size * width);
}

juce::String MarkdownLinkRecord::getSanitizedUrl(const juce::String& u)
{
    // Web links are caught here because normaliseUrlPath() would put a slash before them.
    return u.startsWith("http") ? u : normaliseUrlPath(u);
}

juce::String MarkdownLinkRecord::sanitizeLinkName(const juce::String& text)
{
    // Digits and blanks go only from the start of the text: "01 Intro (new)" becomes "Intro new",
    // while "/01 Intro" keeps its number.
    return text.replaceCharacter('\\', '/').trimCharactersAtStart("01234567890 ").removeCharacters("()[]");
}

juce::String MarkdownLinkRecord::normaliseName(const juce::String& text)
{
    return text.startsWith("http") ? text : MarkdownParser::makeLinkAnchor(sanitizeLinkName(text));
}

juce::String MarkdownLinkRecord::normaliseUrlPath(const juce::String& text)
{
    const auto n = normaliseName(text);
    return n.startsWith("/") ? n : "/" + n;
}

bool MarkdownLinkRecord::hasImageExtension(const juce::String& text)
{
    for (auto* e : { ".jpg", ".JPG", ".gif", ".GIF", ".png", ".PNG" })
        if (text.endsWith(e))
            return true;

    return false;
}
} // namespace mivo

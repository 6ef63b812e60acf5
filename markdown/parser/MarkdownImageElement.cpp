/*
 * Shows one image and writes it as HTML. Measuring for a width fetches the image from the parser
 * and keeps it for draw, which paints nothing before that. The HTML path needs no image: it works
 * from the link and the size in its extra text.
 */
#include "markdown/parser/MarkdownImageElement.h"

#include "markdown/parser/Markdown2HtmlConverter.h"

namespace mivo
{
MarkdownParser::ImageElement::ImageElement(MarkdownParser* p, int line, const juce::String& name, const juce::String& url)
    : Element(p, line), imageName(name), imageURL(juce::File(), url)
{
    // The image is the element's single link, so it has index 0, the number in the {LINK0} mark
    // that appendHtml writes.
    hyperLinks.clearQuick();
    HyperLink h;
    h.valid = true;
    h.url = imageURL;
    h.displayString = imageName;
    hyperLinks.add(h);
    hyperLinks.minimiseStorageOverheads();
}

MarkdownParser::ImageElement::~ImageElement() = default;

float MarkdownParser::ImageElement::getHeightForWidth(float width)
{
    if (imageURL.toString(MarkdownLinkRecord::LastSegment).endsWith("gif"))
        isGif = true;

    const float extra = isGif ? 50.0f : 0.0f;

    // An image is kept while the width stays the same. When none was found, img stays invalid and
    // the parent is asked again on each call.
    if (img.isValid() && width == cachedWidth)
        return (float) img.getHeight() + extra;

    cachedWidth = width;
    img = parent->resolveImage(imageURL, width);
    return img.isValid() ? (float) img.getHeight() + extra : 0.0f;
}

void MarkdownParser::ImageElement::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setOpacity(1.0f);

    if (img.isValid())
        g.drawImageAt(img, (int) area.getX(), (int) area.getY() - 15);
}

juce::String MarkdownParser::ImageElement::generateHtml() const
{
    std::string html;
    appendHtml(html);
    return Markdown2HtmlConverter::toHtmlString(html);
}

void MarkdownParser::ImageElement::appendHtml(std::string& html) const
{
    float limit = 2000.0f;
    const auto& extra = imageURL.getExtraText();

    if (extra.isNotEmpty())
    {
        const auto s = parseSizeValue(extra);
        auto w = (float) s;

        // A share is taken of 2000 pixels: "50%" is read as -0.5 and gives a limit of 1000,
        // written as "max-width:1000px;".
        if (s <= 0.0)
            w = -w * 2000.0f;

        limit = juce::jmin(w, 2000.0f);
    }

    html += "<img ";

    // A limit of 2000 stands for no limit, so no style is written for it.
    if (limit != 2000.0f)
    {
        html += "style=\"max-width:";
        html += std::to_string(limit <= 1.0f ? juce::roundToInt(limit * 100.0f) : juce::roundToInt(limit));
        html += limit <= 1.0f ? "%;\" " : "px;\" ";
    }

    html += "src=\"{LINK0}\"></img>\n";
}
} // namespace mivo

// Input: mode byte (bit 0: a renderer laid out at width 1 + the second byte and drawn, bit 1: the
// text given through the constructor, so carriage returns stay), then a markdown page as the
// documentation, help texts and script markdown objects pass it. Every element is measured,
// searched, copied and written as HTML.

#include "FuzzSupport.h"

#include "markdown/elements/MarkdownElements.h"
#include "markdown/rendering/MarkdownRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    if (size < 2)
        return 0;

    const auto mode = data[0];
    const auto width = 1.0f + (float) data[1] * 4.0f;
    const auto text = toText(data + 2, size - 2);

    MarkdownRenderer r(mode & 2 ? text : juce::String());

    if (mode & 2)
        r.parse();
    else
        r.setText(text);

    r.getHeader();

    for (int i = 0; i < r.getNumElements(); ++i)
    {
        auto* e = r.getElement(i);
        e->getTextToCopy();
        e->generateHtmlWithLinks({});
    }

    if (mode & 1)
    {
        const auto h = r.getHeightForWidth(width);
        juce::Image image(juce::Image::ARGB, (int) width, juce::jlimit(1, 512, (int) h), true);
        juce::Graphics g(image);
        r.draw(g, { 0.0f, 0.0f, width, h });
        r.findSearchHits("ab");
        r.markSelection({ 0.0f, 0.0f, width, h });
        r.getSelectedText();
        r.getLineNumberForY(h * 0.5f);
        r.getYPositionForLine(3);
        r.getHyperLinkForPosition({ width * 0.5f, h * 0.5f }, { 0.0f, 0.0f, width, h });
    }

    return 0;
}

#include "markdown/database/FileBasedImageProvider.h"
#include "pools/PoolItemLoaders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace mivo
{
namespace
{
juce::Image renderSvg(const juce::XmlElement& svg, float width)
{
    auto drawable = juce::Drawable::createFromSVG(svg);

    if (drawable == nullptr)
        return {};

    const auto side = juce::jlimit(10.0f, (float) PoolHelpers::maxImageSide, width);
    const auto bounds = drawable->getOutlineAsPath().getBounds();

    if (! (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f) || ! std::isfinite(bounds.getWidth()) || ! std::isfinite(bounds.getHeight()))
        return {};

    // A drawing's proportions come from its file: a hair-thin one would ask for an image of
    // billions of pixels, so the same limits hold as for decoded images.
    const auto ratio = (double) bounds.getHeight() / (double) bounds.getWidth();
    const auto h = ratio * (double) side;

    if (! (h < (double) PoolHelpers::maxImageSide) || h * (double) side > (double) PoolHelpers::maxImagePixels)
        return {};

    juce::Image img(juce::Image::ARGB, (int) side, juce::jmax(1, (int) h), true);
    juce::Graphics g(img);
    drawable->drawWithin(g, { 0.0f, 0.0f, side, (float) h }, juce::RectanglePlacement::centred, 1.0f);
    return img;
}

// The image providers decode files; drawing an SVG takes JUCE's drawables, which live here.
const bool svgRendererInstalled = []
{
    MarkdownParser::FileBasedImageProvider::svgRenderer = &renderSvg;
    return true;
}();
} // namespace
} // namespace mivo

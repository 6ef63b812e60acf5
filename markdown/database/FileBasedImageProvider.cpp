#include "FileBasedImageProvider.h"

#include "DocumentationCacheWriter.h"

namespace mivo
{
void MarkdownParser::FileBasedImageProvider::limitWidth(const MarkdownLinkRecord& link, float& width)
{
    link.applySizeToWidth(width);
}

juce::Image MarkdownParser::FileBasedImageProvider::resizeImageToFit(const juce::Image& image, float width)
{
    if (width == 0.0f)
        return {};

    if (image.isValid() && image.getWidth() >= (int) width)
    {
        const auto ratio = (float) image.getWidth() / width;
        return image.rescaled(juce::jmax(10, (int) width), juce::jmax(10, (int) ((float) image.getHeight() / ratio)));
    }

    return image;
}

juce::Image MarkdownParser::FileBasedImageProvider::createImageFromSvg(juce::Drawable* drawable, float width)
{
    if (drawable == nullptr)
        return {};

    const auto side = juce::jmax(width, 10.0f);
    const auto bounds = drawable->getOutlineAsPath().getBounds();

    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return {};

    const auto ratio = bounds.getHeight() / bounds.getWidth();
    const auto h = juce::jmax(1, (int) (ratio * side));
    juce::Image img(juce::Image::ARGB, (int) side, h, true);
    juce::Graphics g(img);
    drawable->drawWithin(g, { 0.0f, 0.0f, side, ratio * side }, juce::RectanglePlacement::centred, 1.0f);
    return img;
}

juce::Image MarkdownParser::FileBasedImageProvider::loadCachedImage(const juce::File& f)
{
    const auto hash = f.hashCode64();
    auto img = juce::ImageCache::getFromHashCode(hash);

    if (! img.isValid())
    {
        img = juce::ImageFileFormat::loadFrom(f);

        if (img.isValid())
            juce::ImageCache::addImageToCache(img, hash);
    }

    return img;
}

juce::Image MarkdownParser::FileBasedImageProvider::getImage(const MarkdownLinkRecord& link, float width)
{
    limitWidth(link, width);

    if (! link.fileExists(rootFolder) && ! link.toFile(MarkdownLinkRecord::ImageFile, rootFolder).existsAsFile())
        return {};

    const auto f = DocumentationCacheWriter::fileInside(rootFolder, link.toFile(MarkdownLinkRecord::ImageFile, rootFolder));

    if (! f.existsAsFile())
        return {};

    if (link.getType() == MarkdownLinkRecord::SvgImage)
    {
        auto xml = juce::parseXML(f);

        if (xml == nullptr || ! xml->hasTagName("svg"))
            return {};

        auto drawable = juce::Drawable::createFromSVG(*xml);
        return createImageFromSvg(drawable.get(), width);
    }

    return resizeImageToFit(loadCachedImage(f), width);
}
} // namespace mivo

/*
 * Loads the images that Markdown links name from files below a root folder and fits them to a
 * width. getImage applies the link's size hint, resolves the file and then splits by type: an SVG
 * is parsed and drawn by the installed renderer, a bitmap comes from the image cache or the
 * decoder and is shrunk. Failures along the way give a null image. The renderer pointer and JUCE's
 * image cache are shared by all providers.
 */
#include "FileBasedImageProvider.h"

#include "DocumentationCacheWriter.h"
#include "pools/PoolItemLoaders.h"
#include "toolkit/text/CheckedText.h"

#include <cmath>

namespace mivo
{
void MarkdownParser::FileBasedImageProvider::limitWidth(const MarkdownLinkRecord& link, float& width)
{
    link.applySizeToWidth(width);
}

juce::Image MarkdownParser::FileBasedImageProvider::resizeImageToFit(const juce::Image& image, float width)
{
    // Has to come before the division below.
    if (width == 0.0f)
        return {};

    if (image.isValid() && image.getWidth() >= (int) width)
    {
        // An 800 x 400 image at width 200 has the ratio 4 and becomes 200 x 100. At 800 x 20 the
        // height would be 5 and is raised to 10.
        const auto ratio = (float) image.getWidth() / width;
        return image.rescaled(juce::jmax(10, (int) width), juce::jmax(10, (int) ((float) image.getHeight() / ratio)));
    }

    return image;
}

MarkdownParser::FileBasedImageProvider::SvgRenderer MarkdownParser::FileBasedImageProvider::svgRenderer = nullptr;

juce::Image MarkdownParser::FileBasedImageProvider::createImageFromSvg(const juce::XmlElement* svg, float width)
{
    // A null document is an expected input: getImage passes on whatever parseSvgFile returned.
    if (svg == nullptr || ! std::isfinite(width) || svgRenderer == nullptr)
        return {};

    return svgRenderer(*svg, width);
}

juce::Image MarkdownParser::FileBasedImageProvider::decodeImageFile(const juce::File& f)
{
    const auto size = f.getSize();

    if (! f.existsAsFile() || size <= 0 || (juce::uint64) size > (juce::uint64) maxFileBytes)
        return {};

    juce::MemoryBlock bytes;

    // Tested again on the loaded bytes, since the file may have grown after its size was read.
    if (! f.loadFileAsData(bytes) || bytes.getSize() > maxFileBytes)
        return {};

    // The stream reads from the block without copying it, so the block has to outlive the
    // decoding.
    juce::MemoryInputStream in(bytes, false);
    return PoolHelpers::decodeImageChecked(in);
}

std::unique_ptr<juce::XmlElement> MarkdownParser::FileBasedImageProvider::parseSvg(const void* data, size_t numBytes)
{
    // The size cap also keeps the cast to int below in range.
    if (data == nullptr || numBytes == 0 || numBytes > maxFileBytes || ! CheckedText::isValidUTF8(data, numBytes))
        return {};

    std::unique_ptr<juce::XmlElement> xml;

    // The document is looked at only after parsing succeeded, as the pointer may be null
    // otherwise.
    if (CheckedText::parseXml(juce::String::fromUTF8(static_cast<const char*>(data), (int) numBytes), xml).failed()
        || ! xml->hasTagName("svg"))
        return {};

    return xml;
}

std::unique_ptr<juce::XmlElement> MarkdownParser::FileBasedImageProvider::parseSvgFile(const juce::File& f)
{
    juce::String text;

    if (CheckedText::readTextFile(f, text, maxFileBytes).failed())
        return {};

    std::unique_ptr<juce::XmlElement> xml;

    if (CheckedText::parseXml(text, xml).failed() || ! xml->hasTagName("svg"))
        return {};

    return xml;
}

juce::Image MarkdownParser::FileBasedImageProvider::loadCachedImage(const juce::File& f)
{
    // The hash comes from the file's path and not from its bytes, so there is one cache entry per
    // path.
    const auto hash = f.hashCode64();
    auto img = juce::ImageCache::getFromHashCode(hash);

    if (! img.isValid())
    {
        img = decodeImageFile(f);

        // The image is cached at full size, so requests for different widths share it. A failed
        // decode isn't stored and runs again at the next request.
        if (img.isValid())
            juce::ImageCache::addImageToCache(img, hash);
    }

    return img;
}

juce::Image MarkdownParser::FileBasedImageProvider::getImage(const MarkdownLinkRecord& link, float width)
{
    // Comes first because both the SVG and the bitmap branch use the limited width.
    limitWidth(link, width);

    if (! link.fileExists(rootFolder) && ! link.toFile(MarkdownLinkRecord::ImageFile, rootFolder).existsAsFile())
        return {};

    const auto f = DocumentationCacheWriter::fileInside(rootFolder, link.toFile(MarkdownLinkRecord::ImageFile, rootFolder));

    if (! f.existsAsFile())
        return {};

    if (link.getType() == MarkdownLinkRecord::SvgImage)
    {
        auto svg = parseSvgFile(f);
        return createImageFromSvg(svg.get(), width);
    }

    return resizeImageToFit(loadCachedImage(f), width);
}
} // namespace mivo

#pragma once

#include <memory>

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
/** Images and SVG drawings from files below a root folder. */
class MarkdownParser::FileBasedImageProvider : public MarkdownParser::ImageProvider
{
public:
    FileBasedImageProvider(MarkdownParser* p, const juce::File& root) : ImageProvider(p), rootFolder(root) {}

    juce::Image getImage(const MarkdownLinkRecord& link, float width) override;
    ImageProvider* clone(MarkdownParser* p) const override { return new FileBasedImageProvider(p, rootFolder); }
    juce::Identifier getId() const override { return "FileBasedImageProvider"; }
    int getPriority() const override { return 1; }

    /** Shrunk to the width keeping its proportions (never under 10 pixels); never enlarged; null at width 0. */
    static juce::Image resizeImageToFit(const juce::Image& image, float width);

    /** The SVG document drawn at the width (at least 10 pixels) with its proportions; null when
        it has no area, its image would pass the pools' size limits or no renderer is installed. */
    static juce::Image createImageFromSvg(const juce::XmlElement* svg, float width);

    /** Draws an SVG document at a width. Drawings are the interface library's, which installs
        this when it loads; without it SVG images stay empty. */
    using SvgRenderer = juce::Image (*)(const juce::XmlElement& svg, float width);
    static SvgRenderer svgRenderer;

    /** Largest image file or SVG text read, in bytes. */
    static constexpr size_t maxFileBytes = 64 * 1024 * 1024;

    /** A PNG, JPEG or GIF file decoded by the pools' checked decoders (JUCE's own crash on broken
        files); null for anything else. */
    static juce::Image decodeImageFile(const juce::File& f);

    /** SVG bytes from outside: UTF-8 text through the checked XML entry; null for anything that
        is no SVG document. */
    static std::unique_ptr<juce::XmlElement> parseSvg(const void* data, size_t numBytes);
    static std::unique_ptr<juce::XmlElement> parseSvgFile(const juce::File& f);

    /** decodeImageFile through the process's image cache, keyed by the file's hash. */
    static juce::Image loadCachedImage(const juce::File& f);

    /** The link's size hint applied to an available width. */
    static void limitWidth(const MarkdownLinkRecord& link, float& width);

private:
    juce::File rootFolder;
};
} // namespace mivo

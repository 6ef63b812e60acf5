#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
    static juce::Image createImageFromSvg(juce::Drawable* drawable, float width);

    /** Through the process's image cache, keyed by the file's hash. */
    static juce::Image loadCachedImage(const juce::File& f);

    /** The link's size hint applied to an available width. */
    static void limitWidth(const MarkdownLinkRecord& link, float& width);

private:
    juce::File rootFolder;
};
} // namespace mivo

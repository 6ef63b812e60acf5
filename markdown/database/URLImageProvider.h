#pragma once

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
/** Web images, downloaded once into a cache folder. A cached file is named by a hash of the whole
    address (no part of the address becomes a path) and appears only after a complete download. */
class MarkdownParser::URLImageProvider : public MarkdownParser::ImageProvider
{
public:
    URLImageProvider(const juce::File& cacheFolder, MarkdownParser* p);

    juce::Image getImage(const MarkdownLinkRecord& link, float width) override;
    ImageProvider* clone(MarkdownParser* p) const override { return new URLImageProvider(imageDirectory, p); }
    juce::Identifier getId() const override { return "URLImageProvider"; }
    int getPriority() const override { return 3; }

    juce::File getCacheFile(const MarkdownLinkRecord& link) const;
    static juce::String getDownloadAddress(const MarkdownLinkRecord& link);

    /** How long a download may take before the image is given up. */
    static constexpr int timeoutMs = 5000;

private:
    juce::File imageDirectory;
};
} // namespace mivo

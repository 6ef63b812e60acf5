// Input: mode byte, then the bytes of an image as the documentation's image providers get them.
// Bit 0: the link names an SVG drawing instead of a PNG, JPEG or GIF image. Bits 1-2: the provider:
// 0 a file below the documentation folder, 1 a web image already in the download cache, 2 an entry
// of a downloaded "images.dat". Each is asked for the image at a fixed width.

#include "FuzzSupport.h"

#include "markdown/database/DatabaseCrawler.h"
#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/FileBasedImageProvider.h"
#include "markdown/database/URLImageProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    const bool svg = (input.mode & 1) != 0;
    const auto provider = (input.mode >> 1) & 3;
    const juce::String name = svg ? "a.svg" : "a.png";
    constexpr float width = 300.0f;

    ScopedRunFolder run;
    const auto root = run.folder.getChildFile("doc");
    root.getChildFile("images").createDirectory();

    // The process's image cache keys files by their path: an older input's image must not answer.
    juce::ImageCache::releaseUnusedImages();

    if (provider == 0)
    {
        writeFile(root.getChildFile("images/" + name), input.data, input.size);
        MarkdownParser::FileBasedImageProvider p(nullptr, root);
        p.getImage(MarkdownLinkRecord(root, "/images/" + name), width);
    }
    else if (provider == 1)
    {
        const auto cache = run.folder.getChildFile("web");
        MarkdownParser::URLImageProvider p(cache, nullptr);
        const MarkdownLinkRecord link("https://localhost/images/" + name, MarkdownLinkRecord::NumTypes);
        writeFile(p.getCacheFile(link), input.data, input.size);
        p.getImage(link, width);
    }
    else if (provider == 2)
    {
        juce::ValueTree images("Images"), image("Image");
        image.setProperty("URL", "/images/" + name, nullptr);
        image.setProperty("Data", juce::var(juce::MemoryBlock(input.data, input.size)), nullptr);
        images.appendChild(image, nullptr);

        juce::MemoryBlock file;

        if (DocumentationCacheFile::writeTree(images, file).wasOk())
        {
            root.getChildFile(DocumentationCacheFile::imageFileName).replaceWithData(file.getData(), file.getSize());
            DatabaseCrawler::Provider p(root, nullptr);
            p.getImage(MarkdownLinkRecord(root, "/images/" + name), width);
        }
    }

    juce::ImageCache::releaseUnusedImages();
    return 0;
}

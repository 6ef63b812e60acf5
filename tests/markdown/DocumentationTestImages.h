#pragma once

#include "markdown/database/DocumentationCacheFile.h"

#include <initializer_list>
#include <utility>

namespace mivo::test
{
/** Writes the downloaded-images file of a documentation cache into the folder, one entry per
    URL and its bytes. False when the file could not be made. */
inline bool writeImageCache(const juce::File& folder, std::initializer_list<std::pair<juce::String, juce::MemoryBlock>> entries)
{
    juce::ValueTree images("Images");

    for (const auto& [url, data] : entries)
    {
        juce::ValueTree image("Image");
        image.setProperty("URL", url, nullptr);
        image.setProperty("Data", juce::var(data), nullptr);
        images.appendChild(image, nullptr);
    }

    juce::MemoryBlock cacheFile;

    if (DocumentationCacheFile::writeTree(images, cacheFile).failed())
        return false;

    return folder.getChildFile(DocumentationCacheFile::imageFileName).replaceWithData(cacheFile.getData(), cacheFile.getSize());
}
} // namespace mivo::test

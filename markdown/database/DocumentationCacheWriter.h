#pragma once

#include "MarkdownDataBase.h"

namespace mivo
{
/** Builds and writes "content.dat" (the item tree with the text of every page) and "images.dat"
    (every image the pages show) from a database made from a folder of pages. Only files inside
    the source folder are read, and only the two files inside the target folder are written. */
struct DocumentationCacheWriter
{
    using Logger = std::function<void(const juce::String&)>;

    static juce::ValueTree createContentTree(MarkdownDataBase& database, const juce::File& sourceRoot, const Logger& log);
    static juce::ValueTree createImageTree(const juce::ValueTree& contentTree, const juce::File& sourceRoot, const Logger& log);

    /** The updater's "Create Content cache" and "Create Image cache" steps. */
    static juce::Result writeContentCache(MarkdownDataBase& database, const juce::File& sourceRoot,
                                          const juce::File& targetFolder, const Logger& log);
    static juce::Result writeImageCache(MarkdownDataBase& database, const juce::File& sourceRoot,
                                        const juce::File& targetFolder, const Logger& log);

    /** The file at the path when it lies inside the folder; none otherwise. */
    static juce::File fileInside(const juce::File& folder, const juce::File& f);

    /** A documentation file's text: UTF-8 (or UTF-16 with its mark) as it is, any other byte
        replaced, since a page with broken bytes would make every later reader of its text run
        past the end. Empty for a missing file or one above the size cap. */
    static juce::String readText(const juce::File& f);
};
} // namespace mivo

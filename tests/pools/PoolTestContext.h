/*
 * Answers a PoolReference's questions about folders and expansions from a temporary root instead
 * of a running application. Product, expansion and audio folders are derived from that root on
 * each call, while installed expansions come from a map that install() fills, so a test has to
 * install an expansion before it uses its wildcard.
 */
#pragma once

#include "pools/PoolReference.h"

#include <map>

namespace mivo::test
{
/** Product and expansion folders below one temporary root. */
struct PoolTestContext : public PoolReferenceContext
{
    explicit PoolTestContext(const juce::File& rootFolder) : root(rootFolder)
    {
        getProductSubDirectory(SubDirectoryType::Samples).createDirectory();
        expansions().createDirectory();
    }

    juce::File product() const { return root.getChildFile("Product"); }
    juce::File expansions() const { return root.getChildFile("Expansions"); }

    juce::File getProductSubDirectory(SubDirectoryType type) const override
    {
        return product().getChildFile(getSubDirectoryName(type));
    }

    juce::File getAudioFileDirectory() const override
    {
        auto f = root.getChildFile("AppData/AudioFiles");
        f.createDirectory();
        return f;
    }

    bool areExpansionsEnabled() const override { return expansionsEnabled; }
    juce::File getExpansionFolder() const override { return expansions(); }

    // Looks up the name between "::" and "}" and ignores what follows. With "Strings" installed,
    // "{EXP::Strings}Loops/a.wav" as AudioFiles gives the AudioFiles folder of that expansion; the
    // caller has to append "Loops/a.wav".
    std::optional<juce::File> getExpansionSubDirectoryForWildcard(const juce::String& text,
                                                                  SubDirectoryType type) const override
    {
        if (!expansionsEnabled || !text.startsWith(PoolReference::expansionWildcardStart))
            return std::nullopt;

        auto name = text.fromFirstOccurrenceOf("::", false, false).upToFirstOccurrenceOf("}", false, false);
        auto it = installed.find(name);

        if (it == installed.end())
            return std::nullopt;

        return it->second.getChildFile(getSubDirectoryName(type));
    }

    // Searches the map by folder, the reverse of the wildcard lookup. An expansion that was never
    // installed gives nullopt, even if its folder exists.
    std::optional<juce::String> getInstalledExpansionName(const juce::File& expansionRoot) const override
    {
        for (auto& [name, folder] : installed)
            if (folder == expansionRoot)
                return name;

        return std::nullopt;
    }

    // The name and the folder may differ, and wildcards go by the name. Installing a name again
    // replaces its folder.
    void install(const juce::String& name, const juce::String& folderName)
    {
        auto folder = expansions().getChildFile(folderName);
        folder.createDirectory();
        installed[name] = folder;
    }

    juce::File root;
    bool expansionsEnabled = true;
    std::map<juce::String, juce::File> installed;
};
} // namespace mivo::test

#pragma once

#include "MarkdownDataBase.h"

namespace mivo
{
/** Walks a folder of pages: each folder is an item described by its "Readme.md", whose headlines
    become the folder's first children; every other page is an item with one child per headline. */
class MarkdownDataBase::DirectoryItemGenerator : public MarkdownDataBase::ItemGeneratorBase
{
public:
    DirectoryItemGenerator(const juce::File& folder, juce::Colour c);

    Item createRootItem(MarkdownDataBase& database) override;
    void addFileRecursive(Item& item, const juce::File& file);

    static void createPageItem(const juce::File& root, Item& item, const juce::File& markdownFile, juce::Colour c);

    juce::File startDirectory;
};
} // namespace mivo

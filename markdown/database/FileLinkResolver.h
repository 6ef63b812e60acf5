#pragma once

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
/** Answers page links with the text of the page file below a root folder. */
class MarkdownParser::FileLinkResolver : public MarkdownParser::LinkResolver
{
public:
    explicit FileLinkResolver(const juce::File& root) : rootFolder(root) {}

    juce::String getContent(const MarkdownLinkRecord& link) override;
    LinkResolver* clone(MarkdownParser*) const override { return new FileLinkResolver(rootFolder); }
    juce::Identifier getId() const override { return "FileLinkResolver"; }
    int getPriority() const override { return 1; }

    /** The page file behind the link, when it lies inside the root folder. */
    juce::File getFileToEdit(const MarkdownLinkRecord& link) override;

private:
    juce::File rootFolder;
};

/** Answers a folder link with its readme, or a list of links to what the folder holds. */
class MarkdownParser::FolderTocCreator : public MarkdownParser::LinkResolver
{
public:
    explicit FolderTocCreator(const juce::File& root) : rootFolder(root) {}

    juce::String getContent(const MarkdownLinkRecord& link) override;
    LinkResolver* clone(MarkdownParser*) const override { return new FolderTocCreator(rootFolder); }
    juce::Identifier getId() const override { return "FolderTocCreator"; }
    int getPriority() const override { return 1; }

private:
    juce::File rootFolder;
};
} // namespace mivo

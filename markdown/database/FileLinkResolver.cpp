/*
 * Answers Markdown links with text from files below a root folder. FileLinkResolver returns the
 * text of a page file. FolderTocCreator handles folder links, preferring the folder's readme and
 * otherwise writing a Markdown list of its entries. An empty string means that the resolver has no
 * answer.
 */
#include "FileLinkResolver.h"

#include "DocumentationCacheWriter.h"

#include <algorithm>

namespace mivo
{
juce::String MarkdownParser::FileLinkResolver::getContent(const MarkdownLinkRecord& link)
{
    // Uses the file lookup as a gate: a link without a page file inside the root gets no text.
    if (getFileToEdit(link) == juce::File())
        return {};

    return link.toString(MarkdownLinkRecord::FileText, rootFolder);
}

juce::File MarkdownParser::FileLinkResolver::getFileToEdit(const MarkdownLinkRecord& link)
{
    if (! link.fileExists(rootFolder))
        return {};

    return DocumentationCacheWriter::fileInside(rootFolder, link.toFile(MarkdownLinkRecord::PageContent, rootFolder));
}

juce::String MarkdownParser::FolderTocCreator::getContent(const MarkdownLinkRecord& link)
{
    if (link.getType() != MarkdownLinkRecord::Directory)
        return {};

    // A readme that fileInside refuses isn't read; the code goes on to list the folder.
    if (const auto readme = link.toFile(MarkdownLinkRecord::PageContent, rootFolder);
        readme.existsAsFile() && DocumentationCacheWriter::fileInside(rootFolder, readme) != juce::File())
        return DocumentationCacheWriter::readText(readme);

    const auto folder = link.toFile(MarkdownLinkRecord::RawPath, rootFolder);

    // The root needs its own test because isAChildOf is false for the folder itself.
    if (! folder.isDirectory() || (folder != rootFolder && ! folder.isAChildOf(rootFolder)))
        return {};

    juce::String s = "## Content of " + link.getTitleCaseName() + "  \n";

    auto entries = folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*");
    // Ignores case, so "alpha" is listed before "Zeta".
    std::sort(entries.begin(), entries.end(), [](const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
    });

    for (const auto& entry : entries)
    {
        // Compares the name without its extension, so "README.txt" is skipped as well.
        if (entry.getFileNameWithoutExtension().toLowerCase() == "readme")
            continue;

        const MarkdownLinkRecord child(link.getRoot(), entry.getRelativePathFrom(rootFolder));
        // Two spaces before the newline are a Markdown line break, which puts each link on a line
        // of its own.
        s << child.toString(MarkdownLinkRecord::MarkdownLinkText) << "  \n";
    }

    return s;
}
} // namespace mivo

/*
 * Turns a folder of Markdown pages into a tree of database items. createRootItem fetches the
 * database's root folder and starts the walk; addFileRecursive calls itself for what a folder
 * holds and hands page files to createPageItem, which parses one page and hangs its headlines
 * below it. An item whose link type is still Invalid afterwards stands for "nothing here", and the
 * walk drops it.
 */
#include "DirectoryItemGenerator.h"

#include "DocumentationCacheWriter.h"

#include "markdown/parser/MarkdownTextElements.h"
#include "markdown/parser/MarkdownHeader.h"
#include "markdown/parser/MarkdownParser.h"

#include <algorithm>

namespace mivo
{
using Item = MarkdownDataBase::Item;

MarkdownDataBase::DirectoryItemGenerator::DirectoryItemGenerator(const juce::File& folder, juce::Colour c)
    : ItemGeneratorBase(folder, c), startDirectory(folder)
{
}

Item MarkdownDataBase::DirectoryItemGenerator::createRootItem(MarkdownDataBase& database)
{
    // Has to be set before the walk, which makes its links relative to this folder.
    rootDirectory = database.getRoot();

    Item item;
    addFileRecursive(item, startDirectory);

    // A root item with a colour of its own passes it to the generator; a fully transparent one
    // takes the generator's.
    if (item.colour.getAlpha() != 0)
        colour = item.colour;
    else
        item.colour = colour;

    for (auto& c : item.children)
        c.setDefaultColour(item.colour);

    return item;
}

void MarkdownDataBase::DirectoryItemGenerator::addFileRecursive(Item& item, const juce::File& file)
{
    if (! file.isDirectory())
    {
        // A readme leaves the item untouched, so the caller drops it: the folder's own item stands
        // for that page.
        if (file.getFileName().toLowerCase() != "readme.md")
            createPageItem(rootDirectory, item, file, colour);

        return;
    }

    item.link = MarkdownLinkRecord(rootDirectory, file == rootDirectory ? juce::String("/") : file.getRelativePathFrom(rootDirectory));
    item.fillMetadataFromURL();

    if (item.link.fileExists())
    {
        Item pageItem;
        createPageItem(rootDirectory, pageItem, item.link.toFile(MarkdownLinkRecord::PageContent), item.colour);

        // The link is still Invalid if the parser threw before the item was filled; the folder
        // then keeps what its URL gave it.
        if (pageItem.link.getType() != MarkdownLinkRecord::Invalid)
        {
            item.description = pageItem.description;
            item.keywords = pageItem.keywords;

            // Moves the readme's headlines onto the folder's link, so that they lead to the folder
            // plus an anchor and not to the readme file.
            pageItem.callRecursive([&item](Item& i)
            {
                i.index = 0;
                i.link = item.link.withAnchor(i.link.toString(MarkdownLinkRecord::AnchorText));
                return false;
            });

            for (const auto& c : pageItem.children)
                item.addChild(c);
        }
    }

    auto entries = file.findChildFiles(juce::File::findFilesAndDirectories, false, "*");
    // A directory scan promises no order. The comparison is case-sensitive, so "Zeta.md" comes
    // before "alpha.md".
    std::sort(entries.begin(), entries.end(), [](const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compare(b.getFullPathName()) < 0;
    });

    for (const auto& entry : entries)
    {
        if (! entry.isDirectory() && ! entry.hasFileExtension(".md"))
            continue;

        Item child;
        addFileRecursive(child, entry);

        if (child.link.getType() != MarkdownLinkRecord::Invalid)
            item.addChild(child);
    }

    if (item.children.size() > 1)
        item.sortChildren();
}

void MarkdownDataBase::DirectoryItemGenerator::createPageItem(const juce::File& root, Item& item,
                                                              const juce::File& markdownFile, juce::Colour c)
{
    try
    {
        MarkdownParser p(DocumentationCacheWriter::readText(markdownFile));
        p.parse();

        // The assignment below replaces the whole item, so a link set by the caller has to be
        // saved first.
        const auto previousLink = item.link;
        const auto header = p.getHeader();

        item = Item(root, markdownFile, header.getKeywords(), header.getDescription());

        if (previousLink.getType() != MarkdownLinkRecord::Invalid)
            item.link = previousLink;

        item.colour = c;
        item.tocString = item.keywords.isEmpty() ? juce::String() : item.keywords[0];
        item.icon = header.getIcon();
        item.applyIndexFromHeader(header);
        item.applyWeightFromHeader(header);

        for (int i = 0; i < p.getNumElements(); ++i)
        {
            auto* h = dynamic_cast<MarkdownParser::Headline*>(p.getElement(i));

            if (h == nullptr)
                continue;

            Item headlineItem(root, markdownFile, item.keywords, item.description);
            const auto text = h->content.getText();
            headlineItem.description = text;

            // Leaves out a headline that only repeats the page's first keyword. Without keywords
            // tocString is empty, and blank headlines are left out instead.
            if (text.trim() == item.tocString)
                continue;

            headlineItem.link = MarkdownLinkRecord(item.link.getRoot(), item.link.toString(MarkdownLinkRecord::UrlWithAnchor))
                                    .withAnchor(h->anchorURL);
            headlineItem.colour = c;
            // A level 2 headline keeps its text here; from level 3 on the string is empty.
            headlineItem.tocString = h->level >= 3 ? juce::String() : text;
            item.addChild(headlineItem);
        }
    }
    catch (...)
    {
        // What was read before the failure stays.
    }
}
} // namespace mivo

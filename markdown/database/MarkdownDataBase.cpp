#include "MarkdownDataBase.h"

#include "DocumentationCacheFile.h"
#include "MarkdownDatabaseHolder.h"

#include <algorithm>

namespace mivo
{
MarkdownDataBase::~MarkdownDataBase() = default;

void MarkdownDataBase::addItemGenerator(ItemGeneratorBase* generator)
{
    itemGenerators.emplace_back(generator);
}

void MarkdownDataBase::clear()
{
    itemGenerators.clear();
    cachedFlatList.clear();
    rootDirectory = juce::File();
    rootItem = Item();
}

void MarkdownDataBase::buildDataBase(bool useCache)
{
    rootItem = Item();
    rootItem.link = MarkdownLinkRecord(rootDirectory, "/");

    if (useCache)
    {
        const auto contentFile = rootDirectory.getChildFile(DocumentationCacheFile::contentFileName);
        juce::ValueTree tree;

        if (contentFile.existsAsFile() && takeCacheTree(contentFile, tree).wasOk())
        {
            rootItem = Item();
            rootItem.loadFromValueTree(tree);
            return;
        }
    }

    const auto n = (int) itemGenerators.size();

    for (int i = 0; i < n; ++i)
    {
        if (progressCounter != nullptr)
            progressCounter->store((double) i / (double) n);

        if (MarkdownDatabaseHolder::shouldAbort())
            break;

        rootItem.addChild(itemGenerators[(size_t) i]->createRootItem(*this));
    }

    if (rootItem.children.size() > 1)
        rootItem.sortChildren();
}

void MarkdownDataBase::adoptBuiltContent(MarkdownDataBase&& built)
{
    itemGenerators = std::move(built.itemGenerators);
    rootDirectory = built.rootDirectory;
    rootItem = std::move(built.rootItem);
    cachedFlatList.clear();
}

void MarkdownDataBase::offerCacheTree(const juce::File& file, juce::ValueTree tree)
{
    const juce::ScopedLock sl(offerLock);
    offered = { file, file.existsAsFile() ? file.getSize() : -1, file.getLastModificationTime(), std::move(tree) };
}

void MarkdownDataBase::passCacheOfferTo(MarkdownDataBase& target)
{
    OfferedTree o;

    {
        const juce::ScopedLock sl(offerLock);
        std::swap(o, offered);
    }

    const juce::ScopedLock sl(target.offerLock);
    target.offered = std::move(o);
}

juce::Result MarkdownDataBase::takeCacheTree(const juce::File& file, juce::ValueTree& tree)
{
    OfferedTree o;

    {
        const juce::ScopedLock sl(offerLock);
        std::swap(o, offered);
    }

    // A file written again since the offer has other content: it is read as usual.
    if (o.tree.isValid() && o.file == file && o.size >= 0 && o.size == file.getSize()
        && o.modified == file.getLastModificationTime())
    {
        tree = o.tree;
        return juce::Result::ok();
    }

    return DocumentationCacheFile::readFile(file, tree);
}

const std::vector<MarkdownDataBase::Item>& MarkdownDataBase::getFlatList()
{
    if (cachedFlatList.empty())
        rootItem.addToList(cachedFlatList);

    return cachedFlatList;
}

std::vector<MarkdownDataBase::Item> MarkdownDataBase::sortByWeight(const juce::String&, std::vector<Item> items) const
{
    std::stable_sort(items.begin(), items.end(), Item::WeightSorter());
    return items;
}

juce::var MarkdownDataBase::createSearchIndex()
{
    juce::Array<juce::var> entries;
    const MarkdownLinkRecord apiRoot(rootDirectory, "/scripting/scripting-api/");

    rootItem.callRecursive([&](Item& p)
    {
        if (p.children.empty() || p.tocString.isEmpty())
            return false;

        for (const auto& c : p.children)
        {
            if (c.tocString.isEmpty())
                continue;

            auto key = p.tocString + ": " + c.tocString;

            if (c.link.isChildOf(apiRoot) && c.link.toString(MarkdownLinkRecord::AnchorWithHash).isNotEmpty())
                key = p.tocString + "." + c.tocString + "()";

            auto* entry = new juce::DynamicObject();
            entry->setProperty("key", key);
            entry->setProperty("url", c.link.toString(MarkdownLinkRecord::HtmlPath));
            entry->setProperty("weight", c.getWeight());
            entry->setProperty("color", Item::getColourAsHtml(c.colour));
            entries.add(juce::var(entry));
        }

        return false;
    });

    return juce::var(entries);
}

MarkdownLinkRecord MarkdownDataBase::getLink(const juce::String& linkText)
{
    MarkdownLinkRecord record(linkText, MarkdownLinkRecord::NumTypes);

    if (record.getType() != MarkdownLinkRecord::UnresolvedPage)
        return record;

    const auto wanted = record.toString(MarkdownLinkRecord::UrlWithAnchor);
    MarkdownLinkRecord found = record;

    rootItem.callRecursive([&](Item& item)
    {
        if (item.link.toString(MarkdownLinkRecord::UrlWithAnchor) != wanted)
            return false;

        found = item.link;
        return true;
    });

    return found;
}

MarkdownLinkRecord MarkdownDataBase::getDiscussionLink(const MarkdownLinkRecord& pageLink) const
{
    for (const auto& [page, discussion] : discussions)
        if (page == pageLink)
            return discussion;

    return {};
}
} // namespace mivo

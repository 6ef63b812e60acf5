/*
 * Answers documentation pages and images from two cached value trees, and builds, saves or loads
 * those trees for a crawler. Both lookup classes get their tree from getSharedTree() and search it
 * by URL with findNode(). A crawler either loads the trees from a folder or has them built on
 * demand, and the image tree is derived from the content tree, so content comes first. Trees that
 * are already valid are not built again.
 */
#include "DatabaseCrawler.h"

#include "DocumentationCacheFile.h"
#include "DocumentationCacheWriter.h"
#include "FileBasedImageProvider.h"
#include "FileLinkResolver.h"
#include "GlobalPathProvider.h"
#include "pools/PoolItemLoaders.h"

#include <map>

namespace mivo
{
// Keeps one entry per full path for the life of the process and reads the file only when its size
// or time differs from the entry. The returned ValueTree is a handle to shared data: a change made
// through it shows up for every other holder, so treat it as read-only.
juce::ValueTree DatabaseCrawler::getSharedTree(const juce::File& file)
{
    struct Entry
    {
        juce::int64 size = -1;
        juce::Time modified;
        juce::ValueTree tree;
    };

    static juce::CriticalSection lock;
    static std::map<juce::String, Entry> trees;

    // Loaded under the lock, so two threads never read the same file at once.
    const juce::ScopedLock sl(lock);
    auto& e = trees[file.getFullPathName()];
    // A missing file counts as size -1. When a 5000 byte file is deleted, -1 differs from 5000,
    // the entry is emptied and nothing is read.
    const auto size = file.existsAsFile() ? file.getSize() : -1;
    const auto modified = file.getLastModificationTime();

    if (size != e.size || modified != e.modified)
    {
        e.size = size;
        e.modified = modified;
        // Drops only this entry's reference; resolvers and providers created earlier keep the old
        // tree alive and go on answering from it.
        e.tree = {};

        if (size >= 0)
            DocumentationCacheFile::readFile(file, e.tree);
    }

    return e.tree;
}

// Depth-first search, parent before children. A node with the right URL that accept() declines
// does not end the search: its children and later siblings are still tried. Returns an invalid
// tree when nothing fits.
static juce::ValueTree findNode(const juce::ValueTree& node, const juce::String& url,
                                const std::function<bool(const juce::ValueTree&)>& accept)
{
    if (node.getProperty("URL").toString() == url && accept(node))
        return node;

    for (const auto& c : node)
        if (auto found = findNode(c, url, accept); found.isValid())
            return found;

    return {};
}

DatabaseCrawler::Resolver::Resolver(const juce::File& root)
    : rootFolder(root), contentTree(getSharedTree(root.getChildFile(DocumentationCacheFile::contentFileName)))
{
}

// Several nodes can share a URL once the anchor is left out, so the first one that has text wins.
// An unknown page gives an empty string.
juce::String DatabaseCrawler::Resolver::getContent(const MarkdownLinkRecord& link)
{
    const auto url = link.toString(MarkdownLinkRecord::UrlOnly);
    const auto node = findNode(contentTree, url, [](const juce::ValueTree& n) { return n.getProperty("Content").toString().isNotEmpty(); });
    return node.getProperty("Content").toString();
}

MarkdownLinkRecord DatabaseCrawler::Resolver::resolveURL(const MarkdownLinkRecord& link)
{
    const auto node = findNode(contentTree, link.toString(MarkdownLinkRecord::UrlOnly), [](const juce::ValueTree&) { return true; });

    if (! node.isValid())
        return link;

    auto copy = link;
    const auto type = (int) node.getProperty("LinkType", (int) link.getType());

    // The number comes from a file, so it is checked before the cast; a value out of range leaves
    // the link's own type.
    if (type >= 0 && type < (int) MarkdownLinkRecord::NumTypes)
        copy.setType((MarkdownLinkRecord::Type) type);

    return copy;
}

DatabaseCrawler::Provider::Provider(const juce::File& root, MarkdownParser* p)
    : ImageProvider(p), rootFolder(root), imageTree(getSharedTree(root.getChildFile(DocumentationCacheFile::imageFileName)))
{
}

juce::Image DatabaseCrawler::Provider::getImage(const MarkdownLinkRecord& link, float width)
{
    MarkdownParser::FileBasedImageProvider::limitWidth(link, width);
    const auto url = link.toString(MarkdownLinkRecord::UrlWithAnchor);
    juce::Image result;

    // The search is run for its side effect: the lambda fills result, and its return value only
    // says whether to stop. A matching node without data stops it with a null image, while an SVG
    // that does not parse lets it go on to another node with the same URL.
    findNode(imageTree, url, [&](const juce::ValueTree& n)
    {
        auto* data = n.getProperty("Data").getBinaryData();

        if (data == nullptr)
            return true;

        if (link.getType() == MarkdownLinkRecord::SvgImage)
        {
            // Downloaded cache bytes as well: the checked XML entry, never JUCE's parser alone.
            auto svg = MarkdownParser::FileBasedImageProvider::parseSvg(data->getData(), data->getSize());

            if (svg == nullptr)
                return false;

            result = MarkdownParser::FileBasedImageProvider::createImageFromSvg(svg.get(), width);
            return true;
        }

        // Downloaded cache bytes: the checked decoder, as pools read theirs.
        juce::MemoryInputStream in(data->getData(), data->getSize(), false);
        result = PoolHelpers::decodeImageChecked(in);
        return true;
    });

    return MarkdownParser::FileBasedImageProvider::resizeImageToFit(result, width);
}

DatabaseCrawler::DatabaseCrawler(MarkdownDatabaseHolder& h)
    : MarkdownContentProcessor(h), ownedLogger(std::make_unique<Logger>()), db(h.getDatabase())
{
    linkResolvers.add(new MarkdownParser::FolderTocCreator(h.getDatabaseRootDirectory()));
    linkResolvers.add(new MarkdownParser::FileLinkResolver(h.getDatabaseRootDirectory()));
    imageProviders.add(new MarkdownParser::GlobalPathProvider(nullptr));
}

DatabaseCrawler::~DatabaseCrawler() = default;

void DatabaseCrawler::setLogger(Logger* l, bool owned)
{
    if (owned)
    {
        // Calling reset() with the pointer already held would delete the logger and keep a
        // dangling pointer.
        if (ownedLogger.get() != l)
            ownedLogger.reset(l);
    }
    else
        logger = l;
}

void DatabaseCrawler::logMessage(const juce::String& message)
{
    if (ownedLogger != nullptr)
        ownedLogger->logMessage(message);

    if (auto* l = logger.get())
        l->logMessage(message);
}

void DatabaseCrawler::createContentTree()
{
    if (! contentTree.isValid())
        contentTree = DocumentationCacheWriter::createContentTree(db, holder.getDatabaseRootDirectory(),
                                                                  [this](const juce::String& m) { logMessage(m); });
}

void DatabaseCrawler::createImageTree()
{
    createContentTree();

    if (! imageTree.isValid())
        imageTree = DocumentationCacheWriter::createImageTree(contentTree, holder.getDatabaseRootDirectory(),
                                                              [this](const juce::String& m) { logMessage(m); });
}

juce::Result DatabaseCrawler::writeDataFiles(const juce::File& folder)
{
    createImageTree();

    for (auto [tree, name] : { std::pair { contentTree, DocumentationCacheFile::contentFileName },
                               std::pair { imageTree, DocumentationCacheFile::imageFileName } })
    {
        // Stops at the first failure, so the content file may already be written when the image
        // file fails.
        const auto r = DocumentationCacheFile::writeFile(tree, folder.getChildFile(name));

        if (r.failed())
        {
            logMessage(r.getErrorMessage());
            return r;
        }
    }

    return juce::Result::ok();
}

void DatabaseCrawler::loadDataFiles(const juce::File& folder)
{
    // One missing tree is enough to load both again. A tree whose file is absent stays invalid,
    // and the create methods can still build it.
    if (contentTree.isValid() && imageTree.isValid())
        return;

    contentTree = getSharedTree(folder.getChildFile(DocumentationCacheFile::contentFileName));
    imageTree = getSharedTree(folder.getChildFile(DocumentationCacheFile::imageFileName));
    linkResolvers.add(new Resolver(folder));
    imageProviders.add(new Provider(folder, nullptr));
}
} // namespace mivo

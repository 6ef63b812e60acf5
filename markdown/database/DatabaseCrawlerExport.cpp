/*
 * Exports the documentation as an offline web site: script data, one HTML page per page node, and
 * image files. The static entry points set up a temporary crawler, load the cached trees, run the
 * writers and turn the failure count into a result. Each public writer stores its target in
 * htmlDirectory before anything else, because the path check and the link conversion depend on it.
 * Pages are written recursively from the content tree, and both long loops poll for an abort.
 */
#include "DatabaseCrawler.h"

#include "DocumentationCacheWriter.h"
#include "markdown/parser/Markdown2HtmlConverter.h"
#include "pools/PoolItemLoaders.h"

namespace mivo
{
namespace
{
// A page of the site: the database's footer choice, the item's link as the page's own.
struct PageConverter : Markdown2HtmlConverter
{
    // Footer choice and page link are set before parse(), so that parsing already sees them.
    PageConverter(const MarkdownDataBase& db, const juce::String& text, const MarkdownLinkRecord& link) : Markdown2HtmlConverter(text)
    {
        setCreateFooter(db.createFooter);
        lastLink = link;
        parse();
    }
};
} // namespace

// Logs and counts a rejected target itself, so writeText() and writeData() return at once without
// counting it a second time.
bool DatabaseCrawler::checkInside(const juce::File& target)
{
    if (DocumentationCacheWriter::fileInside(htmlDirectory, target) != juce::File())
        return true;

    logMessage("ERROR: " + target.getFullPathName() + " lies outside " + htmlDirectory.getFullPathName());
    ++numWriteFailures;
    return false;
}

bool DatabaseCrawler::writeText(const juce::File& target, const juce::String& text)
{
    if (! checkInside(target))
        return false;

    // Carriage returns are removed first and line ends written as a plain newline, so the output
    // is the same on every platform. The two false flags select UTF-8 without a byte order mark.
    if (target.getParentDirectory().createDirectory().wasOk() && target.replaceWithText(text.removeCharacters("\r"), false, false, "\n"))
        return true;

    logMessage("ERROR: " + target.getFullPathName());
    ++numWriteFailures;
    return false;
}

bool DatabaseCrawler::writeData(const juce::File& target, const juce::MemoryBlock& data)
{
    if (! checkInside(target))
        return false;

    if (target.getParentDirectory().createDirectory().wasOk() && target.replaceWithData(data.getData(), data.getSize()))
        return true;

    logMessage("ERROR: " + target.getFullPathName());
    ++numWriteFailures;
    return false;
}

// Counts failed writes only: an export that was aborted, or that skipped undecodable images, still
// reports ok.
static juce::Result resultOf(const DatabaseCrawler& c)
{
    return c.getNumWriteFailures() == 0 ? juce::Result::ok()
                                        : juce::Result::fail(juce::String(c.getNumWriteFailures()) + " files could not be written");
}

juce::Result DatabaseCrawler::exportImages(const juce::File& folder, MarkdownDatabaseHolder& holder, Logger* logger,
                                           std::atomic<double>* progress)
{
    DatabaseCrawler c(holder);
    c.setLogger(logger, false);
    c.setProgressCounter(progress);
    // Loaded before writing, so that cached trees are used where they exist;
    // writeImagesToSubDirectory() builds only what is still invalid.
    c.loadDataFiles(holder.getCachedDocFolder());
    c.writeImagesToSubDirectory(folder);
    return resultOf(c);
}

juce::Result DatabaseCrawler::exportHtml(const juce::File& folder, MarkdownDatabaseHolder& holder, Logger* logger,
                                         std::atomic<double>* progress)
{
    DatabaseCrawler c(holder);
    c.setLogger(logger, false);
    c.setProgressCounter(progress);
    c.loadDataFiles(holder.getCachedDocFolder());
    c.writeJsonScripts(folder);
    c.createHtmlFiles(folder);
    return resultOf(c);
}

void DatabaseCrawler::writeJsonScripts(const juce::File& folder)
{
    htmlDirectory = folder;
    const auto scripts = folder.getChildFile("template/scripts");
    // Written as a script that assigns a variable, unlike the search index below, which is plain
    // JSON. Both use at most 15 decimal places.
    writeText(scripts.getChildFile("toc.json"), "var rootDb = " + juce::JSON::toString(db.rootItem.toJSON(), false, 15) + ";\n");
    writeText(scripts.getChildFile("search.json"), juce::JSON::toString(db.createSearchIndex(), false, 15));
}

void DatabaseCrawler::createHtmlFiles(const juce::File& folder)
{
    htmlDirectory = folder;
    total = (int) db.getFlatList().size();
    counter = 0;
    logMessage("Create HTML files");

    // The root node itself gets no page; its children are the top level.
    for (const auto& child : contentTree)
        createHtmlInternal(child);
}

// Writes the page of one node, then those of its children. An abort is noticed at the next node,
// so the page in progress is finished first.
void DatabaseCrawler::createHtmlInternal(const juce::ValueTree& node)
{
    if (MarkdownDatabaseHolder::shouldAbort())
        return;

    // Stored before counting this node: with a total of 200, the 51st node reports 50 / 200 =
    // 0.25. The check on total avoids a division by zero.
    if (progress != nullptr && total > 0)
        progress->store((double) counter / (double) total);

    ++counter;

    MarkdownDataBase::Item item;
    item.loadFromValueTree(node);

    // Nodes with an anchor are places within a page, so they get no file. The return also leaves
    // out their children.
    if (item.link.getType() == MarkdownLinkRecord::Invalid || item.link.toString(MarkdownLinkRecord::AnchorText).isNotEmpty())
        return;

    auto pageLink = MarkdownLinkRecord(htmlDirectory, item.link.toString(MarkdownLinkRecord::FullUrl)).withPayload(item.link.getPayload());
    // The stored number is clamped before the cast, so -3 becomes 0 and a value too large becomes
    // the last type before NumTypes.
    pageLink.setType((MarkdownLinkRecord::Type) juce::jlimit(0, (int) MarkdownLinkRecord::NumTypes - 1, (int) node.getProperty("LinkType", 0)));
    // The top folder's path is "/index.html": every page path counts from the export folder.
    const auto path = MarkdownLinkRecord::beforeHash(pageLink.toString(MarkdownLinkRecord::HtmlPath)).trimCharactersAtStart("/");
    // getChildFile() takes a path with a leading slash as absolute on some platforms, which would
    // lead out of the export folder; hence the trimming above.
    const auto target = htmlDirectory.getChildFile(path);

    PageConverter converter(db, node.getProperty("Content").toString(), item.link);
    // Has to happen before the HTML is generated: the footer asks the parser for the holder only
    // then, and without one its next link points back to the page itself.
    converter.setDatabaseHolder(&holder, holder.getDatabaseRootDirectory());
    addResolversTo(converter);

    std::string body;
    converter.reserveHtmlRoom(body);

    for (int i = 0; i < converter.getNumElements(); ++i)
    {
        auto* e = converter.getElement(i);

        try
        {
            e->prepareLinksForHtmlExport();
        }
        catch (const juce::String& error)
        {
            // Logged but not counted as a write failure; the element is still added to the page
            // below.
            logMessage("ERROR: " + target.getFullPathName() + " : " + error);
        }

        e->appendHtmlWithLinks(body, {});
    }

    // Both templates are read from the export folder for every page, so they have to be there
    // before the export starts.
    const auto header = DocumentationCacheWriter::readText(htmlDirectory.getChildFile("template/header.html"));
    const auto footer = DocumentationCacheWriter::readText(htmlDirectory.getChildFile("template/footer.html"));
    writeText(target, header + Markdown2HtmlConverter::toHtmlString(body) + footer);

    for (const auto& child : node)
        createHtmlInternal(child);
}

void DatabaseCrawler::writeImagesToSubDirectory(const juce::File& folder)
{
    htmlDirectory = folder;
    // Does nothing when the image tree was loaded from the cache.
    createImageTree();

    const auto n = imageTree.getNumChildren();

    for (int i = 0; i < n; ++i)
    {
        if (MarkdownDatabaseHolder::shouldAbort())
            return;

        // With four images this stores 0, 0.25, 0.5 and 0.75; the loop never reports 1.
        if (progress != nullptr)
            progress->store((double) i / (double) n);

        const auto image = imageTree.getChild(i);
        const MarkdownLinkRecord link(htmlDirectory, image.getProperty("URL").toString());
        const auto target = link.toFile(MarkdownLinkRecord::ImageFile, htmlDirectory);
        auto* data = image.getProperty("Data").getBinaryData();

        if (data == nullptr)
            continue;

        if (link.getType() == MarkdownLinkRecord::SvgImage)
        {
            // Vector images keep their stored bytes, whereas the others are decoded and written
            // again as PNG.
            writeData(target, *data);
            continue;
        }

        juce::MemoryInputStream in(data->getData(), data->getSize(), false);
        const auto img = PoolHelpers::decodeImageChecked(in);

        // An image that cannot be decoded is left out without a message and without counting as a
        // failure.
        if (! img.isValid())
            continue;

        logMessage("Writing image file " + target.getFullPathName());
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream(img, png);
        writeData(target, png.getMemoryBlock());
    }
}
} // namespace mivo

/*
 * Collects the text and images of a documentation folder into two value trees and writes each to
 * its cache file. The item tree comes first: addContent walks it and adds the page texts.
 * collectImages then parses those texts to find the images, so it depends on a finished content
 * tree. File paths pass through fileInside before they are read, and both walks test for an abort
 * at each node.
 */
#include "DocumentationCacheWriter.h"

#include "DocumentationCacheFile.h"
#include "FileBasedImageProvider.h"
#include "MarkdownDatabaseHolder.h"
#include "markdown/parser/MarkdownParser.h"
#include "toolkit/text/CheckedText.h"

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
// The folder itself is refused too, since isAChildOf holds only for what lies below it.
juce::File DocumentationCacheWriter::fileInside(const juce::File& folder, const juce::File& f)
{
    if (folder == juce::File() || f == juce::File() || ! f.isAChildOf(folder))
        return {};

    // A symbolic link may point anywhere: its target counts.
    const auto target = f.getLinkedTarget();
    // A file that is no link is its own target. With the folder /docs, a link /docs/a.png to
    // /docs/img/a.png passes, while one to /tmp/a.png gives none. The path inside the folder is
    // returned, not the target, so relative paths can still be made from it.
    return target == f || target.isAChildOf(folder) ? f : juce::File();
}

juce::String DocumentationCacheWriter::readText(const juce::File& f)
{
    juce::String text;

    // Also ends here for a missing file, with the text still empty. Only an existing file that the
    // strict reader turned down goes on to the lenient path.
    if (! f.existsAsFile() || CheckedText::readTextFile(f, text).wasOk())
        return text;

    const auto size = f.getSize();
    juce::MemoryBlock bytes;

    // The size is tested before loading, so an oversized file never reaches memory. Testing for a
    // positive size first makes the unsigned cast harmless.
    if (size <= 0 || (juce::uint64) size > (juce::uint64) CheckedText::Limits().maxBytes || ! f.loadFileAsData(bytes))
        return {};

    const auto* raw = static_cast<const uint8_t*>(bytes.getData());

    // The two byte-order marks of UTF-16, FF FE and FE FF; createStringFromData recognises both.
    if (bytes.getSize() >= 2 && ((raw[0] == 0xff && raw[1] == 0xfe) || (raw[0] == 0xfe && raw[1] == 0xff)))
        return juce::String::createStringFromData(bytes.getData(), (int) bytes.getSize());

    return CheckedText::decodeUTF8Leniently(bytes.getData(), bytes.getSize());
}

// The node is passed by value, but a ValueTree is a handle to shared data, so properties set here
// show up in the caller's tree.
static void addContent(juce::ValueTree node, const juce::File& root, const DocumentationCacheWriter::Logger& log,
                       int& numResolved, int& numUnresolved)
{
    if (MarkdownDatabaseHolder::shouldAbort())
        return;

    const auto type = (MarkdownLinkRecord::Type) (int) node.getProperty("LinkType", 0);
    MarkdownLinkRecord link(root, node.getProperty("URL").toString());
    // The stored type replaces the one the record worked out from the URL.
    link.setType(type);

    // A link with an anchor is a headline inside a page. It matches neither branch, so it gets no
    // text of its own and its children are not visited.
    if (link.toString(MarkdownLinkRecord::AnchorWithHash).isEmpty()
        && (type == MarkdownLinkRecord::PageFile || type == MarkdownLinkRecord::Directory))
    {
        const auto raw = link.toFile(MarkdownLinkRecord::PageContent, root);
        const auto f = DocumentationCacheWriter::fileInside(root, raw);

        if (f.existsAsFile())
        {
            // Stored with forward slashes on every platform: "guide\intro.md" becomes
            // "guide/intro.md".
            node.setProperty("FilePath", f.getRelativePathFrom(root).replaceCharacter('\\', '/'), nullptr);
            node.setProperty("Content", DocumentationCacheWriter::readText(f), nullptr);
            ++numResolved;
        }
        else
        {
            // Only a path outside the root is logged. A missing page, or one refused because of
            // its link target, is just counted.
            if (raw != juce::File() && ! raw.isAChildOf(root))
                log("ERROR: " + raw.getFullPathName() + " lies outside " + root.getFullPathName());

            ++numUnresolved;
        }

        for (auto child : node)
            addContent(child, root, log, numResolved, numUnresolved);
    }
    else if (link.toString(MarkdownLinkRecord::AnchorWithHash).isEmpty())
    {
        for (auto child : node)
            addContent(child, root, log, numResolved, numUnresolved);
    }
}

juce::ValueTree DocumentationCacheWriter::createContentTree(MarkdownDataBase& database, const juce::File& root, const Logger& log)
{
    auto tree = database.rootItem.toValueTree();
    int numResolved = 0, numUnresolved = 0;
    addContent(tree, root, log, numResolved, numUnresolved);
    log("Resolved URLs: " + juce::String(numResolved) + ", unresolved URLs: " + juce::String(numUnresolved));
    return tree;
}

static void collectImages(const juce::ValueTree& node, const juce::File& root, juce::ValueTree& images,
                          juce::StringArray& seen, const DocumentationCacheWriter::Logger& log)
{
    if (MarkdownDatabaseHolder::shouldAbort())
        return;

    const auto content = node.getProperty("Content").toString();

    // Headline nodes carry no text and are passed over here, but the children are still visited
    // below.
    if (content.isNotEmpty())
    {
        MarkdownParser p(content);
        p.setDatabaseHolder(nullptr, root);
        p.parse();

        juce::Array<MarkdownLinkRecord> links;

        for (int i = 0; i < p.getNumElements(); ++i)
            p.getElement(i)->addImageLinks(links);

        for (const auto& l : links)
        {
            const auto type = l.getType();

            if (type != MarkdownLinkRecord::BitmapImage && type != MarkdownLinkRecord::SvgImage)
                continue;

            // This rebuilt URL is both the key for duplicates and the stored "URL" property. Two
            // pages that show the same picture under one URL therefore add one entry.
            const auto url = MarkdownLinkRecord(root, l.toString(MarkdownLinkRecord::UrlWithAnchor)).toString(MarkdownLinkRecord::UrlWithAnchor);

            if (seen.contains(url))
                continue;

            const auto raw = MarkdownLinkRecord(root, l.toString(MarkdownLinkRecord::UrlWithAnchor)).toFile(MarkdownLinkRecord::ImageFile, root);
            const auto f = DocumentationCacheWriter::fileInside(root, raw);

            if (! f.existsAsFile())
            {
                if (raw != juce::File() && ! raw.isAChildOf(root))
                    log("ERROR: " + raw.getFullPathName() + " lies outside " + root.getFullPathName());

                continue;
            }

            juce::MemoryBlock data;

            // An SVG file is stored byte for byte, while a bitmap is decoded and encoded again. A
            // JPEG file thus lies in the cache as PNG data under its old URL, and the URL's
            // extension says nothing about the format.
            if (type == MarkdownLinkRecord::SvgImage)
                f.loadFileAsData(data);
            else if (auto img = MarkdownParser::FileBasedImageProvider::decodeImageFile(f); img.isValid())
            {
                // The stream trims the block to the written size when it is destroyed, so it has
                // to go out of scope before the data is used.
                juce::MemoryOutputStream out(data, false);
                juce::PNGImageFormat().writeImageToStream(img, out);
            }

            // Still empty if the file couldn't be read or decoded.
            if (data.isEmpty())
                continue;

            // Marked only after success, so an image that failed is tried again at its next link.
            seen.add(url);
            juce::ValueTree image("Image");
            image.setProperty("URL", url, nullptr);
            image.setProperty("Data", juce::var(data), nullptr);
            images.appendChild(image, nullptr);
        }
    }

    for (const auto& child : node)
        collectImages(child, root, images, seen, log);
}

juce::ValueTree DocumentationCacheWriter::createImageTree(const juce::ValueTree& contentTree, const juce::File& root, const Logger& log)
{
    juce::ValueTree images("Images");
    // Shared by the whole walk, which makes the URLs unique across all pages and not just within
    // one.
    juce::StringArray seen;
    collectImages(contentTree, root, images, seen, log);
    return images;
}

static juce::Result writeCache(const juce::ValueTree& tree, const juce::File& targetFolder, const char* name,
                               const DocumentationCacheWriter::Logger& log)
{
    const auto r = DocumentationCacheFile::writeFile(tree, targetFolder.getChildFile(name));

    // Some messages from writeFile carry the prefix already; the test keeps it from appearing
    // twice.
    if (r.failed())
        log(r.getErrorMessage().startsWith("ERROR: ") ? r.getErrorMessage() : "ERROR: " + r.getErrorMessage());

    return r;
}

juce::Result DocumentationCacheWriter::writeContentCache(MarkdownDataBase& database, const juce::File& sourceRoot,
                                                         const juce::File& targetFolder, const Logger& log)
{
    return writeCache(createContentTree(database, sourceRoot, log), targetFolder, DocumentationCacheFile::contentFileName, log);
}

juce::Result DocumentationCacheWriter::writeImageCache(MarkdownDataBase& database, const juce::File& sourceRoot,
                                                       const juce::File& targetFolder, const Logger& log)
{
    // The page texts are needed only to find the images, so the messages about pages are swallowed
    // here and the caller's log gets those about images.
    const auto content = createContentTree(database, sourceRoot, [](const juce::String&) {});
    return writeCache(createImageTree(content, sourceRoot, log), targetFolder, DocumentationCacheFile::imageFileName, log);
}
} // namespace mivo

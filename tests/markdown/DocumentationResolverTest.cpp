/*
 * Checks how documentation links become page text and images, and how a whole site is exported
 * from them. The answers come from a folder of files, from a cache built out of such a folder,
 * from registered icon paths or from a local web server. Most tests build a small tree in a temp
 * folder, write the cache if they need one, and only then create the resolver or provider that
 * reads it. The icon factories are the exception: their list is static, so the test that uses it
 * clears it before and after.
 */
#include <gtest/gtest.h>

#include "common/LoopbackHttpServer.h"
#include "common/TestHelpers.h"
#include "markdown/DocumentationTestImages.h"
#include "markdown/database/DatabaseCrawler.h"
#include "markdown/database/DirectoryItemGenerator.h"
#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/DocumentationCacheWriter.h"
#include "markdown/database/FileBasedImageProvider.h"
#include "markdown/database/FileLinkResolver.h"
#include "markdown/database/GlobalPathProvider.h"
#include "markdown/database/URLImageProvider.h"

#include <sys/resource.h>
#include <utility>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Gives the bytes of a valid PNG of the given size. The picture itself is blank, as callers look
// only at the dimensions.
juce::MemoryBlock pngOf(int w, int h)
{
    juce::Image img(juce::Image::RGB, w, h, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(img, out);
    return out.getMemoryBlock();
}

// Knows a single icon. For any other id it returns an empty path, which the provider must treat as
// "no such icon" and not draw.
struct GearFactory : PathFactory
{
    juce::Path createPath(const juce::String& id) const override
    {
        juce::Path p;

        if (id == "gear")
            p.addEllipse(0, 0, 10, 10);

        return p;
    }
};
} // namespace

TEST(DocumentationResolvers, FilesAnswerPagesFoldersAndEditsInsideTheRoot)
{
    ScopedTempFolder temp;
    const auto root = temp.folder.getChildFile("docs");
    root.getChildFile("Guide").createDirectory();
    // Written with a Windows line ending on purpose: the page is expected back with "\n" alone.
    root.getChildFile("Guide/Intro.md").replaceWithText("# Intro\r\ntext");
    root.getChildFile("Guide/README.md").replaceWithText("x");
    root.getChildFile("Other").createDirectory();
    root.getChildFile("Other/Zeta.md").replaceWithText("# Z");
    root.getChildFile("Other/alpha.md").replaceWithText("# A");
    root.getChildFile("Other/readme.txt").replaceWithText("not listed");
    // Lies next to the root, exactly where "/../secret" would lead if the link were followed.
    temp.folder.getChildFile("secret.md").replaceWithText("secret");

    MarkdownParser::FileLinkResolver files(root);
    // Link paths are lower case; the file on disk is not.
    const MarkdownLinkRecord intro(root, "/guide/intro");
    EXPECT_EQ(files.getContent(intro), "# Intro\ntext");
    EXPECT_EQ(files.getFileToEdit(intro), root.getChildFile("Guide/Intro.md"));
    // A missing page and one outside the root both give empty text, so a caller cannot tell the
    // two apart from the result.
    EXPECT_EQ(files.getContent(MarkdownLinkRecord(root, "/guide/missing")), "");
    EXPECT_EQ(files.getContent(MarkdownLinkRecord(root, "/../secret")), "");
    // The path for editing is held to the same boundary as reading; otherwise an editor could be
    // opened on a file outside the root.
    EXPECT_EQ(files.getFileToEdit(MarkdownLinkRecord(root, "/../secret")), juce::File());

    MarkdownParser::FolderTocCreator toc(root);
    // This folder has a README.md, so its text is the answer and no listing is made.
    EXPECT_EQ(toc.getContent(MarkdownLinkRecord(root, "/guide")), "x");
    // Without a README.md the content is generated from the Markdown files; readme.txt does not
    // count as either.
    const auto listing = toc.getContent(MarkdownLinkRecord(root, "/other"));
    EXPECT_TRUE(listing.startsWith("## Content of ")) << listing;
    // The order ignores case. Sorted by character code, "Zeta" would come first, since capital
    // letters precede small ones.
    EXPECT_LT(listing.indexOf("alpha"), listing.indexOfIgnoreCase("zeta")) << listing;
    EXPECT_FALSE(listing.containsIgnoreCase("readme")) << listing;
    // A link to a page is no folder, so the folder resolver leaves it unanswered.
    EXPECT_EQ(toc.getContent(intro), "");

    MarkdownParser parser("");
    parser.setLinkResolver(files.clone(&parser));
    const auto before = parser.getNumLinkResolvers();
    // Setting a resolver of a kind that is already there replaces it, so the count stays the same.
    parser.setLinkResolver(files.clone(&parser));
    EXPECT_EQ(parser.getNumLinkResolvers(), before);
}

TEST(DocumentationResolvers, PagesWithBrokenBytesAreReadWithThemReplaced)
{
    ScopedTempFolder temp;
    const auto root = temp.folder.getChildFile("docs");
    root.getChildFile("Guide").createDirectory();

    // A lead byte at the very end: JUCE's reader leaves it in the text, and every later reader of
    // the text runs past its end.
    const char page[] = "# Intro\ntext \xe6";
    // One less than sizeof leaves out the terminating zero, so the file really ends on the lone
    // lead byte.
    root.getChildFile("Guide/Intro.md").replaceWithData(page, sizeof(page) - 1);
    root.getChildFile("Guide/README.md").replaceWithData(page, sizeof(page) - 1);
    // The incomplete sequence becomes one U+FFFD character; the text before it stays untouched.
    const auto expected = juce::String("# Intro\ntext ") + juce::String::charToString(0xfffd);

    MarkdownParser::FileLinkResolver files(root);
    // The same bytes are read by way of the resolver, the link record and the folder page, and all
    // three must repair them alike.
    EXPECT_EQ(files.getContent(MarkdownLinkRecord(root, "/guide/intro")), expected);
    EXPECT_EQ(MarkdownLinkRecord(root, "/guide/intro").toString(MarkdownLinkRecord::FileText, root), expected);
    EXPECT_EQ(MarkdownParser::FolderTocCreator(root).getContent(MarkdownLinkRecord(root, "/guide")), expected);
    EXPECT_EQ(DocumentationCacheWriter::readText(root.getChildFile("Guide/none.md")), "");
}

TEST(DocumentationResolvers, ImagesShrinkButNeverGrow)
{
    juce::Image wide(juce::Image::RGB, 400, 200, true), narrow(juce::Image::RGB, 50, 20, true);
    using P = MarkdownParser::FileBasedImageProvider;

    // A width of zero leaves nothing to draw, so the result is an invalid image.
    EXPECT_FALSE(P::resizeImageToFit(wide, 0.0f).isValid());
    // The height follows the width: 400 to 100 is a quarter, so 200 becomes 50.
    const auto shrunk = P::resizeImageToFit(wide, 100.0f);
    EXPECT_EQ(shrunk.getWidth(), 100);
    EXPECT_EQ(shrunk.getHeight(), 50);
    EXPECT_EQ(P::resizeImageToFit(narrow, 100.0f).getWidth(), 50);
    // Scaling alone would give 200 * 4 / 400 = 2 pixels; the height is held at a minimum of 10.
    EXPECT_EQ(P::resizeImageToFit(wide, 4.0f).getHeight(), 10);

    struct Case { const char* url; float expected; };

    // With 600 available, 50% gives 300, 800px is held to 600, and 200px is taken as it is.
    for (auto c : { Case { "/images/a.png:50%", 300.0f }, Case { "/images/a.png:800px", 600.0f }, Case { "/images/a.png:200px", 200.0f } })
    {
        // Passed by reference: it goes in as the available width and comes out as the width to
        // use, so it is set anew for each case.
        float w = 600.0f;
        P::limitWidth(MarkdownLinkRecord(c.url, MarkdownLinkRecord::NumTypes), w);
        EXPECT_FLOAT_EQ(w, c.expected) << c.url;
    }

    ScopedTempFolder temp;
    temp.folder.getChildFile("images").createDirectory();
    const auto png = pngOf(300, 150);
    // Stored with a capital letter while the link below is in lower case, so the lookup has to
    // ignore case.
    temp.folder.getChildFile("images/Pic.png").replaceWithData(png.getData(), png.getSize());
    temp.folder.getChildFile("images/d.svg").replaceWithText("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\"><rect width=\"20\" height=\"10\"/></svg>");

    P provider(nullptr, temp.folder);
    const auto img = provider.getImage(MarkdownLinkRecord(temp.folder, "/images/pic.png"), 150.0f);
    EXPECT_EQ(img.getWidth(), 150);
    EXPECT_EQ(img.getHeight(), 75);
    // Drawings are drawn by the interface library (its tests check their sizes); the engine
    // alone gives none.
    EXPECT_FALSE(provider.getImage(MarkdownLinkRecord(temp.folder, "/images/d.svg"), 100.0f).isValid());
    EXPECT_FALSE(provider.getImage(MarkdownLinkRecord(temp.folder, "/images/none.png"), 100.0f).isValid());
}

namespace
{
/** Asks the file provider and the downloaded-cache provider for an image of the bytes, in a
    child with 20 s of CPU time and (without the sanitizers) 1.5 GB of address space: exits with 0
    when both gave no image. */
void decodeWithLimits(const juce::MemoryBlock& bytes, bool svg)
{
    // Soft and hard limit are the same. A decoder that loops is ended by a signal, which the
    // parent does not accept as exit code 0.
    const rlimit cpu { 20, 20 };
    ::setrlimit(RLIMIT_CPU, &cpu);

   #if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    // 1536 shifted left by 20 bits is 1.5 GiB. The sanitizers reserve far more address space than
    // that for their own bookkeeping, hence the condition around this limit.
    const rlimit memory { 1536ull << 20, 1536ull << 20 };
    ::setrlimit(RLIMIT_AS, &memory);
   #endif

    ScopedTempFolder temp;
    const auto name = juce::String(svg ? "a.svg" : "a.png");
    temp.folder.getChildFile("images").createDirectory();
    temp.folder.getChildFile("images/" + name).replaceWithData(bytes.getData(), bytes.getSize());
    MarkdownParser::FileBasedImageProvider files(nullptr, temp.folder);
    const auto fromFile = files.getImage(MarkdownLinkRecord(temp.folder, "/images/" + name), 300.0f);

    // A separate code keeps a failed setup apart from 1, which means that an image was produced.
    // The cache has to be written before the provider below is created.
    if (! writeImageCache(temp.folder, { { "/images/" + name, bytes } }))
        std::_Exit(3);

    DatabaseCrawler::Provider cache(temp.folder, nullptr);
    const auto fromCache = cache.getImage(MarkdownLinkRecord(temp.folder, "/images/" + name), 300.0f);

    // Ends the child at once, without destructors or exit handlers, so nothing that runs later can
    // change the code the parent sees.
    std::_Exit(fromFile.isValid() || fromCache.isValid() ? 1 : 0);
}
} // namespace

TEST(DocumentationResolversDeathTest, BrokenImagesAndDrawingsFromOutsideGiveNoImageAndNeverCrash)
{
    // In this style the child starts the test program afresh and runs this test again up to the
    // statement in question, instead of carrying on from a fork. That holds up when other threads
    // exist, and it means the code before each EXPECT_EXIT must behave the same on every run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    // Files that broke JUCE's own decoders and XML parser (a mode byte, then the file), and a
    // drawing a hair wide whose image would have been billions of pixels.
    const auto folder = juce::File(MIVO_SOURCE_DIR).getChildFile("fuzz/documentation_images/crashes");
    const char* names[] = { "abort-juce-jpeg-error-exit-returns-stack-smash", "fpe-juce-jpeg-error-exit-returns",
                            "heap-buffer-overflow-juce-gif-clearTable", "oom-gif-image-descriptor-size",
                            "segv-juce-png-error-callback-returns", "svg-truncated-utf8", "svg-xml-processing-instruction-hang" };

    for (const auto* name : names)
    {
        juce::MemoryBlock file;
        ASSERT_TRUE(folder.getChildFile(name).loadFileAsData(file)) << name;
        // Ensures a mode byte and at least one byte of content; for an empty file, the size minus
        // one below would wrap around to a huge number.
        ASSERT_GT(file.getSize(), 1u);
        // Only the lowest bit of the mode byte counts: 0x01 selects a drawing, 0x02 a bitmap.
        const bool svg = (static_cast<const uint8_t*>(file.getData())[0] & 1) != 0;
        const juce::MemoryBlock bytes(static_cast<const char*>(file.getData()) + 1, file.getSize() - 1);
        // Passes only if the child exits normally with 0; a signal, a valid image or a failed
        // setup all count as failures. The empty pattern accepts any error output.
        EXPECT_EXIT(decodeWithLimits(bytes, svg), ::testing::ExitedWithCode(0), "") << name;
    }

    // At a width of 300 this shape would be 300 / 0.01 * 1000 = 30 million pixels high, or 9
    // billion pixels in all, far beyond the memory limit.
    const juce::String thin("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"0.01\" height=\"1000\"/></svg>");
    EXPECT_EXIT(decodeWithLimits(juce::MemoryBlock(thin.toRawUTF8(), thin.getNumBytesAsUTF8()), true), ::testing::ExitedWithCode(0), "");
}

TEST(DocumentationResolvers, DownloadedDrawingsAndImagesDecodeThroughTheCheckedEntries)
{
    ScopedTempFolder temp;
    const juce::String svg("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\"><rect width=\"20\" height=\"10\"/></svg>");
    // Both entries go into one cache, so the bitmap shows that the cache can be read and the
    // missing drawing below is not just a failed lookup.
    ASSERT_TRUE(writeImageCache(temp.folder, { { "/images/pic.png", pngOf(120, 60) },
                                               { "/images/d.svg", juce::MemoryBlock(svg.toRawUTF8(), svg.getNumBytesAsUTF8()) } }));

    DatabaseCrawler::Provider cache(temp.folder, nullptr);
    const auto pic = cache.getImage(MarkdownLinkRecord(temp.folder, "/images/pic.png"), 60.0f);
    EXPECT_EQ(pic.getWidth(), 60);
    EXPECT_EQ(pic.getHeight(), 30);
    // The engine alone draws no SVG (the interface library does; its tests check the drawing).
    EXPECT_FALSE(cache.getImage(MarkdownLinkRecord(temp.folder, "/images/d.svg"), 100.0f).isValid());
}

TEST(DocumentationResolvers, RegisteredPathFactoriesDrawIcons)
{
    MarkdownParser::GlobalPathProvider provider(nullptr);
    // The icon id is the part after "icon_", and the suffix asks for 32 pixels, less than the 100
    // offered below.
    const MarkdownLinkRecord gear("/images/icon_gear:32px", MarkdownLinkRecord::NumTypes);
    // Removes whatever was registered earlier in the same process, so that the first lookup is
    // known to have no factory.
    MarkdownParser::GlobalPathProvider::clearFactories();
    EXPECT_FALSE(provider.getImage(gear, 100.0f).isValid());

    MarkdownParser::GlobalPathProvider::registerFactory<GearFactory>();
    // Registering the same type again must not add a second entry, so callers need not keep track
    // of whether they have done it.
    MarkdownParser::GlobalPathProvider::registerFactory<GearFactory>();
    EXPECT_EQ(MarkdownParser::GlobalPathProvider::getNumFactories(), 1);

    const auto img = provider.getImage(gear, 100.0f);
    ASSERT_TRUE(img.isValid());
    EXPECT_EQ(img.getWidth(), 32);
    // The centre of the 32-pixel image lies inside the circle, so this pixel shows the fill colour
    // and not the background.
    EXPECT_EQ(img.getPixelAt(16, 16), juce::Colour(0xff424242));
    EXPECT_FALSE(provider.getImage(MarkdownLinkRecord("/images/icon_unknown", MarkdownLinkRecord::NumTypes), 100.0f).isValid());
    // The list outlives the provider; without this, later tests would still find the gear.
    MarkdownParser::GlobalPathProvider::clearFactories();
}

TEST(DocumentationResolvers, WebImagesAreCachedByAddressHashOnlyWhenComplete)
{
    LoopbackHttpServer server;
    server.serveBytes("/pic.png", pngOf(80, 40));
    // Answers with a body as well as the error status, so the provider has something it could
    // wrongly store.
    server.serveText("/broken.png", "not found", 404);

    ScopedTempFolder temp;
    const auto cache = temp.folder.getChildFile("images/web");
    MarkdownParser::URLImageProvider provider(cache, nullptr);
    // The folder, parents included, is there as soon as the provider exists, before any request.
    EXPECT_TRUE(cache.isDirectory());

    const MarkdownLinkRecord pic(server.getBaseURL() + "pic.png", MarkdownLinkRecord::NumTypes);
    ASSERT_EQ(pic.getType(), MarkdownLinkRecord::WebLink);
    EXPECT_EQ(MarkdownParser::URLImageProvider::getDownloadAddress(pic), server.getBaseURL() + "pic.png");
    // The size suffix belongs to the link and not to the address, so it is cut off before the
    // download.
    EXPECT_EQ(MarkdownParser::URLImageProvider::getDownloadAddress(MarkdownLinkRecord("https://h/a.png:200px", MarkdownLinkRecord::NumTypes)), "https://h/a.png");
    const auto img = provider.getImage(pic, 40.0f);
    ASSERT_TRUE(img.isValid());
    EXPECT_EQ(img.getWidth(), 40);

    const auto cached = provider.getCacheFile(pic);
    EXPECT_TRUE(cached.existsAsFile());
    EXPECT_TRUE(cached.isAChildOf(cache));
    // Exactly one file also means that no partial download was left beside it.
    EXPECT_EQ(cache.getNumberOfChildFiles(juce::File::findFiles), 1);

    // Served from the cache without asking the server again.
    server.clearRequests();
    EXPECT_TRUE(provider.getImage(pic, 40.0f).isValid());
    // An empty request list proves that the second image came from disk; the one above could have
    // been fetched again with the same result.
    EXPECT_EQ(server.getRequests().size(), 0);

    // A failed download leaves nothing behind, so a later request tries again.
    const MarkdownLinkRecord broken(server.getBaseURL() + "broken.png", MarkdownLinkRecord::NumTypes);
    EXPECT_FALSE(provider.getImage(broken, 40.0f).isValid());
    EXPECT_FALSE(provider.getCacheFile(broken).exists());
    // The count is unchanged, so the failure left no file under another name either.
    EXPECT_EQ(cache.getNumberOfChildFiles(juce::File::findFiles), 1);

    // Addresses that differ only after the path get their own files; none escapes the folder.
    const MarkdownLinkRecord a("http://host/x/../../../evil.png?x=1", MarkdownLinkRecord::NumTypes);
    const MarkdownLinkRecord b("http://host/x/../../../evil.png?x=2", MarkdownLinkRecord::NumTypes);
    // The query takes part in the file name; otherwise the second address would be served the
    // first one's image.
    EXPECT_NE(provider.getCacheFile(a), provider.getCacheFile(b));
    // The file lies directly in the cache folder, so the "../" parts of the address have no effect
    // on where it is stored.
    EXPECT_EQ(provider.getCacheFile(a).getParentDirectory(), cache);
}

namespace
{
// The least a database needs: a source folder to build from, a cache folder, and one generator
// that walks the source. Content processors are ignored.
struct CacheHolder : MarkdownDatabaseHolder
{
    CacheHolder(const juce::File& s, const juce::File& c) : src(s), cache(c) {}
    void registerContentProcessor(MarkdownContentProcessor*) override {}
    void registerItemGenerators() override { addItemGenerator(new MarkdownDataBase::DirectoryItemGenerator(src, juce::Colours::white)); }
    juce::File getCachedDocFolder() const override { return cache; }
    juce::File getDatabaseRootDirectory() const override { return src; }
    juce::File src, cache;
};
} // namespace

TEST(DocumentationResolvers, CacheFilesAnswerPagesAndImagesAndReloadAfterAnUpdate)
{
    ScopedTempFolder temp;
    const auto src = temp.folder.getChildFile("src"), cache = temp.folder.getChildFile("cache");
    src.getChildFile("images").createDirectory();
    const auto png = pngOf(120, 60);
    src.getChildFile("images/pic.png").replaceWithData(png.getData(), png.getSize());
    src.getChildFile("Page.md").replaceWithText("---\nkeywords: Page\n---\n\n# Page\n\n![p](/images/pic.png)\n");

    CacheHolder holder(src, cache);
    // No cache has been written yet, so the database has to be built from the source folder; this
    // comes before the crawler that uses it.
    holder.setForceCachedDataUse(false);

    {
        // Kept in its own scope, so the crawler is gone before anything reads the files it wrote.
        DatabaseCrawler crawler(holder);
        ASSERT_TRUE(crawler.writeDataFiles(cache).wasOk());
    }

    MarkdownParser::LinkResolver* resolver = new DatabaseCrawler::Resolver(cache);
    // Frees the resolver at the end of the test; the raw pointer above is only for calling it.
    std::unique_ptr<MarkdownParser::LinkResolver> owner(resolver);
    // The anchor names a place within the page and must not keep the page from being found.
    const MarkdownLinkRecord page("/page#anchor", MarkdownLinkRecord::NumTypes);
    EXPECT_TRUE(resolver->getContent(page).contains("# Page"));
    // A link given without a type comes back as a page once the cache knows its address.
    EXPECT_EQ(resolver->resolveURL(MarkdownLinkRecord("/page", MarkdownLinkRecord::NumTypes)).getType(), MarkdownLinkRecord::PageFile);
    EXPECT_EQ(resolver->getContent(MarkdownLinkRecord("/nowhere", MarkdownLinkRecord::NumTypes)), "");

    DatabaseCrawler::Provider provider(cache, nullptr);
    const auto img = provider.getImage(MarkdownLinkRecord("/images/pic.png", MarkdownLinkRecord::NumTypes), 60.0f);
    ASSERT_TRUE(img.isValid());
    EXPECT_EQ(img.getWidth(), 60);
    EXPECT_EQ(img.getHeight(), 30);

    // An update replaces the file: resolvers made from then on read the new pages.
    src.getChildFile("Page.md").replaceWithText("---\nkeywords: Page\n---\n\n# Page again, updated\n");
    // The database still holds the old text; without a rebuild the next crawler would write the
    // same pages again.
    holder.rebuildDatabase();
    {
        DatabaseCrawler crawler(holder);
        ASSERT_TRUE(crawler.writeDataFiles(cache).wasOk());
    }
    // Both writes can fall within the same tick of the file system's clock. Moving the time 5 s
    // ahead makes the second version clearly newer.
    cache.getChildFile("content.dat").setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5));
    // The clone is a new resolver owned by the caller, and it must pick up the replaced file
    // although the first resolver is still alive.
    std::unique_ptr<MarkdownParser::LinkResolver> fresh(resolver->clone(nullptr));
    EXPECT_TRUE(fresh->getContent(page).contains("updated"));

    // Random bytes in the cache: nothing answers, nothing throws.
    juce::MemoryBlock noise(512);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random(7).fillBitsRandomly(noise.getData(), noise.getSize());
    cache.getChildFile("content.dat").replaceWithData(noise.getData(), noise.getSize());
    EXPECT_EQ(DatabaseCrawler::Resolver(cache).getContent(page), "");
}

TEST(DocumentationExport, WritesPagesScriptsAndImagesInsideTheFolder)
{
    ScopedTempFolder temp;
    const auto src = temp.folder.getChildFile("src"), cache = temp.folder.getChildFile("cache"),
               site = temp.folder.getChildFile("site");
    src.getChildFile("images").createDirectory();
    const auto png = pngOf(30, 20);
    src.getChildFile("images/pic.png").replaceWithData(png.getData(), png.getSize());
    src.getChildFile("Guide").createDirectory();
    // The page carries what the checks below look for: a colour with alpha, a headline below the
    // title, characters that need escaping, and a link to another page.
    src.getChildFile("Guide/Readme.md").replaceWithText("---\nkeywords: Guide\ncolour: #ff90ffb1\n---\n\n# Guide\n\n## Part A\n\nSee <b> & [Intro](/guide/intro)\n");
    src.getChildFile("Guide/Intro.md").replaceWithText("---\nkeywords: Intro\n---\n\n# Intro\n\n![p](/images/pic.png)\n");
    site.getChildFile("template").createDirectory();
    // The header and footer are short, so the checks can tell that each page starts and ends with
    // them.
    site.getChildFile("template/header.html").replaceWithText("<html><body>");
    site.getChildFile("template/footer.html").replaceWithText("</body></html>");

    CacheHolder holder(src, cache);
    holder.setForceCachedDataUse(false);
    holder.getDatabase().createFooter = false;

    {
        DatabaseCrawler crawler(holder);
        ASSERT_TRUE(crawler.writeDataFiles(cache).wasOk());
    }

    // Collects the messages, so a failed export can show them and the last part can look for the
    // error text.
    struct Log : DatabaseCrawler::Logger
    {
        void logMessage(const juce::String& m) override { lines.add(m); }
        juce::StringArray lines;
    } log;

    // The exporter takes a pointer to this; the last call below passes null, so reporting progress
    // is optional.
    std::atomic<double> progress { 0.0 };
    EXPECT_TRUE(DatabaseCrawler::exportImages(site, holder, &log, &progress).wasOk());
    EXPECT_TRUE(DatabaseCrawler::exportHtml(site, holder, &log, &progress).wasOk()) << log.lines.joinIntoString("\n");

    const auto toc = site.getChildFile("template/scripts/toc.json").loadFileAsString();
    // Despite its extension this file is a script that assigns a variable, so it is checked as
    // text; search.json is plain JSON and is parsed.
    EXPECT_TRUE(toc.startsWith("var rootDb = "));
    EXPECT_TRUE(toc.endsWith(";\n"));
    // The page's colour #ff90ffb1 loses its alpha byte and is written in capitals.
    EXPECT_TRUE(toc.contains("#90FFB1"));
    const auto search = juce::JSON::parse(site.getChildFile("template/scripts/search.json"));
    EXPECT_TRUE(search.isArray());

    // A folder's Readme becomes the index page of that folder, and the names written are in lower
    // case.
    const auto guide = site.getChildFile("guide/index.html").loadFileAsString();
    EXPECT_TRUE(guide.startsWith("<html><body>")) << guide;
    EXPECT_TRUE(guide.endsWith("</body></html>")) << guide;
    EXPECT_TRUE(guide.contains("&lt;b&gt; &amp;")) << guide;
    EXPECT_TRUE(site.getChildFile("guide/intro.html").existsAsFile());
    // Images are exported in full size: the source is 30 pixels wide.
    EXPECT_EQ(juce::ImageFileFormat::loadFrom(site.getChildFile("images/pic.png")).getWidth(), 30);

    // Headline items ("#part-a") write no file of their own.
    EXPECT_EQ(site.findChildFiles(juce::File::findFiles, true, "*part-a*").size(), 0);

    // A page whose link climbs out of the site writes nothing and says so.
    juce::ValueTree root("Item");
    juce::ValueTree evil("Item");
    // Seen from the site folder this leads two levels up, beyond the temp folder itself.
    evil.setProperty("URL", "/../../x", nullptr);
    evil.setProperty("LinkType", (int) MarkdownLinkRecord::PageFile, nullptr);
    evil.setProperty("Content", "# X", nullptr);
    root.appendChild(evil, nullptr);
    // The valid cache from the first export has to go, so that the export below can only work from
    // the tree made here.
    cache.getChildFile("content.dat").deleteFile();
    ASSERT_TRUE(DocumentationCacheFile::writeFile(root, cache.getChildFile("content.dat")).wasOk());
    // Sets the time well past that of the first cache, so the new content cannot be taken for the
    // one already loaded.
    cache.getChildFile("content.dat").setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(10));
    // Emptied so that an "ERROR: " found below must come from this export.
    log.lines.clear();
    EXPECT_TRUE(DatabaseCrawler::exportHtml(site, holder, &log, nullptr).failed());
    EXPECT_TRUE(log.lines.joinIntoString("\n").contains("ERROR: ")) << log.lines.joinIntoString("\n");
    // Checks one level above the site here and two levels above it in the next check, in case only
    // part of the climb was stopped.
    EXPECT_FALSE(temp.folder.getChildFile("x.html").exists());
    EXPECT_FALSE(site.getParentDirectory().getParentDirectory().getChildFile("x.html").exists());
}

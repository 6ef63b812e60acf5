/*
 * Checks the documentation database from single items up to cache files and the holder that
 * rebuilds it. Most build tests write markdown pages into a temporary folder, let a directory
 * generator turn them into a tree of items, and compare titles, links, weights and colours. The
 * cache tests send such a tree through the cache writer into content.dat or images.dat and read it
 * back, or feed the reader damaged bytes. The holder tests switch between generators and cached
 * data, using small helper types to count registrations, updates and notifications. Order matters
 * there, because the counts add up over successive rebuilds.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "markdown/database/DirectoryItemGenerator.h"
#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/DocumentationCacheWriter.h"
#include "markdown/database/MarkdownContentProcessor.h"
#include "markdown/database/MarkdownDatabaseHolder.h"

#include <zstd.h>

using namespace mivo;
using namespace mivo::test;
using Item = MarkdownDataBase::Item;

namespace
{
// An index of -1 means none was given, so the item sorts by title after the indexed ones.
Item makeItem(const juce::String& title, int index = -1)
{
    Item i;
    i.tocString = title;
    i.index = index;
    return i;
}

// Takes the titles of one level in order and leaves out grandchildren, so a sort result can be
// compared with a plain list.
juce::StringArray titlesOf(const std::vector<Item>& items)
{
    juce::StringArray s;

    for (const auto& i : items)
        s.add(i.tocString);

    return s;
}

// Uses one folder as both page root and cache folder, so a content.dat written beside the pages is
// what the holder loads once it switches to cached data.
struct FolderHolder : MarkdownDatabaseHolder
{
    explicit FolderHolder(const juce::File& f) : folder(f) {}

    void registerContentProcessor(MarkdownContentProcessor* p) override
    {
        // Adds a resolver per call. A processor registered again would collect duplicates unless
        // its list is emptied first, which is why the holder test checks for a size of 1 after a
        // second add and after a rebuild.
        p->linkResolvers.add(new MarkdownParser::DefaultLinkResolver(nullptr));
        ++registrations;
    }
    void registerItemGenerators() override
    {
        // With cached data no generator is added, so the items can come from content.dat alone;
        // the holder test confirms this with a generator count of 0.
        if (! shouldUseCachedData())
            addItemGenerator(new MarkdownDataBase::DirectoryItemGenerator(folder, juce::Colour(0xff336699)));
    }
    juce::File getCachedDocFolder() const override { return folder; }
    juce::File getDatabaseRootDirectory() const override { return folder; }

    juce::File folder;
    std::atomic<int> registrations { 0 };
};

// Counts notifications and remembers whether the latest one came on the message thread. The fields
// are atomic, so a callback from a worker would show up as a failed check and not as a data race.
struct CountingListener : MarkdownDatabaseHolder::DatabaseListener
{
    void databaseWasRebuilt() override
    {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { false };
};

// Counts resolver updates in a plain int, which is enough because the test using it rebuilds on
// its own thread.
struct TestProcessor : MarkdownContentProcessor
{
    using MarkdownContentProcessor::MarkdownContentProcessor;
    void resolversUpdated() override { ++updates; }
    int updates = 0;
};

// Lays out a folder whose readme supplies the folder's title, summary and colour, with two pages
// beside it. The text file is there to be ignored: the folder test expects no item for it.
void writeGuide(const juce::File& root)
{
    auto guide = root.getChildFile("Guide");
    guide.createDirectory();
    guide.getChildFile("Readme.md").replaceWithText("---\nkeywords: Guide\nsummary: How it goes\ncolour: #ff90ffb1\n---\n\n# Guide\n\n## Part A\n\ntext\n");
    guide.getChildFile("a.md").replaceWithText("---\nkeywords: Alpha\nweight: 80!\n---\n\n# Alpha\n\n## Usage\n\nmore\n");
    guide.getChildFile("b.md").replaceWithText("---\nkeywords: Beta\n---\n\n# Beta\n");
    guide.getChildFile("notes.txt").replaceWithText("not a page");
}
} // namespace

// Indexed items come first by number (0, then 2), then the rest by title. Digits in titles compare
// as numbers, so "b9" precedes "b10"; a plain character comparison would reverse them.
TEST(MarkdownDataBase, IndexSorterPutsIndexesFirstThenNaturalTitles)
{
    Item root;
    root.addChild(makeItem("b10"));
    root.addChild(makeItem("two", 2));
    root.addChild(makeItem("b9"));
    root.addChild(makeItem("zero", 0));
    root.sortChildren();

    EXPECT_EQ(titlesOf(root.children), juce::StringArray({ "zero", "two", "b9", "b10" }));

    // Sorting shifts items around inside the vector and a copied item starts without a parent, so
    // the links to the root have to be intact afterwards.
    for (const auto& c : root.children)
        EXPECT_EQ(c.parent, &root);
}

// An item inherits its parent's weight minus ten and then adds its own delta. From 100 at the
// root, Top gets 100 - 10 + 5 = 95 and Child gets 95 - 10 = 85.
TEST(MarkdownDataBase, WeightsFallByTenPerLevel)
{
    MarkdownDataBase db;
    Item top = makeItem("Top");
    top.applyWeightString("+5");
    top.addChild(makeItem("Child"));
    db.rootItem.addChild(top);

    // The weights are read from the item inside the tree, since addChild stores a copy and the
    // local one is not part of it.
    const auto& stored = db.rootItem.children[0];
    EXPECT_EQ(stored.getWeight(), 95);
    EXPECT_EQ(stored.children[0].getWeight(), 85);

    struct Case { const char* text; int delta, absolute; };

    // A sign makes the number a delta, and a trailing exclamation mark makes it absolute. "80" has
    // neither and changes nothing, while "5+3" is read from its sign and gives 3. An absolute
    // weight of -1 stands for not set.
    for (auto c : { Case { "+10", 10, -1 }, Case { "-10", -10, -1 }, Case { "80!", 0, 80 }, Case { "80", 0, -1 }, Case { "5+3", 3, -1 } })
    {
        Item i;
        i.applyWeightString(c.text);
        EXPECT_EQ(i.deltaWeight, c.delta) << c.text;
        EXPECT_EQ(i.absoluteWeight, c.absolute) << c.text;
    }

    // Zero is a real absolute weight because the unset marker is -1, so it must not fall back to
    // the inherited value.
    Item fixed;
    fixed.absoluteWeight = 0;
    EXPECT_EQ(fixed.getWeight(), 0);

    std::vector<Item> items { makeItem("a"), makeItem("b"), makeItem("c") };
    items[0].inheritedWeight = 90;
    items[1].inheritedWeight = 110;
    items[2].inheritedWeight = 90;
    // Heavier items come first, and equal ones keep their order: a and c both weigh 90, so a stays
    // ahead of c. The result is a new list; the input is checked to be unchanged.
    const auto sorted = db.sortByWeight({}, items);
    EXPECT_EQ(titlesOf(sorted), juce::StringArray({ "b", "a", "c" }));
    EXPECT_EQ(titlesOf(items), juce::StringArray({ "a", "b", "c" }));
}

// Children point back at their parent by address, so a copy has to aim its children at itself.
// Otherwise they would still refer to the source item, which may be gone.
TEST(MarkdownDataBase, CopiesStartWithoutParentAndRelinkChildren)
{
    Item root;
    Item page = makeItem("Page");
    page.addChild(makeItem("Child"));
    page.children[0].addChild(makeItem("Grandchild"));
    root.addChild(page);

    Item copy(root.children[0]);
    EXPECT_EQ(copy.parent, nullptr);
    EXPECT_EQ(copy.children[0].parent, &copy);
    EXPECT_EQ(copy.children[0].children[0].parent, &copy.children[0]);

    // Growing the vector this far makes it reallocate, which gives the first page a new address.
    // Its child's parent pointer must follow.
    for (int i = 0; i < 20; ++i)
        root.addChild(makeItem("more" + juce::String(i)));

    EXPECT_EQ(root.children[0].children[0].parent, &root.children[0]);

    // A child with an unresolved link takes the link type of the folder it is added to, while a
    // child whose type is known, such as a web link, keeps it.
    Item unresolved;
    unresolved.link = MarkdownLinkRecord("/x", MarkdownLinkRecord::UnresolvedPage);
    Item folder;
    folder.link = MarkdownLinkRecord("/f", MarkdownLinkRecord::Directory);
    folder.addChild(unresolved);
    // The first child was stored as a copy, so changing the type here affects just the second one.
    unresolved.link.setType(MarkdownLinkRecord::WebLink);
    folder.addChild(unresolved);
    EXPECT_EQ(folder.children[0].link.getType(), MarkdownLinkRecord::Directory);
    EXPECT_EQ(folder.children[1].link.getType(), MarkdownLinkRecord::WebLink);
}

// The tree form writes the colour as bare hex with alpha, the JSON form as # and upper-case RGB.
// An empty keyword keeps its place as "Page;;other", so the list reads back with the same length
// and order.
TEST(MarkdownDataBase, ItemFormsWriteColoursAndRoundTrip)
{
    Item page = makeItem("Page", 3);
    page.link = MarkdownLinkRecord("/guide/page", MarkdownLinkRecord::PageFile);
    page.colour = juce::Colour(0xff90ffb1);
    page.keywords = juce::StringArray({ "Page", "", "other" });
    page.description = "About it";
    page.deltaWeight = 4;
    page.alwaysOpen = true;
    Item child = makeItem("Usage");
    child.link = MarkdownLinkRecord("/guide/page#usage", MarkdownLinkRecord::PageFile);
    page.addChild(child);

    const auto tree = page.toValueTree();
    EXPECT_EQ(tree.getProperty("Colour").toString(), "ff90ffb1");
    EXPECT_EQ(tree.getProperty("Keywords").toString(), "Page;;other");
    // A default item's colour has the value zero and is written as a single digit, not padded to
    // eight.
    EXPECT_EQ(Item().toValueTree().getProperty("Colour").toString(), "0");

    Item back;
    back.loadFromValueTree(tree);
    EXPECT_EQ(back.tocString, "Page");
    EXPECT_EQ(back.keywords, page.keywords);
    EXPECT_EQ(back.colour, page.colour);
    EXPECT_EQ(back.index, 3);
    EXPECT_EQ(back.deltaWeight, 4);
    EXPECT_TRUE(back.alwaysOpen);
    EXPECT_EQ(back.link.toString(MarkdownLinkRecord::FullUrl), page.link.toString(MarkdownLinkRecord::FullUrl));
    ASSERT_EQ(back.children.size(), 1u);
    // The child's weight after loading must again derive from its parent's, with the parent's
    // delta of 4 included in what is passed down.
    EXPECT_EQ(back.children[0].getWeight(), back.getWeight() - 10);
    EXPECT_TRUE(back.toValueTree().isEquivalentTo(tree));

    const auto json = page.toJSON();
    EXPECT_EQ(json["Colour"].toString(), "#90FFB1");
    EXPECT_EQ(json["Title"].toString(), "Page");
    EXPECT_EQ(json["Children"].size(), 1);

    // A node without a stored link type loads as an unresolved page, and so does a child that
    // lacks a URL as well.
    juce::ValueTree noType("Item");
    noType.setProperty("URL", "/x", nullptr);
    noType.appendChild(juce::ValueTree("Item"), nullptr);
    Item plain;
    plain.loadFromValueTree(noType);
    EXPECT_EQ(plain.link.getType(), MarkdownLinkRecord::UnresolvedPage);
    EXPECT_EQ(plain.children[0].link.getType(), MarkdownLinkRecord::UnresolvedPage);
}

TEST(MarkdownDataBase, SearchIndexAndKeywordTest)
{
    ScopedTempFolder temp;
    MarkdownDataBase db;
    db.setRoot(temp.folder);

    Item engine = makeItem("Engine");
    engine.link = MarkdownLinkRecord("/scripting/scripting-api/engine", MarkdownLinkRecord::PageFile);
    engine.colour = juce::Colour(0xff90ffb1);
    Item method = makeItem("getSampleRate");
    method.link = MarkdownLinkRecord("/scripting/scripting-api/engine#getsamplerate", MarkdownLinkRecord::PageFile);
    method.colour = engine.colour;
    engine.addChild(method);
    Item guide = makeItem("Guide");
    guide.link = MarkdownLinkRecord("/guide", MarkdownLinkRecord::Directory);
    Item intro = makeItem("Intro");
    intro.link = MarkdownLinkRecord("/guide/intro", MarkdownLinkRecord::PageFile);
    guide.addChild(intro);
    db.rootItem.addChild(engine);
    db.rootItem.addChild(guide);

    // Four items give two entries: Engine and Guide appear as the prefix of their child's key and
    // not on their own. The API method is joined with a dot and brackets, the ordinary page with a
    // colon. The method sits two levels down, hence 100 - 10 - 10 = 80.
    const auto index = db.createSearchIndex();
    ASSERT_EQ(index.size(), 2);
    EXPECT_EQ(index[0]["key"].toString(), "Engine.getSampleRate()");
    EXPECT_EQ(index[0]["color"].toString(), "#90FFB1");
    EXPECT_EQ((int) index[0]["weight"], 80);
    EXPECT_EQ(index[1]["key"].toString(), "Guide: Intro");

    struct Case { const char* search; int expected; };

    Item m = makeItem("Engine");
    m.keywords = juce::StringArray({ "engine.getSampleRate" });
    // Case, spaces and brackets do not prevent a match: "sample rate" finds
    // "engine.getSampleRate". An empty search matches too, so an empty search box would hide
    // nothing.
    for (auto c : { Case { "Engine.getSampleRate()", 1 }, Case { "", 1 }, Case { "sample rate", 1 }, Case { "Console", 0 } })
        EXPECT_EQ(m.matchesSearch(c.search), c.expected) << c.search;

    // This keyword is 70 characters long and does contain the search text, yet it must not match:
    // very long keywords are kept out of the comparison.
    Item longKeyword;
    longKeyword.keywords = juce::StringArray({ juce::String::repeatedString("x", 64) + "needle" });
    EXPECT_EQ(longKeyword.matchesSearch("needle"), 0);

    // A known URL resolves to the type of its item, a bare anchor is recognised without a page,
    // and the discussion link is invalid in a database where none was set up.
    EXPECT_EQ(db.getLink("/guide/intro").getType(), MarkdownLinkRecord::PageFile);
    EXPECT_EQ(db.getLink("#anchor").getType(), MarkdownLinkRecord::Anchor);
    EXPECT_EQ(db.getDiscussionLink(intro.link).getType(), MarkdownLinkRecord::Invalid);
}

TEST(MarkdownDataBase, FolderOfPagesBuildsTitledItemsWithHeadlines)
{
    ScopedTempFolder temp;
    writeGuide(temp.folder);

    MarkdownDataBase db;
    db.setRoot(temp.folder);
    db.addItemGenerator(new MarkdownDataBase::DirectoryItemGenerator(temp.folder.getChildFile("Guide"), juce::Colour(0xff112233)));
    // Starts at a value the build would not leave behind, so reading 0.0 afterwards shows that the
    // counter was written.
    std::atomic<double> progress { -1.0 };
    db.setProgressCounter(&progress);
    db.buildDataBase(false);
    EXPECT_EQ(progress.load(), 0.0);

    ASSERT_EQ(db.rootItem.children.size(), 1u);
    const auto& guide = db.rootItem.children[0];
    EXPECT_EQ(guide.tocString, "Guide");
    EXPECT_EQ(guide.description, "How it goes");
    EXPECT_EQ(guide.colour, juce::Colour(0xff90ffb1));
    EXPECT_EQ(guide.link.getType(), MarkdownLinkRecord::Directory);
    // The readme's second-level headline becomes a child with index 0, so it sorts ahead of the
    // pages, which have no index. The readme's top headline adds no entry of its own.
    EXPECT_EQ(titlesOf(guide.children), juce::StringArray({ "Part A", "Alpha", "Beta" }));
    EXPECT_EQ(guide.children[0].link.toString(MarkdownLinkRecord::UrlWithAnchor), "/guide#part-a");
    EXPECT_EQ(guide.children[0].index, 0);

    const auto& alpha = guide.children[1];
    EXPECT_EQ(alpha.getWeight(), 80);
    // Pages take the generator's colour; the readme's colour is the folder's (and the generator's from then on).
    EXPECT_EQ(alpha.colour, juce::Colour(0xff112233));
    ASSERT_EQ(alpha.children.size(), 1u);
    EXPECT_EQ(alpha.children[0].tocString, "Usage");
    // A headline's link is its page's URL plus an anchor, so the URL part has to equal that of the
    // page.
    EXPECT_EQ(alpha.children[0].link.toString(MarkdownLinkRecord::AnchorWithHash), "#usage");
    EXPECT_EQ(alpha.children[0].link.toString(MarkdownLinkRecord::UrlOnly), alpha.link.toString(MarkdownLinkRecord::UrlOnly));

    // The flat list begins with the root and is kept after the first call. Clearing the children
    // does not shrink it: the same object comes back, still holding its six entries. Code that
    // edits the tree directly therefore goes on seeing the earlier list.
    const auto& flat = db.getFlatList();
    EXPECT_EQ(flat.front().tocString, db.rootItem.tocString);
    db.rootItem.children.clear();
    EXPECT_EQ(&db.getFlatList(), &flat);
    EXPECT_GT(db.getFlatList().size(), 4u);
}

TEST(DocumentationCache, ContentFileRoundTripsAsOneZstdFrame)
{
    ScopedTempFolder temp;
    writeGuide(temp.folder.getChildFile("src"));
    const auto src = temp.folder.getChildFile("src");
    // The cache folder is not created here, so the writer has to make it.
    const auto cache = temp.folder.getChildFile("cache");

    MarkdownDataBase db;
    db.setRoot(src);
    db.addItemGenerator(new MarkdownDataBase::DirectoryItemGenerator(src, juce::Colour(0xffffffff)));
    db.buildDataBase(false);

    juce::StringArray log;
    ASSERT_TRUE(DocumentationCacheWriter::writeContentCache(db, src, cache, [&](auto m) { log.add(m); }).wasOk());
    EXPECT_TRUE(log.joinIntoString("\n").contains("Resolved URLs: "));

    juce::MemoryBlock data;
    ASSERT_TRUE(cache.getChildFile("content.dat").loadFileAsData(data));
    // The frame must state its content size because the reader refuses one that does not, and the
    // buffer below is allocated from that number.
    const auto size = ZSTD_getFrameContentSize(data.getData(), data.getSize());
    ASSERT_NE(size, ZSTD_CONTENTSIZE_UNKNOWN);
    ASSERT_NE(size, ZSTD_CONTENTSIZE_ERROR);
    // The frame's length equals the file's length, so nothing follows the first frame.
    EXPECT_EQ(ZSTD_findFrameCompressedSize(data.getData(), data.getSize()), data.getSize());

    juce::MemoryBlock raw(size);
    ASSERT_EQ(ZSTD_decompress(raw.getData(), raw.getSize(), data.getData(), data.getSize()), size);
    const auto tree = juce::ValueTree::readFromData(raw.getData(), raw.getSize());
    // Compares the tree unpacked by hand with the one from the reader, so both have to agree on
    // the same bytes.
    EXPECT_TRUE(tree.isEquivalentTo([&] { juce::ValueTree t; EXPECT_TRUE(DocumentationCacheFile::readTree(data, t).wasOk()); return t; }()));

    // Level 19 is what the format says; recompressing at that level gives the same bytes.
    juce::MemoryBlock again(ZSTD_compressBound(raw.getSize()));
    // Equal bytes need more than the same level: an added checksum or a dropped content size in
    // the writer would also make this differ.
    const auto n = ZSTD_compress(again.getData(), again.getSize(), raw.getData(), raw.getSize(), 19);
    EXPECT_EQ(juce::MemoryBlock(again.getData(), n), data);

    // The top node holds the root item at "/", and the folders hang below it. File paths are
    // relative to the source root and use forward slashes; a folder's content is that of its
    // readme.
    EXPECT_EQ(tree.getChild(0).getProperty("URL").toString(), "/");
    const auto guideNode = tree.getChild(0).getChild(0);
    EXPECT_EQ(guideNode.getProperty("FilePath").toString(), "Guide/Readme.md");
    EXPECT_TRUE(guideNode.getProperty("Content").toString().contains("## Part A"));

    MarkdownDataBase cached;
    cached.setRoot(cache);
    // The generator points at the real pages but with a different colour. If the cached build ran
    // it, the items would turn black and the comparison with the first database would fail.
    cached.addItemGenerator(new MarkdownDataBase::DirectoryItemGenerator(src, juce::Colour(0xff000000)));
    cached.buildDataBase(true);
    EXPECT_TRUE(cached.rootItem.toValueTree().isEquivalentTo(db.rootItem.toValueTree()));
}

TEST(DocumentationCache, AnOfferedTreeIsUsedOnceAndOnlyForTheFileItCameFrom)
{
    ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile("content.dat");

    // A cache tree as the cache writer lays it out: a root item under the top node.
    auto contentTree = [](const juce::String& title)
    {
        MarkdownDataBase::Item root;
        root.tocString = title;
        root.link = MarkdownLinkRecord(juce::File(), "/");
        juce::ValueTree t("Content");
        t.appendChild(root.toValueTree(), nullptr);
        return t;
    };

    ASSERT_TRUE(DocumentationCacheFile::writeFile(contentTree("On disk"), file).wasOk());
    // Builds from the cache and returns the title of the first item, which tells the disk tree
    // from the offered one. An empty database gives an empty string.
    const auto titleAfterBuild = [&](MarkdownDataBase& db)
    {
        db.buildDataBase(true);
        return db.rootItem.children.empty() ? juce::String() : db.rootItem.children.front().tocString;
    };

    MarkdownDataBase db;
    db.setRoot(temp.folder);
    EXPECT_EQ(titleAfterBuild(db), "On disk");

    // The offered tree stands in for the file it was read from, once; the clear before a rebuild keeps it.
    db.offerCacheTree(file, contentTree("Offered"));
    db.clear();
    db.setRoot(temp.folder);
    EXPECT_EQ(titleAfterBuild(db), "Offered");
    // The offer was used up by the build before, so this one goes back to the file.
    EXPECT_EQ(titleAfterBuild(db), "On disk");

    // Another file, or this one written anew since the offer, is read from disk.
    db.offerCacheTree(temp.folder.getChildFile("other.dat"), contentTree("Offered"));
    EXPECT_EQ(titleAfterBuild(db), "On disk");

    db.offerCacheTree(file, contentTree("Offered"));
    // The new title is longer, so the file differs in size as well as in time. The time is then
    // pushed five seconds ahead, because a coarse file clock could give both writes the same
    // stamp.
    ASSERT_TRUE(DocumentationCacheFile::writeFile(contentTree("Written again, longer"), file).wasOk());
    file.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5));
    EXPECT_EQ(titleAfterBuild(db), "Written again, longer");

    // A database built aside to replace this one (as the holder rebuilds) takes the waiting offer.
    db.offerCacheTree(file, contentTree("Offered"));
    MarkdownDataBase aside;
    aside.setRoot(temp.folder);
    // Passing moves the offer: the new database uses it, and the old one reads the disk again.
    db.passCacheOfferTo(aside);
    EXPECT_EQ(titleAfterBuild(aside), "Offered");
    EXPECT_EQ(titleAfterBuild(db), "Written again, longer");
}

TEST(DocumentationCache, BadFilesGiveAnEmptyDatabase)
{
    ScopedTempFolder temp;
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random rng(42);
    juce::MemoryBlock noise(4096);
    rng.fillBitsRandomly(noise.getData(), noise.getSize());
    temp.folder.getChildFile("content.dat").replaceWithData(noise.getData(), noise.getSize());

    MarkdownDataBase db;
    db.setRoot(temp.folder);
    EXPECT_NO_THROW(db.buildDataBase(true));
    EXPECT_TRUE(db.rootItem.children.empty());

    // A frame without content size.
    const char text[] = "some page text";
    auto* cctx = ZSTD_createCCtx();
    // Compressing in one call would normally record the size in the header. Switching the flag off
    // gives a valid frame that lacks just that.
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
    char out[256];
    const auto n = ZSTD_compress2(cctx, out, sizeof(out), text, sizeof(text));
    ZSTD_freeCCtx(cctx);
    // The odd type name is a marker: if it is still there afterwards, the failed read left the
    // caller's tree alone.
    juce::ValueTree t("Untouched");
    auto r = DocumentationCacheFile::readTree(juce::MemoryBlock(out, n), t);
    EXPECT_EQ(r.getErrorMessage(), "Can't resolve content size");
    EXPECT_EQ(t.getType().toString(), "Untouched");

    // A header that claims 2^40 bytes is refused before anything that large is allocated.
    unsigned char header[] = { 0x28, 0xb5, 0x2f, 0xfd, 0xe0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0 };
    // Confirms first that the bytes parse as a header with this claim; otherwise the refusal below
    // could come from an unreadable header.
    EXPECT_EQ(ZSTD_getFrameContentSize(header, 14), 1ull << 40);
    r = DocumentationCacheFile::readTree(juce::MemoryBlock(header, sizeof(header)), t);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(t.getType().toString(), "Untouched");
}

// checkData has to give the same verdict as a full read, so callers can test bytes without using
// the tree. The cases cover failures in the frame, in the tree inside it, and with no bytes at
// all.
TEST(DocumentationCache, TheDataCheckFailsWhereReadingFails)
{
    // Makes a frame independently of the cache writer, so wrong contents can be wrapped in correct
    // compression. The buffer starts at the worst-case size and is trimmed to the bytes produced.
    const auto frameOf = [](const void* bytes, size_t n, bool withSize)
    {
        auto* cctx = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, withSize ? 1 : 0);
        juce::MemoryBlock out(ZSTD_compressBound(n) + 16);
        const auto size = ZSTD_compress2(cctx, out.getData(), out.getSize(), bytes, n);
        ZSTD_freeCCtx(cctx);
        out.setSize(size);
        return out;
    };

    juce::ValueTree content("Content");
    // A binary property and a child node make the check pass over nested data of varying length,
    // not just a bare type name.
    content.setProperty("Blob", juce::var(juce::MemoryBlock("\x01\x02\x03", 3)), nullptr);
    content.appendChild(juce::ValueTree("Page").setProperty("URL", "/", nullptr), nullptr);
    juce::MemoryBlock good;
    ASSERT_TRUE(DocumentationCacheFile::writeTree(content, good).wasOk());

    juce::MemoryOutputStream treeBytes;
    content.writeToStream(treeBytes);
    const char typeless[] = { 0, 0, 0 };
    const char unsafe[] = { 'a', 0, 0, 0x04, 0x7f, 0x7f, 0x7f, 0x7f }; // claims far more children than follow
    const char text[] = "some page text";
    // Half the frame keeps its beginning, so it is still recognised and fails for the data that is
    // gone.
    auto cut = good;
    cut.setSize(good.getSize() / 2);

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "a written tree", good },
        { "a tree framed by another writer", frameOf(treeBytes.getData(), treeBytes.getDataSize(), true) },
        { "a frame without its size", frameOf(treeBytes.getData(), treeBytes.getDataSize(), false) },
        { "a cut frame", cut },
        { "text instead of a tree", frameOf(text, sizeof(text), true) },
        { "a tree without a type", frameOf(typeless, sizeof(typeless), true) },
        { "counts the bytes cannot back", frameOf(unsafe, sizeof(unsafe), true) },
        { "no bytes", juce::MemoryBlock() },
    };

    for (const auto& [name, data] : cases)
    {
        juce::ValueTree tree;
        const auto read = DocumentationCacheFile::readTree(data, tree);
        const auto check = DocumentationCacheFile::checkData(data);
        // A successful read is not enough by itself: the tree must be valid too before the check
        // may succeed.
        EXPECT_EQ(check.wasOk(), read.wasOk() && tree.isValid()) << name;
    }

    // Agreement alone would also hold if both functions rejected everything, so one sure success
    // and one sure failure are pinned down.
    EXPECT_TRUE(DocumentationCacheFile::checkData(good).wasOk());
    EXPECT_TRUE(DocumentationCacheFile::checkData(cut).failed());
}

TEST(DocumentationCache, FilesOutsideTheRootAreNeitherReadNorWritten)
{
    ScopedTempFolder temp;
    // The root lies two levels down so that "/../../x" lands on the x.md written below. The target
    // must exist, or the absence of content would prove nothing.
    const auto src = temp.folder.getChildFile("docs/src");
    src.createDirectory();
    temp.folder.getChildFile("x.md").replaceWithText("secret");

    MarkdownDataBase db;
    db.setRoot(src);
    Item escape = makeItem("Escape");
    escape.link = MarkdownLinkRecord("/../../x", MarkdownLinkRecord::PageFile);
    db.rootItem.addChild(escape);

    juce::StringArray log;
    const auto tree = DocumentationCacheWriter::createContentTree(db, src, [&](auto m) { log.add(m); });
    EXPECT_FALSE(tree.getChild(0).hasProperty("Content"));
    // A path that leaves the root comes back as an empty File. One inside is returned unchanged,
    // even though a/b.md does not exist on disk.
    EXPECT_EQ(DocumentationCacheWriter::fileInside(src, src.getChildFile("../../x.md")), juce::File());
    EXPECT_EQ(DocumentationCacheWriter::fileInside(src, src.getChildFile("a/b.md")), src.getChildFile("a/b.md"));

    // A target that cannot be written is reported, not taken for success.
    const auto blocker = temp.folder.getChildFile("blocker");
    blocker.replaceWithText("a file, not a folder");
    log.clear();
    EXPECT_TRUE(DocumentationCacheWriter::writeContentCache(db, src, blocker, [&](auto m) { log.add(m); }).failed());
    EXPECT_TRUE(log.joinIntoString("\n").contains("ERROR: "));
}

TEST(MarkdownDatabaseHolder, RebuildsUpdateProcessorsAndTellListenersOnce)
{
    ScopedTempFolder temp;
    writeGuide(temp.folder);
    FolderHolder holder(temp.folder);

    CountingListener listener;
    holder.addDatabaseListener(&listener);
    // Adding the same listener again must not double its notifications; the count after the first
    // rebuild is 1.
    holder.addDatabaseListener(&listener);

    std::atomic<double> progress { 0.0 };
    holder.setProgressCounter(&progress);

    {
        // The inner block ends the processors' lives before the next rebuild. No remove call is
        // made for them, so the holder must have let go of them by then.
        TestProcessor a(holder), b(holder), c(holder);
        holder.addContentProcessor(&a);
        holder.addContentProcessor(&b);
        holder.addContentProcessor(&c);
        // Adding a known processor again updates it without a second entry or another resolver.
        // That is why a counts 2 after the rebuild, one from here and one from the rebuild, while
        // b counts 1.
        holder.addContentProcessor(&a);
        EXPECT_EQ(a.linkResolvers.size(), 1);

        holder.rebuildDatabase();
        EXPECT_EQ(a.updates, 2);
        EXPECT_EQ(b.updates, 1);
        EXPECT_EQ(a.linkResolvers.size(), 1);
        EXPECT_EQ(listener.calls.load(), 1);
        // Progress reaches 1.0 with processors registered but stops at 0.5 further down, where
        // none are left: the second half is counted by processor updates.
        EXPECT_NEAR(progress.load(), 1.0, 1.0e-9);

        // Forced cache use with no content.dat: nothing inside.
        EXPECT_TRUE(holder.nothingInHere());
        holder.setForceCachedDataUse(true);
        // Cached use was already in force, so setting it again starts no rebuild and tells nobody.
        EXPECT_EQ(listener.calls.load(), 1);
    }

    holder.rebuildDatabase();
    EXPECT_EQ(listener.calls.load(), 2);
    EXPECT_NEAR(progress.load(), 0.5, 1.0e-9);

    // A real change of mode does rebuild. The generator covers the whole temporary folder, so
    // Guide sits one level below the first item.
    holder.setForceCachedDataUse(false);
    EXPECT_FALSE(holder.nothingInHere());
    ASSERT_EQ(holder.getDatabase().rootItem.children.size(), 1u);
    EXPECT_EQ(holder.getDatabase().rootItem.children[0].children[0].tocString, "Guide");

    // The cache goes into the holder's own folder, so the switch on the next step finds it. The
    // same items must then appear with no generator present.
    ASSERT_TRUE(DocumentationCacheWriter::writeContentCache(holder.getDatabase(), temp.folder, temp.folder, [](auto) {}).wasOk());
    holder.setForceCachedDataUse(true);
    EXPECT_FALSE(holder.nothingInHere());
    EXPECT_EQ(holder.getDatabase().getNumItemGenerators(), 0);
    ASSERT_EQ(holder.getDatabase().rootItem.children.size(), 1u);
    EXPECT_EQ(holder.getDatabase().rootItem.children[0].children[0].tocString, "Guide");
    // The listener is declared after the holder and is destroyed first, so it is taken off while
    // both are alive.
    holder.removeDatabaseListener(&listener);
}

TEST(MarkdownDatabaseHolder, WorkerRebuildReachesListenersOnTheMessageThread)
{
    ScopedTempFolder temp;
    writeGuide(temp.folder);
    FolderHolder holder(temp.folder);
    // Switching before the listener is added keeps this rebuild out of its count.
    holder.setForceCachedDataUse(false);

    CountingListener listener;
    holder.addDatabaseListener(&listener);
    listener.calls = 0;

    juce::Thread::launch([&] { holder.rebuildDatabase(); });
    // The notification is delivered through the message thread, which is this one. It has to be
    // pumped while waiting, since a plain sleep would hold the callback back.
    EXPECT_TRUE(pumpUntil([&] { return listener.calls.load() == 1; }, 5000));
    EXPECT_TRUE(listener.onMessageThread.load());

    // A worker told to exit while the message thread is busy gives up instead of waiting.
    struct Worker : juce::Thread
    {
        Worker(FolderHolder& h) : Thread("rebuild"), holder(h) {}
        void run() override
        {
            started.signal();
            holder.rebuildDatabase();
            // Set after the rebuild call returns, so it shows that the worker came out of it by
            // itself.
            finished = true;
        }
        FolderHolder& holder;
        juce::WaitableEvent started;
        std::atomic<bool> finished { false };
    } worker(holder);

    worker.startThread();
    worker.started.wait(2000);
    juce::Thread::sleep(50);           // the message thread is not pumping: the hand-over waits
    EXPECT_TRUE(worker.stopThread(2000));
    EXPECT_TRUE(worker.finished.load());
    // Gives a late notification the chance to arrive. The count stays at 1, so the abandoned
    // rebuild told no one.
    pumpMessages(50);
    EXPECT_EQ(listener.calls.load(), 1);
    holder.removeDatabaseListener(&listener);
}

TEST(DocumentationCache, ImageCacheHoldsEveryDistinctPageImage)
{
    ScopedTempFolder temp;
    const auto src = temp.folder.getChildFile("src");
    src.getChildFile("images").createDirectory();
    juce::Image pic(juce::Image::RGB, 6, 3, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(pic, png);
    // The file name has a capital letter while the page links to it in lower case. The image must
    // still be found, and its entry carries the URL as the link has it.
    src.getChildFile("images/Pic.png").replaceWithData(png.getData(), png.getDataSize());
    src.getChildFile("images/d.svg").replaceWithText("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // Four image links give two entries: the repeated picture is stored once, the SVG once, and
    // the link that leads out of the root adds none.
    src.getChildFile("page.md").replaceWithText("---\nkeywords: Page\n---\n\n# Page\n\n![a](/images/pic.png)\n\n![b](/images/pic.png)\n\n![c](/images/d.svg)\n\n![d](/../../outside.png)\n");

    MarkdownDataBase db;
    db.setRoot(src);
    db.addItemGenerator(new MarkdownDataBase::DirectoryItemGenerator(src, juce::Colour(0xffffffff)));
    db.buildDataBase(false);

    const auto cache = temp.folder.getChildFile("cache");
    ASSERT_TRUE(DocumentationCacheWriter::writeImageCache(db, src, cache, [](auto) {}).wasOk());

    juce::ValueTree images;
    ASSERT_TRUE(DocumentationCacheFile::readFile(cache.getChildFile("images.dat"), images).wasOk());
    EXPECT_EQ(images.getType().toString(), "Images");
    ASSERT_EQ(images.getNumChildren(), 2);
    EXPECT_EQ(images.getChild(0).getProperty("URL").toString(), "/images/pic.png");
    auto* data = images.getChild(0).getProperty("Data").getBinaryData();
    // getBinaryData gives null for a value that is not binary, so this stops the test before the
    // pointer is used.
    ASSERT_NE(data, nullptr);
    // Decoding the stored bytes gives back the picture's width of 6, while the SVG is compared as
    // text with its source file.
    EXPECT_EQ(juce::ImageFileFormat::loadFrom(data->getData(), data->getSize()).getWidth(), 6);
    EXPECT_EQ(images.getChild(1).getProperty("Data").getBinaryData()->toString(), src.getChildFile("images/d.svg").loadFileAsString());
    EXPECT_FALSE(temp.folder.getChildFile("outside.png").exists());
}

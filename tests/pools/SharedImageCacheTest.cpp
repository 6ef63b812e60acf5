/*
 * Checks that image pools in separate collections hand out one decoded entry per image, and that
 * pools hold up when several threads load and clear them at once. Tests write small files into a
 * temporary product folder or build a pool stream in memory, load through pools, then compare raw
 * entry pointers and cache counts, so sharing is proved by identity and not by equal pixels.
 * Images differ in width, which makes the width the proof that the right one arrived. The
 * text-loading tests run a collection's pool beside a standalone pool and demand that a text and
 * its reference give the same answer. Worker threads only count failures; the main thread judges
 * them after joining.
 */
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"
#include "pools/PoolItemLoaders.h"

#include "common/TestHelpers.h"
#include "pools/PoolFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <optional>
#include <random>
#include <thread>

using namespace mivo;
using namespace mivo::test;

TEST(SharedImageCache, OneReferenceFromTwoInstancesIsDecodedOnce)
{
    ScopedTempFolder temp;
    TestFileHandler handler(temp.folder);
    auto file = writePng(handler.folder(FileHandlerBase::Images).getChildFile("logo.png"), 32, 16);

    // Declared outside the block so that this handle survives both collections.
    std::optional<ImagePool::EntryPtr> kept;

    {
        auto first = std::make_unique<PoolCollection>(nullptr, &handler);
        auto second = std::make_unique<PoolCollection>(nullptr, &handler);
        auto& a = *first->getImagePool();
        auto& b = *second->getImagePool();
        // Taken before the first load, so the later check measures the growth caused by this file
        // alone.
        const auto before = a.getNumSharedCacheEntries();

        auto r = a.createReference(file.getFullPathName(), SubDirectoryType::Images);
        auto h1 = a.loadFromReference(r, CacheWeak);
        // The second pool builds its own reference from the same path, so the match rests on what
        // the reference says and not on passing the same object around.
        auto h2 = b.loadFromReference(b.createReference(file.getFullPathName(), SubDirectoryType::Images), CacheWeak);
        ASSERT_NE(h1.get(), nullptr);
        EXPECT_EQ(h1.get(), h2.get());
        // This compares the pixel data objects, not their contents: two separate decodings of
        // logo.png would look alike but fail here.
        EXPECT_TRUE(h1.getData()->getPixelData() == h2.getData()->getPixelData()) << "one decoded image";
        EXPECT_EQ(b.getNumSharedCacheEntries(), before + 1);

        // The cache outlives the instance that decoded it.
        first.reset();
        // The reference was created by the pool that has just been destroyed, so this also shows
        // that it stays usable through another pool.
        auto h3 = b.loadFromReference(r, CacheWeak);
        EXPECT_EQ(h3.get(), h2.get());
        kept = h3;
    }

    // The last pool of the type is gone: the cache went with it, the caller's handle still holds its entry.
    ASSERT_NE(kept->getData(), nullptr);
    EXPECT_EQ(kept->getData()->getWidth(), 32);
    PoolCollection fresh(nullptr, &handler);
    // Zero is expected while the old handle is still alive: a surviving handle keeps its entry,
    // but does not keep that entry in the cache a new collection sees.
    EXPECT_EQ(fresh.getImagePool()->getNumSharedCacheEntries(), 0);
    kept.reset();
}

TEST(SharedImageCache, InstancesLoadingOnSeveralThreadsShareEveryImage)
{
    ScopedTempFolder temp;
    TestFileHandler handler(temp.folder);

    constexpr int numImages = 12;
    constexpr int numInstances = 6;
    juce::StringArray paths;

    // Image i is 40 + i pixels wide, so i3.png must come back 43 wide and a mix-up between images
    // is caught by the width check in the threads.
    for (int i = 0; i < numImages; ++i)
        paths.add(writePng(handler.folder(FileHandlerBase::Images).getChildFile("i" + juce::String(i) + ".png"), 40 + i, 30, (juce::uint8) i)
                      .getFullPathName());

    std::vector<std::unique_ptr<PoolCollection>> instances;
    // All collections exist before the first thread starts, because the threads index this vector
    // without a lock and it must not grow under them.
    for (int i = 0; i < numInstances; ++i)
        instances.push_back(std::make_unique<PoolCollection>(nullptr, &handler));

    // Each instance loads every image several times, in its own order, on its own thread, while a
    // second thread per instance releases and reloads through the same pool.
    std::vector<std::vector<ImagePool::EntryPtr>> results(numInstances);
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numInstances; ++t)
    {
        threads.emplace_back([&, t] {
            auto& pool = *instances[(size_t) t]->getImagePool();
            // Seeding with the thread index gives each instance a different but repeatable order;
            // only the interleaving of the threads varies between runs.
            std::mt19937 rng((unsigned) t);
            std::vector<int> order(numImages);
            std::iota(order.begin(), order.end(), 0);

            for (int round = 0; round < 5; ++round)
            {
                std::shuffle(order.begin(), order.end(), rng);
                for (auto i : order)
                {
                    // Rounds 0, 2 and 4 load weakly, 1 and 3 strongly. Starting weakly matters for
                    // the final count: a strong load of an image the shared cache lacks goes to
                    // the pool's own list, while one that is already shared is found there in any
                    // mode. After round 0 each image is shared.
                    auto h = pool.loadFromReference(pool.createReference(paths[i], SubDirectoryType::Images),
                                                    round % 2 == 0 ? CacheWeak : CacheStrong);
                    if (h.getData() == nullptr || h.getData()->getWidth() != 40 + i)
                        ++failures;
                }
            }

            // This last pass runs in index order, not shuffled, so that results[t][i] is image i
            // for every instance. Each thread appends only to its own inner vector, and the outer
            // one was sized beforehand, so no lock is needed.
            for (int i = 0; i < numImages; ++i)
                results[(size_t) t].push_back(pool.loadFromReference(pool.createReference(paths[i], SubDirectoryType::Images), CacheWeak));
        });

        // This thread uses the same pool as the loading thread with the same t. It walks the
        // images in order, wrapping after twelve, and clears the pool in rounds 0, 7 and 14, while
        // its own handle is still held.
        threads.emplace_back([&, t] {
            auto& pool = *instances[(size_t) t]->getImagePool();
            for (int round = 0; round < 20; ++round)
            {
                auto h = pool.loadFromReference(pool.createReference(paths[round % numImages], SubDirectoryType::Images), CacheWeak);
                if (h.getData() == nullptr)
                    ++failures;
                if (round % 7 == 0)
                    pool.clearData();
            }
        });
    }

    // Joining comes before any check, since results is plain data that may be read only when its
    // writers have finished.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(instances[0]->getImagePool()->getNumSharedCacheEntries(), numImages) << "no image cached twice";

    // Instance 0 is the yardstick: pointer equality with it in every other instance means they all
    // share one entry per image.
    for (int i = 0; i < numImages; ++i)
        for (int t = 1; t < numInstances; ++t)
            EXPECT_EQ(results[(size_t) t][(size_t) i].get(), results[0][(size_t) i].get()) << "image " << i;

    // Handles go first, while the pools they came from still exist.
    results.clear();
    instances.clear();
    pumpMessages(10);
}

TEST(SharedPool, OnePoolUsedFromSeveralThreadsStaysConsistent)
{
    ScopedTempFolder temp;
    TestFileHandler handler(temp.folder);
    PoolCollection pools(nullptr, &handler);
    auto& audio = *pools.getAudioSampleBufferPool();

    juce::StringArray paths;
    // File i holds 64 + i samples, so the length tells which file a handle really carries.
    for (int i = 0; i < 4; ++i)
        paths.add(writeWav(handler.folder(FileHandlerBase::AudioFiles).getChildFile("a" + juce::String(i) + ".wav"), 1, 64 + i)
                      .getFullPathName());

    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round)
            {
                // The thread index shifts the starting file, and the mode follows the parity of
                // the round. With four files this gives each thread a fixed mode per file: thread
                // 0 loads a0 and a2 with mode 0, while thread 1 loads them with mode 1. Every file
                // is therefore requested in both modes, by different threads.
                auto i = (round + t) % paths.size();
                auto h = audio.loadFromReference(audio.createReference(paths[i], SubDirectoryType::AudioFiles), round % 2);
                if (h.getData() == nullptr || h.getData()->getNumSamples() != 64 + i)
                    ++failures;
                // Copies the handle and then overwrites the copy with a weak one while h still
                // holds the entry, so handles are taken and dropped on several threads at once.
                auto copy = h;
                copy = audio.getWeakHandle(h.getRef());
            }
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(failures.load(), 0);

    // What stays is strongly cached and alive, never twice for one file. (A strong load that
    // finds a weakly cached entry returns it without caching it strongly, so which files stay
    // depends on the interleaving.)
    EXPECT_LE(audio.getNumLoadedFiles(), paths.size());
    // Hash codes identify the files here: a repeated one would mean two entries for a single file,
    // and an invalid reference would be a dead weak handle left in the list.
    juce::Array<juce::int64> seen;

    for (int i = 0; i < audio.getNumLoadedFiles(); ++i)
    {
        auto r = audio.getReference(i);
        EXPECT_TRUE(r.isValid());
        EXPECT_FALSE(seen.contains(r.getHashCode()));
        seen.add(r.getHashCode());
    }
}

TEST(ImageHeaders, DeclaredSizesAreCheckedBeforeDecoding)
{
    auto png = [](int w, int h) {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream(makeImage(w, h), out);
        return out.getMemoryBlock();
    };

    auto jpeg = [](int w, int h) {
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream(makeImage(w, h), out);
        return out.getMemoryBlock();
    };

    // Takes a real 4 x 4 PNG and overwrites only the declared size. A PNG begins with an 8-byte
    // signature, then the header chunk's 4-byte length and 4-byte type, so the width starts at
    // byte 16 and the height at byte 20.
    auto forgePng = [&](juce::uint32 w, juce::uint32 h) {
        auto block = png(4, 4);
        auto* d = static_cast<juce::uint8*>(block.getData());
        // Both numbers are stored with the highest byte first: i = 0 shifts by 24, i = 3 by 0. A
        // width of 65536 is written as 00 01 00 00.
        for (int i = 0; i < 4; ++i)
        {
            d[16 + i] = (juce::uint8) (w >> (24 - 8 * i));
            d[20 + i] = (juce::uint8) (h >> (24 - 8 * i));
        }
        return block;
    };

    auto forgeJpeg = [&](int w, int h) {
        auto block = jpeg(4, 4);
        auto* d = static_cast<juce::uint8*>(block.getData());
        // Looks for the baseline frame marker, ff c0, starting after the two bytes that open every
        // JPEG. The bound i + 8 keeps the furthest byte written below inside the block. Without a
        // marker the block is returned unchanged.
        for (size_t i = 2; i + 8 < block.getSize(); ++i)
            if (d[i] == 0xff && d[i + 1] == 0xc0)
            {
                // Two length bytes and one precision byte follow the marker, so the height sits at
                // i + 5 and the width at i + 7, the reverse of the PNG order. Each has 16 bits,
                // which makes 65535 the largest size a frame can claim.
                d[i + 5] = (juce::uint8) (h >> 8);
                d[i + 6] = (juce::uint8) h;
                d[i + 7] = (juce::uint8) (w >> 8);
                d[i + 8] = (juce::uint8) w;
                break;
            }
        return block;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool decodes;
        // Read only for rows that decode; the refused rows just carry 0.
        int width;
    };

    juce::MemoryBlock truncatedJpeg = jpeg(8, 8);
    // Six bytes end long before a frame header could be complete, so no size can be read at all.
    truncatedJpeg.setSize(6);

    // Side length and area are probed apart: 65536 x 1 is long but has few pixels, while 9000 x
    // 9000 has 81 million with sides shorter than the 40000 of the strip accepted at the end. The
    // 2^31 row is one more than a signed 32-bit int can hold.
    const Case cases[] = {
        { "png", png(20, 10), true, 20 },
        { "jpeg", jpeg(24, 12), true, 24 },
        { "png claiming 100000 x 100000", forgePng(100000, 100000), false, 0 },
        { "png claiming 2^31 wide", forgePng(0x80000000u, 1), false, 0 },
        { "png claiming 65536 x 1", forgePng(65536, 1), false, 0 },
        { "png claiming 9000 x 9000", forgePng(9000, 9000), false, 0 },
        { "png claiming 0 x 4", forgePng(0, 4), false, 0 },
        { "jpeg claiming 65535 x 65535", forgeJpeg(65535, 65535), false, 0 },
        { "jpeg without frame", truncatedJpeg, false, 0 },
        { "no image", juce::MemoryBlock("hello world, not an image", 25), false, 0 },
    };

    for (auto& c : cases)
    {
        juce::Image image;
        juce::var meta;
        PoolHelpers::loadImage(std::make_unique<juce::MemoryInputStream>(c.data, false), 1234, image, meta);
        EXPECT_EQ(image.isValid(), c.decodes) << c.name;
        if (c.decodes)
            EXPECT_EQ(image.getWidth(), c.width) << c.name;

        // A second stream over the same bytes, as the first was handed over to loadImage. Both
        // ways of decoding must give the same verdict on each row.
        juce::MemoryInputStream stream(c.data, false);
        auto chunkImage = PoolHelpers::decodeImageChecked(stream);
        EXPECT_EQ(chunkImage.isValid(), c.decodes) << c.name;
    }

    // A tall filmstrip passes the check; the sizes are read as written and the stream is left where it was.
    auto strip = forgePng(200, 40000);
    juce::MemoryInputStream stream(strip, false);
    juce::int64 w = 0, h = 0;
    ASSERT_TRUE(PoolHelpers::readImageHeaderSize(stream, w, h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 40000);
    // Reading the header must not consume it: the next check uses this very stream without
    // rewinding it.
    EXPECT_EQ(stream.getPosition(), 0);
    EXPECT_TRUE(PoolHelpers::isImageSizeAcceptable(stream));
}

namespace
{
/** A pool data stream of PNG items under the given ids, as the product's image resources are. */
juce::MemoryBlock imagePoolStream(const std::vector<std::pair<juce::String, juce::Image>>& items)
{
    // A pool that lives only in memory, made so that its data provider can write the given images
    // as a stream. ids and images run in parallel: entry i of one belongs to entry i of the other.
    struct Source : public PoolBase
    {
        Source() : PoolBase(nullptr, nullptr) {}
        int getNumLoadedFiles() const override { return (int) ids.size(); }
        PoolReference getReference(int i) const override { return PoolReference(const_cast<Source*>(this), ids[(size_t) i], SubDirectoryType::Images); }
        void clearData() override {}
        juce::var getAdditionalData(PoolReference) const override { return juce::var(new juce::DynamicObject()); }
        juce::StringArray getTextDataForId(int) const override { return {}; }
        juce::Identifier getFileTypeName() const override { return "Images"; }

        // Finds the image by its reference text and writes it through the provider's compressor.
        // Every match is written, so ids must be distinct, and an unknown reference writes
        // nothing.
        void writeItemToOutput(juce::OutputStream& output, PoolReference r) override
        {
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == r.getReferenceString())
                    getDataProvider()->getCompressor()->writeImage(output, images[i], {});
        }

        std::vector<juce::String> ids;
        std::vector<juce::Image> images;
    };

    Source source;

    for (auto& [id, image] : items)
    {
        source.ids.push_back(id);
        source.images.push_back(image);
    }

    juce::MemoryBlock block;
    // EXPECT is used because a gtest ASSERT returns without a value and cannot stand in a function
    // that returns a block.
    EXPECT_TRUE(source.getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(block, false)).wasOk());
    return block;
}

void restoreImages(ImagePool& pool, const juce::MemoryBlock& stream)
{
    // The true makes the stream keep its own copy of the bytes, so a caller may pass a temporary
    // block. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(pool.getDataProvider()->restorePool(std::make_unique<juce::MemoryInputStream>(stream, true)).wasOk());
}

// An empty handle gives -1, the same value the case table uses for texts that load nothing, so
// hits and misses share one comparison.
int widthOf(const ImagePool::EntryPtr& handle)
{
    return handle.getData() != nullptr ? handle.getData()->getWidth() : -1;
}
} // namespace

TEST(ImageTextLoads, ATextLoadsWhatItsReferenceLoadsAndGivesItsHashCode)
{
    ScopedTempFolder temp;
    TestFileHandler handler(temp.folder);
    auto file = writePng(handler.folder(FileHandlerBase::Images).getChildFile("file.png"), 12, 6);

    PoolCollection shared(nullptr, &handler);
    // A pool outside any collection stands for the case without the shared cache; the same table
    // must hold for it.
    ImagePool own(nullptr, &handler);
    const auto stream = imagePoolStream({ { "{PROJECT_FOLDER}textA.png", makeImage(21, 4) },
                                          { "{PROJECT_FOLDER}textB.png", makeImage(22, 4) },
                                          { "{PROJECT_FOLDER}../outside.png", makeImage(23, 4) } });

    struct Case
    {
        juce::String text;
        SubDirectoryType type;
        int width; // -1: nothing loads
    };

    const Case cases[] = {
        { "{PROJECT_FOLDER}textA.png", SubDirectoryType::Images, 21 },
        { "{PROJECT_FOLDER}textB.png", SubDirectoryType::Images, 22 },
        { "{PROJECT_FOLDER}textA.png", SubDirectoryType::Samples, 21 }, // the item's hash code finds it
        { "{PROJECT_FOLDER}../outside.png", SubDirectoryType::Images, 23 },
        { "{PROJECT_FOLDER}../outside.png", SubDirectoryType::Samples, -1 }, // a sample leaves its folder: no reference
        { "{PROJECT_FOLDER}missing.png", SubDirectoryType::Images, -1 },
        { file.getFullPathName(), SubDirectoryType::Images, 12 },
        { "{EXP::Nobody}textA.png", SubDirectoryType::Images, -1 },
        { "", SubDirectoryType::Images, -1 },
    };

    for (auto* pool : { shared.getImagePool(), &own })
    {
        restoreImages(*pool, stream);
        SCOPED_TRACE(pool->isUsingSharedCache() ? "shared cache" : "own entries");

        // The second round finds what the first remembered.
        for (int round = 0; round < 2; ++round)
        {
            for (const auto& c : cases)
            {
                // Starts with an arbitrary value so that an unwritten result shows up: the hash is
                // compared for every row, including those that load nothing.
                juce::int64 hash = 12345;
                // The text goes first, so in round 0 it cannot lean on the reference load of the
                // same row.
                auto byText = pool->loadFromText(c.text, c.type, CacheWeak, &hash);
                auto byReference = pool->loadFromReference(pool->createReference(c.text, c.type), CacheWeak);

                EXPECT_EQ(byText.get(), byReference.get()) << c.text << " round " << round;
                EXPECT_EQ(widthOf(byText), c.width) << c.text << " round " << round;
                EXPECT_EQ(hash, pool->createReference(c.text, c.type).getHashCode()) << c.text;
                EXPECT_EQ(byText.isStrongHandle(), byReference.isStrongHandle()) << c.text;
            }
        }
    }

    // A remembered text keeps answering once every handle of its entry is gone.
    auto& images = *shared.getImagePool();
    // The handle is a temporary that dies at the end of this line. Only its address is kept, for
    // comparison and never for access.
    auto* first = images.loadFromText("{PROJECT_FOLDER}textA.png", SubDirectoryType::Images, CacheWeak).get();
    EXPECT_EQ(images.loadFromText("{PROJECT_FOLDER}textA.png", SubDirectoryType::Images, CacheWeak).get(), first);
    EXPECT_EQ(images.getNumSharedCacheEntries(), 4) << "the file and the three items, each once";
}

TEST(ImageTextLoads, AChangedOrClearedPoolAnswersAsItsReferencesDo)
{
    ScopedTempFolder temp;
    TestFileHandler handler(temp.folder);
    PoolCollection shared(nullptr, &handler);
    ImagePool own(nullptr, &handler);

    const auto before = imagePoolStream({ { "{PROJECT_FOLDER}changes.png", makeImage(31, 4) } });
    const auto after = imagePoolStream({ { "{PROJECT_FOLDER}changes.png", makeImage(32, 4) }, { "{PROJECT_FOLDER}added.png", makeImage(33, 4) } });
    const juce::String texts[] = { "{PROJECT_FOLDER}changes.png", "{PROJECT_FOLDER}added.png" };

    for (auto* pool : { shared.getImagePool(), &own })
    {
        SCOPED_TRACE(pool->isUsingSharedCache() ? "shared cache" : "own entries");
        restoreImages(*pool, before);
        auto kept = pool->loadFromText(texts[0], SubDirectoryType::Images, CacheWeak);
        EXPECT_EQ(widthOf(kept), 31);
        // Asking for the second text before its item exists is deliberate: the miss must not be
        // remembered once the new stream brings the item.
        EXPECT_EQ(widthOf(pool->loadFromText(texts[1], SubDirectoryType::Images, CacheWeak)), -1);

        // A new stream (which clears the pool), then a plain clear: each time both ways agree.
        for (int step = 0; step < 2; ++step)
        {
            if (step == 0)
                restoreImages(*pool, after);
            else
                pool->clearData();

            for (const auto& text : texts)
            {
                auto byText = pool->loadFromText(text, SubDirectoryType::Images, CacheWeak);
                auto byReference = pool->loadFromReference(pool->createReference(text, SubDirectoryType::Images), CacheWeak);
                EXPECT_EQ(byText.get(), byReference.get()) << text << " step " << step;
                EXPECT_EQ(widthOf(byText), widthOf(byReference)) << text << " step " << step;
            }
        }

        // The shared cache keeps the first decoding of a name for good; a pool of its own reads the new stream.
        EXPECT_EQ(widthOf(pool->loadFromText(texts[0], SubDirectoryType::Images, CacheWeak)), pool->isUsingSharedCache() ? 31 : 32);
        // This name had no entry before the second stream, so both kinds of pool read the same 33.
        // It also shows that a plain clear drops entries but leaves the stream's items loadable.
        EXPECT_EQ(widthOf(pool->loadFromText(texts[1], SubDirectoryType::Images, CacheWeak)), 33);
    }
}

TEST(ImageTextLoads, ThreadsLoadingByTextWhileThePoolIsClearedGetTheCachedEntries)
{
    ScopedTempFolder temp;
    TestFileHandler handler(temp.folder);
    PoolCollection shared(nullptr, &handler);
    auto& pool = *shared.getImagePool();

    constexpr int numImages = 6;
    std::vector<std::pair<juce::String, juce::Image>> items;
    for (int i = 0; i < numImages; ++i)
        items.push_back({ "{PROJECT_FOLDER}threads" + juce::String(i) + ".png", makeImage(50 + i, 3) });

    restoreImages(pool, imagePoolStream(items));

    // Threads report here and then spin on go, so that all three begin loading together instead of
    // one after the other.
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::atomic<int> failures { 0 };
    std::vector<std::vector<PoolEntry<juce::Image>*>> seen(3);
    std::vector<std::thread> threads;

    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back([&, t] {
            ++ready;
            while (! go.load())
                std::this_thread::yield();

            for (int round = 0; round < 30; ++round)
            {
                // Thread t starts at image t and moves on by one each round, so the threads are
                // spread over different images.
                const int i = (round + t) % numImages;

                // Texts made anew each time, as a script's concatenations are.
                auto h = pool.loadFromText("{PROJECT_FOLDER}threads" + juce::String(i) + ".png", SubDirectoryType::Images, CacheWeak);

                if (widthOf(h) != 50 + i)
                    ++failures;

                // Only thread 0 clears, in rounds 0, 5 and so on up to 25, while it still holds
                // the handle it has just checked.
                if (t == 0 && round % 5 == 0)
                    pool.clearData();

                // Keeps the pointers of the last six rounds, 24 to 29. Six consecutive rounds
                // visit each of the six images exactly once.
                if (round >= 30 - numImages)
                    seen[(size_t) t].push_back(h.get());
            }
        });
    }

    while (ready.load() < 3)
        std::this_thread::yield();

    go = true;

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pool.getNumSharedCacheEntries(), numImages) << "no image cached twice";

    for (int i = 0; i < numImages; ++i)
    {
        auto* expected = pool.loadFromReference(pool.createReference(items[(size_t) i].first, SubDirectoryType::Images), CacheWeak).get();

        // Entry k was stored in round 24 + k, when thread t loaded image (24 + k + t) % 6. For t =
        // 1 and k = 2 that is 27 % 6 = 3, so this entry is compared only when i is 3.
        for (int t = 0; t < 3; ++t)
            for (int k = 0; k < numImages; ++k)
                if ((30 - numImages + k + t) % numImages == i)
                    EXPECT_EQ(seen[(size_t) t][(size_t) k], expected) << "image " << i << " thread " << t;
    }
}

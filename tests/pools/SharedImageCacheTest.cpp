#include "pools/PoolCollection.h"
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

    std::optional<ImagePool::EntryPtr> kept;

    {
        auto first = std::make_unique<PoolCollection>(nullptr, &handler);
        auto second = std::make_unique<PoolCollection>(nullptr, &handler);
        auto& a = *first->getImagePool();
        auto& b = *second->getImagePool();
        const auto before = a.getNumSharedCacheEntries();

        auto r = a.createReference(file.getFullPathName(), SubDirectoryType::Images);
        auto h1 = a.loadFromReference(r, CacheWeak);
        auto h2 = b.loadFromReference(b.createReference(file.getFullPathName(), SubDirectoryType::Images), CacheWeak);
        ASSERT_NE(h1.get(), nullptr);
        EXPECT_EQ(h1.get(), h2.get());
        EXPECT_TRUE(h1.getData()->getPixelData() == h2.getData()->getPixelData()) << "one decoded image";
        EXPECT_EQ(b.getNumSharedCacheEntries(), before + 1);

        // The cache outlives the instance that decoded it.
        first.reset();
        auto h3 = b.loadFromReference(r, CacheWeak);
        EXPECT_EQ(h3.get(), h2.get());
        kept = h3;
    }

    // The last pool of the type is gone: the cache went with it, the caller's handle still holds its entry.
    ASSERT_NE(kept->getData(), nullptr);
    EXPECT_EQ(kept->getData()->getWidth(), 32);
    PoolCollection fresh(nullptr, &handler);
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

    for (int i = 0; i < numImages; ++i)
        paths.add(writePng(handler.folder(FileHandlerBase::Images).getChildFile("i" + juce::String(i) + ".png"), 40 + i, 30, (juce::uint8) i)
                      .getFullPathName());

    std::vector<std::unique_ptr<PoolCollection>> instances;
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
            std::mt19937 rng((unsigned) t);
            std::vector<int> order(numImages);
            std::iota(order.begin(), order.end(), 0);

            for (int round = 0; round < 5; ++round)
            {
                std::shuffle(order.begin(), order.end(), rng);
                for (auto i : order)
                {
                    auto h = pool.loadFromReference(pool.createReference(paths[i], SubDirectoryType::Images),
                                                    round % 2 == 0 ? CacheWeak : CacheStrong);
                    if (h.getData() == nullptr || h.getData()->getWidth() != 40 + i)
                        ++failures;
                }
            }

            for (int i = 0; i < numImages; ++i)
                results[(size_t) t].push_back(pool.loadFromReference(pool.createReference(paths[i], SubDirectoryType::Images), CacheWeak));
        });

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

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(instances[0]->getImagePool()->getNumSharedCacheEntries(), numImages) << "no image cached twice";

    for (int i = 0; i < numImages; ++i)
        for (int t = 1; t < numInstances; ++t)
            EXPECT_EQ(results[(size_t) t][(size_t) i].get(), results[0][(size_t) i].get()) << "image " << i;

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
    for (int i = 0; i < 4; ++i)
        paths.add(writeWav(handler.folder(FileHandlerBase::AudioFiles).getChildFile("a" + juce::String(i) + ".wav"), 1, 64 + i)
                      .getFullPathName());

    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round)
            {
                auto i = (round + t) % paths.size();
                auto h = audio.loadFromReference(audio.createReference(paths[i], SubDirectoryType::AudioFiles), round % 2);
                if (h.getData() == nullptr || h.getData()->getNumSamples() != 64 + i)
                    ++failures;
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

    auto forgePng = [&](juce::uint32 w, juce::uint32 h) {
        auto block = png(4, 4);
        auto* d = static_cast<juce::uint8*>(block.getData());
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
        for (size_t i = 2; i + 8 < block.getSize(); ++i)
            if (d[i] == 0xff && d[i + 1] == 0xc0)
            {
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
        int width;
    };

    juce::MemoryBlock truncatedJpeg = jpeg(8, 8);
    truncatedJpeg.setSize(6);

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
    EXPECT_EQ(stream.getPosition(), 0);
    EXPECT_TRUE(PoolHelpers::isImageSizeAcceptable(stream));
}

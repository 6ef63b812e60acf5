// Restoring an image pool of 28 images of about 850 KB each from a memory block, as the
// product does with its embedded interface images: time to the first decoded image, and how
// much resident memory the restore adds compared with the block itself (the block must be
// read where it lies, never copied).
#include <benchmark/benchmark.h>

#include "controller/files/FileHandlerBase.h"
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>
#include <random>
#include <unistd.h>

namespace
{
constexpr int numImages = 28;
constexpr int side = 530; // RGB noise: about 850 KB as PNG

double residentMB()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return (double) resident * (double) sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

struct Handler : mivo::FileHandlerBase
{
    explicit Handler(const juce::File& r) : FileHandlerBase(nullptr), root(r)
    {
        root.getChildFile("Images").createDirectory();
        checkSubDirectories();
    }
    juce::File getRootFolder() const override { return root; }
    juce::File root;
};

struct Material
{
    Material()
    {
        // Large blocks mapped fresh and unmapped when freed, so that the heap holds no freed
        // memory that a cold run could reuse (the warm runs, registered last, raise the threshold).
        mallopt(M_MMAP_THRESHOLD, 64 * 1024);

        auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("mivo-bench-pool", "");
        folder.createDirectory();

        {
            Handler handler(folder);
            mivo::PoolCollection pools(nullptr, &handler);
            auto& images = *pools.getImagePool();
            std::mt19937 rng(1);

            for (int i = 0; i < numImages; ++i)
            {
                juce::Image image(juce::Image::RGB, side, side, false);
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        image.setPixelAt(x, y, juce::Colour((juce::uint32) rng() | 0xff000000u));

                auto f = folder.getChildFile("Images/image" + juce::String(i) + ".png");
                juce::FileOutputStream out(f);
                juce::PNGImageFormat().writeImageToStream(image, out);
                out.flush();
                imageBytes += f.getSize();
            }

            images.loadAllFilesInFolder();
            images.getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(block, false));
        }

        folder.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::MemoryBlock block;
    juce::int64 imageBytes = 0;
};

Material& material()
{
    static Material m;
    return m;
}

/** Restores the block into a fresh instance's image pool and decodes `numToDecode` images.

    Cold: large blocks are mapped fresh and returned to the system when freed (a fixed, low mmap
    threshold), as at the first start of an instance; the resident-size differences then show
    what the instance really holds. Warm: freed memory is reused, as in a long-running host. */
void restore(benchmark::State& state, bool copyBlock, int numToDecode, bool cold)
{
    auto& m = material();
    mallopt(M_MMAP_THRESHOLD, cold ? 64 * 1024 : 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, cold ? 128 * 1024 : 512 * 1024 * 1024);

    double restoreGrowth = 0.0, decodeGrowth = 0.0;
    bool measured = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto pools = std::make_unique<mivo::PoolCollection>(nullptr, nullptr);
        auto& images = *pools->getImagePool();
        const auto before = residentMB();
        state.ResumeTiming();

        auto result = images.getDataProvider()->restorePool(std::make_unique<juce::MemoryInputStream>(m.block, copyBlock));
        const auto afterRestore = residentMB();

        std::vector<mivo::ImagePool::EntryPtr> handles;
        auto references = images.getDataProvider()->getEmbeddedReferences();

        for (int i = 0; i < numToDecode && i < references.size(); ++i)
            handles.push_back(images.loadFromReference(references[i], mivo::CacheWeak));

        benchmark::DoNotOptimize(handles.front().getData()->getWidth());
        const auto afterDecode = residentMB();

        if (!measured && result.wasOk())
        {
            restoreGrowth = afterRestore - before;
            decodeGrowth = afterDecode - afterRestore;
            measured = true;
        }

        state.PauseTiming();
        handles.clear();
        pools.reset();
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();
    }

    state.counters["block_MB"] = (double) m.block.getSize() / (1024.0 * 1024.0);
    state.counters["avg_image_KB"] = (double) m.imageBytes / numImages / 1024.0;

    if (cold)
    {
        state.counters["rss_restore_MB"] = restoreGrowth;
        state.counters["rss_decode_MB"] = decodeGrowth;
    }
}

void BM_FirstImageCold(benchmark::State& state) { restore(state, false, 1, true); }
void BM_FirstImageWarm(benchmark::State& state) { restore(state, false, 1, false); }
void BM_AllImagesCold(benchmark::State& state) { restore(state, false, numImages, true); }
void BM_AllImagesWarm(benchmark::State& state) { restore(state, false, numImages, false); }

// Baseline: what a restore that copies the block costs and holds.
void BM_FirstImageCopyingBlockCold(benchmark::State& state) { restore(state, true, 1, true); }
void BM_FirstImageCopyingBlockWarm(benchmark::State& state) { restore(state, true, 1, false); }
} // namespace

// Cold runs first: the warm ones leave freed memory in the heap.
BENCHMARK(BM_FirstImageCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllImagesCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstImageCopyingBlockCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstImageWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllImagesWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstImageCopyingBlockWarm)->Unit(benchmark::kMillisecond);

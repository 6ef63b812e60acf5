// Input: mode byte, then an embedded pool data stream (header size, zstd "PoolData" tree, chunks).
// Mode bits 0-1 pick the pool (0 audio files, 1 images, 2 sample maps, 3 MIDI files), bit 3 the
// additional-data pool of text files an expansion carries instead; bit 2 reads the stream from a file instead of memory. The stream is restored into a fresh pool collection
// and every item it lists is loaded, as the plug-in does with its embedded resources (images also
// decoded, as a paint does).

#include "FuzzSupport.h"

#include "controller/files/FileHandlerBase.h"
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"

namespace
{
template <typename PoolType>
void loadEverything(PoolType* pool)
{
    if (pool != nullptr)
        pool->loadAllEmbeddedItems();
}

/** PNG pixels wait for their first use: ask for them, as a paint would. */
void decodeEveryImage(mivo::ImagePool* pool)
{
    for (const auto& reference : pool->getDataProvider()->getEmbeddedReferences())
        if (auto handle = pool->loadFromReference(reference, mivo::ExistingOnly); handle.getData() != nullptr && handle.getData()->isValid())
            juce::ignoreUnused(handle.getData()->getPixelAt(0, 0), handle.getData()->createCopy());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    ScopedRunFolder run;
    RunFileHandler handler(run.folder);
    const bool textPool = (input.mode & 8) != 0;
    // Only expansions carry the additional-data pool.
    PoolCollection::Options options;
    options.expansionsEnabled = textPool;
    PoolCollection pools(nullptr, &handler, options);
    const int poolType = input.mode & 3;
    auto* pool = textPool ? static_cast<PoolBase*>(pools.getAdditionalDataPool()) : pools.getPool(toSubDirectoryType(poolType));

    if (pool == nullptr || pool->getDataProvider() == nullptr)
        return 0;

    std::unique_ptr<juce::InputStream> stream;

    if ((input.mode & 4) != 0)
    {
        const auto file = run.folder.getChildFile("pool.dat");
        writeFile(file, input.data, input.size);
        stream = std::make_unique<juce::FileInputStream>(file);
    }
    else
    {
        stream = std::make_unique<juce::MemoryInputStream>(input.data, input.size, false);
    }

    if (pool->getDataProvider()->restorePool(std::move(stream)).wasOk())
    {
        if (textPool)
            loadEverything(pools.getAdditionalDataPool());
        else switch (poolType)
        {
            case 0: loadEverything(pools.getAudioSampleBufferPool()); break;
            case 1: loadEverything(pools.getImagePool()); decodeEveryImage(pools.getImagePool()); break;
            case 2: loadEverything(pools.getSampleMapPool()); break;
            default: loadEverything(pools.getMidiFilePool()); break;
        }
    }

    dispatchPendingMessages();
    return 0;
}

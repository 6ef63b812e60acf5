/*
 * Builds the set of pools for one file handler and hands them out by sub-directory type. The
 * constructor fills fixed slots, then switches on the shared cache and passes on the reference
 * context; both steps need the pools to exist already. Lookups go through getPool, whose result
 * the typed getters cast. Loops over the slots must expect empty ones, since the sound pool
 * depends on a registered factory and the text pool on an option.
 */
#include "pools/PoolCollection.h"

#include <atomic>

namespace mivo
{
namespace
{
// Constant-initialised, so a registration from any static initialiser finds it ready.
std::atomic<PoolCollection::SamplePoolFactory> samplePoolFactory { nullptr };
} // namespace

void PoolCollection::setSamplePoolFactory(SamplePoolFactory factory) noexcept
{
    samplePoolFactory.store(factory);
}

PoolCollection::PoolCollection(MainController* mc, FileHandlerBase* parent) : PoolCollection(mc, parent, Options())
{
}

PoolCollection::PoolCollection(MainController* mc, FileHandlerBase* parent, const Options& options)
    : mainController(mc), parentHandler(parent)
{
    pools[(size_t) SubDirectoryType::AudioFiles] = std::make_unique<AudioSampleBufferPool>(mc, parent);
    pools[(size_t) SubDirectoryType::Images] = std::make_unique<ImagePool>(mc, parent);
    pools[(size_t) SubDirectoryType::SampleMaps] = std::make_unique<SampleMapPool>(mc, parent);
    pools[(size_t) SubDirectoryType::MidiFiles] = std::make_unique<MidiFilePool>(mc, parent);

    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // registers a factory in between.
    if (const auto makeSamplePool = samplePoolFactory.load())
        pools[(size_t) SubDirectoryType::Samples] = makeSamplePool(mc, parent);

    if (options.expansionsEnabled)
        pools[(size_t) SubDirectoryType::AdditionalSourceCode] = std::make_unique<AdditionalDataPool>(mc, parent);

    // Interface images are decoded once per process, whatever the number of instances.
    pools[(size_t) SubDirectoryType::Images]->setUseSharedCache();

    if (options.shareAudioFiles)
        pools[(size_t) SubDirectoryType::AudioFiles]->setUseSharedCache();

    setReferenceContext(options.referenceContext);
}

PoolCollection::~PoolCollection()
{
    for (auto& p : pools)
        p.reset();

    // Weak references to the collection turn null here, after the pools are gone, so they still
    // resolve while a pool is being destroyed.
    masterReference.clear();
}

PoolBase* PoolCollection::getPool(SubDirectoryType type) const noexcept
{
    auto index = toInt(type);
    // An index outside the array, such as a negative one, gives nullptr just as an empty slot
    // does.
    return juce::isPositiveAndBelow(index, (int) pools.size()) ? pools[(size_t) index].get() : nullptr;
}

AudioSampleBufferPool* PoolCollection::getAudioSampleBufferPool() const noexcept
{
    return static_cast<AudioSampleBufferPool*>(getPool(SubDirectoryType::AudioFiles));
}

ImagePool* PoolCollection::getImagePool() const noexcept
{
    return static_cast<ImagePool*>(getPool(SubDirectoryType::Images));
}

SampleMapPool* PoolCollection::getSampleMapPool() const noexcept
{
    return static_cast<SampleMapPool*>(getPool(SubDirectoryType::SampleMaps));
}

MidiFilePool* PoolCollection::getMidiFilePool() const noexcept
{
    return static_cast<MidiFilePool*>(getPool(SubDirectoryType::MidiFiles));
}

AdditionalDataPool* PoolCollection::getAdditionalDataPool() const noexcept
{
    // The cast keeps a null pointer null, so callers get nullptr while expansions are disabled.
    return static_cast<AdditionalDataPool*>(getPool(SubDirectoryType::AdditionalSourceCode));
}

void PoolCollection::setSamplePool(std::unique_ptr<PoolBase> samplePool)
{
    // Destroys the pool that was in the slot, so a raw pointer from getSamplePool must not be kept
    // across this call.
    pools[(size_t) SubDirectoryType::Samples] = std::move(samplePool);
}

void PoolCollection::setLogFunction(InternalLogger::LogFunction f)
{
    // The cast gives nullptr for an empty slot as well as for a pool that is no InternalLogger, so
    // one test covers both.
    for (auto& p : pools)
        if (auto* logger = dynamic_cast<InternalLogger*>(p.get()))
            logger->setLogFunction(f);
}

void PoolCollection::setDebugLogger(DebugLogger* logger)
{
    for (auto& p : pools)
        if (auto* l = dynamic_cast<InternalLogger*>(p.get()))
            l->setDebugLogger(logger);
}

void PoolCollection::setReferenceContext(const PoolReferenceContext* context)
{
    for (auto& p : pools)
        if (p != nullptr)
            p->setReferenceContext(context);
}
} // namespace mivo

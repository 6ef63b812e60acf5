/*
 * Serves audio buffers from the product's or an expansion's audio pool and answers which folder
 * such files are chosen from. A load picks the pools, remembers them, and copies the pooled audio
 * into a new record; the root folder then follows the remembered pools unless an existing folder
 * was set. The remembered pools are held weakly, so pools that have gone away simply lead to a new
 * choice.
 */
#include "pools/PooledAudioFileDataProvider.h"

#include "pools/ControllerReferenceContext.h"
#include "pools/PoolItemLoaders.h"

namespace mivo
{
PooledAudioFileDataProvider::PooledAudioFileDataProvider(MainController* mc, PoolCollection& pools)
    : mainController(mc), productPools(pools)
{
}

// Either function may be empty and is then skipped. They are stored without the lock, so set them
// before other threads load.
void PooledAudioFileDataProvider::setExpansionLookups(ExpansionPoolLookup forReference, CurrentExpansionLookup current)
{
    expansionForReference = std::move(forReference);
    currentExpansion = std::move(current);
}

PoolCollection* PooledAudioFileDataProvider::getLastPools() const
{
    const juce::SpinLock::ScopedLockType sl(fieldLock);
    return lastPools.get();
}

void PooledAudioFileDataProvider::setLastPools(PoolCollection* pools) const
{
    const juce::SpinLock::ScopedLockType sl(fieldLock);
    lastPools = pools;
}

MultiChannelAudioBuffer::SampleReference::Ptr PooledAudioFileDataProvider::loadFile(const juce::String& text)
{
    if (text.isEmpty())
        return nullptr;

    auto* productPool = productPools.getAudioSampleBufferPool();

    if (productPool == nullptr)
        return nullptr;

    auto reference = productPool->createReference(text, SubDirectoryType::AudioFiles);

    PoolCollection* pools = nullptr;

    if (expansionForReference && ControllerReferenceContext::getExpansionNameFromWildcard(text).isNotEmpty())
        pools = expansionForReference(text);

    if (pools == nullptr)
        pools = &productPools;

    // Done before loading, so the root folder follows this choice even when the load yields
    // nothing.
    setLastPools(pools);

    auto* pool = pools->getAudioSampleBufferPool();

    if (pool == nullptr)
        return nullptr;

    auto entry = pool->loadFromReference(reference, CacheWeak);
    auto* data = entry.getData();

    // The pool logs a failed decode but still returns its entry, so an empty buffer has to be
    // caught here.
    if (data == nullptr || data->getNumChannels() == 0 || data->getNumSamples() == 0)
        return nullptr;

    MultiChannelAudioBuffer::SampleReference::Ptr record = new MultiChannelAudioBuffer::SampleReference(true, {});

    auto metadata = entry.getAdditionalData();

    // Without a metadata object the record keeps its initial sample rate.
    if (auto* obj = metadata.getDynamicObject())
        record->sampleRate = (double) obj->getProperty("SampleRate");

    // Never past the buffer's end, even when the stored loop end is.
    record->loopRange = PoolHelpers::getLoopRange(metadata, data->getNumSamples());

    // The pooled buffer belongs to the entry, which may be freed once the local handle is gone.
    record->buffer.makeCopyOf(*data);
    record->reference = reference.getReferenceString();
    return record;
}

juce::File PooledAudioFileDataProvider::getRootDirectory() const
{
    {
        // The scope ends before getLastPools takes the same lock; a SpinLock is not re-entrant and
        // would hang.
        const juce::SpinLock::ScopedLockType sl(fieldLock);

        if (rootDirectory.isDirectory())
            return rootDirectory;
    }

    auto* pools = getLastPools();

    if (pools == nullptr)
    {
        if (currentExpansion)
            pools = currentExpansion();

        if (pools == nullptr)
            pools = &productPools;

        // Later calls keep this choice until a load picks other pools or these are deleted.
        setLastPools(pools);
    }

    if (auto* handler = pools->getParentHandler())
        return handler->getSubDirectory(SubDirectoryType::AudioFiles);

    return {};
}

void PooledAudioFileDataProvider::setRootDirectory(const juce::File& folder)
{
    const juce::SpinLock::ScopedLockType sl(fieldLock);
    rootDirectory = folder;
}
} // namespace mivo

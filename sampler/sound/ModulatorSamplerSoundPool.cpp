/*
 * Shares streaming sounds between zones by the hash code of their pool reference and keeps a list
 * of opened monoliths beside them. A zone gets its sound from getOrCreateSound() and gives it back
 * through releaseSounds(). The entry left behind holds only a weak reference, which a timer sweeps
 * out once requestCleanup() has set a flag. Both lists are guarded by listLock, while the
 * registered map owners have a lock of their own. Change messages go out after a method's own hold
 * on listLock has ended.
 */
#include "sampler/sound/ModulatorSamplerSoundPool.h"

#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"
#include "pools/PoolCollection.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "sampler/maps/SampleMap.h"
#include "sampler/maps/SampleMapOwner.h"

namespace mivo
{
namespace
{
// The pools sit below the sampler: every pool collection, the product's and each expansion's,
// gets its sound pool through this factory as it is made, before any sampler exists.
const bool soundPoolFactoryRegistered = []
{
    PoolCollection::setSamplePoolFactory ([] (MainController* mc, FileHandlerBase* handler) -> std::unique_ptr<PoolBase>
                                          { return std::make_unique<ModulatorSamplerSoundPool> (mc, handler); });
    // The value carries no information: initialising the constant is what runs the lambda and so
    // sets the factory.
    return true;
}();
} // namespace

ModulatorSamplerSoundPool::ModulatorSamplerSoundPool (MainController* mc, FileHandlerBase* handler)
    : SafeChangeBroadcaster ("Samples"), PoolBase (mc, handler)
{
    fileType = SubDirectoryType::Samples;
    // Until requestCleanup() has been called, a tick only tests a flag, so an idle pool does not
    // walk its list.
    asyncCleaner.startTimer (cleanupIntervalMs);
}

ModulatorSamplerSoundPool::~ModulatorSamplerSoundPool()
{
    // Stopped first, so that no new sweep starts on lists that are being torn down; the lock below
    // then waits for other users of the lists.
    asyncCleaner.stopTimer();

    std::lock_guard<std::recursive_mutex> sl (listLock);
    pooledSamples.clear();
    loadedMonoliths.clear();
}

// Takes no lock itself: callers hold listLock and keep it while they use the index, because a
// removal shifts the entries behind it. When several entries have the same hash, the lowest index
// wins.
int ModulatorSamplerSoundPool::indexOfHash (juce::int64 hash) const
{
    for (size_t i = 0; i < pooledSamples.size(); ++i)
        if (pooledSamples[i].reference.getHashCode() == hash)
            return (int) i;

    return -1;
}

// Expects listLock to be held and a valid index, so callers filter out the -1 of indexOfHash()
// first.
void ModulatorSamplerSoundPool::removeAt (int index)
{
    pooledSamples.erase (pooledSamples.begin() + index);

    // Gives memory back once less than half of it is used: with a capacity of 100, 49 entries
    // shrink it (98 < 100) and 50 do not.
    if (pooledSamples.size() * 2 < pooledSamples.capacity())
        pooledSamples.shrink_to_fit();
}

ModulatorSamplerSoundPool::SoundPtr ModulatorSamplerSoundPool::getSoundFromPool (const PoolReference& reference) const
{
    if (! allowDuplicateSamples.load())
        return nullptr;

    std::lock_guard<std::recursive_mutex> sl (listLock);
    const int index = indexOfHash (reference.getHashCode());
    // The counted pointer is built before the lock is released, so a releaseSounds() on another
    // thread cannot drop the last reference between the lookup and the return.
    return index >= 0 ? SoundPtr (pooledSamples[(size_t) index].sound.get()) : nullptr;
}

void ModulatorSamplerSoundPool::addSound (const PoolReference& reference, StreamingSamplerSound* sound)
{
    {
        std::lock_guard<std::recursive_mutex> sl (listLock);
        // There is no search for an existing entry: adding a reference twice gives two entries, of
        // which lookups find the first.
        pooledSamples.push_back ({ reference, sound });
    }

    sendChangeMessage();
}

void ModulatorSamplerSoundPool::removeFromPool (const PoolReference& reference)
{
    std::lock_guard<std::recursive_mutex> sl (listLock);

    if (const int index = indexOfHash (reference.getHashCode()); index >= 0)
        removeAt (index);
}

// create() runs with listLock held, so with sharing on, two threads that ask for the same
// reference at once do not both make a sound: the second finds the first one's entry. The lock is
// recursive, so create() may call back into the pool on the same thread. With sharing off the
// search is skipped, and each sound made gets its own entry.
ModulatorSamplerSoundPool::SoundPtr ModulatorSamplerSoundPool::getOrCreateSound (const PoolReference& reference, bool monolithic,
                                                                                 const std::function<StreamingSamplerSound*()>& create,
                                                                                 bool& wasShared)
{
    wasShared = false;
    SoundPtr sound;

    {
        std::lock_guard<std::recursive_mutex> sl (listLock);

        if (allowDuplicateSamples.load())
        {
            if (const int index = indexOfHash (reference.getHashCode()); index >= 0)
            {
                if (auto* existing = pooledSamples[(size_t) index].sound.get())
                {
                    if (existing->isMonolithic() == monolithic)
                    {
                        wasShared = true;
                        return SoundPtr (existing);
                    }

                    // The other sound lives on in the zones that hold it; only its entry goes, so
                    // that it does not stand in front of the one added below.
                    removeAt (index);
                }
            }
        }

        sound = create();

        // A null from create() leaves no entry behind and is passed on to the caller.
        if (sound != nullptr)
            pooledSamples.push_back ({ reference, sound.get() });
    }

    // The shared path has returned above without a message, since it leaves the list as it was.
    sendChangeMessage();
    return sound;
}

void ModulatorSamplerSoundPool::releaseSounds (juce::ReferenceCountedArray<StreamingSamplerSound>& sounds)
{
    std::lock_guard<std::recursive_mutex> sl (listLock);
    // The caller's array ends up empty; sounds that another zone still holds survive this.
    sounds.clear();
}

int ModulatorSamplerSoundPool::getNumSoundsInPool() const
{
    std::lock_guard<std::recursive_mutex> sl (listLock);
    return (int) pooledSamples.size();
}

void ModulatorSamplerSoundPool::cleanUnreferencedEntries()
{
    {
        std::lock_guard<std::recursive_mutex> sl (listLock);
        std::vector<Entry> alive;
        alive.reserve (pooledSamples.size());

        for (auto& e : pooledSamples)
            if (e.sound.get() != nullptr)
                alive.push_back (e);

        pooledSamples.swap (alive);
    }

    sendChangeMessage();
}

void ModulatorSamplerSoundPool::AsyncCleaner::timerCallback()
{
    // Reading and clearing the flag is one atomic step, done before the sweep: a request that
    // arrives during the sweep sets the flag again and is served by the next tick.
    if (pool.cleanupRequested.exchange (false))
        pool.cleanUnreferencedEntries();
}

void ModulatorSamplerSoundPool::setAllowDuplicateSamples (bool shouldAllow)
{
    // exchange() returns the old value, so setting the same value again reloads nothing. The new
    // value is already stored when the reloads below start, and the zones they build see it.
    if (allowDuplicateSamples.exchange (shouldAllow) == shouldAllow)
        return;

    juce::Array<SampleMapOwner*> toReload;

    {
        std::lock_guard<std::mutex> sl (ownersLock);
        toReload = owners;
    }

    // Outside the owner lock: a reload may build its zones on this thread at once.
    for (auto* owner : toReload)
        if (auto* map = owner->getSampleMap(); map != nullptr && map->getSoundPool() == this)
            owner->reloadSampleMap (map->getReference());
}

void ModulatorSamplerSoundPool::addSampleMapOwner (SampleMapOwner* owner)
{
    std::lock_guard<std::mutex> sl (ownersLock);
    owners.addIfNotAlreadyThere (owner);
}

void ModulatorSamplerSoundPool::removeSampleMapOwner (SampleMapOwner* owner)
{
    std::lock_guard<std::mutex> sl (ownersLock);
    owners.removeAllInstancesOf (owner);
}

ModulatorSamplerSoundPool* ModulatorSamplerSoundPool::getCurrentExpansionSamplePool() const
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return nullptr;

    // Any missing link in this chain, or a sample pool of another class, falls through to the
    // product's own collection below.
    if (auto* handler = mc->getExpansionHandlerIfCreated())
        if (auto* e = handler->getCurrentExpansion())
            if (auto* pc = e->getPoolCollection())
                if (auto* pool = dynamic_cast<ModulatorSamplerSoundPool*> (pc->getSamplePool()))
                    return pool;

    if (auto* pc = mc->getProductPoolCollection())
        return dynamic_cast<ModulatorSamplerSoundPool*> (pc->getSamplePool());

    return nullptr;
}

// Sums what each pool reports for itself, so a total of 0 can also mean that a preload is running.
// A missing collection adds nothing.
juce::int64 ModulatorSamplerSoundPool::getMemoryUsageOfAllPools (MainController& mc)
{
    juce::int64 bytes = 0;

    auto addPool = [&bytes] (PoolCollection* pools)
    {
        if (pools != nullptr)
            if (auto* samples = dynamic_cast<ModulatorSamplerSoundPool*> (pools->getSamplePool()))
                bytes += samples->getMemoryUsageForAllSamples();
    };

    addPool (mc.getProductPoolCollection());

    if (auto* expansions = mc.getExpansionHandlerIfCreated())
        for (int i = 0; i < expansions->getNumExpansions(); ++i)
            if (auto* e = expansions->getExpansion (i))
                addPool (e->getPoolCollectionIfFilled()); // pools never asked for hold no samples

    return bytes;
}

juce::int64 ModulatorSamplerSoundPool::getMemoryUsageForAllSamples() const
{
    // During a preload the figure reads 0, which therefore does not prove that the pool is empty.
    // The question is asked before listLock is taken.
    if (auto* mc = getMainController(); mc != nullptr && mc->getSampleManager().isPreloading())
        return 0;

    std::lock_guard<std::recursive_mutex> sl (listLock);
    juce::int64 bytes = 0;

    for (auto& e : pooledSamples)
        if (auto* s = e.sound.get())
            bytes += (juce::int64) s->getActualPreloadSize();

    return bytes;
}

MlacMonolithInfo::Ptr ModulatorSamplerSoundPool::loadMonolithicData (const juce::ValueTree& sampleMap,
                                                                     const juce::Array<juce::File>& monolithFiles)
{
    // Runs before the new files are opened, so monoliths left over from earlier maps are let go
    // first.
    clearUnreferencedMonoliths();

    MlacMonolithInfo::Ptr info (new MlacMonolithInfo (monolithFiles));
    // Opening and reading happen outside the lock, so lookups on other threads need not wait for
    // them. If either throws, the list has not been touched and the half-filled information is
    // released with its pointer.
    info->fillMetadataInfo (sampleMap);

    {
        std::lock_guard<std::recursive_mutex> sl (listLock);
        loadedMonoliths.add (info);
    }

    sendChangeMessage();
    return info;
}

MlacMonolithInfo::Ptr ModulatorSamplerSoundPool::getMonolith (const juce::String& id) const
{
    // Both sides are normalised, so "a/b" finds a monolith whose id is "a_b" and the other way
    // round.
    const auto wanted = id.replace ("/", "_");
    std::lock_guard<std::recursive_mutex> sl (listLock);

    // A monolith whose files changed on disk is opened again by the next map that needs it.
    for (auto* m : loadedMonoliths)
        if (m->getId().replace ("/", "_") == wanted && ! m->hasAnyFileChanged())
            return m;

    return nullptr;
}

void ModulatorSamplerSoundPool::clearUnreferencedMonoliths()
{
    {
        std::lock_guard<std::recursive_mutex> sl (listLock);

        // A count of 1 is the list's own reference, so nobody else uses the monolith.
        // getMonolith() takes its reference under the same lock, so it cannot pick one up between
        // the test and the removal. Counting down keeps the indices still to be visited valid.
        for (int i = loadedMonoliths.size(); --i >= 0;)
            if (loadedMonoliths.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
                loadedMonoliths.remove (i);

        loadedMonoliths.minimiseStorageOverheads();
    }

    sendChangeMessage();
}

int ModulatorSamplerSoundPool::getNumLoadedMonoliths() const
{
    std::lock_guard<std::recursive_mutex> sl (listLock);
    return loadedMonoliths.size();
}

void ModulatorSamplerSoundPool::increaseNumOpenFileHandles()
{
    // The base class does the counting; this override adds the change message, sent after the
    // count so that listeners find the new number.
    StreamingSamplerSoundPool::increaseNumOpenFileHandles();
    sendChangeMessage();
}

void ModulatorSamplerSoundPool::decreaseNumOpenFileHandles()
{
    StreamingSamplerSoundPool::decreaseNumOpenFileHandles();
    sendChangeMessage();
}

PoolReference ModulatorSamplerSoundPool::getReference (int index) const
{
    std::lock_guard<std::recursive_mutex> sl (listLock);
    // The index may be stale, as the list can shrink between two calls; one out of range gives a
    // default-made reference.
    return juce::isPositiveAndBelow (index, (int) pooledSamples.size()) ? pooledSamples[(size_t) index].reference : PoolReference();
}

void ModulatorSamplerSoundPool::clearData()
{
    {
        std::lock_guard<std::recursive_mutex> sl (listLock);
        // Only the entries go: zones keep their sounds, and loadedMonoliths is left alone.
        pooledSamples.clear();
    }

    sendChangeMessage();
}

juce::StringArray ModulatorSamplerSoundPool::getTextDataForId (int index) const
{
    return { getReference (index).getReferenceString() };
}
} // namespace mivo

#pragma once

#include "pools/PoolBase.h"
#include "sampler/streaming/MonolithInfo.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/streaming/StreamingSamplerSoundPool.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace mivo
{
class SampleMapOwner;

/** The "Samples" pool: zones of every sampler that name the same file, or the same sample of the
    same monolith, share one streaming sound, so a sample is preloaded once. It also keeps the
    monolith information of the loaded monolithic maps.

    The pool never owns a sound (zones do); a 300 ms cleaner drops entries whose sound died.
    Lookups, additions, removals, the sweep and the monolith list share one lock, so a sweep on the
    message thread never runs while a map-loading thread looks up or adds an entry. The lock is
    never taken on the audio thread.
*/
class ModulatorSamplerSoundPool : public StreamingSamplerSoundPool,
                                  public SafeChangeBroadcaster,
                                  public PoolBase
{
public:
    static constexpr int cleanupIntervalMs = 300;

    using SoundPtr = juce::ReferenceCountedObjectPtr<StreamingSamplerSound>;

    ModulatorSamplerSoundPool (MainController* mc, FileHandlerBase* handler);
    ~ModulatorSamplerSoundPool() override;

    // Sharing -------------------------------------------------------------------------------

    /** The sound of the first entry with the reference's hash code; null while duplicates are not
        allowed, without entry, or when its sound died. */
    SoundPtr getSoundFromPool (const PoolReference& reference) const;

    void addSound (const PoolReference& reference, StreamingSamplerSound* sound);

    /** Removes the first entry with the reference's hash code. */
    void removeFromPool (const PoolReference& reference);

    /** The whole sharing decision under the list lock: the first entry's live sound when it is of
        the wanted kind, else a new sound from create() with a new entry (an entry of the other kind
        is removed first). wasShared tells which happened. */
    SoundPtr getOrCreateSound (const PoolReference& reference, bool monolithic,
                               const std::function<StreamingSamplerSound*()>& create, bool& wasShared);

    int getNumSoundsInPool() const;

    /** Drops a zone's references under the list lock, so a sound that dies here never dies while
        the sweep or a lookup looks at its entry. */
    void releaseSounds (juce::ReferenceCountedArray<StreamingSamplerSound>& sounds);

    /** A zone died: the next cleaner tick sweeps. */
    void requestCleanup() noexcept { cleanupRequested.store (true); }

    /** Keeps the entries whose sound is alive, in order, and sends a change message. */
    void cleanUnreferencedEntries();

    /** Switches sharing and, when the setting changes, reloads the maps of the registered owners
        that use this pool, so their zones share (or stop sharing) at once. Message thread. */
    void setAllowDuplicateSamples (bool shouldAllow);
    bool isAllowDuplicateSamples() const noexcept { return allowDuplicateSamples.load(); }

    /** Samplers register here so a change of the duplicate setting reaches their maps; an owner
        unregisters before it dies. */
    void addSampleMapOwner (SampleMapOwner* owner);
    void removeSampleMapOwner (SampleMapOwner* owner);

    /** The "Samples" pool of the controller's current expansion, else the controller's own. */
    ModulatorSamplerSoundPool* getCurrentExpansionSamplePool() const;

    /** Bytes held by the preload buffers of all pooled sounds that are alive. */
    juce::int64 getMemoryUsageForAllSamples() const;

    /** The preload bytes of the controller's own sample pool and of every installed expansion's. */
    static juce::int64 getMemoryUsageOfAllPools (MainController& mc);

    // Monoliths -----------------------------------------------------------------------------

    /** Drops monoliths nothing else holds, then maps the files and reads the map's sample records.
        Throws SampleLoadingError like the monolith information does. */
    MlacMonolithInfo::Ptr loadMonolithicData (const juce::ValueTree& sampleMap, const juce::Array<juce::File>& monolithFiles);

    /** The first monolith whose id matches, "/" and "_" counting as the same. */
    MlacMonolithInfo::Ptr getMonolith (const juce::String& id) const;

    void clearUnreferencedMonoliths();
    int getNumLoadedMonoliths() const;

    // Open files ----------------------------------------------------------------------------

    void increaseNumOpenFileHandles() override;
    void decreaseNumOpenFileHandles() override;

    // PoolBase ------------------------------------------------------------------------------

    int getNumLoadedFiles() const override { return getNumSoundsInPool(); }
    PoolReference getReference (int index) const override;
    void clearData() override;
    juce::var getAdditionalData (PoolReference) const override { return {}; }
    juce::StringArray getTextDataForId (int index) const override;
    void writeItemToOutput (juce::OutputStream&, PoolReference) override {}
    juce::Identifier getFileTypeName() const override { return "Samples"; }

private:
    struct Entry
    {
        PoolReference reference;
        juce::WeakReference<StreamingSamplerSound> sound;
    };

    struct AsyncCleaner : public juce::Timer
    {
        explicit AsyncCleaner (ModulatorSamplerSoundPool& p) : pool (p) {}
        void timerCallback() override;
        ModulatorSamplerSoundPool& pool;
    };

    int indexOfHash (juce::int64 hash) const;
    void removeAt (int index);

    mutable std::recursive_mutex listLock;
    std::vector<Entry> pooledSamples;
    juce::ReferenceCountedArray<MlacMonolithInfo> loadedMonoliths;

    std::atomic<bool> cleanupRequested { false };
    std::atomic<bool> allowDuplicateSamples { true };

    std::mutex ownersLock;
    juce::Array<SampleMapOwner*> owners;

    AsyncCleaner asyncCleaner { *this };

    JUCE_DECLARE_NON_COPYABLE (ModulatorSamplerSoundPool)
};
} // namespace mivo

#pragma once

#include "toolkit/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

namespace mivo
{
class MainController;
class Processor;
class ModulatorSamplerSound;
class PoolReference;
class SampleMap;

/** What a sample map and its zones need of the sampler that owns them: its sound list, its sound
    lock, its round-robin and microphone settings and the processor whose voices are faded out
    before work runs on the sample-loading thread. The streaming sampler module implements it;
    until then tests and tools implement the few calls they use. */
class SampleMapOwner
{
public:
    virtual ~SampleMapOwner() = default;

    virtual MainController* getOwnerController() const = 0;

    /** The sampler's one map. */
    virtual SampleMap* getSampleMap() const = 0;

    /** The processor whose voices are killed before a loading-thread call (the sampler itself). */
    virtual Processor* getOwnerProcessor() = 0;

    /** The sampler's sound lock: written while maps load, read by the audio thread. */
    virtual ReadWriteSpinLock& getSoundLock() = 0;

    // Sounds ------------------------------------------------------------------------------

    virtual int getNumZones() const = 0;
    virtual ModulatorSamplerSound* getZone (int index) const = 0;

    /** Called before a zone is added, outside the sample lock: whatever a voice needs to play a zone (its
        stream buffers) is made here, not on the audio thread and not while the lock is held. */
    virtual void prepareVoicesForZones() {}

    /** Appends a zone to the sound list; the caller holds the sample lock. */
    virtual void addZone (ModulatorSamplerSound* sound) = 0;

    /** Removes one zone from the sound list. */
    virtual void deleteZone (ModulatorSamplerSound* sound) = 0;

    /** Drops every zone (marking them delete-pending first). */
    virtual void deleteAllZones() = 0;

    // Settings the map reads and writes ---------------------------------------------------

    virtual int getRRGroupAmount() const = 0;
    virtual void setRRGroupAmount (int numGroups) = 0;

    /** The group count becomes the highest "RRGroup" of the zones, at least 1. */
    virtual void refreshRRGroupAmountFromSounds();

    virtual bool isRoundRobinEnabled() const { return true; }
    virtual void refreshRRMap() {}
    virtual void refreshStreamingBuffers() {}

    virtual int getPreloadSize() const { return 8192; }
    virtual bool isLazyLoading() const { return false; }
    virtual bool isReversed() const { return false; }
    virtual bool isUsingStaticMatrix() const { return false; }

    /** Microphone positions: the channel count and each channel's name suffix. */
    virtual void setNumMicPositions (int numPositions, const juce::StringArray& suffixes)
    {
        juce::ignoreUnused (numPositions, suffixes);
    }

    /** The sampler's asynchronous change message (editors redraw). */
    virtual void sendAsyncChangeMessage() {}

    /** A zone got a low-pass envelope: the sampler (re)creates its envelope filter. */
    virtual void envelopeFilterNeeded() {}

    // Range changes while voices play -----------------------------------------------------

    /** True while blocks render, so that the audio thread takes over the sounds a zone's range change
        prepared (before its next block); false when none came lately, and the change takes them over itself. */
    virtual bool takesOverPreparedRanges() const { return false; }

    /** A zone prepared sounds for a range change: the audio thread takes them over before its next block. */
    virtual void zoneRangePrepared() {}

    /** Offline: streaming edits that the host's values made before a block wait for it, so that all the
        edits of one script callback are applied together (the owner's next block asks the map's notifier). */
    virtual void streamingEditsWaitForBlock() {}

    /** A zone keeps the sounds a range change replaced until no voice streams them: the owner asks the
        loading thread, now and then while blocks render, to let go of those that none plays any more. */
    virtual void replacedSoundsWaitForRelease() {}

    /** Whether a voice streams the sound now (a replaced sound stays until none does). */
    virtual bool isSoundStreamed (const void* streamingSound) const
    {
        juce::ignoreUnused (streamingSound);
        return false;
    }

    /** The pool entry of the current map was reloaded, or the sound pool's sharing changed: load
        it again (a map without pool entry rebuilds from a copy of its tree). */
    virtual void reloadSampleMap (const PoolReference& reference);
};
} // namespace mivo

#pragma once

#include "codec/SampleBuffer.h"
#include "sampler/streaming/MonolithInfo.h"
#include "sampler/streaming/StreamingSoundFileReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <limits>
#include <memory>

namespace mivo
{
class StreamingSamplerSoundPool;

/** One audio file (or one channel of a monolith sample) as the streaming sampler plays it: the preloaded head,
    the playback range, the loop with its crossfade and small-loop buffers, the reverse switch and the purge state.

    Positions are samples of the file; reads use read coordinates, which mirror the range for a reversed sound.
    Every change of the preload, loop or range takes the lock and runs off the audio thread while no voice
    plays the sound; fillSampleBuffer shares a second lock with other fills on the streaming threads, which
    every change takes exclusively as well.
*/
class StreamingSamplerSound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StreamingSamplerSound>;
    using LoadingError = SampleLoadingError;

    static constexpr int unknownLength = std::numeric_limits<int>::max();
    static constexpr int minimumInternalPreloadSize = 2048;
    static constexpr int smallLoopLimit = 8192;

    /** A plain file (absolute path) or a reference name that has no data. */
    StreamingSamplerSound (const juce::String& fileNameOrReference, StreamingSamplerSoundPool* pool);

    /** One channel of one sample of a monolith; a sample index of -1 gives a missing sound. */
    StreamingSamplerSound (MlacMonolithInfo::Ptr monolithInfo, int channelIndex, int sampleIndex,
                           StreamingSamplerSoundPool* pool = nullptr);

    ~StreamingSamplerSound() override;

    bool appliesToNote (int midiNoteNumber) override { return midiNotes[midiNoteNumber]; }
    bool appliesToChannel (int) override { return true; }

    // Preload and ranges: message or worker thread, never the audio thread ---------------------

    /** Loads the head of the sample (at least 2048 samples, -1 = the whole sample). Throws LoadingError
        when the preload cannot be allocated. */
    void setPreloadSize (int newPreloadSize, bool forceReload = false);
    void loadEntireSample() { setPreloadSize (-1, false); }

    /** While set, preload and loop changes are only recorded; clearing it carries them out once. */
    void setDelayPreloadInitialisation (bool shouldDelay);
    bool isPreloadInitialisationDelayed() const noexcept { return delayPreloadInitialisation; }

    void setReversed (bool shouldBeReversed);
    void setPurged (bool shouldBePurged);

    void setSampleStart (int newSampleStart);
    void setSampleEnd (int newSampleEnd);
    void setSampleStartModulation (int newModulation);
    void setLoopEnabled (bool shouldBeEnabled);
    void setLoopStart (int newLoopStart);
    void setLoopEnd (int newLoopEnd);
    void setLoopCrossfade (int newCrossfadeLength);
    void setCrossfadeGamma (float newGamma);
    void setMidiNotes (const juce::BigInteger& notes) { midiNotes = notes; }

    /** A new sound on the same data (file, or monolith channel and sample) with this one's reverse,
        gamma, notes, preload size and positions, its preload left to load (initialisation delayed):
        a range change sets it up off the audio thread while voices still play this one. Null for a
        missing or purged sound. */
    Ptr createSibling() const;

    /** Re-derives the loop, small-loop and crossfade buffers after a loop or range change. */
    void loopChanged();

    // Reading: the sample-loading thread (or the rendering thread of an offline loader) ---------

    /** Fills samplesToCopy samples of the target from sample 0 with the data at playback position uptime
        (0 = the sample start, or the last sample when reversed), following the loop. A stream passes the
        decoded frame it keeps from one fill to the next. */
    void fillSampleBuffer (SampleBuffer& target, int samplesToCopy, int uptime, mlac::MlacDecodedFrame* kept = nullptr);

    /** Asks for the range a later fillSampleBuffer (same arguments) reads to be read from the disk in the
        background; loops are not followed. Loading thread. */
    void hintReadAhead (int samplesToCopy, int uptime);

    int increaseVoiceCount() noexcept { return fileReader.increaseVoiceCount(); }
    int decreaseVoiceCount() noexcept { return fileReader.decreaseVoiceCount(); }
    bool hasEnoughSamplesForBlock (int maxSampleIndex) const noexcept;

    // Queries ----------------------------------------------------------------------------------

    /** Opens the file once to learn the rate; -1 while it cannot be known. */
    double getSampleRate();

    /** The rate as far as it is known (-1 before), without touching the file: for the audio thread. */
    double getKnownSampleRate() const noexcept { return sampleRate; }
    /** True once the preload holds all of its samples. A loading thread may be filling the buffer
        while a note asks (lazy loading): until then its size already shows but not its samples. */
    bool hasCompletePreload() const noexcept { return preloadComplete.load (std::memory_order_acquire); }
    const SampleBuffer& getPreloadBuffer() const noexcept { return preloadBuffer; }
    SampleBuffer& getPreloadBuffer() noexcept { return preloadBuffer; }
    bool isEntireSampleLoaded() const noexcept { return entireSampleLoaded; }
    int getPreloadSize() const noexcept { return preloadSize; }
    int getInternalPreloadSize() const noexcept { return internalPreloadSize; }
    int getSampleStart() const noexcept { return sampleStart; }
    int getSampleEnd() const noexcept { return sampleEnd; }
    int getSampleLength() const noexcept { return sampleLength; }
    int getSampleStartModulation() const noexcept { return sampleStartModulation; }
    bool isLoopEnabled() const noexcept { return loopEnabled; }
    int getLoopStart (bool inReverse = false) const noexcept;
    int getLoopEnd (bool inReverse = false) const noexcept;
    int getLoopLength() const noexcept { return loopEnd - loopStart; }
    int getLoopCrossfade() const noexcept { return crossfadeLength; }
    float getCrossfadeGamma() const noexcept { return crossfadeGamma; }
    juce::Range<int> getCrossfadeArea() const noexcept { return crossfadeArea; }
    const SampleBuffer* getCrossfadeBuffer() const noexcept { return crossfadeBuffer.get(); }
    const SampleBuffer* getSmallLoopBuffer() const noexcept { return smallLoopBuffer.get(); }
    bool hasActiveLoop() const noexcept { return loopEnabled && loopEnd != loopStart; }
    bool isStereo() const noexcept { return fileReader.isStereo(); }
    bool isMonolithic() const noexcept { return fileReader.isMonolithic(); }
    bool isReversed() const noexcept { return fileReader.reversed; }
    bool isPurged() const noexcept { return purged; }
    bool isMissing() const noexcept { return fileReader.isMissing(); }
    /** True once the sample's file was found changed on disk (truncated, rewritten, deleted): it is missing. */
    bool hasChangedOnDisk() const noexcept { return fileReader.hasChangedOnDisk(); }
    bool isNormal() const noexcept { return ! purged && ! isMissing(); }
    juce::String getPurgeStateName() const;

    /** Bytes held by the preload and the crossfade buffer; 0 when missing or purged. Takes the sample lock:
        a pooled sound is shared, and another instance's loading thread may be replacing its preload. */
    size_t getActualPreloadSize() const;

    // File operations ----------------------------------------------------------------------------

    void checkFileReference() { fileReader.checkFileReference(); }
    void openFileHandles() { fileReader.openFileHandles(); }
    void closeFileHandles (bool notifyPool = true) { fileReader.closeFileHandles (notifyPool); }
    juce::String getFileName (bool getFullPath = false) const { return fileReader.getFileName (getFullPath); }
    juce::int64 getHashCode() const noexcept { return fileReader.getHashCode(); }
    juce::AudioFormatReader* createReaderForPreview() { return fileReader.createReaderForPreview(); }
    bool replaceAudioFile (const juce::AudioBuffer<float>& buffer) { return fileReader.replaceAudioFile (buffer); }
    float calculatePeakValue() { return fileReader.calculatePeakValue(); }
    StreamingSoundFileReader& getFileReader() noexcept { return fileReader; }

    juce::CriticalSection& getSampleLock() noexcept { return lock; }

private:
    friend class StreamingSoundFileReader;

    void lengthChanged();
    void fillInternal (SampleBuffer& target, int count, int position, int offset, mlac::MlacDecodedFrame* kept);
    void calculateCrossfadeArea();
    void rebuildCrossfadeBuffer();
    void applyCrossfadeToPreloadBuffer();
    void resetPreloadBuffer (int numSamples);

    mutable juce::CriticalSection lock;
    // Fills share it, so the voices of one sound read at once; every change takes it exclusively inside lock.
    juce::ReadWriteLock fillLock;
    StreamingSoundFileReader fileReader;
    bool purged = false;
    bool delayPreloadInitialisation = false;
    SampleBuffer preloadBuffer;
    std::atomic<bool> preloadComplete { false };
    double sampleRate = -1.0;
    int preloadSize = 0;
    int internalPreloadSize = 0;
    bool entireSampleLoaded = false;
    int sampleStart = 0;
    int sampleEnd = unknownLength;
    int sampleLength = unknownLength;
    int sampleStartModulation = 0;
    bool loopEnabled = false;
    int loopStart = 0;
    int loopEnd = unknownLength;
    int crossfadeLength = 0;
    float crossfadeGamma = 1.0f;
    juce::Range<int> crossfadeArea;
    juce::BigInteger midiNotes;
    std::unique_ptr<SampleBuffer> crossfadeBuffer;
    std::unique_ptr<SampleBuffer> smallLoopBuffer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StreamingSamplerSound)
    JUCE_DECLARE_NON_COPYABLE (StreamingSamplerSound)
};

/** Applies the loop crossfade curve to the first n samples of every channel (gamma limited to 1/32..32). */
void applyCrossfadeCurve (float gamma, SampleBuffer& buffer, bool fadeIn, int numSamples);
} // namespace mivo

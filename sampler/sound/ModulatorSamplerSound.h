#pragma once

#include "modules/synths/ModulatorSynth.h"
#include "sampler/sound/SamplerEnvelopeTable.h"
#include "sampler/sound/ZonePositions.h"
#include "sampler/sound/ZoneProperties.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/SelectedItems.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace mivo
{
class SampleMap;
class SampleMapOwner;
class ModulatorSamplerSoundPool;

/** One zone of a sample map: a "sample" element bound to one streaming sound per microphone
    position. The element is the truth; the zone keeps the derived values voices read on the audio
    thread (ranges, root, gains, pitch, round-robin group, crossfades, envelopes) and pushes the
    sample positions down into its streaming sounds. Streaming sounds are shared through the
    sample pool. Built and destroyed off the audio thread. */
class ModulatorSamplerSound : public ModulatorSynthSound,
                              public ZoneProperties::Source,
                              public SamplerEnvelopeTable::Host
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ModulatorSamplerSound>;
    using EnvelopeTable = SamplerEnvelopeTable;
    using SelectionSet = SelectedItems<juce::WeakReference<ModulatorSamplerSound>>;

    static const juce::Identifier duplicateId;

    /** monolith: the map's monolith information, or null for a map of single files.
        Throws StreamingSamplerSound::LoadingError when a streaming sound cannot be made. */
    ModulatorSamplerSound (SampleMap* map, const juce::ValueTree& data, MlacMonolithInfo* monolith);
    ~ModulatorSamplerSound() override;

    // Identity -----------------------------------------------------------------------------

    int getSampleIndex() const override;
    /** Fixed once the zone is made: a range change replaces its sounds one for one. */
    int getNumMultiMicSamples() const noexcept { return numMicPositions; }

    /** The streaming sound of a microphone position, or null: the audio thread, or a caller that
        holds the owner's sound lock (the audio thread swaps the zone's sounds under its write side). */
    StreamingSamplerSound* getReferenceToSound (int micIndex = 0) const { return soundArray[micIndex].get(); }

    /** The same, held: for the other threads. A range change may replace the zone's sounds at any
        block; the one returned stays whole (and is freed on the thread that lets it go last). */
    StreamingSamplerSound::Ptr holdSound (int micIndex = 0) const;
    const juce::ValueTree& getData() const noexcept { return data; }
    SampleMap* getSampleMap() const { return sampleMap.get(); }

    /** A new reader over a microphone position's audio (caller owns it), or null. */
    juce::AudioFormatReader* createAudioReader (int micIndex);

    // Property access (editors and scripts) --------------------------------------------------

    juce::var getSampleProperty (const juce::Identifier& id) const;
    void setSampleProperty (const juce::Identifier& id, const juce::var& newValue, bool useUndo = true);
    std::pair<int, int> getPropertyRange (const juce::Identifier& id) const;
    juce::String getPropertyAsString (const juce::Identifier& id) const;
    int getPropertyValueWithDefault (const juce::Identifier& id) const;
    juce::var getDefaultValue (const juce::Identifier& id) const;

    using StrongSelectionSet = SelectedItems<juce::ReferenceCountedObjectPtr<ModulatorSamplerSound>>;

    /** A plain ordered list of sounds with the selection calls the pattern walk uses, for the
        selections that nobody watches: no change messages and no scan of the list per add. */
    struct SoundList
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ModulatorSamplerSound>;

        void deselectAll() { items.clear(); }
        void addToSelection (const Ptr& p) { items.add (p); }
        void deselect (const Ptr& p) { items.removeFirstMatchingValue (p); }
        bool isSelected (const Ptr& p) const { return items.contains (p); }
        int getNumSelected() const noexcept { return items.size(); }
        Ptr getSelectedItem (int i) const { return items[i]; }
        const Ptr* begin() const noexcept { return items.begin(); }
        const Ptr* end() const noexcept { return items.end(); }

        juce::Array<Ptr> items;
    };

    /** "sub:" removes matches, "add:" adds them, anything else replaces the selection. Patterns
        are searched in the file names of the owner's zones, under its sound lock; a malformed
        pattern matches nothing. A pattern with "&" is split (prefixes included) into parts that
        each select from nothing; the sounds all parts chose are added, so that form never removes.
        Defined for SelectionSet, StrongSelectionSet and SoundList. */
    template <typename Set>
    static void selectSoundsByPattern (const juce::String& pattern, SampleMapOwner& owner, Set& selection);

    static void selectSoundsByRegex (const juce::String& pattern, SampleMapOwner& owner, SelectionSet& selection)
    {
        selectSoundsByPattern (pattern, owner, selection);
    }

    /** Calls f for every zone whose file name the plain pattern (no prefix, no "&") finds, in
        the owner's order, under its sound lock; a malformed pattern finds none. For callers that
        make something per zone without collecting the zones first. */
    static void forEachMatchingZone (const juce::String& pattern, SampleMapOwner& owner,
                                     const std::function<void (ModulatorSamplerSound&)>& f);

    /** Brings the derived values in line with one property of the element. */
    void updateInternalData (const juce::Identifier& id, const juce::var& newValue);

    /** Applies a sample position to every streaming sound (sample-loading thread or construction). */
    void updateStreamingProperty (const juce::Identifier& id, const juce::var& newValue);

    /** The positions the zone holds now: on the thread that writes the zone. */
    ZonePositions getStreamingPositions() const;

    /** Applies the positions to every streaming sound, in an order none of them refuses: the same
        positions give the same sound whatever came before. */
    void updateStreamingPositions (const ZonePositions& positions);

    /** Moves the range. While voices may play the zone the positions go onto new streaming sounds (each
        preload loaded once, here), which replace the zone's between two blocks of the audio thread; the
        voices that play go on with the old ones, kept until no voice streams them. In place when the
        voices are silent or the owner's audio thread takes nothing over (nothing renders). Loading
        thread, or the rendering thread between two offline blocks. */
    void moveRange (const ZonePositions& positions, bool voicesMayPlay);

    /** Audio thread, with the owner's sound lock held for writing: the zone plays the sounds its last
        range change prepared from now on; false when none wait. No allocation, no release. */
    bool takeOverPreparedRange() noexcept;

    /** Lets go of the sounds range changes replaced that no voice streams any more; true while some
        are still played. Not the audio thread. */
    bool releaseReplacedSounds();

    // Audio thread ---------------------------------------------------------------------------

    bool appliesToNote (int note) override;
    bool appliesToVelocity (int velocity) override { return velocityRange[velocity]; }
    bool appliesToChannel (int) override { return true; }

    float getVelocityXFadeGain (int velocity) const noexcept;
    float getPropertyVolume() const noexcept { return gain.load(); }
    double getPropertyPitch() const noexcept { return pitchFactor.load(); }
    float getBalanceGain (bool rightChannel) const noexcept { return rightChannel ? rightBalanceGain : leftBalanceGain; }
    float getNormalizationGain() const noexcept;
    int getRRGroup() const noexcept { return rrGroup; }
    int getRootNote() const noexcept { return rootNote; }
    bool isNormalizedEnabled() const noexcept { return isNormalized; }
    double getNumQuarters() const noexcept { return numQuarters; }
    EnvelopeTable* getEnvelope (EnvelopeTable::Type type) const noexcept { return envelopeTables[(size_t) type].get(); }

    /** (lowest, highest + 1) of the notes and velocities; the second never below the first. */
    juce::Range<int> getNoteRange() const;
    juce::Range<int> getVelocityRange() const;

    bool needsPreloadLoading() const;
    bool hasLoadedPreload() const;

    // State ----------------------------------------------------------------------------------

    void setPurged (bool shouldBePurged);
    bool isPurged() const noexcept { return purged; }
    void setChannelPurged (int micIndex, bool shouldBePurged);
    bool isChannelPurged (int micIndex) const { return purgedChannels[micIndex]; }
    void setReversed (bool shouldBeReversed);
    void checkFileReference();
    bool allFilesExistOnDisk() const noexcept { return allFilesExist; }
    void setMaxRRGroupIndex (int maxGroup);
    void initPreloadBuffers (int preloadSize);
    double getMaxPitchRatio() const;
    void calculateNormalizationGain();

    /** Set by the sampler before it drops its zones; the map's notifier skips such zones. */
    void setDeletePending() noexcept { deletePending.store (true); }
    bool isDeletePending() const noexcept { return deletePending.load(); }

    // ZoneProperties::Source -----------------------------------------------------------------

    bool hasStreamingSound() const override { return numMicPositions > 0; }
    int getFileLength() const override;
    int getCurrentSampleEnd() const override;
    int getMaxRRGroup() const override { return maxRRGroup; }
    int getLowerVelocityXFade() const override { return lowerVeloXFade; }
    int getUpperVelocityXFade() const override { return upperVeloXFade; }
    bool isLoopEnabledInSound() const override;
    bool isSoundPurged() const override;
    bool isSoundMissing() const override;
    juce::String getFullFileName() const override;
    float getGainFactor() const override { return gain.load(); }

    // SamplerEnvelopeTable::Host -------------------------------------------------------------

    int getEnvelopeFileLength() const override { return hasStreamingSound() ? getFileLength() : 0; }
    juce::Range<int> getEnvelopeSampleRange() const override;
    juce::Range<int> getEnvelopeLoopRange() const override;
    void storeEnvelopeText (EnvelopeTable::Type type, const juce::String& text) override;
    juce::UndoManager* getEnvelopeUndoManager() const override { return undoManager; }
    double getEnvelopeSampleRate() const override;
    std::unique_ptr<juce::AudioFormatReader> createEnvelopeDisplayReader() override
    {
        return std::unique_ptr<juce::AudioFormatReader> (createAudioReader (0));
    }

private:
    /** Off the audio thread the zone's sound list is read under the owner's sound lock, for reading:
        the audio thread swaps it only with the write side, and the sounds it replaced are freed only
        after a writer took them out. The audio thread reads it as it is. */
    class SoundListRead
    {
    public:
        explicit SoundListRead (const ModulatorSamplerSound& zone);

    private:
        std::optional<ReadWriteSpinLock::ScopedReadLock> lock;
    };

    void loadSampleFromValueTree (const juce::ValueTree& micElement, MlacMonolithInfo* monolith);
    void applyPitchRangeRule();
    void runOnLoadingThread (std::function<void (ModulatorSamplerSound&)> f);
    ZoneProperties properties() const { return ZoneProperties (data, *this); }

    /** Without touching the reference count: voices ask through here on the audio thread. */
    StreamingSamplerSound* getFirstSound() const noexcept
    {
        return soundArray.isEmpty() ? nullptr : soundArray.getObjectPointerUnchecked (0);
    }
    ModulatorSamplerSoundPool* getPool() const;

    juce::WeakReference<SampleMap> sampleMap;
    juce::ValueTree data;
    juce::UndoManager* undoManager = nullptr;
    std::array<std::unique_ptr<EnvelopeTable>, EnvelopeTable::numTypes> envelopeTables;

    float normalizedGain = -1.0f;
    bool isNormalized = false;
    bool purged = false;
    bool reversed = false;
    double numQuarters = 0.0;
    int upperVeloXFade = 0;
    int lowerVeloXFade = 0;
    int rrGroup = 1;
    int rootNote = 0;
    int maxRRGroup = 1;
    juce::BigInteger velocityRange;
    juce::BigInteger midiNoteRange;
    std::atomic<float> gain { 1.0f };
    std::atomic<double> pitchFactor { 1.0 };
    float leftBalanceGain = 1.0f, rightBalanceGain = 1.0f;
    juce::BigInteger purgedChannels;
    bool allFilesExist = true;
    bool isMultiMicSound = false;
    std::atomic<bool> deletePending { false };
    juce::ReferenceCountedArray<StreamingSamplerSound> soundArray;
    int numMicPositions = 0;
    juce::WeakReference<StreamingSamplerSound> firstSound;

    // A range change hands its sounds to the audio thread: the new ones wait in preparedSounds until it
    // swaps them with soundArray (which leaves the old ones there), then go to replacedSounds.
    enum RangeHandOver { NothingPrepared, RangePrepared, RangeTakenOver };
    std::atomic<int> rangeHandOver { NothingPrepared };
    // One range change at a time (the loading thread's and an offline block's): never the real-time audio thread.
    juce::CriticalSection rangeChangeLock;
    juce::ReferenceCountedArray<StreamingSamplerSound> preparedSounds;
    juce::ReferenceCountedArray<StreamingSamplerSound> replacedSounds;
    bool enableAsyncPropertyChange = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSamplerSound)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSamplerSound)
};
} // namespace mivo

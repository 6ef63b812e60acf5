#pragma once

#include "codec/SampleBuffer.h"
#include "controller/TempoListener.h"
#include "controller/samples/SampleManager.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "modules/synths/ModulatorSynth.h"
#include "sampler/maps/SampleMap.h"
#include "sampler/maps/SampleMapOwner.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/sound/SamplerEnvelopeFilter.h"
#include "sampler/streaming/TimestretchOptions.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/dsp/TimestretchEnginePool.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace mivo
{
class ModulatorSamplerVoice;

/** The streaming sampler: a sound generator that plays the zones of one sample map from MIDI.

    Every zone keeps the head of its sample in memory and its voices stream the rest on the
    sample-loading thread. Work that may not run while voices play (voice rebuilding, preload and
    buffer changes, purging, reversing, map loading, time-stretch options) runs through
    callOnLoadingThread(): on the sample-loading thread with the voices faded out, or at once while
    the engine does not run.

    The sample map is selected with loadSampleMap (a pool reference, "{EXP::Name}Map" for a map of
    an expansion) or by the state property "SampleMapID"; a map built at run time goes through
    loadSampleMapFromTree and is stored whole in the state.
*/
class ModulatorSampler : public ModulatorSynth,
                         public LookupTableProcessor,
                         public SampleMapOwner,
                         public SamplerSeam,
                         public NonRealtimeProcessor,
                         public TempoListener,
                         public SuspendableTimer::Manager
{
public:
    enum Parameters
    {
        PreloadSize = numModulatorSynthParameters,
        BufferSize,
        VoiceAmount,
        RRGroupAmount,
        SamplerRepeatMode,
        PitchTracking,
        OneShot,
        CrossfadeGroups,
        Purged,
        Reversed,
        UseStaticMatrix,
        LowPassEnvelopeOrder,
        Timestretching,
        numModulatorSamplerParameters
    };

    enum InternalChains
    {
        SampleStartModulation = ModulatorSynth::numInternalChains,
        CrossFadeModulation,
        numSamplerInternalChains
    };

    enum ExtraChains
    {
        SampleStartChain = ModulatorSynth::numBasicChains,
        GroupFadeChain
    };

    enum RepeatMode
    {
        KillNote = 0,
        NoteOff,
        DoNothing,
        KillSecondOldestNote
    };

    static constexpr int numCrossfadeTables = 8;
    static constexpr int maxNumChannels = 8;
    static constexpr int maxNumVoices = 256;
    static constexpr int numMultiGroups = 256;

    /** Sounds one note-on starts at most; further hits overwrite the last entry. */
    static constexpr int maxCollectedSounds = 255;

    /** Round-robin groups a sampler plays at most: one per multi-group flag. Higher groups from a
        map or an attribute are clamped to it, so no per-group table ever grows with file data. */
    static constexpr int maxRRGroupAmount = numMultiGroups;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("StreamingSampler"); }

    /** One microphone position: whether it plays, its gain and the file-name suffix that names it. */
    struct ChannelData : public RestorableObject
    {
        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree (const juce::ValueTree& v) override;

        // A restore on the host's thread writes these while the audio thread and the interface's
        // voice count read them.
        std::atomic<bool> enabled { true };
        std::atomic<float> level { 1.0f };
        juce::String suffix;
    };

    class GroupedRoundRobinCollector;

    /** The help text of the module and its attributes and chains. */
    struct Documentation : public ProcessorDocumentation
    {
        Documentation();
    };

    ModulatorSampler (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSampler() override;

    // Processor -------------------------------------------------------------------------------

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Sampler"; }
    juce::String getDescription() const override { return "The main sampler class of MIVO."; }
    ProcessorDocumentation* createDocumentation() const override { return new Documentation(); }

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float value) override;
    float getDefaultValue (int index) const override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numSamplerInternalChains; }
    int getNumInternalChains() const override { return numSamplerInternalChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // Synthesiser -------------------------------------------------------------------------------

    void renderNextBlock (juce::AudioBuffer<float>& output, const MivoEventBuffer& events) override;
    void handleMivoEvent (const MivoEvent& e) override;
    void handleRetriggeredNote (ModulatorSynthVoice* v) override;
    void collectSoundsToBeStarted (const MivoEvent& noteOn, juce::Array<ModulatorSynthSound*>& sounds) override;
    int getNumActiveVoices() const override;

    /** The sampler's note test: key, velocity (0..1), group and preload state. */
    bool isSoundPlayable (ModulatorSamplerSound* sound, int channel, int note, float velocity) const;

    // Voices ------------------------------------------------------------------------------------

    /** Rebuilds the voices (at most 256) on the loading thread. */
    void setVoiceAmount (int numVoices);

    /** The voices are made when the sampler is first prepared: until then the voice amount, the
        microphone positions, the time-stretch options, the offline mode and the buffer settings are
        kept and given to the voices when they are made. Makes them now for a caller that needs them
        earlier (never on the audio thread). */
    void createVoicesNow();

    void setSamplerVoiceLimit (int limit);
    void refreshVoiceLimit();

    /** The group factor of the voice limit: the group amount with crossfade groups, else the
        number of enabled multi-groups (at least 1). */
    int getNumActiveGroups() const;

    // Sample maps -------------------------------------------------------------------------------

    /** Loads the map of the reference (sample-map pool of the project or of the expansion the
        reference names) on the loading thread; nothing happens when it is already loaded. */
    void loadSampleMap (const PoolReference& reference);

    /** Installs a map tree (a copy is kept by the map) on the loading thread. */
    void loadSampleMapFromTree (const juce::ValueTree& tree);

    /** Loads a map by its reference text; "{EXP::Name}Map" selects a map of an expansion, a plain
        name one of the project's "SampleMaps/" folder. A map of an expansion that is not installed,
        or that the expansion does not hold, is reported (console and the editor's message) and
        kept as the map's reference, so the state still names it. */
    void loadSampleMapById (const juce::String& referenceText);

    /** What a load of the reference text would tell the user: that the expansion it names is not
        installed, or does not hold the map (in its folder on disk: a bank rebuilt with fewer maps
        is read again, so that it no longer lists the map); empty when the map is there or the text
        names no expansion. */
    juce::String findMissingSampleMap (const juce::String& referenceText);

    /** Tells the user (console and the editor's message) of a map found missing; it is what
        getMissingSampleMapMessage() gives until another map is asked for. */
    void reportMissingSampleMap (const juce::String& message);

    /** What the user was told about the last map asked for by its reference that is not
        installed; empty once another map is asked for. Any thread. */
    juce::String getMissingSampleMapMessage() const;

    void clearSampleMap();
    bool isNoteNumberMapped (int note) const;

    /** Replaces the envelope filter of the zones' low-pass envelopes (prepared when the rate is known). */
    void createEnvelopeFilter();
    bool hasPendingLoadJob() const;

    // Round robin and groups -----------------------------------------------------------------------

    int getCurrentRRGroup() const noexcept { return currentRRGroup; }
    bool setActiveGroup (int group);
    void setRoundRobinLogic (bool enabled) noexcept { roundRobinLogic = enabled; }
    bool setMultiGroupIndex (int index, bool enabled);

    /** Multi-groups 1 to 128 follow the entries of a MIDI list (enabled where the entry is not -1);
        the others stay. The count becomes the list's number of set entries. Any list type with
        numEntries, getEntry() and getNumSet() does: the scripting layer's lists sit above the sampler. */
    template <typename MidiList>
    bool setMultiGroupsFromMidiList (const MidiList& list)
    {
        static_assert (MidiList::numEntries <= numMultiGroups);
        std::array<bool, MidiList::numEntries> enabled {};

        for (int i = 0; i < MidiList::numEntries; ++i)
            enabled[(size_t) i] = list.getEntry (i) != -1;

        return setFirstMultiGroups (enabled.data(), MidiList::numEntries, list.getNumSet());
    }

    /** Multi-groups 1 to numFlags take the flags, the others stay; the count becomes newCount. */
    bool setFirstMultiGroups (const bool* flags, int numFlags, int newCount);

    /** With sorting on, note-ons test only the sounds of the current group (see GroupedRoundRobinCollector). */
    void setSortByGroup (bool shouldSort);
    GroupedRoundRobinCollector* getSoundCollector() const noexcept { return soundCollector.get(); }
    void setRRGroupVolume (int group, float gain);
    float getGroupGain() const noexcept;

    /** Per-sample group-fade gains for the voice's range, or null (the constant then is in
        getCrossfadeGain()). group counts from 0; negative groups and groups beyond the eight
        tables get no crossfade. */
    const float* calculateCrossfadeGain (int voiceIndex, int startSample, int numSamples, int group);
    float getCrossfadeGain() const noexcept { return crossfadeGain; }
    float getCrossfadeTableValue (int group, float input);

    void refreshRRMap();
    int getRRGroupsForMessage (int note, int velocity) const;

    // Preloading, buffers and memory ---------------------------------------------------------------

    void setPreloadSize (int newPreloadSize);
    void setBufferSize (int newBufferSize);
    void refreshStreamingBuffers (bool memoryOnly);
    void updateVoiceBuffers();
    void setReversed (bool shouldBeReversed);
    juce::int64 getMemoryUsage() const noexcept { return memoryUsage.load(); }

    /** "PreloadSize" times the disk factor (-1, the whole sample, stays -1). */
    int getPreloadSizeWithDiskFactor() const noexcept { return preloadSize == -1 ? -1 : preloadSize * diskFactor; }
    int getDiskFactor() const noexcept { return diskFactor; }
    bool isPreloading() const noexcept { return preloadingInProgress.load(); }

    // Purging ------------------------------------------------------------------------------------

    void setPurgeState (int state);
    void setPurged (bool shouldBePurged, bool throughLoadingThread);
    void setLazyLoading (bool enabled, bool refresh);
    bool isPurged() const noexcept { return purged.load(); }

    /** Disables or enables one microphone position and purges its samples later. */
    void setMicPositionEnabled (int position, bool enabled);
    void purgeChannelsLater();

    // Microphone positions ------------------------------------------------------------------------

    int getNumMicPositions() const noexcept { return numChannels; }
    void setNumChannels (int n);
    void setMicPositionSuffixes (const juce::StringArray& names);
    const ChannelData& getChannelData (int index) const { return channelData[(size_t) juce::jlimit (0, maxNumChannels - 1, index)]; }

    // Time stretching -----------------------------------------------------------------------------

    void setTimestretchOptions (const TimestretchOptions& options);
    const TimestretchOptions& getTimestretchOptions() const noexcept { return timestretchOptions; }
    void setTimestretchRatio (double ratio);
    double getCurrentTimestretchRatio() const noexcept;

    /** The ratio as set, also while stretching is off. */
    double getStoredTimestretchRatio() const noexcept { return timestretchRatio.load(); }

    /** The engines lent to the streamed voices that stretch, one for each while it plays. */
    const std::shared_ptr<timestretch_engine_pool>& getStretchEngines() const noexcept { return stretchEngines; }

    /** Voices whose engines (one per microphone position) are kept ready while stretching is on. */
    static constexpr int numStretchVoicesReady = 16;

    /** The most engines kept ready, whatever the number of microphone positions: an engine holds
        megabytes (its buffers cover the widest ratio), and a state of a few positions asked for
        more than a gigabyte of them at once. Notes that take them get more made meanwhile. */
    static constexpr int maxReadyStretchEngines = 16;

    /** The engines kept ready for the current microphone positions. */
    int getNumReadyStretchEngines() const noexcept { return juce::jmin (maxReadyStretchEngines, numStretchVoicesReady * juce::jmax (1, numChannels)); }

    // Display ------------------------------------------------------------------------------------

    void setDisplayPosition (double p) noexcept { displayPosition.store (p); }
    double getDisplayPosition() const noexcept { return displayPosition.load(); }
    void resetKeyDisplay (int note);
    int getKeyState (int note) const noexcept { return juce::isPositiveAndBelow (note, 128) ? keyState[(size_t) note] : 0; }
    int getLastStartedGroup() const noexcept { return lastStartedGroup; }

    // Voice access -------------------------------------------------------------------------------

    SampleBuffer& getTemporaryVoiceBuffer() noexcept { return temporaryVoiceBuffer; }
    juce::AudioBuffer<float>& getStretchBuffer() noexcept { return stretchBuffer; }
    /** Scratch for the voices' conversion of normalised words, sized with the temporary buffer. */
    juce::AudioBuffer<float>& getConversionScratch() noexcept { return conversionScratch; }
    SamplerEnvelopeFilter* getEnvelopeFilter() const noexcept { return envelopeFilter.get(); }
    bool isPitchTracking() const noexcept { return pitchTrackingEnabled; }
    bool isOneShot() const noexcept { return oneShot; }
    bool isCrossfadeGroups() const noexcept { return crossfadeGroups; }
    int getMultiGroupCount() const noexcept { return multiGroupCount; }
    ModulatorSamplerVoice* getSamplerVoice (int index) const;

    /** Called on the rebuilding thread after each new voice joined, inside the voice list's
        change: tests hold a rebuild there. */
    static std::atomic<void (*) (ModulatorSampler&, int)> voiceRebuildProbe;

    /** Runs f on the sample-loading thread with the voices faded out; at once while the engine does
        not run, or when the caller is the loading thread (or, if allowed, the scripting thread) and
        the voices are silent. */
    void callOnLoadingThread (std::function<void (ModulatorSampler&)> f, bool scriptThreadMayRunIt = false);

    // SampleMapOwner ------------------------------------------------------------------------------

    MainController* getOwnerController() const override { return getMainController(); }
    SampleMap* getSampleMap() const override { return sampleMap.get(); }
    Processor* getOwnerProcessor() override { return this; }
    ReadWriteSpinLock& getSoundLock() override { return soundLock; }
    int getNumZones() const override { return getNumSounds(); }
    ModulatorSamplerSound* getZone (int index) const override;
    void prepareVoicesForZones() override;
    void addZone (ModulatorSamplerSound* sound) override;
    void deleteZone (ModulatorSamplerSound* sound) override;
    void deleteAllZones() override;
    int getRRGroupAmount() const override { return rrGroupAmount; }
    void setRRGroupAmount (int numGroups) override;
    void refreshRRGroupAmountFromSounds() override;
    bool isRoundRobinEnabled() const override { return roundRobinLogic; }
    void refreshStreamingBuffers() override { refreshStreamingBuffers (false); }
    int getPreloadSize() const override { return getPreloadSizeWithDiskFactor(); }
    bool isLazyLoading() const override { return lazyLoading.load(); }
    bool isReversed() const override { return reversed; }
    bool isUsingStaticMatrix() const override { return useStaticMatrix; }
    void setNumMicPositions (int n, const juce::StringArray& suffixes) override;
    void sendAsyncChangeMessage() override { sendChangeMessage(); }
    void envelopeFilterNeeded() override;
    bool takesOverPreparedRanges() const override;
    void zoneRangePrepared() override { preparedRangesWaiting.store (true, std::memory_order_release); }
    void streamingEditsWaitForBlock() override { streamingEditsWaiting.store (true, std::memory_order_release); }
    void replacedSoundsWaitForRelease() override;
    bool isSoundStreamed (const void* streamingSound) const override;

    // SamplerSeam ---------------------------------------------------------------------------------

    bool hasSounds() const override { return getNumSounds() > 0; }
    bool isPreloadRefreshPending() const override { return preloadRefreshPending.load(); }
    bool refreshPreloadSizes() override;
    void requestPreloadSizeRefresh() override;
    int getStoredDiskMode() const override { return diskFactor; }
    void setStoredDiskMode (int modePlusOne) override;
    void resetStreamingVoices() override;

    // NonRealtimeProcessor / TempoListener -----------------------------------------------------------

    void nonRealtimeModeChanged (bool isNonRealtime) override;
    void tempoChanged (double newTempo) override { hostTempo.store (TempoListener::getCurrentTempo (newTempo)); }

    /** Stops the sample map's notifier while the product's timers are suspended and restarts it after. */
    void setTimersSuspended (bool shouldBeSuspended) override;

protected:
    void dataObjectMade (int index, ComplexDataUIBase* object, bool madeHere) override;

private:
    friend class ModulatorSamplerVoice;

    void createVoices();
    void applyTimestretchOptions();
    void prepareStretchEngines();
    void preStartSamplerVoice (ModulatorSamplerVoice& voice, const MivoEvent& noteOn, ModulatorSynthSound* firstSound);
    void setRRGroupAmountAndRefresh (int n);
    ModulatorSamplerSoundPool* getServingSoundPool() const;
    void setMissingSampleMapMessage (const juce::String& message);
    static bool expansionHoldsSampleMap (const PoolReference& ref);

    struct AsyncPurger : public juce::AsyncUpdater,
                         private juce::Timer
    {
        explicit AsyncPurger (ModulatorSampler& s) : sampler (s) {}
        ~AsyncPurger() override
        {
            stopTimer();
            cancelPendingUpdate();
        }
        void handleAsyncUpdate() override;
        void timerCallback() override;

        ModulatorSampler& sampler;
    };

    /** Lets the zones drop the sounds range changes replaced once no voice plays them (loading thread). */
    struct ReplacedSoundsRelease : public SampleThreadPool::Job
    {
        explicit ReplacedSoundsRelease (ModulatorSampler& s) : SampleThreadPool::Job ("Replaced sounds"), sampler (s) {}
        ~ReplacedSoundsRelease() override { detachFromQueue(); }

        int runJob() override;

        /** The audio thread's request: queues the job unless it waits or runs. */
        void request() noexcept;
        void stop() noexcept { detachFromQueue(); }

        ModulatorSampler& sampler;
        std::unique_ptr<SampleThreadPool::ProducerToken> producer;
        std::atomic<bool> wanted { false };
        int blocksUntilRequest = 0;
        static constexpr int blocksBetweenRequests = 50;
    };

    /** Makes stretch engines on the loading thread when the voices took most of the ready ones. */
    struct StretchEngineRefill : public SampleThreadPool::Job
    {
        explicit StretchEngineRefill (ModulatorSampler& s);
        ~StretchEngineRefill() override { detachFromQueue(); }

        int runJob() override;

        /** The audio thread's request: queues the job unless it waits or runs. */
        void request() noexcept;

        /** Makes the producer the requests go through (off the audio thread, before engines exist). */
        void makeProducer();

        ModulatorSampler& sampler;
        std::unique_ptr<SampleThreadPool::ProducerToken> producer;
    };

    // Held while the voices and their shared buffers are prepared (message and loading thread, never audio).
    juce::CriticalSection voicePreparationLock;

    // Time stretching
    std::shared_ptr<timestretch_engine_pool> stretchEngines = std::make_shared<timestretch_engine_pool>();
    StretchEngineRefill stretchRefill { *this };
    TimestretchOptions timestretchOptions;
    std::atomic<double> timestretchRatio { 1.0 };
    std::atomic<double> hostTempo { 120.0 };
    bool tempoListenerRegistered = false;

    int voiceLimit = 64;
    ReadWriteSpinLock soundLock;

    /** Audio thread, before the voices render: the zones play what their range changes prepared. */
    void takeOverPreparedRanges() noexcept;
    std::atomic<bool> preparedRangesWaiting { false };
    std::atomic<bool> streamingEditsWaiting { false };
    ReplacedSoundsRelease replacedSoundsRelease { *this };
    // When the last block rendered (ms, the high-resolution counter): a host that stopped asking for
    // blocks takes nothing over.
    std::atomic<double> lastBlockTimeMs { 0.0 };
    static constexpr double blocksPauseMs = 250.0;

    // Written by a restore on whatever thread the host restores on, read by an editor that opens.
    mutable juce::CriticalSection missingMapLock;
    juce::String missingMapMessage;
    AsyncPurger purger { *this };

    // The highest round-robin group of each key and velocity (0 where no zone plays), made by the first
    // refresh that finds a zone: a sampler without zones never touches its 16 KB. Once made it stays until
    // the sampler goes, so a script's query may read it while the loading thread refreshes it.
    using RRMap = std::array<std::array<juce::uint8, 128>, 128>;
    std::unique_ptr<RRMap> rrMapStorage;
    std::atomic<RRMap*> rrMap { nullptr };

    bool reversed = false, pitchTrackingEnabled = true, oneShot = false;
    // Set by a restore on the message thread while the loading thread may refresh the voice limit.
    std::atomic<bool> crossfadeGroups { false };
    std::atomic<bool> purged { false };
    std::atomic<bool> preloadingInProgress { false };
    std::atomic<int> rrGroupAmount { 1 };
    int currentRRGroup = 1;
    std::atomic<bool> lazyLoading { false };

    // Set at the first prepare (or by createVoicesNow()): before it a voice rebuild only keeps its settings.
    std::atomic<bool> voicesCreated { false };

    // Set when the first voices are all made (voicesCreated is set before they are).
    std::atomic<bool> firstVoicesMade { false };

    // Set once the first zone comes: from then on every voice has its stream buffers, new ones included.
    std::atomic<bool> voicesHaveStreamBuffers { false };
    std::vector<float> groupGains;
    bool groupGainsActive = false;
    std::array<bool, numMultiGroups> multiGroupFlags {};
    int multiGroupCount = 0;
    bool roundRobinLogic = true;
    int repeatMode = KillSecondOldestNote;
    // Set from any thread (a restore, a script) while the loading thread builds the voices.
    RelaxedValue<int> voiceAmount { 0 };
    int diskFactor = 1;
    std::atomic<double> displayPosition { 0.0 };
    int lastStartedGroup = 1;
    std::array<juce::uint8, 128> keyState {};
    int preloadSize = 8192;
    std::atomic<int> bufferSize { 4096 };
    bool useStaticMatrix = false;
    std::atomic<juce::int64> memoryUsage { 0 };
    SampleBuffer temporaryVoiceBuffer { true, 2, 0 };
    juce::AudioBuffer<float> stretchBuffer;
    juce::AudioBuffer<float> conversionScratch;
    int lowPassEnvelopeStages = 0;
    float crossfadeGain = 1.0f;
    std::array<ChannelData, maxNumChannels> channelData;
    int numChannels = 1;
    std::unique_ptr<SampleMap> sampleMap;
    std::unique_ptr<SamplerEnvelopeFilter> envelopeFilter;
    std::atomic<bool> preloadRefreshPending { false };
    int lastBlockSize = 0;
    bool timersSuspended = false;

    // Installed and removed under the audio lock; read by note-ons on the audio thread.
    std::unique_ptr<GroupedRoundRobinCollector> soundCollector;

    // The crossfade tables as the lookups the voices read (owned by the table mix-in).
    std::array<std::atomic<SampleLookupTable*>, numCrossfadeTables> crossfadeTables {};

    // Scratch of the group fade: one block of per-sample gains (sized in prepareToPlay).
    juce::HeapBlock<float> crossfadeValues;
    int crossfadeValuesSize = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSampler)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSampler)
};
} // namespace mivo

#pragma once

#include "modules/core/EffectProcessorChain.h"
#include "modules/core/MidiProcessor.h"
#include "modules/core/ModuleIdIndex.h"
#include "modules/core/RoutableProcessor.h"
#include "modules/modulators/ModulatorChain.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/RelaxedValue.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>
#include <atomic>
#include <optional>

namespace mivo
{
class ModulatorSynth;

/** What a voice plays: a sound says which notes, velocities and channels it serves. */
class ModulatorSynthSound : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ModulatorSynthSound>;

    virtual bool appliesToNote(int midiNoteNumber) = 0;
    virtual bool appliesToVelocity(int /*velocity*/) { return true; }
    virtual bool appliesToChannel(int /*midiChannel*/) { return true; }
};

/** One voice of a sound generator: renders into its own buffer, is shaped by the generator's
    gain and pitch chains and ends when its gain envelopes end or its kill fade reaches zero. */
class ModulatorSynthVoice
{
public:
    explicit ModulatorSynthVoice(ModulatorSynth* owner);
    virtual ~ModulatorSynthVoice();

    /** Writes numSamples of the voice into voiceBuffer from startSample (gain not applied). */
    virtual void calculateBlock(int startSample, int numSamples) = 0;

    /** Resets the base state and starts the voice for the note. */
    virtual void startNote(int midiNoteNumber, float velocity, ModulatorSynthSound* sound, int pitchWheel);

    /** Marks the voice releasing, tells the generator's chains and voice effects, checks the end. */
    virtual void stopNote(float velocity, bool allowTailOff);

    /** Frees the voice at once and resets its modulation and effect state. */
    virtual void resetVoice();

    virtual void prepareToPlay(double sampleRate, int samplesPerBlock);

    /** Computes the voice's modulation, renders it, applies gain and the kill fade and adds it. */
    virtual void renderNextBlock(juce::AudioSampleBuffer& output, int startSample, int numSamples);

    /** Starts a fast fade-out over the generator's kill-fade time. */
    void killVoice();

    /** Ends the voice when it released and its gain envelopes stopped. */
    virtual void checkRelease();

    int getVoiceIndex() const noexcept { return voiceIndex; }
    void setVoiceIndex(int i) noexcept { voiceIndex = i; }

    bool isActive() const noexcept { return active.load(std::memory_order_relaxed); }
    bool isReleasing() const noexcept { return releasing; }
    bool isKillPending() const noexcept { return killFlag; }
    bool isKeyDown() const noexcept { return keyDown; }
    void setKeyDown(bool isDown) noexcept { keyDown = isDown; }
    int getCurrentlyPlayingNote() const noexcept { return currentNote; }
    ModulatorSynthSound* getCurrentlyPlayingSound() const noexcept { return sound.get(); }
    const MivoEvent& getCurrentEvent() const noexcept { return currentEvent; }
    void setCurrentEvent(const MivoEvent& e) noexcept { currentEvent = e; }
    int64_t getStartOrder() const noexcept { return startOrder; }
    void setStartOrder(int64_t o) noexcept { startOrder = o; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getKillFadeLevel() const noexcept { return killFadeLevel; }

    ModulatorSynth* getOwnerSynth() const noexcept { return owner; }

    float voiceGainValue = 1.0f;
    double voicePitchValue = 1.0;
    double voiceUptime = 0.0;
    double uptimeDelta = 0.0;
    double baseUptimeDelta = 0.0;
    int transposeAmount = 0;
    // Sized (two channels, or a pair per microphone position) by prepareToPlay: a voice renders
    // nothing before it, so it holds no memory until then.
    juce::AudioSampleBuffer voiceBuffer;
    bool voiceBufferIsClear = true;

protected:
    ModulatorSynth* const owner;

private:
    int voiceIndex = -1;
    // Displays count the playing voices on the message thread while the audio thread starts and ends them.
    std::atomic<bool> active { false };
    bool releasing = false, keyDown = false, killFlag = false;
    float killFadeLevel = 1.0f, killFadeStep = 0.0f;
    int currentNote = -1;
    int64_t startOrder = 0;
    double sampleRate = 44100.0;
    MivoEvent currentEvent;
    ModulatorSynthSound::Ptr sound;
};

/** The sound generator base: a MIDI chain, gain and pitch modulation chains, an effect chain,
    voices with a voice limit and a kill fade, four timer slots, gain and balance. */
class ModulatorSynth : public Processor,
                       public SoundGeneratorSeam,
                       public RoutableProcessor
{
public:
    enum Parameters
    {
        Gain = 0,
        Balance,
        VoiceLimit,
        KillFadeTime,
        numModulatorSynthParameters
    };

    enum InternalChains
    {
        MidiProcessorIndex = 0,
        GainModulation,
        PitchModulation,
        EffectChain,
        numInternalChains
    };

    enum BasicChains
    {
        BasicGainChain = 0,
        BasicPitchChain,
        numBasicChains
    };

    static constexpr int maxVoiceLimit = 256;
    static constexpr int numTimerSlots = 4;

    ModulatorSynth(MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynth() override;

    /** Creates the registered modulation chains (gain, pitch and any extra ones). Concrete
        generators call it at the end of their constructor. */
    void finaliseModulationChains();
    ModulatorChain::Collection& getModulationChains() noexcept { return modChains; }

    // Processor ----------------------------------------------------------------------------

    juce::Identifier getType() const override { return MIVO_STATIC_ID("ModulatorSynth"); }
    juce::Colour getColour() const override { return iconColour; }
    void setIconColour(juce::Colour c) { iconColour = c; }
    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;
    float getDefaultValue(int index) const override;

    Processor* getChildProcessor(int index) override;
    const Processor* getChildProcessor(int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }

    /** The modules at and below this generator by id: the lookups by id of scripts and of the
        controller read it instead of walking the tree. */
    ModuleIdIndex& getModuleIdIndex() const noexcept { return moduleIdIndex; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void setBypassed(bool shouldBeBypassed, juce::NotificationType notify = juce::dontSendNotification) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** A generator made by hand (not restored) gets a "DefaultEnvelope" gain envelope when its
        gain chain has no envelope. Containers and the global modulator container add nothing. */
    virtual void addDefaultProcessorsWhenEmpty();

    // SoundGeneratorSeam / RoutableProcessor -----------------------------------------------

    MivoEventBuffer* getEventBufferForMasterEffects() override { return &eventBuffer; }
    RoutableProcessor* getRoutableOwner() override { return this; }
    MidiProcessorChain* getMidiChain() override { return midiProcessorChain.get(); }
    void numSourceChannelsChanged() override;
    void numDestinationChannelsChanged() override {}

    // Rendering (audio thread) -------------------------------------------------------------

    /** Adds the generator's output for the block to the buffer; events are time-sorted and
        relative to the block start. */
    virtual void renderNextBlock(juce::AudioBuffer<float>& outputBuffer, const MivoEventBuffer& events);

    /** Copies up to 256 events, emits due timer events, runs the MIDI chain and computes the
        monophonic modulation of the block. */
    void preRenderEvents(const MivoEventBuffer& events, int numSamples);

    /** Renders the voices of one event-delimited range into the internal buffer. */
    virtual void renderVoices(int startSample, int numSamples);

    virtual void handleMivoEvent(const MivoEvent& e);

    /** The generator's modulation values for the voice and the range (gain and pitch). */
    void calculateModulationValuesForVoice(int voiceIndex, int startSample, int numSamples);

    /** Pitch modulation from outside (a group renders its children's voices with its own pitch
        values): per-sample values from the range start, or null and a constant factor. Applied
        to every voice calculation until it is cleared with (nullptr, 1). */
    void setExternalPitchModulation(const float* values, float constant) noexcept
    {
        externalPitchValues = values;
        externalPitchConstant = constant;
    }

    /** Sets the output meters from the internal buffer (gain and balance applied). */
    void updatePeakValues(int numSamples);

    /** Told on the audio thread what became of every note-on that reached this generator and of
        voices ended before their note-off, so a tool can tell a note the engine dropped from one
        a render check failed to find. Must neither block nor allocate. */
    struct NoteObserver
    {
        enum class Outcome { started, bypassed, noSound };
        enum class Cut { voiceLimit, retrigger, killedNote };

        virtual ~NoteObserver() = default;
        virtual void noteOnHandled(const MivoEvent& noteOn, Outcome outcome, int numVoicesStarted) = 0;
        virtual void voiceCut(const MivoEvent& noteOn, Cut reason) = 0;
    };

    /** One observer at a time; nullptr removes it. Set it while the generator does not play. */
    void setNoteObserver(NoteObserver* o) noexcept { noteObserver.store(o); }

    // Voices -------------------------------------------------------------------------------

    virtual bool areVoicesActive() const;
    virtual void killAllVoices();
    virtual void resetAllVoices();
    virtual int getNumActiveVoices() const;
    virtual bool isTailing() const { return effectChain->isTailing(); }

    /** Makes the voice the last started one and starts its modulation and voice effects. */
    void preStartVoice(int voiceIndex, const MivoEvent& noteOn);

    void noteOn(const MivoEvent& e);

    /** Starts a voice for every sound fitting the note-on and adds each started voice to the
        list (a group starts its children's voices this way). */
    void startVoicesForEvent(const MivoEvent& e, juce::Array<ModulatorSynthVoice*>* started);

    /** Releases the voices (last to first) of the event id on the event's channel. */
    void noteOffForEventId(const MivoEvent& e);

    /** Flags every active voice playing the note for a kill fade. */
    void killVoicesOfNote(int noteNumber);

    void allNotesOff(int midiChannel, bool allowTailOff);
    void handleSustainPedal(int midiChannel, bool isDown);

    /** Called for every voice that plays the new note for another event. */
    virtual void handleRetriggeredNote(ModulatorSynthVoice* v);

    /** Sounds fitting the note-on (note + transpose, velocity), at most 255. */
    virtual void collectSoundsToBeStarted(const MivoEvent& noteOn, juce::Array<ModulatorSynthSound*>& sounds);

    /** Holds the voice array still for a scope while the loading thread may rebuild it. An audio
        thread never waits: ok() is false while the array changes, and the caller skips its walk
        (the voices walked would be gone or new and silent). Other threads wait for the change.
        Never held while taking the synth lock: a rebuild takes that one inside its change. */
    class ScopedVoiceListRead
    {
    public:
        explicit ScopedVoiceListRead(const ModulatorSynth& synth) noexcept;
        ~ScopedVoiceListRead();

        bool ok() const noexcept { return okay; }

        ScopedVoiceListRead(const ScopedVoiceListRead&) = delete;
        ScopedVoiceListRead& operator=(const ScopedVoiceListRead&) = delete;

    private:
        ReadWriteSpinLock& lock;
        std::optional<ReadWriteSpinLock::ScopedReadLock> waited;
        bool tried = false;
        bool okay = true;
    };

    /** Both change the voice array inside its write side (see ScopedVoiceListRead). */
    void addVoice(ModulatorSynthVoice* v);
    void deleteAllVoices();
    int getNumVoices() const noexcept { return voices.size(); }
    ModulatorSynthVoice* getVoice(int index) const noexcept { return voices[index]; }
    ModulatorSynthVoice* getLastStartedVoice() const noexcept { return lastStartedVoice.load(std::memory_order_relaxed); }

    void addSound(ModulatorSynthSound* s);
    void clearSounds();
    int getNumSounds() const noexcept { return sounds.size(); }
    ModulatorSynthSound* getSound(int index) const noexcept { return sounds[index].get(); }

    /** Guards the voice array and the sound list. */
    juce::CriticalSection& getSynthLock() noexcept { return synthLock; }

    void setVoiceLimit(int requestedLimit);
    int getVoiceLimit() const noexcept { return nominalVoiceLimit; }
    int getEffectiveVoiceLimit() const noexcept { return effectiveVoiceLimit; }

    /** The setting "voiceAmountMultiplier": 2, 4 or 8 divide large voice limits, others keep them. */
    void setVoiceAmountMultiplier(int multiplier);

    void setKillFadeTime(double milliseconds);
    double getKillFadeTime() const noexcept { return killFadeTimeMs; }
    void setBalance(float newBalance);
    void setGain(float newGain) noexcept { gain.store(newGain); }
    float getGain() const noexcept { return gain.load(); }
    float getBalance() const noexcept { return balance; }

    // Timers -------------------------------------------------------------------------------

    int getFreeTimerSlot() const noexcept;
    double getTimerInterval(int index) const noexcept;
    void startSynthTimer(int index, double intervalSeconds, int timestamp);
    void stopSynthTimer(int index);

    // Parts --------------------------------------------------------------------------------

    ModulatorChain* getGainChain() const noexcept { return modChains.getChain(BasicGainChain); }
    ModulatorChain* getPitchChain() const noexcept { return modChains.getChain(BasicPitchChain); }
    ModulatorChain::BufferedChain* getGainBuffer() const noexcept { return modChains[BasicGainChain]; }
    ModulatorChain::BufferedChain* getPitchBuffer() const noexcept { return modChains[BasicPitchChain]; }
    EffectProcessorChain* getEffectChain() const noexcept { return effectChain.get(); }
    juce::AudioSampleBuffer& getInternalBuffer() noexcept { return internalBuffer; }
    bool isInternalBufferClear() const noexcept { return internalBufferIsClear; }
    const MivoEventBuffer& getEventBuffer() const noexcept { return eventBuffer; }

    /** Set once the generator is built into a live tree. */
    std::atomic<uint8_t> isLive { 0 };
    bool shouldKillRetriggeredNote = true;

    /** The tempo clock a script chose: 2^clockSpeed ticks per quarter note, 4095 = off. */
    std::atomic<int> clockSpeed { 4095 };

protected:
    /** A rebuild of several steps holds the write side across them, so readers see the old or
        the whole new array. */
    ReadWriteSpinLock& getVoiceListLock() const noexcept { return voiceListLock; }

    /** Tells the observer that the voice ends before its note-off. */
    void tellCut(const ModulatorSynthVoice& v, NoteObserver::Cut reason) const
    {
        if (auto o = noteObserver.load(std::memory_order_relaxed))
            o->voiceCut(v.getCurrentEvent(), reason);
    }

    /** Renders the event-delimited ranges of the block into the internal buffer. */
    void renderEventRanges(int numSamples);
    void applyGainAndBalanceAndAdd(juce::AudioBuffer<float>& output, int numSamples);

    ModulatorChain::Collection modChains;
    std::unique_ptr<MidiProcessorChain> midiProcessorChain;
    std::unique_ptr<EffectProcessorChain> effectChain;
    juce::AudioSampleBuffer internalBuffer { 2, 0 };
    bool internalBufferIsClear = true;
    MivoEventBuffer eventBuffer;

private:
    void emitTimerEvents(int numSamples);
    void emitClockEvents(int numSamples);
    ModulatorSynthVoice* findFreeVoice(const MivoEvent& e);
    void enforceVoiceLimit();

    juce::OwnedArray<ModulatorSynthVoice> voices;
    // The loading thread rebuilds the voices while the message thread's restores, the kill state
    // and the render walk them: changes take the write side, walkers a ScopedVoiceListRead.
    mutable ReadWriteSpinLock voiceListLock;
    juce::ReferenceCountedArray<ModulatorSynthSound> sounds;
    juce::Array<ModulatorSynthSound*> soundsToStart;
    juce::CriticalSection synthLock;
    // The audio thread's note-ons read the sounds under its try-read (never waiting); adding and
    // clearing take the write side, so the list is never resized or emptied under a note-on.
    ReadWriteSpinLock soundListLock;
    // Set by the audio thread, followed by the waveform displays on the message thread.
    std::atomic<ModulatorSynthVoice*> lastStartedVoice { nullptr };
    int64_t voiceStartCounter = 0;
    std::atomic<NoteObserver*> noteObserver { nullptr };


    const float* externalPitchValues = nullptr;
    float externalPitchConstant = 1.0f;

    std::atomic<float> gain { 1.0f };
    // Set from any thread (a restore, a script) while the audio thread reads them.
    RelaxedValue<float> balance { 0.0f };
    RelaxedValue<float> leftBalanceGain { 1.0f }, rightBalanceGain { 1.0f };
    // Set from the message or loading thread while the audio thread reads the limit.
    std::atomic<int> nominalVoiceLimit { 64 }, effectiveVoiceLimit { 64 };
    std::atomic<int> voiceAmountMultiplier { 1 };
    double killFadeTimeMs = 20.0;
    juce::Colour iconColour { 0x00000000 };
    std::array<bool, 17> sustainDown {};

    struct TimerSlot
    {
        std::atomic<double> interval { 0.0 };
        std::atomic<double> nextTime { 0.0 };
    };

    std::array<TimerSlot, numTimerSlots> timers;
    std::atomic<bool> timersActive { false };

    mutable ModuleIdIndex moduleIdIndex;

};
} // namespace mivo

#pragma once

#include "modules/synths/ModulatorSynth.h"
#include "sampler/streaming/StreamingSamplerVoice.h"
#include "sampler/streaming/TimestretchOptions.h"

#include <atomic>
#include <memory>
#include <vector>

namespace mivo
{
class ModulatorSampler;
class ModulatorSamplerSound;

/** A voice of the streaming sampler: plays one zone through a streaming voice and adds what the
    zone asks for (start offset, root note and pitch tracking, fine tuning, pitch, gain and low-pass
    envelopes, velocity crossfade, group gain or group fade, balance). A zone whose preload was
    emptied by lazy loading is loaded first on the sample-loading thread; the voice stays silent
    until then. The synthesiser base applies the gain modulation, the voice effects and the kill
    fade after calculateBlock. */
class ModulatorSamplerVoice : public ModulatorSynthVoice
{
public:
    /** Loads a lazily purged zone on the sample-loading thread, then starts the voice. */
    class PlayFromPurger : public SampleThreadPool::Job
    {
    public:
        explicit PlayFromPurger (ModulatorSamplerVoice& v);
        ~PlayFromPurger() override;

        /** Audio thread: marks the voice loading and queues the job (runs it at once offline). */
        void start (int noteNumber, float velocity);
        int runJob() override;

    private:
        ModulatorSamplerVoice& voice;
        int noteNumber = 0;
        float velocity = 0.0f;
        std::unique_ptr<SampleThreadPool::ProducerToken> producer;
    };

    explicit ModulatorSamplerVoice (ModulatorSynth* owner);
    ~ModulatorSamplerVoice() override;

    void startNote (int midiNoteNumber, float velocity, ModulatorSynthSound* sound, int pitchWheel) override;
    void calculateBlock (int startSample, int numSamples) override;
    void resetVoice() override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    // Settings the sampler hands down (off the audio thread) -----------------------------------

    virtual void setNonRealtime (bool shouldBeNonRealtime);
    bool isNonRealtime() const noexcept { return nonRealtime; }
    virtual void setLoaderBufferSize (int numFrames);
    virtual double getDiskUsage();
    virtual int getStreamingBufferSize() const;
    virtual void setStreamingBufferDataType (bool useFloatingPoint);

    /** Makes the stream buffers of the voice's streaming voice(s); before this the voice plays nothing. */
    virtual void allocateStreamBuffers();
    virtual void setTimestretchOptions (const TimestretchOptions& options);
    virtual void setTimestretchRatio (double ratio);

    /** The stretch ratio the voice was given last (limited to 0.0625..2). */
    double getTimestretchRatio() const noexcept { return stretchRatio; }

    /** Gives the voice a play-from-purge job (lazy loading) or removes it. */
    void setPurgeJobEnabled (bool shouldHaveJob);
    bool hasPurgeJob() const noexcept { return purgeJob != nullptr; }
    PlayFromPurger* getPurgeJob() const noexcept { return purgeJob.get(); }
    bool isLoadingFromPurge() const noexcept { return loadingFromPurge.load(); }

    /** 0..1: a fraction of the zone's "SampleStartMod"; negative: minus a start offset in frames. */
    void setStartModValue (float v) noexcept { startModValue.store (v, std::memory_order_relaxed); }
    float getStartModValue() const noexcept { return startModValue.load (std::memory_order_relaxed); }
    int calculateSampleStartOffset() const;

    ModulatorSamplerSound* getCurrentlyPlayingSamplerSound() const noexcept { return currentlyPlayingSamplerSound.load (std::memory_order_relaxed); }
    StreamingSamplerVoice& getStreamingVoice() noexcept { return wrappedVoice; }

protected:
    /** Starts the streaming voice(s) on the zone (audio thread, or the purge job). */
    virtual void startVoiceInternal (int noteNumber, float velocity);

    /** Group fade, group gain, zone gain, normalisation, velocity crossfade and balance of the block. */
    void applyZoneGain (int startSample, int numSamples, int numPairs, double uptimeAtStart);

    void updateDisplayPosition();
    void resetSamplerBookkeeping();

    /** The zone's pitch (and its pitch envelope) times this block's pitch modulation: fills the
        streaming voice's per-sample increments; returns the constant increment. */
    double preparePitch (StreamingSamplerVoice& v, double& blockDelta, int startSample, int numSamples);

    ModulatorSampler* const sampler;
    // Both are set by the audio thread when a note starts; the waveform display follows them on the
    // message thread and a play-from-purge job reads the zone on the loading thread.
    std::atomic<ModulatorSamplerSound*> currentlyPlayingSamplerSound { nullptr };
    float velocityXFadeValue = 1.0f;
    std::atomic<float> startModValue { 0.0f };
    std::unique_ptr<PlayFromPurger> purgeJob;
    std::atomic<bool> loadingFromPurge { false };
    // Set on the thread that makes the voice and later where the offline switch is applied.
    std::atomic<bool> nonRealtime { false };
    double stretchRatio = 1.0;
    StreamingSamplerVoice wrappedVoice;

    JUCE_DECLARE_NON_COPYABLE (ModulatorSamplerVoice)
};

/** The voice for maps recorded from several microphone positions: one streaming voice per
    position, each rendered into its own stereo pair of the voice buffer (position i owns channels
    2i and 2i + 1). */
class MultiMicModulatorSamplerVoice : public ModulatorSamplerVoice
{
public:
    MultiMicModulatorSamplerVoice (ModulatorSynth* owner, int numMicPositions);
    ~MultiMicModulatorSamplerVoice() override;

    void calculateBlock (int startSample, int numSamples) override;
    void resetVoice() override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void setNonRealtime (bool shouldBeNonRealtime) override;
    void setLoaderBufferSize (int numFrames) override;
    double getDiskUsage() override;
    int getStreamingBufferSize() const override;
    void setStreamingBufferDataType (bool useFloatingPoint) override;
    void allocateStreamBuffers() override;
    void setTimestretchOptions (const TimestretchOptions& options) override;
    void setTimestretchRatio (double ratio) override;

    int getNumMicPositions() const noexcept { return wrappedVoices.size(); }
    StreamingSamplerVoice* getStreamingVoice (int position) const noexcept { return wrappedVoices[position]; }

protected:
    void startVoiceInternal (int noteNumber, float velocity) override;

private:
    juce::OwnedArray<StreamingSamplerVoice> wrappedVoices;
    std::vector<uint8_t> started;

    JUCE_DECLARE_NON_COPYABLE (MultiMicModulatorSamplerVoice)
};
} // namespace mivo

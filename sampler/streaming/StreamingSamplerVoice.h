#pragma once

#include "sampler/streaming/SampleLoader.h"
#include "toolkit/dsp/TimestretchWrapper.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo
{
/** Plays one streaming sound at a variable pitch by linear interpolation, reading through its own stream
    loader; with time-stretching on, it renders at unchanged speed into a stretch buffer that the stretch
    engine turns into the output.

    Everything but preparation runs on the audio thread and uses only memory made beforehand: the shared
    temporary voice buffer and stretch buffer belong to the owner, which sizes them off the audio thread.

    It is not a juce::SynthesiserVoice: only its owner's voice drives it, and a sampler makes hundreds of
    them at once, so it carries none of that class's note state and scratch buffer.
*/
class StreamingSamplerVoice
{
public:
    /** Streamed sounds never play faster than this, so one block never needs more than one stream buffer. */
    static constexpr double maxStreamingPitch = 8.0;

    explicit StreamingSamplerVoice (SampleThreadPool* pool);
    ~StreamingSamplerVoice();

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition);
    void stopNote (float velocity, bool allowTailOff);
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);

    /** Renders the block as renderNextBlock does and adds it to the output in the same pass, for an owner that
        mixes its voices: the sums equal rendering into a cleared buffer and adding that. A block after which the
        voice stops (its disk did not keep up) adds nothing. */
    void addNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);

    /** The playback rate the voice was prepared for (44.1 kHz before that). */
    double getSampleRate() const noexcept { return sampleRate; }
    void setCurrentPlaybackSampleRate (double newRate) noexcept { sampleRate = newRate; }

    // Owner, before startNote (audio thread) --------------------------------------------------------
    void setPitchFactor (int midiNote, int rootNote, StreamingSamplerSound* sound, double globalPitchFactor);
    void setSampleStartModValue (int newValue) noexcept { sampleStartModValue = newValue; }
    /** The owner's buffers, shared by its voices since they render one after another. Without a
        shared conversion scratch the voice keeps its own, sized with the temporary buffer. */
    void setTemporaryVoiceBuffer (SampleBuffer* buffer, juce::AudioBuffer<float>* stretchBufferToUse,
                                  juce::AudioBuffer<float>* sharedConversionScratch = nullptr) noexcept;
    SampleBuffer* getTemporaryVoiceBuffer() const noexcept { return tempVoiceBuffer; }

    /** Per block: the increments of the block's samples (each the full increment), or null for uptimeDelta. */
    void setPitchValues (const float* values) noexcept { pitchValues = values; }
    void setUptimeDelta (double delta) noexcept { uptimeDelta = delta; }
    void setBlockUptimeDelta (double delta) noexcept { blockUptimeDelta = delta; }
    double getUptimeDelta() const noexcept { return uptimeDelta; }
    double getVoiceUptime() const noexcept { return voiceUptime; }

    void setStretchRatio (double ratio) noexcept { stretchRatio = ratio; }
    void setTonality (double newTonality) noexcept { tonality = newTonality; }
    void setSkipLatency (bool shouldSkip) noexcept { skipLatency = shouldSkip; }

    StreamingSamplerSound* getLoadedSound() const noexcept { return loader.getLoadedSound(); }
    double getDiskUsage() noexcept { return loader.getDiskUsage(); }
    bool isPlaying() const noexcept { return playing; }
    SampleLoader& getLoader() noexcept { return loader; }

    // Message or loading thread ------------------------------------------------------------------
    void prepareToPlay (double sampleRate, int samplesPerBlock);
    void setLoaderBufferSize (int newBufferSize) { loader.setBufferSize (newBufferSize); }
    void setNonRealtime (bool shouldBeNonRealtime) noexcept { loader.setNonRealtime (shouldBeNonRealtime); }

    /** Switches the stretch engine on or off and prepares it; off the audio thread, with the voice idle. */
    void setTimestretch (bool enabled, const juce::Identifier& preferredEngine = {});
    timestretch_wrapper& getTimestretcher() noexcept { return timestretcher; }

    void resetVoice();

    /** Makes a sample buffer hold at least numSamples (resized and cleared when it is shorter). */
    static void ensureTemporaryBufferSize (SampleBuffer& buffer, int numSamples);
    static void ensureTemporaryBufferSize (SampleBuffer& buffer, int numSamples, double factor);

private:
    void render (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, bool adding);
    void interpolate (float* left, float* right, int numSamples, const float* increments, double delta,
                      double position, const SampleBuffer& source, int offset, int available, bool monoSource,
                      bool adding);

    bool playing = false;
    double sampleRate = 44100.0;
    double tonality = 0.0;
    bool skipLatency = false;
    double blockUptimeDelta = 0.0;
    SampleBuffer* tempVoiceBuffer = nullptr;
    juce::AudioBuffer<float>* stretchBuffer = nullptr;
    timestretch_wrapper timestretcher;
    double stretchRatio = 1.0;
    const float* pitchValues = nullptr;
    double voiceUptime = 0.0;
    double uptimeDelta = 1.0;
    int sampleStartModValue = 0;
    SampleLoader loader;

    // Floats of normalised 16-bit data, converted before interpolation: the owner's, or this
    // voice's own, sized with the temporary buffer.
    std::unique_ptr<juce::AudioBuffer<float>> ownConversionScratch;
    juce::AudioBuffer<float>* conversionScratch = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StreamingSamplerVoice)
};
} // namespace mivo

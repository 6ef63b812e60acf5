#pragma once

#include "controller/samples/SampleManager.h"
#include "dsp_network/nodes/convolution/ConvolutionEngine.h"
#include "toolkit/dsp/SampleDelayLine.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <array>
#include <atomic>

namespace mivo
{
/** The convolution reverb shared by the convolution node and the convolution effect: the impulse
    comes from an audio file (resampled, damped and closed by a high cut), the wet signal can be
    delayed, gated with a 60 ms ramp and mixed with the dry signal through smoothed gains.

    The owner says where the impulse lives (getImpulseBuffer()). Impulses are built on the message
    thread or the thread that asks for them, never on the audio thread; processBase() never
    allocates, locks or frees. Damping and high cut may be modulated on the audio thread: such a
    change only raises a flag that the message thread's tick picks up.
*/
class ConvolutionEffectBase : public LockfreeAsyncUpdater,
                              public NonRealtimeProcessor
{
public:
    static constexpr double gateRampSeconds = 0.06;

    enum class UpdateType
    {
        Asynchronous = 1, ///< on the message thread's next tick (at once when there is none); lock-free
        Synchronous = 2,  ///< at once, on the calling thread
        Recalculation = 3 ///< damping or high cut changed: like Asynchronous
    };

    /** A gain that glides to its target by 1 % per sample. */
    struct SmoothedGain
    {
        void setTarget(float g) noexcept { target.store(g); }
        float getTarget() const noexcept { return target.load(); }
        void jumpToTarget() noexcept { current = target.load(); }
        void apply(float* const* channels, int numChannels, int numSamples) noexcept;

        std::atomic<float> target { 0.0f };
        float current = 0.0f;
    };

    ConvolutionEffectBase();
    ~ConvolutionEffectBase() override;

    /** The audio file that holds the impulse; null when there is none. */
    virtual MultiChannelAudioBuffer* getImpulseBuffer() = 0;

    /** Message thread, audio stopped: sizes the buffers and builds the impulse at once. */
    void prepareBase(double sampleRate, int blockSize);
    /** Gains jump to their targets, wet buffers, predelay and convolver histories are cleared. */
    void resetBase() noexcept;
    /** Processes one or two channels in place: dry gain on the input, plus half the wet signal. */
    void processBase(float* const* channels, int numChannels, int numSamples) noexcept;

    /** Off: the wet signal fades out over 60 ms and the convolution stops. On: it starts again
        from silence and fades in. */
    void setGateState(bool shouldBeOn) noexcept;
    bool getGateState() const noexcept { return gate.load(); }

    /** Builds the impulse again from the file (see UpdateType); nothing before preparation.
        Asynchronous requests take no lock and allocate nothing: any thread, the audio thread too. */
    void requestImpulseResponseUpdate(UpdateType type);
    /** Message thread: builds a requested impulse now instead of at the next tick. */
    void handleUpdateNowIfNeeded();
    /** Builds the impulse now from the file and hands it to the convolution. */
    void calculateImpulseResponse();

    void setDryGain(float gain) noexcept { dryGain.setTarget(gain); }
    void setWetGain(float gain) noexcept { wetGain.setTarget(gain); }
    float getDryGain() const noexcept { return dryGain.getTarget(); }
    float getWetGain() const noexcept { return wetGain.getTarget(); }
    /** Damping as a linear factor; takes effect with the next impulse update. */
    void setDampingGain(float g) noexcept { dampingGain.store(g); }
    float getDampingGain() const noexcept { return dampingGain.load(); }
    /** Takes effect with the next impulse update. */
    void setHighCut(double hz) noexcept { highCut.store(hz); }
    double getHighCut() const noexcept { return highCut.load(); }
    /** Milliseconds; the delay lines hold at most 4095 samples. */
    void setPredelay(float ms) noexcept;
    float getPredelay() const noexcept { return predelayMs.load(); }
    /** Off: the convolution gets silence, so the tail rings out and nothing new enters. */
    void setProcessInput(bool shouldProcess) noexcept { processInput.store(shouldProcess); }
    /** Only the dry gain is applied while set. */
    void setBypassWet(bool shouldBypass) noexcept { bypassWet.store(shouldBypass); }

    /** The tail work runs on the "Convolution Background Thread" unless rendering offline. */
    void setUseBackgroundThread(bool shouldUse);
    bool isUsingBackgroundThread() const noexcept { return engine.isUsingBackgroundThread(); }
    void nonRealtimeModeChanged(bool isNonRealtime) override;

    ConvolutionEngine& getEngine() noexcept { return engine; }
    bool isPrepared() const noexcept { return prepared; }

    void handleAsyncUpdate() override { calculateImpulseResponse(); }

private:
    void processChunk(float* const* channels, int numChannels, int numSamples) noexcept;
    /** A copy of the file's samples in range and its sample rate (empty without a file). */
    juce::AudioBuffer<float> readImpulseFile(double& fileRate);

    ConvolutionEngine engine;
    SmoothedGain dryGain, wetGain;
    std::atomic<bool> gate { true }, bypassWet { false }, fadeInPending { false }, processInput { true };
    std::atomic<int> gateRampRequest { 0 }; // 1 rising, -1 falling, 0 none
    bool gateRampActive = false, gateRampRising = false;
    int gateRampCounter = 0;
    // Written by whoever modulates them, read where the impulse is built.
    std::atomic<float> dampingGain { 1.0f };
    std::atomic<double> highCut { 20000.0 };
    std::atomic<float> predelayMs { 0.0f };
    double sampleRate = 0.0;
    int blockSize = 0;
    bool prepared = false;
    std::array<SampleDelayLine<4096>, 2> predelay;
    juce::AudioBuffer<float> wetBuffer;
};
} // namespace mivo

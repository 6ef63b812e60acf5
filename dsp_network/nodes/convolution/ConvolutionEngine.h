#pragma once

#include "dsp_network/nodes/convolution/MultithreadedConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace mivo
{
/** A stereo convolution with one impulse per channel that can change its impulse while audio runs.

    A new impulse is resampled and turned into convolvers on the calling (non-audio) thread and
    handed to the audio thread through an atomic pointer; the audio thread crossfades from the old
    convolvers to the new ones over 20 ms and hands the old ones back through a lock-free FIFO, so
    they are freed by releaseRetired() (called by every load, or by the owner's timer), never on the
    audio thread. process() never allocates, locks or frees. The tail of long impulses may run on
    the engine's background thread (setUseBackgroundThread()).

    prepare() and the destructor must not run concurrently with process(). Not copyable.
*/
class ConvolutionEngine
{
public:
    static constexpr double crossfadeSeconds = 0.02;
    static constexpr int maxChannels = 2;

    ConvolutionEngine();
    ~ConvolutionEngine();
    ConvolutionEngine(const ConvolutionEngine&) = delete;
    ConvolutionEngine& operator=(const ConvolutionEngine&) = delete;

    /** Sizes the buffers and rebuilds the present impulse for the new rate and block size. */
    void prepare(double sampleRate, int maxBlockSize);

    /** Builds convolvers for an impulse of one or two channels recorded at irSampleRate (resampled
        to the processing rate, damped by dampingGain, closed by a high cut at highCut Hz) and hands
        them over for a crossfade. An empty
        impulse fades to silence. Returns false when the impulse is too long to load; nothing
        changes then. Off the audio thread only. */
    bool loadImpulseResponse(const juce::AudioBuffer<float>& impulse, double irSampleRate, float dampingGain = 1.0f,
                             double highCut = 20000.0);

    /** Stores the impulse that the next prepare() builds, without building it now (for owners that
        prepare right after). Off the audio thread only. */
    void setImpulseSource(const juce::AudioBuffer<float>& impulse, double irSampleRate, float dampingGain = 1.0f,
                          double highCut = 20000.0);

    /** Frees the convolvers the audio thread has retired. Off the audio thread only. */
    void releaseRetired();

    /** Runs the tail work of every convolver on the background thread (started on first use)
        unless the host renders offline. Any thread but the audio thread; takes effect at once. */
    void setUseBackgroundThread(bool shouldUse);
    /** Offline rendering keeps all work on the rendering thread. */
    void setNonRealtime(bool isNonRealtime);
    /** True when the convolvers have the background thread now. */
    bool isUsingBackgroundThread() const noexcept { return useThread && ! nonRealtime; }
    MultithreadedConvolver::BackgroundThread& getBackgroundThread() noexcept { return *backgroundThread; }

    /** Convolves numSamples of one or two channels; the wet signal is written to output (which may
        be the input). With one channel only the left impulse runs. */
    void process(const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    /** Forgets the input history of the present convolvers; audio thread. */
    void clearHistory() noexcept;

    /** Samples between input and output: 0. */
    static constexpr int getLatencySamples() noexcept { return TwoStageConvolver::getLatencySamples(); }

    double getSampleRate() const noexcept { return sampleRate; }
    /** The length of the loaded impulse at the processing rate (message thread). */
    int getImpulseLength() const noexcept { return preparedImpulse.getNumSamples(); }
    /** The loaded impulse, resampled and damped (message thread). */
    const juce::AudioBuffer<float>& getPreparedImpulse() const noexcept { return preparedImpulse; }
    bool isCrossfading() const noexcept { return fading.load(std::memory_order_relaxed); }
    /** Convolver sets waiting to be freed or picked up. */
    int getNumWaitingSets() const noexcept;

private:
    struct ConvolverSet
    {
        std::array<MultithreadedConvolver, maxChannels> channels;
    };

    // Destroyed last: convolvers wait for it in their destructors. On the heap: its queue is
    // cache-line aligned, more than node objects may be.
    std::unique_ptr<MultithreadedConvolver::BackgroundThread> backgroundThread;
    bool useThread = false, nonRealtime = false;

    ConvolverSet* createSet();
    void destroySet(ConvolverSet* set);
    void attachThread(ConvolverSet& set);
    bool retire(ConvolverSet* set) noexcept;
    void convolve(ConvolverSet* set, int channel, const float* in, float* out, int n) noexcept;
    void processChunk(const float* const* input, float* const* output, int numChannels, int n) noexcept;

    double sampleRate = 0.0;
    int blockSize = 0;
    float crossfadeStep = 0.001f;

    // Message-thread side: the source and its prepared form, kept to rebuild on prepare().
    juce::AudioBuffer<float> sourceImpulse, preparedImpulse;
    double sourceRate = 0.0;
    float damping = 1.0f;
    double highCutFrequency = 20000.0;

    std::atomic<ConvolverSet*> pending { nullptr };

    // Audio-thread side.
    ConvolverSet* current = nullptr;
    ConvolverSet* previous = nullptr;
    float crossfadePosition = 0.0f;
    std::atomic<bool> fading { false };
    juce::AudioBuffer<float> inputCopy, fadedInput, previousOutput;

    // Every set that exists, wherever it is (message thread).
    juce::Array<ConvolverSet*> liveSets;

    static constexpr int retiredCapacity = 16;
    juce::AbstractFifo retiredFifo { retiredCapacity };
    std::array<ConvolverSet*, retiredCapacity> retired {};
};
} // namespace mivo

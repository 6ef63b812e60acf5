#pragma once

#include "codec/SampleBuffer.h"
#include "controller/samples/SampleThreadPool.h"
#include "sampler/streaming/StreamingSamplerSound.h"

#include <atomic>

namespace mivo
{
/** The stream loader of one streaming voice: double-buffers the part of a sample beyond its preload.

    The voice plays from the sound's preload, then from two stream buffers in turn; whenever it runs past
    the end of its read buffer the buffers swap and the sample-loading thread refills the other one. A swap
    that finds the previous refill still waiting means the disk did not keep up, and a refill that found the
    file changed on disk leaves silence: either way the voice stops rather than play stale data. Only the audio thread swaps; only the loading thread fills.
*/
class SampleLoader : public SampleThreadPool::Job
{
public:
    static constexpr int defaultBufferSize = 4096;

    /** Releases the file handles of the last sound once no voice streams it. */
    class Unmapper : public SampleThreadPool::Job
    {
    public:
        explicit Unmapper (SampleLoader& owner);
        ~Unmapper() override { detachFromQueue(); }
        using SampleThreadPool::Job::detachFromQueue;
        int runJob() override;

        StreamingSamplerSound::Ptr sound;

    private:
        SampleLoader& loader;
    };

    /** Where the voice reads the current block from. */
    struct BufferAndIndex
    {
        const SampleBuffer* buffer = nullptr;
        int startIndex = 0;
    };

    explicit SampleLoader (SampleThreadPool* pool);
    ~SampleLoader() override;

    // Message or loading thread -------------------------------------------------------------------

    /** The sizes below are only recorded until the stream buffers are allocated; allocated buffers follow them. */
    void setBufferSize (int newBufferSize);
    void setMinimumBufferSize (int newMinimumSize);
    void setStreamingBufferDataType (bool shouldBeFloatingPoint);

    /** Gives the loader its two stream buffers, at the size set. A loader starts without them (most voices of
        an instrument never play), and one without buffers refuses to stream: the owner calls this before the
        first sound the voice may play exists. */
    void allocateStreamBuffers();
    bool hasStreamBuffers() const noexcept { return streamBuffers != nullptr && streamBuffers->first.getNumSamples() > 0; }
    /** Offline, refills run in the block that asks for them, and one the loading thread still owes is waited
        for: a bounce expects every note however busy the machine. Real time never waits. */
    void setNonRealtime (bool shouldBeNonRealtime) noexcept { nonRealtime = shouldBeNonRealtime; }

    // Audio thread --------------------------------------------------------------------------------

    /** Starts streaming the sound from its preload; queues the first refill unless the sample is loaded whole. */
    void startNewStream (StreamingSamplerSound* sound, int sampleStartModValue);

    /** The buffer and index to read numSamplesNeeded (fraction plus the block's advance) from; a block that
        spans the read and the write buffer is assembled in the temporary voice buffer. */
    BufferAndIndex getBuffer (SampleBuffer& tempVoiceBuffer, double numSamplesNeeded);

    /** Moves to the voice's new position and swaps buffers when needed; false when the voice must stop. */
    bool advanceReadIndex (double uptime);

    /** Whether advanceReadIndex (uptime) would keep the stream going as things stand: false when it would swap
        to a buffer whose refill has not run yet, or whose file changed. Offline, it waits for a refill owed. */
    bool willAdvanceTo (double uptime) const;

    /** Queues the next refill; false when the previous one has not run yet. */
    bool requestNewData();

    /** Ends the stream and hands the sound's file handles to the unmapper. */
    void reset();

    // Loading thread ------------------------------------------------------------------------------
    int runJob() override;

    // Queries -------------------------------------------------------------------------------------
    double getDiskUsage() noexcept { return (double) diskUsage.exchange (0.0f); }
    int getNumSamplesForStreamingBuffers() const noexcept { return streamBuffers != nullptr ? streamBuffers->first.getNumSamples() : 0; }
    int getActualStreamingBufferSize() const noexcept { return getNumSamplesForStreamingBuffers() * 4; }
    StreamingSamplerSound* getLoadedSound() const noexcept { return sound.load(); }

    /** True while a refill may still read the sound it took: the stream's reset clears the job's
        running flag at once, also while the refill goes on. Ask before letting go of a sound. */
    bool mayReadSound() const noexcept { return isRunning() || writeBufferBeingFilled.load(); }

    /** True when the stream buffers exist and have the form (float or 16-bit) of the sound's preload. */
    bool canStream (const StreamingSamplerSound& s) const noexcept
    {
        return hasStreamBuffers() && streamBuffers->first.isFloatingPoint() == s.getPreloadBuffer().isFloatingPoint();
    }
    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    void refreshBufferSizes();
    void enqueue (SampleThreadPool::Job* job);

    /** Queues this loader's refill on the streaming threads, due when the samples left to play run out. */
    void enqueueRefill (double samplesLeft);

    /** Offline: waits until the loading thread owes this stream no refill (one queued before the switch, or
        running), at most offlineRefillWaitMs; false when it still does. Real time: true at once. */
    bool waitForOwedRefill() const;
    static constexpr double offlineRefillWaitMs = 5000.0;

    // Set on the thread that makes the voice and later where the offline switch is applied.
    std::atomic<bool> nonRealtime { false };
    Unmapper unmapper { *this };
    juce::CriticalSection lock;
    std::atomic<bool> writeBufferBeingFilled { false };
    double readIndexDouble = 0.0;
    double lastSwapPosition = 0.0;
    std::atomic<StreamingSamplerSound*> sound { nullptr };
    int bufferSize = defaultBufferSize;
    int minimumBufferSize = 0;
    bool streamBuffersWanted = false;
    std::atomic<int> positionInSampleFile { 0 };
    bool entireSampleLoaded = false;
    // The sound whose voice count this stream raised (at its first refill), taken back by reset().
    std::atomic<StreamingSamplerSound*> countedSound { nullptr };
    std::atomic<const SampleBuffer*> readBuffer { nullptr };
    std::atomic<SampleBuffer*> writeBuffer { nullptr };
    std::atomic<float> diskUsage { 0.0f };
    double lastCallToRequestData = 0.0;
    SampleThreadPool* backgroundPool = nullptr;
    std::unique_ptr<SampleThreadPool::ProducerToken> producer;
    std::unique_ptr<SampleThreadPool::StreamingToken> streamingToken;
    // When the voice swapped last, and how many source samples it played per millisecond since the swap before:
    // a refill's deadline is how soon the samples it follows run out at that pace.
    double lastSwapTimeMs = 0.0;
    double samplesPerMs = 0.0;
    // Made with the buffers' first allocation: a voice that never streams holds no buffer objects either.
    struct StreamBuffers
    {
        explicit StreamBuffers (bool floatingPoint) : first (floatingPoint, 2, 0), second (floatingPoint, 2, 0) {}
        SampleBuffer first, second;
    };

    std::unique_ptr<StreamBuffers> streamBuffers;
    // The codec frame the last refill decoded last, which the next one starts in: kept with the stream, as the
    // sound's decoder serves every voice of it and the loading thread's every voice of the file. Loading thread.
    mlac::MlacDecodedFrame keptFrame;
    bool floatingPointStreams = true;
    std::atomic<bool> cancelled { true };
    // False until the first refill of a stream asked the disk for its range (see runJob).
    std::atomic<bool> firstRangeRequested { false };
    // Set by the loading thread when the sound's file changed on disk: the stream ends at the next swap.
    std::atomic<bool> sourceChanged { false };

    JUCE_DECLARE_NON_COPYABLE (SampleLoader)
};
} // namespace mivo

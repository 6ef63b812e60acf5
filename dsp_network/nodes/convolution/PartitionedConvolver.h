#pragma once

#include "dsp_network/nodes/convolution/RealFFT.h"

#include <memory>
#include <vector>

namespace mivo
{
/** A zero-latency uniformly partitioned FFT convolver for one channel.

    The impulse is cut into partitions of one block each; the spectra of past input blocks are kept,
    so each block costs one forward and one inverse FFT of twice the block size plus a complex
    multiply-add per partition. Calls of any length work: a partly filled block is transformed as
    it is, so the output never waits for the block to fill.

    All memory is taken by init(); process() never allocates. Not copyable.
*/
class UniformConvolver
{
public:
    UniformConvolver() = default;
    UniformConvolver(const UniformConvolver&) = delete;
    UniformConvolver& operator=(const UniformConvolver&) = delete;

    /** Loads an impulse; blockSize is rounded up to a power of two (at least 16).
        Returns false for a block size below 1. An empty impulse gives silence. */
    bool init(int blockSize, const float* impulse, int length);

    /** Convolves numSamples of input; output is written, not added. In place is fine. */
    void process(const float* input, float* output, int numSamples) noexcept;

    /** Forgets the input history, keeps the impulse. */
    void clearHistory() noexcept;

    /** Drops the impulse and all memory. */
    void reset();

    int getBlockSize() const noexcept { return blockSize; }
    int getNumPartitions() const noexcept { return numPartitions; }

private:
    /** acc += a * b over split spectra (numBins real parts, then numBins imaginary parts). */
    void multiplyAdd(float* acc, const float* a, const float* b) const noexcept;

    int blockSize = 0, fftSize = 0, numBins = 0, numPartitions = 0;
    std::unique_ptr<RealFFT> fft;
    std::vector<float> irSpectra;    // numPartitions split spectra of numBins bins each
    std::vector<float> inputSpectra; // ring of the spectra of the last numPartitions input blocks
    std::vector<float> preSum;       // partitions 1.. against older input, computed once a block
    std::vector<float> spectrum;     // the spectrum of this block's output
    std::vector<float> fftBuffer;    // fftSize samples in or out of the transform
    std::vector<float> inputBlock, overlap;
    int current = 0, fill = 0;
    bool preSumValid = false;
};

/** A zero-latency two-stage convolver: a head of short partitions for the start of the impulse and
    a tail of long partitions for the rest.

    The head covers the first two tail blocks of the impulse. The tail runs once per tail block on
    a whole block of input, and its result is first needed one tail block later; between
    beginTailProcessing() and awaitTailProcessing() a subclass may run the tail work (runTail()) on
    another thread. Without an override the work runs at once on the calling thread.

    init() allocates and must run off the audio thread; process() never allocates or locks.
*/
class TwoStageConvolver
{
public:
    TwoStageConvolver() = default;
    virtual ~TwoStageConvolver() = default;
    TwoStageConvolver(const TwoStageConvolver&) = delete;
    TwoStageConvolver& operator=(const TwoStageConvolver&) = delete;

    /** Loads an impulse. Block sizes are rounded up to powers of two of at most 8192, the tail block
        to at least the head block; trailing samples below 1e-6 in magnitude are dropped. Returns false for a block
        size below 1. */
    bool init(int headBlockSize, int tailBlockSize, const float* impulse, int length);

    /** Convolves numSamples of input; output is written, not added. In place is fine. Silence when
        no impulse is loaded. */
    void process(const float* input, float* output, int numSamples) noexcept;

    /** Forgets the input history, keeps the impulse. */
    void clearHistory() noexcept;

    /** Drops the impulse. */
    void reset();

    /** Samples between input and output: always 0. */
    static constexpr int getLatencySamples() noexcept { return 0; }

    /** The impulse length after trimming. */
    int getImpulseLength() const noexcept { return impulseLength; }
    int getHeadBlockSize() const noexcept { return head.getBlockSize(); }
    int getTailBlockSize() const noexcept { return tailBlockSize; }
    bool hasTail() const noexcept { return hasTailStage; }

protected:
    /** Called when a block of tail input is ready; the work is runTail(). */
    virtual void beginTailProcessing() noexcept { runTail(); }
    /** Called before the tail's output is read; must return once runTail() has finished. */
    virtual void awaitTailProcessing() noexcept {}
    /** The tail work of one tail block; safe on any one thread between begin and await. */
    void runTail() noexcept;

private:
    UniformConvolver head, tail;
    int impulseLength = 0, tailBlockSize = 0, tailFill = 0;
    bool hasTailStage = false, tailPending = false;
    std::vector<float> tailInput, tailOutput, workInput, workOutput, headScratch;
};

/** The block sizes a convolver gets for an impulse of length samples at a host block size: head =
    the block size as a power of two; tail = the larger of head and (length - head) as a power of
    two, at most 8192. */
struct ConvolverBlockSizes
{
    int head = 0, tail = 0;

    static ConvolverBlockSizes forImpulse(int hostBlockSize, int length) noexcept;
};
} // namespace mivo

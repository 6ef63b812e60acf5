/*
 * Convolves one channel with an impulse in the frequency domain without delaying the output.
 * TwoStageConvolver sends the start of the impulse to a UniformConvolver with short blocks and, if
 * the impulse is long enough, the rest to a second one with long blocks. The audio side gathers
 * input in tailInput and plays tailOutput, while the tail job touches only tail, workInput and
 * workOutput. The two sides exchange data at the end of a tail block, after awaitTailProcessing()
 * has returned, which is what lets the job run on another thread. init() has to come before
 * process(); without an impulse the output is silence.
 */
#include "dsp_network/nodes/convolution/PartitionedConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mivo
{
namespace
{
constexpr int minimumBlockSize = 16;
constexpr int maximumTailBlockSize = 8192;
constexpr float trimThreshold = 1.0e-6f;

int roundUpToPowerOfTwo(int n) noexcept
{
    int p = 1;

    while (p < n)
        p <<= 1;

    return p;
}

/** accRe + i accIm += (aRe + i aIm) (bRe + i bIm), bin by bin: in groups of eight, which GCC
    turns into vector code at -O2 (its cheapest cost model refuses a loop of unknown length). */
void multiplySpectraAdd(float* __restrict accRe, float* __restrict accIm, const float* __restrict aRe, const float* __restrict aIm,
                        const float* __restrict bRe, const float* __restrict bIm, int numBins) noexcept
{
    // numBins is a power of two plus one, at least 17, so one bin is left over for the second
    // loop: 257 bins make 32 groups of eight and one single.
    int k = 0;

    for (; k + 8 <= numBins; k += 8)
    {
        for (int j = 0; j < 8; ++j)
        {
            const float ar = aRe[k + j], ai = aIm[k + j], br = bRe[k + j], bi = bIm[k + j];
            accRe[k + j] += ar * br - ai * bi;
            accIm[k + j] += ar * bi + ai * br;
        }
    }

    for (; k < numBins; ++k)
    {
        accRe[k] += aRe[k] * bRe[k] - aIm[k] * bIm[k];
        accIm[k] += aRe[k] * bIm[k] + aIm[k] * bRe[k];
    }
}

int orderOf(int powerOfTwo) noexcept
{
    int order = 0;

    while ((1 << order) < powerOfTwo)
        ++order;

    return order;
}
} // namespace

//==============================================================================
bool UniformConvolver::init(int newBlockSize, const float* impulse, int length)
{
    // Runs before the argument check, so a refused block size also leaves the convolver without
    // its old impulse.
    reset();

    if (newBlockSize < 1)
        return false;

    if (impulse == nullptr || length <= 0)
        return true;

    blockSize = std::max(minimumBlockSize, roundUpToPowerOfTwo(newBlockSize));
    // A block convolved with a partition of the same length gives 2 * blockSize - 1 samples, which
    // fit into this size without wrapping round.
    fftSize = 2 * blockSize;
    numBins = fftSize / 2 + 1;
    // Rounded up: 1000 samples in blocks of 256 make 4 partitions, the last holding 232 samples
    // followed by zeros.
    numPartitions = (length + blockSize - 1) / blockSize;
    fft = std::make_unique<RealFFT>(orderOf(fftSize));

    const size_t spectrumFloats = 2 * (size_t) numBins;
    irSpectra.assign(spectrumFloats * (size_t) numPartitions, 0.0f);
    inputSpectra.assign(spectrumFloats * (size_t) numPartitions, 0.0f);
    preSum.assign(spectrumFloats, 0.0f);
    spectrum.assign(spectrumFloats, 0.0f);
    fftBuffer.assign((size_t) fftSize, 0.0f);
    inputBlock.assign((size_t) blockSize, 0.0f);
    overlap.assign((size_t) blockSize, 0.0f);

    // The inverse transform is scaled already, so the impulse spectra are plain.
    for (int p = 0; p < numPartitions; ++p)
    {
        std::fill(fftBuffer.begin(), fftBuffer.end(), 0.0f);
        const int n = std::min(blockSize, length - p * blockSize);
        std::copy(impulse + p * blockSize, impulse + p * blockSize + n, fftBuffer.begin());
        float* re = irSpectra.data() + spectrumFloats * (size_t) p;
        fft->forward(fftBuffer.data(), re, re + numBins);
    }

    clearHistory();
    return true;
}

void UniformConvolver::reset()
{
    fft.reset();
    blockSize = fftSize = numBins = numPartitions = 0;
    irSpectra = {};
    inputSpectra = {};
    preSum = {};
    spectrum = {};
    fftBuffer = {};
    inputBlock = {};
    overlap = {};
    current = fill = 0;
    preSumValid = false;
}

void UniformConvolver::clearHistory() noexcept
{
    std::fill(inputSpectra.begin(), inputSpectra.end(), 0.0f);
    std::fill(inputBlock.begin(), inputBlock.end(), 0.0f);
    std::fill(overlap.begin(), overlap.end(), 0.0f);
    current = fill = 0;
    preSumValid = false;
}

void UniformConvolver::multiplyAdd(float* acc, const float* a, const float* b) const noexcept
{
    multiplySpectraAdd(acc, acc + numBins, a, a + numBins, b, b + numBins, numBins);
}

void UniformConvolver::process(const float* input, float* output, int numSamples) noexcept
{
    // Also keeps the modulo operations below from dividing by zero.
    if (numPartitions == 0)
    {
        std::fill(output, output + numSamples, 0.0f);
        return;
    }

    const size_t spectrumFloats = 2 * (size_t) numBins;
    int done = 0;

    while (done < numSamples)
    {
        // Stops at the end of the block. With a block of 16, two calls of 10 samples are handled
        // as 10, then 6 and 4.
        const int n = std::min(numSamples - done, blockSize - fill);
        std::copy(input + done, input + done + n, inputBlock.begin() + fill);

        // The older input blocks against partitions 1.. do not change within a block.
        if (! preSumValid)
        {
            std::fill(preSum.begin(), preSum.end(), 0.0f);

            for (int p = 1; p < numPartitions; ++p)
            {
                // current moves backwards through the ring, so the slot p places ahead holds the
                // input from p blocks ago, which is what partition p needs.
                const int slot = (current + p) % numPartitions;
                multiplyAdd(preSum.data(), irSpectra.data() + spectrumFloats * (size_t) p, inputSpectra.data() + spectrumFloats * (size_t) slot);
            }

            preSumValid = true;
        }

        float* currentSpectrum = inputSpectra.data() + spectrumFloats * (size_t) current;
        std::copy(inputBlock.begin(), inputBlock.end(), fftBuffer.begin());
        std::fill(fftBuffer.begin() + blockSize, fftBuffer.end(), 0.0f);
        // A block that arrives in pieces is transformed again for each piece, overwriting the same
        // slot. The last piece leaves the spectrum of the full block there for later blocks to
        // use.
        fft->forward(fftBuffer.data(), currentSpectrum, currentSpectrum + numBins);

        std::copy(preSum.begin(), preSum.end(), spectrum.begin());
        multiplyAdd(spectrum.data(), irSpectra.data(), currentSpectrum);
        fft->inverse(spectrum.data(), spectrum.data() + numBins, fftBuffer.data());

        for (int i = 0; i < n; ++i)
            output[done + i] = fftBuffer[(size_t) (fill + i)] + overlap[(size_t) (fill + i)];

        fill += n;
        done += n;

        if (fill == blockSize)
        {
            // The second half of the result belongs to the next block. It is saved only now,
            // because the result of a partly filled block still lacks the samples to come.
            std::copy(fftBuffer.begin() + blockSize, fftBuffer.begin() + fftSize, overlap.begin());
            // Samples that have not arrived yet must read as zero when the next block is
            // transformed in part.
            std::fill(inputBlock.begin(), inputBlock.end(), 0.0f);
            // Steps back to the oldest slot, which the next block overwrites: with 4 partitions,
            // from 0 to 3.
            current = (current + numPartitions - 1) % numPartitions;
            fill = 0;
            preSumValid = false;
        }
    }
}

//==============================================================================
bool TwoStageConvolver::init(int headBlockSize, int newTailBlockSize, const float* impulse, int length)
{
    reset();

    if (headBlockSize < 1 || newTailBlockSize < 1)
        return false;

    if (impulse == nullptr)
        length = 0;

    while (length > 0 && std::abs(impulse[length - 1]) < trimThreshold)
        --length;

    impulseLength = std::max(0, length);
    // Both stages stay at or below 8192 samples, which bounds the work of one tail step.
    const int headSize = juce::jlimit(minimumBlockSize, maximumTailBlockSize, roundUpToPowerOfTwo(headBlockSize));
    // Both sizes are powers of two and the tail is at least as large as the head, so a tail block
    // is a whole number of head blocks.
    tailBlockSize = juce::jlimit(headSize, maximumTailBlockSize, roundUpToPowerOfTwo(newTailBlockSize));

    // The head covers two tail blocks: the tail's result for a block is first needed one tail
    // block after that block ends, which is the time the tail work gets.
    const int headLength = std::min(impulseLength, 2 * tailBlockSize);
    head.init(headSize, impulse, headLength);
    headScratch.assign((size_t) headSize, 0.0f);

    hasTailStage = impulseLength > headLength;

    if (hasTailStage)
    {
        tail.init(tailBlockSize, impulse + headLength, impulseLength - headLength);
        tailInput.assign((size_t) tailBlockSize, 0.0f);
        tailOutput.assign((size_t) tailBlockSize, 0.0f);
        workInput.assign((size_t) tailBlockSize, 0.0f);
        workOutput.assign((size_t) tailBlockSize, 0.0f);
    }

    return true;
}

void TwoStageConvolver::reset()
{
    // A job may still be using the buffers on another thread, so it has to finish before they are
    // emptied.
    if (tailPending)
        awaitTailProcessing();

    head.reset();
    tail.reset();
    impulseLength = tailBlockSize = tailFill = 0;
    hasTailStage = tailPending = false;
    tailInput = {};
    tailOutput = {};
    workInput = {};
    workOutput = {};
    headScratch = {};
}

void TwoStageConvolver::clearHistory() noexcept
{
    if (tailPending)
    {
        awaitTailProcessing();
        tailPending = false;
    }

    head.clearHistory();
    tail.clearHistory();
    std::fill(tailInput.begin(), tailInput.end(), 0.0f);
    std::fill(tailOutput.begin(), tailOutput.end(), 0.0f);
    // Must be cleared too, since the end of the next tail block copies it to tailOutput before a
    // new job has run.
    std::fill(workOutput.begin(), workOutput.end(), 0.0f);
    tailFill = 0;
}

void TwoStageConvolver::runTail() noexcept
{
    tail.process(workInput.data(), workOutput.data(), tailBlockSize);
}

void TwoStageConvolver::process(const float* input, float* output, int numSamples) noexcept
{
    if (impulseLength == 0)
    {
        std::fill(output, output + numSamples, 0.0f);
        return;
    }

    if (! hasTailStage)
    {
        head.process(input, output, numSamples);
        return;
    }

    const int headSize = head.getBlockSize();
    int done = 0;

    // Chunks never cross a head block boundary; tail blocks are whole head blocks, so they line up.
    while (done < numSamples)
    {
        // A chunk has to fit into headScratch and must not run past the end of the tail block;
        // head.process() splits it further where its own blocks end.
        const int n = std::min({ numSamples - done, headSize, tailBlockSize - tailFill });
        std::copy(input + done, input + done + n, tailInput.begin() + tailFill);
        head.process(input + done, headScratch.data(), n);

        for (int i = 0; i < n; ++i)
            output[done + i] = headScratch[(size_t) i] + tailOutput[(size_t) (tailFill + i)];

        tailFill += n;
        done += n;

        if (tailFill == tailBlockSize)
        {
            if (tailPending)
                awaitTailProcessing();

            // The input of tail block k is handed over when that block ends, its result is fetched
            // here at the end of block k + 1 and plays during block k + 2. That matches the tail's
            // impulse, which starts 2 * tailBlockSize samples in. At the first boundary workOutput
            // is still all zeros.
            std::copy(workOutput.begin(), workOutput.end(), tailOutput.begin());
            std::copy(tailInput.begin(), tailInput.end(), workInput.begin());
            tailFill = 0;
            tailPending = true;
            beginTailProcessing();
        }
    }
}

//==============================================================================
ConvolverBlockSizes ConvolverBlockSizes::forImpulse(int hostBlockSize, int length) noexcept
{
    ConvolverBlockSizes s;
    s.head = std::min(maximumTailBlockSize, roundUpToPowerOfTwo(std::max(1, hostBlockSize)));
    // For a host block of 512 and 48000 samples, 47488 rounds up to 65536 and is capped at 8192,
    // so the head takes 16384 samples and the tail 31616. With 3000 samples the tail size is 4096,
    // and the head alone covers the impulse. With these sizes, init() sets up a tail stage only
    // for impulses of more than 16384 samples after trimming.
    s.tail = std::max(s.head, std::min(maximumTailBlockSize, roundUpToPowerOfTwo(std::max(1, length - s.head))));
    return s;
}
} // namespace mivo

/*
 * Compares processing specs and throws a node error on the first difference, and sizes scratch
 * memory to match the specs.
 */
#include "dsp_network/network/SpecChecks.h"

#include "dsp_network/network/DspNetwork.h"

namespace scriptnode::SpecChecks
{
bool isEmpty (const PrepareSpecs& ps) noexcept
{
    return ps.numChannels == 0 && ps.sampleRate == 0.0 && ps.blockSize == 0;
}

void checkSpecsMatch (const PrepareSpecs& expected, const PrepareSpecs& actual)
{
    // Only specs with all three fields at zero count as empty; partly filled ones are still
    // compared.
    if (isEmpty (expected) || isEmpty (actual))
        return;

    if (expected.numChannels != actual.numChannels)
        Error::throwError (3, expected.numChannels, actual.numChannels);

    if (expected.sampleRate != actual.sampleRate)
        Error::throwError (7, (int) expected.sampleRate, (int) actual.sampleRate);

    if (expected.blockSize != actual.blockSize)
        Error::throwError (4, expected.blockSize, actual.blockSize);
}

void checkSampleRate (double sampleRate, NodeBase* node)
{
    if (node == nullptr)
        return;

    // A node without a root network has no rate to compare with, so it passes.
    if (auto* n = node->getRootNetwork())
        if (sampleRate != n->getPreparedSampleRate())
            Error::throwError (7, (int) n->getPreparedSampleRate(), (int) sampleRate);
}

void checkNotFrameProcessing (const PrepareSpecs& ps)
{
    if (ps.blockSize == 1)
        Error::throwError (5, 0, 0);
}

void prepareScratchBuffer (ScratchBuffer& b, const PrepareSpecs& ps)
{
    if (ps.blockSize != 1)
    {
        const int needed = ps.blockSize * ps.numChannels;

        // 512 samples by 2 channels need 1024 floats; a later 256 by 2 keeps that block, with its
        // old contents not zeroed again.
        if (b.capacity >= needed)
            return;

        b.data.reset (new float[(size_t) juce::jmax (1, needed)]());
        b.capacity = needed;
        return;
    }

    if (b.capacity != 0)
    {
        // One float stays allocated so the pointer remains valid, while capacity 0 forces a new
        // allocation for the next block size.
        b.data.reset (new float[1]());
        b.capacity = 0;
    }
}
} // namespace scriptnode::SpecChecks

/*
 * Runs the child nodes on an upsampled copy of the block and filters the result back down into the
 * original channels. A requested factor is kept apart from the prepared one: setting it only
 * stores the value and triggers a new preparation, and prepare() then adopts it and builds a
 * matching oversampler. process() and reset() only try for the lock, so they never wait for a
 * rebuild.
 */
#include "dsp_network/containers/OversampleContainers.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeProfiler.h"

#include <array>
#include <cmath>

namespace scriptnode
{
namespace
{
void setFactorCallback (void* obj, double v)
{
    static_cast<OversampleNodeBase*> (obj)->setOversamplingFactorIndex (v);
}

void ignoreFactor (void*, double) {}
} // namespace

OversampleNodeBase::OversampleNodeBase (DspNetwork* n, juce::ValueTree d, int fixedFactor)
    : ReshapingContainer (n, std::move (d)), isDynamic (fixedFactor == -1),
      factor (fixedFactor == -1 ? 1 : fixedFactor), preparedFactor (fixedFactor == -1 ? 1 : fixedFactor)
{
}

OversampleNodeBase::~OversampleNodeBase()
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl (oversamplerLock);
    oversampler = nullptr;
}

juce::Array<parameter::description> OversampleNodeBase::createInternalParameterList()
{
    parameter::description d ("Oversampling");
    d.setParameterValueNames ({ "None", "2x", "4x", "8x", "16x" });
    d.setDefaultValue (1.0);
    d.setCallback (this, isDynamic ? &setFactorCallback : &ignoreFactor);
    return { d };
}

void OversampleNodeBase::setOversamplingFactorIndex (double v)
{
    // Limited as a number first: a stored value beyond any int has no int to become.
    const int newFactor = 1 << (std::isnan (v) ? 0 : (int) juce::jlimit (0.0, 4.0, v));

    if (newFactor == factor)
        return;

    factor.store (newFactor);

    // Before the first preparation the stored factor is enough, as prepare() reads it.
    if (canReprepare())
        reprepare.trigger();
}

void OversampleNodeBase::prepare (PrepareSpecs ps)
{
    SpecChecks::checkNotFrameProcessing (ps);
    SpecChecks::checkSampleRate (ps.sampleRate, this);

    // Must come before the children are prepared, because the getters for their rate and block
    // size read preparedFactor. At 48000 Hz with 512 samples, factor 4 gives them 192000 Hz and
    // 2048 samples.
    preparedFactor = factor.load();
    prepareForCurrentState (ps);

    mivo::ReadWriteSpinLock::ScopedWriteLock sl (oversamplerLock);

    if (preparedBypassed)
        return;

    // When a parent container is preparing this node, its prepareNodes() catches this and stores
    // it under the node.
    if (auto* network = getRootNetwork(); network != nullptr && network->isPolyphonic())
        Error::throwError (Error::IllegalPolyphony);

    if (ps.blockSize <= 0 || ps.numChannels <= 0)
    {
        // Without an oversampler, process() returns early and leaves the block as it is.
        oversampler = nullptr;
        return;
    }

    // JUCE expects the number of doubling stages, not the factor, hence the logarithm: 8 becomes
    // 3.
    auto os = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) ps.numChannels, (size_t) juce::roundToInt (std::log2 (preparedFactor)),
                                                                juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false);
    os->initProcessing ((size_t) ps.blockSize);
    oversampler = std::move (os);
}

void OversampleNodeBase::process (ProcessDataDyn& d)
{
    if (processWholeIfBypassed (d))
        return;

    NodeProfiler np (this, d.getNumSamples() * preparedFactor);
    mivo::ReadWriteSpinLock::ScopedTryRead sl (oversamplerLock);

    const int numChannels = d.getNumChannels();

    // A block with more channels or samples than were prepared would not fit the oversampler's
    // buffers, so it is left untouched, as it is while a rebuild holds the lock.
    if (! sl.ok() || oversampler == nullptr || numChannels > (int) oversampler->numChannels
        || d.getNumSamples() > lastBlockSize)
        return;

    // The block only refers to the caller's channels, so the downsampling at the end writes
    // straight back into them.
    juce::dsp::AudioBlock<float> block (d.getRawDataPointers(), (size_t) numChannels, (size_t) d.getNumSamples());
    auto up = oversampler->processSamplesUp (block);

    std::array<float*, NumMaxChannels> channels {};

    for (int c = 0; c < numChannels && c < NumMaxChannels; ++c)
        channels[(size_t) c] = up.getChannelPointer ((size_t) c);

    ProcessDataDyn od (channels.data(), (int) up.getNumSamples(), numChannels);
    od.setEvents (d.getEvents(), d.getNumEvents());
    processChildren (od);

    oversampler->processSamplesDown (block);
}

void OversampleNodeBase::reset()
{
    {
        // The inner scope releases the lock before the children are reset.
        mivo::ReadWriteSpinLock::ScopedTryRead sl (oversamplerLock);

        if (sl.ok() && oversampler != nullptr)
            oversampler->reset();
    }

    resetChildNodes();
}
} // namespace scriptnode

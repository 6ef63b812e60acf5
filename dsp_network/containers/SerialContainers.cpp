/*
 * Runs child nodes one after another and varies what they receive: the block as it is, a silent
 * mono buffer of an eighth of the length, pieces cut at event positions, extra silent channels, or
 * a faded copy. The prepare methods size the scratch buffers, and the process calls then check
 * their capacity before writing. The soft bypass also keeps a gain ramp, which setBypassed starts
 * and the block and frame calls advance sample by sample.
 */
#include "dsp_network/containers/SerialContainers.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeProfiler.h"

#include <array>
#include <cmath>

namespace scriptnode
{
namespace
{
void checkNetworkSampleRate (NodeBase* node, double sampleRate)
{
    // The rates must match exactly. Without a root network there is nothing to compare with, and
    // the check is skipped.
    if (auto* n = node->getRootNetwork())
        if (sampleRate != n->getPreparedSampleRate())
            Error::throwError (7, (int) n->getPreparedSampleRate(), (int) sampleRate);
}
} // namespace

//==============================================================================
void ChainNode::process (ProcessDataDyn& d)
{
    NodeProfiler np (this, d.getNumSamples());

    if (! isBypassed())
        processChildren (d);
}

void ChainNode::processFrame (float* frame, int numChannels)
{
    if (! isBypassed() && (numChannels == 1 || numChannels == 2))
        processChildrenFrame (frame, numChannels);
}

void ChainNode::handleMivoEvent (mivo::MivoEvent& e)
{
    if (! isBypassed())
        handleChildEvents (e);
}

//==============================================================================
void ModulationChainNode::prepare (PrepareSpecs ps)
{
    ps.numChannels = 1;
    // Set before the children are prepared, because the getters for their block size and rate
    // depend on it.
    isProcessingFrames = ps.blockSize == 1;
    checkNetworkSampleRate (this, ps.sampleRate);

    NodeBase::prepare (ps);
    auto copy = ps;
    prepareNodes (copy);

    if (! isProcessingFrames)
    {
        PrepareSpecs bufferSpecs;
        // A block of 512 needs 64 samples. A block of 8 gives 1, and one of 4 gives 0, which is
        // raised to 1; both end up at 2 below.
        bufferSpecs.blockSize = juce::jmax (1, ps.blockSize / 8);
        bufferSpecs.numChannels = 1;

        if (bufferSpecs.blockSize == 1)
            bufferSpecs.blockSize = 2; // frame-sized requests would free the buffer

        SpecChecks::prepareScratchBuffer (buffer, bufferSpecs);
    }
}

int ModulationChainNode::getBlockSizeForChildNodes() const
{
    return isProcessingFrames ? lastBlockSize : juce::jmax (1, lastBlockSize / 8);
}

double ModulationChainNode::getSampleRateForChildNodes() const
{
    // 48000 Hz becomes 6000 Hz for the children, except in frame processing, which keeps the full
    // rate.
    return isProcessingFrames ? lastSampleRate : lastSampleRate / 8.0;
}

void ModulationChainNode::process (ProcessDataDyn& d)
{
    if (isBypassed())
        return;

    NodeProfiler np (this, d.getNumSamples());
    // Integer division drops the remainder, so 100 samples give 12.
    const int n = juce::jmin (d.getNumSamples() / 8, buffer.capacity);

    if (buffer.data == nullptr)
        return;

    // The children start from silence, and what they write stays in this buffer: the audio in d is
    // not changed.
    juce::FloatVectorOperations::clear (buffer.data.get(), n);
    float* channels[1] = { buffer.data.get() };
    ProcessDataDyn mono (channels, n, 1);
    mono.setEvents (d.getEvents(), d.getNumEvents());
    processChildren (mono);
}

void ModulationChainNode::processFrame (float*, int)
{
    if (isBypassed())
        return;

    float frame = 0.0f;
    processChildrenFrame (&frame, 1);
}

//==============================================================================
void MidiChainNode::prepare (PrepareSpecs ps)
{
    SpecChecks::checkNotFrameProcessing (ps);
    checkNetworkSampleRate (this, ps.sampleRate);
    SerialNode::prepare (ps);
}

void MidiChainNode::process (ProcessDataDyn& d)
{
    NodeProfiler np (this, isBypassed() ? d.getNumSamples() : 1);

    if (isBypassed() || d.getNumEvents() == 0 || d.getEvents() == nullptr)
    {
        processChildren (d);
        return;
    }

    const int numChannels = juce::jmin (d.getNumChannels(), DspNetwork::maxProcessChannels);
    std::array<float*, DspNetwork::maxProcessChannels> channels {};

    auto processRange = [&] (int start, int length)
    {
        if (length <= 0)
            return;

        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = d.getRawDataPointers()[c] + start;

        ProcessDataDyn part (channels.data(), length, numChannels);
        part.setEvents (d.getEvents(), d.getNumEvents());
        processChildren (part);
    };

    int lastPos = 0;

    for (int i = 0; i < d.getNumEvents(); ++i)
    {
        auto& e = d.getEvents()[i];

        if (e.isIgnored())
            continue;

        // The lower limit keeps positions from running backwards, the upper one keeps the piece
        // inside the block. In a block of 512, events at 100 and 300 give the pieces 0-100,
        // 100-300 and 300-512. A second event at 100 adds an empty piece, which processRange
        // skips, and is still delivered.
        const int ts = juce::jlimit (lastPos, d.getNumSamples(), e.getTimestamp());
        // The audio before the event has to run first, so that the event takes effect from its own
        // sample on.
        processRange (lastPos, ts - lastPos);
        handleChildEvents (e);
        lastPos = ts;
    }

    processRange (lastPos, d.getNumSamples() - lastPos);
}

//==============================================================================
void OfflineChainNode::process (ProcessDataDyn& d)
{
    NodeProfiler np (this, isBypassed() ? d.getNumSamples() : 1);
}

//==============================================================================
void SidechainNode::prepare (PrepareSpecs ps)
{
    // The doubled channel list has room for twice the network's channel limit, no more (a
    // sidechain inside a sidechain of a wide network would go past it).
    if (ps.numChannels * 2 > DspNetwork::maxProcessChannels)
        Error::throwError (Error::ChannelMismatch, DspNetwork::maxProcessChannels / 2, ps.numChannels);

    if (ps.blockSize != 1)
        SpecChecks::prepareScratchBuffer (buffer, ps);
    else
        buffer = {};

    // The node itself is prepared with the real channel count and the children with twice that, so
    // the doubling has to come after this call.
    NodeBase::prepare (ps);
    ps.numChannels *= 2;
    prepareNodes (ps);
}

void SidechainNode::process (ProcessDataDyn& d)
{
    NodeProfiler np (this, isBypassed() ? d.getNumSamples() : 1);

    const int numChannels = d.getNumChannels();
    const int numSamples = d.getNumSamples();

    if (numChannels * 2 > DspNetwork::maxProcessChannels || numSamples * numChannels > buffer.capacity)
        return;

    std::array<float*, DspNetwork::maxProcessChannels> channels {};

    for (int c = 0; c < numChannels; ++c)
    {
        channels[(size_t) c] = d.getRawDataPointers()[c];
        auto* silent = buffer.data.get() + c * numSamples;
        // Cleared for every block, since the children may have written into these channels during
        // the last one. With 2 channels, the children see the block as 0 and 1 and silence as 2
        // and 3.
        juce::FloatVectorOperations::clear (silent, numSamples);
        channels[(size_t) (numChannels + c)] = silent;
    }

    ProcessDataDyn doubled (channels.data(), numSamples, numChannels * 2);
    doubled.setEvents (d.getEvents(), d.getNumEvents());
    processChildren (doubled);
}

//==============================================================================
SoftBypassNode::SoftBypassNode (DspNetwork* n, juce::ValueTree d) : SerialNode (n, std::move (d))
{
    smoothingTime.changeCallback = [this] (juce::Identifier, juce::var v)
    {
        smoothingMs = juce::jlimit (0, maxSmoothingTime, (int) v);

        // Before prepare the sample rate is 0 and only the time is stored. Later, a new time ends
        // a running fade at once, because its step was computed for the old length.
        if (sampleRate > 0.0)
        {
            prepareRamp();
            jumpToTarget();
        }
    };

    smoothingTime.initialise (this);
}

void SoftBypassNode::prepareRamp()
{
    if (sampleRate > 0.0)
    {
        // 20 ms at 44100 Hz are 882 steps. With 0 steps setBypassed switches without a fade.
        stepCount = (int) std::nearbyint ((double) smoothingMs * sampleRate / 1000.0);
        reciprocal = stepCount > 0 ? 1.0f / (float) stepCount : 0.0f;
    }
    else
    {
        stepCount = 0;
        reciprocal = 0.0f;
    }
}

void SoftBypassNode::jumpToTarget() noexcept
{
    target = rampBypassed ? 0.0f : 1.0f;
    current = target;
    samplesLeft = 0;
    step = 0.0f;
}

// Returns the gain for this sample and then moves on, so a fade starts with the old gain. From 1
// to 0 in 4 steps it gives 1, 0.75, 0.5, 0.25 and then 0. The last step sets the target itself, so
// rounding errors do not stay in the gain.
float SoftBypassNode::advance() noexcept
{
    const float g = current;

    if (samplesLeft > 0)
    {
        current += step;

        if (--samplesLeft == 0)
            current = target;
    }

    return g;
}

void SoftBypassNode::prepare (PrepareSpecs ps)
{
    SerialNode::prepare (ps);
    sampleRate = ps.sampleRate;
    prepareRamp();
    jumpToTarget();

    // The faded copy lives in prepared storage, not on the audio thread's stack.
    if (ps.blockSize != 1)
    {
        SpecChecks::prepareScratchBuffer (copy, ps);
        PrepareSpecs mono = ps;
        mono.numChannels = 1;
        SpecChecks::prepareScratchBuffer (gains, mono);
    }
}

void SoftBypassNode::setBypassed (bool shouldBeBypassed)
{
    NodeBase::setBypassed (shouldBeBypassed);

    if (shouldBeBypassed == rampBypassed)
        return;

    rampBypassed = shouldBeBypassed;
    target = rampBypassed ? 0.0f : 1.0f;

    if (stepCount > 0)
    {
        // Starts at the current gain, so turning back in mid-fade makes no jump. It again takes
        // the full length: from 0.5 to 1 in 4 steps, each adds 0.125.
        step = (target - current) * reciprocal;
        samplesLeft = stepCount;
    }
    else
    {
        current = target;
        step = 0.0f;
        samplesLeft = 0;
    }

    // The children did not run while fully bypassed, so they start from a reset state instead of
    // continuing with old content.
    if (! rampBypassed)
        resetChildNodes();
}

void SoftBypassNode::process (ProcessDataDyn& d)
{
    NodeProfiler np (this, getBlockSizeForChildNodes());

    const int numSamples = d.getNumSamples();
    const int numChannels = juce::jmin (d.getNumChannels(), DspNetwork::maxProcessChannels);

    if (samplesLeft > 0 && numSamples * numChannels <= copy.capacity && numSamples <= gains.capacity)
    {
        auto* g = gains.data.get();

        // One gain per sample, computed before the channel loop so that all channels fade alike.
        // If the ramp ends inside the block, the remaining samples get the final 0 or 1.
        for (int i = 0; i < numSamples; ++i)
            g[i] = juce::jlimit (0.0f, 1.0f, advance());

        std::array<float*, DspNetwork::maxProcessChannels> channels {};

        for (int c = 0; c < numChannels; ++c)
        {
            auto* dst = copy.data.get() + c * numSamples;
            juce::FloatVectorOperations::multiply (dst, d.getRawDataPointers()[c], g, numSamples);
            channels[(size_t) c] = dst;
        }

        ProcessDataDyn faded (channels.data(), numSamples, numChannels);
        faded.setEvents (d.getEvents(), d.getNumEvents());
        processChildren (faded);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = d.getRawDataPointers()[c];
            const auto* y = channels[(size_t) c];

            // Both the children's input and their output are scaled by g. For children that pass
            // their input on, a sample of 1 at g = 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
            for (int i = 0; i < numSamples; ++i)
                x[i] = (1.0f - g[i]) * x[i] + g[i] * y[i];
        }

        return;
    }

    // Once the fade has ended, the children work in the block itself or, when bypassed, do not run
    // at all.
    if (samplesLeft == 0 && ! rampBypassed)
        processChildren (d);
}

void SoftBypassNode::processFrame (float* frame, int numChannels)
{
    if (numChannels != 1 && numChannels != 2)
        return;

    if (samplesLeft > 0)
    {
        const float g = advance();
        float faded[2] = { frame[0] * g, numChannels == 2 ? frame[1] * g : 0.0f };
        processChildrenFrame (faded, numChannels);

        for (int c = 0; c < numChannels; ++c)
            frame[c] = (1.0f - g) * frame[c] + g * faded[c];

        return;
    }

    if (! rampBypassed)
        processChildrenFrame (frame, numChannels);
}

void SoftBypassNode::reset()
{
    jumpToTarget();
    resetChildNodes();
}
} // namespace scriptnode

/*
 * Runs child nodes in pieces other than the incoming block: in fixed chunks or sample by sample.
 * When bypassed, these containers still run their children but drop the reshaping, so a bypass
 * change asks for a new prepare. The bypass state and chunk size seen by prepare are stored, and
 * processing works from these copies until the next prepare. Frame-based containers gather one
 * sample per channel, run the children on it and write the result back.
 */
#include "dsp_network/containers/BlockContainers.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeProfiler.h"

#include <array>

namespace scriptnode
{
//==============================================================================
ReshapingContainer::ReshapingContainer (DspNetwork* n, juce::ValueTree d)
    : SerialNode (n, std::move (d)), reprepare (*this, [this] { reprepareWithLastSpecs(); })
{
}

void ReshapingContainer::setBypassed (bool shouldBeBypassed)
{
    // Compared before the base class stores the new state; afterwards the change could no longer
    // be seen.
    const bool changed = shouldBeBypassed != isBypassed();
    NodeBase::setBypassed (shouldBeBypassed);

    if (changed && canReprepare())
        reprepare.trigger();
}

void ReshapingContainer::prepareForCurrentState (PrepareSpecs ps)
{
    // Stored before the children are prepared, because getBlockSizeForChildNodes() depends on it.
    preparedBypassed = isBypassed();
    NodeBase::prepare (ps);
    prepareNodes (ps);
}

// Returns true when the block has been dealt with and the caller must stop. It tests the state at
// the last prepare, not the current one, so children keep getting the block layout they were
// prepared for until the new prepare has run.
bool ReshapingContainer::processWholeIfBypassed (ProcessDataDyn& d)
{
    if (! preparedBypassed)
        return false;

    NodeProfiler np (this, d.getNumSamples());
    processChildren (d);
    return true;
}

void ReshapingContainer::reprepareWithLastSpecs()
{
    // Both conditions are tested when the callback runs, so a request that is no longer needed
    // does nothing.
    if (! canReprepare() || ! needsReprepare())
        return;

    PrepareSpecs ps;
    ps.sampleRate = lastSampleRate;
    ps.blockSize = lastBlockSize;
    ps.numChannels = getPreparedSpecs().numChannels;
    ps.voiceIndex = voiceIndex;

    try
    {
        prepare (ps);
    }
    catch (Error& e)
    {
        // This runs as a callback with no caller to handle an Error, so it is reported to the
        // network against this node.
        if (auto* network = getRootNetwork())
            network->getExceptionHandler().addError (this, e, {});
    }
}

//==============================================================================
FixedBlockNodeBase::FixedBlockNodeBase (DspNetwork* n, juce::ValueTree d, int chunkSize)
    : ReshapingContainer (n, std::move (d)), chunk (chunkSize)
{
}

int FixedBlockNodeBase::getBlockSizeForChildNodes() const
{
    // A block size of 1 is passed on unchanged, since it cannot be split any further.
    return (preparedBypassed || lastBlockSize == 1) ? lastBlockSize : chunk;
}

void FixedBlockNodeBase::prepare (PrepareSpecs ps)
{
    prepareForCurrentState (ps);
}

void FixedBlockNodeBase::process (ProcessDataDyn& d)
{
    if (processWholeIfBypassed (d))
        return;

    NodeProfiler np (this, chunk);
    processInChunks (d, chunk);
}

// Splits a block without copying audio: each part points into the caller's channels. With 100
// samples and a chunk size of 64 the parts are 0 to 63 and 64 to 99, so the last may be shorter
// and children must accept that.
void FixedBlockNodeBase::processInChunks (ProcessDataDyn& d, int chunkSize)
{
    const int numSamples = d.getNumSamples();

    if (chunkSize <= 0 || numSamples <= chunkSize)
    {
        processChildren (d);
        return;
    }

    // The pointer array has a fixed size, so channels above the limit are not passed to the
    // children of a split block.
    const int numChannels = juce::jmin (d.getNumChannels(), DspNetwork::maxProcessChannels);
    std::array<float*, DspNetwork::maxProcessChannels> channels {};
    auto* events = d.getEvents();
    const int numEvents = d.getNumEvents();
    int firstEvent = 0;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = juce::jmin (chunkSize, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = d.getRawDataPointers()[c] + start;

        // Events are in time order: the chunk's events follow the previous chunk's.
        while (firstEvent < numEvents && events[firstEvent].getTimestamp() < start)
            ++firstEvent;

        int endEvent = firstEvent;

        while (endEvent < numEvents && events[endEvent].getTimestamp() < start + length)
            ++endEvent;

        // Children expect times relative to their own part. In the part that starts at 64 an event
        // at 70 is seen at 6, and the loop after processing adds 64 again so that the caller finds
        // its own time base.
        for (int e = firstEvent; e < endEvent; ++e)
            events[e].addToTimestamp (-start);

        ProcessDataDyn part (channels.data(), length, numChannels);
        part.setEvents (endEvent > firstEvent ? events + firstEvent : nullptr, endEvent - firstEvent);
        processChildren (part);

        for (int e = firstEvent; e < endEvent; ++e)
            events[e].addToTimestamp (start);

        firstEvent = endEvent;
    }
}

void FixedBlockNodeBase::processFrame (float* frame, int numChannels)
{
    // Frames with any other channel count pass through untouched.
    if (numChannels == 1 || numChannels == 2)
        processChildrenFrame (frame, numChannels);
}

//==============================================================================
FixedBlockXNode::FixedBlockXNode (DspNetwork* n, juce::ValueTree d) : FixedBlockNodeBase (n, std::move (d), 64)
{
    blockSize.changeCallback = [this] (juce::Identifier, juce::var v)
    {
        const int newSize = parseBlockSize (v.toString());

        // Compared after parsing, so different texts with the same result, such as "64" and an
        // unusable value, cause no new prepare.
        if (newSize == chunk)
            return;

        chunk = newSize;

        // Before the first prepare there are no specs to repeat; that prepare will read the new
        // chunk anyway.
        if (lastSpecs.isValid())
            reprepare.trigger();
    };

    blockSize.initialise (this);
}

int FixedBlockXNode::parseBlockSize (const juce::String& text)
{
    // Sizes above 512 come only from edited files; they would make the children allocate
    // blocks of any size, so they run in chunks of 512.
    const int v = text.getIntValue();
    // Sizes below 8 or not a power of two fall back to 64: "4", "100" and plain words all give 64,
    // while "128" stays 128.
    return (v >= 8 && juce::isPowerOfTwo (v)) ? juce::jmin (v, maxBlockSize) : 64;
}

int FixedBlockXNode::getBlockSizeForChildNodes() const
{
    return (preparedBypassed || lastBlockSize == 1) ? lastBlockSize : preparedChunk;
}

void FixedBlockXNode::prepare (PrepareSpecs ps)
{
    // Copied first, so that getBlockSizeForChildNodes() already answers with the new size during
    // the base prepare. A later change of chunk does not reach process() until the next prepare.
    preparedChunk = chunk;
    FixedBlockNodeBase::prepare (ps);
    lastSpecs = ps;
}

void FixedBlockXNode::process (ProcessDataDyn& d)
{
    NodeProfiler np (this, getBlockSizeForChildNodes());

    // Chunks of the size the children were prepared for, bypassed or not.
    if (preparedChunk >= 8)
        processInChunks (d, preparedBypassed ? juce::jmin (preparedChunk, juce::jmax (1, lastBlockSize)) : preparedChunk);
}

//==============================================================================
void SingleSampleBlockX::prepare (PrepareSpecs ps)
{
    prepareForCurrentState (ps);
}

void SingleSampleBlockX::process (ProcessDataDyn& d)
{
    if (processWholeIfBypassed (d))
        return;

    NodeProfiler np (this, 1);
    const int numChannels = d.getNumChannels();

    // The frame holds two samples, so wider blocks are left as they are.
    if (numChannels != 1 && numChannels != 2)
        return;

    auto** ch = d.getRawDataPointers();
    float frame[2] = {};

    for (int i = 0; i < d.getNumSamples(); ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            frame[c] = ch[c][i];

        processChildrenFrame (frame, numChannels);

        for (int c = 0; c < numChannels; ++c)
            ch[c][i] = frame[c];
    }
}

//==============================================================================
SingleSampleBlockBase::SingleSampleBlockBase (DspNetwork* n, juce::ValueTree d, int numFrameChannels)
    : ReshapingContainer (n, std::move (d)), frameChannels (numFrameChannels)
{
}

void SingleSampleBlockBase::prepare (PrepareSpecs ps)
{
    prepareForCurrentState (ps);

    // Children always get frameChannels channels, so those the input lacks need memory of their
    // own. With two frame channels, mono input and a block of 510, one channel of 512 floats is
    // needed.
    const int missing = frameChannels - ps.numChannels;

    if (missing <= 0 || ps.blockSize <= 0)
    {
        silence = {};
        return;
    }

    // Each silent channel is padded to a multiple of four floats.
    const int channelLength = (ps.blockSize + 3) & ~3;
    const int needed = missing * channelLength;

    if (silence.capacity != needed)
    {
        silence.data.reset (new float[(size_t) needed]());
        silence.capacity = needed;
    }

    silenceIsClear = true;
}

void SingleSampleBlockBase::process (ProcessDataDyn& d)
{
    if (processWholeIfBypassed (d))
        return;

    NodeProfiler np (this, 1);

    const int numSamples = d.getNumSamples();
    const int fromData = juce::jmin (d.getNumChannels(), frameChannels);
    const int missing = frameChannels - fromData;
    // Room for two channels, as in the frame below, so frameChannels must not exceed 2.
    float* channels[2] = {};

    for (int c = 0; c < fromData; ++c)
        channels[c] = d.getRawDataPointers()[c];

    if (missing > 0)
    {
        // The channel length is worked out from the capacity. If it cannot hold this block, the
        // audio is left unprocessed rather than read past the end.
        const int channelLength = silence.capacity / juce::jmax (1, missing);

        if (silence.data == nullptr || channelLength < numSamples)
            return;

        if (! silenceIsClear)
            juce::FloatVectorOperations::clear (silence.data.get(), silence.capacity);

        for (int c = 0; c < missing; ++c)
            channels[fromData + c] = silence.data.get() + c * channelLength;

        silenceIsClear = false;
    }

    float frame[2] = {};

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < frameChannels; ++c)
            frame[c] = channels[c][i];

        processChildrenFrame (frame, frameChannels);

        for (int c = 0; c < frameChannels; ++c)
            channels[c][i] = frame[c];
    }
}

void SingleSampleBlockBase::processFrame (float* frame, int numChannels)
{
    // Channels beyond frameChannels are not touched.
    if (numChannels >= frameChannels)
    {
        processChildrenFrame (frame, frameChannels);
        return;
    }

    // The frame is too narrow for the children, so it is widened with zeros: a mono sample x
    // becomes x, 0. Only the channels the caller owns are copied back, and the output of the added
    // one is dropped.
    float padded[2] = {};
    std::copy (frame, frame + juce::jmax (0, numChannels), padded);
    processChildrenFrame (padded, frameChannels);
    std::copy (padded, padded + juce::jmax (0, numChannels), frame);
}
} // namespace scriptnode

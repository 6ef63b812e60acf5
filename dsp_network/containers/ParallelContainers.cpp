/*
 * Runs child nodes side by side, either on copies of one input whose results are summed, or on
 * separate channel groups of the same block. prepare sets up what the audio calls later rely on:
 * the split's scratch buffer and the channel ranges of the children. For blocks, the split lets
 * its first running child work straight in the block and adds the others on top. The multi
 * container hands out pointers into the block, so its groups need no summing.
 */
#include "dsp_network/containers/ParallelContainers.h"

#include "dsp_network/containers/ScratchPlacement.h"
#include "dsp_network/network/NodeViews.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeProfiler.h"

namespace scriptnode
{
//==============================================================================
void SplitNode::prepare (PrepareSpecs ps)
{
    NodeBase::prepare (ps);
    auto copy = ps;
    prepareNodes (copy);

    // The input's copy and the children's work area share one buffer, each with its slack.
    if (ps.blockSize > 1)
    {
        const int total = ps.blockSize * ps.numChannels;
        const int needed = 2 * (total + ScratchPlacement::slackFloats);

        // The buffer only grows. scratchTotal changes together with it, since process uses it to
        // find the second area; after a smaller prepare both keep their larger values. With 512
        // samples and 2 channels, total is 1024 and needed is 2 * (1024 + 1024) = 4096 floats.
        if (scratch.capacity < needed)
        {
            scratch.data.reset (new float[(size_t) needed]());
            scratch.capacity = needed;
            scratchTotal = total;
        }
    }
}

void SplitNode::process (ProcessDataDyn& d)
{
    NodeProfiler np (this, d.getNumSamples());

    const int numSamples = d.getNumSamples();
    const int numChannels = d.getNumChannels();
    const int total = numSamples * numChannels;

    // A block that does not fit the prepared scratch is left as it is, because each area holds
    // only scratchTotal floats plus its slack.
    if (isBypassed() || scratch.data == nullptr || numChannels > DspNetwork::maxProcessChannels || total > scratchTotal)
        return;

    const float* block = numChannels > 0 ? d.getRawDataPointers()[0] : scratch.data.get();
    float* inputCopy = ScratchPlacement::placeBelow (scratch.data.get(), block, ScratchPlacement::firstArea);
    // The second area starts behind the first one and its slack, at float 2048 for a scratchTotal
    // of 1024. placeBelow then moves it by at most 1008 floats, so both areas stay inside their
    // halves.
    float* workBuffer = ScratchPlacement::placeBelow (scratch.data.get() + scratchTotal + ScratchPlacement::slackFloats, block,
                                                      ScratchPlacement::secondArea);
    std::array<float*, DspNetwork::maxProcessChannels> work {};

    for (int c = 0; c < numChannels; ++c)
    {
        // The input has to be saved before a child runs, since the first one overwrites the block.
        // Channels lie packed at the current numSamples, not at the prepared block size.
        juce::FloatVectorOperations::copy (inputCopy + c * numSamples, d.getRawDataPointers()[c], numSamples);
        work[(size_t) c] = workBuffer + c * numSamples;
    }

    bool first = true;

    for (auto& c : childList)
    {
        NodeBase::Ptr n = c.get();

        if (n == nullptr || n->isBypassed())
            continue;

        // The first child that runs takes the block itself, which replaces the dry input with its
        // output. With no running child the input passes unchanged.
        if (first)
        {
            n->process (d);
            first = false;
            continue;
        }

        // Channel by channel: memcpy moves a block as large as all channels together with a string
        // instruction, which some cores run slower than its vector loop.
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::copy (work[(size_t) ch], inputCopy + ch * numSamples, numSamples);

        ProcessDataDyn wd (work.data(), numSamples, numChannels);
        wd.setEvents (d.getEvents(), d.getNumEvents());
        n->process (wd);

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (d.getRawDataPointers()[ch], work[(size_t) ch], numSamples);
    }
}

void SplitNode::processFrame (float* frame, int numChannels)
{
    if (numChannels == 1)
        processMonoFrame (frame);
    else if (numChannels == 2)
        processStereoFrame (frame);
}

template <int C>
void SplitNode::processSplitFrame (float* frame)
{
    if (isBypassed())
        return;

    float input[C];
    std::copy (frame, frame + C, input);
    bool first = true;

    for (auto& c : childList)
    {
        NodeBase::Ptr n = c.get();

        if (n == nullptr)
            continue;

        if (first)
        {
            n->processFrame (frame, C);
            first = false;
            continue;
        }

        float copy[C];
        std::copy (input, input + C, copy);
        n->processFrame (copy, C);

        for (int i = 0; i < C; ++i)
            frame[i] += copy[i];
    }
}

void SplitNode::handleMivoEvent (mivo::MivoEvent& e)
{
    if (isBypassed())
        return;

    for (auto& c : childList)
        if (auto* n = c.get())
            n->handleMivoEvent (e);
}

//==============================================================================
void MultiChannelNode::prepare (PrepareSpecs ps)
{
    auto* network = getRootNetwork();

    if (network != nullptr)
        network->getExceptionHandler().removeError (this, Error::AnyErrorExceptCablesAndBypass);

    const int n = childList.size();
    const int c = ps.numChannels;

    if (c < n)
        Error::throwError (Error::TooManyChildNodes, c, n);

    // Integer division leaves the remainder unassigned: 5 channels for 2 children give 2 each, and
    // channel 4 stays as it is.
    const int perChild = juce::jmax (1, n > 0 ? c / n : 0);

    // A child's group goes through the sixteen channel slots.
    if (perChild > NumMaxChannels)
        Error::throwError (Error::ChannelMismatch, NumMaxChannels, perChild);

    NodeBase::prepare (ps);

    lastSampleRate = ps.sampleRate;
    lastBlockSize = ps.blockSize;
    voiceIndex = ps.voiceIndex;
    ps.sampleRate = getSampleRateForChildNodes();
    ps.blockSize = getBlockSizeForChildNodes();

    // Cleared so that entries without a child read (0, 0), an empty range that processFrame skips.
    ranges.fill ({ 0, 0 });

    for (int i = 0; i < juce::jmin (n, maxChildren); ++i)
    {
        if (auto* child = childList[i].get())
            child->prepare (ps.withNumChannels (perChild));

        ranges[(size_t) i] = { i * perChild, (i + 1) * perChild };
    }
}

void MultiChannelNode::process (ProcessDataDyn& d)
{
    NodeProfiler np (this, d.getNumSamples());

    int offset = 0;

    for (auto& c : childList)
    {
        NodeBase::Ptr n = c.get();

        if (n == nullptr)
            continue;

        const int k = n->getPreparedSpecs().numChannels;

        // A group must lie whole inside the block. With two children prepared for 2 channels each
        // and a 3-channel block, the first takes channels 0 and 1, while the second would need 4
        // channels in total and is skipped.
        if (k > 0 && k <= NumMaxChannels && offset + k <= d.getNumChannels())
        {
            for (int i = 0; i < k; ++i)
                channels[(size_t) i] = d.getRawDataPointers()[offset + i];

            ProcessDataDyn part (channels.data(), d.getNumSamples(), k);
            part.setEvents (d.getEvents(), d.getNumEvents());
            n->process (part);
        }

        offset += k;
    }
}

void MultiChannelNode::processFrame (float* frame, int numChannels)
{
    for (int i = 0; i < juce::jmin (childList.size(), maxChildren); ++i)
    {
        const auto r = ranges[(size_t) i];

        if (r.second > r.first && r.second <= numChannels)
            if (auto* n = childList[i].get())
                n->processFrame (frame + r.first, r.second - r.first);
    }
}

void MultiChannelNode::handleMivoEvent (mivo::MivoEvent& e)
{
    for (auto& c : childList)
    {
        if (auto* n = c.get())
        {
            // Each child gets its own copy, so a change one makes to the event does not reach the
            // next.
            auto copy = e;
            n->handleMivoEvent (copy);
        }
    }
}

NodeComponent* ParallelNode::createComponent()
{
    return NodeView<ParallelNode>::createFor (*this);
}
} // namespace scriptnode

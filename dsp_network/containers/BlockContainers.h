#pragma once

#include "dsp_network/containers/ContainerHelpers.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/SpecChecks.h"

namespace scriptnode
{
/** A serial container that changes the block size or rate its children run at, so its bypass
    state decides what the children are prepared for.

    A bypass change re-prepares it with its last specs (under the network's write lock, or later
    on the message thread when it arrives inside processing). Processing follows the bypass state
    the container was last prepared with, so children never see blocks they were not prepared for.
*/
class ReshapingContainer : public SerialNode
{
public:
    ReshapingContainer (DspNetwork* n, juce::ValueTree d);

    void setBypassed (bool shouldBeBypassed) override;
    void reset() override { resetChildNodes(); }
    void handleMivoEvent (mivo::MivoEvent& e) override { handleChildEvents (e); }

    /** The bypass state the children were last prepared for. */
    bool isPreparedAsBypassed() const noexcept { return preparedBypassed; }

protected:
    /** Stores the bypass state, then the node base's and the children's preparation. */
    void prepareForCurrentState (PrepareSpecs ps);
    /** Bypassed containers hand the whole block to their children; true when that happened. */
    bool processWholeIfBypassed (ProcessDataDyn& d);
    /** True once prepared; the oversampling containers also need a sample rate. */
    virtual bool canReprepare() const { return lastBlockSize != 0; }
    /** True when the children were prepared for another state than the current one. */
    virtual bool needsReprepare() const { return preparedBypassed != isBypassed(); }
    void reprepareWithLastSpecs();

    bool preparedBypassed = false;
    DeferredReprepare reprepare;
};

/** Cuts each block into chunks of a fixed length; a chunk sees the events inside it, with their
    timestamps made relative to the chunk's start for the call. */
class FixedBlockNodeBase : public ReshapingContainer
{
public:
    FixedBlockNodeBase (DspNetwork* n, juce::ValueTree d, int chunkSize);

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override;
    int getBlockSizeForChildNodes() const override;

    /** Runs the children over the block in chunks of the given length. */
    void processInChunks (ProcessDataDyn& d, int chunkSize);

protected:
    int chunk;
};

/** Fixed chunks of N samples. */
template <int N>
class FixedBlockNode : public FixedBlockNodeBase
{
public:
    FixedBlockNode (DspNetwork* n, juce::ValueTree d) : FixedBlockNodeBase (n, std::move (d), N) {}
    static juce::Identifier getStaticId() { return juce::Identifier ("fix" + juce::String (N) + "_block"); }
    juce::String getNodeDescription() const override
    {
        return "Split the audio signal into fixed length chunks of " + juce::String (N) + " samples.";
    }
};

/** Chunks of a length chosen with the "BlockSize" property (a power of two of at least 8). */
class FixedBlockXNode : public FixedBlockNodeBase
{
public:
    FixedBlockXNode (DspNetwork* n, juce::ValueTree d);
    static juce::Identifier getStaticId() { return "fix_blockx"; }
    juce::String getNodeDescription() const override { return "Split the audio signal into adjustable fixed length chunks"; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override { processChildrenFrame (frame, numChannels); }
    int getBlockSizeForChildNodes() const override;

    int getCurrentBlockSize() const noexcept { return chunk; }
    /** The block size a "BlockSize" text stands for: 64 unless it is a power of two of at least 8. */
    static int parseBlockSize (const juce::String& text);

protected:
    bool needsReprepare() const override { return preparedBypassed != isBypassed() || preparedChunk != chunk; }

private:
    NodePropertyT<juce::String> blockSize { GraphIds::BlockSize, "64" };
    PrepareSpecs lastSpecs;
    int preparedChunk = 64;
};

/** Runs its children one frame (one sample per channel) at a time, for mono or stereo blocks. */
class SingleSampleBlockX : public ReshapingContainer
{
public:
    using ReshapingContainer::ReshapingContainer;
    static juce::Identifier getStaticId() { return "framex_block"; }
    juce::String getNodeDescription() const override { return "Enables per sample processing for the child nodes."; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override { processChildrenFrame (frame, numChannels); }
    int getBlockSizeForChildNodes() const override { return preparedBypassed ? lastBlockSize : 1; }

protected:
    bool canReprepare() const override { return lastBlockSize != 0 && lastSampleRate > 0.0; }
};

/** Frames of exactly N channels: channels past N are left alone, missing ones come from a silent
    scratch buffer. */
class SingleSampleBlockBase : public ReshapingContainer
{
public:
    SingleSampleBlockBase (DspNetwork* n, juce::ValueTree d, int numFrameChannels);

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override;
    int getBlockSizeForChildNodes() const override { return preparedBypassed ? lastBlockSize : 1; }

private:
    const int frameChannels;
    ScratchBuffer silence;
    bool silenceIsClear = true;
};

template <int N>
class SingleSampleBlock : public SingleSampleBlockBase
{
public:
    static_assert (N == 1 || N == 2, "frames hold one or two channels");
    SingleSampleBlock (DspNetwork* n, juce::ValueTree d) : SingleSampleBlockBase (n, std::move (d), N) {}
    static juce::Identifier getStaticId() { return juce::Identifier ("frame" + juce::String (N) + "_block"); }
    juce::String getNodeDescription() const override { return "Per sample processing for " + juce::String (N) + " audio channels"; }
};
} // namespace scriptnode

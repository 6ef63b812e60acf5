#pragma once

#include "dsp_network/containers/BlockContainers.h"
#include "toolkit/ReadWriteSpinLock.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace scriptnode
{
/** Runs its children at a multiple of the sample rate through JUCE's oversampler (half-band
    polyphase IIR stages, normal quality). The oversampler has its own lock: a rebuild takes the
    write side, processing and reset the read side. */
class OversampleNodeBase : public ReshapingContainer
{
public:
    /** A factor of -1 is chosen at run time with the "Oversampling" parameter. */
    OversampleNodeBase (DspNetwork* n, juce::ValueTree d, int fixedFactor);
    ~OversampleNodeBase() override;

    juce::String getNodeDescription() const override { return "Processes the child nodes with a higher samplerate"; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float*, int) override {}
    void reset() override;

    int getBlockSizeForChildNodes() const override { return lastBlockSize * (preparedBypassed ? 1 : preparedFactor); }
    double getSampleRateForChildNodes() const override { return lastSampleRate * (preparedBypassed ? 1 : preparedFactor); }

    bool hasFixedParameters() const override { return isDynamic; }
    juce::Array<parameter::description> createInternalParameterList() override;

    /** The factor the children run at now. */
    int getOversamplingFactor() const noexcept { return preparedFactor; }
    /** Sets the run-time factor to 2 to the power of the value (clamped to 0..4). */
    void setOversamplingFactorIndex (double v);
    bool hasOversampler() const noexcept { return oversampler != nullptr; }

protected:
    bool canReprepare() const override { return lastBlockSize != 0 && lastSampleRate > 0.0; }
    bool needsReprepare() const override { return preparedBypassed != isBypassed() || preparedFactor != factor; }

private:
    const bool isDynamic;
    std::atomic<int> factor;
    int preparedFactor;
    mivo::ReadWriteSpinLock oversamplerLock;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
};

/** The fixed factors 2, 4, 8 and 16 ("oversample4x"), and -1 for the run-time factor ("oversample"). */
template <int N>
class OversampleNode : public OversampleNodeBase
{
public:
    OversampleNode (DspNetwork* n, juce::ValueTree d) : OversampleNodeBase (n, std::move (d), N) {}

    static juce::Identifier getStaticId()
    {
        if constexpr (N == -1)
            return "oversample";
        else
            return juce::Identifier ("oversample" + juce::String (N) + "x");
    }
};
} // namespace scriptnode

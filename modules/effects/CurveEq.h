#pragma once

#include "toolkit/dsp/MultiChannelFilter.h"
#include "modules/core/EffectProcessor.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

namespace mivo
{
/** A parametric equaliser: a list of biquad bands in series, each with type, frequency, gain,
    Q and an on/off switch, addressed as attributes band x 5 + parameter. */
class CurveEq : public MasterEffectProcessor,
                public ProcessorWithStaticExternalData
{
public:
    enum BandParameter
    {
        Gain = 0,
        Freq,
        Q,
        Enabled,
        Type,
        BandOffset
    };

    /** A restored state or a script asks for at most this many bands. */
    static constexpr int maxNumBands = 128;

    static constexpr int fftPropertyId = 3001;

    struct EqBand
    {
        EqBand();

        MultiChannelFilter<StaticBiquadSubType> filter;
        bool enabled = true;
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("CurveEq"); }

    CurveEq(MainController* mc, const juce::String& id);
    ~CurveEq() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Parametriq EQ"; }
    juce::String getDescription() const override { return "A parametric EQ with a variable amount of filter bands."; }

    float getAttribute(int index) const override;
    float getDefaultValue(int) const override { return 1.0f; }
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return true; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    void addFilterBand(double frequency, double linearGain);
    void removeFilterBand(int index);
    void enableSpectrumAnalyser(bool shouldBeEnabled);

    int getNumFilterBands() const noexcept { return bands.size(); }
    EqBand* getFilterBand(int index) const noexcept { return bands[index]; }
    SimpleRingBuffer* getFFTBuffer() const noexcept { return fftBuffer.get(); }

    /** "BandAdded" / "BandRemoved" with the index, "FFTEnabled" with the state. */
    LambdaBroadcaster<juce::String, juce::var> eqBroadcaster;

private:
    EqBand* createBand() const;
    EqBand* getBandForAttribute(int index, int& parameter) const noexcept;

    SimpleRingBuffer::Ptr fftBuffer;
    juce::OwnedArray<EqBand> bands;
    double currentSampleRate = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(CurveEq)
};
} // namespace mivo

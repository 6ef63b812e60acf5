/*
 * Declares the waveshaper effect together with the state its parameter setters and its audio
 * callback share. Setters write plain members and pass derived values on as targets for ramps,
 * which applyEffect() then follows sample by sample. One listener object ties the table to the
 * display curve, and an atomic flag tells the display that a new curve is there. The curve classes
 * come from ShapeFunctions.h and are used through their common base, so the mode is just an index
 * into a list.
 */
#pragma once

#include "toolkit/dsp/SampleDelayLine.h"
#include "toolkit/dsp/SimpleDynamics.h"
#include "modules/core/EffectProcessor.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "modules/effects/ShapeFunctions.h"
#include "toolkit/dsp/Smoother.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace mivo
{
/** Stereo waveshaper: input filters, gain, bias, optional limiter, one of several curves
    (optionally oversampled), bit reduction, DC filter and automatic gain compensation, mixed with
    the dry signal. */
class ShapeFX : public MasterEffectProcessor,
                public LookupTableProcessor
{
public:
    using ShaperBase = shape::ShaperBase;
    using ShapeFunctions = shape::ShapeFunctions;
    template <class F>
    using FuncShaper = shape::FuncShaper<F>;
    using InternalSaturator = shape::InternalSaturator;
    using TableShaper = shape::TableShaper;

    // The index of each parameter in getAttribute(), setInternalAttribute() and the name list
    // filled by the constructor. Keep all of them in the same order; numAttributes is the count
    // and has to stay last.
    enum Attributes
    {
        BiasLeft = 0,
        BiasRight,
        HighPass,
        LowPass,
        Mode,
        Oversampling,
        Gain,
        Reduce,
        Autogain,
        LimitInput,
        Drive,
        Mix,
        BypassFilters,
        numAttributes
    };

    /** Redraws the display curve when the table's content changes. */
    class TableUpdater : public Table::Listener
    {
    public:
        TableUpdater(ShapeFX& owner, Table* table);
        ~TableUpdater() override;
        void curveChanged(int) override { parent.updateDisplayCurve(); }

    private:
        ShapeFX& parent;
        // Weak, so that the destructor can tell whether the table still exists before it
        // unregisters.
        juce::WeakReference<Table> table;
    };

    static constexpr int displaySize = 512;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ShapeFX"); }

    /** The oversampling factors the effect accepts. */
    static bool isValidOversamplingFactor(int factor) noexcept
    {
        return factor == 1 || factor == 2 || factor == 4 || factor == 8 || factor == 16;
    }

    ShapeFX(MainController* mc, const juce::String& id);
    ~ShapeFX() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Shape FX"; }
    juce::String getDescription() const override { return "A general purpose waveshaper effect. "; }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override;
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return false; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** The published curve, its length and the normaliser (the autogain value). */
    void getWaveformTableValues(int displayIndex, float const** values, int& numValues, float& normaliser);

    void updateDisplayCurve();
    void updateGainValues();
    void applyGainTargets();
    void updateFilters(bool lowPass);
    void updateOversampling();
    void updateMix();

    /** Set when a new curve was published; cleared by whoever shows it. */
    bool getAndClearUpdatePending() noexcept { return updatePending.exchange(false); }

    float getAutogainValue() const noexcept { return autogainValue; }
    // The dry delay is set to the rounded latency, so this is in whole samples at the base rate.
    int getOversamplingLatency() const noexcept { return dryDelayL.getCurrentDelay(); }
    const juce::StringArray& getModeNames() const noexcept { return modeNames; }
    // Still owned by the effect, so callers must not delete it.
    ShaperBase* getShaper(int modeIndex) const noexcept { return shapers[modeIndex]; }
    Table* getTable() { return getTableUnchecked(0); }

    /** Zero, denormals, infinities and NaN become 0. */
    static float sanitize(float v) noexcept;

    /** The Butterworth coefficients (Q = 1/sqrt 2) of the input filters. */
    static juce::IIRCoefficients makeButterworth(double sampleRate, double frequency, bool lowPass);

private:
    void applyBitReduction(float* l, float* r, int numSamples);
    void shapeBlock(float* l, float* r, int numSamples);

    juce::OwnedArray<ShaperBase> shapers;
    juce::StringArray modeNames;

    // Guards the exchange of the oversampler and its block size. applyEffect() holds it for the
    // whole shaping stage, so nothing slow belongs inside it elsewhere.
    juce::SpinLock oversamplerLock;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    // Kept within 0 to numModes - 1 by setInternalAttribute(), since it indexes shapers without a
    // further check.
    int mode = shape::Linear;
    bool autogain = true;
    float biasLeft = 0.0f, biasRight = 0.0f;
    float drive = 0.0f;
    float lowPassFrequency = 20000.0f;
    float highPassFrequency = 20.0f;
    float reduce = 0.0f;
    float mix = 1.0f;
    // A linear factor, although the attribute is set and read through the decibel conversion.
    float gain = 1.0f;
    // Stays at 1 while autogain is off, and is 0 if the curve gives no usable level.
    float autogainValue = 1.0f;
    bool bypassFilters = false;
    int oversampleFactor = 1;
    // The longest piece the oversampler was initialised for; 0 means not initialised and makes
    // applyEffect() skip it.
    int oversamplerBlockSize = 0;

    // Holds the inputs first and the shaped values after updateDisplayCurve().
    float displayCurve[displaySize] = {};
    float displayCurve2[displaySize] = {};
    float displayNormaliser = 0.0f;
    std::atomic<bool> updatePending { false };

    SampleDelayLine<1024> dryDelayL, dryDelayR;

    Smoother inputGainSmoother, autogainSmoother;
    // Goals for the two smoothers above, written under the audio lock and read once per block.
    float inputGainTarget = 1.0f, autogainTarget = 1.0f;

    juce::SmoothedValue<float> wetLeft { 0.0f }, dryLeft { 0.0f }, wetRight { 0.0f }, dryRight { 0.0f };
    // Follows the autogain value at the oversampled rate, for the bit reduction only.
    juce::SmoothedValue<float> reductionGain { 0.0f };

    juce::AudioSampleBuffer dryBuffer { 2, 0 };
    // Right channel for mono input; resized together with dryBuffer.
    juce::AudioSampleBuffer monoScratch { 1, 0 };

    // One filter per channel, because each keeps the history of its own signal.
    juce::IIRFilter highPassL, highPassR, lowPassL, lowPassR, dcL, dcR;

    bool limitInput = true;
    brasswire_simple::SimpleLimit limiter;

    std::unique_ptr<TableUpdater> tableUpdater;

};
} // namespace mivo

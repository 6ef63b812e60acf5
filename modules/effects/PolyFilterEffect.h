#pragma once

#include "modules/core/Chain.h"
#include "modules/core/EffectProcessor.h"
#include "modules/effects/FilterBank.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
class ModulatorSynth;

/** What filter displays read from a filter effect. */
class FilterEffect
{
public:
    virtual ~FilterEffect() = default;
    virtual juce::IIRCoefficients getCurrentCoefficients() const = 0;

    int getQuality() const noexcept { return quality; }

protected:
    int quality = 256;
};

/** The filter module: one filter of eighteen modes with frequency, gain, bipolar frequency and Q
    modulation.

    While a chain holds voice-start or envelope modulators every voice is filtered on its own
    (per-voice mode); otherwise the summed voices are filtered once per block with one filter,
    which keeps running for 31 blocks after the last voice rendered.
*/
class PolyFilterEffect : public VoiceEffectProcessor,
                         public FilterEffect
{
public:
    enum Attributes
    {
        Gain = 0,
        Frequency,
        Q,
        Mode,
        Quality,
        BipolarIntensity,
        numAttributes
    };

    enum InternalChains
    {
        FrequencyChain = 0,
        GainChain,
        BipolarFrequencyChain,
        ResonanceChain,
        numInternalChains
    };

    /** Whole-buffer renders left after the last block in which a voice rendered. */
    static constexpr int tailBlocks = 32;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("PolyphonicFilter"); }

    PolyFilterEffect(MainController* mc, const juce::String& id, int numVoices);
    ~PolyFilterEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Filter"; }
    juce::String getDescription() const override { return "The filter module of MIVO."; }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override;
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return false; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void startVoice(int voiceIndex, const MivoEvent& noteOn) override;
    void applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) override;
    void renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::IIRCoefficients getCurrentCoefficients() const override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    bool isUsingPerVoiceMode() const noexcept { return perVoiceMode; }
    bool areVoicesActive() const noexcept { return voicesActive; }
    int getTailCount() const noexcept { return tailCount; }
    int getRasterPosition() const noexcept { return rasterPosition; }
    float getCurrentIntensity() const noexcept { return smoothedIntensity.getCurrentValue(); }

    const FilterBank& getPerVoiceBank() const noexcept { return polyBank; }
    const FilterBank& getWholeBufferBank() const noexcept { return monoBank; }

    /** " Hz" / " kHz" text of a frequency as the chain value texts show it. */
    static juce::String getFrequencyText(float hz);

private:
    struct ChainValues
    {
        float frequency = 1.0f;
        float gain = 1.0f;
        float bipolar = 0.0f;
        float q = 1.0f;
    };

    ChainValues getVoiceValues(int sample) const noexcept;
    ChainValues getBlockValues(int sample) const noexcept;

    /** Fills the record's modulation from the chain values (advancing the intensity ramp) and
        returns the display frequency. */
    float fillRecord(FilterRenderData& r, const ChainValues& v);
    float getGainFactor(float chainValue) const noexcept;

    FilterBank& getActiveBank() noexcept { return perVoiceMode ? polyBank : monoBank; }
    void updatePerVoiceMode(const Processor* leaving, const Chain::Handler* clearing);
    void publishDisplayValues(const ChainValues& v);
    ModulatorSynth* getParentSynth() const;

    /** Watches one chain's handler; a clear names no module, so each chain has its own watcher. */
    struct ChainWatcher : public Chain::Handler::Listener
    {
        void chainChanged(EventType event, Processor* processor) override;

        PolyFilterEffect* owner = nullptr;
        Chain::Handler* handler = nullptr;
    };

    ChainWatcher watchers[numInternalChains];

    bool voicesActive = false;
    int tailCount = 0;
    int rasterPosition = 0;
    std::atomic<bool> perVoiceMode { false };
    int mode = FilterBank::StateVariableLP;
    float frequency = 20000.0f;
    float q = 1.0f;
    float gain = 0.0f;
    float bipolarIntensity = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedIntensity { 0.0f };

    FilterBank polyBank;
    FilterBank monoBank;

    mutable juce::WeakReference<Processor> parentSynth;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PolyFilterEffect)
};
} // namespace mivo

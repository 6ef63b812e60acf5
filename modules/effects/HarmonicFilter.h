#pragma once

#include "modules/core/EffectProcessor.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** Up to 16 resonant peak filters in series, tuned to a fundamental and its harmonics. */
class HarmonicPeakBank
{
public:
    static constexpr int maxStages = 16;

    struct Stage
    {
        /** Recomputes the coefficients only when the gain changed. */
        void setGain(float dB) noexcept;
        void tune(float g, double bankQ) noexcept;
        void clearState() noexcept { ic1 = ic2 = 0.0f; }

        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float m1 = 0.0f;
        float A = 1.0f;
        float ic1 = 0.0f, ic2 = 0.0f;
        float g = 0.0f;
        float k = 1.0f;
        float Q = 1.0f;
        float lastGain = 0.0f;
        bool changed = false;

    private:
        void updateCoefficients() noexcept;
    };

    HarmonicPeakBank() noexcept;

    void setNumStages(int numStages) noexcept;
    void setFundamental(double f0) noexcept;
    void setSampleRate(double sr) noexcept { sampleRate = sr; }
    void setQ(double newQ) noexcept { q = newQ; }
    void clearStates() noexcept;

    /** Runs the stages over the first channel and writes the result into the first two. */
    void process(juce::AudioSampleBuffer& b, int startSample, int numSamples) noexcept;

    int getMaxStages() const noexcept { return maxNumStages; }
    int getNumActiveStages() const noexcept { return activeStages; }
    double getFundamental() const noexcept { return fundamental; }
    double getQ() const noexcept { return q; }
    double getSampleRate() const noexcept { return sampleRate; }

    Stage& getStage(int index) noexcept { return stages[index]; }
    const Stage& getStage(int index) const noexcept { return stages[index]; }

    /** Stage frequencies stay below this fraction of the sample rate, where the design holds. */
    static constexpr double nyquistLimit = 0.49;

private:
    int maxNumStages = maxStages;
    int activeStages = maxStages;
    double q = 1.0;
    double sampleRate = 44100.0;
    double fundamental = 0.0;
    Stage stages[maxStages];
};

/** What both harmonic filters share: the left, right and mix slider packs, the band count
    choice and the crossfade between left and right gains. */
class BaseHarmonicFilter : public SliderPackProcessor
{
public:
    enum Attributes
    {
        NumFilterBands = 0,
        QFactor,
        Crossfade,
        SemiToneTranspose,
        numAttributes
    };

    explicit BaseHarmonicFilter(MainController* mc);
    ~BaseHarmonicFilter() override = default;

    /** Sets the crossfade between the left and right gains and shows it in the mix pack. */
    virtual void setCrossfadeValue(double x);

    SliderPackData* getLeftPack() { return getSliderPackUnchecked(0); }
    SliderPackData* getRightPack() { return getSliderPackUnchecked(1); }
    SliderPackData* getMixPack() { return getSliderPackUnchecked(2); }

    /** 1, 2, 4, 8 or 16 for the choices 0 .. 4, else 0. */
    static int getBandCountForChoice(int choice) noexcept;

    /** The fundamental of a note-on: its number plus the transposes, then its detune. */
    static double getFundamental(const MivoEvent& noteOn, int semitoneTranspose);

protected:
    void writeMixPack(double x);

    int filterBandIndex = 0;
    float crossfadeValue = 0.5f;
};

namespace harmonic_detail
{
/** The attribute and state logic both effects share, over their bank array. */
template <class Effect>
struct Shared;
}

/** Tuned peak filters on each voice, at the voice's note. */
class HarmonicFilter : public VoiceEffectProcessor,
                       public BaseHarmonicFilter
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("HarmonicFilter"); }

    HarmonicFilter(MainController* mc, const juce::String& id, int numVoices);
    ~HarmonicFilter() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Harmonic Filter"; }
    juce::String getDescription() const override
    {
        return "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of each note";
    }

    float getAttribute(int index) const override;
    float getDefaultValue(int) const override { return 1.0f; }
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return true; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void startVoice(int voiceIndex, const MivoEvent& noteOn) override;
    void applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) override;
    void renderNextBlock(juce::AudioSampleBuffer&, int, int) override {}

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    void setFilterBandIndex(int choice);

    int getNumBands() const noexcept { return numBands; }
    int getSemitoneTranspose() const noexcept { return semitoneTranspose; }

    /** The voice's bank; an index outside the bank count gets the spare. */
    HarmonicPeakBank& getBank(int voiceIndex) noexcept
    {
        return juce::isPositiveAndBelow(voiceIndex, bankCount) ? banks[voiceIndex] : spare;
    }

private:
    template <class>
    friend struct harmonic_detail::Shared;

    template <typename F>
    void forEachBank(F&& f)
    {
        for (int i = 0; i < bankCount; ++i)
            f(banks[i]);

        f(spare);
    }

    int semitoneTranspose = 0;
    const int voiceCount;
    double q = 12.0;
    int numBands = 1;
    const int bankCount;
    HarmonicPeakBank banks[256];
    HarmonicPeakBank spare;

    JUCE_DECLARE_WEAK_REFERENCEABLE(HarmonicFilter)
};

/** Tuned peak filters on the summed signal, at the last played note. */
class HarmonicMonophonicFilter : public MonophonicEffectProcessor,
                                 public BaseHarmonicFilter
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("HarmonicFilterMono"); }

    HarmonicMonophonicFilter(MainController* mc, const juce::String& id);
    ~HarmonicMonophonicFilter() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Harmonic Filter Monophonic"; }
    juce::String getDescription() const override
    {
        return "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of the last played note";
    }

    float getAttribute(int index) const override;
    float getDefaultValue(int) const override { return 1.0f; }
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return true; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void startMonophonicVoice(const MivoEvent& noteOn) override;
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    void setFilterBandIndex(int choice);

    int getNumBands() const noexcept { return numBands; }
    int getSemitoneTranspose() const noexcept { return semitoneTranspose; }
    HarmonicPeakBank& getBank() noexcept { return bank; }

private:
    template <class>
    friend struct harmonic_detail::Shared;

    template <typename F>
    void forEachBank(F&& f)
    {
        f(bank);
    }

    int semitoneTranspose = 0;
    int numBands = 1;
    double q = 12.0;
    HarmonicPeakBank bank;

    JUCE_DECLARE_WEAK_REFERENCEABLE(HarmonicMonophonicFilter)
};
} // namespace mivo

#pragma once

#include "toolkit/dsp/MultiChannelFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace mivo
{
/** The filters of a filter effect for one voice count: the settings plus an internal bank of
    filters of the subtype the mode asks for (one filter, or one per voice plus a spare).

    A mode change that needs another subtype builds the new internal bank on the calling thread
    and swaps it in under the spin lock, so the audio thread never waits for an allocation.
*/
class FilterBank
{
public:
    enum FilterMode
    {
        LowPass = 0,
        HighPass,
        LowShelf,
        HighShelf,
        Peak,
        ResoLow,
        StateVariableLP,
        StateVariableHP,
        MoogLP,
        OnePoleLowPass,
        OnePoleHighPass,
        StateVariablePeak,
        StateVariableNotch,
        StateVariableBandPass,
        Allpass,
        LadderFourPoleLP,
        LadderFourPoleHP,
        RingMod,
        numFilterModes
    };

    enum SubTypeIndex
    {
        MoogSubType = 0,
        LadderSubTypeIndex = 1,
        StateVariableSubType = 2,
        StaticBiquadSubTypeIndex = 4,
        OnePoleSubType = 5,
        PhaseAllpassSubTypeIndex = 6,
        RingModSubType = 7,
        noSubType = 9
    };

    static constexpr int maxVoices = 256;

    /** The filters of one subtype. Every setter reaches every filter the bank holds. */
    class InternalBankBase
    {
    public:
        explicit InternalBankBase(int subTypeIndex) : subType(subTypeIndex) {}
        virtual ~InternalBankBase() = default;

        virtual void setSampleRate(double sampleRate) = 0;
        virtual void setType(int subMode) = 0;
        virtual void setSmoothingTime(double seconds) = 0;
        virtual void setFrequency(double hz) = 0;
        virtual void setQ(double q) = 0;
        virtual void setGain(double linearGain) = 0;

        virtual void reset() = 0;
        virtual void resetVoice(int voiceIndex) = 0;
        virtual void render(int voiceIndex, FilterRenderData& r) = 0;

        int getSubTypeIndex() const noexcept { return subType; }

    private:
        const int subType;
    };

    template <class S>
    class InternalMonoBank : public InternalBankBase
    {
    public:
        InternalMonoBank() : InternalBankBase(S::filterBankType) {}

        void setSampleRate(double sr) override { filter.setSampleRate(sr); }
        void setType(int t) override { filter.setType(t); }
        void setSmoothingTime(double s) override { filter.setSmoothing(s); }
        void setFrequency(double f) override { filter.setFrequency(f); }
        void setQ(double q) override { filter.setQ(q); }
        void setGain(double g) override { filter.setGain(g); }
        void reset() override { filter.reset(); }
        void resetVoice(int) override { filter.reset(); }
        void render(int, FilterRenderData& r) override { filter.render(r); }

        MultiChannelFilter<S> filter;
    };

    template <class S>
    class InternalPolyBank : public InternalBankBase
    {
    public:
        explicit InternalPolyBank(int numVoices)
            : InternalBankBase(S::filterBankType), voiceCount(juce::jlimit(0, maxVoices, numVoices))
        {
        }

        template <typename F>
        void forEach(F&& f)
        {
            for (int i = 0; i < voiceCount; ++i)
                f(filters[i]);

            f(spare);
        }

        void setSampleRate(double sr) override { forEach([sr](auto& f) { f.setSampleRate(sr); }); }
        void setType(int t) override { forEach([t](auto& f) { f.setType(t); }); }
        void setSmoothingTime(double s) override { forEach([s](auto& f) { f.setSmoothing(s); }); }
        void setFrequency(double v) override { forEach([v](auto& f) { f.setFrequency(v); }); }
        void setQ(double v) override { forEach([v](auto& f) { f.setQ(v); }); }
        void setGain(double v) override { forEach([v](auto& f) { f.setGain(v); }); }
        void reset() override { forEach([](auto& f) { f.reset(); }); }
        void resetVoice(int v) override { get(v).reset(); }
        void render(int v, FilterRenderData& r) override { get(v).render(r); }

        /** The voice's filter; an index outside the voice count uses the spare. */
        MultiChannelFilter<S>& get(int voiceIndex) noexcept
        {
            return juce::isPositiveAndBelow(voiceIndex, voiceCount) ? filters[voiceIndex] : spare;
        }

        const int voiceCount;
        MultiChannelFilter<S> filters[maxVoices];
        MultiChannelFilter<S> spare;
    };

    explicit FilterBank(int numVoices);
    ~FilterBank();

    void setMode(int newMode);
    void setType(int newSubType, int newSubMode);
    void setSampleRate(double newSampleRate);
    void setFrequency(double newFrequency);
    void setGain(float newLinearGain);
    void setQ(double newQ);

    void reset();
    void resetVoice(int voiceIndex);

    /** Renders the record's range through the single filter (the spare of a polyphonic bank). */
    void renderMono(FilterRenderData& r);

    /** Renders the record's range through the filter of its voice index. */
    void renderVoice(FilterRenderData& r);

    juce::IIRCoefficients getCurrentCoefficients() const;

    static juce::IIRCoefficients getDisplayCoefficients(int mode, double frequency, double q, float gain,
                                                        double sampleRate);

    int getMode() const noexcept { return mode; }
    int getSubType() const noexcept { return subType; }
    int getSubMode() const noexcept { return subMode; }
    double getFrequency() const noexcept { return frequency; }
    float getGain() const noexcept { return gain; }
    double getQ() const noexcept { return q; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumVoices() const noexcept { return numVoices; }

    /** The internal bank, for inspection; only valid while the mode does not change. */
    InternalBankBase* getInternalBank() const noexcept { return internalBank.get(); }

    // Written by the effect, read by displays.
    float displayFrequency = 1.0f;
    float displayGainFactor = 1.0f;
    int displayedVoice = -1;

private:
    std::unique_ptr<InternalBankBase> createInternalBank(int subTypeIndex) const;

    mutable juce::SpinLock lock;
    int mode = numFilterModes;
    double frequency = 20000.0;
    float gain = 1.0f;
    double q = 1.0;
    double sampleRate = 44100.0;
    const int numVoices;
    int subType = noSubType;
    int subMode = -1;
    std::unique_ptr<InternalBankBase> internalBank;

    JUCE_DECLARE_NON_COPYABLE(FilterBank)
};
} // namespace mivo

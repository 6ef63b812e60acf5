#pragma once

#include "modules/effects/MdaEffectWrapper.h"
#include "toolkit/RelaxedValue.h"
#include "toolkit/dsp/SimpleDynamics.h"

namespace mivo
{
/** Feed-forward peak limiter with a hard or soft knee. */
class mdaLimiter : public MdaEffect
{
public:
    enum Parameters
    {
        Threshold = 0,
        Output,
        Release,
        Attack,
        Knee,
        numParameters
    };

    mdaLimiter();

    void process(float** inputs, float** outputs, int sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, int sampleFrames) override;

    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    void getParameterLabel(int index, char* text) const override;
    void getParameterDisplay(int index, char* text) const override;
    void getParameterName(int index, char* text) const override;
    int getNumParameters() const override { return numParameters; }
    juce::String getEffectName() const override { return "Limiter"; }

    /** The gain back at 1: a block after a reset begins as the first one did. */
    void reset() noexcept override { gain = 1.0f; }

    float getThreshCoefficient() const noexcept { return thresh; }
    float getTrim() const noexcept { return trim; }
    float getAttackCoefficient() const noexcept { return att; }
    float getReleaseCoefficient() const noexcept { return rel; }
    float getCurrentGain() const noexcept { return gain; }

    /** Whether the knee is soft: the gain then follows 1 / (1 + thresh·|a + b|) of each frame. */
    bool hasSoftKnee() const noexcept { return fParam5 > 0.5f; }

    /** The soft knee's gain after a block that ran its follower elsewhere (see softKneeLevels()). */
    void setCurrentGain(float g) noexcept { gain = g; }

    /** The soft knee in pieces, for a caller that runs its chain of gains beside other work: the
        level of each frame of a and b (from the sensitivity th) into levels, which a
        brasswire_simple::GainFollower with the attack and release coefficients turns into gains;
        then the frames scaled by trim and those gains into o1 and o2 (which may be a and b).
        The same numbers as processReplacing(). */
    static void softKneeLevels(const float* a, const float* b, int n, float th, float* levels) noexcept;

    /** softKneeLevels() of l and r times gain, which are also written into a and b (the
        algorithm's input for softKneeScale()), in one pass; a gain of 1 copies them as they are. */
    static void softKneeInput(const float* l, const float* r, float gain, float* a, float* b, int n, float th, float* levels) noexcept;
    static void softKneeScale(const float* a, const float* b, float* o1, float* o2, int n, float trim, const float* gains) noexcept;

private:
    void recalculate();

    template <bool Accumulate>
    void processInternal(float** inputs, float** outputs, int sampleFrames);

    // Set from any thread while the audio thread reads them; the block reads each once.
    RelaxedValue<float> fParam1, fParam2, fParam3, fParam4, fParam5; // threshold, output, attack, release, knee
    RelaxedValue<float> thresh, gain, att, rel, trim;
};

class MdaLimiterEffect : public MdaEffectWrapper
{
public:
    enum Attributes
    {
        Threshhold = 0,
        Output,
        Release,
        Attack,
        Knee,
        numAttributes
    };

    MdaLimiterEffect(MainController* mc, const juce::String& id);

    mdaLimiter* getLimiter() const noexcept { return static_cast<mdaLimiter*>(getAlgorithm()); }
};
} // namespace mivo

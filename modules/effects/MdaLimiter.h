#pragma once

#include "modules/effects/MdaEffectWrapper.h"
#include "toolkit/RelaxedValue.h"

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

    float getThreshCoefficient() const noexcept { return thresh; }
    float getTrim() const noexcept { return trim; }
    float getAttackCoefficient() const noexcept { return att; }
    float getReleaseCoefficient() const noexcept { return rel; }
    float getCurrentGain() const noexcept { return gain; }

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

/*
 * Turns times, levels and curve settings into the numbers behind the recursion value = coef *
 * value + base. The ahdsr_base setters keep one shared set, while the state_base methods derive a
 * voice's own set and read the shared curve, ratio and sample rate. Shared setters do not reach
 * into the voices, so a voice picks up a change when its refresh or rate methods run.
 */
#include "dsp_network/nodes/envelope/AhdsrNode.h"

namespace scriptnode::envelope::pimpl
{
namespace
{
// clean() has to run first, since a NaN passes through jlimit(); infinities also end up as 0
// rather than at a limit.
float cleanCoefficient(float c) noexcept { return juce::jlimit(0.0f, 1.0f, ahdsr_base::clean(c)); }
} // namespace

mivo::RingBufferComponentBase* ahdsr_base::AhdsrRingBufferProperties::createComponent()
{
    return scriptnode::data::RingBufferDisplays::create(PropertyObjectId);
}

void ahdsr_base::AhdsrRingBufferProperties::transformReadBuffer(juce::AudioSampleBuffer& b)
{
    auto* e = getEnvelope();

    if (e == nullptr || b.getNumChannels() == 0)
        return;

    const int n = juce::jmin(b.getNumSamples(), (int) NumDisplayValues);

    for (int i = 0; i < n; ++i)
        b.setSample(0, i, e->displayValues[(size_t) i]);
}

ahdsr_base::ahdsr_base()
{
    setAttackCurve(0.0f);
    setDecayCurve(0.0f);
}

// At 44100 Hz, 20 ms and a ratio of 1e-7, about 16.1 is spread over 882 samples, so the
// coefficient is about 0.982. A time of 0 makes the exponent minus infinity and the result 0, a
// jump in one tick.
float ahdsr_base::calculateCoefficient(float timeMs, float ratio) const noexcept
{
    return std::exp(-std::log((1.0f + ratio) / ratio) / ((float) sampleRate * 0.001f * timeMs));
}

void ahdsr_base::setHoldTime(float t) noexcept
{
    t = clean(t);
    holdTime = juce::jlimit(0.0f, 30000.0f, t);
    holdTimeSamples = (float) (sampleRate / 1000.0) * t;
}

void ahdsr_base::setDecayTime(float t) noexcept
{
    decayTime = juce::jlimit(1.0f, 30000.0f, clean(t));
    decayCoef = cleanCoefficient(calculateCoefficient(decayTime, targetRatioDR));
    // The recursion settles at base / (1 - coef), here the sustain level minus the ratio. Aiming
    // slightly below lets the decay cross the sustain level instead of creeping towards it.
    decayBase = clean((sustainLevel - targetRatioDR) * (1.0f - decayCoef));
}

void ahdsr_base::setReleaseTime(float t) noexcept
{
    releaseTime = juce::jlimit(1.0f, 30000.0f, clean(t));
    releaseCoef = cleanCoefficient(calculateCoefficient(releaseTime, targetRatioDR));
    releaseBase = clean(-targetRatioDR * (1.0f - releaseCoef));
}

void ahdsr_base::setSustainLevel(float s) noexcept
{
    sustainLevel = juce::jlimit(0.0f, 1.0f, clean(s));
    decayBase = clean((sustainLevel - targetRatioDR) * (1.0f - decayCoef));
}

void ahdsr_base::setAttackCurve(float x) noexcept
{
    x = juce::jlimit(0.0f, 1.0f, clean(x));
    attackCurve = x;

    // This ratio shapes the attack: a setting of 1 gives 100 (slow start), 0.75 gives 50, 0.25
    // gives 0.02 and 0 gives 0.01 (fast start). The middle has a fixed value because at 0.5 one
    // formula gives 0 and the other divides by 0.
    float b;

    if (x > 0.5001f)
        b = (x - 0.5f) * 2.0f * 100.0f;
    else if (x < 0.4999f)
        b = 1.0f / ((1.0f - 2.0f * x) * 100.0f);
    else
        b = 1.2f;

    attackBase = clean(b);
}

void ahdsr_base::setDecayCurve(float c) noexcept
{
    decayCurve = juce::jlimit(0.0f, 1.0f, clean(c));
    // The ratio goes first because the decay and release coefficients are computed from it.
    setTargetRatio(decayCurve * 1e-4f);
    setDecayTime(decayTime);
    setReleaseTime(releaseTime);
}

void ahdsr_base::setTargetRatio(float x) noexcept
{
    targetRatioDR = juce::jmax(1e-7f, x);
    decayBase = clean((sustainLevel - targetRatioDR) * (1.0f - decayCoef));
    releaseBase = clean(-targetRatioDR * (1.0f - releaseCoef));
}

void ahdsr_base::state_base::refreshAttackCoefficients() noexcept
{
    // Under 1 ms the attack is a single step: a coefficient of 0 drops the old value, and for
    // levels up to 1 tick() limits the resulting 1 to the level it stops at.
    if (attackTime < 1.0f)
    {
        attackCoef = 0.0f;
        attackBase = 1.0f;
        return;
    }

    const auto b = envelope->attackBase;
    const auto numSamples = (float) envelope->sampleRate * attackTime / 1000.0f;

    // A base of (almost) 1 is a straight line; the curve formula would divide 0 by 0 there.
    if (std::abs(b - 1.0f) < 1e-4f)
    {
        attackCoef = 1.0f;
        attackBase = clean(attackLevel / numSamples);
        return;
    }

    // The coefficient is above 1 for bases above 1 (curves that bend up late), so it is not
    // limited to 0..1 like the decay and release coefficients.
    attackCoef = clean(std::pow(b, 1.0f / numSamples));
    // The steps form a geometric sum that goes from 0 to attackLevel in numSamples ticks. With b =
    // 100, 441 samples and level 1, the coefficient is about 1.0105 and the base about 0.000106.
    attackBase = clean((attackCoef - 1.0f) / (b - 1.0f) * attackLevel);
}

void ahdsr_base::state_base::refreshDecayCoefficients() noexcept
{
    const auto r = envelope->targetRatioDR;
    decayCoef = cleanCoefficient(envelope->calculateCoefficient(decayTime, r));
    decayBase = clean((sustainLevel * envelope->sustainLevel - r) * (1.0f - decayCoef));
}

void ahdsr_base::state_base::refreshReleaseCoefficients() noexcept
{
    const auto r = envelope->targetRatioDR;
    releaseCoef = cleanCoefficient(envelope->calculateCoefficient(releaseTime, r));
    releaseBase = clean(-r * (1.0f - releaseCoef));
}

void ahdsr_base::state_base::setAttackRate(float x) noexcept
{
    const auto f = juce::jlimit(0.0f, 1.0f, attackTimeFactor);

    if (f == 0.0f)
    {
        attackCoef = 0.0f;
        attackBase = 1.0f;
        return;
    }

    attackTime = f == 1.0f ? x : f * x;
    refreshAttackCoefficients();
}

void ahdsr_base::state_base::setDecayRate(float x) noexcept
{
    const auto f = juce::jlimit(0.0f, 1.0f, decayTimeFactor);
    const auto s = juce::jlimit(0.0f, 1.0f, sustainLevel);

    if (f == 0.0f)
    {
        decayTime = x;
        decayCoef = 0.0f;
        decayBase = juce::jlimit(0.0f, 1.0f, s * envelope->sustainLevel);
    }
    else if (f != 1.0f)
    {
        decayTime = f * x;
        refreshDecayCoefficients();
    }
    else if (s != 1.0f)
    {
        decayTime = envelope->decayTime;
        refreshDecayCoefficients();
    }
    else
    {
        decayTime = x;
        decayCoef = envelope->decayCoef;
        decayBase = envelope->decayBase;
    }
}

void ahdsr_base::state_base::setReleaseRate(float x) noexcept
{
    const auto f = juce::jlimit(0.0f, 1.0f, releaseTimeFactor);

    if (f != 1.0f)
    {
        // A factor of 0 gives a coefficient of 0 and a slightly negative base, so the first
        // release tick falls under the end threshold.
        releaseTime = f * x;
        refreshReleaseCoefficients();
    }
    else
    {
        releaseTime = x;
        releaseCoef = envelope->releaseCoef;
        releaseBase = envelope->releaseBase;
    }
}

float ahdsr_base::state_base::getUIPosition(double elapsedMs) const noexcept
{
    if (stage == Idle)
        return -1.0f;

    if (stage == Sustain)
        return 3.0f;

    double stageTime;
    int index = stage;

    switch (stage)
    {
        case Attack:
        case Retrigger:
            stageTime = attackTime;
            index = Attack;
            break;
        case Hold: stageTime = envelope->holdTime; break;
        case Decay: stageTime = decayTime; break;
        default: stageTime = releaseTime; break;
    }

    // Half way through a 300 ms decay this gives 2 + 150 / 300 = 2.5. A stage without length stays
    // at its whole index.
    const auto fraction = stageTime != 0.0 ? elapsedMs / stageTime : 0.0;
    return (float) ((double) index + fraction);
}
} // namespace scriptnode::envelope::pimpl

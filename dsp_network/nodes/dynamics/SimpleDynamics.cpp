#include "dsp_network/nodes/dynamics/SimpleDynamics.h"

#include <algorithm>
#include <cmath>

namespace brasswire_simple
{
double gainToDb(double gain) noexcept
{
    if (!(gain > 0.0))
        return -100.0;

    // 20·log10(g) through the natural logarithm, which is cheaper per sample.
    constexpr double dbPerNeper = 8.685889638065035; // 20 / ln 10
    return std::max(dbPerNeper * std::log(gain), -100.0);
}

double dbToGain(double dB) noexcept
{
    constexpr double nepersPerDb = 0.11512925464970229; // ln 10 / 20
    return dB > -100.0 ? std::exp(dB * nepersPerDb) : 0.0;
}

namespace
{
bool isUsableRate(double sr) noexcept
{
    return sr > 0.0 && std::isfinite(sr);
}
} // namespace

//==============================================================================
EnvelopeDetector::EnvelopeDetector(double ms, double sr) noexcept
    : sampleRate(isUsableRate(sr) ? sr : 44100.0), timeConstant(ms > 0.01 ? ms : 0.01)
{
    EnvelopeDetector::updateCoefficient();
}

void EnvelopeDetector::setTimeConstant(double ms) noexcept
{
    timeConstant = ms > 0.01 ? ms : 0.01;
    updateCoefficient();
}

void EnvelopeDetector::setSampleRate(double sr) noexcept
{
    // A rate that is not positive would give a coefficient of 0 or above 1 (a diverging follower).
    if (isUsableRate(sr))
        sampleRate = sr;

    updateCoefficient();
}

void EnvelopeDetector::updateCoefficient() noexcept
{
    coefficient = std::exp(-1000.0 / (timeConstant * sampleRate));
}

void SimpleLimit::FastEnvelope::updateCoefficient() noexcept
{
    coefficient = std::pow(0.01, 1000.0 / (timeConstant * sampleRate));
}

//==============================================================================
AttRelEnvelope::AttRelEnvelope(double attackMs, double releaseMs, double sr) noexcept
    : attack(attackMs, sr), release(releaseMs, sr)
{
}

void AttRelEnvelope::setSampleRate(double sr) noexcept
{
    attack.setSampleRate(sr);
    release.setSampleRate(sr);
}

//==============================================================================
SimpleComp::SimpleComp() noexcept : AttRelEnvelope(10.0, 100.0, 44100.0) {}

void SimpleComp::setRatioSlope(double slope) noexcept
{
    ratioSlope = std::isfinite(slope) ? std::clamp(slope, 0.0, 1.0) : 1.0;
}

void SimpleComp::setRatio(double ratio) noexcept
{
    setRatioSlope(ratio >= 1.0 && std::isfinite(ratio) ? 1.0 / ratio : 1.0);
}

void SimpleComp::process(double& in1, double& in2, double key) noexcept
{
    const double keyDb = gainToDb(std::abs(key) + dcOffset);
    double over = std::max(0.0, keyDb - threshold) + dcOffset;
    track(over, envDb);
    over = envDb - dcOffset;
    const double gainReductionDb = over * (ratioSlope - 1.0);
    currentGain = dbToGain(gainReductionDb);
    in1 *= currentGain;
    in2 *= currentGain;
}

void SimpleComp::process(double& in1, double& in2) noexcept
{
    process(in1, in2, std::max(std::abs(in1), std::abs(in2)));
}

//==============================================================================
SimpleGate::SimpleGate() noexcept : AttRelEnvelope(1.0, 100.0, 44100.0) {}

void SimpleGate::setThreshold(double dB) noexcept
{
    threshold = dB;
    thresholdGain = dbToGain(dB);
}

bool SimpleGate::process(double& in1, double& in2, double key) noexcept
{
    const bool above = std::abs(key) > thresholdGain;
    track((above ? 1.0 : 0.0) + dcOffset, env);
    currentGain = env - dcOffset;
    in1 *= currentGain;
    in2 *= currentGain;
    return above;
}

bool SimpleGate::process(double& in1, double& in2) noexcept
{
    return process(in1, in2, std::max(std::abs(in1), std::abs(in2)));
}

//==============================================================================
SimpleLimit::SimpleLimit() : delayLeft(delaySize, 0.0), delayRight(delaySize, 0.0)
{
    hold = (uint32_t) std::min(std::trunc(attackEnv.getSampleRate() * 0.001), (double) maxHold);
    attackEnv.setTimeConstant(1.0);
}

void SimpleLimit::setThreshold(double dB) noexcept
{
    threshold = dB;
    thresholdGain = dbToGain(dB);
}

void SimpleLimit::setAttack(double ms) noexcept
{
    const double attackMs = ms > 0.02 ? ms : 0.02;
    const double samples = std::trunc(attackEnv.getSampleRate() * attackMs * 0.001);
    hold = (uint32_t) std::min(samples, (double) maxHold);
    attackEnv.setTimeConstant(attackMs);
}

void SimpleLimit::setSampleRate(double sr) noexcept
{
    attackEnv.setSampleRate(sr);
    releaseEnv.setSampleRate(sr);
}

void SimpleLimit::resetState() noexcept
{
    peakHold = thresholdGain;
    env = thresholdGain;
    peakTimer = 0;
    cursor = 0;
    std::fill(delayLeft.begin(), delayLeft.end(), 0.0);
    std::fill(delayRight.begin(), delayRight.end(), 0.0);
}

void SimpleLimit::process(double& in1, double& in2, double key) noexcept
{
    const double k = key > thresholdGain ? key : thresholdGain;

    if (++peakTimer >= hold || k > peakHold)
    {
        peakHold = k;
        peakTimer = 0;
    }

    if (peakHold > env)
        attackEnv.track(peakHold, env);
    else
        releaseEnv.track(peakHold, env);

    // A linear threshold of 0 (-100 dB) silences the output instead of dividing 0 by a silent envelope.
    if (thresholdGain <= 0.0)
        currentGain = 0.0;
    else
        currentGain = env > 0.0 ? thresholdGain / env : 1.0;

    // Write before reading, so that a hold of 0 means no delay (not a whole buffer of it).
    delayLeft[cursor] = in1;
    delayRight[cursor] = in2;
    const uint32_t readIndex = (cursor - hold) & mask;
    cursor = (cursor + 1) & mask;

    in1 = delayLeft[readIndex] * currentGain;
    in2 = delayRight[readIndex] * currentGain;
}

void SimpleLimit::process(double& in1, double& in2) noexcept
{
    process(in1, in2, std::max(std::abs(in1), std::abs(in2)));
}

} // namespace brasswire_simple

/*
 * Turns times, thresholds and ratios into the coefficients, linear gains and hold length that the
 * inline per-sample steps read. The setters replace unusable input with a bounded value or keep
 * the earlier one, so the steps need no checks of their own. The limiter also allocates, clears
 * and frees its delay lines here.
 */
#include "dsp_network/nodes/dynamics/SimpleDynamics.h"

#include "toolkit/buffers/FreshZeroPages.h"

#include <algorithm>
#include <cmath>

namespace brasswire_simple
{
namespace
{
bool isUsableRate(double sr) noexcept
{
    // NaN fails the comparison. An infinite rate would give a coefficient of 1, and the follower
    // would never move.
    return sr > 0.0 && std::isfinite(sr);
}
} // namespace

//==============================================================================
EnvelopeDetector::EnvelopeDetector(double ms, double sr) noexcept
    : sampleRate(isUsableRate(sr) ? sr : 44100.0), timeConstant(ms > 0.01 ? ms : 0.01)
{
    // Virtual calls do not reach a derived class during construction, so a derived detector gets
    // its own curve only at a later setter call.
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
    // After the time constant the remaining distance is 0.01: 1 ms at 44100 Hz is 44.1 steps of
    // about 0.90 each.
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
    // A ratio of 4 gives a slope of 0.25, so a level 12 dB over the threshold settles at 9 dB of
    // reduction.
    setRatioSlope(ratio >= 1.0 && std::isfinite(ratio) ? 1.0 / ratio : 1.0);
}

//==============================================================================
SimpleGate::SimpleGate() noexcept : AttRelEnvelope(1.0, 100.0, 44100.0) {}

void SimpleGate::setThreshold(double dB) noexcept
{
    threshold = dB;
    thresholdGain = dbToGain(dB);
}

//==============================================================================
namespace
{
constexpr size_t delayLineBytes = 2 * (size_t) SimpleLimit::delaySize * sizeof(double);
} // namespace

void SimpleLimit::FreeLines::operator()(double* lines) const noexcept
{
    mivo::FreshZeroPages::release(lines, delayLineBytes);
}

// All-zero bytes are 0.0.
SimpleLimit::SimpleLimit() : delayLines(static_cast<double*>(mivo::FreshZeroPages::allocate(delayLineBytes)))
{
    hold = (uint32_t) std::min(std::trunc(attackEnv.getSampleRate() * 0.001), (double) maxHold);
    // Not redundant: this replaces the base constructor's coefficient with the FastEnvelope one.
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
    // At 44100 Hz, 10 ms gives 441 samples, while 250 ms would give 11025 and is cut to 4095 to
    // fit the delay line.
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
    // With peak and envelope at the threshold, a non-zero threshold starts with a gain of 1.
    peakHold = thresholdGain;
    env = thresholdGain;
    peakTimer = 0;
    cursor = 0;
    std::fill_n(delayLines.get(), 2 * (size_t) delaySize, 0.0);
}

} // namespace brasswire_simple

/*
 * Keeps a stored intensity and a smoother that trails it, so that a change can reach the computed
 * values as a ramp. setIntensity stores and announces the new value, and getNextIntensity moves
 * the smoother on as values are computed. Until resetIntensitySmoother has set a ramp length, a
 * change jumps.
 */
#include "modules/modulators/Modulation.h"

namespace mivo
{
Modulation::Modulation(Mode m) : mode(m)
{
    // Pitch starts neutral (no transposition); every other mode at full strength.
    intensity = (m == PitchMode) ? 0.0f : 1.0f;
    smoother.setCurrentAndTargetValue(intensity);
}

Modulation::~Modulation() = default;

void Modulation::pushPlotterValues(const float* data, int startIndex, int numValues) noexcept
{
    if (plotter != nullptr)
        plotter->addValues(data, startIndex, numValues);
}

void Modulation::setMode(Mode newMode, juce::NotificationType n)
{
    mode = newMode;

    if (n != juce::dontSendNotification)
        modeBroadcaster.sendMessage(n, int(newMode));
}

void Modulation::setIntensity(float newIntensity) noexcept
{
    // A NaN or infinity would stay in the smoother and spoil later values, so the old intensity is
    // kept.
    if (! std::isfinite(newIntensity))
        return;

    intensity = newIntensity;

    if (rampLengthSamples > 0)
        smoother.setTargetValue(newIntensity);
    else
        smoother.setCurrentAndTargetValue(newIntensity);

    intensityBroadcaster.sendMessage(juce::sendNotificationAsync, newIntensity);
}

void Modulation::resetIntensitySmoother(double rate, double rampSeconds)
{
    if (rate <= 0.0)
        return;

    smoother.reset(rate, rampSeconds);
    // At 100 steps per second, 0.05 s gives 5 steps.
    rampLengthSamples = juce::roundToInt(rate * rampSeconds);
    smoother.setCurrentAndTargetValue(intensity);
}

float Modulation::getNextIntensity(int numSteps) noexcept
{
    if (numSteps > 0 && smoother.isSmoothing())
        return smoother.skip(numSteps);

    return smoother.getCurrentValue();
}
} // namespace mivo

/*
 * Runs the recurrence y = input * (1 - x) + previous * x, for one value or for a block in place.
 * Both forms continue from the same stored state, and the coefficients depend on smoothing time
 * and sample rate together.
 */
#include "toolkit/dsp/Smoother.h"

#include <cmath>

namespace mivo
{
void Smoother::setSmoothingTime(float milliseconds) noexcept
{
    const juce::SpinLock::ScopedLockType sl(lock);

    smoothingTime = milliseconds;
    active = std::isfinite(milliseconds) && milliseconds > 0.0f;

    if (active && sampleRate > 0.0f)
        updateCoefficients();
}

void Smoother::prepareToPlay(double newSampleRate) noexcept
{
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        sampleRate = (float) newSampleRate;
    }

    // The scope above has to close first: the spin lock is not re-entrant, and setSmoothingTime()
    // takes it again.
    setSmoothingTime(smoothingTime);
}

void Smoother::updateCoefficients() noexcept
{
    const float frequency = 1000.0f / smoothingTime;
    // For 10 ms the frequency is 100 Hz, so at 44100 Hz x is about 0.986 and a0 about 0.014. After
    // the smoothing time about 0.2 % of a step remains.
    x = std::exp(-6.2831855f * frequency / sampleRate);
    a0 = 1.0f - x;
    b0 = -x;
}

float Smoother::smooth(float input) noexcept
{
    const juce::SpinLock::ScopedLockType sl(lock);

    // Until a sample rate arrives there are no coefficients: pass the value through.
    if (!active || !(sampleRate > 0.0f))
        return input;

    const float y = input * a0 - prevValue * b0;
    currentValue = prevValue = y;
    return y;
}

void Smoother::smoothBuffer(float* data, int numSamples) noexcept
{
    if (!active || !(sampleRate > 0.0f))
        return;

    const float ca = a0, cb = b0;
    float p = prevValue;
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        p = data[i] * ca - p * cb;
        data[i] = p;
        p = data[i + 1] * ca - p * cb;
        data[i + 1] = p;
        p = data[i + 2] * ca - p * cb;
        data[i + 2] = p;
        p = data[i + 3] * ca - p * cb;
        data[i + 3] = p;
    }

    for (; i < numSamples; ++i)
    {
        p = data[i] * ca - p * cb;
        data[i] = p;
    }

    currentValue = prevValue = p;
}
} // namespace mivo

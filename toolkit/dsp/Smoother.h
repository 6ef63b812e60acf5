#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** One-pole low-pass that takes the zipper out of parameter changes.

    Settings may change on the message thread while the audio thread smooths, so smooth() and the
    setters share a spin lock; smoothBuffer() is for the audio thread alone and takes none.
*/
class Smoother
{
public:
    Smoother() noexcept = default;

    /** Smoothing time in milliseconds. 0 switches smoothing off; so do negative and non-finite
        times, which would give an unstable or NaN filter. Coefficients need a known sample rate. */
    void setSmoothingTime(float milliseconds) noexcept;

    void prepareToPlay(double sampleRate) noexcept;

    /** Next smoothed value (the input unchanged while smoothing is off). */
    float smooth(float input) noexcept;

    /** Sets the filter's state, so the next output starts from this value. */
    void setState(float value) noexcept
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        currentValue = prevValue = value;
    }

    /** Smooths a block in place; does nothing while smoothing is off. */
    void smoothBuffer(float* data, int numSamples) noexcept;

    bool isActive() const noexcept { return active; }
    float getSmoothingTime() const noexcept { return smoothingTime; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getCurrentValue() const noexcept { return currentValue; }
    float getPole() const noexcept { return x; }

private:
    void updateCoefficients() noexcept;

    juce::SpinLock lock;
    bool active = false;
    float sampleRate = -1.0f;
    float smoothingTime = 0.0f;
    float a0 = 0.0f;
    float b0 = 0.0f;
    float currentValue = 0.0f;
    float prevValue = 0.0f;
    float x = 0.0f;
};
} // namespace mivo

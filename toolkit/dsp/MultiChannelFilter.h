#pragma once

#include "toolkit/dsp/FilterSubTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

namespace mivo
{
/** What a caller hands to MultiChannelFilter::render(). */
struct FilterRenderData
{
    explicit FilterRenderData(juce::AudioBuffer<float>& b) noexcept : buffer(b), numSamples(b.getNumSamples()) {}

    juce::AudioBuffer<float>& buffer;
    int voiceIndex = -1;
    int startSample = 0;
    int numSamples = 0;
    double freqModValue = 1.0;  ///< frequency multiplier on the normalised range
    double bipolarDelta = 0.0;  ///< offset added to the normalised frequency
    double gainModValue = 1.0;
    double qModValue = 1.0;
};

/** The filter engine: smoothing, limits, modulation and update policy around one filter subtype.

    One object per voice; up to 16 channels share one set of coefficients. Setters only store
    targets and start ramps; coefficients are recomputed by the audio thread at the next update
    when a stepped value changed (once per block, or once per 64 frames).
*/
template <class SubType>
class MultiChannelFilter
{
public:
    static constexpr double minFrequency = 20.0;
    static constexpr double maxFrequency = 20000.0;
    static constexpr double minQ = 0.3;
    static constexpr double maxQ = 9.999;
    static constexpr double minGain = -18.0;
    static constexpr double maxGain = 18.0;
    static constexpr int framesPerUpdate = 64;

    /** The highest frequency handed to the coefficient designs, as a fraction of the sample rate:
        20 kHz is above Nyquist at rates below 40 kHz, where the designs turn unstable. */
    static constexpr double nyquistLimit = 0.49;

    MultiChannelFilter() noexcept
    {
        frequency.setCurrentAndTargetValue(targetFrequency);
        q.setCurrentAndTargetValue(targetQ);
        gain.setCurrentAndTargetValue(targetGain);
        setStepCount();
    }

    static juce::Identifier getFilterType() { return SubType::staticNodeId(); }
    static juce::StringArray getModes() { return SubType::getModes(); }

    void setSampleRate(double newSampleRate) noexcept
    {
        // A rate that is not positive would make every design divide by zero: keep the last one.
        if (newSampleRate > 0.0 && std::isfinite(newSampleRate))
            sampleRate = newSampleRate;

        setStepCount();
        frequency.setCurrentAndTargetValue(targetFrequency);
        q.setCurrentAndTargetValue(targetQ);
        gain.setCurrentAndTargetValue(targetGain);
        subType.reset(numChannels);
        dirty = true;
    }

    void setSmoothing(double seconds) noexcept
    {
        smoothingTime = seconds;

        if (sampleRate > 0.0)
            setSampleRate(sampleRate);
    }

    void setFrequency(double newFrequency) noexcept
    {
        targetFrequency = limitNaN(newFrequency, minFrequency, maxFrequency);
        frequency.setTargetValue(targetFrequency);
    }

    void setQ(double newQ) noexcept
    {
        targetQ = limitNaN(newQ, minQ, maxQ);
        q.setTargetValue(targetQ);
    }

    /** Takes a linear gain factor (callers convert decibels first). */
    void setGain(double newGain) noexcept
    {
        targetGain = limitNaN(newGain, minGain, maxGain);
        gain.setTargetValue(targetGain);
    }

    void setType(int newMode) noexcept
    {
        if (newMode == mode)
            return;

        mode = newMode;
        subType.setType(newMode);
        dirty = true;
    }

    void reset() noexcept
    {
        jumpRamps();
        subType.reset(numChannels);
    }

    void resetForChannels(int channelCount) noexcept
    {
        numChannels = juce::jlimit(0, maxFilterChannels, channelCount);
        jumpRamps();
        subType.reset(numChannels);
        dirty = true;
    }

    /** Frame path: one ramp step, no modulation. */
    void updateCoefficients() noexcept
    {
        const double f = frequency.getNextValue();
        const double g = gain.getNextValue();
        const double r = q.getNextValue();
        applyValues(f, r, g);
    }

    /** Block path: one ramp step with the modulation of the render data. */
    void updateCoefficients(const FilterRenderData& data) noexcept
    {
        constexpr double inverseRange = 1.0 / 19980.0;
        const double s = frequency.getNextValue();
        const double n = (s - minFrequency) * inverseRange;
        const double f = ((n + data.bipolarDelta) * data.freqModValue) * 19980.0 + minFrequency;
        const double g = gain.getNextValue() * data.gainModValue;
        const double r = q.getNextValue() * data.qModValue;
        applyValues(f, r, g);
    }

    void render(FilterRenderData& data) noexcept
    {
        updateCoefficients(data);

        // Channels beyond the 16 with state pass unchanged (the subtypes process at most 16).
        const int bufferChannels = juce::jmin(maxFilterChannels, data.buffer.getNumChannels());

        if (bufferChannels != numChannels)
            resetForChannels(bufferChannels);

        const int start = juce::jlimit(0, data.buffer.getNumSamples(), data.startSample);
        const int num = juce::jlimit(0, data.buffer.getNumSamples() - start, data.numSamples);
        subType.processSamples(data.buffer, start, num);
    }

    void processFrame(float* frame, int channelCount) noexcept
    {
        const int old = frameCounter--;

        if (old <= 1)
        {
            frameCounter = framesPerUpdate;
            updateCoefficients();
        }

        subType.processFrame(frame, channelCount);
    }

    /** Coefficients for a filter graph, from the targets (neither ramps nor modulation show). */
    juce::IIRCoefficients getApproximateCoefficients() const noexcept
    {
        int design = -1;

        if (mode >= 0 && mode < (int) SubType::displayList.size())
            design = SubType::displayList[(size_t) mode];

        const double f = juce::jmin(targetFrequency, getHighestFrequency());
        const double r = targetQ;
        const auto g = (float) targetGain;
        constexpr double butterworthQ = 0.7071067811865475;

        switch (design)
        {
        case FilterDisplayDesign::LowPassQ:  return BiquadDesign::lowPass(sampleRate, f, r);
        case FilterDisplayDesign::HighPassQ: return BiquadDesign::highPass(sampleRate, f, r);
        case FilterDisplayDesign::BandPass:  return BiquadDesign::bandPass(sampleRate, f, butterworthQ);
        case FilterDisplayDesign::Peak:      return BiquadDesign::peak(sampleRate, f, r, g);
        case FilterDisplayDesign::LowShelf:  return BiquadDesign::lowShelf(sampleRate, f, r, g);
        case FilterDisplayDesign::HighShelf: return BiquadDesign::highShelf(sampleRate, f, r, g);
        case FilterDisplayDesign::AllPass:   return BiquadDesign::allPass(sampleRate, f, r);
        default:                             return BiquadDesign::lowPass(sampleRate, f, butterworthQ);
        }
    }

    /** The top of the frequency range at the present sample rate. */
    double getHighestFrequency() const noexcept { return juce::jmin(maxFrequency, sampleRate * nyquistLimit); }

    double getSampleRate() const noexcept { return sampleRate; }
    double getSmoothingTime() const noexcept { return smoothingTime; }
    int getMode() const noexcept { return mode; }
    int getNumChannels() const noexcept { return numChannels; }
    int getRampLengthInSteps() const noexcept { return rampSteps; }
    double getCurrentFrequency() const noexcept { return currentFrequency; }
    double getCurrentQ() const noexcept { return currentQ; }
    double getCurrentGain() const noexcept { return currentGain; }
    double getTargetFrequency() const noexcept { return targetFrequency; }
    double getTargetQ() const noexcept { return targetQ; }
    double getTargetGain() const noexcept { return targetGain; }
    bool isDirty() const noexcept { return dirty; }

    SubType& getSubType() noexcept { return subType; }
    const SubType& getSubType() const noexcept { return subType; }

private:
    static double limitNaN(double v, double lo, double hi) noexcept
    {
        // A NaN would pass jlimit unchanged and poison every coefficient; treat it as the lower limit.
        return v == v ? juce::jlimit(lo, hi, v) : lo;
    }

    void applyValues(double f, double r, double g) noexcept
    {
        const double top = getHighestFrequency();
        f = limitNaN(f, juce::jmin(minFrequency, top), top);
        r = limitNaN(r, minQ, maxQ);

        dirty |= (f != currentFrequency) | (g != currentGain) | (r != currentQ);
        currentFrequency = f;
        currentGain = g;
        currentQ = r;

        if (dirty)
        {
            subType.updateCoefficients(sampleRate, f, r, g);
            dirty = false;
        }
    }

    void setStepCount() noexcept
    {
        const double steps = std::floor(sampleRate * (1.0 / 64.0) * smoothingTime);
        rampSteps = steps > 0.0 ? (int) juce::jmin(steps, (double) std::numeric_limits<int>::max()) : 0;
        frequency.reset(rampSteps);
        q.reset(rampSteps);
        gain.reset(rampSteps);
    }

    void jumpRamps() noexcept
    {
        frequency.setCurrentAndTargetValue(targetFrequency);
        q.setCurrentAndTargetValue(targetQ);
        gain.setCurrentAndTargetValue(targetGain);
    }

    SubType subType;
    bool dirty = false;
    double smoothingTime = 0.03;
    double sampleRate = 44100.0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> frequency, q, gain;
    double currentFrequency = 1000.0;
    double currentGain = 1.0;
    double currentQ = 1.0;
    double targetFrequency = 1000.0;
    double targetQ = 1.0;
    double targetGain = 1.0;
    int frameCounter = 0;
    int mode = -1;
    int numChannels = 2;
    int rampSteps = 0;
};

} // namespace mivo

#include "scripting/dsp/modules/PeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace mivo::ScriptingDsp
{
namespace
{
const char* const meterParameterNames[] = { "EnablePeak",   "EnableRMS",     "StereoMode",   "PeakDecayFactor", "RMSDecayFactor",
                                            "PeakLevelLeft", "PeakLevelRight", "RMSLevelLeft", "RMSLevelRight" };

/** The decay factors are given for blocks of 512 samples at 44.1 kHz. */
constexpr double referenceBlockDuration = 512.0 / 44100.0;

float follow(float level, float measured, float multiplier) noexcept
{
    return measured > level ? measured : juce::jmax(measured, level * multiplier);
}

float decayFactor(float value) noexcept
{
    return value > 0.0f ? juce::jmin(value, 1.0f) : 0.0f;
}

float absoluteMaximum(const float* data, int numSamples) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax(data, numSamples);
    return juce::jmax(-range.getStart(), range.getEnd());
}

float rootMeanSquare(const float* data, int numSamples) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) data[i] * (double) data[i];

    return (float) std::sqrt(sum / numSamples);
}
} // namespace

PeakMeter::PeakMeter() : NamedModule(meterParameterNames, numParameters) {}

void PeakMeter::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    if (samplesPerBlock != 0 && sampleRate > 0.0)
        blockDuration = samplesPerBlock / sampleRate;

    updateMultipliers();
}

void PeakMeter::updateMultipliers() noexcept
{
    if (blockDuration <= 0.0)
        return;

    const double e = blockDuration / referenceBlockDuration;
    peakMultiplier = (float) std::pow((double) peakDecay, e);
    rmsMultiplier = (float) std::pow((double) rmsDecay, e);
}

float PeakMeter::getParameter(int index) const
{
    switch (index)
    {
        case EnablePeak: return peakEnabled ? 1.0f : 0.0f;
        case EnableRMS: return rmsEnabled ? 1.0f : 0.0f;
        case StereoMode: return stereo ? 1.0f : 0.0f;
        case PeakDecayFactor: return peakDecay;
        case RMSDecayFactor: return rmsDecay;
        case PeakLevelLeft: return peak[0];
        case PeakLevelRight: return peak[1];
        case RMSLevelLeft: return rms[0];
        case RMSLevelRight: return rms[1];
        default: return 0.0f;
    }
}

void PeakMeter::setParameter(int index, float newValue)
{
    switch (index)
    {
        case EnablePeak:
            peakEnabled = isOn(newValue);
            peak[0] = peak[1] = 0.0f;
            break;
        case EnableRMS:
            rmsEnabled = isOn(newValue);
            rms[0] = rms[1] = 0.0f;
            break;
        case StereoMode: stereo = isOn(newValue); break;
        case PeakDecayFactor:
            peakDecay = decayFactor(newValue);
            updateMultipliers();
            break;
        case RMSDecayFactor:
            rmsDecay = decayFactor(newValue);
            updateMultipliers();
            break;
        default: break;
    }
}

void PeakMeter::processBlock(float** data, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    const int numMeasured = stereo && numChannels == 2 ? 2 : 1;

    if (peakEnabled)
        for (int c = 0; c < numMeasured; ++c)
            peak[c] = follow(peak[c], absoluteMaximum(data[c], numSamples), peakMultiplier);

    if (rmsEnabled)
        for (int c = 0; c < numMeasured; ++c)
            rms[c] = follow(rms[c], rootMeanSquare(data[c], numSamples), rmsMultiplier);
}
} // namespace mivo::ScriptingDsp

#include "scripting/dsp/modules/StereoWidener.h"

#include <cmath>

namespace mivo::ScriptingDsp
{
namespace
{
const char* const widenerParameterNames[] = { "Width", "PseudoStereoAmount" };

// Per stage (left, right): the share of the amount in the base coefficient, and the modulation's
// angular speed in radians per second.
constexpr float baseShares[StereoWidener::numStages][2] = { { 0.4f, 0.87f }, { 0.93f, 0.83f }, { 0.23f, 0.7f } };
constexpr double modulationSpeeds[StereoWidener::numStages][2] = { { 0.84, 0.53 }, { 0.74, 0.33 }, { 0.24, 0.07 } };
constexpr float depthShare = 0.013f;

bool containsNaN(const float* data, int numSamples) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax(data, numSamples);
    return std::isnan(range.getStart()) || std::isnan(range.getEnd());
}
} // namespace

StereoWidener::StereoWidener() : NamedModule(widenerParameterNames, numParameters)
{
    for (auto& s : stages)
        s.setParameter(Allpass::SmoothingTime, 20.0f);
}

void StereoWidener::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;

    for (auto& s : stages)
        s.prepareToPlay(newSampleRate, samplesPerBlock);

    encoder.prepareToPlay(newSampleRate, samplesPerBlock);
}

float StereoWidener::getParameter(int index) const
{
    switch (index)
    {
        case Width: return width;
        case PseudoStereoAmount: return amount;
        default: return 0.0f;
    }
}

void StereoWidener::setParameter(int index, float newValue)
{
    if (index == Width)
    {
        width = newValue;
        encoder.setParameter(0, newValue);
    }
    else if (index == PseudoStereoAmount)
    {
        amount = newValue > 0.0f ? juce::jmin(newValue, 1.0f) : 0.0f;

        for (int s = 0; s < numStages; ++s)
            for (int c = 0; c < 2; ++c)
                baseCoefficients[s][c] = baseShares[s][c] * amount;

        depth = depthShare * amount;
    }
}

void StereoWidener::processBlock(float** data, int numChannels, int numSamples)
{
    if (numChannels != 2 || numSamples < 1)
        return;

    for (int c = 0; c < 2; ++c)
        if (containsNaN(data[c], numSamples))
            juce::FloatVectorOperations::clear(data[c], numSamples);

    if (sampleRate > 0.0)
        time += numSamples / sampleRate;

    for (int s = 0; s < numStages; ++s)
        for (int c = 0; c < 2; ++c)
            stages[s].setParameter(c, (float) std::sin(modulationSpeeds[s][c] * time) * depth + baseCoefficients[s][c]);

    for (auto& s : stages)
        s.processBlock(data, numChannels, numSamples);

    encoder.processBlock(data, numChannels, numSamples);
}
} // namespace mivo::ScriptingDsp

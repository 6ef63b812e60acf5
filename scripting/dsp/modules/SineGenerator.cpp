#include "scripting/dsp/modules/SineGenerator.h"

#include <cmath>

namespace mivo::ScriptingDsp
{
namespace
{
const char* const sineParameterNames[] = { "ResetPhase", "Frequency", "Phase", "Amplitude", "GlideTime" };

int rampSamples(double seconds, double sampleRate) noexcept
{
    const double n = std::floor(seconds * sampleRate);
    return n > 0.0 ? (int) juce::jmin(n, (double) std::numeric_limits<int>::max()) : 0;
}
} // namespace

SineGenerator::SineGenerator() : NamedModule(sineParameterNames, numParameters)
{
    amplitude.setCurrentAndTargetValue(1.0f);
}

int SineGenerator::getAmplitudeRampLength(double sampleRate) noexcept
{
    // The single-precision 0.02 is slightly below 0.02: 881, not 882, samples at 44.1 kHz.
    return rampSamples((double) 0.02f, sampleRate);
}

double SineGenerator::getIncrementFor(double f) const noexcept
{
    return juce::MathConstants<double>::twoPi * f / sampleRate;
}

void SineGenerator::prepareToPlay(double newSampleRate, int)
{
    sampleRate = newSampleRate;
    amplitude.reset(getAmplitudeRampLength(sampleRate));
    increment.reset(rampSamples(glideTime, sampleRate));
    increment.setCurrentAndTargetValue(getIncrementFor(frequency));
}

void SineGenerator::setParameter(int index, float newValue)
{
    switch (index)
    {
        case ResetPhase: phase = 0.0; break;
        case Frequency:
            frequency = newValue;

            if (sampleRate > 0.0 && getIncrementFor(frequency) != increment.getTargetValue())
                increment.setTargetValue(getIncrementFor(frequency));

            break;
        case Phase: phaseOffset = newValue; break;
        case Amplitude: amplitude.setTargetValue(newValue); break;
        case GlideTime:
            glideTime = newValue;

            if (sampleRate > 0.0)
                increment.reset(rampSamples(glideTime, sampleRate));

            break;
        default: break;
    }
}

void SineGenerator::processBlock(float** data, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    auto* out = data[0];
    double p = phase;
    const double offset = phaseOffset;

    if (amplitude.isSmoothing() || increment.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float a = amplitude.getNextValue();
            out[i] += (float) std::sin(p + offset) * a;
            p += increment.getNextValue();
        }
    }
    else
    {
        const float a = amplitude.getTargetValue();
        const double step = increment.getTargetValue();

        for (int i = 0; i < numSamples; ++i)
        {
            out[i] += (float) std::sin(p + offset) * a;
            p += step;
        }
    }

    phase = p;

    if (numChannels == 2)
        juce::FloatVectorOperations::copy(data[1], data[0], numSamples);
}
} // namespace mivo::ScriptingDsp

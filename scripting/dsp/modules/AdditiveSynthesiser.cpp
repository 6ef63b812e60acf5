#include "scripting/dsp/modules/AdditiveSynthesiser.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace mivo::ScriptingDsp
{
float AdditiveSynthesiser::getParameter(int index) const
{
    return juce::isPositiveAndBelow(index, numHarmonics) ? targets[index] : 0.0f;
}

void AdditiveSynthesiser::setParameter(int index, float newValue)
{
    if (juce::isPositiveAndBelow(index, numHarmonics))
        targets[index] = newValue;
}

void AdditiveSynthesiser::processBlock(float** data, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    auto* out = data[0];
    double p = phase;

    // Locals: the output cannot alias them, so they stay in registers.
    float g[numHarmonics], t[numHarmonics];

    for (int k = 0; k < numHarmonics; ++k)
    {
        g[k] = gains[k];
        t[k] = targets[k];
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;

        for (int k = 0; k < numHarmonics; ++k)
        {
            g[k] = 0.999f * g[k] + 0.001f * t[k];
            sum += std::sin((float) ((k + 1) * p)) * g[k];
        }

        out[i] = sum;
        p += phaseIncrement;
    }

    phase = p;

    for (int k = 0; k < numHarmonics; ++k)
        gains[k] = g[k];

    if (numChannels == 2)
        juce::FloatVectorOperations::copy(data[1], data[0], numSamples);
}
} // namespace mivo::ScriptingDsp

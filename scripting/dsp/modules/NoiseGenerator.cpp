#include "scripting/dsp/modules/NoiseGenerator.h"

#include <cmath>

namespace mivo::ScriptingDsp
{
namespace
{
const char* const noiseParameterNames[] = { "Gain" };
}

NoiseGenerator::NoiseGenerator() : NamedModule(noiseParameterNames, 1)
{
    gain.setCurrentAndTargetValue(1.0f);
}

int NoiseGenerator::getGainRampLength(double sampleRate) noexcept
{
    const double n = std::floor((double) 0.2f * sampleRate);
    return n > 0.0 ? (int) juce::jmin(n, 1.0e9) : 0;
}

void NoiseGenerator::prepareToPlay(double sampleRate, int)
{
    gain.reset(getGainRampLength(sampleRate));
}

void NoiseGenerator::processBlock(float** data, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    if (numChannels == 2)
    {
        auto* l = data[0];
        auto* r = data[1];

        for (int i = 0; i < numSamples; ++i)
        {
            const float n = (2.0f * random.nextFloat() - 1.0f) * gain.getNextValue();
            l[i] += n;
            r[i] += n;
        }

        return;
    }

    auto* out = data[0];

    for (int i = 0; i < numSamples; ++i)
        out[i] = (2.0f * random.nextFloat() - 1.0f) * gain.getNextValue();
}
} // namespace mivo::ScriptingDsp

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

    if (gain.isSmoothing())
        process(data, numChannels, numSamples, [this] { return gain.getNextValue(); });
    else
        process(data, numChannels, numSamples, [g = gain.getTargetValue()] { return g; });
}
} // namespace mivo::ScriptingDsp

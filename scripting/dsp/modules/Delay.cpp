#include "scripting/dsp/modules/Delay.h"

namespace mivo::ScriptingDsp
{
int Delay::toDelaySamples(float value) noexcept
{
    if (!(value > 0.0f))
        return 0;

    return value >= (float) Line::maxDelay ? Line::maxDelay : (int) value;
}

void Delay::prepareToPlay(double sampleRate, int)
{
    for (auto& l : lines)
        l.setSampleRate(sampleRate);
}

void Delay::setParameter(int, float newValue)
{
    delay = newValue;

    for (auto& l : lines)
        l.setDelayTimeSamples(toDelaySamples(newValue));
}

void Delay::processBlock(float** data, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    lines[0].processBlock(data[0], numSamples);

    if (numChannels == 2)
        lines[1].processBlock(data[1], numSamples);
}
} // namespace mivo::ScriptingDsp

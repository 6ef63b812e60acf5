#include "scripting/dsp/modules/Delay.h"

#include "scripting/dsp/modules/ChannelRules.h"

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
    {
        l.setSampleRate(sampleRate);
        l.prepareStorage();
    }
}

void Delay::setParameter(int, float newValue)
{
    delay = newValue;

    for (auto& l : lines)
        l.setDelayTimeSamples(toDelaySamples(newValue));
}

void Delay::processBlock(float** data, int numChannels, int numSamples)
{
    forOneOrTwoChannels(data, numChannels, numSamples, [this, numSamples](int c, float* d) { lines[c].processBlock(d, numSamples); });
}
} // namespace mivo::ScriptingDsp

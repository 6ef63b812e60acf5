#include "scripting/dsp/modules/SignalSmoother.h"

namespace mivo::ScriptingDsp
{
void SignalSmoother::prepareToPlay(double sampleRate, int)
{
    for (auto& s : smoothers)
        s.prepareToPlay(sampleRate);
}

void SignalSmoother::setParameter(int, float newValue)
{
    smoothingTime = newValue;

    for (auto& s : smoothers)
        s.setSmoothingTime(newValue);
}

void SignalSmoother::processBlock(float** data, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    smoothers[0].smoothBuffer(data[0], numSamples);

    if (numChannels == 2)
        smoothers[1].smoothBuffer(data[1], numSamples);
}
} // namespace mivo::ScriptingDsp

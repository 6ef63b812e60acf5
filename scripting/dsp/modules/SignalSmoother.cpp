#include "scripting/dsp/modules/SignalSmoother.h"

#include "scripting/dsp/modules/ChannelRules.h"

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
    forOneOrTwoChannels(data, numChannels, numSamples, [this, numSamples](int c, float* d) { smoothers[c].smoothBuffer(d, numSamples); });
}
} // namespace mivo::ScriptingDsp

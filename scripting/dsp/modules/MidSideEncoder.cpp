#include "scripting/dsp/modules/MidSideEncoder.h"

namespace mivo::ScriptingDsp
{
namespace
{
const char* const encoderParameterNames[] = { "Width" };
}

MidSideEncoder::MidSideEncoder() : NamedModule(encoderParameterNames, 1) {}

void MidSideEncoder::setParameter(int index, float newValue)
{
    if (index == 0)
        width = newValue;
}

void MidSideEncoder::processBlock(float** data, int numChannels, int numSamples)
{
    if (numChannels != 2)
        return;

    auto* l = data[0];
    auto* r = data[1];
    const float w = width;

    for (int i = 0; i < numSamples; ++i)
        processSample(l[i], r[i], w);
}
} // namespace mivo::ScriptingDsp

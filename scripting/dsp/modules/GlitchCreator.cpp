#include "scripting/dsp/modules/GlitchCreator.h"

#include <cmath>
#include <limits>

namespace mivo::ScriptingDsp
{
namespace
{
const char* const glitchParameterNames[] = { "EnableGlitches", "SlowParameter" };
constexpr float glitchThreshold = 0.992f;
} // namespace

GlitchCreator::GlitchCreator() : NamedModule(glitchParameterNames, numParameters) {}

void GlitchCreator::setParameter(int index, float newValue)
{
    if (index == EnableGlitches)
        enabled = isOn(newValue);
    else
        runWorkload();
}

void GlitchCreator::runWorkload() noexcept
{
    for (int pass = 0; pass < numWorkloadPasses; ++pass)
        for (auto& v : table)
            v = std::sin(v + 2.0f) * random.nextFloat();
}

int GlitchCreator::damageChannel(float* channel, int numSamples, float r1, float r2, float r3, float r4) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();

    if (r1 > glitchThreshold)
    {
        for (int i = 0; i < numSamples; ++i)
            channel[i] = (2.0f * random.nextFloat() - 1.0f) * largest;

        return 1;
    }

    if (r2 > glitchThreshold)
    {
        channel[0] = (2.0f * random.nextFloat() - 1.0f) * largest;
        return 2;
    }

    if (r3 > glitchThreshold)
    {
        channel[0] = std::numeric_limits<float>::infinity();
        return 3;
    }

    if (r4 > glitchThreshold)
    {
        channel[0] = std::numeric_limits<float>::quiet_NaN();
        return 4;
    }

    return 0;
}

void GlitchCreator::processBlock(float** data, int numChannels, int numSamples)
{
    if (!enabled || numChannels < 1 || numSamples < 1)
        return;

    for (int c = 0; c < (numChannels == 2 ? 2 : 1); ++c)
    {
        const float r1 = random.nextFloat();
        const float r2 = random.nextFloat();
        const float r3 = random.nextFloat();
        const float r4 = random.nextFloat();
        damageChannel(data[c], numSamples, r1, r2, r3, r4);
    }
}
} // namespace mivo::ScriptingDsp

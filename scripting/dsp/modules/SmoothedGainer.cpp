#include "scripting/dsp/modules/SmoothedGainer.h"

namespace mivo::ScriptingDsp
{
namespace
{
const char* const gainerParameterNames[] = { "Gain", "SmoothingTime", "FastMode", "TargetValue" };

/** Multiplies each sample of the channels by the gain step produces. */
template <int NumChannels, typename Step>
void applyGain(float** data, int numSamples, Step&& step) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = step();

        for (int c = 0; c < NumChannels; ++c)
            data[c][i] *= g;
    }
}
} // namespace

SmoothedGainer::SmoothedGainer() : NamedModule(gainerParameterNames, numParameters)
{
    smoother.setState(1.0f);
}

void SmoothedGainer::prepareToPlay(double sampleRate, int)
{
    smoother.prepareToPlay(sampleRate);
    smoother.setSmoothingTime(smoothingTime);
}

float SmoothedGainer::getParameter(int index) const
{
    switch (index)
    {
        case Gain: return gain;
        case SmoothingTime: return smoothingTime;
        case FastMode: return fastMode ? 1.0f : 0.0f;
        case TargetValue: return smoother.getCurrentValue();
        default: return -1.0f;
    }
}

void SmoothedGainer::setParameter(int index, float newValue)
{
    switch (index)
    {
        case Gain: gain = newValue; break;
        case SmoothingTime:
            smoothingTime = newValue;
            smoother.setSmoothingTime(newValue);
            break;
        case FastMode: fastMode = isOn(newValue); break;
        case TargetValue: smoother.setState(newValue); break;
        default: break;
    }
}

void SmoothedGainer::processBlock(float** data, int numChannels, int numSamples)
{
    if ((numChannels != 1 && numChannels != 2) || numSamples < 1)
        return;

    if (fastMode)
    {
        const float target = gain * fastInput;
        float g = fastGain;
        const auto step = [&g, target] { return g = fastFeedback * g + target; };

        if (numChannels == 2)
            applyGain<2>(data, numSamples, step);
        else
            applyGain<1>(data, numSamples, step);

        fastGain = g;
        return;
    }

    const float target = gain;
    const bool smoothing = smoother.isActive();
    const auto step = [this, target, smoothing] { return smoothing ? smoother.smooth(target) : target; };

    if (numChannels == 2)
        applyGain<2>(data, numSamples, step);
    else
        applyGain<1>(data, numSamples, step);
}
} // namespace mivo::ScriptingDsp

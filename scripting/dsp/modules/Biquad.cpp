#include "scripting/dsp/modules/Biquad.h"

#include "scripting/dsp/modules/ChannelRules.h"

#include <cmath>

namespace mivo::ScriptingDsp
{
namespace
{
const char* const biquadParameterNames[] = { "Frequency", "Q", "Gain", "Mode" };
}

// An unknown first mode hands on these: a filter that passes the signal, never silence.
Biquad::Biquad() : NamedModule(biquadParameterNames, numParameters), coefficients(1.0, 0.0, 0.0, 1.0, 0.0, 0.0) {}

juce::IIRCoefficients Biquad::makeCoefficients(int mode, double sampleRate, double frequency, double q, double gain,
                                               const juce::IIRCoefficients& previous)
{
    const double f = juce::jlimit(minimumFrequency, sampleRate * maximumFrequencyRatio, frequency);
    const double safeQ = juce::jmax(minimumQ, q);
    const double safeGain = juce::jmax(minimumGain, gain);

    switch (mode)
    {
        case LowPass: return juce::IIRCoefficients::makeLowPass(sampleRate, f);
        case HighPass: return juce::IIRCoefficients::makeHighPass(sampleRate, f);
        case LowShelf: return juce::IIRCoefficients::makeLowShelf(sampleRate, f, safeQ, (float) safeGain);
        case HighShelf: return juce::IIRCoefficients::makeHighShelf(sampleRate, f, safeQ, (float) safeGain);
        case Peak: return juce::IIRCoefficients::makePeakFilter(sampleRate, f, safeQ, (float) safeGain);
        default: return previous;
    }
}

void Biquad::prepareToPlay(double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto& f : filters)
        f.reset();
}

float Biquad::getParameter(int index) const
{
    switch (index)
    {
        case Frequency: return (float) frequency;
        case Q: return (float) q;
        case Gain: return (float) gain;
        case Mode: return (float) mode;
        default: return -1.0f;
    }
}

void Biquad::setParameter(int index, float newValue)
{
    if (!std::isfinite(newValue) || !juce::isPositiveAndBelow(index, (int) numParameters))
        return;

    switch (index)
    {
        case Frequency: frequency = newValue; break;
        case Q: q = newValue; break;
        case Gain: gain = newValue; break;
        case Mode: mode = juce::jlimit(-1000, 1000, (int) newValue); break;
        default: break;
    }

    coefficients = makeCoefficients(mode, sampleRate, frequency, q, gain, coefficients);

    for (auto& f : filters)
        f.setCoefficients(coefficients);
}

void Biquad::processBlock(float** data, int numChannels, int numSamples)
{
    forOneOrTwoChannels(data, numChannels, numSamples, [this, numSamples](int c, float* d) { filters[c].processSamples(d, numSamples); });
}
} // namespace mivo::ScriptingDsp

/*
 * Runs a block through the active one-pole stages in series, using the filter state that the
 * current voice index selects. The caller prepares the filter and sets the voice index before it
 * resets or processes.
 */
#include "sampler/sound/SamplerEnvelopeFilter.h"

namespace mivo
{
SamplerEnvelopeFilter::SamplerEnvelopeFilter()
{
    for (auto& stage : stages)
    {
        stage = std::make_unique<Stage>();

        for (auto& state : *stage)
        {
            state.setType (0);
            // Gives each state valid coefficients before the first block; process() replaces them
            // with the real rate and cutoff.
            state.updateCoefficients (44100.0, maxFrequency, 1.0, 1.0);
        }
    }
}

void SamplerEnvelopeFilter::prepare (double newSampleRate, int, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = juce::jlimit (1, maxFilterChannels, newNumChannels);
}

int SamplerEnvelopeFilter::getStateIndex() const noexcept
{
    const int v = voiceIndex.load();
    return juce::isPositiveAndBelow (v, numVoiceStates) ? v : 0;
}

void SamplerEnvelopeFilter::reset()
{
    const int v = voiceIndex.load();

    // Covers inactive stages too, so a stage switched on later does not start with old history.
    for (auto& stage : stages)
    {
        if (juce::isPositiveAndBelow (v, numVoiceStates))
            (*stage)[(size_t) v].reset (numChannels);
        else
            for (auto& state : *stage)
                state.reset (numChannels);
    }
}

void SamplerEnvelopeFilter::process (double cutoff, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (! isPrepared() || ! juce::isPositiveAndBelow (startSample, buffer.getNumSamples()))
        return;

    const int available = buffer.getNumSamples() - startSample;
    // With 512 samples and a start of 400, a request for 200 is cut to 112.
    numSamples = numSamples <= 0 ? available : juce::jmin (numSamples, available);

    // A cutoff that is not finite opens the filter fully instead of spoiling the coefficients.
    const double frequency = std::isfinite (cutoff) ? juce::jlimit (minFrequency, maxFrequency, cutoff) : maxFrequency;
    const auto index = (size_t) getStateIndex();

    for (int s = 0; s < numActiveStages; ++s)
    {
        auto& state = (*stages[(size_t) s])[index];
        state.updateCoefficients (sampleRate, frequency, 1.0, 1.0);
        state.processSamples (buffer, startSample, numSamples);
    }
}
} // namespace mivo

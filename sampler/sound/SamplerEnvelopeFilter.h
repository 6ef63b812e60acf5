#pragma once

#include "toolkit/dsp/FilterSubTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace mivo
{
/** The low-pass that a zone's low-pass envelope drives: up to five one-pole stages in series,
    with one filter state per voice so that voices of different zones never share history.
    All states are made at construction; processing allocates nothing. */
class SamplerEnvelopeFilter
{
public:
    static constexpr int maxStages = 5;
    static constexpr int numVoiceStates = 256;
    static constexpr double minFrequency = 20.0;
    static constexpr double maxFrequency = 20000.0;

    SamplerEnvelopeFilter();

    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Clears the history of the current voice's states, or of all of them when no voice is set. */
    void reset();

    /** Filters [startSample, startSample + numSamples) in place with the current voice's states;
        numSamples 0 means the rest of the buffer. Does nothing until prepared. */
    void process (double cutoff, juce::AudioSampleBuffer& buffer, int startSample, int numSamples);

    /** -1: no voice (reset clears every state, processing uses the first). */
    void setVoiceIndex (int index) noexcept { voiceIndex.store (index); }
    int getVoiceIndex() const noexcept { return voiceIndex.load(); }

    void setNumActiveStages (int n) noexcept { numActiveStages = juce::jlimit (1, maxStages, n); }
    int getNumActiveStages() const noexcept { return numActiveStages; }

    bool isPrepared() const noexcept { return sampleRate > 0.0; }

private:
    using Stage = std::array<SimpleOnePoleSubType, numVoiceStates>;

    int getStateIndex() const noexcept;

    double sampleRate = 0.0;
    int numChannels = 2;
    std::atomic<int> voiceIndex { -1 };
    int numActiveStages = 1;
    std::array<std::unique_ptr<Stage>, maxStages> stages;
};
} // namespace mivo

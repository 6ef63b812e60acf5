#pragma once

#include "integration/RunProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

namespace mivo::test
{
/** Runs the test host on the freshly built bundle with the options; the output's non-empty lines. */
inline juce::StringArray runHostOnBundle(const juce::StringArray& options, int& exitCode)
{
    juce::StringArray args { MIVO_VST3HOST_PATH, MIVO_PLUGIN_BUNDLE_PATH };
    args.addArray(options);
    return runProcess(args, exitCode);
}

/** The samples of a WAV file the host rendered; an empty buffer when it cannot be read. */
inline juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r(wav.createReaderFor(new juce::FileInputStream(file), true));

    if (r == nullptr)
        return {};

    juce::AudioBuffer<float> b((int) r->numChannels, (int) r->lengthInSamples);
    r->read(&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}
} // namespace mivo::test

#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace mivo::expansion
{
/** A picture of a render: the waveform on top, the engine's spectrogram below, with a tick
    for every note time sent and every onset found, so a look shows whether they line up. With a
    dry render (the same notes without effects) its outline is drawn over the waveform and the
    time after the last note is shaded, so the effects' tail shows against it. */
struct RenderPicture
{
    static constexpr int width = 1600, waveformHeight = 240, spectrogramHeight = 480;

    static juce::Image draw(const juce::AudioBuffer<float>& audio, double sampleRate,
                            const std::vector<double>& noteTimes, const std::vector<double>& onsets,
                            const juce::AudioBuffer<float>* dry = nullptr);

    /** Draws and writes a PNG file; false when it could not be written. */
    static bool writePng(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                         const std::vector<double>& noteTimes, const std::vector<double>& onsets,
                         const juce::AudioBuffer<float>* dry = nullptr);
};
} // namespace mivo::expansion

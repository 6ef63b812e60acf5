#pragma once

#include "sampler/sound/ModulatorSamplerSound.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace mivo
{
class ModulatorSampler;

/** Auditions one microphone position of one zone without a note: reads the position's audio
    from its file or monolith into a buffer of its own, applies the zone's settings to the whole
    buffer offline and hands it to the controller's preview player, which moves the sampler's
    displayed position along while it plays. The zone's streaming sounds and preload buffers
    are never touched.

    Runs as a deferred function of the sampler on the sample-loading thread, never on the audio
    thread. */
class ZonePreviewRenderer
{
public:
    /** A looping zone shorter than this is previewed as its head and its loop repeated. */
    static constexpr double loopedPreviewSeconds = 3.0;

    /** startOffset: the first frame to read, counted from the start of the file. */
    ZonePreviewRenderer (ModulatorSamplerSound::Ptr zone, int micIndex, int startOffset);

    /** The rendered audio and the rate the preview player plays it at. */
    struct Preview
    {
        juce::AudioSampleBuffer buffer;
        double sampleRate = 0.0;
        bool valid = false;
    };

    /** Reads and processes the audio; not valid when the position has no reader. A start at or
        beyond the end of the file gives an empty buffer. engineSampleRate sets the length of a
        looped preview. */
    Preview render (double engineSampleRate) const;

    /** The job's body: renders at the sampler's rate and starts the preview. */
    void renderPreview (ModulatorSampler& sampler) const;

    /** Applies one zone property to a preview buffer whose first frame is the start offset. */
    void applyPropertyToBuffer (juce::AudioSampleBuffer& buffer, const juce::Identifier& id, double engineSampleRate) const;

    /** What the preview player calls with its play position: sets the sampler's displayed
        position to (position + start offset - "SampleStart") / the first sound's length. */
    std::function<void (int)> makePositionCallback (ModulatorSampler& sampler) const;

    /** Queues the preview of a zone for the sampler on the controller's loading thread. */
    static void start (ModulatorSampler& sampler, ModulatorSamplerSound::Ptr zone, int micIndex, int startOffset);

    /** The looped preview: frames up to the loop end, then the loop repeated until the buffer has
        numFrames. Loop positions are relative to the buffer's first frame; only the part of the
        loop inside the buffer repeats, and a loop with nothing to repeat leaves the rest silent. */
    static juce::AudioSampleBuffer makeLoopedBuffer (const juce::AudioSampleBuffer& source, int loopStart, int loopEnd, int numFrames);

private:
    ModulatorSamplerSound::Ptr zone;
    int micIndex = 0;
    int startOffset = 0;
};
} // namespace mivo

#pragma once

#include "toolkit/graphics/PathFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** The icons of the pool tables and the preview pictures of their selected entries. */
struct PoolTableHelpers
{
    /** "preview" and "reload". */
    class Factory : public PathFactory
    {
    public:
        juce::String getId() const override { return "Pool Table Icons"; }
        juce::Path createPath(const juce::String& id) const override;
    };

    /** Every note of the file as a white rectangle in width x 200. */
    static juce::Image createMidiFilePreview(const juce::MidiFile* file, float width);

    /** Every sample's key and velocity range as a translucent zone in width x 128. */
    static juce::Image createSampleMapPreview(const juce::ValueTree* sampleMap, float width);

    /** The image shrunk to the width, or (tall strips) its top part, or capped at 500 pixels high. */
    static juce::Image createImagePreview(const juce::Image* image, float width);

    static juce::Image createAudioFilePreview(const juce::AudioSampleBuffer* buffer, float width);

    /** A grey width x 150 picture that says "Missing". */
    static juce::Image createMissingImage(float width);
};
} // namespace mivo

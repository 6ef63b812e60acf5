#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace mivo
{
/** JUCE's FLAC format with a reader of our own, which takes from each decoded frame only the
    channels the frame has.

    JUCE's reader copies as many channel pointers as the stream header names: a frame with fewer
    channels (a damaged or hostile file) handed it pointers the decoder never set, after a seek
    into the frame. Writing stays JUCE's.
*/
class CheckedFlacAudioFormat : public juce::FlacAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    /** The basic formats of JUCE (WAV first, the default, then AIFF, FLAC, Ogg Vorbis) with this
        FLAC format in JUCE's place. */
    static void registerBasicFormats (juce::AudioFormatManager& manager);
};
} // namespace mivo

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
class PoolReferenceContext;

/** Turns the sampler metadata of a WAV or AIFF file (key and velocity range, root note, loop)
    into a "Metadata" tree of sample properties, so that a sample dropped into a map starts with
    the mapping and loop stored in its file.

    Only what JUCE's readers put into their metadata pairs is used. WAV files give their loop
    ("Loop0Start", "Loop0End" of the "smpl" chunk); AIFF files give the "INST" chunk's ranges,
    root note and loop type, and the loop's start and end markers resolved through the "MARK"
    chunk's cue points. Every other file gives the file name only.
*/
struct SampleMetadataImporter
{
    /** Opens the file that the reference text names in the "Samples/" folder with the formats of
        the manager. Returns an invalid tree when the file is missing, damaged or unreadable. */
    static juce::ValueTree createMetadataTree (const PoolReferenceContext& context, juce::AudioFormatManager& formats,
                                               const juce::String& referenceText);

    /** The conversion alone; no "FileName" (there is no file). */
    static juce::ValueTree createMetadataTreeFromPairs (const juce::StringPairArray& metadata);
};
} // namespace mivo

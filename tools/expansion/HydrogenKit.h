#pragma once

#include <juce_core/juce_core.h>

namespace mivo::expansion
{
/** A Hydrogen drum kit as its "drumkit.xml" describes it: instruments in kit order, each with
    its velocity layers (recordings of the same drum at rising strength).

    Instrument i plays on MIDI note firstNote + i, which is how Hydrogen maps its kits to the
    General MIDI drum notes. Layers whose sample file is missing are dropped when reading, so a
    kit never names a file that is not there.
*/
struct HydrogenKit
{
    static constexpr const char* descriptionFileName = "drumkit.xml";
    static constexpr int firstNote = 36;

    /** Instruments beyond this would map past the last MIDI note. */
    static constexpr int maxInstruments = 128 - firstNote;

    /** A description larger than this is not a kit description. */
    static constexpr juce::int64 maxDescriptionSize = 4 * 1024 * 1024;

    struct Layer
    {
        juce::File file;
        float minVelocity = 0.0f, maxVelocity = 1.0f; // 0..1, as Hydrogen stores them
        float gain = 1.0f;
        float pitch = 0.0f; // semitones
    };

    struct Instrument
    {
        juce::String name;
        int note = firstNote;
        float volume = 1.0f;
        juce::Array<Layer> layers;
    };

    /** Reads the kit in a folder; fails with a readable reason when the description is missing,
        too large, not XML or not a drum kit. */
    static juce::Result read(const juce::File& kitFolder, HydrogenKit& result);

    /** The SFZ text of the kit for a file in sfzFolder: one group (one round-robin group in the
        importer), one region per layer, velocity ranges cut from the layers' ranges so that
        they cover 1..127 without overlap. Sample paths are relative to sfzFolder. */
    juce::String toSfz(const juce::File& sfzFolder) const;

    /** The MIDI velocity range of each layer of an instrument, in the order of its layers. */
    static juce::Array<juce::Range<int>> getVelocityRanges(const juce::Array<Layer>& layers);

    int getNumLayers() const;

    juce::String name, author, license;
    juce::File folder;
    juce::Array<Instrument> instruments;
};
} // namespace mivo::expansion

#pragma once

#include <juce_core/juce_core.h>

namespace mivo::expansion
{
/** What a synthetic kit holds. */
struct SyntheticKitOptions
{
    int numInstruments = 4;
    /** Stretches every sound's length and decay (longer sounds stream from disk). */
    double lengthFactor = 1.0;
};

/** A small drum kit made of generated sounds, written in the layout of a Hydrogen kit (WAV files
    and a "drumkit.xml"), so tests, benchmarks and fuzz seeds build expansions the way the demo
    does without the large kit package.

    Instruments in kit order (notes 36, 37, 38, 39, ...): kick, rim, snare, hi-hat, and again
    with a higher tuning for larger kits; each has numLayers velocity layers whose level rises
    with the layer.
*/
struct SyntheticKit
{
    static constexpr int numInstruments = 4;
    static constexpr int numLayers = 3;
    static constexpr double sampleRate = 44100.0;
    using Options = SyntheticKitOptions;

    /** Writes the kit into folder (created when missing); false when a file could not be written. */
    static bool write(const juce::File& folder, const juce::String& kitName = "Synthetic Kit", const Options& options = {});

    /** The peak level of a layer, 0..1. */
    static float getLayerPeak(int layer) { return 0.25f + 0.25f * (float) layer; }
};
} // namespace mivo::expansion

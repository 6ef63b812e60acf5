#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace mivo::host
{
/** Drives the plug-in's VST3 component directly, the way demanding hosts and validators do:
    state transitions in and out of order, bus activation with valid and invalid indices,
    blocks of changing size (and of none), silence flags, processing from a thread that did not
    set the component up, repeated suspend and resume, and parameter changes inside a block.
    Prints one line per check; answers whether all passed. The instance is left inactive. */
bool runConformance(juce::AudioPluginInstance& plugin, double sampleRate, int maxBlockSize);
} // namespace mivo::host

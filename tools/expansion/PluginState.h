#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace mivo::expansion
{
/** An effect picked for one of the product's effect slots: a compiled effect's name ("Delay",
    "Reverb" ...) and values for some of its parameters, by their ids. */
struct EffectChoice
{
    juce::String network;
    std::vector<std::pair<juce::String, double>> parameters;

    /** "Name" or "Name:Id=value,Id=value"; fails on a value that is no finite number. */
    static juce::Result parse(const juce::String& text, EffectChoice& result);
};

/** The plug-in state a host keeps of a project in which the user picked a sample map: the
    plug-in is built from its product data as a host loads it, the sampler of its module tree
    loads the map, and the plug-in's own state chunk is written. The host restores the chunk
    before it plays (the test host's --load-state). */
struct PluginState
{
    /** Must run on the message thread. oneShot plays every zone to its end whatever the note
        length, as drum kits are played. The effects go into the effect slots in order, the first
        into the first slot. Fails when the module tree has no sampler or the map gives it no
        zones (an expansion that is not installed, a map that does not exist), or when a slot
        cannot load its effect or the effect has no parameter of a given id. */
    static juce::Result writeWithSampleMap(const juce::String& mapReference, const juce::File& chunkFile,
                                           bool oneShot = true, const std::vector<EffectChoice>& effects = {});

    /** The module id of the effect slot with the index (from 0). */
    static juce::String getEffectSlotId(int index) { return "HardcodedMasterFX" + juce::String(index + 1); }
};
} // namespace mivo::expansion

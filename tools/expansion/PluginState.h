#pragma once

#include <juce_core/juce_core.h>

namespace mivo::expansion
{
/** The plug-in state a host keeps of a project in which the user picked a sample map: the
    plug-in is built from its product data as a host loads it, the sampler of its module tree
    loads the map, and the plug-in's own state chunk is written. The host restores the chunk
    before it plays (the test host's --load-state). */
struct PluginState
{
    /** Must run on the message thread. oneShot plays every zone to its end whatever the note
        length, as drum kits are played. Fails when the module tree has no sampler or the map gives
        it no zones (an expansion that is not installed, a map that does not exist). */
    static juce::Result writeWithSampleMap(const juce::String& mapReference, const juce::File& chunkFile,
                                           bool oneShot = true);
};
} // namespace mivo::expansion

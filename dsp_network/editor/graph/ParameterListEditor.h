#pragma once

#include "dsp_network/network/DspNetwork.h"

#include <juce_core/juce_core.h>

namespace mivo
{
class JSONEditor;
}

namespace scriptnode
{
/** The script text that lists the probed parameters of a network ("nodeId.parameterId" keys with
    their current values), and the way an edited text comes back: it runs in a fresh script
    engine with short time and memory limits, and the object left in "data" sets the parameters it names. */
struct ParameterListEditor
{
    /** How long an edited text may run. */
    static constexpr int timeLimitMs = 500;
    /** How much memory an edited text may take. */
    static constexpr size_t maxMemoryBytes = 16 * 1024 * 1024;

    /** One property per probed parameter of the nodes in the signal path. */
    static juce::var createValueObject (DspNetwork& network);
    static juce::String createText (DspNetwork& network);
    /** Runs the text; on success result is the engine's "data" variable. */
    static juce::Result compile (const juce::String& text, juce::var& result);
    /** Sets "Value" of every parameter the object names; answers how many were set. */
    static int applyValues (DspNetwork& network, const juce::var& object);

    /** The editor ("Edit Parameter List", 600 x 400, no line numbers) on the network's probed
        parameters; the caller owns it. */
    static mivo::JSONEditor* createEditor (DspNetwork& network);
};
} // namespace scriptnode

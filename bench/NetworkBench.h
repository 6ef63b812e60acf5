#pragma once

#include "dsp_network/network/DspNetwork.h"

namespace mivo::bench
{
/** The "Node" tree a factory creates the node at `path` from. */
inline juce::ValueTree makeNode(const juce::String& path, const juce::String& id)
{
    juce::ValueTree t(scriptnode::GraphIds::Node);
    t.setProperty(scriptnode::GraphIds::ID, id, nullptr);
    t.setProperty(scriptnode::GraphIds::FactoryPath, path, nullptr);
    return t;
}
} // namespace mivo::bench

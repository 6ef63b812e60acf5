#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
class Processor;

/** Creates a module of that type at the end of a chain: the parent itself when chainIndex is -1,
    else its child chain at that index. A new sound generator outside a synth group gets its
    default modules; the new module and its children get ids unique in the tree. Null, with
    nothing created, when the target is no chain or does not take the type. Not on the audio
    thread. */
Processor* createAndAddProcessor(Processor* parent, const juce::Identifier& type, int chainIndex);
} // namespace mivo

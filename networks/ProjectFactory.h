#pragma once

#include "dsp_network/core/CompiledNodeFactory.h"

namespace project
{
/** The compiled networks of the product, by index: "Chorus", "Delay", "Filter", "Gate",
    "Reverb", "Saturation", "Tone", "Width", "Wobble". The effect slots share one list and each
    "project" node factory makes its own; a list is fixed after construction.

    A network asked for in a polyphonic context is built as its illegal-poly variant where the
    network has per-voice types (it fails its prepare with node error 15); the others build
    their one-voice form.
*/
class Factory : public scriptnode::dll::StaticLibraryHostFactory
{
public:
    Factory();
    ~Factory() override = default;

    /** The ids in index order. */
    static juce::StringArray getNetworkIds();
};

/** Registers the factory as the source of the "project" node factories (once per process). */
void registerStaticFactory();
} // namespace project

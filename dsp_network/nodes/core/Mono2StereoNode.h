#pragma once

#include "dsp_network/core/NodeBases.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::core
{
/** Copies the left channel over the right one, so a mono source feeds both sides. */
struct mono2stereo
{
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("mono2stereo");
        return id;
    }

    static juce::String getDescription() { return "converts a mono signal to a stereo signal (`L->L+R`)"; }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() >= 2)
            juce::FloatVectorOperations::copy(d.getChannel(1), d.getChannel(0), d.getNumSamples());
    }

    void processFrame(snex::Types::span<float, 2>& f) { f[1] = f[0]; }
};
} // namespace scriptnode::core

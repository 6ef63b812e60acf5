#pragma once

#include "dsp_network/core/NodeBases.h"

namespace scriptnode
{
class DspNetwork;
}

namespace scriptnode::routing
{
/** The modulation output of a nested network: "Value" becomes the value that the node hosting the
    network (or a compiled node built from it) sends to its targets. A repeated value is sent once. */
class public_mod
{
public:
    public_mod();

    static juce::Identifier getStaticId();
    static juce::String getDescription() { return "Creates a modulation signal slot in the compiled node / nested network"; }

    /** Binds to the network the node lives in; its modulation record is the slot. */
    void initialise (NodeBase* n);

    static void setValue (void* obj, double v);

    void createParameters (ParameterDataList& list);

    DspNetwork* getNetwork() const noexcept { return network; }

private:
    DspNetwork* network = nullptr;
    float lastValue = 0.0f;
};
} // namespace scriptnode::routing

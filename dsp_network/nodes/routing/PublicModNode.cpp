/*
 * Passes a parameter value on to the root network as its pending modulation value. This needs
 * initialise to have run first: until a network is bound, values are dropped and not remembered.
 */
#include "dsp_network/nodes/routing/PublicModNode.h"

#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::routing
{
public_mod::public_mod()
{
    NodeFlagRegistry::addNodeId (getStaticId(), NodeFlagRegistry::Flags::IsPublicMod);
}

juce::Identifier public_mod::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("public_mod");
    return id;
}

void public_mod::initialise (NodeBase* n)
{
    // Once a network is bound, later calls keep it.
    if (network == nullptr && n != nullptr)
        network = n->getRootNetwork();
}

void public_mod::setValue (void* obj, double v)
{
    auto& m = *static_cast<public_mod*> (obj);
    const auto f = (float) v;

    // The comparison uses the narrowed float, so doubles that round to the same float count as
    // repeats.
    if (m.network != nullptr && f != m.lastValue)
    {
        m.lastValue = f;
        m.network->setPendingModulationValue (f);
    }
}

void public_mod::createParameters (ParameterDataList& list)
{
    parameter::add (list, this, 0, parameter::make ("Value", 0.0, 1.0, 0.0, 0.0), setValue);
}
} // namespace scriptnode::routing

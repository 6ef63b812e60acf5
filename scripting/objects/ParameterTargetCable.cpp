/*
 * Passes a value from a source's cable into the owner's slot and has the owner mix again, but only
 * when the value differs from the stored one.
 */
#include "scripting/objects/ParameterTargetCable.h"

#include "scripting/objects/ParameterTargetData.h"

namespace mivo::ScriptingObjects
{
using Matrix = ScriptModulationMatrix;

Matrix::ParameterTargetCable::ParameterTargetCable(ParameterTargetData& o, const juce::String& id, int index,
                                                   scriptnode::routing::GlobalRoutingManager::Cable& c)
    : sourceId(id), slotIndex(index), cable(&c), owner(o)
{
}

Matrix::ParameterTargetCable::~ParameterTargetCable() = default;

void Matrix::ParameterTargetCable::sendValue(double v)
{
    auto& slot = owner.getSlot(slotIndex);

    // Only the source's sender writes the cable value.
    if (slot.cableValue.load(std::memory_order_relaxed) == v)
        return;

    slot.cableValue.store(v, std::memory_order_relaxed);
    // Comes after the store, so the mix can already read the new slot value.
    owner.updateValue(false);
}
} // namespace mivo::ScriptingObjects

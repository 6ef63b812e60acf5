#pragma once

#include "scripting/objects/ScriptModulationMatrix.h"

namespace mivo::ScriptingObjects
{
/** One connection of a parameter target: a target of the source's global cable that hands each
    new value to its slot in the owning target, which then mixes.

    The cable calls sendValue on the sending thread (the audio thread while the container
    renders): it never allocates or blocks. The owner takes the connection off its cable before
    it lets it go, so a cable never calls a connection whose owner is gone.
*/
class ScriptModulationMatrix::ParameterTargetCable : public scriptnode::routing::GlobalRoutingManager::CableTargetBase,
                                                     public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterTargetCable>;

    ParameterTargetCable(ParameterTargetData& owner, const juce::String& sourceId, int slotIndex,
                         scriptnode::routing::GlobalRoutingManager::Cable& sourceCable);
    ~ParameterTargetCable() override;

    /** A changed value is stored in the slot and mixed into the owner's parameter. */
    void sendValue(double v) override;
    juce::String getTargetId() const override { return "Modulation Matrix Parameter Target"; }
    juce::Path getTargetIcon() const override { return {}; }

    const juce::String sourceId;
    /** The slot of the source in the owner (the source's index in the matrix). */
    const int slotIndex;
    /** The source's cable, kept so the connection can leave it whatever happens to the matrix. */
    const scriptnode::routing::GlobalRoutingManager::Cable::Ptr cable;

private:
    ParameterTargetData& owner;
};
} // namespace mivo::ScriptingObjects

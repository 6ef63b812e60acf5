#pragma once

#include "scripting/objects/ScriptModulationMatrix.h"

#include <atomic>

namespace mivo::ScriptingObjects
{
/** One connection of a parameter target: a target of the source's global cable that keeps the
    cable's last value and the connection's intensity, inversion and value mode.

    The cable calls sendValue on the sending thread (the audio thread while the container
    renders), so every setting is an atomic and the handler never allocates or blocks. The owning
    target removes the connection from its cable before it lets it go.
*/
class ScriptModulationMatrix::ParameterTargetCable : public scriptnode::routing::GlobalRoutingManager::CableTargetBase,
                                                     public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterTargetCable>;

    ParameterTargetCable(ParameterTargetData& owner, const juce::String& sourceId);
    ~ParameterTargetCable() override;

    /** A changed value is stored and mixed into the owner's parameter. */
    void sendValue(double v) override;
    juce::String getTargetId() const override { return "Modulation Matrix Parameter Target"; }
    juce::Path getTargetIcon() const override { return {}; }

    const juce::String sourceId;
    std::atomic<double> cableValue { 1.0 };
    std::atomic<double> intensity { 1.0 };
    std::atomic<bool> inverted { false };
    std::atomic<int> valueMode { Default };

private:
    juce::WeakReference<TargetDataBase> owner;
};
} // namespace mivo::ScriptingObjects

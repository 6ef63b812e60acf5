#pragma once

#include "scripting/objects/ModuleHandlesCommon.h"

namespace mivo
{
class Modulation;

namespace ScriptingObjects
{
/** "Modulator": one modulator with its intensity, its own chains, its table and the connection
    of a global-modulator receiver. */
class ScriptingModulator : public ModuleHandleBase,
                           public AssignableObject
{
public:
    ScriptingModulator(ScriptEngineOwner* owner, Modulator* modulator);

    juce::Identifier getObjectName() const override { return "Modulator"; }
    juce::String getValueText() const override;

    void setIntensity(float newIntensity);
    float getIntensity() const;
    juce::var asTableProcessor();
    bool connectToGlobalModulator(const juce::String& containerId, const juce::String& modulatorId);
    juce::String getGlobalModulatorId() const;

    ModuleHandler* getModuleHandler() override { return &moduleHandler; }

    void assign(int index, juce::var newValue) override { assignAttribute(index, newValue); }
    juce::var getAssignedValue(int) const override { return 1.0; }

    /** Throws "Modulator does not exist" once the module is gone. */
    int getCachedIndex(const juce::var& indexExpression) const override;

private:
    struct Wrapper;

    /** Read only after the module reference was checked. */
    Modulation* modulation = nullptr;
    ModuleHandler moduleHandler;
};
} // namespace ScriptingObjects
} // namespace mivo

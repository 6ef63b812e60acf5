#pragma once

#include "scripting/objects/ModuleHandlesCommon.h"

namespace mivo
{
class EffectProcessor;
class HotswappableProcessor;

namespace ScriptingObjects
{
/** "Effect": one effect module. Restoring its state first silences the voices. */
class ScriptingEffect : public ModuleHandleBase
{
public:
    /** "FilterModes": the engine's filter mode numbers, a table of constants without functions. */
    class FilterModeObject : public ConstScriptingObject
    {
    public:
        explicit FilterModeObject(ScriptEngineOwner* owner);
        juce::Identifier getObjectName() const override { return "FilterModes"; }
    };

    ScriptingEffect(ScriptEngineOwner* owner, EffectProcessor* effect);

    juce::Identifier getObjectName() const override { return "Effect"; }

    /** The state restore of the effect, run under a kill-state ticket. */
    void restoreStateSilenced(const juce::String& state);

    bool isSuspended() const;

    ModuleHandler* getModuleHandler() override { return &moduleHandler; }


private:
    struct Wrapper;
    ModuleHandler moduleHandler;
};

/** "SlotFX": an effect slot (a hot-swappable effect module) and the effect it runs. */
class ScriptingSlotFX : public ModuleHandleBase
{
public:
    ScriptingSlotFX(ScriptEngineOwner* owner, EffectProcessor* slot);

    juce::Identifier getObjectName() const override { return "SlotFX"; }

    /** Loads the named effect with the voices silenced; a handle for what the slot then runs. */
    juce::var setEffect(const juce::String& effectName);
    juce::var getCurrentEffect();
    void clear();
    bool swap(const juce::var& otherSlot);
    juce::var getModuleList() const;
    juce::var getParameterProperties() const;
    juce::String getCurrentEffectId() const;

private:
    struct Wrapper;

    /** The slot's interface while the module lives: a restore asks every slot for its effect,
        and the cast across the module's bases is dear. */
    HotswappableProcessor* getSlot() const noexcept { return getModule() != nullptr ? slotInterface : nullptr; }

    HotswappableProcessor* const slotInterface;
};

/** "RoutingMatrix": the channel routing of a routable module. */
class ScriptRoutingMatrix : public ModuleHandleBase
{
public:
    ScriptRoutingMatrix(ScriptEngineOwner* owner, Processor* routableModule);

    juce::Identifier getObjectName() const override { return "RoutingMatrix"; }

    void setNumChannels(int numSourceChannels);
    juce::var getSourceChannelsForDestination(const juce::var& destinationIndex) const;
    juce::var getDestinationChannelForSource(const juce::var& sourceIndex) const;

private:
    struct Wrapper;
};
} // namespace ScriptingObjects
} // namespace mivo

#pragma once

#include "scripting/objects/ModuleHandlesCommon.h"

namespace mivo
{
class MidiProcessor;
class ModulatorSynth;

namespace ScriptingObjects
{
/** "ChildSynth": one sound generator, its child generators when it is a container, its
    routing matrix and, for a sampler, the sampler object. */
class ScriptingSynth : public ModuleHandleBase
{
public:
    ScriptingSynth(ScriptEngineOwner* owner, ModulatorSynth* synth);

    juce::Identifier getObjectName() const override { return "ChildSynth"; }
    juce::String getValueText() const override;

    juce::var getChildSynthByIndex(int index);
    juce::var asSampler();

    ModuleHandler* getModuleHandler() override { return &moduleHandler; }

private:
    struct Wrapper;
    ModuleHandler moduleHandler;
};

/** "MidiProcessor": one MIDI processor; elements written with index syntax set attributes. */
class ScriptingMidiProcessor : public ModuleHandleBase,
                               public AssignableObject
{
public:
    ScriptingMidiProcessor(ScriptEngineOwner* owner, MidiProcessor* mp);

    juce::Identifier getObjectName() const override { return "MidiProcessor"; }
    juce::String getDataTypeText() const override { return getNameText(); }

    void assign(int index, juce::var newValue) override { assignAttribute(index, newValue); }
    juce::var getAssignedValue(int) const override { return 1.0; }
    int getCachedIndex(const juce::var& indexExpression) const override { return findAttributeIndexFromExpression(indexExpression); }

private:
    struct Wrapper;
};

/** The answer of "asMidiPlayer" for a module that is no MIDI player: reported, void. */
juce::var notAMidiPlayer(const juce::String& message);
} // namespace ScriptingObjects
} // namespace mivo

#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo::UserPresetScriptData
{
/** A preset as the interface script's pre-load callback edits it: {version, Content, Modules,
    MidiAutomation, MPEData}. Takes user presets and the plug-in state ("ControlData", whose
    content sits below "InterfaceData"). With expandPackedValues, "value" texts that begin with
    "JSON" and the "data" of tables, slider packs and audio waveforms arrive unpacked. */
juce::var presetToScriptObject(const juce::ValueTree& preset, bool expandPackedValues);

/** A copy of the preset with the object's content and states written back ("version" is not);
    the states move to the end of the root's children. Without an object, the preset as it is. */
juce::ValueTree scriptObjectToPreset(const juce::ValueTree& preset, const juce::var& object, bool expandPackedValues);
} // namespace mivo::UserPresetScriptData

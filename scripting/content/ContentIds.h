#pragma once

#include <juce_core/juce_core.h>

namespace mivo::ContentIds
{
// Interned once: naming a property by a literal would look the text up in the string pool
// (under its lock) on every call, and restores touch these for every control.
inline const juce::Identifier id { "id" };
inline const juce::Identifier type { "type" };
inline const juce::Identifier value { "value" };
inline const juce::Identifier x { "x" };
inline const juce::Identifier y { "y" };
inline const juce::Identifier width { "width" };
inline const juce::Identifier height { "height" };
inline const juce::Identifier rangeMin { "rangeMin" };
inline const juce::Identifier rangeMax { "rangeMax" };
inline const juce::Identifier processor { "Processor" };
inline const juce::Identifier fileName { "FileName" };
inline const juce::Identifier macroControl { "macroControl" };
inline const juce::Identifier linkedTo { "linkedTo" };
inline const juce::Identifier processorId { "processorId" };
inline const juce::Identifier parameterId { "parameterId" };
inline const juce::Identifier automationId { "automationID" };
inline const juce::Identifier parentComponent { "parentComponent" };
inline const juce::Identifier saveInPreset { "saveInPreset" };
inline const juce::Identifier isPluginParameter { "isPluginParameter" };
inline const juce::Identifier radioGroup { "radioGroup" };
} // namespace mivo::ContentIds

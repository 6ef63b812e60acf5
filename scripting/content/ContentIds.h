/*
 * Holds the property names of the component tree as shared identifiers, so that writers and
 * readers of a property use the same spelling.
 */
#pragma once

#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

namespace mivo::ContentIds
{
// Interned once: naming a property by a literal would look the text up in the string pool
// (under its lock) on every call, and restores touch these for every control.
inline const juce::Identifier id = ::mivo::IdentifierTable::get("id");
inline const juce::Identifier type = ::mivo::IdentifierTable::get("type");
inline const juce::Identifier value = ::mivo::IdentifierTable::get("value");
inline const juce::Identifier x = ::mivo::IdentifierTable::get("x");
inline const juce::Identifier y = ::mivo::IdentifierTable::get("y");
inline const juce::Identifier width = ::mivo::IdentifierTable::get("width");
inline const juce::Identifier height = ::mivo::IdentifierTable::get("height");
inline const juce::Identifier rangeMin = ::mivo::IdentifierTable::get("rangeMin");
inline const juce::Identifier rangeMax = ::mivo::IdentifierTable::get("rangeMax");
// The text starts with a capital, unlike the constant. Property names are case-sensitive, so
// "processor" would name a different property.
inline const juce::Identifier processor = ::mivo::IdentifierTable::get("Processor");
inline const juce::Identifier fileName = ::mivo::IdentifierTable::get("FileName");
// ComponentNodeIndex raises its restore counter when this property changes, as it does for
// saveInPreset, isPluginParameter and radioGroup. A further property that restores keep a copy of
// has to join that comparison as well.
inline const juce::Identifier macroControl = ::mivo::IdentifierTable::get("macroControl");
inline const juce::Identifier linkedTo = ::mivo::IdentifierTable::get("linkedTo");
inline const juce::Identifier processorId = ::mivo::IdentifierTable::get("processorId");
inline const juce::Identifier parameterId = ::mivo::IdentifierTable::get("parameterId");
// The text ends in a capital "ID", while processorId and parameterId are spelled as their
// constants are.
inline const juce::Identifier automationId = ::mivo::IdentifierTable::get("automationID");
inline const juce::Identifier parentComponent = ::mivo::IdentifierTable::get("parentComponent");
inline const juce::Identifier saveInPreset = ::mivo::IdentifierTable::get("saveInPreset");
inline const juce::Identifier isPluginParameter = ::mivo::IdentifierTable::get("isPluginParameter");
inline const juce::Identifier radioGroup = ::mivo::IdentifierTable::get("radioGroup");
} // namespace mivo::ContentIds

#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo::test
{
/** A row of the sample map browser's columns. */
inline juce::ValueTree browserEntry(const juce::String& name, const juce::String& id)
{
    juce::ValueTree t("Entry");
    t.setProperty("Name", name, nullptr);
    t.setProperty("ID", id, nullptr);
    return t;
}
} // namespace mivo::test

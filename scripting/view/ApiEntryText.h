#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** The texts of one API method row in the script editor's autocomplete list, built from the
    method's node of the API description tree ("name", "arguments", "description", "returnType"). */
struct ApiEntryText
{
    /** What picking the row inserts: the four callback setters get an empty function body to
        fill in, every other method its name and argument list. */
    static juce::String createInsertionCode(const juce::ValueTree& methodNode, const juce::String& objectName);

    /** The description in the bold face, then the return type (when there is one) in the code face. */
    static juce::AttributedString createTooltip(const juce::ValueTree& methodNode, juce::Colour textColour);
};
} // namespace mivo

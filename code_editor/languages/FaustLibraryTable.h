#pragma once

#include <juce_core/juce_core.h>

namespace mcl
{
/** One documented function of the Faust standard libraries. */
struct FaustLibraryEntry
{
    /** The address of a function's entry in the libraries' reference: the name without its dot,
        lower-cased, as the anchor on the library's page. */
    static juce::String createLink(const juce::String& library, const juce::String& name)
    {
        return juce::String(documentationRoot) + "libs/" + library + "/#" + name.removeCharacters(".").toLowerCase();
    }

    static constexpr const char* documentationRoot = "https://faustlibraries.grame.fr/";

    /** As Faust code writes it: the library's prefix, a dot and the function. */
    juce::String name;
    /** The example of the reference's usage section; empty where the reference has none. */
    juce::String usage;
    juce::String link;
};

/** The whole table, library by library, built anew at each call. */
juce::Array<FaustLibraryEntry> getFaustLibraryEntries();
} // namespace mcl

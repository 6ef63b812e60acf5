#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Identifiers by their text, for the whole process. JUCE's pool keeps its strings in one sorted
    array and every lookup walks a binary search under its lock, comparing texts; names that code
    asks for again and again (component names, property names given as text, the names of looks
    and modules) are found here by a hash instead. What it hands out is an identifier like any other:
    it stays valid whatever happens to the table. Any thread. */
class IdentifierTable
{
public:
    /** The identifier of the text; an empty text gives a null identifier. */
    static juce::Identifier get(const juce::String& text);

    /** The same for C text (null or empty gives a null identifier). */
    static juce::Identifier get(const char* text);

    /** The same for the UTF-8 text from start to end (no zero byte needed after it). */
    static juce::Identifier get(const char* start, const char* end);

    /** Puts identifiers made elsewhere into the table, so that asking for their names finds them
        without the pool's search. */
    static void remember(const juce::Identifier* ids, size_t count);

    /** Past this many names the table starts again: texts that scripts build at run time must not
        make it grow without end. */
    static constexpr size_t maximumRemembered = 4096;
};
} // namespace mivo

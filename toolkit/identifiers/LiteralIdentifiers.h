#pragma once

#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

namespace mivo
{
/** Identifiers for names given as C text. Script objects name their functions with literals, and
    each identifier made from text searches the whole string pool: objects made by the dozen (a
    graphics object per panel, every instance's API objects) find the name in the process-wide
    table instead. Any thread; the text decides, not its address. */
class LiteralIdentifiers
{
public:
    /** The identifier of the text (null for a null pointer). */
    static juce::Identifier get(const char* text);

    /** Past this many names the memory starts again: texts that are no literals must not make it
        grow without end. */
    static constexpr size_t maximumRemembered = IdentifierTable::maximumRemembered;
};
} // namespace mivo

#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Identifiers for names given as C text, remembered by the text's address and checked against
    its characters. Script objects name their functions with literals, and each identifier made
    from text searches the whole string pool: objects made by the dozen (a graphics object per
    panel, every instance's API objects) pay that search once per name instead of every time.
    Any thread; a text at a reused address with other characters gets its own identifier. */
class LiteralIdentifiers
{
public:
    /** The identifier of the text (null for a null pointer). */
    static juce::Identifier get(const char* text);

    /** Past this many remembered addresses the memory starts again: texts that are no literals
        must not make it grow without end. */
    static constexpr size_t maximumRemembered = 8192;
};
} // namespace mivo

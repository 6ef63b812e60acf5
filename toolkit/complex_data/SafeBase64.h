#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Checked decoding of JUCE's MemoryBlock base-64 text ("<byte count>.<payload>").

    JUCE allocates the byte count written in the text before it looks at the payload, so a
    crafted text can ask for gigabytes. This checks the count first: it must be plain decimal
    digits, at most the given limit and no more than the payload can carry.
*/
struct SafeBase64
{
    /** The byte count the text declares, or -1 when the text is not in the form "digits.payload". */
    static juce::int64 getDeclaredSize(const juce::String& text);

    /** Decodes into the block. Returns false (and leaves the block empty) for malformed text,
        a count above maxBytes or a count the payload cannot carry. */
    static bool decode(const juce::String& text, size_t maxBytes, juce::MemoryBlock& result);
};
} // namespace mivo

#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** The table of contents of a wavetable monolith ("wavetables.mwm"): a header of two
    zero-terminated UTF-8 texts (the product name and a fixed identity text), a little-endian
    int32 entry count, then per entry its name (zero-terminated UTF-8) and the offset and size
    (little-endian int64) of its data in the section that follows the table.

    The file comes from outside: the reader bounds every text and count and gives no entries
    for anything that does not parse, rather than a partial list. */
class WavetableMonolith
{
public:
    /** The identity text every monolith of this product carries after the product name. */
    static constexpr const char* identityText = "MIVO Wavetable Monolith 1";

    static constexpr int maxTextBytes = 1024;
    static constexpr int maxNumEntries = 4096;

    struct Entry
    {
        juce::String name;
        juce::int64 offset = 0;
        juce::int64 size = 0;

        bool operator== (const Entry& other) const noexcept
        {
            return name == other.name && offset == other.offset && size == other.size;
        }
    };

    /** The entries, or none when the header differs from the two texts or the table is damaged. */
    static juce::Array<Entry> readTableOfContents (juce::InputStream& input, const juce::String& productName,
                                                   const juce::String& identity);

    /** Writes a monolith of the named data blocks (names and blocks in the same order). */
    static bool write (juce::OutputStream& output, const juce::String& productName, const juce::String& identity,
                       const juce::StringArray& names, const juce::Array<juce::MemoryBlock>& blocks);
};
} // namespace mivo

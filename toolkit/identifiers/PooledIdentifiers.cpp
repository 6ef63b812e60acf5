#include "toolkit/identifiers/PooledIdentifiers.h"

#include "toolkit/identifiers/IdentifierTable.h"

#include <cstring>

namespace mivo
{
namespace
{
size_t countLines(const char* text, const char* end)
{
    size_t lines = 1;

    for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', (size_t) (end - p)))) != nullptr; ++p)
        ++lines;

    return lines;
}
} // namespace

PooledIdentifiers::PooledIdentifiers(const char* text, size_t numBytes)
{
    const char* const end = text + numBytes;
    const size_t lines = countLines(text, end);
    names = std::make_unique<juce::Identifier[]>(lines);
    char terminated[128];

    for (const char* start = text; start < end;)
    {
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', (size_t) (end - start)));
        const char* const lineEnd = newline != nullptr ? newline : end;

        // Through the pool's own door, in ascending order: each new name then lands at the end of
        // its sorted array, and nothing already there moves. The pool compares a zero-terminated
        // name faster than one given by its end, so a name is copied out with a zero first.
        const auto length = (size_t) (lineEnd - start);

        if (length > 0 && length < sizeof(terminated))
        {
            std::memcpy(terminated, start, length);
            terminated[length] = 0;
            names[count++] = juce::Identifier(terminated);
        }
        else if (length > 0)
        {
            names[count++] = juce::Identifier(juce::CharPointer_UTF8(start), juce::CharPointer_UTF8(lineEnd));
        }

        start = lineEnd + 1;
    }

    // Names asked for through the table are then found by a hash, not the pool's search.
    IdentifierTable::remember(names.get(), count);
}
} // namespace mivo

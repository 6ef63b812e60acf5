#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace mivo
{
/** Names put into JUCE's string pool at once from a list, and kept there while this object lives.
    The pool is one sorted array: a new name moves every larger name up by one. Pooled in ascending
    order before anything else, each name lands at the end and nothing moves; a list in any other
    order still leaves the pool as single insertions would. Later identifiers of these names find
    them (those asked for through IdentifierTable without the pool's search), and the pool's
    periodic clean-up never drops a name this object holds. Not copyable;
    build it on one thread, read it from any. */
class PooledIdentifiers
{
public:
    /** Pools each line of the UTF-8 text, in the text's order; empty lines are skipped. A line
        that names nothing in use only costs its memory. */
    PooledIdentifiers(const char* text, size_t numBytes);

    /** The pooled names, one per non-empty line, in the text's order: the very strings that
        identifiers of these names share. */
    size_t size() const noexcept { return count; }
    const juce::String& operator[](size_t index) const noexcept { return names[index].toString(); }

    PooledIdentifiers(const PooledIdentifiers&) = delete;
    PooledIdentifiers& operator=(const PooledIdentifiers&) = delete;

private:
    std::unique_ptr<juce::Identifier[]> names;
    size_t count = 0;
};
} // namespace mivo

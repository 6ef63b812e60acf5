#include "toolkit/identifiers/PooledIdentifiers.h"

#include <cstring>

namespace mivo
{
namespace
{
// JUCE's pool has no way to add names in bulk. Its array and lock are reached through an explicit
// instantiation, where the language does not check access; a change of either member's name or
// type fails the build.
struct PoolStrings
{
    using Type = juce::Array<juce::String> juce::StringPool::*;
    friend Type member(PoolStrings);
};

struct PoolLock
{
    using Type = juce::CriticalSection juce::StringPool::*;
    friend Type member(PoolLock);
};

template <typename Tag, typename Tag::Type pointer>
struct Reach
{
    friend typename Tag::Type member(Tag) { return pointer; }
};

template struct Reach<PoolStrings, &juce::StringPool::strings>;
template struct Reach<PoolLock, &juce::StringPool::lock>;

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
    names = std::make_unique<juce::String[]>(lines);

    auto& pool = juce::StringPool::getGlobalPool();
    auto& strings = pool.*member(PoolStrings {});
    const juce::ScopedLock sl(pool.*member(PoolLock {}));
    strings.ensureStorageAllocated(strings.size() + (int) lines);

    for (const char* start = text; start < end;)
    {
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', (size_t) (end - start)));
        const char* const lineEnd = newline != nullptr ? newline : end;
        juce::String name { juce::CharPointer_UTF8(start), juce::CharPointer_UTF8(lineEnd) };
        start = lineEnd + 1;

        if (name.isEmpty())
            continue;

        // After the last name, it belongs at the end; otherwise the pool finds it or its place
        // (the lock is re-entrant).
        if (strings.isEmpty() || name.compare(strings.getReference(strings.size() - 1)) > 0)
            strings.add(name);
        else
            name = pool.getPooledString(name);

        names[count++] = std::move(name);
    }
}
} // namespace mivo

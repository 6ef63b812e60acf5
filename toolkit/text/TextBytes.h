#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <functional>
#include <string_view>

namespace mivo
{
/** Hash and equality of texts by their UTF-8 bytes, for hash maps keyed by juce::String: JUCE's
    own hash and comparison decode the texts character by character. Equal bytes are equal texts. */
struct TextBytesHash
{
    size_t operator()(const juce::String& s) const noexcept
    {
        const auto* bytes = s.toRawUTF8();
        return std::hash<std::string_view>()(std::string_view(bytes, std::strlen(bytes)));
    }
};

/** FNV-1a over a zero-terminated text's bytes, for small tables of short names: it reads the text
    once, where a length first would read it twice. */
inline juce::uint32 shortTextHash(const char* text) noexcept
{
    juce::uint32 h = 2166136261u;

    for (auto* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
        h = (h ^ *c) * 16777619u;

    return h;
}

struct SameTextBytes
{
    bool operator()(const juce::String& a, const juce::String& b) const noexcept
    {
        const auto* x = a.toRawUTF8();
        const auto* y = b.toRawUTF8();
        return x == y || std::strcmp(x, y) == 0;
    }
};
} // namespace mivo

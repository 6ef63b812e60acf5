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

#include "toolkit/complex_data/SafeBase64.h"

namespace mivo
{
namespace
{
// The characters JUCE's decoder turns into six bits ('+' to 'z'); it skips everything else.
bool isPayloadChar(juce::juce_wchar c) noexcept
{
    return c >= '+' && c <= 'z';
}
} // namespace

juce::int64 SafeBase64::getDeclaredSize(const juce::String& text)
{
    const auto dot = text.indexOfChar('.');

    if (dot <= 0 || dot > 18)
        return -1;

    juce::int64 size = 0;

    for (int i = 0; i < dot; ++i)
    {
        const auto c = text[i];

        if (c < '0' || c > '9')
            return -1;

        size = size * 10 + (c - '0');
    }

    return size;
}

bool SafeBase64::decode(const juce::String& text, size_t maxBytes, juce::MemoryBlock& result)
{
    result.reset();

    const auto declared = getDeclaredSize(text);

    if (declared < 0 || (juce::uint64) declared > (juce::uint64) maxBytes)
        return false;

    juce::int64 payloadChars = 0;

    for (auto p = text.getCharPointer() + (text.indexOfChar('.') + 1); ! p.isEmpty(); ++p)
        if (isPayloadChar(*p))
            ++payloadChars;

    if (declared > payloadChars * 6 / 8)
        return false;

    if (! result.fromBase64Encoding(text))
    {
        result.reset();
        return false;
    }

    return true;
}
} // namespace mivo

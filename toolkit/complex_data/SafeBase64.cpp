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

    // Counted over the UTF-8 bytes (those of other characters lie above 'z'), in fixed groups
    // that the compiler vectorises: this pass runs before every restore of stored data.
    const auto* bytes = reinterpret_cast<const juce::uint8*>(text.toRawUTF8());
    const auto numBytes = text.getNumBytesAsUTF8();
    size_t i = (size_t) text.indexOfChar('.') + 1;
    juce::int64 payloadChars = 0;

    for (; i + 32 <= numBytes; i += 32)
    {
        juce::uint8 inGroup = 0;

        for (size_t k = 0; k < 32; ++k)
            inGroup += (juce::uint8) (bytes[i + k] - '+') <= (juce::uint8) ('z' - '+') ? 1 : 0;

        payloadChars += inGroup;
    }

    for (; i < numBytes; ++i)
        payloadChars += isPayloadChar(bytes[i]) ? 1 : 0;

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

#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** a == b, as JUCE compares texts, for the ids that module lookups compare by the hundred.

    JUCE decodes both texts character by character; this walks their bytes. Up to the first byte
    that differs both decode alike, and when the two bytes there are ASCII (an end is a zero byte)
    the characters there differ too, so the texts do. Anything else is left to JUCE.
*/
inline bool isSameText(const juce::String& a, const juce::String& b) noexcept
{
    auto* p = reinterpret_cast<const unsigned char*>(a.toRawUTF8());
    auto* q = reinterpret_cast<const unsigned char*>(b.toRawUTF8());

    if (p == q)
        return true;

    for (; *p == *q; ++p, ++q)
        if (*p == 0)
            return true;

    if ((*p | *q) < 0x80)
        return false;

    return a == b;
}
} // namespace mivo

#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
 #include <immintrin.h>
#endif

namespace mlac
{
/** Stream buffers are written long before they are read, by then out of the cache: writing a large run past
    the cache saves reading its old lines first. Small runs stay cached. */
constexpr int minWordsPastCache = 1024;

/** Copies n words; a large run goes past the cache. */
inline void copyWordsPastCache (juce::int16* dest, const juce::int16* source, int n) noexcept
{
   #if JUCE_USE_SSE_INTRINSICS
    if (n >= minWordsPastCache)
    {
        int i = 0;

        for (; i < n && (reinterpret_cast<std::uintptr_t> (dest + i) & 15) != 0; ++i)
            dest[i] = source[i];

        const auto copy8 = [dest, source] (int k) {
            _mm_stream_si128 (reinterpret_cast<__m128i*> (dest + k), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + k)));
        };

        for (; i + 32 <= n; i += 32)
        {
            copy8 (i);
            copy8 (i + 8);
            copy8 (i + 16);
            copy8 (i + 24);
        }

        for (; i + 8 <= n; i += 8)
            copy8 (i);

        for (; i < n; ++i)
            dest[i] = source[i];

        // The stores past the cache are ordered before whatever tells another thread the words are there.
        _mm_sfence();
        return;
    }
   #endif

    std::memcpy (dest, source, sizeof (juce::int16) * (size_t) n);
}
} // namespace mlac

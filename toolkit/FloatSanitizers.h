#pragma once

#include <cstdint>
#include <cstring>

namespace mivo
{
/** Replaces zeros, denormals, infinities and NaNs by +0 and leaves every normal number unchanged.

    Works on the bit pattern alone, without branches or floating-point comparisons,
    so it is safe on the audio thread and never raises a floating-point exception.
*/
struct FloatSanitizers
{
    static inline float sanitizeSingle(float& value) noexcept
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        const uint32_t exponent = bits & 0x7F800000u;
        const uint32_t keep = static_cast<uint32_t>(exponent > 0u) & static_cast<uint32_t>(exponent < 0x7F800000u);
        bits *= keep;
        std::memcpy(&value, &bits, sizeof(bits));
        return value;
    }

    static inline void sanitizeArray(float* data, int numValues) noexcept
    {
        int i = 0;

        // Groups with a fixed count: the compiler vectorises them at -O2 also when numValues is
        // only known at run time.
        for (; i + 8 <= numValues; i += 8)
            for (int k = 0; k < 8; ++k)
                sanitizeSingle(data[i + k]);

        for (; i < numValues; ++i)
            sanitizeSingle(data[i]);
    }

    /** Copies numValues from source to destination with sanitizeSingle applied, in one pass. */
    static inline void copySanitized(float* __restrict destination, const float* __restrict source, int numValues) noexcept
    {
        int i = 0;

        // Masks on the bits, in groups of a fixed count, so that the compiler vectorises the loop.
        for (; i + 8 <= numValues; i += 8)
            for (int k = 0; k < 8; ++k)
            {
                uint32_t bits;
                std::memcpy(&bits, source + i + k, sizeof(bits));
                // Normal numbers have an exponent field from 1 to 254: one unsigned range check.
                const uint32_t exponent = bits & 0x7F800000u;
                bits &= 0u - (uint32_t) ((exponent - 0x00800000u) < 0x7F000000u);
                std::memcpy(destination + i + k, &bits, sizeof(bits));
            }

        for (; i < numValues; ++i)
        {
            float v = source[i];
            destination[i] = sanitizeSingle(v);
        }
    }

    /** The registered self-test, named "Testing float sanitizer". */
    struct Test;
};
} // namespace mivo

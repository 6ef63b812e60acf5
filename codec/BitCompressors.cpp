#include "codec/BitCompressors.h"

#include <cstring>
#include <utility>

namespace mlac::BitCompressors
{
namespace
{
inline void writeWord (juce::uint8* d, juce::uint16 w) noexcept
{
    d[0] = (juce::uint8) (w & 0xFF);
    d[1] = (juce::uint8) (w >> 8);
}

inline juce::uint16 readWord (const juce::uint8* s) noexcept
{
    return (juce::uint16) (s[0] | (s[1] << 8));
}

// Codes of N bits laid end to end, most significant bit first, into 16-bit little-endian words;
// after the last complete group of G codes the rest is stored as plain sample words.
template <int N, int G>
struct WordPacker
{
    static constexpr int offset = (1 << (N - 1)) - 1;
    static constexpr int wordsPerGroup = G * N / 16;
    static constexpr juce::uint32 mask = (1u << N) - 1u;

    static void compress (juce::uint8* dest, const juce::int16* source, int n) noexcept
    {
        const int numGroups = n / G;

        for (int g = 0; g < numGroups; ++g)
        {
            juce::uint64 acc = 0;
            int bits = 0;

            for (int i = 0; i < G; ++i)
            {
                const auto code = (juce::uint32) (source[i] + offset) & mask;
                acc = (acc << N) | code;
                bits += N;

                if (bits >= 16)
                {
                    bits -= 16;
                    writeWord (dest, (juce::uint16) (acc >> bits));
                    dest += 2;
                }
            }

            source += G;
        }

        for (int i = 0; i < n - numGroups * G; ++i)
        {
            writeWord (dest, (juce::uint16) source[i]);
            dest += 2;
        }
    }

    /** Code i of a group: every shift and word index is known when compiling, so a group unpacks without branches. */
    template <int I>
    static juce::int16 unpackCode (const juce::uint8* group) noexcept
    {
        constexpr int bit = I * N;
        constexpr int w = bit / 16;
        constexpr int o = bit % 16;

        // A code that ends with its word never reads the next one, which may lie past the payload.
        juce::uint32 code;

        if constexpr (o + N <= 16)
            code = ((juce::uint32) readWord (group + 2 * w) >> (16 - o - N)) & mask;
        else
            code = ((((juce::uint32) readWord (group + 2 * w) << 16) | readWord (group + 2 * w + 2)) >> (32 - o - N)) & mask;

        return (juce::int16) ((int) code - offset);
    }

    template <int... I>
    static void unpackGroup (juce::int16* dest, const juce::uint8* group, std::integer_sequence<int, I...>) noexcept
    {
        ((dest[I] = unpackCode<I> (group)), ...);
    }

    static void decompress (juce::int16* dest, const juce::uint8* source, int n) noexcept
    {
        const int numGroups = n / G;

        for (int g = 0; g < numGroups; ++g)
        {
            unpackGroup (dest, source, std::make_integer_sequence<int, G> {});
            source += 2 * wordsPerGroup;
            dest += G;
        }

        for (int i = 0; i < n - numGroups * G; ++i)
        {
            dest[i] = (juce::int16) readWord (source);
            source += 2;
        }
    }
};
} // namespace

bool SixteenBit::compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
        writeWord (dest + 2 * i, (juce::uint16) source[i]);

    return true;
}

bool SixteenBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
        dest[i] = (juce::int16) readWord (source + 2 * i);

    return true;
}

bool FourteenBit::compress (juce::uint8* d, const juce::int16* s, int n) const noexcept   { WordPacker<14, 8>::compress (d, s, n); return true; }
bool FourteenBit::decompress (juce::int16* d, const juce::uint8* s, int n) const noexcept { WordPacker<14, 8>::decompress (d, s, n); return true; }
bool TwelveBit::compress (juce::uint8* d, const juce::int16* s, int n) const noexcept     { WordPacker<12, 4>::compress (d, s, n); return true; }
bool TwelveBit::decompress (juce::int16* d, const juce::uint8* s, int n) const noexcept   { WordPacker<12, 4>::decompress (d, s, n); return true; }
bool TenBit::compress (juce::uint8* d, const juce::int16* s, int n) const noexcept        { WordPacker<10, 8>::compress (d, s, n); return true; }
bool TenBit::decompress (juce::int16* d, const juce::uint8* s, int n) const noexcept      { WordPacker<10, 8>::decompress (d, s, n); return true; }
bool SixBit::compress (juce::uint8* d, const juce::int16* s, int n) const noexcept        { WordPacker<6, 8>::compress (d, s, n); return true; }
bool SixBit::decompress (juce::int16* d, const juce::uint8* s, int n) const noexcept      { WordPacker<6, 8>::decompress (d, s, n); return true; }

bool EightBit::compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
        dest[i] = (juce::uint8) (source[i] & 0xFF);

    return true;
}

bool EightBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
        dest[i] = (juce::int16) (juce::int8) source[i];

    return true;
}

namespace
{
inline juce::uint8 toNibble (juce::int16 v) noexcept
{
    return v < 0 ? (juce::uint8) (0x08 | ((-v) & 0x07)) : (juce::uint8) (v & 0x07);
}

inline juce::int16 fromNibble (juce::uint8 nibble) noexcept
{
    const auto magnitude = (juce::int16) (nibble & 0x07);
    return (nibble & 0x08) != 0 ? (juce::int16) -magnitude : magnitude;
}
} // namespace

bool FourBit::compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept
{
    int i = 0;

    for (; i + 1 < n; i += 2)
        *dest++ = (juce::uint8) (toNibble (source[i]) | (toNibble (source[i + 1]) << 4));

    if (i < n)
        *dest = toNibble (source[i]);

    return true;
}

bool FourBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    int i = 0;

    for (; i + 1 < n; i += 2)
    {
        const auto b = *source++;
        dest[i] = fromNibble (b & 0x0F);
        dest[i + 1] = fromNibble ((juce::uint8) (b >> 4));
    }

    if (i < n)
        dest[i] = fromNibble (*source & 0x0F);

    return true;
}

bool TwoBit::compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept
{
    for (int i = 0; i < n; i += 4)
    {
        juce::uint8 b = 0;

        for (int k = 0; k < 4 && i + k < n; ++k)
        {
            const auto v = source[i + k];
            b |= (juce::uint8) (((v & 1) | (v < 0 ? 2 : 0)) << (2 * k));
        }

        *dest++ = b;
    }

    return true;
}

bool TwoBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto bitsOfValue = (source[i / 4] >> (2 * (i % 4))) & 3;

        if ((bitsOfValue & 1) == 0)
            dest[i] = 0;
        else
            dest[i] = (bitsOfValue & 2) != 0 ? (juce::int16) -1 : (juce::int16) 1;
    }

    return true;
}

bool OneBit::compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept
{
    for (int i = 0; i < n; i += 8)
    {
        juce::uint8 b = 0;

        for (int k = 0; k < 8 && i + k < n; ++k)
            b |= (juce::uint8) ((source[i + k] & 1) << k);

        *dest++ = b;
    }

    return true;
}

bool OneBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
        dest[i] = (juce::int16) ((source[i / 8] >> (i % 8)) & 1);

    return true;
}

int getMinBitWidth (const juce::int16* values, int n) noexcept
{
    int maxMagnitude = 0;
    bool onlyZeroOrOne = true;

    for (int i = 0; i < n; ++i)
    {
        const int v = values[i];
        onlyZeroOrOne = onlyZeroOrOne && (v == 0 || v == 1);
        maxMagnitude = juce::jmax (maxMagnitude, v < 0 ? -v : v);
    }

    if (maxMagnitude == 0)
        return 0;

    if (onlyZeroOrOne)
        return 1;

    for (int k = 2; k <= 15; ++k)
        if (maxMagnitude <= (1 << (k - 1)) - 1)
            return k;

    return 16;
}

Collection::Collection()
{
    packers[0] = std::make_unique<ZeroBit>();
    packers[1] = std::make_unique<OneBit>();
    packers[2] = std::make_unique<TwoBit>();
    packers[3] = std::make_unique<FourBit>();
    packers[4] = std::make_unique<FourBit>();
    packers[5] = std::make_unique<SixBit>();
    packers[6] = std::make_unique<SixBit>();
    packers[7] = std::make_unique<EightBit>();
    packers[8] = std::make_unique<EightBit>();
    packers[9] = std::make_unique<TenBit>();
    packers[10] = std::make_unique<TenBit>();
    packers[11] = std::make_unique<TwelveBit>();
    packers[12] = std::make_unique<TwelveBit>();
    packers[13] = std::make_unique<FourteenBit>();
    packers[14] = std::make_unique<FourteenBit>();
    packers[15] = std::make_unique<SixteenBit>();
    packers[16] = std::make_unique<SixteenBit>();
}
} // namespace mlac::BitCompressors

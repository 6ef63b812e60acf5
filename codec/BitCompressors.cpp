/*
 * Packs 16-bit sample words into narrow fixed-width payloads and unpacks them again, with SSSE3
 * and AVX2 routes for unpacking on x86. A caller measures a run with getMinBitWidth, takes the
 * packer at that index from Collection and calls its compress or decompress. Each vector routine
 * handles a leading part of the run and returns how many values it wrote; the portable code
 * finishes from there, so both must agree on every bit pattern. The route is chosen once, in
 * bestUnpackPath, while unpackWith lets a caller name one. Packing is portable code throughout,
 * and the packers hold no state.
 */
#include "codec/BitCompressors.h"
#include "codec/BitUnpacking.h"

#include <cstring>
#include <utility>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
#endif

namespace mlac::BitCompressors
{
namespace
{
// Writing byte by byte fixes the payload order as little-endian on any host and puts no alignment
// demand on d.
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
    // Codes are stored with a bias instead of a sign. For N = 6 the offset is 31, so -31 becomes
    // 0, 0 becomes 31 and 32 becomes 63, the largest code.
    static constexpr int offset = (1 << (N - 1)) - 1;
    // The division must be exact, because a group has to end on a word boundary. It is for the
    // pairs used here: 6x8 gives 3 words, 10x8 gives 5, 12x4 gives 3 and 14x8 gives 7.
    static constexpr int wordsPerGroup = G * N / 16;
    static constexpr juce::uint32 mask = (1u << N) - 1u;

    // The source is not range checked: a value outside -offset to offset + 1 is cut by the mask
    // and unpacks as a different one. Callers choose N with getMinBitWidth to stay inside.
    static void compress (juce::uint8* dest, const juce::int16* source, int n) noexcept
    {
        const int numGroups = n / G;

        for (int g = 0; g < numGroups; ++g)
        {
            // A group can be longer than 64 bits (14 x 8 = 112). That is harmless, since bits
            // shifted out at the top have already been written; fewer than 16 bits are pending
            // before each new code.
            juce::uint64 acc = 0;
            int bits = 0;

            for (int i = 0; i < G; ++i)
            {
                const auto code = (juce::uint32) (source[i] + offset) & mask;
                acc = (acc << N) | code;
                bits += N;

                if (bits >= 16)
                {
                    // Takes the oldest 16 pending bits and keeps the rest. With N = 6 the third
                    // code brings bits to 18, so the word is acc >> 2 and two bits wait for the
                    // next word. At the end of a group bits is 0 again, so nothing needs flushing.
                    bits -= 16;
                    writeWord (dest, (juce::uint16) (acc >> bits));
                    dest += 2;
                }
            }

            source += G;
        }

        // Leftover values are stored unbiased at full width, so unlike the codes they survive
        // whatever their size.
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
        // Finds the code's first bit, its word and its offset in that word. For N = 6 and I = 2
        // these are 12, 0 and 12: the code covers bits 12 to 17, so it joins words 0 and 1 and
        // shifts right by 32 - 12 - 6 = 14.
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

    /** Bytes the unpacking of n values reads: the complete groups, then the plain words. */
    static constexpr int getBytesRead (int n) noexcept { return (n / G) * 2 * wordsPerGroup + 2 * (n % G); }

    /** Unpacks from the code firstCode on (a multiple of G: what a vector unpacker left). */
    static void decompress (juce::int16* dest, const juce::uint8* source, int n, int firstCode = 0) noexcept
    {
        // Counts all complete groups, including those already unpacked, because the plain tail is
        // measured from n. The tail is therefore read here even when a vector routine took every
        // group.
        const int numGroups = n / G;
        dest += firstCode;
        source += firstCode / G * 2 * wordsPerGroup;

        for (int g = firstCode / G; g < numGroups; ++g)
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

void unpackSixteen (juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        dest[i] = (juce::int16) readWord (source + 2 * i);
}

// The cast through int8 extends the sign, so byte 0x83 gives -125. One byte per value means first
// may be any index.
void unpackEight (juce::int16* dest, const juce::uint8* source, int n, int first = 0) noexcept
{
    for (int i = first; i < n; ++i)
        dest[i] = (juce::int16) (juce::int8) source[i];
}

// Bit 3 is the sign and bits 0 to 2 the magnitude, not two's complement: 0xB gives -3. The pattern
// 0x8 is a negative zero and gives 0, as it does in the vector table.
inline juce::int16 fromNibble (juce::uint8 nibble) noexcept
{
    const auto magnitude = (juce::int16) (nibble & 0x07);
    return (nibble & 0x08) != 0 ? (juce::int16) -magnitude : magnitude;
}

// The value first must be even, since the source can only be advanced by whole bytes, two values
// each.
void unpackFour (juce::int16* dest, const juce::uint8* source, int n, int first = 0) noexcept
{
    int i = first;
    source += first / 2;

    for (; i + 1 < n; i += 2)
    {
        const auto b = *source++;
        dest[i] = fromNibble (b & 0x0F);
        dest[i + 1] = fromNibble ((juce::uint8) (b >> 4));
    }

    // With an odd count the last byte carries one value in its low nibble; its high nibble is
    // ignored.
    if (i < n)
        dest[i] = fromNibble (*source & 0x0F);
}

void unpackTwo (juce::int16* dest, const juce::uint8* source, int n, int first = 0) noexcept
{
    for (int i = first; i < n; ++i)
    {
        // Of the four patterns 0 gives 0, 1 gives 1 and 3 gives -1. Pattern 2, a sign without the
        // non-zero bit, also gives 0, and the vector version keeps to that.
        const auto bitsOfValue = (source[i / 4] >> (2 * (i % 4))) & 3;

        if ((bitsOfValue & 1) == 0)
            dest[i] = 0;
        else
            dest[i] = (bitsOfValue & 2) != 0 ? (juce::int16) -1 : (juce::int16) 1;
    }
}

void unpackOne (juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        dest[i] = (juce::int16) ((source[i / 8] >> (i % 8)) & 1);
}

#if defined (__x86_64__) || defined (__i386__)
 #define MLAC_VECTOR_UNPACKING 1

// Eight codes of a word packer take exactly N bytes, so one set of shuffles serves every eight codes. The
// stream read most significant bit first is the payload with the bytes of each word swapped; lane k takes the
// 16 bits that start at the byte holding its first bit, shifts its code to the top by multiplying with 2^s and
// down to the bottom with a fixed shift. A code that spills into a third byte gets that byte's top bits
// through the high half of a product with a power of two.
template <int N>
struct LaneTables
{
    // The tables are aligned to 16 bytes because they are read with _mm_load_si128, which faults
    // on an unaligned address.
    alignas (16) juce::int8 first[16] {};
    alignas (16) juce::int8 third[16] {};
    alignas (16) juce::int16 firstScale[8] {};
    alignas (16) juce::int16 thirdScale[8] {};
    bool spills = false;

    constexpr LaneTables()
    {
        for (int k = 0; k < 8; ++k)
        {
            const int bit = k * N, byte = bit / 8, s = bit % 8;
            // The low byte of a lane is the later byte of the stream, and the ^ 1 undoes the byte
            // swap within each word. For N = 6 and k = 1 the code starts at bit 6, so byte is 0
            // and s is 6, and the lane takes payload bytes 0 and 1 as high and low.
            first[2 * k] = (juce::int8) ((byte + 1) ^ 1);
            first[2 * k + 1] = (juce::int8) (byte ^ 1);
            firstScale[k] = (juce::int16) (1 << s);

            // A shuffle index with its top bit set produces a zero byte, so the lane holds the
            // third byte as a plain number from 0 to 255, or 0 if there is no spill.
            third[2 * k + 1] = -128;

            // Of the widths used here only 14 gets in. For k = 1 the code starts at bit 14, so s =
            // 6 and s + N = 20: four bits lie in the third byte. The scale is 2^12, and the high
            // half of byte * 4096 is byte >> 4, just those four bits.
            if (s + N > 16)
            {
                third[2 * k] = (juce::int8) ((byte + 2) ^ 1);
                thirdScale[k] = (juce::int16) (1 << (s + N - 8));
                spills = true;
            }
            else
            {
                third[2 * k] = -128;
            }
        }
    }
};

template <int N>
struct Lanes
{
    // Static storage gives the tables a constant address, which the constexpr references to them
    // in the unpackers require.
    static constexpr LaneTables<N> tables {};
};

template <int N>
__attribute__ ((target ("ssse3"))) inline __m128i unpackEightCodes (const juce::uint8* source) noexcept
{
    constexpr auto& t = Lanes<N>::tables;
    // Loads 16 bytes although only N of them are used. The caller must know that the rest are
    // readable, which getVectorCodes works out.
    const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source));
    // The multiplication keeps the low 16 bits and so drops the s bits of the preceding code. The
    // right shift then leaves zeros where spilled bits belong, ready for the OR below.
    auto codes = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_shuffle_epi8 (bytes, _mm_load_si128 (reinterpret_cast<const __m128i*> (t.first))),
                                                  _mm_load_si128 (reinterpret_cast<const __m128i*> (t.firstScale))), 16 - N);

    if constexpr (t.spills)
        codes = _mm_or_si128 (codes, _mm_mulhi_epu16 (_mm_shuffle_epi8 (bytes, _mm_load_si128 (reinterpret_cast<const __m128i*> (t.third))),
                                                      _mm_load_si128 (reinterpret_cast<const __m128i*> (t.thirdScale))));

    return _mm_sub_epi16 (codes, _mm_set1_epi16 ((short) ((1 << (N - 1)) - 1)));
}

template <int N>
__attribute__ ((target ("avx2"))) inline __m256i unpackSixteenCodes (const juce::uint8* source) noexcept
{
    constexpr auto& t = Lanes<N>::tables;
    // The byte shuffle works within each 128-bit half, so each half gets its own eight codes, the
    // second starting N bytes on. Both halves can then use the same tables.
    const auto bytes = _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (source))),
                                                _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + N)), 1);
    const auto first = _mm256_broadcastsi128_si256 (_mm_load_si128 (reinterpret_cast<const __m128i*> (t.first)));
    const auto firstScale = _mm256_broadcastsi128_si256 (_mm_load_si128 (reinterpret_cast<const __m128i*> (t.firstScale)));
    auto codes = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_shuffle_epi8 (bytes, first), firstScale), 16 - N);

    if constexpr (t.spills)
    {
        const auto third = _mm256_broadcastsi128_si256 (_mm_load_si128 (reinterpret_cast<const __m128i*> (t.third)));
        const auto thirdScale = _mm256_broadcastsi128_si256 (_mm_load_si128 (reinterpret_cast<const __m128i*> (t.thirdScale)));
        codes = _mm256_or_si256 (codes, _mm256_mulhi_epu16 (_mm256_shuffle_epi8 (bytes, third), thirdScale));
    }

    return _mm256_sub_epi16 (codes, _mm256_set1_epi16 ((short) ((1 << (N - 1)) - 1)));
}

// Each returns how many values it unpacked; the portable code does the rest. No load reaches past the bytes
// the portable code would read.
// How many codes from the start a loop of vector steps may unpack: whole steps of step codes, each loading
// 16 bytes from the start of its last eight codes, inside the codes of complete groups and the bytes read.
template <int N, int G>
constexpr int getVectorCodes (int n, int step) noexcept
{
    // Plain tail words are left out of the codes, though their bytes may be covered by a load. The
    // byte limit comes from getBytesRead and not from getByteAmount, which can be larger for these
    // widths.
    const int numCodes = n / G * G;
    const int numBytes = WordPacker<N, G>::getBytesRead (n);
    // Step k loads bytes up to (k * step + step - 8) / 8 * N + 16.
    const int byBytes = numBytes < 16 + (step - 8) / 8 * N ? 0 : ((numBytes - 16) / N - (step - 8) / 8) / (step / 8) + 1;
    // For N = 6, G = 8, n = 32 and step 8 there are 4 steps of codes but only 24 bytes. Loads at 0
    // and 6 end at 16 and 22, while one at 12 would end at 28, so the result is 2 steps or 16
    // codes. Below 16 bytes the separate zero case matters, as dividing a small negative number
    // would round to 0 and allow one step.
    return juce::jmin (numCodes / step, byBytes) * step;
}

template <int N, int G>
__attribute__ ((target ("ssse3"))) int unpackCodesSsse3 (juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    const int numVector = getVectorCodes<N, G> (n, 8);

    for (int c = 0; c < numVector; c += 8, source += N)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + c), unpackEightCodes<N> (source));

    return numVector;
}

template <int N, int G>
__attribute__ ((target ("avx2"))) int unpackCodesAvx2 (juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    const int numVector = getVectorCodes<N, G> (n, 16);

    for (int c = 0; c < numVector; c += 16, source += 2 * N)
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest + c), unpackSixteenCodes<N> (source));

    // The compiler leaves the upper halves set before this call; legacy vector code after that stalls.
    _mm256_zeroupper();
    // The loop has moved source on, and numVector is a multiple of 16 and so of G. The remainder
    // therefore starts on a group boundary and can be treated as a shorter run of its own, of
    // which at least the end is left to the portable code.
    return numVector + unpackCodesSsse3<N, G> (dest + numVector, source, n - numVector);
}

__attribute__ ((target ("ssse3"))) int unpackEightSsse3 (juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i));
        // Pairing each byte with itself puts it in the upper half of a 16-bit lane, and the
        // arithmetic shift brings it down with its sign: 0x83 becomes 0x8383, then 0xFF83.
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), _mm_srai_epi16 (_mm_unpacklo_epi8 (b, b), 8));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i + 8), _mm_srai_epi16 (_mm_unpackhi_epi8 (b, b), 8));
    }

    return i;
}

__attribute__ ((target ("avx2"))) int unpackEightAvx2 (juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    int i = 0;

    for (; i + 16 <= n; i += 16)
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest + i),
                             _mm256_cvtepi8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i))));

    return i;
}

// Two values per byte, low nibble first, each a sign and three bits of magnitude: one table look-up each.
__attribute__ ((target ("ssse3"))) int unpackFourSsse3 (juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    const auto table = _mm_setr_epi8 (0, 1, 2, 3, 4, 5, 6, 7, 0, -1, -2, -3, -4, -5, -6, -7);
    const auto lowNibbles = _mm_set1_epi8 (0x0F);
    int i = 0;

    for (; i + 32 <= n; i += 32)
    {
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i / 2));
        const auto lo = _mm_shuffle_epi8 (table, _mm_and_si128 (b, lowNibbles));
        // There is no byte-wise shift, so the 16-bit shift drags bits in from the neighbouring
        // byte; the mask removes them. It also keeps the top bit of each index clear, which would
        // otherwise make the look-up return 0.
        const auto hi = _mm_shuffle_epi8 (table, _mm_and_si128 (_mm_srli_epi16 (b, 4), lowNibbles));
        // Interleaving low and high nibbles restores the sample order, since each byte holds the
        // earlier value in its low nibble.
        const auto first = _mm_unpacklo_epi8 (lo, hi), second = _mm_unpackhi_epi8 (lo, hi);
        auto* d = reinterpret_cast<__m128i*> (dest + i);
        _mm_storeu_si128 (d, _mm_srai_epi16 (_mm_unpacklo_epi8 (first, first), 8));
        _mm_storeu_si128 (d + 1, _mm_srai_epi16 (_mm_unpackhi_epi8 (first, first), 8));
        _mm_storeu_si128 (d + 2, _mm_srai_epi16 (_mm_unpacklo_epi8 (second, second), 8));
        _mm_storeu_si128 (d + 3, _mm_srai_epi16 (_mm_unpackhi_epi8 (second, second), 8));
    }

    return i;
}

// Four values per byte, lowest bits first: a bit that says non-zero and, above it, the sign. Each byte goes
// to four lanes, each lane keeps its two bits and compares them.
__attribute__ ((target ("ssse3"))) int unpackTwoSsse3 (juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    const auto spread = _mm_setr_epi8 (0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const auto nonZeroBits = _mm_setr_epi8 (1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64);
    const auto signBits = _mm_setr_epi8 (2, 8, 32, -128, 2, 8, 32, -128, 2, 8, 32, -128, 2, 8, 32, -128);
    const auto one = _mm_set1_epi8 (1);
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        juce::int32 four;
        // Copies just the four bytes that hold these 16 values, so nothing past the payload is
        // read and source needs no alignment.
        std::memcpy (&four, source + i / 4, 4);
        const auto bytes = _mm_shuffle_epi8 (_mm_cvtsi32_si128 (four), spread);
        const auto nonZero = _mm_cmpeq_epi8 (_mm_and_si128 (bytes, nonZeroBits), nonZeroBits);
        const auto negative = _mm_cmpeq_epi8 (_mm_and_si128 (bytes, signBits), signBits);
        // A negative lane is all ones and stays -1 after the OR with 1, and any other lane becomes
        // 1. The AND with nonZero then clears the lanes without the non-zero bit, including those
        // with only the sign set.
        const auto values = _mm_and_si128 (nonZero, _mm_or_si128 (negative, one));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), _mm_srai_epi16 (_mm_unpacklo_epi8 (values, values), 8));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i + 8), _mm_srai_epi16 (_mm_unpackhi_epi8 (values, values), 8));
    }

    return i;
}

UnpackPath detectBestUnpackPath() noexcept
{
    // The detection runs during static initialisation, so the CPU data is set up explicitly before
    // it is queried.
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx2"))
        return UnpackPath::avx2;

    if (__builtin_cpu_supports ("ssse3"))
        return UnpackPath::ssse3;

    return UnpackPath::portable;
}
#else
UnpackPath detectBestUnpackPath() noexcept { return UnpackPath::portable; }
#endif

// Zero before static initialisation has run, which is the portable path: correct at any time.
const UnpackPath bestUnpackPath = detectBestUnpackPath();

template <int N, int G>
void unpackCodes (UnpackPath path, juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    // The vector routines return a multiple of 8, which is a whole number of groups for G = 4 and
    // G = 8, as decompress demands of its starting code. Without vector support done stays 0 and
    // the portable code does everything.
    int done = 0;

   #if MLAC_VECTOR_UNPACKING
    if (path == UnpackPath::avx2)
        done = unpackCodesAvx2<N, G> (dest, source, n);
    else if (path == UnpackPath::ssse3)
        done = unpackCodesSsse3<N, G> (dest, source, n);
   #endif

    WordPacker<N, G>::decompress (dest, source, n, done);
}

// On a little-endian host the payload words already have the memory layout of int16, so any path
// but the portable one is a plain copy.
void unpackSixteenWith (UnpackPath path, juce::int16* dest, const juce::uint8* source, int n) noexcept
{
   #if JUCE_LITTLE_ENDIAN
    if (path != UnpackPath::portable)
    {
        // An empty sub-block has no payload, so its source is null: memcpy may not be given it.
        if (n > 0)
            std::memcpy (dest, source, 2 * (size_t) n);

        return;
    }
   #endif

    unpackSixteen (dest, source, n);
}

void unpackEightWith (UnpackPath path, juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    int done = 0;

   #if MLAC_VECTOR_UNPACKING
    if (path == UnpackPath::avx2)
        done = unpackEightAvx2 (dest, source, n);
    else if (path == UnpackPath::ssse3)
        done = unpackEightSsse3 (dest, source, n);
   #endif

    unpackEight (dest, source, n, done);
}

void unpackTwoWith (UnpackPath path, juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    int done = 0;

   #if MLAC_VECTOR_UNPACKING
    if (path != UnpackPath::portable)
        done = unpackTwoSsse3 (dest, source, n);
   #endif

    unpackTwo (dest, source, n, done);
}

// AVX2 shares the SSSE3 routine here. It stops at a multiple of 32, so the even start that
// unpackFour needs is kept.
void unpackFourWith (UnpackPath path, juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    int done = 0;

   #if MLAC_VECTOR_UNPACKING
    if (path != UnpackPath::portable)
        done = unpackFourSsse3 (dest, source, n);
   #endif

    unpackFour (dest, source, n, done);
}
} // namespace

// Asks the CPU afresh instead of reading bestUnpackPath, so the answer is right even before that
// constant is initialised. A CPU with AVX2 counts as having SSSE3 too, and a value outside the
// enumeration gives false.
bool isUnpackPathAvailable (UnpackPath path) noexcept
{
    switch (path)
    {
        case UnpackPath::portable: return true;
        case UnpackPath::ssse3:    return detectBestUnpackPath() != UnpackPath::portable;
        case UnpackPath::avx2:     return detectBestUnpackPath() == UnpackPath::avx2;
    }

    return false;
}

UnpackPath getBestUnpackPath() noexcept
{
    return bestUnpackPath;
}

// Returns false, with dest untouched, if this CPU lacks the path or the width has no packing of
// its own, such as 3 or 5. Callers must pass the packer's getBitWidth, not the index from
// getMinBitWidth.
bool unpackWith (UnpackPath path, int bitWidth, juce::int16* dest, const juce::uint8* source, int n) noexcept
{
    if (! isUnpackPathAvailable (path))
        return false;

    switch (bitWidth)
    {
        // Succeeds without writing: dest keeps its contents, as with ZeroBit, so the zeros must
        // come from the caller.
        case 0:  return true;
        case 1:  unpackOne (dest, source, n); return true;
        case 2:  unpackTwoWith (path, dest, source, n); return true;
        case 4:  unpackFourWith (path, dest, source, n); return true;
        case 6:  unpackCodes<6, 8> (path, dest, source, n); return true;
        case 8:  unpackEightWith (path, dest, source, n); return true;
        case 10: unpackCodes<10, 8> (path, dest, source, n); return true;
        case 12: unpackCodes<12, 4> (path, dest, source, n); return true;
        case 14: unpackCodes<14, 8> (path, dest, source, n); return true;
        case 16: unpackSixteenWith (path, dest, source, n); return true;
        default: return false;
    }
}

bool SixteenBit::compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
        writeWord (dest + 2 * i, (juce::uint16) source[i]);

    return true;
}

bool SixteenBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    unpackSixteenWith (bestUnpackPath, dest, source, n);
    return true;
}

// The group sizes must be the same in both directions and fit getByteAmount, because G decides
// where the codes end and the plain words begin.
bool FourteenBit::compress (juce::uint8* d, const juce::int16* s, int n) const noexcept   { WordPacker<14, 8>::compress (d, s, n); return true; }
bool FourteenBit::decompress (juce::int16* d, const juce::uint8* s, int n) const noexcept { unpackCodes<14, 8> (bestUnpackPath, d, s, n); return true; }
bool TwelveBit::compress (juce::uint8* d, const juce::int16* s, int n) const noexcept     { WordPacker<12, 4>::compress (d, s, n); return true; }
bool TwelveBit::decompress (juce::int16* d, const juce::uint8* s, int n) const noexcept   { unpackCodes<12, 4> (bestUnpackPath, d, s, n); return true; }
bool TenBit::compress (juce::uint8* d, const juce::int16* s, int n) const noexcept        { WordPacker<10, 8>::compress (d, s, n); return true; }
bool TenBit::decompress (juce::int16* d, const juce::uint8* s, int n) const noexcept      { unpackCodes<10, 8> (bestUnpackPath, d, s, n); return true; }
bool SixBit::compress (juce::uint8* d, const juce::int16* s, int n) const noexcept        { WordPacker<6, 8>::compress (d, s, n); return true; }
bool SixBit::decompress (juce::int16* d, const juce::uint8* s, int n) const noexcept      { unpackCodes<6, 8> (bestUnpackPath, d, s, n); return true; }

bool EightBit::compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept
{
    // Keeps the low byte in two's complement, so -128 to 127 survive and anything wider is cut.
    for (int i = 0; i < n; ++i)
        dest[i] = (juce::uint8) (source[i] & 0xFF);

    return true;
}

bool EightBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    unpackEightWith (bestUnpackPath, dest, source, n);
    return true;
}

namespace
{
// Inverse of fromNibble for -7 to 7: -5 becomes 0x08 | 5 = 0xD. Higher magnitude bits are dropped,
// so 8 would turn into 0.
inline juce::uint8 toNibble (juce::int16 v) noexcept
{
    return v < 0 ? (juce::uint8) (0x08 | ((-v) & 0x07)) : (juce::uint8) (v & 0x07);
}
} // namespace

bool FourBit::compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept
{
    int i = 0;

    for (; i + 1 < n; i += 2)
        *dest++ = (juce::uint8) (toNibble (source[i]) | (toNibble (source[i + 1]) << 4));

    // An odd last value gets a byte to itself with the high nibble zero, matching the rounding up
    // in getByteAmount.
    if (i < n)
        *dest = toNibble (source[i]);

    return true;
}

bool FourBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    unpackFourWith (bestUnpackPath, dest, source, n);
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
            // For -1 the lowest bit and the sign give 3, for 1 the result is 1. Only -1, 0 and 1
            // can be restored. A short last group leaves the upper bits of its byte zero.
            b |= (juce::uint8) (((v & 1) | (v < 0 ? 2 : 0)) << (2 * k));
        }

        *dest++ = b;
    }

    return true;
}

bool TwoBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    unpackTwoWith (bestUnpackPath, dest, source, n);
    return true;
}

bool OneBit::compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept
{
    for (int i = 0; i < n; i += 8)
    {
        juce::uint8 b = 0;

        // Stores just the lowest bit, so -1 would come back as 1. That is why getMinBitWidth
        // grants width 1 to runs of 0 and 1 alone.
        for (int k = 0; k < 8 && i + k < n; ++k)
            b |= (juce::uint8) ((source[i + k] & 1) << k);

        *dest++ = b;
    }

    return true;
}

bool OneBit::decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept
{
    unpackOne (dest, source, n);
    return true;
}

int getMinBitWidth (const juce::int16* values, int n) noexcept
{
    int maxMagnitude = 0;
    bool onlyZeroOrOne = true;

    for (int i = 0; i < n; ++i)
    {
        // Widening to int first lets -32768 be negated without overflow; its magnitude of 32768
        // then leads to width 16.
        const int v = values[i];
        onlyZeroOrOne = onlyZeroOrOne && (v == 0 || v == 1);
        maxMagnitude = juce::jmax (maxMagnitude, v < 0 ? -v : v);
    }

    // An empty run also ends here and gets width 0.
    if (maxMagnitude == 0)
        return 0;

    if (onlyZeroOrOne)
        return 1;

    // Looks for the first width whose symmetric range, up to 2^(k-1) - 1, holds the magnitude. 40
    // exceeds 31 but not 63 and gives 7, and a run containing -1 and 1 gives 2. The one extra
    // positive code of the biased packers is not used: 32 also gives 7, not 6.
    for (int k = 2; k <= 15; ++k)
        if (maxMagnitude <= (1 << (k - 1)) - 1)
            return k;

    return 16;
}

Collection::Collection()
{
    // An index without a packing of its own gets the next wider packer, so a result of
    // getMinBitWidth can be used directly. Index 7, for example, yields an EightBit whose
    // getBitWidth is 8. Every slot must be filled, since getCompressor promises null only for an
    // index outside the range.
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

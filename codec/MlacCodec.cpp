/*
 * Packs 16-bit audio into frames, with one block per channel, and unpacks them again. The encoder
 * turns floats into words, can scale up quiet quarters of a frame, and writes each block as two
 * 32-bit words followed by sub-blocks: packed words, or every fourth word plus residuals against
 * an interpolation between them. The decoder walks the same layout from a stream, which
 * setupForRead must have placed first, or from memory. Both sides must interpolate bit for bit
 * alike, or the residuals no longer restore the words. Between calls the decoder carries its read
 * position and a template of earlier words.
 */
#include "codec/MlacCodec.h"
#include "codec/BitUnpacking.h"

#include <cmath>
#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
 #include <immintrin.h>
#endif

namespace mlac
{
namespace
{
// The shifts by 12 and the four quarters of 1024 words below rely on this being 4096.
constexpr int frameSize = MlacHeader::samplesPerFrame;
// A full frame of unpacked 16-bit words. It is also the size of the scratch space for stream
// reads, so the decoder rejects any larger payload before taking it.
constexpr int maxPayloadBytes = 8192;

// Full scale maps to 32767 on both sides, so -1.0 gives -32767 and -32768 is never produced.
inline juce::int16 toWord (float v) noexcept
{
    const float scaled = v * 32767.0f;

    // Only NaN differs from itself. It becomes silence here because the limit and the rounding
    // below give no usable value for it.
    if (! (scaled == scaled))
        return 0;

    return (juce::int16) juce::roundToInt (juce::jlimit (-32767.0f, 32767.0f, scaled));
}

// The lower bound keeps n / 4 - 8, the number of floored pairs, from going negative, and the upper
// bound keeps a run within the one-frame buffers.
inline bool isPowerOfTwoInRange (int n) noexcept
{
    return n >= 32 && n <= frameSize && (n & (n - 1)) == 0;
}
} // namespace

namespace
{
#if JUCE_USE_SSE_INTRINSICS
// Floor of the mean of two words, in 16 bits without overflow.
inline __m128i floorMean (__m128i a, __m128i b) noexcept
{
    // The bits both words share count in full and those that differ count half, so the 17-bit sum
    // is never formed. For 3 and 6 that is 2 + (5 >> 1) = 4, the floor of 4.5.
    return _mm_add_epi16 (_mm_and_si128 (a, b), _mm_srai_epi16 (_mm_xor_si128 (a, b), 1));
}

// The words of eight anchor pairs from the anchors a and the next ones b: floor ((3a + b) / 4) is the floored
// mean of a and the floored mean of a and b, so everything stays in 16 bits.
inline void quarterPointsOfEightPairs (__m128i as, __m128i bs, __m128i* out) noexcept
{
    // For a = 10 and b = 3, d2 is 6, d1 is the floored mean of 10 and 6, which is 8, and d3 that
    // of 3 and 6, which is 4. The direct forms 33 / 4 and 19 / 4 floor to the same values.
    const auto d2 = floorMean (as, bs);
    const auto d1 = floorMean (as, d2), d3 = floorMean (bs, d2);
    // Two rounds of interleaving, first by words and then by pairs of words, turn the four columns
    // into a, d1, d2, d3 for each pair in turn, ready to be stored in order.
    const auto pairs01Lo = _mm_unpacklo_epi16 (as, d1), pairs01Hi = _mm_unpackhi_epi16 (as, d1);
    const auto pairs23Lo = _mm_unpacklo_epi16 (d2, d3), pairs23Hi = _mm_unpackhi_epi16 (d2, d3);
    out[0] = _mm_unpacklo_epi32 (pairs01Lo, pairs23Lo);
    out[1] = _mm_unpackhi_epi32 (pairs01Lo, pairs23Lo);
    out[2] = _mm_unpacklo_epi32 (pairs01Hi, pairs23Hi);
    out[3] = _mm_unpackhi_epi32 (pairs01Hi, pairs23Hi);
}
#endif

// The pairs from j on: floored quarter points, then the last eight pairs rounding toward zero, and the last
// pair in thirds ending on its second anchor.
void interpolateFromPair (const juce::int16* anchors, juce::int16* dest, int n, int j) noexcept
{
    const int numPairs = n / 4;
    const int numFloorPairs = numPairs - 8;

    // The shift floors negative sums, as the vector versions do. For a = -1 and b = 0, d[1] is -3
    // >> 2 = -1, while the division in the next loop gives 0, so moving the border between the two
    // loops changes the decoded words.
    for (; j < numFloorPairs; ++j)
    {
        const int a = anchors[j], b = anchors[j + 1];
        auto* d = dest + 4 * j;
        d[0] = (juce::int16) a;
        d[1] = (juce::int16) ((3 * a + b) >> 2);
        d[2] = (juce::int16) ((a + b) >> 1);
        d[3] = (juce::int16) ((a + 3 * b) >> 2);
    }

    for (; j < numPairs - 1; ++j)
    {
        const int a = anchors[j], b = anchors[j + 1];
        auto* d = dest + 4 * j;
        d[0] = (juce::int16) a;
        d[1] = (juce::int16) ((3 * a + b) / 4);
        d[2] = (juce::int16) ((a + b) / 2);
        d[3] = (juce::int16) ((a + 3 * b) / 4);
    }

    // The last anchor is the run's final word, only three places after the one before it, so this
    // pair is split in thirds: anchors 0 and 3 give 0, 1, 2, 3. No later pair would supply that
    // final word, so it is written here.
    const int a = anchors[j], b = anchors[j + 1];
    auto* d = dest + 4 * j;
    d[0] = (juce::int16) a;
    d[1] = (juce::int16) ((2 * a + b) / 3);
    d[2] = (juce::int16) ((a + 2 * b) / 3);
    d[3] = (juce::int16) b;
}

// Residuals (three per pair, two in the last) taken off the interpolated words, from pair j on; wrapping in 16 bits.
void subtractResidualsFromPair (const juce::int16* residuals, juce::int16* dest, int n, int j) noexcept
{
    // Each pair before j used three residuals. Anchor words have none, because they are stored
    // exactly, so d[0] is left alone below.
    int r = 3 * j;

    for (; j < n / 4 - 1; ++j)
    {
        auto* d = dest + 4 * j;
        d[1] = (juce::int16) (d[1] - residuals[r]);
        d[2] = (juce::int16) (d[2] - residuals[r + 1]);
        d[3] = (juce::int16) (d[3] - residuals[r + 2]);
        r += 3;
    }

    dest[n - 3] = (juce::int16) (dest[n - 3] - residuals[r]);
    dest[n - 2] = (juce::int16) (dest[n - 2] - residuals[r + 1]);
}

#if JUCE_USE_SSE_INTRINSICS
// Interpolation and residuals in one pass over the floored pairs: the six residuals of two pairs spread
// into the eight words' places with one shuffle. Returns the pairs done.
__attribute__ ((target ("ssse3"))) int rebuildFloorPairsSsse3 (const juce::int16* anchors, const juce::int16* residuals,
                                                               juce::int16* dest, int n) noexcept
{
    const int numFloorPairs = n / 4 - 8;
    // An index with its top bit set makes the shuffle write zero, so the anchor places subtract
    // nothing and keep their exact words.
    const auto spread = _mm_setr_epi8 (-128, -128, 0, 1, 2, 3, 4, 5, -128, -128, 6, 7, 8, 9, 10, 11);
    int j = 0;

    for (; j + 8 <= numFloorPairs; j += 8)
    {
        __m128i words[4];
        quarterPointsOfEightPairs (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (anchors + j)),
                                   _mm_loadu_si128 (reinterpret_cast<const __m128i*> (anchors + j + 1)), words);

        const auto* r = residuals + 3 * j;
        auto* d = reinterpret_cast<__m128i*> (dest + 4 * j);
        // Each load reads eight residuals and uses six. The surplus stays inside the array because
        // the last eight pairs, which this loop leaves out, still have their residuals behind it.
        _mm_storeu_si128 (d, _mm_sub_epi16 (words[0], _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r)), spread)));
        _mm_storeu_si128 (d + 1, _mm_sub_epi16 (words[1], _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r + 6)), spread)));
        _mm_storeu_si128 (d + 2, _mm_sub_epi16 (words[2], _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r + 12)), spread)));
        _mm_storeu_si128 (d + 3, _mm_sub_epi16 (words[3], _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r + 18)), spread)));
    }

    return j;
}

// The last eight pairs: seven rounding toward zero (in 32 bits), their residuals taken off, then the last pair
// in thirds. The residuals of the last two pairs are loaded from three words earlier, so no load passes the
// last residual.
__attribute__ ((target ("ssse3"))) void rebuildLastPairsSsse3 (const juce::int16* anchors, const juce::int16* residuals,
                                                               juce::int16* dest, int n) noexcept
{
    const int j = n / 4 - 8;
    const auto as = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (anchors + j));
    const auto bs = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (anchors + j + 1));

    // Adding 2^bits - 1 to negative values alone makes the arithmetic shift match C++ division.
    // With two bits, -5 becomes -2 and shifts to -1, as -5 / 4 does; a bare shift would give -2.
    auto towardZero = [] (__m128i t, int bits)
    {
        const auto roundingUp = _mm_and_si128 (_mm_srai_epi32 (t, 31), _mm_set1_epi32 ((1 << bits) - 1));
        return _mm_srai_epi32 (_mm_add_epi32 (t, roundingUp), bits);
    };

    auto points = [&towardZero] (__m128i a, __m128i b, __m128i& d1, __m128i& d2, __m128i& d3)
    {
        const auto sum = _mm_add_epi32 (a, b);
        d1 = towardZero (_mm_add_epi32 (sum, _mm_add_epi32 (a, a)), 2);
        d2 = towardZero (sum, 1);
        d3 = towardZero (_mm_add_epi32 (sum, _mm_add_epi32 (b, b)), 2);
    };

    __m128i lo1, lo2, lo3, hi1, hi2, hi3;
    // Interleaving a word with itself and shifting right by 16 extends its sign to 32 bits, which
    // leaves room for sums such as 3a + b.
    points (_mm_srai_epi32 (_mm_unpacklo_epi16 (as, as), 16), _mm_srai_epi32 (_mm_unpacklo_epi16 (bs, bs), 16), lo1, lo2, lo3);
    points (_mm_srai_epi32 (_mm_unpackhi_epi16 (as, as), 16), _mm_srai_epi32 (_mm_unpackhi_epi16 (bs, bs), 16), hi1, hi2, hi3);

    // Each value lies between its two anchors, so the saturating pack never has to clip.
    const auto d1 = _mm_packs_epi32 (lo1, hi1), d2 = _mm_packs_epi32 (lo2, hi2), d3 = _mm_packs_epi32 (lo3, hi3);
    const auto pairs01Lo = _mm_unpacklo_epi16 (as, d1), pairs01Hi = _mm_unpackhi_epi16 (as, d1);
    const auto pairs23Lo = _mm_unpacklo_epi16 (d2, d3), pairs23Hi = _mm_unpackhi_epi16 (d2, d3);

    const auto spread = _mm_setr_epi8 (-128, -128, 0, 1, 2, 3, 4, 5, -128, -128, 6, 7, 8, 9, 10, 11);
    // These eight pairs have 23 residuals, so the last load covers r + 15 to r + 22. Those for the
    // seventh pair then start at byte 6 and the final two at byte 12. A load from r + 18 would run
    // three words past the end.
    const auto spreadLast = _mm_setr_epi8 (-128, -128, 6, 7, 8, 9, 10, 11, -128, -128, 12, 13, 14, 15, -128, -128);
    const auto* r = residuals + 3 * j;
    auto* d = reinterpret_cast<__m128i*> (dest + 4 * j);
    _mm_storeu_si128 (d, _mm_sub_epi16 (_mm_unpacklo_epi32 (pairs01Lo, pairs23Lo), _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r)), spread)));
    _mm_storeu_si128 (d + 1, _mm_sub_epi16 (_mm_unpackhi_epi32 (pairs01Lo, pairs23Lo), _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r + 6)), spread)));
    _mm_storeu_si128 (d + 2, _mm_sub_epi16 (_mm_unpacklo_epi32 (pairs01Hi, pairs23Hi), _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r + 12)), spread)));
    _mm_storeu_si128 (d + 3, _mm_sub_epi16 (_mm_unpackhi_epi32 (pairs01Hi, pairs23Hi), _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r + 15)), spreadLast)));

    // The store above filled the last pair with quarter points, so its three words after the
    // anchor are overwritten with the thirds. The cast before the subtraction keeps the same
    // 16-bit wrap as the scalar code.
    const int a = anchors[j + 7], b = anchors[j + 8];
    dest[n - 3] = (juce::int16) ((juce::int16) ((2 * a + b) / 3) - residuals[3 * j + 21]);
    dest[n - 2] = (juce::int16) ((juce::int16) ((a + 2 * b) / 3) - residuals[3 * j + 22]);
    dest[n - 1] = (juce::int16) b;
}

__attribute__ ((target ("avx2"))) inline __m256i floorMean (__m256i a, __m256i b) noexcept
{
    return _mm256_add_epi16 (_mm256_and_si256 (a, b), _mm256_srai_epi16 (_mm256_xor_si256 (a, b), 1));
}

// Sixteen pairs at a time. The anchors go to the halves in pairs of pairs (0, 1, 4, 5, ... and 2, 3, 6, 7, ...),
// so the words each half builds for two pairs sit next to those of the other half and every store covers
// consecutive words. Six residuals are three 32-bit units, so one permute brings each half the residuals it needs.
__attribute__ ((target ("avx2"))) int rebuildFloorPairsAvx2 (const juce::int16* anchors, const juce::int16* residuals,
                                                             juce::int16* dest, int n) noexcept
{
    const int numFloorPairs = n / 4 - 8;
    const auto spread = _mm256_setr_epi8 (-128, -128, 0, 1, 2, 3, 4, 5, -128, -128, 6, 7, 8, 9, 10, 11,
                                          -128, -128, 0, 1, 2, 3, 4, 5, -128, -128, 6, 7, 8, 9, 10, 11);
    // Four pairs use twelve residuals, which are six 32-bit units. The low half gets units 0 to 2
    // and the high half 3 to 5; the fourth unit in each half is ignored by the shuffle.
    const auto halves = _mm256_setr_epi32 (0, 1, 2, 3, 3, 4, 5, 6);
    const auto pairsOfPairs = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
    int j = 0;

    auto correct = [&] (__m256i words, const juce::int16* r) __attribute__ ((target ("avx2")))
    {
        const auto rs = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (r)), halves);
        return _mm256_sub_epi16 (words, _mm256_shuffle_epi8 (rs, spread));
    };

    for (; j + 16 <= numFloorPairs; j += 16)
    {
        const auto as = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (anchors + j)), pairsOfPairs);
        const auto bs = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (anchors + j + 1)), pairsOfPairs);
        const auto d2 = floorMean (as, bs);
        const auto d1 = floorMean (as, d2), d3 = floorMean (bs, d2);
        const auto pairs01Lo = _mm256_unpacklo_epi16 (as, d1), pairs01Hi = _mm256_unpackhi_epi16 (as, d1);
        const auto pairs23Lo = _mm256_unpacklo_epi16 (d2, d3), pairs23Hi = _mm256_unpackhi_epi16 (d2, d3);

        const auto* r = residuals + 3 * j;
        auto* d = reinterpret_cast<__m256i*> (dest + 4 * j);
        _mm256_storeu_si256 (d, correct (_mm256_unpacklo_epi32 (pairs01Lo, pairs23Lo), r));
        _mm256_storeu_si256 (d + 1, correct (_mm256_unpackhi_epi32 (pairs01Lo, pairs23Lo), r + 12));
        _mm256_storeu_si256 (d + 2, correct (_mm256_unpacklo_epi32 (pairs01Hi, pairs23Hi), r + 24));
        _mm256_storeu_si256 (d + 3, correct (_mm256_unpackhi_epi32 (pairs01Hi, pairs23Hi), r + 36));
    }

    // The compiler leaves the upper halves set before this call; legacy vector code after that stalls.
    _mm256_zeroupper();
    // Passing n shortened by the finished words keeps the last eight pairs excluded. With n = 128
    // there are 24 floored pairs: sixteen are done above, then the call sees n = 64, does eight
    // and returns 8, for a total of 24.
    return j + rebuildFloorPairsSsse3 (anchors + j, residuals + 3 * j, dest + 4 * j, n - 4 * j);
}
#endif
} // namespace

// Fills n words from n / 4 + 1 anchors. The encoder computes its residuals against this result,
// and the decoder's combined rebuild paths must produce the same words before subtracting, so any
// change in rounding has to be made in all of them together.
void interpolateAnchors (const juce::int16* anchors, juce::int16* dest, int n) noexcept
{
    const int numFloorPairs = n / 4 - 8;
    int j = 0;

   #if JUCE_USE_SSE_INTRINSICS
    for (; j + 8 <= numFloorPairs; j += 8)
    {
        __m128i words[4];
        quarterPointsOfEightPairs (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (anchors + j)),
                                   _mm_loadu_si128 (reinterpret_cast<const __m128i*> (anchors + j + 1)), words);

        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + 4 * j) + k, words[k]);
    }
   #endif

    interpolateFromPair (anchors, dest, n, j);
}

// Turns anchors and residuals back into words with the chosen instruction set; each path gives the
// same result. Returns false without touching dest when n is not a power of two from 32 to a
// frame, or when this machine lacks the path.
bool BitCompressors::rebuildDecimatedRun (BitCompressors::UnpackPath path, const juce::int16* anchors, const juce::int16* residuals,
                                          juce::int16* dest, int n) noexcept
{
    if (! isPowerOfTwoInRange (n) || ! BitCompressors::isUnpackPathAvailable (path))
        return false;

    int j = 0;

   #if JUCE_USE_SSE_INTRINSICS
    if (path == BitCompressors::UnpackPath::avx2)
        j = rebuildFloorPairsAvx2 (anchors, residuals, dest, n);
    else if (path == BitCompressors::UnpackPath::ssse3)
        j = rebuildFloorPairsSsse3 (anchors, residuals, dest, n);
   #endif

   #if JUCE_USE_SSE_INTRINSICS
    // For a power of two from 32 up, n / 4 - 8 is a multiple of eight, so the vector loops end
    // exactly where the last eight pairs begin. With n = 32 there are no floored pairs and j is 0,
    // which also fits.
    if (path != BitCompressors::UnpackPath::portable && j == n / 4 - 8)
    {
        rebuildLastPairsSsse3 (anchors, residuals, dest, n);
        return true;
    }
   #endif

    if (j == 0)
        interpolateAnchors (anchors, dest, n);
    else
        interpolateFromPair (anchors, dest, n, j);

    // j still marks the first pair whose residuals have not been taken off, since the
    // interpolation alone does not move it.
    subtractResidualsFromPair (residuals, dest, n, j);
    return true;
}

//==============================================================================
MlacEncoder::MlacEncoder() : MlacEncoder (Options {})
{
}

// Working buffers hold one frame each. The reserved space covers a block stored unpacked, 8 + 3 +
// 8192 bytes, so encoding such a block does not make the vectors grow.
MlacEncoder::MlacEncoder (Options o)
    : options (o),
      templateBuffer (frameSize), differenceBuffer (frameSize), wordBuffer (frameSize)
{
    scratch.reserve (frameSize * 2 + 64);
    subBlocks.reserve (frameSize * 3 + 64);
}

// Low byte first whatever the machine's byte order, which is how the decoder puts the shifts
// together again.
void MlacEncoder::appendInt (juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        scratch.push_back ((juce::uint8) ((v >> (8 * i)) & 0xFF));
}

// The returned pointer is good only until the next append, which may move the vector's memory.
// Fill one payload before reserving another.
juce::uint8* MlacEncoder::appendZeros (int numBytes)
{
    const auto pos = scratch.size();
    scratch.resize (pos + (size_t) numBytes, 0);
    return scratch.data() + pos;
}

// Converts to words and, in normalisation mode 2, scales up quiet quarters of 1024 samples. The
// result holds one shift per byte, the first quarter in the lowest: shifts of 4 in quarter 0 and 7
// in quarter 2 give 0x00070004. Quarters that are silent or past the end keep a shift of 0.
juce::uint32 MlacEncoder::convertToWords (const float* source, juce::int16* dest, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
        dest[i] = toWord (source[i]);

    if (options.normalisationMode != 2)
        return 0;

    juce::uint32 shifts = 0;

    for (int q = 0; q < 4; ++q)
    {
        const int start = q * 1024;
        const int n = juce::jmin (1024, numSamples - start);

        if (n <= 0)
            break;

        const int k = BitCompressors::getMinBitWidth (dest + start, n);

        if (k == 0)
            continue;

        // The shift uses the bits the quarter leaves free, but at most 8: a width of 12 gives 4, a
        // width of 9 gives 7, and 8 or less gives 8. Shifts under the threshold are dropped and
        // the plain words stay.
        int shift = k >= 9 ? 16 - k : 8;

        if (shift < options.normalisationThreshold)
            shift = 0;

        if (shift == 0)
            continue;

        const float gain = (float) (1 << shift);

        // Scaling starts again from the floats, because the words have already lost the fraction
        // that the gain brings into range. Unlike toWord, this cast cuts toward zero.
        for (int i = 0; i < n; ++i)
            dest[start + i] = (juce::int16) ((gain * source[start + i]) * 32767.0f);

        shifts |= (juce::uint32) shift << (8 * q);
    }

    return shifts;
}

// Every call starts a new frame, and a short last frame is padded with zeros. 5000 samples become
// a full frame and one of 904 samples with 3192 zeros, so the next call's audio begins at sample
// 8192. Channels after the second are ignored. After a false return the output may hold part of a
// frame.
bool MlacEncoder::encode (const float* const* channels, int numChannels, int numSamples,
                          juce::OutputStream& output, std::vector<juce::uint32>& offsets)
{
    numChannels = juce::jmin (numChannels, 2);

    if (numChannels <= 0 || numSamples < 0)
        return false;

    bufferPosition = 0;

    while (bufferPosition < numSamples)
    {
        if (offsets.size() >= maxNumFrames)
            return false;

        // One offset serves the whole frame, whose channel blocks follow each other. It counts
        // from the start of the encoded data, so a reader has to add the place where that data
        // begins.
        offsets.push_back (bytesWritten);
        ++blockAmount;

        const int n = juce::jmin (frameSize, numSamples - bufferPosition);

        for (int c = 0; c < numChannels; ++c)
            if (! encodeBlock (channels[c] + bufferPosition, n, output))
                return false;

        bufferPosition += n;
    }

    return true;
}

// Builds one channel's block in scratch and writes it in a single call: the shifts, the check
// word, then sub-blocks that add up to exactly one frame.
bool MlacEncoder::encodeBlock (const float* source, int numSamples, juce::OutputStream& output)
{
    auto* words = wordBuffer.data();
    const auto shifts = convertToWords (source, words, numSamples);

    scratch.clear();
    appendInt (shifts);
    appendInt (createCheckWord());

    if (numSamples == frameSize)
    {
        // The append methods write only to scratch, so the two vectors trade places while the
        // sub-blocks are built. After the second swap scratch holds the eight leading bytes again
        // and subBlocks holds the rest, whose size can be checked before it is accepted.
        subBlocks.clear();
        std::swap (scratch, subBlocks);
        writeSubBlocks (words, numSamples);
        std::swap (scratch, subBlocks);

        if (subBlocks.size() <= (size_t) maxPayloadBytes)
        {
            scratch.insert (scratch.end(), subBlocks.begin(), subBlocks.end());
        }
        else
        {
            // When packing does not pay, the frame goes out as one sub-block of full words. 0x30
            // is the template flag 0x20 with a width of 16.
            appendByte (0x30);
            appendWord ((juce::uint16) frameSize);
            auto* raw = appendZeros (2 * frameSize);
            compressors.getCompressor (16)->compress (raw, words, frameSize);
        }
    }
    else
    {
        const int pieceLength = juce::jmax (1, (int) options.fixedBlockLength);

        for (int start = 0; start < numSamples; start += pieceLength)
            writeTemplateSubBlock (words + start, juce::jmin (pieceLength, numSamples - start));

        // A zero-width sub-block stands for the missing samples and needs no payload. Without it
        // the decoder, which reads until a frame is full, would take the next block's first bytes
        // for a sub-block head.
        appendByte (0x20);
        appendWord ((juce::uint16) (frameSize - numSamples));
    }

    if (! output.write (scratch.data(), scratch.size()))
        return false;

    bytesWritten += (juce::uint32) scratch.size();
    return true;
}

// Splits a full frame into pieces and picks a form for each. The frame's overall width decides
// whether decimation is considered at all; then each piece is judged by its own width t.
void MlacEncoder::writeSubBlocks (const juce::int16* words, int numSamples)
{
    const int pieceLength = juce::jlimit (1, frameSize, (int) options.fixedBlockLength);
    const int k = BitCompressors::getMinBitWidth (words, numSamples);
    const bool canDecimate = options.useDecimation && isPowerOfTwoInRange (pieceLength);

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const int n = juce::jmin (pieceLength, numSamples - start);
        const auto* piece = words + start;

        if (k <= options.rawWidthThreshold || ! canDecimate || n != pieceLength)
        {
            writeTemplateSubBlock (piece, n);
            continue;
        }

        const int t = BitCompressors::getMinBitWidth (piece, n);
        // Both forms have a three-byte head, so comparing the payload sizes is enough.
        const int plainSize = compressors.getCompressor (t)->getByteAmount (n);

        // Decimate only where the estimate promises a smaller payload.
        if (getEstimatedDecimatedSize (piece, n, t) < plainSize)
            writeDecimatedSubBlock (piece, n);
        else
            writeTemplateSubBlock (piece, n);
    }
}

// Writes a head of three bytes, then the words packed at the smallest width that holds them. 300
// words of width 9 get the head byte 0x29 and the count 300. The decoder keeps these words as its
// template unless the width is 0.
void MlacEncoder::writeTemplateSubBlock (const juce::int16* words, int n)
{
    if (n <= 0)
        return;

    const auto* packer = compressors.getCompressor (BitCompressors::getMinBitWidth (words, n));
    appendByte ((juce::uint8) (packer->getBitWidth() | 0x20));
    appendWord ((juce::uint16) n);
    auto* payload = appendZeros (packer->getByteAmount (n));
    packer->compress (payload, words, n);
}

// Stores every fourth word and the final one as anchors, and the rest as residuals against the
// interpolation. For n = 32 that is 9 anchors and 23 residuals. n must be a power of two from 32
// up, because the head stores only its exponent.
void MlacEncoder::writeDecimatedSubBlock (const juce::int16* words, int n)
{
    const int numAnchors = n / 4 + 1;
    const int numResiduals = n - numAnchors;

    auto* anchors = differenceBuffer.data();

    for (int i = 0; i < n / 4; ++i)
        anchors[i] = words[4 * i];

    anchors[n / 4] = words[n - 1];

    auto* interpolated = templateBuffer.data();
    interpolateAnchors (anchors, interpolated, n);

    // Residuals wrap in 16 bits; the decoder undoes them with the same wrap.
    juce::int16 residuals[frameSize];
    int r = 0;

    // Anchor positions are skipped. The decoder assigns residuals by this order alone, three to a
    // pair and two in the last.
    for (int g = 0; g < n / 4 - 1; ++g)
        for (int i = 1; i <= 3; ++i)
        {
            const int pos = 4 * g + i;
            residuals[r++] = (juce::int16) (interpolated[pos] - words[pos]);
        }

    residuals[r++] = (juce::int16) (interpolated[n - 3] - words[n - 3]);
    residuals[r++] = (juce::int16) (interpolated[n - 2] - words[n - 2]);
    jassert (r == numResiduals);

    const auto* anchorPacker = compressors.getCompressor (BitCompressors::getMinBitWidth (anchors, numAnchors));
    const auto* residualPacker = compressors.getCompressor (BitCompressors::getMinBitWidth (residuals, numResiduals));

    // The two top bits push the head byte past 0x3F, which is how the decoder tells this form
    // apart. In the word after it, 512 samples with residuals of width 5 give 0x0509.
    appendByte ((juce::uint8) (anchorPacker->getBitWidth() | 0xC0));
    appendWord ((juce::uint16) ((residualPacker->getBitWidth() << 8) | ((int) std::log2 (n) & 0xF)));

    // The anchors are packed before the residual space is reserved, since that append can move the
    // memory this pointer refers to.
    auto* anchorPayload = appendZeros (anchorPacker->getByteAmount (numAnchors));
    anchorPacker->compress (anchorPayload, anchors, numAnchors);

    // Width 0 means the interpolation hit every word. The decoder skips the residual payload under
    // the same condition.
    if (residualPacker->getBitWidth() != 0)
    {
        auto* residualPayload = appendZeros (residualPacker->getByteAmount (numResiduals));
        residualPacker->compress (residualPayload, residuals, numResiduals);
    }
}

// Predicts the payload of the decimated form without packing anything. It divides each term
// separately, so it can differ slightly from interpolateAnchors: for p = q = 3 the first point is
// 2 + 0 = 2 here and 3 there. A wrong guess costs only size, because the real residuals are
// computed afresh when writing. Overwrites differenceBuffer.
int MlacEncoder::getEstimatedDecimatedSize (const juce::int16* words, int n, int widthIndex)
{
    auto* copy = differenceBuffer.data();
    std::copy_n (words, n, copy);

    // Working in place is possible because each step reads only words at multiples of four, which
    // stay as they were.
    for (int g = 0; 4 * g < n - 4; ++g)
    {
        const int p = copy[4 * g], q = copy[4 * g + 4];
        copy[4 * g + 1] = (juce::int16) (3 * p / 4 + q / 4);
        copy[4 * g + 2] = (juce::int16) (q / 2 + p / 2);
        copy[4 * g + 3] = (juce::int16) (3 * q / 4 + p / 4);
    }

    {
        const int p = copy[n - 4], q = copy[n - 1];
        copy[n - 3] = (juce::int16) (2 * p / 3 + q / 3);
        copy[n - 2] = (juce::int16) (2 * q / 3 + p / 3);
    }

    for (int i = 0; i < n; ++i)
        copy[i] = (juce::int16) (copy[i] - words[i]);

    // Anchor positions differ by zero and so do not widen e. The anchors are costed at the width
    // of the whole piece, which is enough for them as they are part of it.
    const int e = BitCompressors::getMinBitWidth (copy, n);
    return compressors.getCompressor (widthIndex)->getByteAmount (n / 4 + 1)
         + compressors.getCompressor (e)->getByteAmount (n - n / 4 - 1);
}

//==============================================================================
MlacDecoder::MlacDecoder()
    : templateBuffer (frameSize, 0)
{
}

// Places the stream at the frame that holds startSample. When the last read ended exactly there it
// does not seek, so nobody else may have moved the stream meanwhile. For sample 5000 it seeks to
// frame 1 and sets readPosition to 4096; decodeFrom then drops the first 904 samples. False for
// samples outside the file or a failed seek.
bool MlacDecoder::setupForRead (juce::InputStream& input, const MlacHeader& header, juce::int64 frameBase, juce::int64 startSample)
{
    const auto frame = startSample >> 12;

    if (startSample < 0 || frame >= (juce::int64) header.blockAmount)
        return false;

    if (startSample != readPosition)
    {
        const auto position = (juce::int64) header.blockOffsets[(size_t) frame] + frameBase;

        if (position < 0 || ! input.setPosition (position))
        {
            // The stream's place is unknown after a failed seek, and -1 matches no valid start, so
            // the next read seeks again.
            readPosition = -1;
            return false;
        }

        readPosition = frame * frameSize;
    }

    return true;
}

namespace
{
// Where the decoder takes its bytes from: a stream, read into scratch space, or memory, read in place.
// Either hands out n bytes at a time, or null when fewer are left.
struct StreamBytes
{
    // Each take overwrites the scratch space, so bytes must be used before the next one, and n
    // must not exceed its size.
    juce::InputStream& input;
    juce::uint8* scratch;

    const juce::uint8* take (int n) { return input.read (scratch, n) == n ? scratch : nullptr; }
};

struct MemoryBytes
{
    const juce::uint8* position;
    const juce::uint8* end;

    const juce::uint8* take (int n) noexcept
    {
        if (end - position < n)
        {
            // Moving to the end makes later requests for bytes fail too, much as a stream is used
            // up by a short read.
            position = end;
            return nullptr;
        }

        const auto* bytes = position;
        position += n;
        return bytes;
    }
};
} // namespace

// Reads from where the stream stands, so setupForRead has to succeed for the same startSample
// first.
int MlacDecoder::decode (mivo::SampleBuffer& target, bool twoChannels, juce::InputStream& input,
                         juce::int64 startSample, int count)
{
    juce::uint8 scratch[maxPayloadBytes];
    StreamBytes source { input, scratch };
    return decodeFrom (source, target, twoChannels, startSample, count);
}

// The data must begin at the first byte of the frame that holds startSample, not at the sample
// itself. The position is reset afterwards because the stream has not moved along, which makes the
// next stream read seek.
int MlacDecoder::decodeFromMemory (mivo::SampleBuffer& target, bool twoChannels, const juce::uint8* data, size_t size,
                                   juce::int64 startSample, int count)
{
    readPosition = startSample >= 0 ? (startSample >> 12) * frameSize : -1;
    MemoryBytes source { data, data + size };
    const int n = decodeFrom (source, target, twoChannels, startSample, count);
    readPosition = -1;
    return n;
}

// Decodes whole blocks until count samples are written, clears what is left and returns the number
// written to the first channel. Blocks are consumed to their end even when only part is needed,
// which keeps readPosition on a frame boundary.
template <class Source>
int MlacDecoder::decodeFrom (Source& source, mivo::SampleBuffer& target, bool twoChannels, juce::int64 startSample, int count)
{
    count = juce::jmin (count, target.getNumSamples());

    if (count <= 0)
        return 0;

    const bool normalised = version >= 3;

    // Word targets receive the words still scaled up and keep the shifts in maps, which have to be
    // ready before decodeBlock stores into them. Float targets have the shifts undone during
    // conversion instead.
    if (normalised && ! target.isFloatingPoint())
        target.prepareNormalisationMaps (startSample);

    const int dropCount = (readPosition >= 0 && startSample >= readPosition)
                              ? (int) juce::jmin ((juce::int64) frameSize, startSample - readPosition)
                              : 0;
    // A start a whole frame or more past readPosition means the source was not placed for it;
    // nothing is decoded and the target is cleared.
    bool ok = readPosition >= 0 && startSample - readPosition < frameSize;

    writeLimit = count;
    toDrop[0] = toDrop[1] = dropCount;
    written[0] = written[1] = 0;

    // Words decoded in place stand in for the template until they are copied: channels that share memory
    // would overwrite them.
    directAllowed = ! target.isFloatingPoint();

    if (directAllowed && twoChannels && target.getNumChannels() > 1)
    {
        const auto* first = static_cast<const juce::int16*> (target.getWritePointer (0, 0));
        const auto* second = static_cast<const juce::int16*> (target.getWritePointer (1, 0));
        directAllowed = first + count <= second || second + count <= first;
    }

    int produced = 0;
    int blockIndex = 0;
    const int numChannelsToDecode = twoChannels ? 2 : 1;

    // For start 5000 and count 4000, the first block covers samples 4096 to 8191 and yields 3192
    // after the drop. The second yields the remaining 808, and readPosition ends at 12288.
    while (ok && readPosition + produced < startSample + count && written[0] < count)
    {
        // The second channel's block is decoded even for a mono target, since its length is only
        // known by walking through it and the next frame lies behind it.
        for (int c = 0; c < numChannelsToDecode; ++c)
        {
            if (decodeBlock (source, target, c, blockIndex) != BlockResult::ok)
            {
                ok = false;
                break;
            }
        }

        if (! ok)
            break;

        produced += frameSize;
        ++blockIndex;
    }

    // The target is the caller's from here on.
    settleTemplate();

    if (ok)
        readPosition += produced;
    else
        readPosition = -1; // the stream stands somewhere inside a block: seek next time

    const int numTargetChannels = target.getNumChannels();

    // Each channel is cleared from its own end, because a failure can leave one further along than
    // the other.
    for (int c = 0; c < juce::jmin (numTargetChannels, numChannelsToDecode); ++c)
        if (written[c] < count)
            target.clear (written[c], count - written[c]);

    if (normalised && ! target.isFloatingPoint())
        target.buildNormalisationRanges (0, count);

    return written[0];
}

// Returns the place in the target where a sub-block can be unpacked directly, or null when it must
// go through the template and output(). With 400 samples left to write, a sub-block of 512 gets
// null. Whoever uses the pointer must add to written itself.
juce::int16* MlacDecoder::getDirectOutput (mivo::SampleBuffer& target, int channel, int n, int positionInBlock) noexcept
{
    // Only a sub-block that lands whole in a word target, without dropping or cutting, can be decoded in place.
    if (! directAllowed || n <= 0 || toDrop[channel] > 0 || channel >= target.getNumChannels()
        || n > frameSize - positionInBlock || n > writeLimit - written[channel])
        return nullptr;

    return static_cast<juce::int16*> (target.getWritePointer (channel, written[channel]));
}

// Puts off copying a new template: the words just decoded in the target serve as the template
// until somebody needs the buffer. An older pending one is simply replaced if the new one is at
// least as long. With 512 pending and 256 new words, the old words 256 to 511 still count, so they
// are copied first.
void MlacDecoder::keepTemplateIn (const juce::int16* words, int n) noexcept
{
    // A shorter template leaves the rest of the older one in force.
    if (n < pendingTemplateLength)
        settleTemplate();

    pendingTemplate = words;
    pendingTemplateLength = n;
}

// Has to run before templateBuffer is read or written, and before the target goes back to the
// caller. Words past the pending length stay as they were.
void MlacDecoder::settleTemplate() noexcept
{
    if (pendingTemplate != nullptr)
        std::copy_n (pendingTemplate, pendingTemplateLength, templateBuffer.data());

    pendingTemplate = nullptr;
    pendingTemplateLength = 0;
}

// Decodes one channel's block, sub-block by sub-block, until a frame is full. Gives exhausted when
// the source runs out and damaged when a head names something impossible. The template is shared
// by both channels and carries over from block to block.
template <class Source>
MlacDecoder::BlockResult MlacDecoder::decodeBlock (Source& source, mivo::SampleBuffer& target, int channel, int blockIndex)
{
    juce::uint8 shifts[4] = {};

    if (version >= 3)
    {
        const auto* word = source.take (4);

        if (word == nullptr)
            return BlockResult::exhausted;

        std::memcpy (shifts, word, 4);
        const auto value = (juce::uint32) (word[0] | (word[1] << 8) | (word[2] << 16) | ((juce::uint32) word[3] << 24));

        if (channel < target.getNumChannels() && ! target.isFloatingPoint())
        {
            auto& ch = target.getInt16Channel (channel);

            if ((juce::int32) value > 0)
                ch.map.isUsed = true;

            // A block has four shifts, one per quarter, so block 2 fills entries 8 to 11.
            ch.map.setShifts (blockIndex * 4, value);
        }
    }

    if (source.take (4) == nullptr) // the check word
        return BlockResult::exhausted;

    // Scratch space lives on the stack: only the template is state, which keeps every reader's decoder small.
    juce::int16 differenceBuffer[frameSize];

    int producedInBlock = 0;
    int emptySubBlocks = 0;

    while (producedInBlock < frameSize)
    {
        const auto* header = source.take (3);

        if (header == nullptr)
            return BlockResult::exhausted;

        const int h = header[0];
        const int word = header[1] | (header[2] << 8);

        const juce::int16* result = nullptr;
        bool isInTarget = false;
        int n = 0;

        // Below 0x40 the low five bits are the width and 0x20 marks a new template. Without that
        // bit the payload holds differences that are added to the current template.
        if (h < 0x40)
        {
            n = word;
            const auto* packer = compressors.getCompressor (h & 0x1F);

            // The count can be as high as 65535, while the buffers it indexes hold one frame.
            if (packer == nullptr || n > frameSize)
                return BlockResult::damaged;

            const int numBytes = packer->getByteAmount (n);

            if (numBytes > maxPayloadBytes)
                return BlockResult::damaged;

            const juce::uint8* payload = nullptr;

            if (numBytes > 0 && (payload = source.take (numBytes)) == nullptr)
                return BlockResult::exhausted;

            const int width = packer->getBitWidth();

            if ((h & 0x20) != 0)
            {
                if (width == 0)
                {
                    // A zero run is output but does not become the template, so later differences
                    // still refer to the words before it.
                    std::fill_n (differenceBuffer, n, (juce::int16) 0);
                    result = differenceBuffer;
                }
                else if (auto* direct = getDirectOutput (target, channel, n, producedInBlock))
                {
                    packer->decompress (direct, payload, n);
                    keepTemplateIn (direct, n);
                    result = direct;
                    isInTarget = true;
                }
                else
                {
                    // An older pending template must be copied before the new words arrive; copied
                    // later, it would overwrite them.
                    settleTemplate();
                    packer->decompress (templateBuffer.data(), payload, n);
                    result = templateBuffer.data();
                }
            }
            else if (width == 0)
            {
                // No differences at all: the template is output again unchanged.
                settleTemplate();
                result = templateBuffer.data();
            }
            else
            {
                settleTemplate();
                auto* diff = differenceBuffer;
                packer->decompress (diff, payload, n);
                const auto* t = templateBuffer.data();

                // The sum goes to separate space, so the template stays the reference for the
                // sub-blocks that follow. It wraps in 16 bits.
                for (int i = 0; i < n; ++i)
                    diff[i] = (juce::int16) (t[i] + diff[i]);

                result = diff;
            }
        }
        else
        {
            // The low five bits are the exponent and the high byte is the residual width: 0x0509
            // means 512 words with residuals of width 5. Exponents other than 5 to 12 are refused.
            n = 1 << (word & 0x1F);

            if (! isPowerOfTwoInRange (n))
                return BlockResult::damaged;

            const auto* anchorPacker = compressors.getCompressor (h & 0x1F);
            const auto* residualPacker = compressors.getCompressor (word >> 8);

            if (anchorPacker == nullptr || residualPacker == nullptr)
                return BlockResult::damaged;

            const int numAnchors = n / 4 + 1;
            const int numResiduals = n - numAnchors;
            const int anchorBytes = anchorPacker->getByteAmount (numAnchors);

            if (anchorBytes > maxPayloadBytes || residualPacker->getByteAmount (numResiduals) > maxPayloadBytes)
                return BlockResult::damaged;

            const juce::uint8* anchorPayload = nullptr;

            if (anchorBytes > 0 && (anchorPayload = source.take (anchorBytes)) == nullptr)
                return BlockResult::exhausted;

            auto* anchors = differenceBuffer;

            if (anchorPacker->getBitWidth() == 0)
                std::fill_n (anchors, numAnchors, (juce::int16) 0);
            else
                anchorPacker->decompress (anchors, anchorPayload, numAnchors);

            // The rebuilt run becomes the new template, whether it is built in the target or in
            // the template buffer.
            auto* direct = getDirectOutput (target, channel, n, producedInBlock);

            if (direct == nullptr)
                settleTemplate();

            auto* t = direct != nullptr ? direct : templateBuffer.data();

            if (residualPacker->getBitWidth() == 0)
            {
                interpolateAnchors (anchors, t, n);
            }
            else
            {
                const auto* residualPayload = source.take (residualPacker->getByteAmount (numResiduals));

                if (residualPayload == nullptr)
                {
                    // The template still takes the interpolated anchors, as the words were never output.
                    settleTemplate();
                    interpolateAnchors (anchors, templateBuffer.data(), n);
                    return BlockResult::exhausted;
                }

                // The residuals go after the anchors, so both are at hand for the one pass that rebuilds the run.
                auto* residuals = differenceBuffer + numAnchors;
                residualPacker->decompress (residuals, residualPayload, numResiduals);
                BitCompressors::rebuildDecimatedRun (BitCompressors::getBestUnpackPath(), anchors, residuals, t, n);
            }

            if (direct != nullptr)
            {
                keepTemplateIn (direct, n);
                isInTarget = true;
            }

            result = t;
        }

        if (n == 0)
        {
            // A run of empty sub-blocks is damage; it must not keep the decoder reading.
            if (++emptySubBlocks > 64)
                return BlockResult::damaged;

            continue;
        }

        // A sub-block running past the frame is cut for output, though the template keeps its full
        // length.
        n = juce::jmin (n, frameSize - producedInBlock);

        if (isInTarget)
            written[channel] += n;
        else
            output (target, channel, result, n, producedInBlock, shifts);

        producedInBlock += n;
    }

    return BlockResult::ok;
}

// Passes words on to the target after skipping what lies before the requested start, and stops at
// the write limit. Sub-blocks decoded in place do not come through here.
void MlacDecoder::output (mivo::SampleBuffer& target, int channel, const juce::int16* words, int n,
                          int positionInBlock, const juce::uint8* shifts)
{
    auto& drop = toDrop[channel];
    auto& numWritten = written[channel];

    // The drop can span sub-blocks. With 904 to drop and sub-blocks of 512, the first vanishes
    // whole and the second loses 392, leaving 120 words from position 904. The position moves
    // along so that the right quarter's shift is used below.
    if (drop > 0)
    {
        const int d = juce::jmin (drop, n);
        drop -= d;
        words += d;
        n -= d;
        positionInBlock += d;
    }

    if (channel >= target.getNumChannels())
        return;

    n = juce::jmin (n, writeLimit - numWritten);

    if (n <= 0)
        return;

    if (! target.isFloatingPoint())
    {
        std::copy_n (words, n, static_cast<juce::int16*> (target.getWritePointer (channel, numWritten)));
        numWritten += n;
        return;
    }

    auto* dest = static_cast<float*> (target.getWritePointer (channel, numWritten));

    while (n > 0)
    {
        // Each quarter has its own shift, so the conversion stops at its border: 512 words from
        // position 904 are converted as 120 with the first shift and 392 with the second.
        const int quarter = positionInBlock / 1024;
        const int numInQuarter = juce::jmin (n, (quarter + 1) * 1024 - positionInBlock);
        BitCompressors::convertWordsToFloatWith (BitCompressors::getBestUnpackPath(), words, dest, numInQuarter,
                                                 version >= 3 ? (int) shifts[quarter] : 0);

        dest += numInQuarter;
        words += numInQuarter;
        n -= numInQuarter;
        positionInBlock += numInQuarter;
        numWritten += numInQuarter;
    }
}
} // namespace mlac

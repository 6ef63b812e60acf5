#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <vector>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace mivo
{
/** Sample words to floats: word / (32767 * 2^shift), correctly rounded for every word. The product with a float
    reciprocal of 32767 is one ulp off for 2.3% of the words; split into word * 2^-15 (exact) plus word times the
    small rest of the reciprocal, the sum rounds to the quotient for every word and shift (a test checks them all),
    fused or not, at the cost of one more multiplication and addition. Written to dest, or added to what it holds. */
template <bool addToDest>
inline void wordsToFloat (const juce::int16* source, float* dest, int numSamples, int shift) noexcept
{
    const auto high = std::ldexp (1.0f, -15 - shift);
    const auto low = std::ldexp ((float) (1.0 / 32767.0 - 1.0 / 32768.0), -shift);
    int i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    // Eight words at a time: the compiler leaves this loop scalar for lengths it does not know.
    const auto highs = _mm_set1_ps (high);
    const auto lows = _mm_set1_ps (low);

    auto storeFour = [highs, lows] (float* d, __m128i ints)
    {
        const auto f = _mm_cvtepi32_ps (ints);
        const auto converted = _mm_add_ps (_mm_mul_ps (f, highs), _mm_mul_ps (f, lows));

        if constexpr (addToDest)
            _mm_storeu_ps (d, _mm_add_ps (_mm_loadu_ps (d), converted));
        else
            _mm_storeu_ps (d, converted);
    };

    for (; i + 8 <= numSamples; i += 8)
    {
        const auto words = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i));
        storeFour (dest + i, _mm_srai_epi32 (_mm_unpacklo_epi16 (words, words), 16));
        storeFour (dest + i + 4, _mm_srai_epi32 (_mm_unpackhi_epi16 (words, words), 16));
    }
   #endif

    for (; i < numSamples; ++i)
    {
        const auto w = (float) source[i];
        const float converted = w * high + w * low;

        if constexpr (addToDest)
            dest[i] += converted;
        else
            dest[i] = converted;
    }
}

inline void convertWordsToFloat (const juce::int16* source, float* dest, int numSamples, int shift = 0) noexcept
{
    wordsToFloat<false> (source, dest, numSamples, shift);
}

/** convertWordsToFloat's floats added to what dest holds, in one pass: the same sums as converting and adding. */
inline void addWordsAsFloat (const juce::int16* source, float* dest, int numSamples, int shift = 0) noexcept
{
    wordsToFloat<true> (source, dest, numSamples, shift);
}

/** Per-quarter normalisation shifts of one channel, counted from the start of the frame that holds sample 0. */
struct NormalisationMap
{
    static constexpr int numInternalEntries = 16;

    NormalisationMap() { internalShifts.fill (0); }
    NormalisationMap (const NormalisationMap& other) { *this = other; }
    NormalisationMap& operator= (const NormalisationMap& other);

    juce::uint8* getShifts() noexcept { return heapShifts != nullptr ? heapShifts.get() : internalShifts.data(); }
    const juce::uint8* getShifts() const noexcept { return heapShifts != nullptr ? heapShifts.get() : internalShifts.data(); }

    /** Shift of a quarter (1024 samples counted from the frame start); 0 outside the map. */
    juce::uint8 getShift (int quarterIndex) const noexcept
    {
        return juce::isPositiveAndBelow (quarterIndex, (int) capacity) ? getShifts()[quarterIndex] : (juce::uint8) 0;
    }

    /** Makes room for at least the given number of entries, all zeroed. */
    void setCapacity (int numEntries);

    /** Stores the four bytes of a normalisation word from the entry on, when there is room. */
    void setShifts (int firstEntry, juce::uint32 word) noexcept;

    void clearShifts() noexcept { juce::zeromem (getShifts(), capacity); }

    juce::uint8 threshold = 4;
    juce::uint8 mode = 0;
    int offset = 0;
    std::array<juce::uint8, numInternalEntries> internalShifts;
    juce::HeapBlock<juce::uint8> heapShifts;
    juce::uint16 capacity = numInternalEntries;
    bool isUsed = false;
};

/** A stretch of samples start to end - 1 with constant shifts. */
struct NormalisationRange
{
    juce::uint8 leftShift = 0;
    juce::uint8 rightShift = 0;
    int start = 0;
    int end = 0;

    bool operator== (const NormalisationRange& o) const noexcept
    {
        return leftShift == o.leftShift && rightShift == o.rightShift && start == o.start && end == o.end;
    }
};

/** A list of ranges that keeps up to 16 entries inside the object. */
class NormalisationRangeList
{
public:
    static constexpr int numInternal = 16;

    int size() const noexcept { return num; }
    bool isEmpty() const noexcept { return num == 0; }
    NormalisationRange& operator[] (int i) noexcept { return data()[i]; }
    const NormalisationRange& operator[] (int i) const noexcept { return data()[i]; }
    NormalisationRange* begin() noexcept { return data(); }
    NormalisationRange* end() noexcept { return data() + num; }
    const NormalisationRange* begin() const noexcept { return data(); }
    const NormalisationRange* end() const noexcept { return data() + num; }

    void clear() noexcept { num = 0; }
    void reserve (int numEntries);
    void add (const NormalisationRange& r);
    void insert (int index, const NormalisationRange& r);
    void remove (int index) noexcept;

private:
    NormalisationRange* data() noexcept { return heap.empty() ? internal.data() : heap.data(); }
    const NormalisationRange* data() const noexcept { return heap.empty() ? internal.data() : heap.data(); }
    int capacity() const noexcept { return heap.empty() ? numInternal : (int) heap.size(); }

    std::array<NormalisationRange, numInternal> internal {};
    std::vector<NormalisationRange> heap;
    int num = 0;
};

/** One channel of 16-bit sample words, owned or referring to external memory. */
struct Int16ChannelBuffer
{
    void allocate (int numSamples);
    void setExternal (juce::int16* data, int numSamples) noexcept;

    juce::int16* getData() noexcept { return external != nullptr ? external : storage.get(); }
    const juce::int16* getData() const noexcept { return external != nullptr ? external : storage.get(); }

    int size = 0;
    juce::HeapBlock<juce::int16> storage;
    juce::int16* external = nullptr;
    NormalisationMap map;
};

/** One or two channels of sample data as floats or as 16-bit words with normalisation ranges. */
class SampleBuffer
{
public:
    /** An empty floating-point buffer. */
    SampleBuffer();

    /** A floating-point buffer of its own. */
    SampleBuffer (int numChannels, int numSamples);

    /** A buffer of its own in either form. */
    SampleBuffer (bool floatingPoint, int numChannels, int numSamples);

    /** A 16-bit buffer over external channel memory (not owned). */
    SampleBuffer (juce::int16* const* channels, int numChannels, int numSamples);

    /** A floating-point buffer over external channel memory (not owned), from a start sample on. */
    SampleBuffer (float* const* channels, int numChannels, int startSample, int numSamples);

    /** A 16-bit view into another 16-bit buffer from sample offset on. */
    static SampleBuffer createView (SampleBuffer& source, int offset);

    SampleBuffer (SampleBuffer&&) = default;
    SampleBuffer& operator= (SampleBuffer&&) = default;

    bool isFloatingPoint() const noexcept { return isFloat; }
    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return size; }

    void setSize (int numChannels, int numSamples);
    void clear();
    void clear (int start, int numSamples);
    void reverse (int start, int numSamples);
    void copyFrom (const SampleBuffer& source, int destStart, int sourceStart, int numSamples);
    void addFrom (const SampleBuffer& source, int numSamples);
    void applyGainRamp (int channel, int numSamples, float startGain, float endGain);
    void convertToFloat (float* const* dest, int numDest, int start, int numSamples) const;
    void applyNormalisation();
    void prepareNormalisationMaps (juce::int64 startSample);
    int buildNormalisationRanges (int start, int end);

    /** Replaces the ranges of samples offset to offset + numSamples - 1 with the view's ranges moved by the offset. */
    void takeOverViewRanges (const SampleBuffer& view, int offset, int numSamples);

    void* getWritePointer (int channel, int sample) noexcept;
    const void* getReadPointer (int channel, int sample) const noexcept;

    juce::AudioBuffer<float>& getFloatBuffer() noexcept { return floatData; }
    const juce::AudioBuffer<float>& getFloatBuffer() const noexcept { return floatData; }
    Int16ChannelBuffer& getInt16Channel (int c) noexcept { return c == 0 ? left : right; }
    const Int16ChannelBuffer& getInt16Channel (int c) const noexcept { return c == 0 ? left : right; }

    const NormalisationRangeList& getNormalisationRanges() const noexcept { return normalisationRanges; }
    bool isUsingOneMap() const noexcept { return useOneMap; }
    void setUseOneMap (bool shouldUseOneMap) noexcept { useOneMap = shouldUseOneMap; }
    bool hasNormalisationPending() const noexcept { return hasPendingNormalisation; }

    /** Marks a channel as holding normalised words (set by the decoder). */
    void setNormalised (int channel) noexcept { getInt16Channel (channel).map.isUsed = true; }

    /** Removes the region start to end - 1 from the ranges. */
    void removeRangeRegion (int start, int end);

    /** Adds a range, widening a neighbour with the same shifts when they touch. */
    void mergeRange (NormalisationRange r);

private:
    bool useOneMap = false;
    NormalisationRangeList normalisationRanges;
    int numChannels = 0;
    int size = 0;
    bool hasPendingNormalisation = false;
    bool isFloat = true;
    juce::AudioBuffer<float> floatData;
    Int16ChannelBuffer left, right;
};
} // namespace mivo

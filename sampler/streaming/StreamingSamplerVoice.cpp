#include "sampler/streaming/StreamingSamplerVoice.h"

#include "codec/BitUnpacking.h"

#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace mivo
{
namespace
{
/** Where a kernel's samples go: over what the destination holds, or added to it (a voice mixing itself into the
    output in the pass that makes its samples, rather than in one more pass over a buffer of its own). */
enum class Output
{
    write,
    add
};

template <Output mode>
inline void put (float* dest, float value) noexcept
{
    if constexpr (mode == Output::add)
        *dest += value;
    else
        *dest = value;
}

#if JUCE_USE_SSE_INTRINSICS
template <Output mode>
inline void putFour (float* dest, __m128 values) noexcept
{
    if constexpr (mode == Output::add)
        values = _mm_add_ps (_mm_loadu_ps (dest), values);

    _mm_storeu_ps (dest, values);
}
#endif

/** One linearly interpolated sample of a float channel. A type rather than a function, so the loop inlines it. */
struct InterpolateSample
{
    float operator() (const float* s, int k, float a) const noexcept { return (1.0f - a) * s[k] + a * s[k + 1]; }
};

/** The same on 16-bit words, scaled like the codec scales words: word / 32767, correctly rounded for whole words. */
struct InterpolateWord
{
    float operator() (const juce::int16* s, int k, float a) const noexcept
    {
        constexpr float high = 1.0f / 32768.0f;
        constexpr float low = (float) (1.0 / 32767.0 - 1.0 / 32768.0);
        const float w = (1.0f - a) * (float) s[k] + a * (float) s[k + 1];
        return w * high + w * low;
    }
};

/** One channel at a fixed weight between neighbours, from sample k0 on: the same products and sums as the
    kernels above, four or eight at a time (the compiler leaves this loop scalar for lengths it does not know). */
template <Output mode>
inline void interpolateRun (float* dest, const float* s, int k0, float a, int n) noexcept
{
    int i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    const auto weight0 = _mm_set1_ps (1.0f - a);
    const auto weight1 = _mm_set1_ps (a);

    for (; i + 4 <= n; i += 4)
    {
        const auto s0 = _mm_loadu_ps (s + k0 + i);
        const auto s1 = _mm_loadu_ps (s + k0 + i + 1);
        putFour<mode> (dest + i, _mm_add_ps (_mm_mul_ps (weight0, s0), _mm_mul_ps (weight1, s1)));
    }
   #endif

    for (; i < n; ++i)
        put<mode> (dest + i, InterpolateSample {} (s, k0 + i, a));
}

#if defined(__x86_64__) || defined(__i386__)
// The word kernel's products and sums, eight at a time where the processor has the wide vectors (no fused
// multiply-add: the target has none, so every step rounds as in the kernel).
template <Output mode>
__attribute__ ((target ("avx2"))) int interpolateWordsAvx2 (float* dest, const juce::int16* s, float a, int n) noexcept
{
    const auto weight0 = _mm256_set1_ps (1.0f - a);
    const auto weight1 = _mm256_set1_ps (a);
    const auto high = _mm256_set1_ps (1.0f / 32768.0f);
    const auto low = _mm256_set1_ps ((float) (1.0 / 32767.0 - 1.0 / 32768.0));
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto w0 = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i))));
        const auto w1 = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i + 1))));
        const auto w = _mm256_add_ps (_mm256_mul_ps (weight0, w0), _mm256_mul_ps (weight1, w1));
        auto v = _mm256_add_ps (_mm256_mul_ps (w, high), _mm256_mul_ps (w, low));

        if constexpr (mode == Output::add)
            v = _mm256_add_ps (_mm256_loadu_ps (dest + i), v);

        _mm256_storeu_ps (dest + i, v);
    }

    return i;
}

const bool hasWideVectors = mlac::BitCompressors::isUnpackPathAvailable (mlac::BitCompressors::UnpackPath::avx2);
#endif

template <Output mode>
inline void interpolateRun (float* dest, const juce::int16* s, int k0, float a, int n) noexcept
{
    // On the sample grid (a note at its root from a whole start) the sum is the word itself: 1 * w + 0 * w1 is w
    // exactly for any whole words, so only the scaling is left, which the codec's conversion does the same way.
    if (a == 0.0f)
    {
        if constexpr (mode == Output::add)
            mlac::BitCompressors::addWordsAsFloatWith (mlac::BitCompressors::getBestUnpackPath(), s + k0, dest, n);
        else
            mlac::BitCompressors::convertWordsToFloatWith (mlac::BitCompressors::getBestUnpackPath(), s + k0, dest, n);

        return;
    }

    int i = 0;

   #if defined(__x86_64__) || defined(__i386__)
    if (hasWideVectors)
        i = interpolateWordsAvx2<mode> (dest, s + k0, a, n);
   #endif

   #if JUCE_USE_SSE_INTRINSICS
    const auto weight0 = _mm_set1_ps (1.0f - a);
    const auto weight1 = _mm_set1_ps (a);
    const auto high = _mm_set1_ps (1.0f / 32768.0f);
    const auto low = _mm_set1_ps ((float) (1.0 / 32767.0 - 1.0 / 32768.0));

    auto four = [&] (__m128i words0, __m128i words1)
    {
        const auto w = _mm_add_ps (_mm_mul_ps (weight0, _mm_cvtepi32_ps (words0)), _mm_mul_ps (weight1, _mm_cvtepi32_ps (words1)));
        return _mm_add_ps (_mm_mul_ps (w, high), _mm_mul_ps (w, low));
    };

    for (; i + 8 <= n; i += 8)
    {
        const auto w0 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + k0 + i));
        const auto w1 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + k0 + i + 1));
        putFour<mode> (dest + i, four (_mm_srai_epi32 (_mm_unpacklo_epi16 (w0, w0), 16), _mm_srai_epi32 (_mm_unpacklo_epi16 (w1, w1), 16)));
        putFour<mode> (dest + i + 4, four (_mm_srai_epi32 (_mm_unpackhi_epi16 (w0, w0), 16), _mm_srai_epi32 (_mm_unpackhi_epi16 (w1, w1), 16)));
    }
   #endif

    for (; i < n; ++i)
        put<mode> (dest + i, InterpolateWord {} (s, k0 + i, a));
}

template <Output mode, typename SampleType, typename Interpolator>
void interpolateChannels (float* left, float* right, int numSamples, const float* increments, double delta, double x,
                          const SampleType* l, const SampleType* r, int available, Interpolator interpolator) noexcept
{
    // The last index read is k + 1, which must stay inside the source.
    const double limit = (double) (available - 1);

    if (increments != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (x >= limit)
                break;

            const int k = (int) x;
            const float a = (float) (x - (double) k);
            put<mode> (left + i, interpolator (l, k, a));

            if (right != nullptr)
                put<mode> (right + i, interpolator (r, k, a));

            x += (double) increments[i];
        }

        return;
    }

    const int n = juce::jmin (numSamples, delta > 0.0 ? (int) std::ceil ((limit - x) / delta) : numSamples);

    // At the root pitch each step adds one: while that stays exact the fraction stays too, and the loops
    // below read the same samples with the same weight as the stepping loop, one channel at a time, vectorised.
    if (delta == 1.0 && n > 0 && (x + (double) n) - std::floor (x + (double) n) == x - std::floor (x))
    {
        const int k0 = (int) x;
        const float a = (float) (x - (double) k0);

        interpolateRun<mode> (left, l, k0, a, n);

        if (right != nullptr)
            interpolateRun<mode> (right, r, k0, a, n);

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const int k = (int) x;
        const float a = (float) (x - (double) k);
        put<mode> (left + i, interpolator (l, k, a));

        if (right != nullptr)
            put<mode> (right + i, interpolator (r, k, a));

        x += delta;
    }
}
/** Asks for every cache line of the block's source at once: a stream buffer was filled past the cache long
    before, and a run of 16 lines per channel is over before the processor's own prefetching gets going. */
inline void prefetchSource (const SampleBuffer& source, int offset, int numSamples, bool stereo) noexcept
{
   #if JUCE_USE_SSE_INTRINSICS
    const int available = source.getNumSamples() - offset;
    const int bytes = juce::jmin (numSamples, available) * (source.isFloatingPoint() ? (int) sizeof (float) : (int) sizeof (juce::int16));

    if (bytes <= 0)
        return;

    const auto* left = static_cast<const char*> (source.getReadPointer (0, offset));
    const auto* right = stereo && source.getNumChannels() > 1 ? static_cast<const char*> (source.getReadPointer (1, offset)) : left;
    int b = 0;

    // Two lines of each channel a turn: the loop costs less than the requests it makes.
    for (; b + 128 <= bytes; b += 128)
    {
        _mm_prefetch (left + b, _MM_HINT_T0);
        _mm_prefetch (left + b + 64, _MM_HINT_T0);
        _mm_prefetch (right + b, _MM_HINT_T0);
        _mm_prefetch (right + b + 64, _MM_HINT_T0);
    }

    for (; b < bytes; b += 64)
    {
        _mm_prefetch (left + b, _MM_HINT_T0);
        _mm_prefetch (right + b, _MM_HINT_T0);
    }

    // The run's last line, which a run that does not start on a line boundary reaches.
    _mm_prefetch (left + bytes - 1, _MM_HINT_T0);
    _mm_prefetch (right + bytes - 1, _MM_HINT_T0);
   #else
    juce::ignoreUnused (source, offset, numSamples, stereo);
   #endif
}
} // namespace

StreamingSamplerVoice::StreamingSamplerVoice (SampleThreadPool* pool) : loader (pool)
{
}

StreamingSamplerVoice::~StreamingSamplerVoice() = default;

void StreamingSamplerVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (sampleRate == -1.0)
        return;

    loader.setMinimumBufferSize (8 * samplesPerBlock);
    setCurrentPlaybackSampleRate (sampleRate);

    if (timestretcher.isEnabled())
        timestretcher.prepare (2, sampleRate);
}

void StreamingSamplerVoice::setTimestretch (bool enabled, const juce::Identifier& preferredEngine)
{
    timestretcher.setEngine (enabled, preferredEngine);

    // Always two channels at the playback rate: a note start then never reconfigures (and allocates).
    if (enabled)
        timestretcher.prepare (2, getSampleRate() > 0.0 ? getSampleRate() : 44100.0);
}

void StreamingSamplerVoice::setTemporaryVoiceBuffer (SampleBuffer* buffer, juce::AudioBuffer<float>* stretchBufferToUse,
                                                    juce::AudioBuffer<float>* sharedConversionScratch) noexcept
{
    tempVoiceBuffer = buffer;
    stretchBuffer = stretchBufferToUse;

    if (sharedConversionScratch != nullptr)
    {
        conversionScratch = sharedConversionScratch;
        return;
    }

    // A voice of its own (no owner sharing one) keeps its scratch; a sampler's hundreds of voices do not.
    if (ownConversionScratch == nullptr)
        ownConversionScratch = std::make_unique<juce::AudioBuffer<float>> (2, 0);

    conversionScratch = ownConversionScratch.get();

    if (buffer != nullptr && ownConversionScratch->getNumSamples() < buffer->getNumSamples() + 4)
        ownConversionScratch->setSize (2, buffer->getNumSamples() + 4);
}

void StreamingSamplerVoice::ensureTemporaryBufferSize (SampleBuffer& buffer, int numSamples)
{
    if (buffer.getNumSamples() < numSamples)
    {
        buffer.setSize (2, numSamples);
        buffer.clear();
    }
}

void StreamingSamplerVoice::ensureTemporaryBufferSize (SampleBuffer& buffer, int numSamples, double factor)
{
    ensureTemporaryBufferSize (buffer, juce::roundToInt ((double) numSamples * factor));
}

void StreamingSamplerVoice::setPitchFactor (int midiNote, int rootNote, StreamingSamplerSound* sound, double globalPitchFactor)
{
    uptimeDelta = midiNote == rootNote ? globalPitchFactor
                                       : globalPitchFactor * std::pow (2.0, (double) (midiNote - rootNote) / 12.0);

    if (sound != nullptr && ! sound->isEntireSampleLoaded())
        uptimeDelta = juce::jmin (uptimeDelta, maxStreamingPitch);
}

//==============================================================================
void StreamingSamplerVoice::startNote (int, float, juce::SynthesiserSound* s, int)
{
    auto* sound = dynamic_cast<StreamingSamplerSound*> (s);

    // A voice started again without being stopped ends its old stream first.
    if (loader.getLoadedSound() != nullptr)
        loader.reset();

    // A sound whose preload form differs from the stream buffers' would be read as silence or garbage.
    if (sound == nullptr || sound->getSampleLength() <= 0 || sound->getPreloadBuffer().getNumSamples() == 0
        || ! loader.canStream (*sound) || tempVoiceBuffer == nullptr)
    {
        resetVoice();
        return;
    }

    loader.startNewStream (sound, sampleStartModValue);
    voiceUptime = (double) sampleStartModValue;

    const double rate = sound->getKnownSampleRate() > 0.0 ? sound->getKnownSampleRate() : getSampleRate();
    uptimeDelta *= rate / getSampleRate();

    if (! sound->isEntireSampleLoaded())
        uptimeDelta = juce::jmin (uptimeDelta, maxStreamingPitch);

    playing = true;

    if (! timestretcher.borrowEngine())
        return;

    timestretcher.setResampleRatio (1.0, nullptr, 0);

    if (! skipLatency)
    {
        timestretcher.tryReset();
        return;
    }

    // The pre-roll feeds the engine its latency worth of source from the head that is in memory now: at most
    // half of it, so the first blocks still play from memory while the first refill loads, and never more
    // than the owner's buffers hold.
    const double f = voiceUptime - std::floor (voiceUptime);
    const int inPreload = (sound->getPreloadBuffer().getNumSamples() - sampleStartModValue) / 2 - 2;
    const int n = juce::jmin ((int) std::ceil (timestretcher.getLatency (stretchRatio)), inPreload,
                              stretchBuffer != nullptr ? stretchBuffer->getNumSamples() : 0,
                              tempVoiceBuffer->getNumSamples() - 4);

    if (n <= 0)
    {
        timestretcher.tryReset();
        return;
    }

    const auto data = loader.getBuffer (*tempVoiceBuffer, f + (double) n);

    if (data.buffer == nullptr)
    {
        resetVoice();
        return;
    }

    float* targets[2] = { stretchBuffer->getWritePointer (0), stretchBuffer->getWritePointer (1 % stretchBuffer->getNumChannels()) };
    juce::FloatVectorOperations::clear (targets[0], n);
    juce::FloatVectorOperations::clear (targets[1], n);
    interpolate (targets[0], targets[1], n, nullptr, 1.0, f, *data.buffer, data.startIndex,
                 data.buffer->getNumSamples() - data.startIndex, ! sound->isStereo(), false);

    const float* inputs[2] = { targets[0], targets[1] };
    voiceUptime += timestretcher.skipLatency (inputs, stretchRatio, n);

    if (! loader.advanceReadIndex (voiceUptime))
        resetVoice();
}

void StreamingSamplerVoice::stopNote (float, bool)
{
    loader.reset();
}

void StreamingSamplerVoice::resetVoice()
{
    voiceUptime = 0.0;
    uptimeDelta = 0.0;
    playing = false;
    loader.reset();
    timestretcher.returnEngine();
}

//==============================================================================
void StreamingSamplerVoice::interpolate (float* left, float* right, int numSamples, const float* increments, double delta,
                                         double position, const SampleBuffer& source, int offset, int available, bool monoSource,
                                         bool adding)
{
    if (available <= 1 || numSamples <= 0)
        return;

    auto run = [&] (auto mode, float* l, float* r, const auto* sourceLeft, const auto* sourceRight, int length, auto interpolator)
    {
        interpolateChannels<decltype (mode)::value> (l, r, numSamples, increments, delta, position, sourceLeft, sourceRight,
                                                     length, interpolator);
    };

    auto dispatch = [&] (float* l, float* r, const auto* sourceLeft, const auto* sourceRight, int length, auto interpolator)
    {
        if (adding)
            run (std::integral_constant<Output, Output::add> {}, l, r, sourceLeft, sourceRight, length, interpolator);
        else
            run (std::integral_constant<Output, Output::write> {}, l, r, sourceLeft, sourceRight, length, interpolator);
    };

    if (source.isFloatingPoint())
    {
        const auto& audio = source.getFloatBuffer();
        const float* l = audio.getReadPointer (0, offset);
        const float* r = audio.getReadPointer (monoSource ? 0 : 1 % audio.getNumChannels(), offset);
        dispatch (left, right, l, r, available, InterpolateSample {});
        return;
    }

    const bool mono = monoSource || source.getNumChannels() == 1;

    if (source.getNormalisationRanges().isEmpty())
    {
        const auto* l = static_cast<const juce::int16*> (source.getReadPointer (0, offset));
        const auto* r = mono ? l : static_cast<const juce::int16*> (source.getReadPointer (1, offset));
        dispatch (left, right, l, r, available, InterpolateWord {});
        return;
    }

    // Normalised words: to floats first, as much as this block reads.
    const int needed = juce::jmin (available, conversionScratch->getNumSamples(),
                                   (int) std::ceil (position + blockUptimeDelta) + 2);
    const bool oneMap = mono || source.isUsingOneMap();
    float* converted[2] = { conversionScratch->getWritePointer (0), conversionScratch->getWritePointer (1) };
    source.convertToFloat (converted, oneMap ? 1 : 2, offset, needed);

    if (oneMap && ! adding)
    {
        dispatch (left, (float*) nullptr, (const float*) converted[0], (const float*) converted[0], needed, InterpolateSample {});

        if (right != nullptr)
            juce::FloatVectorOperations::copy (right, left, numSamples);
    }
    else
        dispatch (left, right, (const float*) converted[0], (const float*) converted[oneMap ? 0 : 1], needed, InterpolateSample {});
}

void StreamingSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    render (outputBuffer, startSample, numSamples, false);
}

void StreamingSamplerVoice::addNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    render (outputBuffer, startSample, numSamples, true);
}

void StreamingSamplerVoice::render (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, bool adding)
{
    auto* sound = loader.getLoadedSound();

    if (sound == nullptr || tempVoiceBuffer == nullptr)
    {
        resetVoice();
        return;
    }

    float* outLeft = outputBuffer.getWritePointer (0, startSample);
    float* outRight = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;

    // A silenced block writes zeros; one that is added adds nothing.
    auto silence = [&] {
        if (adding)
            return;

        juce::FloatVectorOperations::clear (outLeft, numSamples);

        if (outRight != nullptr)
            juce::FloatVectorOperations::clear (outRight, numSamples);
    };

    float* targetLeft = outLeft;
    float* targetRight = outRight;
    const float* increments = pitchValues;
    double delta = uptimeDelta;

    if (pitchValues == nullptr)
        blockUptimeDelta = uptimeDelta * (double) numSamples;

    const bool stretching = timestretcher.isEnabled() && stretchBuffer != nullptr;
    int numSource = numSamples;

    // Added, the stretch engine's output goes to the conversion scratch first (free once the source is
    // interpolated): the engine only writes.
    if (stretching && adding && (conversionScratch == nullptr || conversionScratch->getNumSamples() < numSamples))
    {
        resetVoice();
        return;
    }

    if (stretching)
    {
        numSource = juce::roundToInt ((double) numSamples * stretchRatio);
        blockUptimeDelta = (double) numSource;

        const double pitch = pitchValues != nullptr ? (double) pitchValues[0] : uptimeDelta;
        timestretcher.setTransposeSemitones (12.0 * std::log2 (juce::jmax (1.0e-9, pitch)), tonality);

        numSource = juce::jmin (numSource, stretchBuffer->getNumSamples());
        targetLeft = stretchBuffer->getWritePointer (0);
        targetRight = stretchBuffer->getWritePointer (1 % stretchBuffer->getNumChannels());
        juce::FloatVectorOperations::clear (targetLeft, numSource);
        juce::FloatVectorOperations::clear (targetRight, numSource);
        increments = nullptr;
        delta = 1.0;
    }

    const double f = voiceUptime - std::floor (voiceUptime);

    // The block must fit the shared temporary buffer (sized by the owner for 8 x the block at the highest
    // pitch); a faster block of a sound loaded whole is slowed to fit rather than grow memory here.
    const double room = (double) tempVoiceBuffer->getNumSamples() - 3.0 - f;

    if (f + blockUptimeDelta >= room)
    {
        if (increments != nullptr || room <= 0.0)
        {
            silence();
            resetVoice();
            return;
        }

        blockUptimeDelta = room;
        delta = room / (double) (stretching ? numSource : numSamples);
    }

    const auto data = loader.getBuffer (*tempVoiceBuffer, f + blockUptimeDelta);

    if (data.buffer == nullptr)
    {
        resetVoice();
        return;
    }

    prefetchSource (*data.buffer, data.startIndex, (int) std::ceil (f + blockUptimeDelta) + 2, sound->isStereo());

    // Added straight into the output, a block must be known good before it is made: nothing of a block after
    // which the voice stops may be heard, and what is added cannot be taken back.
    const bool addsInPlace = adding && ! stretching;

    if (addsInPlace && ! loader.willAdvanceTo (voiceUptime + blockUptimeDelta))
    {
        resetVoice();
        return;
    }

    interpolate (targetLeft, targetRight, stretching ? numSource : numSamples, increments, delta, f, *data.buffer,
                 data.startIndex, data.buffer->getNumSamples() - data.startIndex, ! sound->isStereo(), addsInPlace);

    voiceUptime += blockUptimeDelta;

    float* stretched[2] = { outLeft, outRight != nullptr ? outRight : outLeft };

    if (stretching)
    {
        if (adding)
        {
            stretched[0] = conversionScratch->getWritePointer (0);
            stretched[1] = outRight != nullptr ? conversionScratch->getWritePointer (1) : stretched[0];
        }

        const float* inputs[2] = { targetLeft, targetRight };
        timestretcher.process (inputs, numSource, stretched, numSamples);
    }

    if (! loader.advanceReadIndex (voiceUptime))
    {
        // The disk did not keep up: nothing of this block may be heard.
        silence();
        resetVoice();
        return;
    }

    if (stretching && adding)
    {
        juce::FloatVectorOperations::add (outLeft, stretched[0], numSamples);

        if (outRight != nullptr)
            juce::FloatVectorOperations::add (outRight, stretched[1], numSamples);
    }

    if (sound->hasActiveLoop() || (juce::int64) voiceUptime < (juce::int64) sound->getSampleLength())
        return;

    resetVoice();
}
} // namespace mivo

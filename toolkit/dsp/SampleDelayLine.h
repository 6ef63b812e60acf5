#pragma once

#include "toolkit/buffers/FreshZeroPages.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivo
{
/** A single-channel delay of a whole number of samples that crossfades from the old read position
    to the new one when the delay changes, so delay changes do not click.

    Capacity is a power of two; the longest delay is Capacity - 1 samples. With UseLock every
    operation runs under a spin lock, so a delay request from a parameter thread never meets a
    half-made change on the audio thread. A short line keeps its buffer in the object; a long one
    (64 KB and more) takes fresh zero pages when it is made, so a line that is made but never run
    costs no memory, and its owner brings them in when it prepares (prepareStorage()). Nothing
    allocates after construction.
*/
template <int Capacity = 4096, bool UseLock = true>
class SampleDelayLine
{
public:
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

    static constexpr int capacity = Capacity;
    static constexpr int mask = Capacity - 1;
    static constexpr int maxDelay = Capacity - 1;
    static constexpr int defaultFadeTimeSamples = 1024;

    SampleDelayLine() noexcept = default;

    void setSampleRate(double newSampleRate) noexcept
    {
        const ScopedLock sl(lock);
        sampleRate = newSampleRate;
    }

    double getSampleRate() const noexcept { return sampleRate; }

    /** Brings a long line's pages into memory, keeping what it holds: for the owner's preparation,
        so that the audio thread never takes a first-touch fault. Does nothing for a short line. */
    void prepareStorage() noexcept
    {
        if constexpr (onFreshPages)
        {
            const ScopedLock sl(lock);
            FreshZeroPages::touch(buffer.samples, PageStorage::bytes);
        }
    }

    /** Requests a delay in seconds; truncated to whole samples and limited to 0..maxDelay. */
    void setDelayTimeSeconds(double seconds) noexcept
    {
        const double samples = seconds * sampleRate;
        int d = 0;

        if (samples >= (double) maxDelay)
            d = maxDelay;
        else if (samples > 0.0) // NaN and negative times give 0
            d = (int) samples;

        setDelayTimeSamples(d);
    }

    /** Requests a delay in samples, limited to 0..maxDelay.

        Without a crossfade under way (or with crossfading off) the crossfade to the new delay starts
        with the next sample. During a crossfade that has produced a sample the request waits until
        it ends; a later request replaces a waiting one.
    */
    void setDelayTimeSamples(int delayInSamples) noexcept
    {
        const int d = juce::jlimit(0, maxDelay, delayInSamples);
        const ScopedLock sl(lock);

        if (fadeTimeSamples > 0 && fadeCounter > 0)
        {
            pendingDelay = d;
            return;
        }

        oldReadIndex = readIndex;
        pendingDelay = noPendingDelay;
        currentDelay = d;
        readIndex = (writeIndex - d) & mask;
        fadeCounter = 0;
    }

    /** Sets the crossfade length; 0 makes delay changes jump. */
    void setFadeTimeSamples(int numSamples) noexcept
    {
        const ScopedLock sl(lock);
        fadeTimeSamples = juce::jmax(0, numSamples);
    }

    int getFadeTimeSamples() const noexcept { return fadeTimeSamples; }

    /** The delay the read position follows (a waiting request is not included). */
    int getCurrentDelay() const noexcept { return currentDelay; }

    /** Writes one sample and returns the delayed one. */
    float getDelayedValue(float input) noexcept
    {
        const ScopedLock sl(lock);
        return step(input);
    }

    /** Runs a block in place, under one lock acquisition for the whole block. */
    void processBlock(float* data, int numSamples) noexcept
    {
        const ScopedLock sl(lock);
        int i = 0;

        // Sample by sample while a crossfade runs, then the plain write-and-read loop.
        while (i < numSamples && fadeTimeSamples > 0 && fadeCounter >= 0)
        {
            data[i] = step(data[i]);
            ++i;
        }

        int w = writeIndex, r = readIndex;

        for (; i < numSamples; ++i)
        {
            buffer[(size_t) w] = data[i];
            w = (w + 1) & mask;
            data[i] = buffer[(size_t) r];
            r = (r + 1) & mask;
        }

        writeIndex = w;
        readIndex = r;
    }

    /** Runs a block in place through a feedback loop: the line stores input + feedback x the sample
        at its read position, and the sample becomes dryGain x input + wetGain x the delayed sample.
        At a delay of 0 nothing is fed back (the read position is the sample being written). */
    void processBlockWithFeedback(float* data, int numSamples, float feedback, float dryGain, float wetGain) noexcept
    {
        const ScopedLock sl(lock);
        int i = 0;

        // Sample by sample while a crossfade runs or at a delay of 0; otherwise the read position
        // stays apart from the write position for the whole block, and the sample read is the one
        // both fed back and sent out: the plain loop.
        while (i < numSamples && ((fadeTimeSamples > 0 && fadeCounter >= 0) || readIndex == writeIndex))
        {
            const float x = data[i];
            const float fed = readIndex != writeIndex ? buffer[(size_t) readIndex] * feedback : 0.0f;
            data[i] = x * dryGain + step(x + fed) * wetGain;
            ++i;
        }

        int w = writeIndex, r = readIndex;
        float* line = &buffer[0];
        const int gap = (w - r) & mask;

        while (i < numSamples)
        {
            // A run in which neither position wraps.
            const int run = std::min({ numSamples - i, Capacity - w, Capacity - r });
            float* d = data + i;
            const float* in = line + r;
            float* out = line + w;
            int j = 0;

#if defined(__SSE2__)
            // With the read four or more samples behind the write, four samples are read before
            // any of them is written, as one after the other would.
            if (gap >= 4)
            {
                const __m128 fb = _mm_set1_ps(feedback), dg = _mm_set1_ps(dryGain), wg = _mm_set1_ps(wetGain);

                for (; j + 4 <= run; j += 4)
                {
                    const __m128 x = _mm_loadu_ps(d + j);
                    const __m128 y = _mm_loadu_ps(in + j);
                    _mm_storeu_ps(out + j, _mm_add_ps(x, _mm_mul_ps(y, fb)));
                    _mm_storeu_ps(d + j, _mm_add_ps(_mm_mul_ps(x, dg), _mm_mul_ps(y, wg)));
                }
            }
#endif

            for (; j < run; ++j)
            {
                const float x = d[j];
                const float y = in[j];
                out[j] = x + y * feedback;
                d[j] = x * dryGain + y * wetGain;
            }

            i += run;
            w = (w + run) & mask;
            r = (r + run) & mask;
        }

        writeIndex = w;
        readIndex = r;
    }

    /** Silences the whole line and ends a crossfade; a waiting request becomes the delay. */
    void clear() noexcept
    {
        const ScopedLock sl(lock);
        buffer.fill(0.0f);

        if (pendingDelay != noPendingDelay)
            currentDelay = juce::jmin(pendingDelay, maxDelay);

        pendingDelay = noPendingDelay;
        readIndex = 0;
        oldReadIndex = 0;
        writeIndex = currentDelay & mask;
        fadeCounter = -1;
    }

private:
    float step(float input) noexcept
    {
        buffer[(size_t) writeIndex] = input;
        writeIndex = (writeIndex + 1) & mask;

        if (fadeTimeSamples <= 0 || fadeCounter < 0)
        {
            const float y = buffer[(size_t) readIndex];
            readIndex = (readIndex + 1) & mask;
            return y;
        }

        const float a = buffer[(size_t) oldReadIndex];
        const float b = buffer[(size_t) readIndex];
        oldReadIndex = (oldReadIndex + 1) & mask;
        readIndex = (readIndex + 1) & mask;

        const float t = (float) fadeCounter / (float) fadeTimeSamples;
        const float y = (1.0f - t) * a + t * b;

        if (++fadeCounter >= fadeTimeSamples)
        {
            fadeCounter = -1;

            if (pendingDelay != noPendingDelay)
            {
                currentDelay = juce::jmin(pendingDelay, maxDelay);
                pendingDelay = noPendingDelay;
                oldReadIndex = readIndex;
                fadeCounter = 0;
                readIndex = (writeIndex - currentDelay) & mask;
            }
        }

        return y;
    }

    // -1, not 0, marks "no request": a request for a delay of 0 made during a crossfade must not be lost.
    static constexpr int noPendingDelay = -1;

    using LockType = std::conditional_t<UseLock, juce::SpinLock, juce::DummyCriticalSection>;
    using ScopedLock = typename LockType::ScopedLockType;

    static constexpr bool onFreshPages = (size_t) Capacity * sizeof(float) >= 65536;

    /** A long line's samples on fresh zero pages. */
    struct PageStorage
    {
        static constexpr size_t bytes = (size_t) Capacity * sizeof(float);

        PageStorage() : samples(static_cast<float*>(FreshZeroPages::allocate(bytes))) {}
        ~PageStorage() { FreshZeroPages::release(samples, bytes); }
        PageStorage(const PageStorage&) = delete;
        PageStorage& operator=(const PageStorage&) = delete;

        float& operator[](size_t i) noexcept { return samples[i]; }
        const float& operator[](size_t i) const noexcept { return samples[i]; }
        void fill(float value) noexcept { std::fill_n(samples, (size_t) Capacity, value); }

        float* samples;
    };

    using Storage = std::conditional_t<onFreshPages, PageStorage, std::array<float, (size_t) Capacity>>;

    LockType lock;
    int currentDelay = 0;
    double sampleRate = 44100.0;
    int pendingDelay = noPendingDelay;
    Storage buffer{};
    int readIndex = 0;
    int oldReadIndex = 0;
    int writeIndex = 0;
    int fadeCounter = -1;
    int fadeTimeSamples = defaultFadeTimeSamples;
};

} // namespace mivo

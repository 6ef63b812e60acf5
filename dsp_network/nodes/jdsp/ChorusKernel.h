#pragma once

#include <juce_dsp/juce_dsp.h>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#include <array>
#include <cmath>
#include <vector>

namespace scriptnode::jdsp
{
/** The arithmetic of juce::dsp::Chorus, sample for sample, in inline code: a sine LFO (its rate
    and depth ramped over 50 ms) sets the delay of a linearly interpolating line per channel, the
    line's input is the signal less its fed-back output, and the result is mixed linearly with the
    dry signal (feedback and mix ramped over 50 ms). JUCE's class calls its sine through a
    std::function and passes the block through four buffers; this one keeps the state in locals.
    Every value is rounded as JUCE rounds it, so both give the same samples.

    prepare() allocates; process() and processFrame() never do. */
class ChorusKernel
{
public:
    static constexpr float maxCentreDelayMs = 100.0f;

    // Rate, depth, feedback and mix ramp to their new values over 50 ms.
    void setRate(float hz) { setRamped(rate, hz); }
    void setDepth(float d) { setRamped(depth, d); }
    void setFeedback(float f) { setRamped(feedback, f); }
    void setMix(float m) { setRamped(mix, m); }

    /** Takes effect at once, as in JUCE's class. */
    void setCentreDelay(float ms) { centreDelayMs = juce::jlimit(1.0f, maxCentreDelayMs, ms); }

    void prepare(double newSampleRate, int channels)
    {
        sampleRate = newSampleRate;
        numChannels = juce::jmax(0, channels);

        // JUCE's line holds the longest delay the settings allow: full depth around 100 ms.
        maxDelay = (float) (int) std::ceil((maxModulationMs * 1.0f * volumeMultiplier + maxCentreDelayMs) * sampleRate / 1000.0);
        const int size = (int) juce::nextPowerOfTwo((int) maxDelay + 2);
        mask = size - 1;

        // Below each line a copy of its last samples, so a tap up to the longest delay behind
        // a write (and the sample before it) reads without a wrap.
        history = (int) maxDelay + 1;
        stride = history + size;
        lines.assign((size_t) (stride * numChannels), 0.0f);
        lastOutput.assign((size_t) numChannels, 0.0f);

        // With a whole number of samples per millisecond (below 2^22, so that the float ms times
        // the rate stays exact in double), ms * rate / 1000 in double is the exact product of the
        // ms and that number, which a float multiplication rounds the same.
        const double perMs = sampleRate / 1000.0;
        samplesPerMs = perMs > 0.0 && perMs < 4194304.0 && perMs == std::floor(perMs) ? (float) perMs : 0.0f;
        groupsOfFour = sampleRate >= 4000.0;

        // The oscillator keeps its rate in single precision.
        const auto oscRate = (float) sampleRate;
        phaseIncrement = juce::MathConstants<float>::twoPi / oscRate;
        rampRateOsc = (double) oscRate;

        update();
        reset();
    }

    void reset()
    {
        std::fill(lines.begin(), lines.end(), 0.0f);
        std::fill(lastOutput.begin(), lastOutput.end(), 0.0f);
        writePos = 0;
        phase.reset();

        if (sampleRate > 0.0)
        {
            frequency.reset(rampRateOsc, rampSeconds);
            volume.reset(sampleRate, rampSeconds);
            feedbackGain.reset(sampleRate, rampSeconds);
            dryGain.reset(sampleRate, rampSeconds);
            wetGain.reset(sampleRate, rampSeconds);
        }
    }

    int getNumChannels() const noexcept { return numChannels; }

    /** Channels beyond the prepared count pass; fewer are processed. */
    void process(float* const* channels, int numChannelsIn, int numSamples) noexcept
    {
        const int n = juce::jmin(numChannelsIn, numChannels);

        for (int start = 0; start < numSamples;)
        {
            // A chunk ends where the writes wrap, so its writes and taps need no mask.
            const int len = juce::jmin(chunkSize, numSamples - start, mask + 1 - writePos);
            Taps taps;
            fillTaps(taps, len);

            if (feedbackGain.isSmoothing() || dryGain.isSmoothing() || wetGain.isSmoothing())
            {
                Ramps r;

                for (int i = 0; i < len; ++i)
                {
                    r.feedback[(size_t) i] = feedbackGain.getNextValue();
                    r.wet[(size_t) i] = wetGain.getNextValue();
                    r.dry[(size_t) i] = dryGain.getNextValue();
                }

                processChannels(channels, start, n, len, taps, RampView { r.feedback.data(), r.wet.data(), r.dry.data() });
            }
            else
            {
                const Steady s { feedbackGain.getTargetValue(), wetGain.getTargetValue(), dryGain.getTargetValue() };
                processChannels(channels, start, n, len, taps, s);
            }

            advanceWrite(len);
            start += len;
        }
    }

    /** One frame of numChannelsIn samples, as a block of one sample. */
    void processFrame(float* frame, int numChannelsIn) noexcept
    {
        const int n = juce::jmin(numChannelsIn, numChannels);
        Taps taps;
        taps.set(0, writePos, nextDelay());
        const float fb = feedbackGain.getNextValue();
        const float wet = wetGain.getNextValue();
        const float dry = dryGain.getNextValue();

        for (int c = 0; c < n; ++c)
            frame[c] = processSample(line(c), writePos, taps.read[0], taps.frac[0], frame[c], lastOutput[(size_t) c], fb, wet, dry);

        advanceWrite(1);
    }

private:
    static constexpr float volumeMultiplier = 0.5f;
    static constexpr float maxModulationMs = 20.0f;
    static constexpr double rampSeconds = 0.05;
    static constexpr int chunkSize = 256;

    struct Steady
    {
        float feedback, wet, dry;
        float feedbackAt(int) const noexcept { return feedback; }
        float wetAt(int) const noexcept { return wet; }
        float dryAt(int) const noexcept { return dry; }
#if defined(__SSE2__)
        __m128 feedback4(int) const noexcept { return _mm_set1_ps(feedback); }
        __m128 wet4(int) const noexcept { return _mm_set1_ps(wet); }
        __m128 dry4(int) const noexcept { return _mm_set1_ps(dry); }
#endif
    };

    struct Ramps
    {
        std::array<float, chunkSize> feedback, wet, dry;
    };

    /** The gains of a chunk while they ramp, one value per sample. */
    struct RampView
    {
        const float *feedback, *wet, *dry;
        float feedbackAt(int i) const noexcept { return feedback[i]; }
        float wetAt(int i) const noexcept { return wet[i]; }
        float dryAt(int i) const noexcept { return dry[i]; }
#if defined(__SSE2__)
        __m128 feedback4(int i) const noexcept { return _mm_loadu_ps(feedback + i); }
        __m128 wet4(int i) const noexcept { return _mm_loadu_ps(wet + i); }
        __m128 dry4(int i) const noexcept { return _mm_loadu_ps(dry + i); }
#endif
    };

    /** Where each sample of a chunk reads the lines (the same in every channel): the index of the
        sample at the whole delay, down into the copy below the line, and the fraction towards the
        next older one. */
    struct Taps
    {
        std::array<int, chunkSize> read;
        std::array<float, chunkSize> frac;

        void set(int i, int writeIndex, float delay) noexcept
        {
            const int whole = (int) delay; // delay >= 0: truncation is the floor
            read[(size_t) i] = writeIndex - whole;
            frac[(size_t) i] = delay - (float) whole;
        }
    };

    /** The delay in samples at an LFO phase: the sine of the phase less pi, scaled by the depth,
        around the centre delay, at least 1 ms, at most the line's length. */
    static float delayAt(float lfoPhase, float vol, float centreMs, double rateHz, float top) noexcept
    {
        const float lfo = std::sin(lfoPhase - juce::MathConstants<float>::pi) * vol;
        const float ms = juce::jmax(1.0f, maxModulationMs * lfo + centreMs);
        return juce::jlimit(0.0f, top, (float) (ms * rateHz / 1000.0));
    }

    /** The next delay: the phase before it advances, the rate and depth at their next ramp steps. */
    float nextDelay() noexcept
    {
        const float p = phase.advance(phaseIncrement * frequency.getNextValue());
        return delayAt(p, volume.getNextValue(), centreDelayMs, sampleRate, maxDelay);
    }

    /** The taps of the next len samples; with rate and depth at rest the state stays in locals
        across the sine calls. */
    void fillTaps(Taps& taps, int len) noexcept
    {
        const int w0 = writePos;

        if (frequency.isSmoothing() || volume.isSmoothing())
        {
            for (int i = 0; i < len; ++i)
                taps.set(i, w0 + i, nextDelay());

            return;
        }

        // The phases first, then the sines, then the delays: no value has to live across the
        // sine calls, and the delays of four samples at a time take one vector each. The
        // fractions hold the sines until they are overwritten.
        float* sines = taps.frac.data();
        const float increment = phaseIncrement * frequency.getTargetValue();
        auto p = phase;

        for (int i = 0; i < len; ++i)
            sines[i] = p.advance(increment) - juce::MathConstants<float>::pi;

        phase = p;

        for (int i = 0; i < len; ++i)
            sines[i] = std::sin(sines[i]);

        // Read after the calls, so nothing is kept across them.
        const float vol = volume.getTargetValue(), centreMs = centreDelayMs, top = maxDelay;
        const double rateHz = sampleRate;

        if (! swingStaysInside(vol, centreMs, rateHz, top))
        {
            for (int i = 0; i < len; ++i)
                taps.set(i, w0 + i, juce::jlimit(0.0f, top, unclampedDelay(sines[i], vol, centreMs, rateHz)));

            return;
        }

        int i = 0;
#if defined(__SSE2__)
        // The scalar steps below, four lanes at a time: each lane rounds as the scalar code does.
        const auto vVol = _mm_set1_ps(vol), vSwing = _mm_set1_ps(maxModulationMs), vCentre = _mm_set1_ps(centreMs);
        const auto vOne = _mm_set1_ps(1.0f);
        const auto vLanes = _mm_setr_epi32(0, 1, 2, 3);

        const auto store = [&](int at, __m128 delay) noexcept
        {
            const auto whole = _mm_cvttps_epi32(delay);
            const auto write = _mm_add_epi32(_mm_set1_epi32(w0 + at), vLanes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(taps.read.data() + at), _mm_sub_epi32(write, whole));
            _mm_storeu_ps(taps.frac.data() + at, _mm_sub_ps(delay, _mm_cvtepi32_ps(whole)));
        };

        if (samplesPerMs > 0.0f)
        {
            const auto vPerMs = _mm_set1_ps(samplesPerMs);

            for (; i + 4 <= len; i += 4)
            {
                const auto lfo = _mm_mul_ps(_mm_loadu_ps(sines + i), vVol);
                const auto ms = _mm_max_ps(_mm_add_ps(_mm_mul_ps(vSwing, lfo), vCentre), vOne); // jmax(1, x): 1 for NaN
                store(i, _mm_mul_ps(ms, vPerMs));
            }
        }
        else
        {
            const auto vRate = _mm_set1_pd(rateHz), vThousand = _mm_set1_pd(1000.0);

            for (; i + 4 <= len; i += 4)
            {
                const auto lfo = _mm_mul_ps(_mm_loadu_ps(sines + i), vVol);
                const auto ms = _mm_max_ps(_mm_add_ps(_mm_mul_ps(vSwing, lfo), vCentre), vOne);
                const auto lo = _mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(ms), vRate), vThousand);
                const auto hi = _mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(ms, ms)), vRate), vThousand);
                store(i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
            }
        }
#endif

        for (; i < len; ++i)
            taps.set(i, w0 + i, unclampedDelay(sines[i], vol, centreMs, rateHz));
    }

    /** The delay in samples for a sine value, before the line's limits. */
    static float unclampedDelay(float sine, float vol, float centreMs, double rateHz) noexcept
    {
        const float ms = juce::jmax(1.0f, maxModulationMs * (sine * vol) + centreMs);
        return (float) (ms * rateHz / 1000.0);
    }

    /** True when no sine value can take the delay to the line's limits: the largest swing stays
        below the top (each step rounds monotonically, and |sine| <= 1), and at least 1 ms at a
        positive rate stays above 0. A NaN depth or centre gives 1 ms here as in the clamped form
        (jmax keeps its first argument), an infinite one fails the test. */
    static bool swingStaysInside(float vol, float centreMs, double rateHz, float top) noexcept
    {
        return rateHz > 0.0 && unclampedDelay(1.0f, std::abs(vol), centreMs, rateHz) <= top;
    }

    /** One sample of one channel: write the input less the feedback, read the line between the
        tap and the sample before it, keep the fed-back part, mix. */
    static float processSample(float* ring, int write, int read, float frac, float x, float& last, float fb, float wet,
                               float dry) noexcept
    {
        ring[write] = x - last;
        const float v1 = ring[read];
        const float v2 = ring[read - 1];
        const float y = v1 + frac * (v2 - v1);
        last = y * fb;
        return y * wet + x * dry;
    }

    template <typename Gains>
    void processChannels(float* const* channels, int start, int n, int len, const Taps& taps, Gains g) noexcept
    {
        for (int c = 0; c < n; ++c)
        {
            float* data = channels[c] + start;
            float* ring = line(c);
            float last = lastOutput[(size_t) c];
            int i = 0;

#if defined(__SSE2__)
            if (groupsOfFour)
                i = processGroups(ring, data, len, taps, g, last);
#endif

            for (; i < len; ++i)
                data[i] = processSample(ring, writePos + i, taps.read[(size_t) i], taps.frac[(size_t) i], data[i], last,
                                        g.feedbackAt(i), g.wetAt(i), g.dryAt(i));

            lastOutput[(size_t) c] = last;
        }
    }

#if defined(__SSE2__)
    /** processSample four samples at a time, the same arithmetic in four lanes. Each tap lies at
        least four samples behind its write (the delay is at least 1 ms at 4 kHz or more), so the
        four reads may come before the four writes. Returns the samples done. */
    template <typename Gains>
    int processGroups(float* ring, float* data, int len, const Taps& taps, const Gains& g, float& last) const noexcept
    {
        float* write = ring + writePos;
        auto carried = _mm_set_ss(last); // lane 0: the fed-back part of the sample before the group
        int i = 0;

        for (; i + 4 <= len; i += 4)
        {
            // Each tap's two samples with one load: the older below, the tapped one above.
            const auto pair = [&](int k) noexcept { return reinterpret_cast<const __m64*>(ring + taps.read[(size_t) (i + k)] - 1); };
            const auto p01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(0)), pair(1));
            const auto p23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(2)), pair(3));
            const auto older = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
            const auto tapped = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));

            const auto y = _mm_add_ps(tapped, _mm_mul_ps(_mm_loadu_ps(taps.frac.data() + i), _mm_sub_ps(older, tapped)));
            const auto fed = _mm_mul_ps(y, g.feedback4(i));

            // Each sample writes its input less the part fed back from the sample before it.
            const auto rotated = _mm_shuffle_ps(fed, fed, _MM_SHUFFLE(2, 1, 0, 3));
            const auto before = _mm_move_ss(rotated, carried);
            carried = rotated;

            const auto x = _mm_loadu_ps(data + i);
            _mm_storeu_ps(write + i, _mm_sub_ps(x, before));
            _mm_storeu_ps(data + i, _mm_add_ps(_mm_mul_ps(y, g.wet4(i)), _mm_mul_ps(x, g.dry4(i))));
        }

        last = _mm_cvtss_f32(carried);
        return i;
    }
#endif

    /** Moves the write position on; where it wraps, each line's last samples go below it. */
    void advanceWrite(int len) noexcept
    {
        writePos += len;

        if (writePos > mask)
        {
            writePos = 0;

            for (int c = 0; c < numChannels; ++c)
            {
                float* ring = line(c);
                std::copy(ring + mask + 1 - history, ring + mask + 1, ring - history);
            }
        }
    }

    float* line(int c) noexcept { return lines.data() + (size_t) c * (size_t) stride + (size_t) history; }

    void setRamped(float& setting, float v)
    {
        setting = v;
        update();
    }

    void update()
    {
        frequency.setTargetValue(rate);
        volume.setTargetValue(depth * volumeMultiplier);
        feedbackGain.setTargetValue(feedback);

        const float m = juce::jlimit(0.0f, 1.0f, mix);
        dryGain.setTargetValue(1.0f - m);
        wetGain.setTargetValue(m);
    }

    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelayMs = 7.0f;

    double sampleRate = 0.0, rampRateOsc = 0.0;
    int numChannels = 0;
    float maxDelay = 0.0f, phaseIncrement = 0.0f;
    float samplesPerMs = 0.0f; // 0 unless a whole number
    bool groupsOfFour = false;
    int mask = 0, writePos = 0, history = 0, stride = 0;

    juce::dsp::Phase<float> phase;
    juce::SmoothedValue<float> frequency, volume, feedbackGain, dryGain, wetGain;
    std::vector<float> lines, lastOutput;
};
} // namespace scriptnode::jdsp
